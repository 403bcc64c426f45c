#include "Os/Tests/QelOsTestRuntime.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using qel::test::kTimePattern;
using qel::test::Matches;
using qel::test::RecordingConsumer;

class QelLog : public qel::test::OsRuntimeTest {};

TEST_F(QelLog, LevelNames) {
  const char* names[] = {"FATAL", "ERROR", "WARNING", "INFO", "DEBUG", "SENT", "RECEIVED", "ENTER", "LEAVE"};
  for (QelLogLevel level = 0; level < QelLogLevelGetCount(); ++level) {
    EXPECT_STREQ(QelLogLevelGetName(level), names[level]);
    EXPECT_EQ(QelLogLevelFromName(names[level]), level);
    EXPECT_EQ(QelLogLevelClamp(level), level);
  }
  EXPECT_EQ(QelLogLevelGetName(9), nullptr);
  EXPECT_EQ(QelLogLevelGetName(-1), nullptr);
  EXPECT_EQ(QelLogLevelFromName("debug"), QEL_LOGLEVEL_Debug);
  EXPECT_EQ(QelLogLevelFromName("Debug"), QEL_LOGLEVEL_Debug);
  EXPECT_EQ(QelLogLevelFromName("verbose"), QEL_LOGLEVEL_None);
  EXPECT_EQ(QelLogLevelClamp(12), QEL_LOGLEVEL_None);
  EXPECT_EQ(QelLogLevelClamp(-1), QEL_LOGLEVEL_None);
}

TEST_F(QelLog, CategoriesRegisterOnceByName) {
  const QelInt first = QelLogRegisterCategory("QelTest", "first description");
  ASSERT_GE(first, 0);
  EXPECT_EQ(QelLogRegisterCategory("QelTest", "second description"), first);
  EXPECT_STREQ(QelLogCategoryGetDescription(first), "first description");
  EXPECT_STREQ(QelLogCategoryGetName(first), "QelTest");
  EXPECT_EQ(QelLogCategoryFind("QelTest"), first);
  // By its text, not only by the registered literal's address.
  const std::string copy = "QelTest";
  EXPECT_EQ(QelLogCategoryFind(copy.c_str()), first);
  EXPECT_EQ(QelLogCategoryFind("qeltest"), -1);
  EXPECT_EQ(QelLogCategoryIsRegistered(first), first);
  EXPECT_EQ(QelLogCategoryIsRegistered(first + 1), -1);
  EXPECT_EQ(QelLogCategoryIsRegistered(-1), -1);
  EXPECT_EQ(QelLogCategoryGetName(first + 1), nullptr);
  EXPECT_EQ(QelLogCategoryGetName(QEL_LOG_MAX_CATEGORIES), nullptr);
  EXPECT_EQ(QelLogCategoryGetCount(), first + 1);
  EXPECT_STREQ(QelLogCategoryGetName(QelLogCategoryFind("QelUnknown")), "QelUnknown");

  QelVector_QelString names;
  QelVector_QelStringConstructDefault(&names, QelAllocatorGetDefault());
  ASSERT_TRUE(QelLogGetCategoryNames(&names));
  ASSERT_EQ(QelVector_QelStringSize(&names), static_cast<QelSizeT>(first + 1));
  EXPECT_STREQ(QelStringCStr(QelVector_QelStringAt(&names, 0)), "QelUnknown");
  EXPECT_STREQ(QelStringCStr(QelVector_QelStringAt(&names, first)), "QelTest");
  QelVector_QelStringDestruct(&names);

  QelBitSet all;
  QelBitSetConstructDefault(&all, QelAllocatorGetDefault());
  ASSERT_TRUE(QelLogGetAllCategories(&all));
  EXPECT_TRUE(QelBitSetIsSet(&all, 0));
  EXPECT_TRUE(QelBitSetIsSet(&all, 511));
  EXPECT_FALSE(QelBitSetIsSet(&all, 512));
  QelBitSetDestruct(&all);
}

