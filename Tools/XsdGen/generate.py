#!/usr/bin/env python3
"""Generates a schema binding from its description.

    generate.py <description.xsdgen> <output directory> [-I <directory of imported descriptions>]...
                [--include-root <directory>] [--schema]

Writes <Binding>.h (the names), <Binding>Records.h (records and tables),
<Binding>.cpp (descriptor tables) and with --schema <Binding>.xsd (an XML
Schema of what the writers produce, for a validator not ours) into the output
directory (with
--include-root, into the sub-folder that the description's folder has below
that root, and included by that path), each only
when its text changed, so that a build rebuilds nothing for an unchanged
binding. See README.md for the description format.
"""

import argparse
import os
import sys

from xsdgen.description import DescriptionError
from xsdgen.header import Header
from xsdgen.naming import load
from xsdgen.resolve import resolve
from xsdgen.source import Source
from xsdgen.xsd import Schema

HERE = os.path.dirname(os.path.abspath(__file__))


def write_if_changed(path, text):
    if os.path.exists(path):
        with open(path, encoding="utf-8") as existing:
            if existing.read() == text:
                return
    with open(path, "w", encoding="utf-8") as output:
        output.write(text)


def generate(description_path, search_dirs, include_root=None, schema=False):
    """The binding's name and its generated files by name."""
    directories = [os.path.dirname(os.path.abspath(description_path))] + search_dirs
    binding = resolve(description_path, directories, include_root=include_root)
    profile = load(os.path.join(HERE, "Profiles"), binding.description)
    header = Header(binding, profile)
    names_text = header.text()
    records_text = header.records_text()
    source_text = Source(binding, profile).text()
    files = {binding.header: names_text, binding.records_header: records_text, binding.source: source_text}
    if schema:
        files[os.path.join(os.path.dirname(binding.source), binding.name + ".xsd")] = Schema(binding).text()
    return binding.name, files


def main(argv):
    parser = argparse.ArgumentParser(description="Generates a schema binding from its description.")
    parser.add_argument("description")
    parser.add_argument("output")
    parser.add_argument("-I", dest="search", action="append", default=[],
                        help="a directory of imported descriptions")
    parser.add_argument("--include-root", help="the folder that project includes are relative to")
    parser.add_argument("--schema", action="store_true", help="also write <Binding>.xsd")
    arguments = parser.parse_args(argv)
    try:
        _, files = generate(arguments.description, arguments.search, arguments.include_root, arguments.schema)
    except (DescriptionError, ValueError) as error:
        print("xsdgen: %s" % error, file=sys.stderr)
        return 1
    for name, text in files.items():
        path = os.path.join(arguments.output, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        write_if_changed(path, text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
