// Rate shaper diagnostics: thresholds, queue statistics, the status report,
// log filters, timer settings and delay histograms.
#include "Rtp/Tests/QelRateShaperTestSupport.h"

namespace {

using namespace qel::test;

class ShaperDiagnosticsTest : public ShaperTest {
 protected:
  struct Notice {
    QelUint type;
    QelBool crossed;
  };
  std::vector<Notice> notices;

  static void OnThreshold(void* context, QelUint type, QelUint, QelBool crossed) {
    static_cast<ShaperDiagnosticsTest*>(context)->notices.push_back({type, crossed});
  }
  void TearDown() override {
    QelRateShaperSetLogFilter("", 3, 4294967295u, 3, 500);
    QelRateShaperEnableDelayStats(false);
    QelRateShaperSetDelayStatsPeriod(10);
    ShaperTest::TearDown();
  }
};

TEST_F(ShaperDiagnosticsTest, FrameThresholdNotifiesCrossingsAndEmptying) {
  Build(InteractiveVideoConfig(), 100000000);
  QelRateShaperRegisterThreshold(&shaper, QEL_RATESHAPERTHRESHOLD_Frames, 2, &OnThreshold, this);
  ASSERT_TRUE(Feed(1, 100, 10));
  ASSERT_TRUE(Feed(2, 100, 10));
  EXPECT_TRUE(notices.empty());
  ASSERT_TRUE(Feed(3, 100, 20));  // first packet of a second frame
  ASSERT_EQ(1u, notices.size());
  EXPECT_TRUE(notices[0].crossed);
  ASSERT_TRUE(Feed(4, 100, 30));
  EXPECT_EQ(1u, notices.size());
  EXPECT_TRUE(QelRateShaperIsThresholdCrossed(&shaper, QEL_RATESHAPERTHRESHOLD_Frames, 3));
  QelBool destroyed = false;
  while (QelRateShaperGetQueueLength(&shaper, QEL_RATESHAPERQUEUE_Normal) != 0) {
    QelRateShaperRelease(&shaper, QEL_RATESHAPERQUEUE_Normal, clock.now, &destroyed);
  }
  // 3 frames -> 2 (still crossed) -> 1 (cleared) -> emptied (cleared again, unconditionally)
  ASSERT_EQ(3u, notices.size());
  EXPECT_FALSE(notices[1].crossed);
  EXPECT_FALSE(notices[2].crossed);
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Debug, "*Threshold notified: type 1, value 2, crossed 0 -> 0, changeOnly 0"));
}

TEST_F(ShaperDiagnosticsTest, TimestampZeroIntoEmptyQueueIsNoFrame) {
  Build(InteractiveVideoConfig(), 0);
  ASSERT_TRUE(Feed(1, 100, 0));
  EXPECT_EQ(0u, shaper.queues[QEL_RATESHAPERQUEUE_Normal].frameCount);
}

