// The rate shaper on a manual clock: admission, pacing against configured
// rates, drops by delay and drop level, thinning, watch mode, thresholds.
#include "Rtp/Tests/QelRateShaperTestSupport.h"

namespace {

using namespace qel::test;

TEST_F(ShaperTest, QueueSizeZeroRefusesSilentlyWithoutTimer) {
  const std::size_t before = allocator.allocations();
  Build(InteractiveVideoConfig(0), 1000000);
  EXPECT_FALSE(QelRateShaperIsRunning(&shaper));
  EXPECT_FALSE(Feed(1, 100, 1));
  EXPECT_FALSE(shaper.timerRunning);
  EXPECT_EQ(before, allocator.allocations());
}

TEST_F(ShaperTest, StoppedShaperRefusesUntilStarted) {
  Build(InteractiveVideoConfig(), 1000000);
  QelRateShaperStop(&shaper);
  EXPECT_FALSE(Feed(1, 100, 1));
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Info, "*Failed to feed packet: seq#    1, srcId   1 (Rate Shaper is stopped)"));
  QelRateShaperStart(&shaper);
  EXPECT_TRUE(Feed(2, 100, 1));
  EXPECT_EQ(8u, QelRateShaperGetDropLevel(&shaper));
}

TEST_F(ShaperTest, InvalidDropCategoryIsRefused) {
  Build(InteractiveVideoConfig(), 1000000);
  EXPECT_FALSE(Feed(1, 100, 1, QEL_RATESHAPERQUEUE_Normal, 8));
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Error, "*Invalid drop category 8"));
}

TEST_F(ShaperTest, OnePacketPerBudgetArmedFiftyMicrosecondsEarly) {
  Build(InteractiveVideoConfig(), 1000000);
  const QelTime start = clock.now;
  for (QelUint i = 1; i <= 3; ++i) ASSERT_TRUE(Feed(i, 1250, i));
  EXPECT_EQ(start, shaper.lastScheduledExpiry);  // fires at once
  Fire();
  ASSERT_EQ(1u, sent.size());
  EXPECT_EQ(start + 10 * kMs - 50 * kUs, shaper.lastScheduledExpiry);
  Fire();
  ASSERT_EQ(2u, sent.size());
  EXPECT_EQ(start + 10 * kMs - 50 * kUs, sent[1].time);
}

TEST_F(ShaperTest, MinimumSleepHoldsBackTinyBudgets) {
  Build(InteractiveVideoConfig(), 8000000);
  const QelTime start = clock.now;
  for (QelUint i = 1; i <= 20; ++i) ASSERT_TRUE(Feed(i, 1000, i));
  Fire();
  // 1 ms per packet at 8 Mbit/s: one packet, then at least 5 ms of sleep.
  EXPECT_EQ(1u, sent.size());
  EXPECT_EQ(start + 5 * kMs, shaper.lastScheduledExpiry);
  Fire();
  EXPECT_EQ(6u, sent.size());  // the 5 ms budget drains in one burst
}

struct RateCase {
  QelUint bitsPerSecond;
  QelUint packetBytes;
};

class ShaperRateTest : public ShaperTest, public ::testing::WithParamInterface<RateCase> {};

TEST_P(ShaperRateTest, EmittedRateFollowsConfiguredRate) {
  const RateCase& c = GetParam();
  Build(InteractiveVideoConfig(4000), c.bitsPerSecond);
  const QelTime start = clock.now;
  // Two seconds' worth queued; count what leaves during the first second.
  const QelUint packets = static_cast<QelUint>(2ull * c.bitsPerSecond / 8 / c.packetBytes) + 1;
  for (QelUint i = 0; i < packets; ++i) ASSERT_TRUE(Feed(i + 1, c.packetBytes, i + 1, QEL_RATESHAPERQUEUE_Normal, 1));
  RunUntil(start + kS);
  QelUint64 bits = 0;
  for (const Sent& s : sent) {
    if (s.time < start + kS) bits += QelUint64{c.packetBytes} * 8;
  }
  EXPECT_NEAR(static_cast<double>(c.bitsPerSecond), static_cast<double>(bits), 0.05 * c.bitsPerSecond);
  // No run sends more than the minimum sleep's budget plus one packet.
  const QelUint64 budget = QelUint64{c.bitsPerSecond} * 6 / 1000 / 8 + c.packetBytes;
  EXPECT_LE(QelUint64{shaper.largestBurst}, std::max<QelUint64>(budget, c.packetBytes));
}

