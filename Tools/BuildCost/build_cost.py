#!/usr/bin/env python3
"""Prints what a build cost to compile, from Ninja's log of that build.

Usage: build_cost.py [BUILD_DIR] [--top N]

Each step's time in .ninja_log is its own wall time; a compiler is one
process on one core, so the sum over steps is the build's CPU cost (inflated
somewhat when more steps run than there are cores). Steps are grouped by the
module folder whose CMake target made them (SDK/Qel/Media for QelMedia and
QelMediaTests), split into the library, its tests and everything else
(fuzz targets, benchmarks, tools), and the costliest sources are listed.
In a unity build a compiled file is a batch of a target's sources; the
"files" column counts compiled files, and a batch is listed by the sources
it holds.
Only the newest record of each output counts, so after an incremental build
the figures still describe every output as last built.
"""
import argparse
import collections
import os
import re
import sys

TARGET = re.compile(r"^(?P<folder>.*?)/?CMakeFiles/(?P<target>[^/]+)\.dir/(?P<source>.+?)\.o$")
UNITY_INCLUDE = re.compile(r'^#include "(?P<path>[^"]+)"', re.MULTILINE)


def read_log(path):
    newest = {}
    with open(path, encoding="utf-8") as log:
        header = log.readline()
        if not header.startswith("# ninja log v"):
            sys.exit(f"{path}: not a Ninja log")
        for line in log:
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 4:
                continue
            start, end, output = int(fields[0]), int(fields[1]), fields[3]
            newest[output] = (end - start) / 1000.0
    return newest


def describe(build_dir, output, folder, target, source):
    """A source by its path below its module folder; a unity batch by its target and the sources it includes."""
    if not source.startswith("Unity/"):
        return f"{folder}/{source}"
    name = f"{folder}/{target}/{source}"
    try:
        with open(os.path.join(build_dir, output[: -len(".o")]), encoding="utf-8") as batch:
            included = [os.path.basename(m.group("path")) for m in UNITY_INCLUDE.finditer(batch.read())]
    except OSError:
        return name
    names = ", ".join(included[:3]) + (f" and {len(included) - 3} more" if len(included) > 3 else "")
    return f"{name} ({names})"


def kind_of(target):
    if target.endswith("Tests") or target == "QelTestSupport":
        return "tests"
    if target.endswith(("Fuzz", "Benchmarks")):
        return "other"
    return "library"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build_dir", nargs="?", default="build/test")
    parser.add_argument("--top", type=int, default=10, help="how many of the costliest sources to list")
    args = parser.parse_args()
    steps = read_log(os.path.join(args.build_dir, ".ninja_log"))

    modules = collections.defaultdict(lambda: collections.Counter())
    sources = []
    other_steps = 0.0
    for output, seconds in steps.items():
        match = TARGET.match(output)
        if not match:
            other_steps += seconds  # links, generators, archives
            continue
        folder = match.group("folder") or "."
        modules[folder][kind_of(match.group("target"))] += seconds
        modules[folder]["files"] += 1
        sources.append((seconds, output, folder, match.group("target"), match.group("source")))

    total = sum(steps.values())
    print(f"{'module folder':40} {'files':>5} {'library':>9} {'tests':>9} {'other':>9} {'total s':>9}")
    for folder, cost in sorted(modules.items(), key=lambda item: -sum(v for k, v in item[1].items() if k != "files")):
        compiled = cost["library"] + cost["tests"] + cost["other"]
        print(f"{folder:40} {cost['files']:5d} {cost['library']:9.1f} {cost['tests']:9.1f} {cost['other']:9.1f} "
              f"{compiled:9.1f}")
    print(f"{'links, archives and generators':40} {'':5} {'':9} {'':9} {'':9} {other_steps:9.1f}")
    print(f"\n{len(steps)} steps, {total / 60:.1f} CPU-minutes in all")
    print(f"\nThe {args.top} costliest sources:")
    for seconds, output, folder, target, source in sorted(sources, reverse=True)[: args.top]:
        print(f"{seconds:8.1f} s  {describe(args.build_dir, output, folder, target, source)}")


if __name__ == "__main__":
    main()
