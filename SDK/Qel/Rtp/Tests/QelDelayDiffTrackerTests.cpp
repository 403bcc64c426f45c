// The delay-difference tracker over traces of arrivals: samples, averages and
// their clamps, the dominant stream kind, system delay and head-of-line blocking.
#include "Rtp/Tests/QelRateTestSupport.h"

#include "Rtp/QelDelayDiffTracker.h"

namespace {

using namespace qel::test;

class DelayDiffTrackerTest : public RateTest {
 protected:
  CountingAllocator allocator;
  QelDelayDiffTracker tracker{};
  QelTime base = 10 * kS;

  void SetUp() override {
    RateTest::SetUp();
    ASSERT_NE(nullptr, QelDelayDiffTrackerConstruct(&tracker, allocator));
  }
  void TearDown() override {
    QelDelayDiffTrackerDestruct(&tracker);
    allocator.ExpectNoLeaks();
    RateTest::TearDown();
  }
  // A packet sent at sendMs arriving delayMs later (ms from the start of the trace).
  bool Packet(QelTime sendMs, QelTime delayMs, QelUint kind = 0, QelTime rtt = 100 * kMs,
              const QelTime* receiveTime = nullptr) {
    const QelUint ts = static_cast<QelUint>(1000 + sendMs * 1000);
    return QelDelayDiffTrackerCalculateDelayDiff(&tracker, ts, "ddt", base + (sendMs + delayMs) * kMs, receiveTime,
                                                 kind, rtt);
  }
};

TEST_F(DelayDiffTrackerTest, AveragesWaitForFiveSamplesOver200ms) {
  EXPECT_FALSE(Packet(0, 10));
  EXPECT_FALSE(Packet(5, 10));  // under 10 ms after the last sample: not stored
  EXPECT_EQ(1u, QelDelayDiffTrackerGetRingLength(&tracker));
  EXPECT_FALSE(Packet(50, 10));
  EXPECT_FALSE(Packet(100, 10));
  EXPECT_FALSE(Packet(150, 10));
  EXPECT_TRUE(Packet(200, 30));  // fifth sample, 200 ms after the reference
  EXPECT_EQ(1u, QelDelayDiffTrackerGetSampleCount(&tracker));
  EXPECT_EQ(20 * kMs / 16, QelDelayDiffTrackerGetPlainAvgDelayDiff(&tracker));
  EXPECT_EQ((15 * kS + 220 * kMs) / 16, QelDelayDiffTrackerGetAvgArrivalDiff(&tracker));
}

// The averages divide by 16, rounding toward zero: a delay difference of
// -1 ns leaves them at 0, not at -1.
TEST_F(DelayDiffTrackerTest, AveragesDivideTowardZero) {
  const struct {
    QelTime dd;
    QelTime average;
  } cases[] = {{-1, 0}, {-17, -1}, {-32, -2}, {17, 1}, {15, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dd);
    QelDelayDiffTrackerDestruct(&tracker);
    ASSERT_NE(nullptr, QelDelayDiffTrackerConstruct(&tracker, allocator));
    for (QelTime t = 0; t <= 150; t += 50) Packet(t, 10);
    // Sent 250 ms after the first sample, arriving 250 ms + dd after it.
    ASSERT_TRUE(QelDelayDiffTrackerCalculateDelayDiff(&tracker, 1000 + 250 * 1000, "ddt", base + 260 * kMs + c.dd,
                                                      nullptr, 0, 100 * kMs));
    EXPECT_EQ(c.average, QelDelayDiffTrackerGetPlainAvgDelayDiff(&tracker));
    EXPECT_EQ(c.average, QelDelayDiffTrackerGetClampedAvgDelayDiff(&tracker));
  }
}

TEST_F(DelayDiffTrackerTest, TooLargeDifferenceIsLimited) {
  for (QelTime t = 0; t <= 200; t += 50) Packet(t, 0);
  EXPECT_TRUE(Packet(250, 3000));  // a gap over 1 s clears the kind's blocking state
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Warning, "\\[ddt]: Delay difference is too large: dd = 3000000000 ns*"));
  EXPECT_EQ(kS / 16, QelDelayDiffTrackerGetPlainAvgDelayDiff(&tracker));
  EXPECT_EQ(100 * kMs / 16, QelDelayDiffTrackerGetClampedAvgDelayDiff(&tracker));
}

TEST_F(DelayDiffTrackerTest, ClampsWidenAfterReset) {
  for (QelTime t = 0; t <= 200; t += 50) Packet(t, 0);
  QelDelayDiffTrackerReset(&tracker);
  EXPECT_TRUE(Packet(250, 3000));
  EXPECT_EQ(kS / 16, QelDelayDiffTrackerGetClampedAvgDelayDiff(&tracker));
}

TEST_F(DelayDiffTrackerTest, SystemDelayDiscardsThePacket) {
  for (QelTime t = 0; t <= 150; t += 50) Packet(t, 0);
  const QelTime received = base + 200 * kMs - 60 * kMs;
  EXPECT_FALSE(Packet(200, 0, 0, 100 * kMs, &received));
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Info, "Packet discarded due to system delay of 60 ms"));
  const QelTime unknown = QEL_TIME_INFINITE;
  EXPECT_TRUE(Packet(210, 0, 0, 100 * kMs, &unknown));
}

