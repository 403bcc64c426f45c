// The video common module: use-counted start-up that fills the kernel table
// once, its log categories and version texts, and the layer helpers.
#include "Os/QelLog.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelString.h"
#include "Os/QelVersion.h"
#include "Video/QelVideoCommon.h"
#include "Video/QelVideoCommonOptimizedFunctions.h"
#include "Video/QelVideoDq.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

TEST(VideoCommon, OnlyTheFirstStartFillsTheTable) {
  ASSERT_TRUE(QelVideoCommonInitialize());
  EXPECT_LE(0, QelLogCategoryFind("QelVideoCommon"));
  EXPECT_LE(0, QelLogCategoryFind("QelVideoBuffer"));
  EXPECT_STREQ("VideoCommon related log", QelLogCategoryGetDescription(QelLogCategoryFind("QelVideoCommon")));
  EXPECT_EQ(&QelSad8x8_C, QelVideoCommonOptimizedFunctions.QelSad8x8_);
  // A slot changed behind the module's back shows whether a start refills.
  QelVideoCommonOptimizedFunctions.QelSad8x8_ = QelSad8x16_C;
  ASSERT_TRUE(QelVideoCommonInitialize());
  EXPECT_EQ(&QelSad8x16_C, QelVideoCommonOptimizedFunctions.QelSad8x8_);
  QelVideoCommonUninitialize();
  QelVideoCommonUninitialize();
  ASSERT_TRUE(QelVideoCommonInitialize());
  EXPECT_EQ(&QelSad8x8_C, QelVideoCommonOptimizedFunctions.QelSad8x8_);
  QelVideoCommonUninitialize();
}

TEST(VideoCommon, VersionTexts) {
  ASSERT_TRUE(QelVideoCommonInitialize());
  const QelVersion version = QelVersionGetCurrent();
  char expected[32];
  std::snprintf(expected, sizeof expected, "%u.%u.%u.%u", version >> 24, version >> 16 & 0xFF, version >> 8 & 0xFF,
                version & 0xFF);
  QelString text;
  QelStringConstructCStr(&text, "v", QelAllocatorGetDefault());
  ASSERT_NE(nullptr, QelVideoCommonAppendVersion(&text));
  EXPECT_EQ(std::string("v") + expected, QelStringCStr(&text));
  QelStringAssignCStr(&text, "");
  ASSERT_NE(nullptr, QelVideoCommonAppendBuildInfo(&text));
  const std::string info = QelStringCStr(&text);
  EXPECT_EQ(0u, info.find(std::string("[") + expected + "][Linux][GCC "));
  EXPECT_NE(std::string::npos, info.find("][64 bit]["));
  QelStringDestruct(&text);
  QelVideoCommonUninitialize();
}

TEST(VideoDq, NewTableHoldsIdentifierZeroAtEveryLevel) {
  QelVideoDqTable table;
  ASSERT_EQ(&table, QelVideoDqTableConstruct(&table));
  EXPECT_EQ(8, QelVideoDqTableGetNumTemporalLevels(&table));
  for (QelInt level = 0; level < 8; ++level) {
    EXPECT_EQ(1, QelVideoDqTableGetListSize(&table, level));
    EXPECT_EQ(0, QelVideoDqTableGet(&table, level, 0));
    EXPECT_EQ(0, QelVideoDqTableFind(&table, level, 0));
  }
  EXPECT_EQ(1, QelVideoDqListGetNumDependencyLayers(&table.lists[3]));
  EXPECT_EQ(1, QelVideoDqListGetNumQualityLayers(&table.lists[3]));
  struct Case {
    QelInt level, index, expected;
  } outside[] = {{8, 0, -1}, {-1, 0, -1}, {0, 1, -1}, {0, -1, -1}};
  for (const Case& c : outside) EXPECT_EQ(c.expected, QelVideoDqTableGet(&table, c.level, c.index));
  EXPECT_EQ(0, QelVideoDqTableGetListSize(&table, 8));
  EXPECT_EQ(-1, QelVideoDqTableFind(&table, 9, 0));
  // A stored level count above the record's lists reads them as absent.
  table.numTemporalLevels = 100;
  EXPECT_EQ(-1, QelVideoDqTableGet(&table, 50, 0));
  QelVideoDqTable copy;
  ASSERT_EQ(&copy, QelVideoDqTableConstructCopy(&copy, &table));
  EXPECT_EQ(100, QelVideoDqTableGetNumTemporalLevels(&copy));
  QelVideoDqTableDestruct(&copy);
  QelVideoDqTableDestruct(&table);
}

TEST(VideoDq, ListLookUps) {
  QelVideoDqList list;
  QelVideoDqListConstruct(&list);
  list.size = 3;
  list.ids[1] = 16;
  list.ids[2] = 17;
  list.ids[5] = 33;  // beyond the size
  EXPECT_EQ(1, QelVideoDqListFind(&list, 16));
  EXPECT_EQ(-1, QelVideoDqListFind(&list, 33));
  EXPECT_EQ(17, QelVideoDqListGet(&list, 2));
  EXPECT_EQ(-1, QelVideoDqListGet(&list, 3));
  EXPECT_EQ(-1, QelVideoDqListGet(&list, -1));
  list.size = -4;  // a negative size holds nothing
  EXPECT_EQ(-1, QelVideoDqListGet(&list, 0));
  QelVideoDqList other;
  EXPECT_EQ(&other, QelVideoDqListAssign(&other, &list));
  EXPECT_EQ(-4, QelVideoDqListGetSize(&other));
}

TEST(VideoDq, NullListsAndTables) {
  EXPECT_EQ(nullptr, QelVideoDqListConstruct(nullptr));
  EXPECT_EQ(nullptr, QelVideoDqTableConstruct(nullptr));
  EXPECT_EQ(0, QelVideoDqListGetSize(nullptr));
  EXPECT_EQ(-1, QelVideoDqListFind(nullptr, 0));
  EXPECT_EQ(-1, QelVideoDqListGet(nullptr, 0));
  EXPECT_EQ(0, QelVideoDqTableGetNumTemporalLevels(nullptr));
  EXPECT_EQ(0, QelVideoDqTableGetListSize(nullptr, 0));
  EXPECT_EQ(-1, QelVideoDqTableGet(nullptr, 0, 0));
  QelVideoDqList list;
  EXPECT_EQ(nullptr, QelVideoDqListConstructCopy(&list, nullptr));
}

TEST(VideoQuality, FromQuantiser) {
  struct Case {
    QelUint qp, quality, variant;
  } cases[] = {{0, 4, 4},  {17, 4, 4}, {18, 3, 4}, {19, 3, 3}, {22, 3, 3}, {23, 2, 3},
               {24, 2, 2}, {32, 2, 2}, {33, 1, 2}, {34, 1, 1}, {51, 1, 1}, {0xFFFFFFFFu, 1, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.quality, QelVideoQualityFromQp(c.qp)) << c.qp;
    EXPECT_EQ(c.variant, QelVideoQualityFromQpVariant(c.qp)) << c.qp;
  }
}

}  // namespace
