// The API's log outputs: the starting filter, filter and level changes, the
// category list, console colouring from the environment, the memory ring and
// the file logger's refusal to compress.
#include "Api/ZoketLogger.h"
#include "Os/QelLog.h"
#include "Os/QelOsModule.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

class ZoketLoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QelOsInitialize());
    ASSERT_TRUE(QelLogInitialize());
    category = QelLogRegisterCategory("ZoketLoggerTest", "Logger tests");
    ASSERT_GE(category, 0);
  }
  void TearDown() override {
    QelLogUninitialize();
    QelOsUninitialize();
  }
  QelInt category = -1;
  qel::test::CountingAllocator allocator;
};

TEST_F(ZoketLoggerTest, OutputsStartAtWarningAndTakeFilterAndLevelChanges) {
  ZoketMemoryLogger memory;
  ASSERT_NE(ZoketMemoryLoggerConstruct(&memory, 10, allocator), nullptr);
  ZoketLogger* base = ZoketMemoryLoggerGetBase(&memory);
  EXPECT_TRUE(QelLogConsumerIsEnabled(base->consumer, QEL_LOGLEVEL_Warning, category));
  EXPECT_FALSE(QelLogConsumerIsEnabled(base->consumer, QEL_LOGLEVEL_Info, category));
  EXPECT_FALSE(ZoketLoggerSetFilter(base, "not a filter [["));
  EXPECT_TRUE(QelLogConsumerIsEnabled(base->consumer, QEL_LOGLEVEL_Warning, category));

  const struct {
    const char* level;
    const char* category;
    bool on;
    bool accepted;
  } cases[] = {
      {"INFO", "ZoketLoggerTest", true, true},     {"debug", "ZoketLoggerTest", true, true},
      {"WARNING", "ZoketLoggerTest", false, true}, {"LOUD", "ZoketLoggerTest", true, false},
      {"INFO", "NoSuchCategory", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.level) + " " + c.category);
    EXPECT_EQ(ZoketLoggerSetLevelAndCategory(base, c.level, c.category, c.on), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(QelLogConsumerIsEnabled(base->consumer, QelLogLevelFromName(c.level), category), c.on);
    }
  }

  QelVector_ZoketLoggerCategory list;
  QelVector_ZoketLoggerCategoryConstructDefault(&list, allocator);
  ASSERT_TRUE(ZoketLoggerGetCategoryList(base, &list));
  bool seen = false;
  for (const ZoketLoggerCategory* entry = list.begin; entry != list.end; ++entry) {
    if (std::string(entry->name) != "ZoketLoggerTest") continue;
    seen = true;
    EXPECT_STREQ(entry->description, "Logger tests");
    std::string levels;
    for (const QelString* level = entry->levels.begin; level != entry->levels.end; ++level)
      levels += std::string(QelStringCStr(level)) + " ";
    EXPECT_EQ(levels, "FATAL ERROR INFO DEBUG ");
  }
  EXPECT_TRUE(seen);
  QelVector_ZoketLoggerCategoryDestruct(&list);
  ZoketMemoryLoggerDestruct(&memory);
}

TEST_F(ZoketLoggerTest, TheMemoryLoggerKeepsTheNewestRecordsAndTellsWhereToGoOn) {
  ZoketMemoryLogger memory;
  ASSERT_NE(ZoketMemoryLoggerConstruct(&memory, 3, allocator), nullptr);
  for (int i = 0; i < 5; ++i) QEL_LOG(QEL_LOGLEVEL_Warning, category, "record %d", i);
  QelVector_QelSharedPtr_QelLogHistoryRecord records;
  QelVector_QelSharedPtr_QelLogHistoryRecordConstructDefault(&records, allocator);
  const QelUint64 next = ZoketMemoryLoggerGetRecords(&memory, 0, ~QelUint64{0}, nullptr, nullptr, nullptr, &records);
  EXPECT_EQ(next, 5u);
  ASSERT_EQ(QelVector_QelSharedPtr_QelLogHistoryRecordSize(&records), 3u);
  EXPECT_STREQ(QelStringCStr(&records.begin[0].object->message), "record 2");
  QelVector_QelSharedPtr_QelLogHistoryRecordDestruct(&records);
  ZoketMemoryLoggerDestruct(&memory);
}

TEST_F(ZoketLoggerTest, ConsoleColouringFollowsTheEnvironmentWithConsoleColoursFirst) {
  const struct {
    bool columns, coloring, ansi;
    bool expectColumns, expectConsole, expectAnsi;
  } cases[] = {
      {false, false, false, false, false, false},
      {true, false, true, true, false, true},
      {false, true, true, false, true, false},
  };
  for (const auto& c : cases) {
    const auto set = [](const char* name, bool on) { on ? setenv(name, "1", 1) : unsetenv(name); };
    set("QEL_LOG_COLUMNS", c.columns);
    set("QEL_LOG_COLORING", c.coloring);
    set("QEL_LOG_ANSICOLORING", c.ansi);
    ZoketConsoleLogger console;
    ASSERT_NE(ZoketConsoleLoggerConstruct(&console, allocator), nullptr);
    EXPECT_EQ(console.consumer.columns, c.expectColumns);
    EXPECT_EQ(console.consumer.consoleColoring, c.expectConsole);
    EXPECT_EQ(console.consumer.ansiColoring, c.expectAnsi);
    ZoketConsoleLoggerDestruct(&console);
  }
  for (const char* name : {"QEL_LOG_COLUMNS", "QEL_LOG_COLORING", "QEL_LOG_ANSICOLORING"}) unsetenv(name);
}

TEST_F(ZoketLoggerTest, TheFileLoggerWritesItsFileAndDoesNotCompress) {
  char folder[] = "/tmp/zoket-logger-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/client.log";
  const std::string packed = std::string(folder) + "/client.zip";
  ZoketFileLogger file;
  ASSERT_NE(ZoketFileLoggerConstruct(&file, path.c_str(), allocator), nullptr);
  QEL_LOG(QEL_LOGLEVEL_Error, category, "to the file");
  EXPECT_FALSE(ZoketFileLoggerCompress(&file, packed.c_str()));
  ZoketFileLoggerDestruct(&file);
  EXPECT_EQ(access(packed.c_str(), F_OK), -1);
  FILE* written = fopen(path.c_str(), "r");
  ASSERT_NE(written, nullptr);
  char text[4096] = {};
  fread(text, 1, sizeof text - 1, written);
  fclose(written);
  EXPECT_NE(std::string(text).find("to the file"), std::string::npos);
  std::remove(path.c_str());
  rmdir(folder);
}

}  // namespace
