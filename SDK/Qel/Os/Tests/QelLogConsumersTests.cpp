#include "Os/Tests/QelOsTestRuntime.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::kTimePattern;
using qel::test::Matches;

class QelLogConsumers : public qel::test::OsRuntimeTest {
 protected:
  void SetUp() override {
    OsRuntimeTest::SetUp();
    category_ = QelLogRegisterCategory("QelTest", "");
  }
  QelInt category_ = -1;
};

TEST_F(QelLogConsumers, ConsoleWritesColumnsAndColours) {
  QelLogConsoleConsumer console;
  ASSERT_NE(QelLogConsoleConsumerConstruct(&console, QelAllocatorGetDefault()), nullptr);
  ASSERT_TRUE(QelLogConsumerConfigure(QelLogConsoleConsumerGetBase(&console), "all", false));
  ASSERT_TRUE(QelLogAddConsumer(QelLogConsoleConsumerGetBase(&console)));

  const struct {
    bool columns, console, ansi, plain;
    QelLogLevel level;
    std::string pattern;
  } cases[] = {
      {true, false, false, false, QEL_LOGLEVEL_Info,
       kTimePattern + "|INFO    |QelTest        |\\[System thread\\]|hello\n"},
      {false, false, true, true, QEL_LOGLEVEL_Warning, "\033\\[40;34;1mhello\n\033\\[0m"},
      {false, true, true, true, QEL_LOGLEVEL_Error, "\033\\[91mhello\n\033\\[39m"},
      {false, false, false, false, QEL_LOGLEVEL_Debug,
       kTimePattern + ": DEBUG: QelTest: \\[System thread\\]: QelLogConsumersTests.cpp:*: *: hello\n"},
  };
  for (const auto& c : cases) {
    QelLogConsoleConsumerSetColumns(&console, c.columns);
    QelLogConsoleConsumerSetConsoleColoring(&console, c.console);
    QelLogConsoleConsumerSetAnsiColoring(&console, c.ansi);
    EXPECT_TRUE(QelLogConsoleConsumerSetPlain(&console, c.plain));
    EXPECT_EQ(QelLogConsoleConsumerIsPlain(&console), c.plain);
    EXPECT_EQ(QelLogConsoleConsumerGetDecorated(&console), !c.plain);
    ::testing::internal::CaptureStderr();
    QEL_LOG(c.level, category_, "hello");
    const std::string text = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Matches(text, c.pattern)) << text;
  }
  QelLogRemoveConsumer(QelLogConsoleConsumerGetBase(&console));
  QelLogConsoleConsumerDestruct(&console);
}

// A temporary folder, removed with its files at the end of the test.
class Folder {
 public:
  Folder() {
    std::string pattern = ::testing::TempDir() + "QelLogXXXXXX";
    path_ = mkdtemp(pattern.data());
  }
  ~Folder() {
    for (const std::string& name : Names()) unlink((path_ + "/" + name).c_str());
    rmdir(path_.c_str());
  }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    DIR* directory = opendir(path_.c_str());
    while (dirent* entry = readdir(directory)) {
      if (entry->d_name[0] != '.') names.push_back(entry->d_name);
    }
    closedir(directory);
    std::sort(names.begin(), names.end());
    return names;
  }
  std::map<std::string, std::string> Contents() const {
    std::map<std::string, std::string> contents;
    for (const std::string& name : Names()) {
      std::ifstream file(*this / name);
      std::stringstream text;
      text << file.rdbuf();
      contents[name] = text.str();
    }
    return contents;
  }

 private:
  std::string path_;
};

void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Hands a plain record of the given text and time straight to a file consumer.
void Feed(QelLogFileConsumer* consumer, const std::string& message, QelTime time = 0) {
  const QelLogRecord record = {
      QEL_LOGLEVEL_Info, 0, "", 0, "", message.c_str(), "", 0, time != 0 ? time : consumer->startTime};
  QelLogConsumer* base = QelLogFileConsumerGetBase(consumer);
  base->callback(base, &record);
}

std::string Line(char c) { return std::string(29, c) + "\n"; }  // 30 bytes

