// The rate tracker over traces of samples: rates, averages, extremes, expiry.
#include "Rtp/Tests/QelRateTestSupport.h"

namespace {

using namespace qel::test;

class RateTrackerTest : public RateTest {
 protected:
  CountingAllocator allocator;
  QelRateTracker tracker{};

  void SetUp() override {
    RateTest::SetUp();
    QelRateTrackerConstruct(&tracker, kS, allocator);
  }
  void TearDown() override {
    QelRateTrackerDestruct(&tracker);
    allocator.ExpectNoLeaks();
    RateTest::TearDown();
  }
};

TEST_F(RateTrackerTest, FreshTrackerHasNoHistoryUntilItsFirstSample) {
  EXPECT_EQ(0u, QelRateTrackerGetRateAt(&tracker, kS));
  QelRateTrackerUpdate(&tracker, 0, kS);
  QelRateTrackerUpdate(&tracker, 0, 2 * kS);
  EXPECT_EQ(nullptr, tracker.history);
  EXPECT_EQ(0u, allocator.allocations());
  QelRateTrackerUpdate(&tracker, 10, 3 * kS);
  EXPECT_NE(nullptr, tracker.history);
  EXPECT_EQ(1u, allocator.liveBlocks());
}

struct Trace {
  const char* name;
  QelUint value;      // per sample
  QelUint samples;    // evenly spread
  QelTime spacing;    // between samples
  QelTime readAfter;  // after the last sample
  QelUint rate;
};

class RateTrackerTraceTest : public RateTrackerTest, public ::testing::WithParamInterface<Trace> {};

TEST_P(RateTrackerTraceTest, RateOfTrace) {
  const Trace& trace = GetParam();
  QelTime t = 10 * kS;
  for (QelUint i = 0; i < trace.samples; ++i, t += trace.spacing) QelRateTrackerUpdate(&tracker, trace.value, t);
  EXPECT_EQ(trace.rate, QelRateTrackerGetRateAt(&tracker, t - trace.spacing + trace.readAfter));
}

INSTANTIATE_TEST_SUITE_P(Traces, RateTrackerTraceTest,
                         ::testing::Values(Trace{"FullSecond", 1250, 100, 10 * kMs, 0, 125000},
                                           Trace{"HalfSecondDividedByWholeWindow", 1250, 50, 10 * kMs, 0, 62500},
                                           Trace{"GoneOneSecondAfterLast", 1250, 100, 10 * kMs, kS + 1, 0},
                                           Trace{"SlidingWindowKeepsLastSecond", 1000, 200, 10 * kMs, 0, 101000},
                                           Trace{"Sparse", 8000, 4, 250 * kMs, 0, 32000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RateTrackerTest, MaxAndMinIgnoreTheSlotBeingFilled) {
  QelRateTrackerUpdate(&tracker, 5, kS);
  QelRateTrackerUpdate(&tracker, 9, kS + kMs);
  EXPECT_EQ(0u, QelRateTrackerGetMax(&tracker, kS + kMs));
  EXPECT_EQ(4294967295u, QelRateTrackerGetMin(&tracker, kS + kMs));
  QelRateTrackerUpdate(&tracker, 3, kS + 30 * kMs);  // opens the next slot
  EXPECT_EQ(9u, QelRateTrackerGetMax(&tracker, kS + 30 * kMs));
  EXPECT_EQ(5u, QelRateTrackerGetMin(&tracker, kS + 30 * kMs));
  EXPECT_EQ(17u / 3, QelRateTrackerGetAverage(&tracker, kS + 30 * kMs));
}

TEST_F(RateTrackerTest, TimeGoingBackwardsIsLoggedAndCounted) {
  QelRateTrackerUpdate(&tracker, 100, kS);
  QelRateTrackerUpdate(&tracker, 100, kS - 30 * kMs);
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Info, "Time has gone backwards by 30.000 ms"));
  EXPECT_EQ(200u, QelRateTrackerGetSum(&tracker));
}

TEST_F(RateTrackerTest, FullRingRecyclesTheOldestSlot) {
  // 60 slots' worth of samples in a 50-slot window: the sum keeps only the window.
  for (QelUint i = 0; i < 60; ++i) QelRateTrackerUpdate(&tracker, 10, kS + i * 21 * kMs);
  EXPECT_EQ(50u, tracker.slotsInUse);
  EXPECT_EQ(500u, QelRateTrackerGetSum(&tracker));
}

TEST_F(RateTrackerTest, ResetForgetsAndCopyKeepsTheHistory) {
  for (QelUint i = 0; i < 10; ++i) QelRateTrackerUpdate(&tracker, 100, kS + i * 25 * kMs);
  QelRateTracker copy;
  ASSERT_NE(nullptr, QelRateTrackerConstructCopy(&copy, &tracker));
  EXPECT_EQ(QelRateTrackerGetRateAt(&tracker, 2 * kS), QelRateTrackerGetRateAt(&copy, 2 * kS));
  QelRateTrackerReset(&tracker);
  EXPECT_EQ(0u, QelRateTrackerGetRateAt(&tracker, 2 * kS));
  EXPECT_EQ(1000u, QelRateTrackerGetRateAt(&copy, 2 * kS));
  QelRateTrackerDestruct(&copy);
}

TEST_F(RateTrackerTest, UpdateAfterDestructionRecordsNothing) {
  QelRateTrackerUpdate(&tracker, 100, kS);
  QelRateTrackerDestruct(&tracker);
  EXPECT_EQ(0u, QelRateTrackerUpdateAndGetRate(&tracker, 100, kS));
  EXPECT_EQ(nullptr, tracker.history);
}

TEST_F(RateTrackerTest, KeyOfUint32ReadsTheFirstWord) {
  const QelUint record[2] = {0xdeadbeef, 7};
  EXPECT_EQ(0xdeadbeefu, QelKeyOfUint32(record));
}

}  // namespace
