// The scalability SEI model, the DQ list it fills and the per-packet DQ
// tables, from hand-built scalability SEIs.
#include "Media/QelSseiModel.h"
#include "Media/Tests/QelSseiTestSupport.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::ForEachRefusal;
using qel::test::MakeSsei;
using qel::test::RefusingAllocator;

// Two spatial layers in three temporal layers, as the encoder announces them.
QelSsei TwoSpatialThreeTemporal(QelAllocator* allocator) {
  return MakeSsei(allocator, {{0, 0, 0, 0}, {1, 1, 0, 0}, {2, 2, 0, 0}, {3, 0, 1, 0}, {4, 1, 1, 0}, {5, 2, 1, 0}});
}

std::vector<int> DqIds(const QelDqList* list, QelUint temporal) {
  std::vector<int> ids;
  for (QelUint i = 0; i < QelDqListGetDqCount(list, temporal); ++i) ids.push_back(QelDqListGetDqId(list, temporal, i));
  return ids;
}

TEST(DqList, StartsWithEightEmptyTemporalLayers) {
  QelDqList list;
  ASSERT_EQ(&list, QelDqListConstruct(&list));
  EXPECT_EQ(8, list.temporalLayerCount);
  for (QelUint temporal = 0; temporal < 8; ++temporal) EXPECT_EQ(0u, QelDqListGetDqCount(&list, temporal));
  EXPECT_EQ(nullptr, QelDqListConstruct(nullptr));
  QelDqListDestruct(&list);
}

TEST(DqList, OutOfRangeQueriesGiveNothing) {
  CountingAllocator allocator;
  const QelSsei ssei = TwoSpatialThreeTemporal(allocator);
  QelSseiModel model;
  ASSERT_NE(nullptr, QelSseiModelConstructFromSsei(&model, &ssei));
  QelDqList list;
  ASSERT_TRUE(QelSseiModelGetDqList(&model, nullptr, &list));
  EXPECT_EQ(0u, QelDqListGetDqCount(&list, 8));
  EXPECT_EQ(0u, QelDqListGetDqCount(nullptr, 0));
  EXPECT_EQ(16, QelDqListGetDqId(&list, 0, 1));
  EXPECT_EQ(255, QelDqListGetDqId(&list, 0, 2));
  EXPECT_EQ(255, QelDqListGetDqId(&list, 8, 0));
  EXPECT_EQ(255, QelDqListGetDqId(nullptr, 0, 0));
  QelSseiModelReset(&model);
}

TEST(SseiModel, ListsTheDqLayersOfEveryTemporalLayer) {
  CountingAllocator allocator;
  const QelSsei ssei = TwoSpatialThreeTemporal(allocator);
  QelSseiModel model;
  ASSERT_EQ(&model, QelSseiModelConstructFromSsei(&model, &ssei));
  EXPECT_EQ(1u, allocator.liveBlocks());
  QelDqList list;
  ASSERT_TRUE(QelSseiModelGetDqList(&model, nullptr, &list));
  for (QelUint temporal = 0; temporal < 3; ++temporal) EXPECT_EQ((std::vector<int>{0, 16}), DqIds(&list, temporal));
  for (QelUint temporal = 3; temporal < 8; ++temporal) EXPECT_TRUE(DqIds(&list, temporal).empty());
  QelSseiModelReset(&model);
  EXPECT_EQ(0u, allocator.liveBlocks());
}

TEST(SseiModel, OrdersDqIdsAndListsEachOnce) {
  CountingAllocator allocator;
  // Quality layer 2 of dependency 1, then the base layer twice, then (1, 0).
  const QelSsei ssei = MakeSsei(allocator, {{7, 0, 1, 2}, {0, 0, 0, 0}, {9, 0, 0, 0}, {3, 0, 1, 0}});
  QelSseiModel model;
  ASSERT_NE(nullptr, QelSseiModelConstructFromSsei(&model, &ssei));
  QelDqList list;
  ASSERT_TRUE(QelSseiModelGetDqList(&model, nullptr, &list));
  EXPECT_EQ((std::vector<int>{0, 16, 18}), DqIds(&list, 0));
  QelSseiModelReset(&model);
}

TEST(SseiModel, LeavesOutTheLayersThePacketsTableNames) {
  CountingAllocator allocator;
  const QelSsei ssei = TwoSpatialThreeTemporal(allocator);
  QelSseiModel model;
  ASSERT_NE(nullptr, QelSseiModelConstructFromSsei(&model, &ssei));
  QelDqTable notPresent{};
  notPresent.count = 3;
  notPresent.layerIds[0] = 3;
  notPresent.layerIds[1] = 4;
  notPresent.layerIds[2] = 5;
  QelDqList list;
  ASSERT_TRUE(QelSseiModelGetDqList(&model, &notPresent, &list));
  for (QelUint temporal = 0; temporal < 3; ++temporal) EXPECT_EQ((std::vector<int>{0}), DqIds(&list, temporal));
  // Without the base layer, temporal layer 0 starts at the spatial layer.
  notPresent.count = 1;
  notPresent.layerIds[0] = 0;
  ASSERT_TRUE(QelSseiModelGetDqList(&model, &notPresent, &list));
  EXPECT_EQ((std::vector<int>{16}), DqIds(&list, 0));
  EXPECT_EQ((std::vector<int>{0, 16}), DqIds(&list, 1));
  QelSseiModelReset(&model);
}