TEST_F(QelLogConsumers, FileRotationKeepsFileCountFiles) {
  Folder folder;
  Write(folder / "app-1.log", "oldest\n");
  Write(folder / "app-0.log", "older\n");
  Write(folder / "app.log", "previous run\n");
  CountingAllocator allocator;
  QelLogFileConsumer consumer;
  ASSERT_NE(
      QelLogFileConsumerConstructLimited(&consumer, (folder / "app.log").c_str(), 100, QEL_TIME_INFINITE, 3, allocator),
      nullptr);
  QelLogFileConsumerSetPlain(&consumer, true);
  EXPECT_EQ(folder.Contents(), (std::map<std::string, std::string>{
                                   {"app-0.log", "previous run\n"}, {"app-1.log", "older\n"}, {"app.log", ""}}));
  for (char c : std::string("abcd")) Feed(&consumer, Line(c).substr(0, 29));
  const std::string full = Line('a') + Line('b') + Line('c') + Line('d') + "### END FILE SIZE LIMIT ###\n";
  EXPECT_EQ(folder.Contents(), (std::map<std::string, std::string>{
                                   {"app-0.log", full}, {"app-1.log", "previous run\n"}, {"app.log", ""}}));
  Feed(&consumer, "last");
  QelLogFileConsumerDestruct(&consumer);
  EXPECT_EQ(folder.Contents()["app.log"], "last\n### END ###\n");
}

TEST_F(QelLogConsumers, FileCountOneStartsTheFileAfresh) {
  Folder folder;
  CountingAllocator allocator;
  QelLogFileConsumer consumer;
  ASSERT_NE(
      QelLogFileConsumerConstructLimited(&consumer, (folder / "app.log").c_str(), 50, QEL_TIME_INFINITE, 1, allocator),
      nullptr);
  QelLogFileConsumerSetPlain(&consumer, true);
  for (char c : std::string("abc")) Feed(&consumer, Line(c).substr(0, 29));
  EXPECT_EQ(folder.Contents(), (std::map<std::string, std::string>{{"app.log", Line('c')}}));
  QelLogFileConsumerDestruct(&consumer);
}

TEST_F(QelLogConsumers, FileCountZeroRewritesTheFileAndBlanksLongerPasses) {
  Folder folder;
  CountingAllocator allocator;
  QelLogFileConsumer consumer;
  ASSERT_NE(QelLogFileConsumerConstruct(&consumer, (folder / "app.log").c_str(), 50, allocator), nullptr);
  QelLogFileConsumerSetPlain(&consumer, true);
  Feed(&consumer, std::string(69, 'a'));  // first pass ends at 70
  const std::string marker = "### END FILE SIZE LIMIT ###\n";
  EXPECT_EQ(folder.Contents()["app.log"], std::string(69, 'a') + "\n" + marker);
  Feed(&consumer, std::string(59, 'b'));  // a shorter pass ends at 60: 10 blanks reach the old end
  EXPECT_EQ(folder.Contents()["app.log"], std::string(59, 'b') + "\n" + std::string(10, ' ') + marker);
  QelLogFileConsumerDestruct(&consumer);
}

TEST_F(QelLogConsumers, TimeLimitEndsTheFileWhenTheRecordFallsInALaterPeriod) {
  Folder folder;
  CountingAllocator allocator;
  const QelTime hour = QelTimeFromSeconds(3600);
  QelLogFileConsumer consumer;
  ASSERT_NE(QelLogFileConsumerConstructLimited(&consumer, (folder / "app.log").c_str(), -1, hour, 2, allocator),
            nullptr);
  QelLogFileConsumerSetPlain(&consumer, true);
  const QelTime start = consumer.startTime;
  Feed(&consumer, "first", start + hour / 2);
  Feed(&consumer, "same hour", start + hour - 1);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"app.log"});
  Feed(&consumer, "next hour", start + hour);
  EXPECT_EQ(folder.Contents(),
            (std::map<std::string, std::string>{{"app-0.log", "first\nsame hour\nnext hour\n### END TIME LIMIT ###\n"},
                                                {"app.log", ""}}));
  QelLogFileConsumerDestruct(&consumer);
}

TEST_F(QelLogConsumers, TimeLimitOfZeroOrLessMeansNoLimit) {
  Folder folder;
  CountingAllocator allocator;
  for (QelTime limit : {QelTime{0}, QelTime{-5}}) {
    QelLogFileConsumer consumer;
    ASSERT_NE(QelLogFileConsumerConstructLimited(&consumer, (folder / "app.log").c_str(), -1, limit, 2, allocator),
              nullptr);
    QelLogFileConsumerSetPlain(&consumer, true);
    Feed(&consumer, "one", consumer.startTime + 5);
    Feed(&consumer, "two", consumer.startTime + QelTimeFromSeconds(100000));
    EXPECT_EQ(folder.Contents()["app.log"], "one\ntwo\n");
    QelLogFileConsumerDestruct(&consumer);
  }
}

