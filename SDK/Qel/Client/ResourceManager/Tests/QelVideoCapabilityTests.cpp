#include "Client/ResourceManager/QelVideoCapability.h"

#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <vector>

namespace {

struct CapabilityRange {
  QelInt64 longest;
  QelInt64 shortest;
};

// A capability built from (longest, shortest) pairs; destroyed by the fixture.
class VideoCapabilityTest : public ::testing::Test {
 protected:
  ~VideoCapabilityTest() override {
    for (QelVideoCapability& capability : capabilities_) QelVideoCapabilityDestruct(&capability);
    QelVector_QelOperatingPointDestruct(&points_);
  }

  QelVideoCapability* Make(QelUint width, QelUint height, std::initializer_list<CapabilityRange> ranges) {
    QelVector_QelTimeRange vector;
    QelVector_QelTimeRangeConstructDefault(&vector, allocator_);
    for (const CapabilityRange& range : ranges) {
      const QelTimeRange element = QelVideoCapabilityRangeMake(range.longest, range.shortest);
      EXPECT_TRUE(QelVector_QelTimeRangePushBack(&vector, &element));
    }
    capabilities_.reserve(8);
    capabilities_.emplace_back();
    QelVideoCapability* capability = &capabilities_.back();
    EXPECT_NE(QelVideoCapabilityConstruct(capability, width, height, &vector), nullptr);
    QelVector_QelTimeRangeDestruct(&vector);
    return capability;
  }

  std::vector<QelInt64> Expand(QelUint numerator, QelUint denominator) {
    QelVector_QelVideoCapability list;
    QelVector_QelVideoCapabilityConstructRange(&list, capabilities_.data(), capabilities_.data() + capabilities_.size(),
                                               allocator_);
    QelVector_QelOperatingPointConstructDefault(&points_, allocator_);
    QelVideoCapabilityListGetOperatingPoints(&points_, &list, numerator, denominator);
    QelVector_QelVideoCapabilityDestruct(&list);
    std::vector<QelInt64> intervals;
    for (const QelOperatingPoint* point = points_.begin; point != points_.end; ++point) {
      intervals.push_back(point->frameInterval);
    }
    return intervals;
  }