TEST(SseiModel, RefusesLayerIdsOutOfRange) {
  CountingAllocator allocator;
  for (QelSseiLayer bad : {QelSseiLayer{1, 8, 0, 0}, QelSseiLayer{1, 0, 8, 0}, QelSseiLayer{1, 0, 0, 16}}) {
    const QelSsei ssei = MakeSsei(allocator, {{0, 0, 0, 0}, bad});
    QelSseiModel model;
    ASSERT_NE(nullptr, QelSseiModelConstructFromSsei(&model, &ssei));
    QelDqList list;
    EXPECT_FALSE(QelSseiModelGetDqList(&model, nullptr, &list));
    QelSseiModelReset(&model);
  }
}

TEST(SseiModel, RefusesMoreLayersThanAnSeiCanHold) {
  CountingAllocator allocator;
  QelSsei ssei = TwoSpatialThreeTemporal(allocator);
  ssei.layerCount = QEL_SSEI_MAX_LAYERS + 1;
  QelSseiModel model{};
  EXPECT_EQ(nullptr, QelSseiModelConstructFromSsei(&model, &ssei));
  ssei.layerCount = QEL_SSEI_MAX_LAYERS;
  ASSERT_NE(nullptr, QelSseiModelConstructFromSsei(&model, &ssei));
  EXPECT_EQ(QEL_SSEI_MAX_LAYERS, model.layerCount);
  QelSseiModelReset(&model);
}

TEST(SseiModel, AssignReplacesTheLayers) {
  CountingAllocator allocator;
  const QelSsei base = MakeSsei(allocator, {{0, 0, 0, 0}});
  const QelSsei two = TwoSpatialThreeTemporal(allocator);
  QelSseiModel model;
  ASSERT_NE(nullptr, QelSseiModelConstructFromSsei(&model, &base));
  ASSERT_EQ(&model, QelSseiModelAssignSsei(&model, &two));
  QelDqList list;
  ASSERT_TRUE(QelSseiModelGetDqList(&model, nullptr, &list));
  EXPECT_EQ((std::vector<int>{0, 16}), DqIds(&list, 2));
  EXPECT_EQ(1u, allocator.liveBlocks());
  QelSseiModelReset(&model);
  EXPECT_EQ(0u, allocator.liveBlocks());
}

TEST(SseiModel, AnSeiWithoutLayersHasNoDqLayers) {
  CountingAllocator allocator;
  const QelSsei empty = MakeSsei(allocator, {});
  QelSseiModel model;
  ASSERT_NE(nullptr, QelSseiModelConstructFromSsei(&model, &empty));
  QelDqList list;
  ASSERT_TRUE(QelSseiModelGetDqList(&model, nullptr, &list));
  EXPECT_EQ(0u, QelDqListGetDqCount(&list, 0));
  QelSseiModelReset(&model);
}

TEST(SseiModel, FailedCopiesLeaveNothingBehindAndAssignKeepsTheOldLayers) {
  ForEachRefusal([](RefusingAllocator& allocator) {
    const QelSsei ssei = TwoSpatialThreeTemporal(allocator);
    QelSseiModel model;
    if (QelSseiModelConstructFromSsei(&model, &ssei) != nullptr) QelSseiModelReset(&model);
  });
  RefusingAllocator allocator;
  const QelSsei base = MakeSsei(allocator, {{0, 0, 0, 0}});
  const QelSsei two = TwoSpatialThreeTemporal(allocator);
  QelSseiModel model;
  ASSERT_NE(nullptr, QelSseiModelConstructFromSsei(&model, &base));
  allocator.RefuseRequest(1);
  EXPECT_EQ(nullptr, QelSseiModelAssignSsei(&model, &two));
  EXPECT_EQ(1u, model.layerCount);
  QelSseiModelReset(&model);
}

TEST(DqTable, CopiesTheIdsInUse) {
  QelDqTable source{};
  source.count = 2;
  source.layerIds[0] = 4;
  source.layerIds[1] = 9;
  source.layerIds[2] = 11;  // not in use
  QelDqTable copy{};
  ASSERT_EQ(&copy, QelDqTableCopy(&copy, &source));
  EXPECT_EQ(2u, QelDqTableGetCount(&copy));
  EXPECT_TRUE(QelDqTableContains(&copy, 9));
  EXPECT_FALSE(QelDqTableContains(&copy, 11));
  EXPECT_EQ(0, copy.layerIds[2]);
  QelDqTableDestruct(&copy);
}

TEST(DqTable, ACountBeyondTheTableReadsAsFull) {
  QelDqTable source{};
  source.count = 1000;
  source.layerIds[QEL_DQTABLE_MAX_LAYERS - 1] = 77;
  QelDqTable copy{};
  QelDqTableCopy(&copy, &source);
  EXPECT_EQ(QEL_DQTABLE_MAX_LAYERS, copy.count);
  EXPECT_TRUE(QelDqTableContains(&copy, 77));
}

}  // namespace