TEST_F(QelLogConsumers, FileNamesAreNumberedAtTheLastDotOfThePath) {
  CountingAllocator allocator;
  Folder folder;
  ASSERT_EQ(mkdir((folder / "logs.d").c_str(), 0700), 0);
  const struct {
    std::string path;
    std::vector<std::string> names;
  } cases[] = {
      {folder / "ZoketClient.log", {"ZoketClient.log", "ZoketClient-0.log", "ZoketClient-1.log"}},
      {folder / "logs.d/app", {"logs.d/app", "logs-0.d/app", "logs-1.d/app"}},
  };
  for (const auto& c : cases) {
    QelLogFileConsumer consumer;
    ASSERT_NE(QelLogFileConsumerConstructLimited(&consumer, c.path.c_str(), -1, QEL_TIME_INFINITE, 2, allocator),
              nullptr);
    QelVector_QelString names;
    QelVector_QelStringConstructDefault(&names, allocator);
    ASSERT_TRUE(QelLogFileConsumerGetFileNames(&consumer, &names));
    ASSERT_EQ(QelVector_QelStringSize(&names), 3u);
    for (QelSizeT i = 0; i < 3; ++i) {
      EXPECT_EQ(std::string(QelStringCStr(QelVector_QelStringAt(&names, i))), i == 0 ? c.path : folder / c.names[i]);
    }
    QelVector_QelStringDestruct(&names);
    QelLogFileConsumerDestruct(&consumer);
    unlink(c.path.c_str());
  }
  rmdir((folder / "logs.d").c_str());
}

TEST_F(QelLogConsumers, FileConsumerThroughTheLogAndAnUnopenablePath) {
  Folder folder;
  CountingAllocator allocator;
  QelLogFileConsumer consumer;
  EXPECT_EQ(QelLogFileConsumerConstruct(&consumer, (folder / "missing/app.log").c_str(), -1, allocator), nullptr);
  ASSERT_NE(QelLogFileConsumerConstruct(&consumer, (folder / "app.log").c_str(), -1, allocator), nullptr);
  ASSERT_TRUE(QelLogConsumerConfigure(QelLogFileConsumerGetBase(&consumer), "info", false));
  ASSERT_TRUE(QelLogAddConsumer(QelLogFileConsumerGetBase(&consumer)));
  QEL_LOG(QEL_LOGLEVEL_Info, category_, "through the log");
  QelLogRemoveConsumer(QelLogFileConsumerGetBase(&consumer));
  QelLogFileConsumerDestruct(&consumer);
  const std::string text = folder.Contents()["app.log"];
  EXPECT_TRUE(Matches(text, kTimePattern + ": INFO: QelTest: \\[System thread\\]: *: through the log\n### END ###\n"))
      << text;
}

// The history: fed through the log so that records get their indexes.
class QelLogHistory : public QelLogConsumers {
 protected:
  void Fill(QelLogHistoryConsumer* history, int count, const char* suffix = "") {
    ASSERT_TRUE(QelLogConsumerConfigure(QelLogHistoryConsumerGetBase(history), "all", false));
    ASSERT_TRUE(QelLogAddConsumer(QelLogHistoryConsumerGetBase(history)));
    for (int i = 1; i <= count; ++i)
      QEL_LOG(i % 2 == 0 ? QEL_LOGLEVEL_Info : QEL_LOGLEVEL_Debug, category_, "record %d%s", i, suffix);
    QelLogRemoveConsumer(QelLogHistoryConsumerGetBase(history));
  }

  // The indexes of the records a query returns, and the position it returns.
  std::pair<std::vector<QelUint64>, QelUint64> Query(QelLogHistoryConsumer* history, QelUint64 start, QelUint64 max,
                                                     const char* body = nullptr, const char* notInBody = nullptr,
                                                     const char* filter = nullptr) {
    QelVector_QelSharedPtr_QelLogHistoryRecord records;
    QelVector_QelSharedPtr_QelLogHistoryRecordConstructDefault(&records, QelAllocatorGetDefault());
    const QelUint64 next = QelLogHistoryConsumerGetRecords(history, start, max, body, notInBody, filter, &records);
    std::vector<QelUint64> indexes;
    for (const QelSharedPtr_QelLogHistoryRecord* r = records.begin; r != records.end; ++r) {
      indexes.push_back(QelLogHistoryRecordGetIndex(r));
    }
    QelVector_QelSharedPtr_QelLogHistoryRecordDestruct(&records);
    return {indexes, next};
  }