INSTANTIATE_TEST_SUITE_P(Rates, ShaperRateTest,
                         ::testing::Values(RateCase{64000, 160}, RateCase{256000, 500}, RateCase{1000000, 1250},
                                           RateCase{2500000, 1200}, RateCase{8000000, 1200}));

TEST_F(ShaperTest, HighQueueGoesFirstThenNormalThenLow) {
  Build(InteractiveVideoConfig(), 100000000);
  ASSERT_TRUE(Feed(1, 100, 1, QEL_RATESHAPERQUEUE_Low));
  ASSERT_TRUE(Feed(2, 100, 2, QEL_RATESHAPERQUEUE_Normal));
  ASSERT_TRUE(Feed(3, 100, 3, QEL_RATESHAPERQUEUE_High));
  Fire();  // the clock stands still: one packet, then the minimum sleep
  Fire();
  ASSERT_EQ(3u, sent.size());
  EXPECT_EQ(3u, sent[0].id);
  EXPECT_EQ(2u, sent[1].id);
  EXPECT_EQ(1u, sent[2].id);
}

TEST_F(ShaperTest, WithoutBandwidthPacketsWaitAndTimerRetriesEvery10ms) {
  Build(InteractiveVideoConfig(), 0);
  ASSERT_TRUE(Feed(1, 100, 1));
  EXPECT_EQ(4294967295u, QelRateShaperGetPredictedDelay(&shaper, QEL_RATESHAPERQUEUE_Normal));
  Fire();
  Fire();
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(1u, QelRateShaperGetQueueLength(&shaper, QEL_RATESHAPERQUEUE_Normal));
  EXPECT_EQ(clock.now + 10 * kMs - 50 * kUs, shaper.lastScheduledExpiry);
}

struct RestCase {
  QelTime feedAfter;  // from the burst that emptied the queue
  QelTime firesAfter;
};

class ShaperRestTest : public ShaperTest, public ::testing::WithParamInterface<RestCase> {};

// The burst that empties the queues stops the timer (no run that finds
// nothing); a packet fed within that burst's budget still waits for it.
TEST_P(ShaperRestTest, TimerStopsWithTheLastPacketAndTheNextFeedKeepsThePace) {
  Build(InteractiveVideoConfig(), 1000000);  // 10 ms a packet
  ASSERT_TRUE(Feed(1, 1250, 1));
  Fire();
  const QelTime burst = clock.now;
  EXPECT_FALSE(shaper.timerRunning);
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Debug, "*Timer not reset: no more packets to send"));
  clock.now = burst + GetParam().feedAfter;
  ASSERT_TRUE(Feed(2, 1250, 2));
  EXPECT_TRUE(shaper.timerRunning);
  EXPECT_EQ(burst + GetParam().firesAfter, shaper.lastScheduledExpiry);
  Fire();
  ASSERT_EQ(2u, sent.size());
  EXPECT_EQ(burst + GetParam().firesAfter, sent[1].time);
}

INSTANTIATE_TEST_SUITE_P(Feeds, ShaperRestTest,
                         ::testing::Values(RestCase{1 * kMs, 10 * kMs - 50 * kUs},
                                           RestCase{10 * kMs - 50 * kUs, 10 * kMs - 50 * kUs}, RestCase{kS, kS}));

TEST_F(ShaperTest, BudgetUsedUpExactlyAtWakeUpKeepsPacing) {
  Build(InteractiveVideoConfig(), 1000000);
  const QelTime start = clock.now;
  for (QelUint i = 1; i <= 3; ++i) ASSERT_TRUE(Feed(i, 1250, i));
  Fire();
  clock.now = start + 20 * kMs - 50 * kUs;  // exactly where the second packet's budget ends
  QelRateShaperOnTimer(&shaper.timer, &shaper);
  EXPECT_EQ(2u, sent.size());
  EXPECT_TRUE(shaper.timerRunning);
  EXPECT_EQ(clock.now + 5 * kMs, shaper.lastScheduledExpiry);
}

TEST_F(ShaperTest, LongBurstWatchesAndRaisedRateEndsTheWait) {
  Build(InteractiveVideoConfig(), 100000);
  ASSERT_TRUE(Feed(1, 1500, 1));  // 120 ms at 100 kbit/s
  ASSERT_TRUE(Feed(2, 1500, 2));
  Fire();
  EXPECT_TRUE(shaper.watch);
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Debug, "*WATCH ON  : sleep 120.00, avBw 100000"));
  EXPECT_EQ(clock.now + 10 * kMs - 50 * kUs, shaper.lastScheduledExpiry);
  Fire();
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Debug, "*WATCH CONT: *"));
  EXPECT_EQ(1u, sent.size());
  QelRateShaperSetAvailableBandwidth(&shaper, 10000000);
  Fire();
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Debug, "*WATCH OFF : *"));
  EXPECT_EQ(2u, sent.size());
}