TEST_F(ShaperDiagnosticsTest, QueueDelayStatistics) {
  Build(InteractiveVideoConfig(), 80000);
  EXPECT_EQ(0u, QelRateShaperGetQueueDelay(&shaper, QEL_RATESHAPERQUEUE_Normal, 0, 0, clock.now));
  ASSERT_TRUE(Feed(1, 1000, 1));
  ASSERT_TRUE(Feed(2, 1000, 2, QEL_RATESHAPERQUEUE_High));
  // 2000 bytes before the normal queue is through at 80 kbit/s: 200 ms.
  EXPECT_EQ(200u, QelRateShaperGetQueueDelay(&shaper, QEL_RATESHAPERQUEUE_Normal, 0, 0, clock.now));
  EXPECT_EQ(100u, QelRateShaperGetQueueDelay(&shaper, QEL_RATESHAPERQUEUE_High, 0, 0, clock.now));
  clock.now += 70 * kMs;
  EXPECT_EQ(70u, QelRateShaperGetQueueDelay(&shaper, QEL_RATESHAPERQUEUE_Normal, 1, 0, clock.now));
  // The window average holds that sample; the all-time maximum moves only on feeds and releases.
  EXPECT_EQ(70u, QelRateShaperGetQueueDelay(&shaper, QEL_RATESHAPERQUEUE_Normal, 1, 1, clock.now));
  EXPECT_EQ(0u, QelRateShaperGetQueueDelay(&shaper, QEL_RATESHAPERQUEUE_Normal, 1, 3, clock.now));
  QelUint permille = 0, bytes = 0;
  EXPECT_EQ(0u, QelRateShaperGetQueueFill(&shaper, QEL_RATESHAPERQUEUE_Normal, &permille, &bytes));
  EXPECT_EQ(1000u, bytes);
  // Without outs the answer is the same and nothing is written.
  EXPECT_EQ(0u, QelRateShaperGetQueueFill(&shaper, QEL_RATESHAPERQUEUE_Normal, nullptr, nullptr));
  QelUint delay, count, droppedCount, level = 0;
  QelRateShaperGetQueueStats(&shaper, QEL_RATESHAPERQUEUE_Normal, 1, 0, &delay, &count, &droppedCount, &level);
  EXPECT_EQ(70u, delay);
  EXPECT_EQ(1u, count);
  EXPECT_EQ(8u, level);
}

TEST_F(ShaperDiagnosticsTest, StatusReportEvery500msWithCongestionAtExactly500ms) {
  Build(InteractiveVideoConfig(), 0);
  const QelTime start = clock.now;
  ASSERT_TRUE(Feed(1, 100, 1));
  QelRateShaperReportStatus(&shaper, start);
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Debug, "*NORM packets   1, p-delay 4294967295, a-delay    0*"));
  ClearLog();
  QelRateShaperReportStatus(&shaper, start + 499 * kMs);
  EXPECT_TRUE(Messages(QEL_LOGLEVEL_Debug).empty());
  QelRateShaperReportStatus(&shaper, start + 500 * kMs);
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Warning, "*  Congestion: delay 500 ms, BR: av    0, rx    0, tx    0"));
  QelBool destroyed = false;
  QelRateShaperRelease(&shaper, QEL_RATESHAPERQUEUE_Normal, start + 600 * kMs, &destroyed);
  QelRateShaperReportStatus(&shaper, start + 1000 * kMs);
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Warning, "*  Congestion cleared: delay 0 ms, BR: av    0, rx    0, tx    0"));
}

TEST_F(ShaperDiagnosticsTest, LogFilterByNamePattern) {
  Build(InteractiveVideoConfig(), 0);
  QelRateShaperSetLogFilter("*", 3, 4294967295u, 3, 0);
  QelRateShaperSetName(&shaper, "Int-Video", 1);
  EXPECT_TRUE(QelRateShaperLogFilterAccepts(&shaper));
  QelRateShaperSetLogFilter("Audio", 3, 4294967295u, 3, 0);
  EXPECT_FALSE(QelRateShaperLogFilterAccepts(&shaper));
  ClearLog();
  QelRateShaperStop(&shaper);
  EXPECT_FALSE(Feed(1, 100, 1));
  EXPECT_TRUE(Messages(QEL_LOGLEVEL_Info).empty());  // silenced
  QelRateShaper unnamed;
  QelRateShaperConstruct(&unnamed, &shaper.config, &manager, this, nullptr, nullptr, allocator);
  QelRateShaperStop(&unnamed);
  QelRateShaperFeed(&unnamed, nullptr, 100, 1, 1, QEL_RATESHAPERQUEUE_Normal, 1, 1);
  EXPECT_EQ(1u, Messages(QEL_LOGLEVEL_Info).size());  // an unnamed shaper is never filtered by name
  QelRateShaperDestruct(&unnamed);
  QelRateShaperSetLogFilter("", 2, 4294967295u, 3, 0);
  EXPECT_FALSE(QelRateShaperLogFilterAccepts(&shaper));
}

