#!/usr/bin/env python3
"""Generates the character tables of the address-part preparation.

Reads the Unicode Character Database that Debian's unicode-data package
installs (/usr/share/unicode) and keeps only the code points whose age is 7.0
or lower: every other code point is treated as unassigned, so the tables
describe the Unicode 7.0 repertoire with the property values of the installed
database (the stability policies keep combining classes, decompositions,
composition exclusions and case foldings of assigned characters fixed).

Tables, each over the code points below its limit (the default above it):

- localpart mapping: the width mapping (a <wide> or <narrow> decomposition
  replaces the character) followed by full default case folding (statuses C
  and F of CaseFolding.txt), per code point; only characters that change;
- space mapping: the characters whose decomposition is a compatibility
  mapping to U+0020 alone;
- canonical combining class, canonical decomposition (one level);
- NFC quick check: No for characters with a canonical decomposition that are
  not primary composites, Maybe for the second character of a primary
  composite and for the Hangul vowel and trailing jamo;
- composition index and rows: primary composites are the two-character
  canonical decompositions outside the full composition exclusion
  (CompositionExclusions.txt, singletons, non-starter decompositions);
- PRECIS class: the derived property of the PRECIS framework (exceptions,
  ASCII7, join controls, old Hangul jamo, ignorables and noncharacters,
  controls, compatibility, letters and digits, other letters and digits,
  spaces, symbols, punctuation; PVALID 1, ID_DIS/FREE_PVAL 2, CONTEXTJ and
  CONTEXTO 3, everything else 0);
- joining type: ArabicShaping.txt, T for unlisted Mn, Me and Cf;
- script: Scripts.txt, numbered alphabetically after Unknown (0).

The derived quick-check values and the compatibility property are checked
against the database's own derived files, so a wrong rule stops the run.

Each table is two levels: an array of page numbers, one per 128 code points,
and the distinct pages (page 0 holds only defaults). Small values are packed
into 64-bit words; code-point strings live in one pool, addressed by 16-bit
offsets (0 is the empty text, meaning "none").

Run from anywhere; the output is committed:
    python3 Tools/StringPrepTables/generate_stringprep_tables.py
With --check it writes nothing and fails when the committed files differ.
"""

import argparse
import os
import sys

AGE_LIMIT = (7, 0)
CODE_POINTS = 0x110000
PAGE_BITS = 7
PAGE_SIZE = 1 << PAGE_BITS

# Limits: the first code point that a table does not cover.
MAPPING_LIMIT = 0x11900
SPACE_LIMIT = 0x3080
COMBINING_CLASS_LIMIT = 0x1E900
QUICK_CHECK_LIMIT = 0x2FA80
DECOMPOSITION_LIMIT = 0x2FA80
COMPOSITION_LIMIT = 0x11600
CLASS_LIMIT = 0x2FA80
JOINING_LIMIT = 0x10C00
SCRIPT_LIMIT = 0xE0200

QC_YES, QC_MAYBE, QC_NO = 0, 1, 2
DISALLOWED, VALID, FREE_FORM, CONTEXTUAL = 0, 1, 2, 3
JOINING_TYPES = "UCDLRT"

# Hangul syllables compose and decompose by arithmetic.
S_BASE, L_BASE, V_BASE, T_BASE = 0xAC00, 0x1100, 0x1161, 0x11A7
L_COUNT, V_COUNT, T_COUNT = 19, 21, 28
S_COUNT = L_COUNT * V_COUNT * T_COUNT

# The exceptions of the PRECIS derivation, by code point.
EXCEPTIONS = {}
for c in (0x00DF, 0x03C2, 0x06FD, 0x06FE, 0x0F0B, 0x3007):
    EXCEPTIONS[c] = VALID
for c in [0x00B7, 0x0375, 0x05F3, 0x05F4, 0x30FB] + list(range(0x0660, 0x066A)) + list(range(0x06F0, 0x06FA)):
    EXCEPTIONS[c] = CONTEXTUAL
for c in [0x0640, 0x07FA, 0x302E, 0x302F] + list(range(0x3031, 0x3036)) + [0x303B]:
    EXCEPTIONS[c] = DISALLOWED


# ------------------------------------------------------------------ reading


