// The log record lent to the application's log listener and its JSON form,
// and the logger categories with their level lists.
#include "Api/Records/Tests/ZoketFormTestSupport.h"
#include "Api/Records/ZoketLogRecord.h"
#include "Os/QelLog.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using zoket::test::FormText;
using zoket::test::PlacedOrder;
using zoket::test::ReadText;
using zoket::test::RootKeys;

TEST(ZoketLogRecord, FromTheCoresRecordAndItsForm) {
  CountingAllocator allocator;
  ASSERT_TRUE(QelLogInitialize());
  const QelInt category = QelLogRegisterCategory("ZoketLogRecordTest", "log record tests");
  ASSERT_GE(category, 0);
  const QelLogRecord core = {QEL_LOGLEVEL_Warning, category, "room.cpp", 12, nullptr, "left \"early\"", nullptr, 77,
                             1700000000000000000};
  ZoketLogRecord record;
  ZoketLogRecordConstruct(&record, &core);
  EXPECT_STREQ("ZoketLogRecordTest", record.categoryName);
  // Texts the core left out are empty, never null.
  EXPECT_STREQ("", record.functionName);
  EXPECT_STREQ("", record.threadName);
  const std::string text = FormText([&](QelJson* object) { ZoketLogRecordToJson(&record, object); }, allocator);
  EXPECT_EQ(PlacedOrder(
                {"categoryName", "eventTime", "file", "functionName", "level", "line", "message", "name", "threadName"},
                allocator),
            RootKeys(text));
  EXPECT_NE(std::string::npos, text.find("\"categoryName\":" + std::to_string(category))) << text;
  EXPECT_NE(std::string::npos, text.find(R"("name":"ZoketLogRecordTest")")) << text;
  EXPECT_NE(std::string::npos, text.find(R"("level":"ZOKET_LOGLEVEL_WARNING")")) << text;
  EXPECT_EQ(std::string::npos, text.find("77")) << text;
  ZoketLogRecordDestruct(&record);

  record.level = static_cast<ZoketLogLevel>(10);
  EXPECT_EQ(std::string::npos,
            FormText([&](QelJson* object) { ZoketLogRecordToJson(&record, object); }, allocator).find("level"));
  QelLogUninitialize();
}

TEST(ZoketLogRecord, ReaderTakesOnlyItsFourNumbers) {
  struct Row {
    const char* text;
    QelUint category;
    ZoketLogLevel level;
    QelInt line;
    QelTime time;
  };
  const Row rows[] = {
      {R"({"categoryName":12,"eventTime":99,"level":"zoket_loglevel_debug","line":-4,"file":"x"})", 12,
       ZOKET_LOGLEVEL_DEBUG, -4, 99},
      {R"({"categoryName":"12","level":3,"line":4294967297})", 0, ZOKET_LOGLEVEL_INVALID, 1, 0},
      {R"([1])", 0, ZOKET_LOGLEVEL_INVALID, 0, 0},
  };
  CountingAllocator allocator;
  for (const Row& row : rows) {
    ZoketLogRecord record;
    ReadText(
        row.text, [&](const QelJson* value) { ZoketLogRecordFromJson(&record, value); }, allocator);
    EXPECT_EQ(row.category, record.categoryIndex) << row.text;
    EXPECT_EQ(row.level, record.level) << row.text;
    EXPECT_EQ(row.line, record.line) << row.text;
    EXPECT_EQ(row.time, record.eventTime) << row.text;
    EXPECT_STREQ("", record.file) << row.text;
    EXPECT_STREQ("", record.message) << row.text;
  }
}

// Category lists copy each element's level list; the registry's texts are shared.
TEST(ZoketLoggerCategory, ListsCopyTheLevels) {
  CountingAllocator allocator;
  QelVector_QelString levels;
  QelVector_QelStringConstructDefault(&levels, allocator);
  QelVector_QelStringAppendCStr(&levels, "WARNING", false);
  QelVector_QelStringAppendCStr(&levels, "ERROR", false);
  static const char kName[] = "QelTimer";
  ZoketLoggerCategory category;
  ASSERT_NE(nullptr, ZoketLoggerCategoryConstructFromValues(&category, kName, nullptr, &levels));
  EXPECT_EQ(kName, category.name);
  EXPECT_STREQ("", category.description);
  QelVector_ZoketLoggerCategory list, copy;
  QelVector_ZoketLoggerCategoryConstructN(&list, 3, &category, allocator);
  ASSERT_NE(nullptr, QelVector_ZoketLoggerCategoryConstructCopy(&copy, &list));
  QelVector_QelStringClear(&list.begin[2].levels);
  EXPECT_EQ(2u, QelVector_QelStringSize(&copy.begin[2].levels));
  EXPECT_EQ(kName, copy.begin[2].name);
  QelVector_ZoketLoggerCategoryDestruct(&copy);
  QelVector_ZoketLoggerCategoryDestruct(&list);
  zoket::test::ExpectRefusalsBalance(&category, ZoketLoggerCategoryConstruct, ZoketLoggerCategoryAssign,
                                     ZoketLoggerCategoryConstructCopy, ZoketLoggerCategoryDestruct);
  ZoketLoggerCategoryDestruct(&category);
  QelVector_QelStringDestruct(&levels);
}

}  // namespace