TEST_F(ShaperTest, SlowSendCallbackEndsTheRunAndRearmsTenMsLater) {
  Build(InteractiveVideoConfig(), 100000000);
  for (QelUint i = 1; i <= 3; ++i) ASSERT_TRUE(Feed(i, 100, i));
  onSend = [this] { clock.now += 300 * kMs; };
  Fire();
  EXPECT_EQ(1u, sent.size());
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Warning, "*Sending a packet took 300 msec"));
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Warning, "*Callback has been executing for 300 msec, breaking out"));
  EXPECT_EQ(clock.now + 10 * kMs - 50 * kUs, shaper.lastScheduledExpiry);
}

TEST_F(ShaperTest, DestroyingFromSendCallbackLeavesTheShaperAlone) {
  Build(InteractiveVideoConfig(), 100000000);
  for (QelUint i = 1; i <= 3; ++i) ASSERT_TRUE(Feed(i, 100, i));
  onSend = [this] {
    QelRateShaperDestruct(&shaper);
    built = false;
    // Poison what is left, so that any later use by the timer run shows.
    std::memset(static_cast<void*>(&shaper), 0xa5, sizeof shaper);
    shaper.lastScheduledExpiry = 0;
  };
  Fire();
  EXPECT_EQ(1u, sent.size());
  EXPECT_EQ(2u, dropped.size());  // the rest went to the drop callback
}

TEST_F(ShaperTest, ExpendableCategoryDroppedAtReleaseAfterItsThreshold) {
  Build(InteractiveVideoConfig(), 0);
  const QelTime start = clock.now;
  for (QelUint i = 1; i <= 4; ++i) ASSERT_TRUE(Feed(i, 100, i, QEL_RATESHAPERQUEUE_Normal, 7));
  QelBool destroyed = false;
  // The decision reads the frames left behind the released packet.
  EXPECT_EQ(100u, QelRateShaperRelease(&shaper, QEL_RATESHAPERQUEUE_Normal, start + 60 * kMs, &destroyed));
  EXPECT_EQ(0u, QelRateShaperRelease(&shaper, QEL_RATESHAPERQUEUE_Normal, start + 61 * kMs, &destroyed));
  EXPECT_EQ(std::vector<QelUint>{2}, dropped);
  EXPECT_EQ(1u, QelRateShaperGetDroppedCount(&shaper));
}

TEST_F(ShaperTest, OnlyTheTopActiveCategoryIsDroppedForDelay) {
  Build(InteractiveVideoConfig(), 0);
  const QelTime start = clock.now;
  for (QelUint i = 1; i <= 3; ++i) ASSERT_TRUE(Feed(i, 100, i, QEL_RATESHAPERQUEUE_Normal, 3));
  ASSERT_TRUE(Feed(4, 100, 4, QEL_RATESHAPERQUEUE_Normal, 7));
  QelBool destroyed = false;
  EXPECT_EQ(100u, QelRateShaperRelease(&shaper, QEL_RATESHAPERQUEUE_Normal, start + 200 * kMs, &destroyed));
  EXPECT_TRUE(dropped.empty());
}

TEST_F(ShaperTest, DropLevelFallsAfter250msOfDropsAndErasesTheCategory) {
  Build(InteractiveVideoConfig(), 0);
  const QelTime start = clock.now;
  for (QelUint i = 1; i <= 6; ++i) ASSERT_TRUE(Feed(i, 100, i, QEL_RATESHAPERQUEUE_Normal, 7));
  QelBool destroyed = false;
  QelRateShaperRelease(&shaper, QEL_RATESHAPERQUEUE_Normal, start + 100 * kMs, &destroyed);
  EXPECT_EQ(8u, QelRateShaperGetDropLevel(&shaper));
  QelRateShaperRelease(&shaper, QEL_RATESHAPERQUEUE_Normal, start + 351 * kMs, &destroyed);
  EXPECT_EQ(7u, QelRateShaperGetDropLevel(&shaper));
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Debug, "*Drop level set to 7, 4 packets erased from queue 1"));
  EXPECT_EQ(0u, shaper.queues[QEL_RATESHAPERQUEUE_Normal].byteTotal);
  // From now on category 7 is dropped at release whatever its wait.
  clock.now = start + 400 * kMs;
  ASSERT_TRUE(Feed(7, 100, 7, QEL_RATESHAPERQUEUE_Normal, 7));
  while (QelRateShaperGetQueueLength(&shaper, QEL_RATESHAPERQUEUE_Normal) != 0) {
    QelRateShaperRelease(&shaper, QEL_RATESHAPERQUEUE_Normal, clock.now, &destroyed);
  }
  EXPECT_EQ(7u, dropped.size());
}

