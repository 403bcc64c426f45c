#include "Os/Tests/QelOsTestRuntime.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

namespace {

using qel::test::Matches;
using qel::test::RecordingConsumer;

class QelFiles : public qel::test::OsRuntimeTest {
 protected:
  void SetUp() override {
    OsRuntimeTest::SetUp();
    std::string pattern = ::testing::TempDir() + "QelFileXXXXXX";
    folder_ = mkdtemp(pattern.data());
  }
  void TearDown() override {
    for (const char* name : {"a.txt", "b.txt"}) unlink(Path(name).c_str());
    rmdir(folder_.c_str());
    OsRuntimeTest::TearDown();
  }

  std::string Path(const char* name) const { return folder_ + "/" + name; }
  void Write(const char* name, const std::string& text) const { std::ofstream(Path(name), std::ios::binary) << text; }
  std::string Read(const char* name) const {
    std::ifstream file(Path(name), std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  }

  std::string folder_;
};

TEST_F(QelFiles, OnlyTheTenModesOpen) {
  Write("a.txt", "text");
  RecordingConsumer recording("error@QelFile");
  for (QelUint mode = 0; mode < 16; ++mode) {
    const bool accepted = mode == 1 || mode == 2 || mode == 3 || mode == 6 || mode == 7 || mode == 9 || mode == 10 ||
                          mode == 11 || mode == 14 || mode == 15;
    QelFile file = {nullptr};
    EXPECT_EQ(QelFileOpen(&file, Path("a.txt").c_str(), mode) != nullptr, accepted) << mode;
    QelFileClose(&file);
  }
  ASSERT_EQ(recording.records().size(), 6u);
  EXPECT_EQ(recording.records()[0].message, "Error opening file " + Path("a.txt") + ": Invalid argument");
  EXPECT_EQ(recording.records()[0].function, "DoFileOpen");
}

TEST_F(QelFiles, OpenIfClosedKeepsAnOpenFile) {
  Write("a.txt", "first");
  Write("b.txt", "second");
  QelFile file = {nullptr};
  ASSERT_TRUE(QelFileOpenIfClosed(&file, Path("a.txt").c_str(), QEL_FILEMODE_Read));
  EXPECT_FALSE(QelFileOpenIfClosed(&file, Path("b.txt").c_str(), QEL_FILEMODE_Read));
  char buffer[16] = "";
  EXPECT_EQ(QelFileRead(&file, buffer, sizeof buffer - 1), 5u);
  EXPECT_STREQ(buffer, "first");
  EXPECT_TRUE(QelFileAtEnd(&file));
  EXPECT_TRUE(QelFileClose(&file));
  EXPECT_FALSE(QelFileClose(&file));
  RecordingConsumer recording("error@QelFile");
  EXPECT_FALSE(QelFileOpenIfClosed(&file, Path("missing/c.txt").c_str(), QEL_FILEMODE_Read));
  ASSERT_EQ(recording.records().size(), 1u);
  EXPECT_EQ(recording.records()[0].message,
            "Error opening file " + Path("missing/c.txt") + ": No such file or directory");
}

TEST_F(QelFiles, LinesUpToTerminators) {
  const struct {
    std::string text;
    QelSizeT size;
    const char* terminators;
    QelUint flags;
    std::vector<std::string> lines;  // "(null)" for a failed read
  } cases[] = {
      {"ab\ncd", 16, "\n", 0, {"ab", "cd", "(null)"}},
      {"ab\ncd", 16, "\n", 1, {"ab\n", "cd", "(null)"}},
      {"abcdef\ngh\n", 3, "\n", 0, {"ab", "gh", "(null)"}},
      {"abcdef\ngh\n", 3, "\n", 1, {"ab", "gh", "(null)"}},
      {"ab\n", 4, "\n", 1, {"ab\n", "(null)"}},
      {"a;b,c\n", 16, ";,", 0, {"a", "b", "c\n", "(null)"}},
      {std::string("a\0b", 3), 16, "\n", 0, {"a", "b", "(null)"}},
      {"\n\n", 16, "\n", 0, {"", "", "(null)"}},
      {"", 16, "\n", 0, {"(null)"}},
  };
  for (const auto& c : cases) {
    Write("a.txt", c.text);
    QelFile file = {nullptr};
    ASSERT_NE(QelFileOpen(&file, Path("a.txt").c_str(), QEL_FILEMODE_Read | QEL_FILEMODE_Binary), nullptr);
    std::vector<std::string> lines;
    for (QelSizeT i = 0; i < c.lines.size(); ++i) {
      char buffer[16];
      const char* line = QelFileReadCStr(&file, buffer, c.size, c.terminators, c.flags);
      lines.push_back(line != nullptr ? line : "(null)");
    }
    EXPECT_EQ(lines, c.lines) << c.text;
    QelFileDestruct(&file);
  }
}

TEST_F(QelFiles, PositionsAndSize) {
  Write("a.txt", "0123456789");
  QelFile file = {nullptr};
  ASSERT_NE(QelFileOpen(&file, Path("a.txt").c_str(), QEL_FILEMODE_Read | QEL_FILEMODE_Write), nullptr);
  ASSERT_TRUE(QelFileSetPosition(&file, 4));
  EXPECT_EQ(QelFileGetSize(&file), 10);
  EXPECT_EQ(QelFileGetPosition(&file), 4);
  RecordingConsumer recording("error@QelFile");
  EXPECT_FALSE(QelFileSetPosition(&file, -1));
  EXPECT_EQ(QelFileGetPosition(&file), 4);
  ASSERT_EQ(recording.records().size(), 1u);
  EXPECT_TRUE(Matches(recording.records()[0].message, "Attempt to set position of file 0x* to invalid pos -1"));
  EXPECT_EQ(QelFileWrite(&file, "xy", 2), 2u);
  EXPECT_EQ(QelFilePrintf(&file, "%d!", 42), 3);
  EXPECT_TRUE(QelFileFlush(&file));
  EXPECT_TRUE(QelFileClose(&file));
  EXPECT_EQ(Read("a.txt"), "0123xy42!9");
}

TEST_F(QelFiles, ClosedRecordsRefuseAndLog) {
  RecordingConsumer recording("error@QelFile");
  QelFile file = {nullptr};
  char buffer[4];
  EXPECT_EQ(QelFileRead(&file, buffer, 1), 0u);
  EXPECT_EQ(QelFileReadCStr(&file, buffer, sizeof buffer, "\n", 0), nullptr);
  EXPECT_EQ(QelFileWrite(&file, "x", 1), 0u);
  EXPECT_EQ(QelFilePrintf(&file, "x"), 0);
  EXPECT_EQ(QelFileGetPosition(&file), -1);
  EXPECT_FALSE(QelFileSetPosition(&file, 0));
  EXPECT_FALSE(QelFileFlush(&file));
  EXPECT_FALSE(QelFileAtEnd(&file));
  EXPECT_EQ(QelFileGetSize(&file), 0);
  const char* expected[] = {"Attempt to read from closed file",       "Attempt to read from closed file",
                            "Attempt to write to closed file",        "Attempt to write to closed file",
                            "Attempt to get position of closed file", "Attempt to set position of closed file"};
  ASSERT_EQ(recording.records().size(), 6u);
  for (QelSizeT i = 0; i < 6; ++i) {
    EXPECT_TRUE(Matches(recording.records()[i].message, std::string(expected[i]) + " 0x*"))
        << recording.records()[i].message;
  }
  Write("a.txt", "x");
  ASSERT_NE(QelFileOpen(&file, Path("a.txt").c_str(), QEL_FILEMODE_Read), nullptr);
  EXPECT_EQ(QelFileReadCStr(&file, buffer, 0, "\n", 0), nullptr);
  EXPECT_EQ(recording.records().back().message, "A string of size 0 is invalid");
  QelFileClose(&file);
}

TEST_F(QelFiles, RenameReplacesAndMissingFilesLogAtDebug) {
  Write("a.txt", "new");
  Write("b.txt", "old");
  EXPECT_TRUE(QelFileRename(Path("a.txt").c_str(), Path("b.txt").c_str()));
  EXPECT_EQ(Read("b.txt"), "new");
  RecordingConsumer recording("debug@QelFile");
  EXPECT_FALSE(QelFileRename(Path("a.txt").c_str(), Path("b.txt").c_str()));
  EXPECT_FALSE(QelFileRenameNoLog(Path("a.txt").c_str(), Path("b.txt").c_str()));
  EXPECT_FALSE(QelFileDelete(Path("a.txt").c_str()));
  EXPECT_FALSE(QelFileDelete(folder_.c_str()));  // a folder: not a missing file
  ASSERT_EQ(recording.records().size(), 3u);
  EXPECT_EQ(recording.records()[0].level, QEL_LOGLEVEL_Debug);
  EXPECT_EQ(recording.records()[0].message,
            "Error renaming " + Path("a.txt") + " as " + Path("b.txt") + ": No such file or directory");
  EXPECT_EQ(recording.records()[1].level, QEL_LOGLEVEL_Debug);
  EXPECT_EQ(recording.records()[1].message, "Error deleting " + Path("a.txt") + ": No such file or directory");
  EXPECT_EQ(recording.records()[2].level, QEL_LOGLEVEL_Error);
  EXPECT_TRUE(QelFileDelete(Path("b.txt").c_str()));
}

TEST_F(QelFiles, ErrorTextsAndStandardStreams) {
  EXPECT_STREQ(QelFileErrorText(ENOENT), "No such file or directory");
  EXPECT_STREQ(QelFileErrorText(123456), "Unknown error 123456");
  EXPECT_EQ(QelFileGetStdin()->stream, stdin);
  EXPECT_EQ(QelFileGetStdout()->stream, stdout);
  EXPECT_EQ(QelFileGetStderr()->stream, stderr);
}

}  // namespace
