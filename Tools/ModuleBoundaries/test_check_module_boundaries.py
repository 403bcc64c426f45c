"""The boundary check over a small tree: a base module, a module above it, a
sibling it does not depend on, and a benchmark outside every module."""

import os
import tempfile
import unittest

from check_module_boundaries import Checker, Manifest


class ModuleBoundariesTest(unittest.TestCase):
    def setUp(self):
        self.directory = tempfile.TemporaryDirectory()
        self.root = self.directory.name
        self.files = {
            "Lib/Base/Base.h": "",
            "Lib/Base/Base.cpp": '#include "Base/Base.h"\n#include "Base/Private/Inner.h"\n',
            "Lib/Base/Private/Inner.h": '#include "Base/Base.h"\n',
            "Lib/Base/Tests/BaseTests.cpp": '#include "Base/Private/Inner.h"\n',
            "Lib/Top/Top.h": '#include "Base/Base.h"\n',
            "Lib/Top/Top.cpp": '#include "Top/Top.h"\n',
            "Lib/Side/Side.cpp": "",
            "Bench/Heap.h": "",
            "Bench/TopBench.cpp": '#include "Heap.h"\n#include "Top/Top.h"\n',
        }
        self.manifest = [
            "project\t{r}", "root\t{r}/Lib",
            "folder\tBase\t{r}/Lib/Base", "folder\tTop\t{r}/Lib/Top", "folder\tSide\t{r}/Lib/Side",
            "source\tBase\t{r}/Lib/Base/Base.cpp", "source\tTop\t{r}/Lib/Top/Top.cpp",
            "source\tSide\t{r}/Lib/Side/Side.cpp", "source\tBaseTests\t{r}/Lib/Base/Tests/BaseTests.cpp",
            "source\tTopBench\t{r}/Bench/TopBench.cpp",
            "link\tTop\tBase", "link\tBaseTests\tBase", "link\tTopBench\tTop",
        ]

    def tearDown(self):
        self.directory.cleanup()

    def check(self, **changed):
        for path, text in dict(self.files, **changed).items():
            full = os.path.join(self.root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as output:
                output.write(text)
        manifest = os.path.join(self.root, "modules.txt")
        with open(manifest, "w", encoding="utf-8") as output:
            output.write("\n".join(self.manifest).format(r=self.root) + "\n")
        return Checker(Manifest(manifest)).run()

    def test_a_tree_within_its_declared_graph_passes(self):
        self.assertEqual(self.check(), [])

    def test_each_breach_is_reported_at_its_line(self):
        cases = [
            ("Lib/Side/Side.cpp", '#include "Base/Base.h"\n',
             'Lib/Side/Side.cpp:1: "Base/Base.h": a header of Base, which Side does not depend on'),
            ("Lib/Base/Base.h", '\n#include "Top/Top.h"\n',
             'Lib/Base/Base.h:2: "Top/Top.h": a header of Top, which Base does not depend on'),
            ("Lib/Top/Top.cpp", '#include "Base/Private/Inner.h"\n',
             'Lib/Top/Top.cpp:1: "Base/Private/Inner.h": a private header of Base'),
            ("Bench/TopBench.cpp", '#include "Base/Private/Inner.h"\n',
             'Bench/TopBench.cpp:1: "Base/Private/Inner.h": a private header of Base'),
            ("Lib/Top/Top.cpp", '#include "Top.h"\n',
             'Lib/Top/Top.cpp:1: "Top.h": an include in a module names the module folder'),
        ]
        for path, text, breach in cases:
            with self.subTest(path=path, text=text):
                self.assertEqual(self.check(**{path: text}), [breach])

    def test_a_header_only_module_is_owned_by_its_listed_file(self):
        self.manifest += ["header\tTypes\t{r}/Lib/Base/Types.h", "link\tSide\tTypes"]
        self.assertEqual(self.check(**{"Lib/Base/Types.h": "", "Lib/Side/Side.cpp": '#include "Base/Types.h"\n'}), [])


if __name__ == "__main__":
    unittest.main()