TEST_F(QelLog, AtMost512Categories) {
  // Filling the table would spoil it for the other tests: done in a child process.
  EXPECT_EXIT(
      {
        static char names[QEL_LOG_MAX_CATEGORIES + 1][24];
        QelInt last = -1;
        for (int i = 0; QelLogCategoryGetCount() < QEL_LOG_MAX_CATEGORIES; ++i) {
          std::snprintf(names[i], sizeof names[i], "Filler%d", i);
          last = QelLogRegisterCategory(names[i], "");
        }
        const bool full = last == QEL_LOG_MAX_CATEGORIES - 1 && QelLogRegisterCategory("OneTooMany", "") == -1 &&
                          QelLogCategoryGetCount() == QEL_LOG_MAX_CATEGORIES && QelLogCategoryFind("OneTooMany") == -1;
        std::exit(full ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(QelLog, NothingIsDeliveredWithoutAnInterestedConsumer) {
  const QelInt category = QelLogRegisterCategory("QelTest", "");
  for (QelLogLevel level = 0; level < QEL_LOG_LEVEL_COUNT; ++level) EXPECT_FALSE(QelLogIsEnabled(level, category));
  RecordingConsumer infoOnly("=info");
  EXPECT_TRUE(QelLogIsEnabled(QEL_LOGLEVEL_Info, category));
  EXPECT_FALSE(QelLogIsEnabled(QEL_LOGLEVEL_Warning, category));
  QEL_LOG(QEL_LOGLEVEL_Warning, category, "not wanted");
  QEL_LOG(QEL_LOGLEVEL_Info, category, "wanted %d", 1);
  EXPECT_EQ(infoOnly.messages(), std::vector<std::string>{"wanted 1"});
}

TEST_F(QelLog, LevelsOutsideTheTableAndUnregisteredIndexesAreIgnored) {
  RecordingConsumer all("all");
  for (QelLogLevel level : {-1, 9, 100}) {
    EXPECT_FALSE(QelLogIsEnabled(level, 0));
    QEL_LOG(level, 0, "bad level");
    QelLogWrite(level, 0, "f", 1, "g", "bad level");
  }
  QEL_LOG(QEL_LOGLEVEL_Error, -1, "no category");
  QEL_LOG(QEL_LOGLEVEL_Error, QEL_LOG_MAX_CATEGORIES, "beyond the table");
  EXPECT_TRUE(all.records().empty());
}

TEST_F(QelLog, RecordsCarryTheirSourceTheCallerAndTheTime) {
  const QelInt category = QelLogRegisterCategory("QelTest", "");
  RecordingConsumer recording("debug");
  const QelTime before = QelTimeGetCurrentWallClockTime();
  QelLogPrintf(QEL_LOGLEVEL_Debug, category, "File.cpp", 12, "Function", "%s=%d", "x", 5);
  const QelTime after = QelTimeGetCurrentWallClockTime();
  ASSERT_EQ(recording.records().size(), 1u);
  const qel::test::SeenRecord& record = recording.records()[0];
  EXPECT_EQ(record.level, QEL_LOGLEVEL_Debug);
  EXPECT_EQ(record.category, "QelTest");
  EXPECT_EQ(record.file, "File.cpp");
  EXPECT_EQ(record.line, 12);
  EXPECT_EQ(record.function, "Function");
  EXPECT_EQ(record.message, "x=5");
  EXPECT_EQ(record.threadName, "[System thread]");
  EXPECT_EQ(record.threadId, QelThreadGetCurrentId_());
  EXPECT_GE(record.time, before);
  EXPECT_LE(record.time, after);
}

TEST_F(QelLog, LongTextsAreCutAt1023BytesAndFollowedByAWarning) {
  const QelInt category = QelLogRegisterCategory("QelTest", "");
  RecordingConsumer recording("all");
  const std::string fits(1023, 'a');
  QEL_LOG(QEL_LOGLEVEL_Info, category, "%s", fits.c_str());
  EXPECT_EQ(recording.messages(), std::vector<std::string>{fits});
  recording.clear();
  QEL_LOG(QEL_LOGLEVEL_Info, category, "%sb", fits.c_str());
  ASSERT_EQ(recording.records().size(), 2u);
  EXPECT_EQ(recording.records()[0].message, fits);
  EXPECT_EQ(recording.records()[1].message, "Formatted log message truncated");
  EXPECT_EQ(recording.records()[1].level, QEL_LOGLEVEL_Warning);
  EXPECT_EQ(recording.records()[1].category, "QelTest");
}

TEST_F(QelLog, UnregisteredCategoriesArriveAsQelUnknownWithAWarning) {
  RecordingConsumer recording("all");
  QelLogWrite(QEL_LOGLEVEL_Info, 300, "File.cpp", 3, "Function", "stray");
  ASSERT_EQ(recording.records().size(), 2u);
  EXPECT_EQ(recording.records()[0].category, "QelUnknown");
  EXPECT_EQ(recording.records()[0].message, "stray");
  EXPECT_EQ(recording.records()[1].category, "QelUnknown");
  EXPECT_EQ(recording.records()[1].level, QEL_LOGLEVEL_Warning);
  EXPECT_EQ(recording.records()[1].message, "Log called with unknown or uninitialized category");
  EXPECT_EQ(recording.records()[1].line, 3);
}

TEST_F(QelLog, ConsumersInOrderTwiceWhenAddedTwiceAndRemovalByFirstOccurrence) {
  const QelInt category = QelLogRegisterCategory("QelTest", "");
  RecordingConsumer first("all"), second("all");
  ASSERT_TRUE(QelLogAddConsumer(first.get()));
  QEL_LOG(QEL_LOGLEVEL_Info, category, "one");
  EXPECT_EQ(first.records().size(), 2u);
  EXPECT_EQ(second.records().size(), 1u);
  QelLogConsumer stranger;
  QelLogConsumerConstruct(&stranger, nullptr, nullptr, QelAllocatorGetDefault());
  EXPECT_FALSE(QelLogRemoveConsumer(&stranger));
  QelLogConsumerDestruct(&stranger);
  EXPECT_TRUE(QelLogRemoveConsumer(first.get()));
  QEL_LOG(QEL_LOGLEVEL_Info, category, "two");
  EXPECT_EQ(first.records().size(), 3u);
  EXPECT_EQ(second.records().size(), 2u);
}

// A consumer whose callback logs: the log lock is recursive, the nested
// record reaches every consumer before the outer call returns.
QelInt nestedCategory = -1;
QelBool LogAgain(QelLogConsumer*, const QelLogRecord* record) {
  if (std::strcmp(record->message, "outer") == 0) QEL_LOG(QEL_LOGLEVEL_Info, nestedCategory, "inner");
  return true;
}

TEST_F(QelLog, CallbacksMayLog) {
  nestedCategory = QelLogRegisterCategory("QelTest", "");
  QelLogConsumer echo;
  QelLogConsumerConstruct(&echo, &LogAgain, nullptr, QelAllocatorGetDefault());
  ASSERT_TRUE(QelLogConsumerConfigure(&echo, "info", false));
  ASSERT_TRUE(QelLogAddConsumer(&echo));
  RecordingConsumer recording("info");
  QEL_LOG(QEL_LOGLEVEL_Info, nestedCategory, "outer");
  EXPECT_EQ(recording.messages(), (std::vector<std::string>{"inner", "outer"}));
  QelLogRemoveConsumer(&echo);
  QelLogConsumerDestruct(&echo);
}

struct Captured {
  std::string text;
};

QEL_PRINTF_FORMAT(2, 3) int Capture(void* data, const char* format, ...) {
  char buffer[2048];
  va_list arguments;
  va_start(arguments, format);
  const int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
  va_end(arguments);
  static_cast<Captured*>(data)->text += buffer;
  return length;
}

std::string Format(const QelLogRecord& record, bool decorated, bool columns) {
  Captured captured;
  QelLogRecordFormat(&record, decorated, columns, &Capture, &captured);
  return captured.text;
}

TEST_F(QelLog, RecordForms) {
  const QelInt category = QelLogRegisterCategory("QelAVeryLongCategoryName", "");
  QelLogRecord record = {QEL_LOGLEVEL_Enter,
                         category,
                         "File.cpp",
                         7,
                         "Function",
                         "message",
                         "AVeryLongThreadName",
                         1,
                         QelTimeGetCurrentWallClockTime()};
  const struct {
    QelInt level;
    const char* file;
    QelInt line;
    const char* message;
    bool decorated, columns;
    std::string pattern;
  } cases[] = {
      {QEL_LOGLEVEL_Enter, "File.cpp", 7, "message", true, true,
       kTimePattern + "|ENTER   |QelAVeryLongCat|AVeryLongThread|Function\n"},
      {QEL_LOGLEVEL_Info, "File.cpp", 7, "", true, true, kTimePattern + "|INFO    |QelAVeryLongCat|AVeryLongThread|\n"},
      {QEL_LOGLEVEL_Info, "File.cpp", 7, "message", true, false,
       kTimePattern + ": INFO: QelAVeryLongCategoryName: AVeryLongThreadName: File.cpp:7: Function: message\n"},
      {QEL_LOGLEVEL_Info, "", 7, "message", true, false,
       kTimePattern + ": INFO: QelAVeryLongCategoryName: AVeryLongThreadName: Function: message\n"},
      {QEL_LOGLEVEL_Info, "File.cpp", 0, "", true, false,
       kTimePattern + ": INFO: QelAVeryLongCategoryName: AVeryLongThreadName: Function\n"},
      {QEL_LOGLEVEL_Info, "File.cpp", 7, "message", false, true, "message\n"},
      {QEL_LOGLEVEL_Info, "File.cpp", 7, "", false, false, ""},
  };
  for (const auto& c : cases) {
    record.level = c.level;
    record.file = c.file;
    record.line = c.line;
    record.message = c.message;
    const std::string text = Format(record, c.decorated, c.columns);
    EXPECT_TRUE(Matches(text, c.pattern)) << text << " vs " << c.pattern;
  }
}

TEST_F(QelLog, HashingReplacesIdentifiersOnlyWhenSwitchedOn) {
  QelAllocator* allocator = QelAllocatorGetDefault();
  QelString alice, bob, out, again;
  QelStringConstructCStr(&alice, "alice@example.com", allocator);
  QelStringConstructCStr(&bob, "bob@example.com", allocator);
  QelStringConstructDefault(&out, allocator);
  QelStringConstructDefault(&again, allocator);
  EXPECT_EQ(QelLogIsHashingEnabled(), 0);
  for (QelInt value : {0, 2, -1}) {
    QelLogSetHashingEnabled(value);
    ASSERT_NE(QelLogHashString(&alice, &out), nullptr);
    EXPECT_STREQ(QelStringCStr(&out), "alice@example.com") << value;
  }
  QelLogSetHashingEnabled(1);
  EXPECT_EQ(QelLogIsHashingEnabled(), 1);
  ASSERT_NE(QelLogHashString(&alice, &out), nullptr);
  const std::string hashed = QelStringCStr(&out);
  EXPECT_EQ(hashed.size(), 40u);
  EXPECT_EQ(hashed.find_first_not_of("0123456789abcdef"), std::string::npos) << hashed;
  ASSERT_NE(QelLogHashString(&alice, &again), nullptr);
  EXPECT_TRUE(QelStringEqual(&out, &again));
  ASSERT_NE(QelLogHashString(&bob, &again), nullptr);
  EXPECT_FALSE(QelStringEqual(&out, &again));
  for (QelString* s : {&alice, &bob, &out, &again}) QelStringDestruct(s);
}

TEST_F(QelLog, HashingFromManyThreadsGivesOneAnswerConcurrency) {
  QelLogSetHashingEnabled(1);
  QelAllocator* allocator = QelAllocatorGetDefault();
  QelString id, expected;
  QelStringConstructCStr(&id, "identifier", allocator);
  QelStringConstructDefault(&expected, allocator);
  ASSERT_NE(QelLogHashString(&id, &expected), nullptr);
  std::vector<std::thread> threads;
  std::vector<int> mismatches(4);
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      QelString out;
      QelStringConstructDefault(&out, allocator);
      for (int i = 0; i < 200; ++i) {
        QelLogHashString(&id, &out);
        mismatches[t] += !QelStringEqual(&out, &expected);
      }
      QelStringDestruct(&out);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(4, 0));
  QelStringDestruct(&expected);
  QelStringDestruct(&id);
}

// Threads log while the filter changes under them: every record delivered is
// one the filter wanted at that moment, and nothing races.
TEST_F(QelLog, LoggingWhileFiltersChangeConcurrency) {
  const QelInt category = QelLogRegisterCategory("QelTest", "");
  RecordingConsumer recording("none");
  std::atomic<bool> stop{false};
  std::vector<std::thread> loggers;
  for (int t = 0; t < 3; ++t) {
    loggers.emplace_back([&] {
      while (!stop.load()) QEL_LOG(QEL_LOGLEVEL_Debug, category, "debug record");
    });
  }
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(QelLogConsumerConfigure(recording.get(), i % 2 == 0 ? "debug@QelTest" : "none", false));
  }
  stop.store(true);
  for (std::thread& thread : loggers) thread.join();
  for (const qel::test::SeenRecord& record : recording.records()) ASSERT_EQ(record.message, "debug record");
}

}  // namespace
