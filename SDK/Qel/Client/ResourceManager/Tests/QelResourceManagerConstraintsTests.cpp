#include "Client/ResourceManager/QelResourceManagerConstraints.h"
#include "Client/ResourceManager/Tests/QelResourceManagerTestSupport.h"

#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class ConstraintSetTest : public qel::test::ResourceManagerModuleTest {
 protected:
  void SetUp() override {
    ResourceManagerModuleTest::SetUp();
    QelResourceManagerConfigConstructDefault(&config_);
    ASSERT_NE(QelResourceManagerConstraintsConstruct(&set_, &config_, allocator_), nullptr);
  }
  void TearDown() override {
    QelResourceManagerConstraintsDestruct(&set_);
    ResourceManagerModuleTest::TearDown();
  }

  bool AddSource(const char* id, QelUint preference) {
    QelVideoSourceConstraints record;
    QelVideoSourceConstraintsConstruct(&record, allocator_);
    QelStringAssignCStr(&record.sourceId, id);
    QelVideoSourceConstraintsSetPreference(&record, preference, true);
    const bool added = QelResourceManagerConstraintsAddVideoSourceConstraints(&set_, &record);
    QelVideoSourceConstraintsDestruct(&record);
    return added;
  }

  std::vector<std::string> SourceOrder() const {
    std::vector<std::string> ids;
    for (const QelVideoSourceConstraints* r = set_.videoSources.begin; r != set_.videoSources.end; ++r) {
      ids.push_back(QelStringCStr(&r->sourceId));
    }
    return ids;
  }

  std::vector<std::string> SinkOrder() const {
    std::vector<std::string> names;
    for (const QelVideoSinkConstraints* r = set_.videoSinks.begin; r != set_.videoSinks.end; ++r) {
      names.push_back(QelStringCStr(&r->key.name));
    }
    return names;
  }

  bool HasBit(QelSizeT bit) const { return QelBitSetIsSet(&set_.setMask, bit); }

  qel::test::CountingAllocator allocator_;
  QelResourceManagerConfig config_;
  QelResourceManagerConstraints set_;
};

TEST_F(ConstraintSetTest, DefaultLaddersHoldFortyFourPointsEach) {
  const struct {
    const QelVector_QelOperatingPoint* ladder;
    QelUint firstWidth, lastWidth;
  } ladders[] = {{&set_.ladder16x9, 320, 1920}, {&set_.ladder4x3, 240, 1440}, {&set_.ladder1x1, 180, 1080}};
  for (const auto& l : ladders) {
    ASSERT_EQ(QelVector_QelOperatingPointSize(l.ladder), 44u);
    const QelOperatingPoint* points = l.ladder->begin;
    EXPECT_EQ(points[0].width, l.firstWidth);
    EXPECT_EQ(points[43].width, l.lastWidth);
    EXPECT_EQ(points[43].height, 1080u);
    const QelInt64 intervals[] = {33333333, 66666666, 100000000, 142857142};
    for (QelSizeT i = 0; i < 4; ++i) EXPECT_EQ(points[4 + i].frameInterval, intervals[i]);
    EXPECT_EQ(points[4].height, 270u);
  }
}

TEST_F(ConstraintSetTest, GetLadderByAspect) {
  const struct {
    QelUint w, h;
    const QelVector_QelOperatingPoint* expected;
  } cases[] = {{16, 10, &set_.ladder16x9},
               {4, 4, &set_.ladder16x9},
               {0, 0, &set_.ladder16x9},
               {4, 3, &set_.ladder4x3},
               {1, 1, &set_.ladder1x1}};
  for (const auto& c : cases) {
    QelVector_QelOperatingPoint out;
    QelVector_QelOperatingPointConstructDefault(&out, allocator_);
    ASSERT_TRUE(QelResourceManagerConstraintsGetLadder(&set_, c.w, c.h, &out));
    EXPECT_TRUE(QelVector_QelOperatingPointEqual(&out, c.expected)) << c.w << ":" << c.h;
    QelVector_QelOperatingPointDestruct(&out);
  }
}

TEST_F(ConstraintSetTest, ConfigurationsWithoutALadderBuildNone) {
  const struct {
    QelUint step, minRate, minHeight, maxHeight, maxRate;
  } cases[] = {{0, 7, 180, 1080, 30}, {90, 0, 180, 1080, 30}, {90, 7, 1080, 180, 30}, {90, 30, 180, 1080, 7}};
  for (const auto& c : cases) {
    QelResourceManagerConfig config = config_;
    config.codec.ladderHeightStep = c.step;
    config.codec.minFrameRate = c.minRate;
    config.codec.minLadderHeight = c.minHeight;
    config.codec.maxLadderHeight = c.maxHeight;
    config.codec.maxFrameRate = c.maxRate;
    QelResourceManagerConstraints set;
    ASSERT_NE(QelResourceManagerConstraintsConstruct(&set, &config, allocator_), nullptr);
    EXPECT_EQ(QelVector_QelOperatingPointSize(&set.ladder16x9), 0u);
    QelResourceManagerConstraintsDestruct(&set);
  }
}

