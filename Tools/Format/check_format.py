#!/usr/bin/env python3
"""Fails when a C or C++ source of the project differs from what clang-format makes of it.

    check_format.py <clang-format> <source directory>

The style is the repository's .clang-format, read by clang-format 14 (other
versions break lines differently). Generated files that are committed are
left as their generators write them. To format a file:
    clang-format-14 -i <file>
"""

import os
import subprocess
import sys

FOLDERS = ("SDK", "Samples", "Platform", "Tools", "Tests", "Fuzz", "Benchmarks")
SUFFIXES = (".h", ".hpp", ".c", ".cc", ".cpp")
# Committed output of Tools/StringPrepTables and Tools/TileTemplates.
GENERATED = {
    "SDK/Qel/Xml/QelStringPrepTables.cpp",
    "SDK/Qel/Xml/QelStringPrepScripts.h",
    "SDK/Qel/Utils/QelTileTemplateTable.cpp",
}
BATCH = 50


def sources(root):
    """The project's own sources, relative to the root, in a stable order."""
    found = []
    for folder in FOLDERS:
        for base, directories, names in os.walk(os.path.join(root, folder)):
            directories.sort()
            for name in sorted(names):
                path = os.path.relpath(os.path.join(base, name), root)
                if name.endswith(SUFFIXES) and path not in GENERATED:
                    found.append(path)
    return found


def unformatted(clang_format, root, paths):
    """Each differing file with clang-format's first complaint about it."""
    first = {}
    for start in range(0, len(paths), BATCH):
        result = subprocess.run([clang_format, "--dry-run", "--style=file"] + paths[start:start + BATCH],
                                cwd=root, capture_output=True, text=True)
        for line in result.stderr.splitlines():
            path, separator, rest = line.partition(":")
            if separator and "warning:" in rest and path not in first:
                first[path] = rest.split("warning:", 1)[0].rstrip(": ")
        if result.returncode != 0 and not first:
            sys.exit("clang-format failed:\n" + result.stderr)
    return first


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    clang_format, root = argv[1], argv[2]
    paths = sources(root)
    try:
        differing = unformatted(clang_format, root, paths)
    except FileNotFoundError:
        print("%s is missing; scripts/install-deps installs it" % clang_format)
        return 1
    if differing:
        print("%d of %d sources are not formatted (first difference at line:column):" % (len(differing), len(paths)))
        for path in sorted(differing):
            print("  %s:%s" % (path, differing[path]))
        print("Format them with: clang-format-14 -i " + " ".join(sorted(differing)))
        return 1
    print("%d sources formatted as .clang-format says." % len(paths))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
