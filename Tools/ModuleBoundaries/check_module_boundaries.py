#!/usr/bin/env python3
"""Holds every project include to the module graph the build declares.

    check_module_boundaries.py <build>/QelModules.txt

CMake writes the manifest (qel_write_module_manifest in cmake/QelBuild.cmake):
the include roots, the headers each module owns (a folder, or listed files),
and every target with its sources and the project targets it links. Each
source of a target, and each header beside them, may include with quotes:

- headers of the modules its target reaches through what it links;
- `Private/` headers only of its own module: the module's sources, tests and
  private headers, or a fuzz target or benchmark that links the module itself;
- a file of its own folder by its bare name only outside module folders
  (fuzz targets, benchmarks, tools); inside them an include names the module
  folder ("Os/QelString.h").

Prints one line per breach and exits with 1 when there is any.
"""

import os
import re
import sys
from collections import defaultdict

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
HEADER_SUFFIXES = (".h", ".hpp")


class Manifest:
    """The facts CMake wrote: roots, module owners, targets."""

    def __init__(self, path):
        self.project = None
        self.roots = []
        self.folders = {}  # folder -> module
        self.headers = {}  # header file -> module
        self.sources = defaultdict(list)  # target -> source files
        self.links = defaultdict(set)  # target -> linked project targets
        self.targets = set()
        with open(path, encoding="utf-8") as manifest:
            for line in manifest:
                if line.startswith("#") or not line.strip():
                    continue
                kind, *fields = line.rstrip("\n").split("\t")
                if kind == "project":
                    self.project = os.path.normpath(fields[0])
                elif kind == "root":
                    self.roots.append(os.path.normpath(fields[0]))
                elif kind == "folder":
                    self.folders[os.path.normpath(fields[1])] = fields[0]
                elif kind == "header":
                    self.headers[os.path.normpath(fields[1])] = fields[0]
                elif kind == "source":
                    self.targets.add(fields[0])
                    self.sources[fields[0]].append(os.path.normpath(fields[1]))
                elif kind == "link":
                    self.targets.update(fields)
                    self.links[fields[0]].add(fields[1])
                else:
                    raise ValueError("%s: unknown line %r" % (path, line))
        self.modules = set(self.folders.values()) | set(self.headers.values())

    def owner(self, path):
        """The module that owns a file: by its listing, else by the deepest module folder holding it."""
        if path in self.headers:
            return self.headers[path]
        folder = os.path.dirname(path)
        while True:
            if folder in self.folders:
                return self.folders[folder]
            parent = os.path.dirname(folder)
            if parent == folder:
                return None
            folder = parent

    def reach(self, target):
        """The target and every project target it links, directly or not."""
        seen = {target}
        pending = [target]
        while pending:
            for linked in self.links[pending.pop()]:
                if linked not in seen:
                    seen.add(linked)
                    pending.append(linked)
        return seen


class Context:
    """What one file may include: the modules its targets reach, and whose private headers."""

    def __init__(self, targets, reachable, home):
        self.targets = sorted(targets)
        self.reachable = reachable
        self.home = home


class Checker:
    def __init__(self, manifest):
        self.manifest = manifest
        self.breaches = []
        self.checked = set()

    def in_project(self, path):
        return path.startswith(self.manifest.project + os.sep)

    def relative(self, path):
        return os.path.relpath(path, self.manifest.project) if self.in_project(path) else path

    def context_of_targets(self, targets, path):
        reachable = set()
        direct = set()
        for target in targets:
            reachable |= self.manifest.reach(target)
            direct |= self.manifest.links[target] | {target}
        owner = self.manifest.owner(path)
        home = {owner} if owner else direct & self.manifest.modules
        return Context(targets, reachable, home)

    def resolve(self, include, including):
        """The file an include names and whether only the including file's folder finds it."""
        local = os.path.normpath(os.path.join(os.path.dirname(including), include))
        for root in self.manifest.roots:
            candidate = os.path.normpath(os.path.join(root, include))
            if candidate in self.manifest.headers or os.path.exists(candidate):
                return candidate, False
        if os.path.exists(local):
            return local, True
        return None, False

    def check_file(self, path, context):
        self.checked.add(path)
        own_folder_module = self.manifest.owner(path)
        with open(path, encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                if match:
                    self.check_include(path, number, match.group(1), context, own_folder_module)

    def check_include(self, path, number, include, context, own_folder_module):
        where = "%s:%d: \"%s\"" % (self.relative(path), number, include)
        resolved, only_local = self.resolve(include, path)
        if resolved is None:
            return  # not a project header (or generated and not built yet)
        owner = self.manifest.owner(resolved)
        if only_local and own_folder_module is not None:
            self.breaches.append("%s: an include in a module names the module folder" % where)
            return
        if owner is None:
            if os.path.dirname(resolved) != os.path.dirname(path) and self.in_project(resolved):
                self.breaches.append("%s: %s belongs to no module" % (where, self.relative(resolved)))
            return
        if owner not in context.reachable:
            self.breaches.append("%s: a header of %s, which %s does not depend on" % (
                where, owner, " nor ".join(context.targets)))
        elif "Private" in resolved.split(os.sep) and owner not in context.home:
            self.breaches.append("%s: a private header of %s" % (where, owner))

    def run(self):
        manifest = self.manifest
        compiled_in = defaultdict(set)  # source file -> targets
        for target, sources in manifest.sources.items():
            for source in sources:
                if self.in_project(source) and os.path.exists(source):
                    compiled_in[source].add(target)
        for source, targets in sorted(compiled_in.items()):
            for target in sorted(targets):
                self.check_file(source, self.context_of_targets({target}, source))

        # Headers: a module's own ones answer to the module; those in test
        # folders and outside modules to the targets compiled beside them.
        targets_in_folder = defaultdict(set)
        for source, targets in compiled_in.items():
            targets_in_folder[os.path.dirname(source)] |= targets
        folders = set(targets_in_folder) | {f for f in manifest.folders if self.in_project(f)}
        headers = set()
        for folder in folders:
            for base, _, names in os.walk(folder):
                headers.update(os.path.join(base, n) for n in names if n.endswith(HEADER_SUFFIXES))
        for header in sorted(headers):
            owner = manifest.owner(header)
            in_tests = "Tests" in os.path.relpath(header, manifest.project).split(os.sep)
            beside = targets_in_folder.get(os.path.dirname(header))
            if owner is not None and not in_tests:
                self.check_file(header, self.context_of_targets({owner}, header))
            elif beside:
                self.check_file(header, self.context_of_targets(beside, header))
            elif owner is not None:
                self.check_file(header, self.context_of_targets({owner}, header))
        return self.breaches


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    checker = Checker(Manifest(argv[1]))
    breaches = checker.run()
    for breach in breaches:
        print(breach)
    if breaches:
        print("%d include(s) cross a module boundary; the rules are in README.md (For developers)." % len(breaches))
        return 1
    print("%d files of %d modules include only what their modules depend on." % (
        len(checker.checked), len(checker.manifest.modules)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
