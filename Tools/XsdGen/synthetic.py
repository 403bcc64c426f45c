#!/usr/bin/env python3
"""Writes the description of a synthetic binding of N types, each with an
attribute record and a content record that use every common member kind,
for measuring generation and compile time at the scale of the largest
bindings (README.md, "Cost").

    synthetic.py <types> > QelSynth.xsdgen
"""

import sys


def description(count):
    lines = ["binding QelSynth", "profile standard", "namespace urn:xsdgen:synthetic", "",
             "enum QelSynthLevel : low medium high", "element root QelSynthT0 root", ""]
    for i in range(count):
        t = "QelSynthT%d" % i
        lines.append("type %s content=%sContent attributes=%sAttributes" % (t, t, t))
        lines.append("attributes %sAttributes" % t)
        lines.append("  id     attribute id string required")
        lines.append("  level  attribute level QelSynthLevel optional")
        lines.append("  size   attribute size uint optional")
        lines.append("sequence %sContent" % t)
        lines.append("  name   element name string")
        lines.append("  count  element count int 0..1")
        lines.append("  state  element state QelSynthLevel 0..1")
        if i + 1 < count:
            lines.append("  next   element next QelSynthT%d 0..1" % (i + 1))
        if i + 2 < count:
            lines.append("  items  element item QelSynthT%d 0..*" % (i + 2))
        lines.append("  notes  element note string 0..*")
        lines.append("  pick   group %sPick 0..1" % t)
        lines.append("  rest   any 0..*")
        lines.append("choice %sPick" % t)
        lines.append("  word   element word string")
        lines.append("  number element number int")
        lines.append("")
    return "\n".join(lines) + "\n"


if __name__ == "__main__":
    sys.stdout.write(description(int(sys.argv[1])))