TEST_F(ConstraintSetTest, SourcesKeepOneRecordPerIdOrderedByPreference) {
  EXPECT_TRUE(AddSource("a", 3));
  EXPECT_TRUE(HasBit(QEL_CONSTRAINTS_VIDEO_SOURCES_BIT));
  EXPECT_FALSE(AddSource("a", 9));
  EXPECT_EQ(SourceOrder(), (std::vector<std::string>{"a"}));
  EXPECT_TRUE(AddSource("b", 8));
  EXPECT_TRUE(AddSource("c", 5));
  EXPECT_EQ(SourceOrder(), (std::vector<std::string>{"b", "c", "a"}));

  QelString id;
  QelStringConstructCStr(&id, "c", allocator_);
  EXPECT_TRUE(QelResourceManagerConstraintsRemoveVideoSourceConstraints(&set_, &id));
  EXPECT_FALSE(QelResourceManagerConstraintsRemoveVideoSourceConstraints(&set_, &id));
  EXPECT_EQ(SourceOrder(), (std::vector<std::string>{"b", "a"}));
  for (const char* left : {"b", "a"}) {
    QelStringAssignCStr(&id, left);
    EXPECT_TRUE(QelResourceManagerConstraintsRemoveVideoSourceConstraints(&set_, &id));
  }
  EXPECT_FALSE(HasBit(QEL_CONSTRAINTS_VIDEO_SOURCES_BIT));
  EXPECT_FALSE(QelResourceManagerConstraintsRemoveVideoSourceConstraints(&set_, &id));
  EXPECT_FALSE(HasBit(QEL_CONSTRAINTS_VIDEO_SOURCES_BIT));
  QelStringDestruct(&id);
}

TEST_F(ConstraintSetTest, SinksAreOrderedByPreferenceAndResortedOnlyWhenItChanges) {
  qel::test::SinkRecord low(allocator_, QEL_VIDEOSINKKIND_Source, "low", 0xFFFFFFFFu, {0.6f});
  qel::test::SinkRecord high(allocator_, QEL_VIDEOSINKKIND_Source, "high", 0xFFFFFFFFu, {0.9f});
  qel::test::SinkRecord slot(allocator_, QEL_VIDEOSINKKIND_Slot, "SLOT:2", 2);
  QelBool added = false;
  EXPECT_TRUE(QelResourceManagerConstraintsUpdateVideoSinkConstraints(&set_, low.get(), &added));
  EXPECT_TRUE(added);
  EXPECT_TRUE(HasBit(QEL_CONSTRAINTS_VIDEO_SINKS_BIT));
  EXPECT_TRUE(QelResourceManagerConstraintsUpdateVideoSinkConstraints(&set_, high.get(), &added));
  EXPECT_TRUE(QelResourceManagerConstraintsUpdateVideoSinkConstraints(&set_, slot.get(), &added));
  EXPECT_EQ(SinkOrder(), (std::vector<std::string>{"high", "low", "SLOT:2"}));

  // The same key with the same preference: replaced in place.
  qel::test::SinkRecord lowAgain(allocator_, QEL_VIDEOSINKKIND_Source, "low", 0xFFFFFFFFu, {0.6f, 0.1f});
  EXPECT_TRUE(QelResourceManagerConstraintsUpdateVideoSinkConstraints(&set_, lowAgain.get(), &added));
  EXPECT_FALSE(added);
  EXPECT_EQ(SinkOrder(), (std::vector<std::string>{"high", "low", "SLOT:2"}));
  EXPECT_EQ(QelVector_QelSharedPtr_QelConstraintSize(&set_.videoSinks.begin[1].constraints), 2u);
  // A new preference re-sorts.
  qel::test::SinkRecord lowFirst(allocator_, QEL_VIDEOSINKKIND_Source, "low", 0xFFFFFFFFu, {0.95f});
  EXPECT_TRUE(QelResourceManagerConstraintsUpdateVideoSinkConstraints(&set_, lowFirst.get(), nullptr));
  EXPECT_EQ(SinkOrder(), (std::vector<std::string>{"low", "high", "SLOT:2"}));

  // A source key named like the slot is another sink.
  qel::test::SinkRecord lookalike(allocator_, QEL_VIDEOSINKKIND_Source, "SLOT:2", 0xFFFFFFFFu);
  EXPECT_TRUE(QelResourceManagerConstraintsUpdateVideoSinkConstraints(&set_, lookalike.get(), &added));
  EXPECT_TRUE(added);
  EXPECT_EQ(QelVector_QelVideoSinkConstraintsSize(&set_.videoSinks), 4u);
}

