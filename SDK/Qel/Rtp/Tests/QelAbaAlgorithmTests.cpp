// One decision step of the bandwidth adjustment: congestion cuts, probing and
// recovery raises, the long-term average, and decisions over seeded patterns.
#include "Rtp/Tests/QelRateTestSupport.h"

#include "Rtp/QelAbaAlgorithm.h"

#include <random>

namespace {

using namespace qel::test;

class AbaAlgorithmTest : public RateTest {
 protected:
  QelAbaAlgorithm state{};
  QelUint rate = 0;

  void SetUp() override {
    RateTest::SetUp();
    QelAbaAlgorithmConstruct(&state);
  }
  bool Step(QelUint measured, QelUint previous, QelTime now, QelTime delayDiff, QelTime arrivalDiff = kS,
            const char* prefix = nullptr) {
    return QelAbaAlgorithmCalculateBandwidth(&state, measured, previous, "test", &rate, prefix, now, 0, delayDiff,
                                             arrivalDiff, 0);
  }
};

TEST_F(AbaAlgorithmTest, FirstSamplesAverageByHalving) {
  Step(1000000, 1000000, kS, 15 * kMs);
  EXPECT_EQ(500000u, QelAbaAlgorithmGetAvgLongTermBandwidth(&state));
  Step(1000000, 1000000, 2 * kS, 15 * kMs);
  EXPECT_EQ(750000u, QelAbaAlgorithmGetAvgLongTermBandwidth(&state));
  Step(0, 1000000, 3 * kS, 15 * kMs);
  EXPECT_EQ(375000u, QelAbaAlgorithmGetAvgLongTermBandwidth(&state));
  Step(0, 1000000, 4 * kS, 15 * kMs);
  EXPECT_EQ(250000u, QelAbaAlgorithmGetAvgLongTermBandwidth(&state));  // never below
}

struct Cut {
  QelTime delayDiff;
  QelUint percent;
};

class AbaCutTest : public AbaAlgorithmTest, public ::testing::WithParamInterface<Cut> {};

TEST_P(AbaCutTest, CongestionCutGrowsWithDelayDifference) {
  ASSERT_TRUE(Step(1000000, 1000000, kS, GetParam().delayDiff));
  EXPECT_EQ(1000000u - 10000u * GetParam().percent, rate);
}

INSTANTIATE_TEST_SUITE_P(Cuts, AbaCutTest,
                         ::testing::Values(Cut{20 * kMs + 1, 5}, Cut{25 * kMs, 5}, Cut{100 * kMs, 11},
                                           Cut{227 * kMs, 24}, Cut{228 * kMs, 25}, Cut{900 * kMs, 25}));

TEST_F(AbaAlgorithmTest, BandBetween10And20msDecidesNothing) {
  rate = 7;
  EXPECT_FALSE(Step(1000000, 1000000, kS, 20 * kMs));
  EXPECT_FALSE(Step(1000000, 1000000, 2 * kS, 10 * kMs));
  EXPECT_FALSE(Step(1000000, 1000000, 3 * kS, -10 * kMs));
  EXPECT_EQ(7u, rate);
}

TEST_F(AbaAlgorithmTest, CongestionCutsFromTheSmallerRateNeverBelow50000) {
  ASSERT_TRUE(Step(400000, 1000000, kS, 100 * kMs));
  EXPECT_EQ(356000u, rate);
  EXPECT_EQ(1000000u, QelAbaAlgorithmGetMaxBandwidth(&state));
  ASSERT_TRUE(Step(50000, 60000, 2 * kS, kS));
  EXPECT_EQ(50000u, rate);
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Debug,
                     "\\[test ]: Congestion : sample 2, avgDD 1000 ms, measured BW 50000 bps, old BW "
                     "60000 bps, loss rate 0.000000: new BW 50000 bps, bw lowered by 25 percent"));
}

TEST_F(AbaAlgorithmTest, CongestionWaits500msAfterCongestionButNotAfterQuiet) {
  ASSERT_TRUE(Step(1000000, 1000000, kS, 100 * kMs));
  EXPECT_FALSE(Step(1000000, 890000, kS + 300 * kMs, 100 * kMs));
  ASSERT_TRUE(Step(1000000, 890000, kS + 600 * kMs, 0));  // quiet
  EXPECT_TRUE(Step(1000000, 900000, kS + 700 * kMs, 100 * kMs));
}