  qel::test::CountingAllocator allocator_;
  std::vector<QelVideoCapability> capabilities_;
  QelVector_QelOperatingPoint points_{};
};

TEST_F(VideoCapabilityTest, TenToThirtyFramesPerSecondInStepsOfOneGivesTwentyOnePoints) {
  Make(640, 480, {{100000000, 33333333}});
  std::vector<QelInt64> expected{100000000};
  for (QelInt64 rate = 11; rate <= 29; ++rate) expected.push_back(1000000000 / rate);
  expected.push_back(33333333);
  EXPECT_EQ(Expand(1, 1), expected);
  EXPECT_EQ(points_.begin->width, 640u);
  EXPECT_EQ(points_.begin->height, 480u);
}

TEST_F(VideoCapabilityTest, ExpansionTable) {
  struct Case {
    const char* name;
    CapabilityRange range;
    QelUint numerator, denominator;
    std::vector<QelInt64> expected;
  };
  const Case cases[] = {
      {"fixed interval", {33333333, 33333333}, 1, 1, {33333333}},
      {"step of five", {66666666, 33333333}, 5, 1, {66666666, 50000000, 40000000, 33333333}},
      {"step of zero keeps the ends", {100000000, 33333333}, 0, 1, {100000000, 33333333}},
      {"denominator zero keeps the ends", {100000000, 33333333}, 1, 0, {100000000, 33333333}},
      {"zero interval is skipped", {0, 33333333}, 1, 1, {}},
      {"negative interval is skipped", {100000000, -5}, 1, 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (QelVideoCapability& capability : capabilities_) QelVideoCapabilityDestruct(&capability);
    capabilities_.clear();
    QelVector_QelOperatingPointDestruct(&points_);
    Make(320, 240, {c.range});
    EXPECT_EQ(Expand(c.numerator, c.denominator), c.expected);
  }
}

TEST_F(VideoCapabilityTest, KeepsCapabilityThenRangeThenRateOrder) {
  Make(320, 180, {{66666666, 33333333}, {1000000000, 1000000000}});
  Make(1280, 720, {{50000000, 40000000}});
  EXPECT_EQ(Expand(5, 1),
            (std::vector<QelInt64>{66666666, 50000000, 40000000, 33333333, 1000000000, 50000000, 40000000}));
  EXPECT_EQ(QelVector_QelOperatingPointAt(&points_, 4)->width, 320u);
  EXPECT_EQ(QelVector_QelOperatingPointAt(&points_, 5)->width, 1280u);
}

// Rates near a nanosecond overflow 32-bit hundredths; the number of points a
// single range may add is bounded.
TEST_F(VideoCapabilityTest, ExtremeRangesStayBounded) {
  Make(16, 16, {{std::numeric_limits<QelInt64>::max(), 1}});
  const std::vector<QelInt64> intervals = Expand(1, 100);
  ASSERT_EQ(intervals.size(), QEL_OPERATING_POINT_MAX_STEPS_PER_RANGE + 2u);
  EXPECT_EQ(intervals.front(), std::numeric_limits<QelInt64>::max());
  EXPECT_EQ(intervals.back(), 1);
  for (QelSizeT i = 2; i + 1 < intervals.size(); ++i) EXPECT_LE(intervals[i], intervals[i - 1]) << i;
}

TEST_F(VideoCapabilityTest, FrameIntervalQueries) {
  const QelVideoCapability* none = Make(320, 240, {});
  EXPECT_EQ(QelVideoCapabilityGetMinFrameInterval(none), std::numeric_limits<QelInt64>::max());
  EXPECT_EQ(QelVideoCapabilityGetMaxFrameInterval(none), 0);
  EXPECT_FALSE(QelVideoCapabilitySupportsFrameInterval(none, 33333333));
  const QelVideoCapability* two = Make(640, 480, {{100000000, 50000000}, {40000000, 33333333}});
  EXPECT_EQ(QelVideoCapabilityGetMinFrameInterval(two), 33333333);
  EXPECT_EQ(QelVideoCapabilityGetMaxFrameInterval(two), 100000000);
  const struct {
    QelInt64 interval;
    bool supported;
  } probes[] = {{100000000, true}, {50000000, true}, {45000000, false}, {33333333, true}, {33333332, false}};
  for (const auto& probe : probes) {
    EXPECT_EQ(QelVideoCapabilitySupportsFrameInterval(two, probe.interval), probe.supported) << probe.interval;
  }
}

TEST_F(VideoCapabilityTest, CopyAssignAndSwapKeepRangesApart) {
  QelVideoCapability* a = Make(320, 240, {{100000000, 33333333}});
  QelVideoCapability* b = Make(1280, 720, {{66666666, 66666666}, {50000000, 40000000}});
  ASSERT_TRUE(QelVideoCapabilitySwap(a, b));
  EXPECT_EQ(QelVideoCapabilityGetWidth(a), 1280u);
  EXPECT_EQ(QelVideoCapabilityGetHeight(b), 240u);
  EXPECT_EQ(QelVector_QelTimeRangeSize(&a->frameIntervalRanges), 2u);
  EXPECT_EQ(QelVector_QelTimeRangeSize(&b->frameIntervalRanges), 1u);
  ASSERT_NE(QelVideoCapabilityAssign(b, a), nullptr);
  EXPECT_TRUE(QelVector_QelTimeRangeEqual(&a->frameIntervalRanges, &b->frameIntervalRanges));
  EXPECT_NE(a->frameIntervalRanges.begin, b->frameIntervalRanges.begin);
}

TEST(VideoCapabilityVector, CopyFailureLeavesNothingBehind) {
  qel::test::ForEachRefusal([](qel::test::RefusingAllocator& allocator) {
    QelVector_QelTimeRange ranges;
    QelVector_QelTimeRangeConstructDefault(&ranges, allocator);
    const QelTimeRange range = QelVideoCapabilityRangeMake(100000000, 33333333);
    if (!QelVector_QelTimeRangePushBack(&ranges, &range)) return;
    QelVideoCapability capability;
    if (QelVideoCapabilityConstruct(&capability, 640, 480, &ranges) == nullptr) {
      QelVector_QelTimeRangeDestruct(&ranges);
      return;
    }
    QelVector_QelVideoCapability list;
    if (QelVector_QelVideoCapabilityConstructN(&list, 3, &capability, allocator) != nullptr) {
      EXPECT_EQ(QelVector_QelVideoCapabilitySize(&list), 3u);
      QelVector_QelVideoCapabilityDestruct(&list);
    }
    QelVideoCapabilityDestruct(&capability);
    QelVector_QelTimeRangeDestruct(&ranges);
  });
}

}  // namespace
