#include "Support/QelTestAllocators.h"
#include "Utils/QelTextCursor.h"
#include "Utils/QelTextTable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;
using qel::test::RefusingAllocator;

// Sets or removes environment variables for one test and puts them back.
class Environment {
 public:
  Environment(bool shell, bool heavy) : shell_(Save("SHELL")), heavy_(Save("QEL_BOX_HEAVY")) {
    Set("SHELL", shell);
    Set("QEL_BOX_HEAVY", heavy);
  }
  ~Environment() {
    Restore("SHELL", shell_);
    Restore("QEL_BOX_HEAVY", heavy_);
  }

 private:
  static std::optional<std::string> Save(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
  }
  static void Set(const char* name, bool present) {
    if (present) {
      setenv(name, "", 1);  // presence alone counts
    } else {
      unsetenv(name);
    }
  }
  static void Restore(const char* name, const std::optional<std::string>& value) {
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  std::optional<std::string> shell_, heavy_;
};

// A table destroyed at the end of its scope.
struct Table {
  QelTextTable t{};
  Table(QelAllocator* allocator, QelUint columns, bool header, bool border) {
    EXPECT_NE(QelTextTableConstruct(&t, columns, header, border, allocator), nullptr);
  }
  ~Table() { QelTextTableDestruct(&t); }
  QelTextTable* get() { return &t; }
  Table& Add(std::initializer_list<const char*> texts) {
    for (const char* text : texts) EXPECT_NE(QelTextTableAddCStr(&t, text), nullptr);
    return *this;
  }
  std::string Render() {
    QelString out;
    QelStringConstructDefault(&out, t.allocator);
    EXPECT_TRUE(QelTextTableRender(&t, &out));
    std::string text(QelStringCStr(&out), out.length);
    QelStringDestruct(&out);
    return text;
  }
};

TEST(QelTextTable, PlainColumnsWidenToTheirWidestCell) {
  CountingAllocator allocator;
  Environment environment(false, false);
  Table table(allocator, 2, false, false);
  table.Add({"a", "bbb", "cc", "d"});
  EXPECT_EQ(QelTextTableGetWidth(table.get()), 6u);
  EXPECT_EQ(QelTextTableGetHeight(table.get()), 2u);
  EXPECT_EQ(table.Render(), "a  bbb\ncc d  \n");
}

TEST(QelTextTable, BordersInCodePage437WithoutShell) {
  CountingAllocator allocator;
  Environment environment(false, true);
  Table table(allocator, 2, false, true);
  table.Add({"a", "bbb", "cc", "d"});
  EXPECT_EQ(QelTextTableGetHeight(table.get()), 3u);
  EXPECT_EQ(table.Render(),
            "\xDA\xC4\xC4\xC2\xC4\xC4\xC4\xBF\n"
            "\xB3"
            "a \xB3"
            "bbb\xB3\n"
            "\xC3\xC4\xC4\xC5\xC4\xC4\xC4\xB4\n"
            "\xB3"
            "cc\xB3"
            "d  \xB3\n"
            "\xC0\xC4\xC4\xC1\xC4\xC4\xC4\xD9\n");
}

TEST(QelTextTable, HeaderLinesWithShell) {
  CountingAllocator allocator;
  const struct {
    bool heavy;
    const char* drawing;
  } cases[] = {
      {false, "┌──┬───┐\n│a │bbb│\n╞══╪═══╡\n│cc│d  │\n├──┼───┤\n│e │f  │\n└──┴───┘\n"},
      {true, "┌──┬───┐\n│a │bbb│\n┝━━┿━━━┥\n│cc│d  │\n├──┼───┤\n│e │f  │\n└──┴───┘\n"},
  };
  for (const auto& c : cases) {
    Environment environment(true, c.heavy);
    Table table(allocator, 2, true, true);
    table.Add({"a", "bbb", "cc", "d", "e", "f"});
    EXPECT_EQ(table.Render(), c.drawing);
  }
}

TEST(QelTextTable, HeaderWithoutBorder) {
  CountingAllocator allocator;
  Environment environment(true, false);
  Table table(allocator, 2, true, false);
  table.Add({"a", "bbb", "cc", "d"});
  EXPECT_EQ(QelTextTableGetHeight(table.get()), 3u);
  EXPECT_EQ(table.Render(), "a  bbb\n── ───\ncc d  \n");
}

TEST(QelTextTable, RightAlignmentAndMissingCells) {
  CountingAllocator allocator;
  Environment environment(false, false);
  Table table(allocator, 2, false, false);
  QelTextTableSetColumnRightAligned(table.get(), 0);
  QelTextTableSetColumnRightAligned(table.get(), 7);  // ignored
  table.Add({"a", "b", "ccc"});
  EXPECT_EQ(table.Render(), "  a b\nccc  \n");
  ASSERT_NE(QelTextTableAddEmptyCell(table.get()), nullptr);
  ASSERT_NE(QelTextTableAddFormat(table.get(), "%d%s", 4, "x"), nullptr);
  EXPECT_EQ(table.Render(), "  a b\nccc  \n 4x  \n");
}

TEST(QelTextTable, CodePointsBeyondTheCodePageBecome0xFE) {
  CountingAllocator allocator;
  Table table(allocator, 1, false, false);
  table.Add({"\xC3\xA9\xE2\x82\xAC"});  // U+00E9 and U+20AC
  {
    Environment environment(false, false);
    EXPECT_EQ(table.Render(), "\xE9\xFE\n");
  }
  Environment environment(true, false);
  EXPECT_EQ(table.Render(), "\xC3\xA9\xE2\x82\xAC\n");
}

TEST(QelTextTable, NestedTablesJoinTheOuterLines) {
  CountingAllocator allocator;
  Environment environment(true, false);
  Table inner(allocator, 2, false, true);
  inner.Add({"1", "2", "3", "4"});
  Table outer(allocator, 2, false, true);
  outer.Add({"x"});
  ASSERT_NE(QelTextTableAddTable(outer.get(), inner.get()), nullptr);
  EXPECT_EQ(outer.Render(),
            "┌─┬─┬─┐\n"
            "│x│1│2│\n"
            "│ ├─┼─┤\n"
            "│ │3│4│\n"
            "└─┴─┴─┘\n");
  Table headed(allocator, 2, true, true);
  headed.Add({"1", "2", "3", "4"});
  Table single(allocator, 1, false, true);
  ASSERT_NE(QelTextTableAddTable(single.get(), headed.get()), nullptr);
  single.Add({"wide"});
  EXPECT_EQ(single.Render(),
            "┌─┬──┐\n"
            "│1│2 │\n"
            "╞═╪══╡\n"
            "│3│4 │\n"
            "├─┴──┤\n"
            "│wide│\n"
            "└────┘\n");
}

TEST(QelTextTable, CopiesAreDeep) {
  CountingAllocator allocator;
  Environment environment(false, false);
  Table inner(allocator, 1, false, false);
  inner.Add({"in"});
  Table table(allocator, 2, false, false);
  table.Add({"a"});
  ASSERT_NE(QelTextTableAddTable(table.get(), inner.get()), nullptr);
  QelTextTable copy;
  ASSERT_NE(QelTextTableConstructCopy(&copy, table.get()), nullptr);
  QelTextTableDestruct(table.get());
  QelTextTableConstruct(table.get(), 1, false, false, allocator);
  QelString out;
  QelStringConstructDefault(&out, allocator);
  ASSERT_TRUE(QelTextTableRender(&copy, &out));
  EXPECT_STREQ(QelStringCStr(&out), "a in\n");
  QelStringDestruct(&out);
  QelTextTableDestruct(&copy);
}

TEST(QelTextTable, RefusedConstruction) {
  CountingAllocator allocator;
  QelTextTable table;
  EXPECT_EQ(QelTextTableConstruct(&table, 0, false, false, allocator), nullptr);
  Table valid(allocator, 1, false, false);
  EXPECT_EQ(QelTextTableAddCStr(valid.get(), "bad \xC0\x80"), nullptr);
  EXPECT_EQ(QelTextTableGetHeight(valid.get()), 0u);
}

TEST(QelTextTable, RunningOutOfMemoryLeavesTableAndTextUnchanged) {
  ForEachRefusal([](RefusingAllocator& allocator) {
    Environment environment(true, false);
    QelTextTable inner, table;
    if (QelTextTableConstruct(&inner, 1, false, true, allocator) == nullptr) return;
    QelTextTableAddCStr(&inner, "nested");
    if (QelTextTableConstruct(&table, 2, true, true, allocator) != nullptr) {
      const auto add = [&](auto operation) {
        const QelUint width = QelTextTableGetWidth(&table), height = QelTextTableGetHeight(&table);
        const QelSizeT cells = QelVector_QelTextTableCellSize(&table.cells);
        if (!operation()) {
          EXPECT_EQ(QelTextTableGetWidth(&table), width);
          EXPECT_EQ(QelTextTableGetHeight(&table), height);
          EXPECT_EQ(QelVector_QelTextTableCellSize(&table.cells), cells);
        }
      };
      add([&] { return QelTextTableAddCStr(&table, "name") != nullptr; });
      add([&] { return QelTextTableAddFormat(&table, "%s", "value") != nullptr; });
      add([&] { return QelTextTableAddTable(&table, &inner) != nullptr; });
      add([&] { return QelTextTableAddEmptyCell(&table) != nullptr; });
      QelTextTable copy;
      if (QelTextTableConstructCopy(&copy, &table) != nullptr) QelTextTableDestruct(&copy);
      QelString out;
      QelStringConstructCStr(&out, "", allocator);
      if (!QelTextTableRender(&table, &out)) {
        EXPECT_EQ(out.length, 0u);
      }
      QelStringDestruct(&out);
      QelTextTableDestruct(&table);
    }
    QelTextTableDestruct(&inner);
  });
}

TEST(QelTextCursor, AdvancesByTheFullLengthAlsoWhenFull) {
  char buffer[8];
  QelTextCursor cursor{buffer, sizeof buffer, 0};
  EXPECT_EQ(QelTextCursorPrintf(&cursor, "%s", "abc"), 3);
  EXPECT_EQ(QelTextCursorPrintf(&cursor, "%d", 12345), 5);
  EXPECT_STREQ(buffer, "abc1234");
  EXPECT_EQ(cursor.position, 8u);
  buffer[0] = 'z';
  EXPECT_EQ(QelTextCursorPrintf(&cursor, "%s", "more"), 4);
  EXPECT_EQ(cursor.position, 12u);
  EXPECT_STREQ(buffer, "zbc1234");
}

}  // namespace
