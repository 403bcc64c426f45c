// The loss-event tracker over traces of session sequence numbers: losses,
// loss events, the loss event rate and the sequence statistics.
#include "Rtp/Tests/QelRateTestSupport.h"

#include "Rtp/QelLossEventTracker.h"

#include <random>

namespace {

using namespace qel::test;

class LossEventTrackerTest : public RateTest {
 protected:
  QelLossEventTracker tracker{};
  std::vector<QelUint> events;  // sequence numbers whose arrival opened a loss event

  void SetUp() override {
    RateTest::SetUp();
    QelLossEventTrackerConstruct(&tracker);
  }
  // Packets 10 ms apart, in the order given; rtt in µs.
  void Receive(const std::vector<QelUint>& sequences, QelUint rtt = 50000) {
    for (QelUint sequence : sequences) {
      QelBool newEvent = true;
      now += 10 * kMs;
      QelLossEventTrackerUpdate(&tracker, sequence, rtt, now, &newEvent);
      if (newEvent) events.push_back(sequence);
    }
  }
  QelTime now = kS;
};

TEST_F(LossEventTrackerTest, GapIsLostWhenThreeLaterPacketsArrive) {
  Receive({1, 2, 3, 5, 6});
  EXPECT_TRUE(events.empty());
  Receive({7});
  EXPECT_EQ(std::vector<QelUint>{7}, events);
  ASSERT_EQ(2u, tracker.intervalCount);
  const QelLossEventTrackerInterval& opened = tracker.intervals[tracker.currentInterval];
  EXPECT_EQ(4u, opened.start);
  EXPECT_EQ(7u, opened.end);
  EXPECT_EQ(kS + 35 * kMs, opened.startTime);  // halfway between 3 and 5
  EXPECT_EQ(3u, QelLossEventTrackerGetIntervalLength(&tracker, 1));
}

TEST_F(LossEventTrackerTest, LateArrivalFillsItsSlot) {
  Receive({1, 2, 3, 5, 4, 6, 7, 8});
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(1u, tracker.intervalCount);
  EXPECT_EQ(8u, tracker.beforeRecent.sequence);
  EXPECT_EQ(0u, QelLossEventTrackerGetLossEventRate(&tracker));
}

TEST_F(LossEventTrackerTest, LossesWithinOneRoundTripJoinTheEvent) {
  Receive({1, 2, 3, 5, 6, 8, 9, 10, 11}, 100000);  // 4 and 7 lost 20 ms apart, rtt 100 ms
  EXPECT_EQ(std::vector<QelUint>{8}, events);
  EXPECT_EQ(2u, tracker.intervalCount);
  EXPECT_EQ(11u, tracker.intervals[tracker.currentInterval].end);   // received packets extend it
  Receive({12, 13, 14, 15, 16, 17, 18, 19, 20, 22, 23, 24}, 1000);  // 21 lost 150 ms after the event began
  EXPECT_EQ((std::vector<QelUint>{8, 24}), events);
  EXPECT_EQ(3u, tracker.intervalCount);
  EXPECT_EQ(17u, QelLossEventTrackerGetIntervalLength(&tracker, 1));  // 4 to 20
}

TEST_F(LossEventTrackerTest, DuplicatesAndOldPacketsAreIgnored) {
  Receive({1, 2, 3, 3});
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Info, "t=0x*: ignoring out-of-order or duplicate packet 3:*"));
  Receive({7, 3});
  ClearLog();
  Receive({4});  // more than 2 behind the newest entry 7
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Info, "*ignoring out-of-order or duplicate packet 4:*"));
}

TEST_F(LossEventTrackerTest, SequenceWrapsWithoutLoss) {
  Receive({16777213, 16777214, 16777215, 0, 1, 2, 3});
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(7u, QelLossEventTrackerGetReceived(&tracker));
  EXPECT_EQ(7u, QelLossEventTrackerGetExpected(&tracker));
}

TEST_F(LossEventTrackerTest, LargeJumpWarnsAndLosesEverythingInOneEvent) {
  Receive({1, 2, 3});
  Receive({100003}, 1000000);
  EXPECT_TRUE(
      Logged(QEL_LOGLEVEL_Warning, "Session sequence number gap of 100000 (> 65535) seen in loss event tracker*"));
  EXPECT_EQ(std::vector<QelUint>{100003}, events);
  EXPECT_EQ(2u, tracker.intervalCount);
  EXPECT_EQ(100000u, tracker.intervals[tracker.currentInterval].end);
}

TEST_F(LossEventTrackerTest, RateIsInverseWeightedIntervalLength) {
  tracker.intervalCount = 3;
  tracker.currentInterval = 2;
  tracker.intervals[2] = {1000, 1099, 0};
  tracker.intervals[1] = {950, 999, 0};
  tracker.intervals[0] = {900, 949, 0};
  EXPECT_EQ(static_cast<QelUint>((20ull << 32) / 1500), QelLossEventTrackerGetLossEventRate(&tracker));
  tracker.intervals[2] = {1000, 1000, 0};
  tracker.intervals[1] = {999, 999, 0};
  tracker.intervals[0] = {998, 998, 0};
  EXPECT_EQ(4294967295u, QelLossEventTrackerGetLossEventRate(&tracker));
}

// A seeded pattern of independent losses: the loss event rate follows the
// loss probability (one loss per event when events are far apart).
struct LossCase {
  double probability;
  QelUint seed;
};

class LossPatternTest : public LossEventTrackerTest, public ::testing::WithParamInterface<LossCase> {};

TEST_P(LossPatternTest, RateFollowsLossProbability) {
  std::mt19937 random(GetParam().seed);
  std::bernoulli_distribution lost(GetParam().probability);
  std::vector<QelUint> trace;
  for (QelUint s = 1; s <= 20000; ++s) {
    if (!lost(random)) trace.push_back(s);
  }
  Receive(trace, 1000);  // rtt 1 ms: every loss is its own event
  const double rate = QelLossEventTrackerGetLossEventRate(&tracker) / 4294967296.0;
  EXPECT_NEAR(GetParam().probability, rate, GetParam().probability * 0.6);
  EXPECT_EQ(trace.size(), QelLossEventTrackerGetReceived(&tracker));
}

INSTANTIATE_TEST_SUITE_P(Patterns, LossPatternTest,
                         ::testing::Values(LossCase{0.01, 1}, LossCase{0.02, 2}, LossCase{0.05, 3}));

}  // namespace