TEST_F(ShaperTest, FeedDropRefusesCategoriesAtOrAboveTheLevel) {
  QelRateShaperConfig config = InteractiveVideoConfig();
  config.feedDrop = true;
  Build(config, 0);
  shaper.dropLevel = 5;
  EXPECT_TRUE(Feed(1, 100, 1, QEL_RATESHAPERQUEUE_Normal, 4));
  EXPECT_FALSE(Feed(2, 100, 2, QEL_RATESHAPERQUEUE_Normal, 5));
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Debug, "*Drop (feed): len  100, seq# 2, srcId 1, category 5, prio 1, dropLevel 5*"));
  EXPECT_TRUE(Feed(3, 100, 3, QEL_RATESHAPERQUEUE_High, 7));
}

TEST_F(ShaperTest, FillAbove80PercentThinsExpendableEntries) {
  Build(InteractiveVideoConfig(10), 0);
  for (QelUint i = 1; i <= 8; ++i) ASSERT_TRUE(Feed(i, 100, i, QEL_RATESHAPERQUEUE_Normal, i % 2 == 0 ? 2 : 1));
  ASSERT_TRUE(Feed(9, 100, 9, QEL_RATESHAPERQUEUE_Normal, 2));  // fill 80 %: kept
  EXPECT_EQ(900u, shaper.queues[QEL_RATESHAPERQUEUE_Normal].byteTotal);
  ASSERT_TRUE(Feed(10, 100, 10, QEL_RATESHAPERQUEUE_Normal, 2));  // fill 90 %: thinned first
  EXPECT_EQ(500u, shaper.queues[QEL_RATESHAPERQUEUE_Normal].byteTotal);
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Debug, "*Queue 1 thinned, 5 packets removed.*"));
  QelBool destroyed = false;
  while (QelRateShaperGetQueueLength(&shaper, QEL_RATESHAPERQUEUE_Normal) != 0) {
    QelRateShaperRelease(&shaper, QEL_RATESHAPERQUEUE_Normal, clock.now, &destroyed);
  }
  EXPECT_EQ((std::vector<QelUint>{2, 4, 6, 8, 9}), dropped);
}

TEST_F(ShaperTest, FullLowQueueRefusesAndOverflowRefuses) {
  Build(InteractiveVideoConfig(2), 0);
  EXPECT_TRUE(Feed(1, 100, 1, QEL_RATESHAPERQUEUE_Low));
  EXPECT_TRUE(Feed(2, 100, 2, QEL_RATESHAPERQUEUE_Low));
  EXPECT_FALSE(Feed(3, 100, 3, QEL_RATESHAPERQUEUE_Low));
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Debug, "*Drop due (BufferIsFull): len  100, seq# 3*"));
  EXPECT_TRUE(Feed(4, 100, 4, QEL_RATESHAPERQUEUE_High, 1));
  EXPECT_TRUE(Feed(5, 100, 5, QEL_RATESHAPERQUEUE_High, 1));
  EXPECT_FALSE(Feed(6, 100, 6, QEL_RATESHAPERQUEUE_High, 1));
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Debug, "*Drop (overflow): len  100, seq# 6*"));
}

TEST_F(ShaperTest, SequenceChecksWrapAndIgnoreLargeSourceIds) {
  Build(InteractiveVideoConfig(), 0);
  QelRateShaperFeed(&shaper, Packet(1), 100, 1, 65535, QEL_RATESHAPERQUEUE_Normal, 1, 3);
  ClearLog();
  QelRateShaperFeed(&shaper, Packet(2), 100, 2, 0, QEL_RATESHAPERQUEUE_Normal, 1, 3);
  QelRateShaperFeed(&shaper, Packet(3), 100, 3, 7, QEL_RATESHAPERQUEUE_Normal, 1, 1024);
  EXPECT_FALSE(Logged(QEL_LOGLEVEL_Debug, "*Sequence number misordered*"));
  QelRateShaperFeed(&shaper, Packet(4), 100, 4, 5, QEL_RATESHAPERQUEUE_Normal, 1, 3);
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Debug, "*Sequence number misordered for src 3: prev 0, this 5"));
}