TEST_F(ShaperDiagnosticsTest, SourceFilterAndSettings) {
  QelRateShaperSetLogFilter("", 3, 7, 1, 250);
  EXPECT_TRUE(QelRateShaperLogSourceAccepts(7, 1));
  EXPECT_FALSE(QelRateShaperLogSourceAccepts(8, 1));
  EXPECT_FALSE(QelRateShaperLogSourceAccepts(7, 2));
  EXPECT_TRUE(QelRateShaperLogSourceAccepts(4294967295u, 3));
  char pattern[65];
  QelUint type, source, queue, period;
  QelRateShaperGetLogFilter(pattern, &type, &source, &queue, &period);
  EXPECT_EQ(250u, period);
  EXPECT_TRUE(QelRateShaperSetTimerJitter(0, 0));
  EXPECT_FALSE(QelRateShaperSetTimerJitter(10, 5));
  QelRateShaperSetTimerDelayWarning(700);
  EXPECT_EQ(700u, QelRateShaperGetTimerDelayWarning());
  QelRateShaperSetTimerDelayWarning(1000);
}

TEST_F(ShaperDiagnosticsTest, DelayHistograms) {
  QelUint percentages[QEL_RATESHAPER_DELAY_BUCKETS];
  Build(InteractiveVideoConfig(), 1000000);
  for (QelUint i = 1; i <= 4; ++i) ASSERT_TRUE(Feed(i, 1250, i));
  Fire();
  QelRateShaperGetTxQueueHistogram(percentages);
  EXPECT_EQ(std::vector<QelUint>(12, 0), std::vector<QelUint>(percentages, percentages + 12));
  QelRateShaperEnableDelayStats(true);
  QelRateShaperSetDelayStatsPeriod(0);  // no periodic print, which would also zero the record
  QelRateShaperResetDelayStats();
  Fire();  // on time; the packet waited 9.95 ms: bucket [8, 16)
  clock.now += 70 * kMs;
  Fire();  // 60.05 ms late: bucket [32, 64); two packets catch up after 79.95 ms: bucket [64, 128)
  QelRateShaperGetTxQueueHistogram(percentages);
  EXPECT_EQ(3333u, percentages[2]);
  EXPECT_EQ(6666u, percentages[5]);
  QelRateShaperGetTimerSkewHistogram(percentages);
  EXPECT_EQ(5000u, percentages[0]);
  EXPECT_EQ(5000u, percentages[4]);
  EXPECT_EQ(60u, QelRateShaperGetMaxTimerSkew());
  EXPECT_EQ(79u, QelRateShaperGetMaxTxQueueDelay());
  // The getters that take the histogram as an argument read the same.
  const struct {
    QelUint histogram;
    void (*named)(QelUint*);
    QelUint maximum;
  } kinds[] = {{QEL_RATESHAPERDELAY_TimerSkew, QelRateShaperGetTimerSkewHistogram, 60},
               {QEL_RATESHAPERDELAY_TxQueue, QelRateShaperGetTxQueueHistogram, 79},
               {QEL_RATESHAPERDELAY_SendCallback, QelRateShaperGetSendCallbackHistogram, 0}};
  for (const auto& kind : kinds) {
    SCOPED_TRACE(kind.histogram);
    QelUint named[QEL_RATESHAPER_DELAY_BUCKETS];
    kind.named(named);
    QelRateShaperGetDelayHistogram(kind.histogram, percentages);
    EXPECT_EQ(std::vector<QelUint>(named, named + 12), std::vector<QelUint>(percentages, percentages + 12));
    EXPECT_NE(std::vector<QelUint>(12, 0), std::vector<QelUint>(percentages, percentages + 12));
    EXPECT_EQ(kind.maximum, QelRateShaperGetMaxDelay(kind.histogram));
  }
  QelRateShaperGetDelayHistogram(3, percentages);
  EXPECT_EQ(std::vector<QelUint>(12, 0), std::vector<QelUint>(percentages, percentages + 12));
  EXPECT_EQ(0u, QelRateShaperGetMaxDelay(3));
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Debug, "*Timer delay: scheduled *, delay 60.050 ms"));
}

}  // namespace
