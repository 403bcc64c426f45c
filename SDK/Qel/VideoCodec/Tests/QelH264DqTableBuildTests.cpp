// The layer table built from scalability information: DQ ids per temporal
// level in increasing order, counts, layers left out, and the walk's stops.
#include "Support/QelTestAllocators.h"
#include "VideoCodec/QelH264DqTableBuild.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Tdq {
  QelUint8 t, d, q;
};

class H264DqTableBuild : public ::testing::Test {
 protected:
  void Build(const std::vector<Tdq>& layers) {
    ASSERT_NE(nullptr, QelH264ScalabilityInfoConstruct(&record_, static_cast<QelUint>(layers.size()), allocator_));
    for (QelUint i = 0; i < layers.size(); ++i)
      QelH264ScalabilityLayerConstruct(record_.layers[i], static_cast<QelUint16>(100 + i), layers[i].t, layers[i].d,
                                       layers[i].q);
  }
  void TearDown() override { QelH264ScalabilityInfoDestruct(&record_); }
  std::vector<QelInt> Row(QelInt level) {
    std::vector<QelInt> ids;
    for (QelInt i = 0; i < QelVideoDqTableGetListSize(&table_, level); ++i)
      ids.push_back(QelVideoDqTableGet(&table_, level, i));
    return ids;
  }
  qel::test::CountingAllocator allocator_;
  QelH264ScalabilityInfo record_{};
  QelVideoDqTable table_{};
};

TEST_F(H264DqTableBuild, TwoSpatialLayersOverThreeTemporalLevels) {
  Build({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 1, 0}});
  ASSERT_EQ(&table_, QelH264DqTableBuild(&record_, nullptr, &table_));
  EXPECT_EQ(3, table_.numTemporalLevels);
  for (QelInt t = 0; t < 3; ++t) {
    EXPECT_EQ((std::vector<QelInt>{0, 16}), Row(t)) << t;
    EXPECT_EQ(2, table_.lists[t].numDependencyLayers);
    EXPECT_EQ(1, table_.lists[t].numQualityLayers);
  }
  EXPECT_EQ(1, QelVideoDqTableFind(&table_, 2, 16));

  QelH264SeiLayersNotPresent absent{};
  absent.count = 3;
  absent.layer_id[0] = 103, absent.layer_id[1] = 104, absent.layer_id[2] = 105;
  ASSERT_EQ(&table_, QelH264DqTableBuild(&record_, &absent, &table_));
  for (QelInt t = 0; t < 3; ++t) EXPECT_EQ((std::vector<QelInt>{0}), Row(t)) << t;
}

TEST_F(H264DqTableBuild, IdsSortedAndQualityLayersCounted) {
  Build({{0, 2, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 0}, {1, 0, 2}});
  ASSERT_EQ(&table_, QelH264DqTableBuild(&record_, nullptr, &table_));
  EXPECT_EQ(2, table_.numTemporalLevels);
  EXPECT_EQ((std::vector<QelInt>{0, 1, 16, 32}), Row(0));
  // Counts grow by one per layer that reaches them: d = 2 came first.
  EXPECT_EQ(2, table_.lists[0].numDependencyLayers);
  EXPECT_EQ(2, table_.lists[0].numQualityLayers);
  EXPECT_EQ((std::vector<QelInt>{0, 2}), Row(1));
  EXPECT_EQ(2, table_.lists[1].numQualityLayers);
  // The rows past the levels in use keep the reset state.
  EXPECT_EQ(1, table_.lists[2].size);
  EXPECT_EQ(-1, QelVideoDqTableFind(&table_, 2, 0));
}

TEST_F(H264DqTableBuild, WalkStopsAtIdsTheTableCannotHold) {
  Build({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {7, 0, 0}});
  record_.layers[2]->temporal_id = 8;  // stops here: levels 0 and 1 only
  ASSERT_EQ(&table_, QelH264DqTableBuild(&record_, nullptr, &table_));
  EXPECT_EQ(2, table_.numTemporalLevels);
  record_.layers[2]->temporal_id = 2;
  record_.layers[1]->dependency_id = 8;  // DQ id 128
  ASSERT_EQ(&table_, QelH264DqTableBuild(&record_, nullptr, &table_));
  EXPECT_EQ(1, table_.numTemporalLevels);
  EXPECT_EQ(nullptr, QelH264DqTableBuild(nullptr, nullptr, &table_));
  EXPECT_EQ(nullptr, QelH264DqTableBuild(&record_, nullptr, nullptr));
}

TEST_F(H264DqTableBuild, EveryIdOfALevelFitsTheSignedCount) {
  std::vector<Tdq> layers;
  for (QelUint d = 0; d < 8; ++d)
    for (QelUint q = 0; q < 16; ++q) layers.push_back({0, static_cast<QelUint8>(d), static_cast<QelUint8>(q)});
  Build(layers);
  ASSERT_EQ(&table_, QelH264DqTableBuild(&record_, nullptr, &table_));
  EXPECT_EQ(127, QelVideoDqTableGetListSize(&table_, 0));
  EXPECT_EQ(126, QelVideoDqTableGet(&table_, 0, 126));
  EXPECT_EQ(8, table_.lists[0].numDependencyLayers);
  EXPECT_EQ(16, table_.lists[0].numQualityLayers);
}

}  // namespace