TEST_F(ShaperTest, RemoveSourcePacketsKeepsProtectedFrameAndLaterNumbers) {
  Build(InteractiveVideoConfig(), 0);
  QelRateShaperFeed(&shaper, Packet(1), 100, 10, 1, QEL_RATESHAPERQUEUE_Normal, 3, 5);
  QelRateShaperFeed(&shaper, Packet(2), 100, 20, 2, QEL_RATESHAPERQUEUE_Normal, 3, 5);
  QelRateShaperFeed(&shaper, Packet(3), 100, 30, 3, QEL_RATESHAPERQUEUE_Normal, 3, 5);
  QelRateShaperFeed(&shaper, Packet(4), 100, 40, 4, QEL_RATESHAPERQUEUE_Normal, 3, 6);
  QelRateShaperFeed(&shaper, Packet(5), 100, 50, 5, QEL_RATESHAPERQUEUE_Low, 0, 5);
  // Protected frame 20, sequence 3: number 1 goes; 2 is protected, 3 is not before 3.
  EXPECT_EQ(1u, QelRateShaperRemoveSourcePackets(&shaper, QEL_RATESHAPERQUEUE_All, 5, 20, 3, 0));
  EXPECT_EQ(2u, QelRateShaperRemoveSourcePackets(&shaper, QEL_RATESHAPERQUEUE_Normal, 5, 0, 0, 0));
  EXPECT_EQ(1u, QelRateShaperRemoveDuplicates(&shaper, QEL_RATESHAPERQUEUE_Normal, 4));
  EXPECT_EQ(0u, shaper.queues[QEL_RATESHAPERQUEUE_Normal].byteTotal);
}

TEST_F(ShaperTest, FlushDropsEverythingAndStops) {
  Build(InteractiveVideoConfig(), 0);
  ASSERT_TRUE(Feed(1, 100, 1, QEL_RATESHAPERQUEUE_Low));
  ASSERT_TRUE(Feed(2, 100, 2));
  QelRateShaperFlush(&shaper);
  EXPECT_FALSE(QelRateShaperIsRunning(&shaper));
  EXPECT_EQ((std::vector<QelUint>{1, 2}), dropped);
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Debug, "*Queue 0 has been flushed, 1 packets removed"));
}

TEST_F(ShaperTest, WithoutDropCallbackEveryDropIsAnError) {
  QelRateShaper bare;
  const QelRateShaperConfig config = InteractiveVideoConfig();
  ASSERT_NE(nullptr, QelRateShaperConstruct(&bare, &config, &manager, this, nullptr, nullptr, allocator));
  QelRateShaperSetAvailableBandwidth(&bare, 0);
  ASSERT_TRUE(QelRateShaperFeed(&bare, nullptr, 100, 1, 1, QEL_RATESHAPERQUEUE_Normal, 2, 1));
  ASSERT_TRUE(QelRateShaperFeed(&bare, nullptr, 100, 2, 2, QEL_RATESHAPERQUEUE_Normal, 2, 1));
  QelRateShaperRemoveDuplicates(&bare, QEL_RATESHAPERQUEUE_Normal, 1);
  QelBool destroyed = false;
  EXPECT_EQ(0u, QelRateShaperRelease(&bare, QEL_RATESHAPERQUEUE_Normal, clock.now, &destroyed));  // erased entry
  QelRateShaperFlush(&bare);
  EXPECT_EQ(2u, Messages(QEL_LOGLEVEL_Error).size());
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Error, "Drop callback not defined"));
  QelRateShaperDestruct(&bare);
}

TEST_F(ShaperTest, DropThresholdBaseKeepsProportions) {
  Build(InteractiveVideoConfig(), 0);
  QelRateShaperSetDropThresholdBase(&shaper, 120);
  EXPECT_EQ(399u, QelRateShaperGetDropThreshold(&shaper, 2));  // 333 % of 120
  EXPECT_EQ(120u, QelRateShaperGetDropThreshold(&shaper, 7));
  EXPECT_EQ(4294967295u, QelRateShaperGetDropThreshold(&shaper, 1));
}

TEST_F(ShaperTest, NameMakesThePrefix) {
  Build(InteractiveVideoConfig(), 0);
  EXPECT_FALSE(QelRateShaperHasName(&shaper));
  QelRateShaperSetName(&shaper, "", 2);
  EXPECT_STREQ("[H]", QelRateShaperGetName(&shaper));
  QelRateShaperSetName(&shaper, "Int-Video", 1);
  EXPECT_STREQ("[L] Int-Video : ", QelRateShaperGetName(&shaper));
  EXPECT_TRUE(QelRateShaperHasName(&shaper));
}

}  // namespace