TEST_F(ConstraintSetTest, RemovingSinksStopsTheirHandlesAndClearsTheBitWhenEmpty) {
  qel::test::SinkRecord only(allocator_, QEL_VIDEOSINKKIND_Source, "only", 0xFFFFFFFFu);
  EXPECT_FALSE(QelResourceManagerConstraintsRemoveVideoSinkConstraints(&set_, &only.get()->key));
  EXPECT_FALSE(HasBit(QEL_CONSTRAINTS_VIDEO_SINKS_BIT));
  ASSERT_TRUE(QelResourceManagerConstraintsUpdateVideoSinkConstraints(&set_, only.get(), nullptr));
  EXPECT_TRUE(QelResourceManagerConstraintsRemoveVideoSinkConstraints(&set_, &only.get()->key));
  EXPECT_FALSE(HasBit(QEL_CONSTRAINTS_VIDEO_SINKS_BIT));
  // The record's handle is shared with the set's copy, now stopped.
  EXPECT_FALSE(QelVideoSinkHandleAcquire(&only.get()->handle));
}

TEST_F(ConstraintSetTest, CopyIsIndependentAndClearKeepsLaddersAndLimits) {
  ASSERT_TRUE(AddSource("a", 3));
  QelResourceManagerConstraintsSetMaxVideoSendBitrate(&set_, 500000, true);
  QelResourceManagerConstraintsSetCpuShares(&set_, 40, 40, 10, 10);
  QelResourceManagerConstraintsSetMaxSinkCount(&set_, 4);
  QelResourceManagerConstraints copy;
  ASSERT_NE(QelResourceManagerConstraintsConstructCopy(&copy, &set_), nullptr);
  QelResourceManagerConstraintsClear(&set_);
  EXPECT_EQ(QelVector_QelVideoSourceConstraintsSize(&set_.videoSources), 0u);
  EXPECT_EQ(QelResourceManagerConstraintsGetMaxVideoSendBitrate(&set_), 0u);
  EXPECT_FALSE(QelResourceManagerConstraintsHasCpuShares(&set_));
  EXPECT_EQ(QelVector_QelOperatingPointSize(&set_.ladder16x9), 44u);
  EXPECT_EQ(set_.cpuShares[0], 40u);
  EXPECT_EQ(QelVector_QelVideoSourceConstraintsSize(&copy.videoSources), 1u);
  EXPECT_EQ(QelResourceManagerConstraintsGetMaxVideoSendBitrate(&copy), 500000u);
  EXPECT_EQ(QelResourceManagerConstraintsGetVideoEncodeShare(&copy), 40u);
  EXPECT_TRUE(QelBitSetIsSet(&copy.setMask, QEL_CONSTRAINTS_MAX_SINK_COUNT_BIT));
  QelResourceManagerConstraintsDestruct(&copy);
}

// A copy is bound to its source's allocator: refuse each of its requests in turn.
TEST(ConstraintSetCopy, FailureReleasesWhatItBuilt) {
  qel::test::RefusingAllocator allocator;
  QelResourceManagerConfig config;
  QelResourceManagerConfigConstructDefault(&config);
  QelResourceManagerConstraints set;
  ASSERT_NE(QelResourceManagerConstraintsConstruct(&set, &config, allocator), nullptr);
  QelVideoSourceConstraints record;
  QelVideoSourceConstraintsConstruct(&record, allocator);
  QelStringAssignCStr(&record.sourceId, "a camera with a rather long name");
  ASSERT_TRUE(QelResourceManagerConstraintsAddVideoSourceConstraints(&set, &record));
  QelVideoSourceConstraintsDestruct(&record);
  qel::test::SinkRecord sink(allocator, QEL_VIDEOSINKKIND_Slot, "SLOT:1", 1);
  ASSERT_TRUE(QelResourceManagerConstraintsUpdateVideoSinkConstraints(&set, sink.get(), nullptr));
  QelResourceManagerConstraintsSetMaxSinkCount(&set, 4);
  const QelSizeT live = allocator.liveBlocks();
  for (QelSizeT n = 1;; ++n) {
    allocator.RefuseRequest(n);
    QelResourceManagerConstraints copy;
    if (QelResourceManagerConstraintsConstructCopy(&copy, &set) != nullptr) {
      EXPECT_EQ(allocator.refused(), 0u);
      QelResourceManagerConstraintsDestruct(&copy);
      break;
    }
    EXPECT_EQ(allocator.liveBlocks(), live) << n;
  }
  allocator.RefuseRequest(qel::test::RefusingAllocator::kNever);
  QelResourceManagerConstraintsDestruct(&set);
}

}  // namespace