def data_lines(directory, name):
    """Yields (first, last, fields) for every data line of a database file."""
    with open(os.path.join(directory, name), encoding="utf-8") as f:
        for line in f:
            line = line.split("#", 1)[0].strip()
            if not line:
                continue
            fields = [field.strip() for field in line.split(";")]
            span = fields[0].split("..")
            first = int(span[0], 16)
            last = int(span[-1], 16)
            yield first, last, fields[1:]


class Database:
    """The Unicode 7.0 view of the installed database."""

    def __init__(self, directory):
        self.assigned = bytearray(CODE_POINTS)
        for first, last, (age,) in data_lines(directory, "DerivedAge.txt"):
            if tuple(int(part) for part in age.split(".")) <= AGE_LIMIT:
                self.assigned[first:last + 1] = b"\x01" * (last + 1 - first)

        self.category = {}
        self.combining_class = {}
        self.decomposition = {}  # code point -> (tag or None, [code points])
        range_start = None
        with open(os.path.join(directory, "UnicodeData.txt"), encoding="utf-8") as f:
            for line in f:
                fields = line.rstrip("\n").split(";")
                c = int(fields[0], 16)
                if fields[1].endswith(", First>"):
                    range_start = c
                    continue
                first = range_start if fields[1].endswith(", Last>") else c
                range_start = None
                for cp in range(first, c + 1):
                    if not self.assigned[cp]:
                        continue
                    self.category[cp] = fields[2]
                    if int(fields[3]):
                        self.combining_class[cp] = int(fields[3])
                    if fields[5]:
                        parts = fields[5].split()
                        tag = parts.pop(0) if parts[0].startswith("<") else None
                        self.decomposition[cp] = (tag, [int(p, 16) for p in parts])

        self.folding = {}
        for first, _, (status, mapping, *_) in data_lines(directory, "CaseFolding.txt"):
            if status in ("C", "F") and self.assigned[first]:
                target = [int(p, 16) for p in mapping.split()]
                assert all(self.assigned[t] for t in target), f"folding of {first:04X} leaves Unicode 7.0"
                self.folding[first] = target

        self.exclusions = set(self.each_assigned(directory, "CompositionExclusions.txt"))
        self.default_ignorable = set(self.each_assigned(directory, "DerivedCoreProperties.txt",
                                                        "Default_Ignorable_Code_Point"))
        self.noncharacter = set(self.each_assigned(directory, "PropList.txt", "Noncharacter_Code_Point"))
        self.join_control = set(self.each_assigned(directory, "PropList.txt", "Join_Control"))
        self.old_hangul_jamo = set()
        for jamo in ("L", "V", "T"):
            self.old_hangul_jamo |= set(self.each_assigned(directory, "HangulSyllableType.txt", jamo))

        self.joining_type = {}
        for first, last, fields in data_lines(directory, "ArabicShaping.txt"):
            for c in range(first, last + 1):
                if self.assigned[c]:
                    self.joining_type[c] = fields[1]
        self.script = {}
        for first, last, (script,) in data_lines(directory, "Scripts.txt"):
            for c in range(first, last + 1):
                if self.assigned[c]:
                    self.script[c] = script

        self.nfc_quick_check = {}
        self.nfkc_quick_check = {}
        for first, last, fields in data_lines(directory, "DerivedNormalizationProps.txt"):
            target = {"NFC_QC": self.nfc_quick_check, "NFKC_QC": self.nfkc_quick_check}.get(fields[0])
            if target is not None:
                for c in range(first, last + 1):
                    if self.assigned[c]:
                        target[c] = {"M": QC_MAYBE, "N": QC_NO}[fields[1]]

    def each_assigned(self, directory, name, value=None):
        for first, last, fields in data_lines(directory, name):
            if value is None or fields[0] == value:
                for c in range(first, last + 1):
                    if self.assigned[c]:
                        yield c

    def gc(self, c):
        return self.category.get(c, "Cn")

    def ccc(self, c):
        return self.combining_class.get(c, 0)


# ------------------------------------------------------------ normalization