  using Result = std::pair<std::vector<QelUint64>, QelUint64>;
};

TEST_F(QelLogHistory, KeepsTheNewestRecordsAndCopiesEveryField) {
  CountingAllocator allocator;
  QelLogHistoryConsumer history;
  ASSERT_NE(QelLogHistoryConsumerConstruct(&history, 3, allocator), nullptr);
  Fill(&history, 5);
  EXPECT_EQ(Query(&history, 0, ~QelUint64{0}), (Result{{3, 4, 5}, 5}));
  EXPECT_EQ(Query(&history, 5, ~QelUint64{0}), (Result{{}, 5}));

  QelVector_QelSharedPtr_QelLogHistoryRecord records;
  QelVector_QelSharedPtr_QelLogHistoryRecordConstructDefault(&records, QelAllocatorGetDefault());
  QelLogHistoryConsumerGetRecords(&history, 4, 1, nullptr, nullptr, nullptr, &records);
  ASSERT_EQ(QelVector_QelSharedPtr_QelLogHistoryRecordSize(&records), 1u);
  const QelSharedPtr_QelLogHistoryRecord* record = records.begin;
  EXPECT_EQ(QelLogHistoryRecordGetIndex(record), 5u);
  EXPECT_EQ(QelLogHistoryRecordGetLevel(record), QEL_LOGLEVEL_Debug);
  EXPECT_EQ(QelLogHistoryRecordGetCategory(record), category_);
  EXPECT_STREQ(QelStringCStr(QelLogHistoryRecordGetCategoryName(record)), "QelTest");
  EXPECT_STREQ(QelStringCStr(QelLogHistoryRecordGetMessage(record)), "record 5");
  EXPECT_STREQ(QelStringCStr(QelLogHistoryRecordGetFile(record)), "QelLogConsumersTests.cpp");
  EXPECT_STREQ(QelStringCStr(QelLogHistoryRecordGetThreadName(record)), "[System thread]");
  EXPECT_GT(QelLogHistoryRecordGetLine(record), 0);
  EXPECT_EQ(QelLogHistoryRecordGetThreadId(record), QelThreadGetCurrentId_());
  EXPECT_GT(QelLogHistoryRecordGetTime(record), 0);
  EXPECT_FALSE(QelStringIsEmpty(QelLogHistoryRecordGetFunction(record)));
  // The record outlives the ring's copy.
  QelLogHistoryConsumerDestruct(&history);
  EXPECT_STREQ(QelStringCStr(QelLogHistoryRecordGetMessage(record)), "record 5");
  QelVector_QelSharedPtr_QelLogHistoryRecordDestruct(&records);
}