TEST_F(DelayDiffTrackerTest, OnlyTheDominantKindCounts) {
  // Kind 0 sends twice as often as kind 1; kind 1's late arrivals never count.
  for (QelTime t = 0; t <= 600; t += 20) {
    Packet(t, 0, 0);
    if (t % 40 == 0) {
      EXPECT_FALSE(Packet(t + 5, 80, 1));
    }
  }
  EXPECT_EQ(0, QelDelayDiffTrackerGetPlainAvgDelayDiff(&tracker));
  EXPECT_GT(QelDelayDiffTrackerGetSampleCount(&tracker), 0u);
}

TEST_F(DelayDiffTrackerTest, LevelZeroUsesThePlainAverage) {
  for (QelTime t = 0; t <= 250; t += 50) Packet(t, 0);
  EXPECT_FALSE(tracker.clampedAverageInUse);
}

TEST_F(DelayDiffTrackerTest, LevelOneUsesClampedAverageUntilItStaysHigh) {
  QelDelayDiffTrackerSetLevel(&tracker, 1);
  QelDelayDiffTrackerReset(&tracker);
  // A queue that grows 30 ms every 50 ms: the clamped average passes 50 ms and stays there.
  QelTime delay = 0;
  QelTime t = 0;
  for (; t <= 200; t += 50) Packet(t, 0);
  QelTime highSince = 0;
  for (; t <= 3000 && tracker.clampedAverageInUse; t += 50) {
    delay += 30;
    if (delay > 150) delay = 150;  // keep under the blocking threshold step by step
    Packet(t, delay);
    if (highSince == 0 && QelDelayDiffTrackerGetClampedAvgDelayDiff(&tracker) > 50 * kMs) highSince = t;
  }
  EXPECT_FALSE(tracker.clampedAverageInUse);
  EXPECT_GE(t - 50 - highSince, 200);
  // Once the clamped average falls under 25 ms it is used again.
  for (; t <= 9000 && !tracker.clampedAverageInUse; t += 50) {
    delay = std::max<QelTime>(0, delay - 30);
    Packet(t, delay);
  }
  EXPECT_TRUE(tracker.clampedAverageInUse);
  EXPECT_LT(QelDelayDiffTrackerGetClampedAvgDelayDiff(&tracker), 25 * kMs);
}

TEST_F(DelayDiffTrackerTest, HeadOfLineBlockingHoldsTheBurstBack) {
  for (QelTime t = 0; t <= 200; t += 20) Packet(t, 0);
  const QelUint before = QelDelayDiffTrackerGetSampleCount(&tracker);
  EXPECT_FALSE(Packet(220, 250));  // 250 ms late with rtt 100 ms: blocked
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Debug, "\\[ddt]: potential HOLB\\[src0]: dd = 250 ms, thresh = 200 ms"));
  EXPECT_FALSE(Packet(240, 231));  // the held-up burst arrives back to back
  EXPECT_FALSE(Packet(260, 212));
  EXPECT_EQ(3u, tracker.kinds[0].holbCount);
  EXPECT_TRUE(Packet(280, 212));  // spacing as sent: recovered
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Debug, "\\[ddt]: HOLB\\[src0] recovered: # of discarded packets = 2"));
  EXPECT_EQ(before + 1, QelDelayDiffTrackerGetSampleCount(&tracker));
}

TEST_F(DelayDiffTrackerTest, TwoLatePacketsWhileBlockedMeanCongestion) {
  for (QelTime t = 0; t <= 200; t += 20) Packet(t, 0);
  EXPECT_FALSE(Packet(220, 250));
  EXPECT_FALSE(Packet(240, 260));  // 10 ms later still
  EXPECT_TRUE(Packet(260, 270));
  EXPECT_TRUE(
      Logged(QEL_LOGLEVEL_Debug,
             "\\[ddt]: HOLB\\[src0] recovering since this might be real congestion: # of discarded packets = 0"));
}

TEST_F(DelayDiffTrackerTest, OutOfOrderPacketIsReported) {
  for (QelTime t = 0; t <= 100; t += 20) Packet(t, 0);
  EXPECT_FALSE(Packet(90, 30));
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Info, "\\[ddt]: out of order packets??? for type 0:*"));
}

TEST_F(DelayDiffTrackerTest, PacketActivityCountsTheLast64Bins) {
  QelPacketActivity activity{};
  activity.binShift = 24;
  activity.binCount = 64;
  const QelTime bin = QelTime{1} << 24;
  for (QelUint k = 0; k < 10; ++k) QelPacketActivityCount(&activity, 100 * bin + k * bin);
  EXPECT_EQ(10u, activity.total);
  QelPacketActivityAdvance(&activity, 100 * bin + 68 * bin);  // the first five bins fall out
  EXPECT_EQ(5u, activity.total);
  QelPacketActivityCount(&activity, 100 * bin);  // older than the last count: ignored
  EXPECT_EQ(5u, activity.total);
  QelPacketActivityCount(&activity, 300 * bin);
  EXPECT_EQ(1u, activity.total);
}

}  // namespace