class Normalizer:
    """Just enough normalization for deriving the tables."""

    def __init__(self, db):
        self.db = db
        excluded = set(db.exclusions)
        for c, (tag, parts) in db.decomposition.items():
            if tag is None and (len(parts) == 1 or db.ccc(c) != 0 or db.ccc(parts[0]) != 0):
                excluded.add(c)
        self.full_exclusion = excluded
        self.composites = {}
        for c, (tag, parts) in db.decomposition.items():
            if tag is None and c not in excluded:
                assert len(parts) == 2
                self.composites[tuple(parts)] = c

    def decompose(self, c, compatibility):
        if S_BASE <= c < S_BASE + S_COUNT:
            index = c - S_BASE
            out = [L_BASE + index // (V_COUNT * T_COUNT), V_BASE + index % (V_COUNT * T_COUNT) // T_COUNT]
            if index % T_COUNT:
                out.append(T_BASE + index % T_COUNT)
            return out
        entry = self.db.decomposition.get(c)
        if entry is None or (entry[0] is not None and not compatibility):
            return [c]
        return [d for part in entry[1] for d in self.decompose(part, compatibility)]

    def compose_pair(self, first, second):
        if L_BASE <= first < L_BASE + L_COUNT and V_BASE <= second < V_BASE + V_COUNT:
            return S_BASE + ((first - L_BASE) * V_COUNT + second - V_BASE) * T_COUNT
        if (S_BASE <= first < S_BASE + S_COUNT and (first - S_BASE) % T_COUNT == 0
                and T_BASE < second < T_BASE + T_COUNT):
            return first + second - T_BASE
        return self.composites.get((first, second))

    def normalize(self, text, compatibility):
        decomposed = [d for c in text for d in self.decompose(c, compatibility)]
        # Stable sort of every run of non-starters by combining class.
        out, run = [], []
        for c in decomposed + [None]:
            if c is not None and self.db.ccc(c) != 0:
                run.append(c)
                continue
            out += sorted(run, key=self.db.ccc)
            run = []
            if c is not None:
                out.append(c)
        result, starter, last_class = [], None, 0
        for c in out:
            ccc = self.db.ccc(c)
            adjacent = starter == len(result) - 1
            if starter is not None and (adjacent or last_class < ccc):
                composite = self.compose_pair(result[starter], c)
                if composite is not None:
                    result[starter] = composite
                    continue
            if ccc == 0:
                starter = len(result)
            last_class = ccc
            result.append(c)
        return result


# ------------------------------------------------------------------- tables


def localpart_mappings(db):
    mappings = {}
    for c in range(MAPPING_LIMIT):
        entry = db.decomposition.get(c)
        widened = entry[1] if entry and entry[0] in ("<wide>", "<narrow>") else [c]
        mapped = [f for w in widened for f in db.folding.get(w, [w])]
        if mapped != [c]:
            mappings[c] = mapped
    assert not any(c >= MAPPING_LIMIT for c in db.folding), "case folding beyond the mapping table"
    return mappings


def spaces(db):
    marked = {c for c, (tag, parts) in db.decomposition.items() if tag is not None and parts == [0x20]}
    assert max(marked) < SPACE_LIMIT
    return marked


def quick_check(db, normalizer):
    values = {}
    for c in normalizer.full_exclusion:
        values[c] = QC_NO
    for _, second in normalizer.composites:
        values[second] = QC_MAYBE
    for c in list(range(V_BASE, V_BASE + V_COUNT)) + list(range(T_BASE + 1, T_BASE + T_COUNT)):
        values[c] = QC_MAYBE
    assert values == db.nfc_quick_check, "derived NFC quick check differs from DerivedNormalizationProps.txt"
    return values


def composition(normalizer):
    """Rows and columns of the primary composites; frequent second characters
    take the low columns, so that rows stay short."""
    firsts = sorted({first for first, _ in normalizer.composites})
    uses = {}
    for _, second in normalizer.composites:
        uses[second] = uses.get(second, 0) + 1
    seconds = sorted(uses, key=lambda c: (-uses[c], c))
    assert not set(firsts) & set(seconds), "a character both starts and ends primary composites"
    column = {c: i for i, c in enumerate(seconds)}
    index = {c: row + 1 for row, c in enumerate(firsts)}
    index.update({c: ~col for c, col in column.items()})
    assert max(index) < COMPOSITION_LIMIT and len(firsts) < 0x8000 and len(seconds) <= 0x8000
    rows = []
    for first in firsts:
        cells = {column[second]: c for (f, second), c in normalizer.composites.items() if f == first}
        rows.append([cells.get(col, 0) for col in range(max(cells) + 1)])
    return index, rows


def precis_classes(db, normalizer):
    classes = {}
    for c in range(CODE_POINTS):
        if not db.assigned[c]:
            continue
        gc = db.gc(c)
        if c in EXCEPTIONS:
            value = EXCEPTIONS[c]
        elif gc == "Cn" and c not in db.noncharacter:
            value = DISALLOWED  # unassigned
        elif 0x21 <= c <= 0x7E:
            value = VALID
        elif c in db.join_control:
            value = CONTEXTUAL
        elif c in db.old_hangul_jamo or c in db.default_ignorable or c in db.noncharacter or gc == "Cc":
            value = DISALLOWED
        elif normalizer.normalize([c], True) != [c]:
            assert db.nfkc_quick_check.get(c) == QC_NO
            value = FREE_FORM
        elif gc in ("Ll", "Lu", "Lo", "Nd", "Lm", "Mn", "Mc"):
            value = VALID
        elif gc in ("Lt", "Nl", "No", "Me", "Zs", "Sm", "Sc", "Sk", "So",
                    "Pc", "Pd", "Ps", "Pe", "Pi", "Pf", "Po"):
            value = FREE_FORM
        else:
            value = DISALLOWED
        if value != DISALLOWED:
            classes[c] = value
    assert max(classes) < CLASS_LIMIT
    return classes


def joining_types(db):
    types = {c: JOINING_TYPES.index(t) for c, t in db.joining_type.items()}
    assert all(c < JOINING_LIMIT for c, t in types.items() if t != 0)
    for c, gc in db.category.items():
        # Marks and format characters beyond the limit read as U, which is
        # what the contextual rule wants for them.
        if gc in ("Mn", "Me", "Cf") and c not in types and c < JOINING_LIMIT:
            types[c] = JOINING_TYPES.index("T")
    return {c: t for c, t in types.items() if t != 0}


def scripts(db):
    names = ["Unknown"] + sorted(set(db.script.values()) - {"Unknown"})
    assert len(names) <= 256
    number = {name: i for i, name in enumerate(names)}
    values = {c: number[s] for c, s in db.script.items() if number[s] != 0}
    assert max(values) < SCRIPT_LIMIT
    return names, values


# ------------------------------------------------------------------- output


def pages_of(limit, value_of, default):
    """Splits the values below limit into pages; returns (page numbers,
    distinct pages), the all-default page first."""
    distinct = {tuple([default] * PAGE_SIZE): 0}
    numbers = []
    for start in range(0, limit, PAGE_SIZE):
        page = tuple(value_of(c) for c in range(start, start + PAGE_SIZE))
        numbers.append(distinct.setdefault(page, len(distinct)))
    assert len(distinct) <= 0x10000
    return numbers, list(distinct)


def pack(page, bits):
    per_word = 64 // bits
    words = []
    for start in range(0, PAGE_SIZE, per_word):
        word = 0
        for i, value in enumerate(page[start:start + per_word]):
            assert 0 <= value < (1 << bits)
            word |= value << (i * bits)
        words.append(word)
    return words


def array(ctype, name, values, per_line, formatter=str):
    lines = [f"const {ctype} {name}[{len(values)}] = {{"]
    for start in range(0, len(values), per_line):
        lines.append("    " + ", ".join(formatter(v) for v in values[start:start + per_line]) + ",")
    lines.append("};")
    return "\n".join(lines)


def hex_word(value):
    return f"0x{value:016x}u"


class Pool:
    """NUL-terminated code-point texts in one array; offset 0 is the empty text."""

    def __init__(self):
        self.units = [0]
        self.offsets = {(): 0}

    def add(self, text):
        key = tuple(text)
        if key not in self.offsets:
            self.offsets[key] = len(self.units)
            self.units += list(text) + [0]
        assert len(self.units) <= 0x10000
        return self.offsets[key]


def paged(name, limit, values, ctype, per_line=16):
    numbers, pages = pages_of(limit, lambda c: values.get(c, 0), 0)
    entries = [v for page in pages for v in page]
    return [f"static_assert(k{name}Limit == 0x{limit:X});",
            array("QelUint16", f"k{name}Pages", numbers, 24),
            array(ctype, f"k{name}Entries", entries, per_line)]


def packed(name, limit, values, bits):
    numbers, pages = pages_of(limit, lambda c: values.get(c, 0), 0)
    words = [w for page in pages for w in pack(page, bits)]
    return [f"static_assert(k{name}Limit == 0x{limit:X});",
            array("QelUint16", f"k{name}Pages", numbers, 24),
            array("QelUint64", f"k{name}Words", words, 4, hex_word)]


def texts(name, limit, values):
    pool = Pool()
    offsets = {c: pool.add(text) for c, text in sorted(values.items())}
    return paged(name, limit, offsets, "QelUint16", 16) + [
        array("QelInt", f"k{name}Text", pool.units, 12, lambda u: f"0x{u:X}")]


HEADER = """\
// Generated by Tools/StringPrepTables/generate_stringprep_tables.py from the
// Unicode Character Database, code points of Unicode 7.0 only. Do not edit.
"""


def tables_source(db):
    normalizer = Normalizer(db)
    index, rows = composition(normalizer)
    row_entries, composites = [], []
    for row in rows:
        row_entries.append(f"{{{len(composites)}, {len(row)}}}")
        composites += row
    assert len(composites) < 0x10000
    parts = [HEADER + '#include "Xml/Private/QelStringPrepTables.h"\n\nnamespace qel::stringprep {']
    parts += texts("Mapping", MAPPING_LIMIT, localpart_mappings(db))
    parts += packed("Space", SPACE_LIMIT, {c: 1 for c in spaces(db)}, 1)
    parts += paged("CombiningClass", COMBINING_CLASS_LIMIT, db.combining_class, "QelUint8")
    parts += packed("QuickCheck", QUICK_CHECK_LIMIT, quick_check(db, normalizer), 2)
    canonical = {c: parts_ for c, (tag, parts_) in db.decomposition.items() if tag is None}
    assert max(canonical) < DECOMPOSITION_LIMIT
    parts += texts("Decomposition", DECOMPOSITION_LIMIT, canonical)
    parts += paged("CompositionIndex", COMPOSITION_LIMIT, index, "QelInt16")
    parts.append(array("CompositionRow", "kCompositionRows", row_entries, 6))
    parts.append(array("QelInt", "kComposites", composites, 12, lambda u: f"0x{u:X}"))
    parts += packed("Class", CLASS_LIMIT, precis_classes(db, normalizer), 2)
    parts += packed("JoiningType", JOINING_LIMIT, joining_types(db), 3)
    names, script_values = scripts(db)
    parts += paged("Script", SCRIPT_LIMIT, script_values, "QelUint8")
    parts.append("}  // namespace qel::stringprep\n")
    return "\n\n".join(parts), names


def scripts_header(names):
    lines = [HEADER + "// The script numbers of QelStringPrepGetScript: Unknown, then the scripts of\n"
             "// Unicode 7.0 in alphabetical order.\n#pragma once\n\n#include \"Types/QelTypes.h\"\n\nenum : QelUint {"]
    lines += [f"  QEL_STRINGPREPSCRIPT_{name} = {i}," for i, name in enumerate(names)]
    lines.append("};\n")
    return "\n".join(lines)


def main():
    root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("--data", default="/usr/share/unicode", help="folder of the Unicode Character Database")
    parser.add_argument("--output", default=os.path.join(root, "SDK", "Qel", "Xml"), help="folder of the tables")
    parser.add_argument("--check", action="store_true", help="fail when the files there differ; write nothing")
    args = parser.parse_args()

    source, names = tables_source(Database(args.data))
    outputs = {"QelStringPrepTables.cpp": source, "QelStringPrepScripts.h": scripts_header(names)}
    stale = []
    for name, text in outputs.items():
        path = os.path.join(args.output, name)
        try:
            with open(path, encoding="utf-8") as f:
                current = f.read()
        except FileNotFoundError:
            current = None
        if current == text:
            continue
        stale.append(name)
        if not args.check:
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
    if args.check and stale:
        print("out of date, run " + os.path.relpath(__file__, root) + ": " + ", ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