TEST_F(QelLogHistory, PagingStopsAtTheMaximumWithoutLosingRecords) {
  CountingAllocator allocator;
  QelLogHistoryConsumer history;
  ASSERT_NE(QelLogHistoryConsumerConstruct(&history, 20, allocator), nullptr);
  Fill(&history, 10);
  EXPECT_EQ(Query(&history, 0, 2), (Result{{1, 2}, 2}));
  std::vector<QelUint64> all;
  for (QelUint64 position = 0; position < 10;) {
    auto [indexes, next] = Query(&history, position, 3);
    EXPECT_LE(indexes.size(), 3u);
    all.insert(all.end(), indexes.begin(), indexes.end());
    position = next;
  }
  EXPECT_EQ(all, (std::vector<QelUint64>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  EXPECT_EQ(Query(&history, 0, 0), (Result{{}, 0}));
  QelLogHistoryConsumerDestruct(&history);
}

TEST_F(QelLogHistory, QueriesFilterByBodyAndByLevelAndCategory) {
  CountingAllocator allocator;
  QelLogHistoryConsumer history;
  ASSERT_NE(QelLogHistoryConsumerConstruct(&history, 20, allocator), nullptr);
  Fill(&history, 12, " abc");
  EXPECT_EQ(Query(&history, 0, ~QelUint64{0}, "1 abc"), (Result{{1, 11}, 12}));
  EXPECT_EQ(Query(&history, 0, ~QelUint64{0}, "", "1"), (Result{{2, 3, 4, 5, 6, 7, 8, 9}, 12}));
  EXPECT_EQ(Query(&history, 0, ~QelUint64{0}, "", "", "=info"), (Result{{2, 4, 6, 8, 10, 12}, 12}));
  EXPECT_EQ(Query(&history, 0, 2, "", "", "=debug@QelTest"), (Result{{1, 3}, 3}));
  EXPECT_EQ(Query(&history, 0, ~QelUint64{0}, "", "", "=debug@QelUnknown"), (Result{{}, 12}));
  QelLogHistoryConsumerDestruct(&history);
}

TEST_F(QelLogHistory, CapacityZeroIsRefusedAndResizingKeepsTheNewestInOrder) {
  CountingAllocator allocator;
  QelLogHistoryConsumer history;
  EXPECT_EQ(QelLogHistoryConsumerConstruct(&history, 0, allocator), nullptr);
  ASSERT_NE(QelLogHistoryConsumerConstruct(&history, 4, allocator), nullptr);
  EXPECT_FALSE(QelLogHistoryConsumerSetCapacity(&history, 0));
  Fill(&history, 6);
  ASSERT_TRUE(QelLogHistoryConsumerSetCapacity(&history, 3));
  EXPECT_EQ(QelLogHistoryConsumerGetCapacity(&history), 3u);
  EXPECT_EQ(Query(&history, 0, ~QelUint64{0}), (Result{{4, 5, 6}, 6}));
  ASSERT_TRUE(QelLogHistoryConsumerSetCapacity(&history, 5));
  EXPECT_EQ(Query(&history, 0, ~QelUint64{0}), (Result{{4, 5, 6}, 6}));
  Fill(&history, 3);  // records 7 to 9: two fill the free slots, one replaces the oldest
  EXPECT_EQ(Query(&history, 0, ~QelUint64{0}), (Result{{5, 6, 7, 8, 9}, 9}));
  ASSERT_TRUE(QelLogHistoryConsumerSetCapacity(&history, 50));
  Fill(&history, 1);
  EXPECT_EQ(Query(&history, 0, ~QelUint64{0}), (Result{{5, 6, 7, 8, 9, 10}, 10}));
  QelLogHistoryConsumerDestruct(&history);

  // A history that has not filled up yet grows and shrinks the same way.
  ASSERT_NE(QelLogHistoryConsumerConstruct(&history, 10, allocator), nullptr);
  Fill(&history, 4);
  ASSERT_TRUE(QelLogHistoryConsumerSetCapacity(&history, 2));
  Fill(&history, 1);
  EXPECT_EQ(Query(&history, 0, ~QelUint64{0}), (Result{{4, 5}, 5}));
  QelLogHistoryConsumerDestruct(&history);
}

// Queries run while records arrive, each thread taking the locks in the
// order log lock, then history lock.
TEST_F(QelLogHistory, QueriesWhileRecordsArriveConcurrency) {
  QelLogHistoryConsumer history;
  ASSERT_NE(QelLogHistoryConsumerConstruct(&history, 16, QelAllocatorGetDefault()), nullptr);
  ASSERT_TRUE(QelLogConsumerConfigure(QelLogHistoryConsumerGetBase(&history), "all", false));
  ASSERT_TRUE(QelLogAddConsumer(QelLogHistoryConsumerGetBase(&history)));
  std::thread writer([&] {
    for (int i = 0; i < 2000; ++i) QEL_LOG(QEL_LOGLEVEL_Info, category_, "record %d", i);
  });
  QelUint64 position = 0;
  QelUint64 lastIndex = 0;
  bool ordered = true;
  while (position < 2000) {
    QelVector_QelSharedPtr_QelLogHistoryRecord records;
    QelVector_QelSharedPtr_QelLogHistoryRecordConstructDefault(&records, QelAllocatorGetDefault());
    position = QelLogHistoryConsumerGetRecords(&history, position, 5, nullptr, nullptr, "info", &records);
    for (const QelSharedPtr_QelLogHistoryRecord* r = records.begin; r != records.end; ++r) {
      ordered = ordered && QelLogHistoryRecordGetIndex(r) > lastIndex;
      lastIndex = QelLogHistoryRecordGetIndex(r);
    }
    QelVector_QelSharedPtr_QelLogHistoryRecordDestruct(&records);
    std::this_thread::yield();
  }
  writer.join();
  EXPECT_TRUE(ordered);
  EXPECT_EQ(lastIndex, 2000u);
  QelLogRemoveConsumer(QelLogHistoryConsumerGetBase(&history));
  QelLogHistoryConsumerDestruct(&history);
}

}  // namespace