TEST_F(AbaAlgorithmTest, ProbingRaisesByTenPercent) {
  ASSERT_TRUE(Step(1000000, 1000000, kS, 0));
  EXPECT_EQ(1100000u, rate);
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Debug,
                     "*No congestion : sample 1*new BW 1100000 bps, avgLongTermBandwidth 1000000 bps, probing "));
}

TEST_F(AbaAlgorithmTest, RecoveryMovesAQuarterTowardsTheLongTermAverage) {
  state.sampleCount = 20;
  state.avgLongTermBandwidth = 900000;
  state.lastSampleTime = kS - 1;  // one sample per nanosecond keeps the average
  ASSERT_TRUE(Step(400000, 500000, kS, 0));
  EXPECT_FALSE(state.probing);
  // The sample first moves the average 1/4096 of the way to 400000: 899878.
  EXPECT_EQ(500000u + (899878u - 500000u) / 4, rate);
}

TEST_F(AbaAlgorithmTest, QuietSamplesWait500msBetweenDecisions) {
  ASSERT_TRUE(Step(1000000, 1000000, kS, 0));
  EXPECT_FALSE(Step(1000000, 1100000, kS + 500 * kMs, 0));
  EXPECT_TRUE(Step(1000000, 1100000, kS + 501 * kMs, 0));
  EXPECT_EQ(1100000u, QelAbaAlgorithmGetLastBandwidth(&state));
}

TEST_F(AbaAlgorithmTest, SenderSideLogsAtInfoWithPrefix) {
  ASSERT_TRUE(Step(1000000, 1000000, kS, 100 * kMs, kS, "sender"));
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Info, "\\[test  sender]: Congestion : sample 1*"));
}

TEST_F(AbaAlgorithmTest, ZeroArrivalDifferenceIsTakenAsOneSecond) {
  ASSERT_TRUE(Step(1000000, 1000000, kS, 100 * kMs, 0));
  EXPECT_EQ(890000u, rate);
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Error, "average_arrival_difference is zero!!! Error in the ABA feedback message."));
}

TEST_F(AbaAlgorithmTest, ResetKeepsThresholdsAndLastDecisionKind) {
  ASSERT_TRUE(Step(1000000, 1000000, kS, 0));
  QelAbaAlgorithmReset(&state);
  EXPECT_TRUE(state.lastDecisionQuiet);
  EXPECT_EQ(20 * kMs, state.congestionThreshold);
  EXPECT_EQ(0u, state.sampleCount);
  EXPECT_EQ(20000000u, QelAbaAlgorithmGetMaxBandwidth(&state));
}

// A path of fixed capacity: the sender's rate, the receive rate it allows and
// a delay difference that grows while the rate exceeds the capacity, with
// seeded noise. The decisions must keep the rate near the capacity.
struct PathCase {
  QelUint capacity;
  QelUint seed;
};

class AbaPathTest : public AbaAlgorithmTest, public ::testing::WithParamInterface<PathCase> {};

TEST_P(AbaPathTest, RateSettlesAroundCapacity) {
  const PathCase& c = GetParam();
  std::mt19937 random(c.seed);
  std::uniform_int_distribution<int> noise(-3, 3);
  QelUint current = 300000;
  QelTime queue = 0;  // ns of queued data on the path
  QelUint64 sum = 0;
  QelUint count = 0;
  for (QelTime now = kS; now < 240 * kS; now += 100 * kMs) {
    const QelUint measured = std::min(current, c.capacity);
    // The queue grows by the excess sent during 100 ms and drains otherwise.
    queue += (static_cast<QelInt64>(current) - static_cast<QelInt64>(c.capacity)) * 100 * kMs / c.capacity;
    queue = std::clamp<QelTime>(queue, 0, 2 * kS);
    const QelTime delayDiff = queue / 2 + noise(random) * kMs;
    if (Step(measured, current, now, delayDiff, 20 * kMs)) current = rate;
    if (now > 120 * kS) {
      sum += current;
      count++;
    }
  }
  const double average = static_cast<double>(sum) / count;
  EXPECT_GT(average, 0.6 * c.capacity);
  EXPECT_LT(average, 1.3 * c.capacity);
}

INSTANTIATE_TEST_SUITE_P(Paths, AbaPathTest,
                         ::testing::Values(PathCase{500000, 1}, PathCase{2000000, 2}, PathCase{6000000, 3}));

}  // namespace
