// The bandwidth adjustment of a session: reports from received packets, and
// the sender rate from received reports.
#include "Rtp/Tests/QelRateTestSupport.h"

#include "Rtp/QelAba.h"
#include "Rtp/QelRtcpApplicationFeedback.h"

namespace {

using namespace qel::test;

class AbaTest : public RateTest {
 protected:
  struct Report {
    QelUint timestamp, receiveRate, lossRate, abaRate;
    QelInt delayDiff;
    QelUint arrivalDiff, version;
  };
  CountingAllocator allocator;
  QelAba aba{};
  std::vector<Report> reports;
  QelTime start = 50 * kS;
  QelUint sequence = 1;

  void SetUp() override {
    RateTest::SetUp();
    ASSERT_NE(nullptr, QelAbaConstruct(&aba, &OnReport, "session", this, allocator));
  }
  void TearDown() override {
    QelAbaDestruct(&aba);
    allocator.ExpectNoLeaks();
    RateTest::TearDown();
  }
  static void OnReport(void* context, QelUint timestamp, QelUint, QelUint receiveRate, QelUint lossRate,
                       QelUint abaRate, QelInt delayDiff, QelUint arrivalDiff, QelUint version) {
    static_cast<AbaTest*>(context)->reports.push_back(
        {timestamp, receiveRate, lossRate, abaRate, delayDiff, arrivalDiff, version});
  }
  // Packets every 20 ms from sendMs on, sent and received at once.
  void Receive(QelTime fromMs, QelTime toMs, QelUint rttUs, QelUint skip = 0) {
    for (QelTime t = fromMs; t < toMs; t += 20) {
      const QelAbaTfrc tfrc{rttUs, static_cast<QelUint>((start + t * kMs) / 1000)};
      if (skip != 0 && sequence == skip) sequence++;
      const QelUint seq = sequence++;
      QelAbaRtpPacketReceived(&aba, &tfrc, &seq, start + t * kMs, 800000, nullptr, 0, 0);
    }
  }
  QelRtcpSubpacket FeedbackReport(QelUint timestamp, QelUint delay, QelUint rate, QelInt delayDiff, QelUint arrivalDiff,
                                  QelUint abaRate) {
    QelRtcpSubpacket report{};
    QelRtcpPsfbAfbAbafb& r = report.psfb.afb.abafb;
    r.type = 206;
    r.fmt = 15;
    r.afbKind = QEL_RTCPPSFBAFBKIND_Abafb;
    r.timestamp = timestamp;
    r.delay.delay = delay;
    r.rate = rate;
    r.abaRate = abaRate;
    r.averageDelayDifference = delayDiff;
    r.averageArrivalDifference = arrivalDiff;
    return report;
  }
};

TEST_F(AbaTest, NoReportDuringTheFirstSecond) {
  Receive(0, 1000, 0, 10);  // even with a loss
  EXPECT_TRUE(reports.empty());
  Receive(1000, 1100, 0);
  EXPECT_FALSE(reports.empty());
}

TEST_F(AbaTest, ZeroRoundTripReportsEveryPacketAfterStartUp) {
  Receive(0, 1000, 0);
  Receive(1000, 1200, 0);
  EXPECT_EQ(10u, reports.size());
  EXPECT_EQ(1u, reports.back().version);
  EXPECT_EQ(800000u, reports.back().receiveRate);
}

TEST_F(AbaTest, ReportsOncePerRoundTripAndAtOnceOnALossEvent) {
  Receive(0, 1000, 100000);
  Receive(1000, 2000, 100000);
  // Once more than a round trip (100 ms) has passed: every 120 ms at this packet spacing.
  EXPECT_EQ(9u, reports.size());
  EXPECT_EQ(static_cast<QelUint>((start + 1960 * kMs) / 1000), reports.back().timestamp);
  reports.clear();
  Receive(2000, 2100, 100000, sequence + 1);  // a loss, found 3 packets later at 2060 ms
  ASSERT_EQ(1u, reports.size());
  EXPECT_EQ(static_cast<QelUint>((start + 2060 * kMs) / 1000), reports[0].timestamp);
  EXPECT_GT(reports[0].lossRate, 0u);
}

TEST_F(AbaTest, ReceiverDisabledSendsNothing) {
  QelAbaSetEnabled(&aba, true, false);
  Receive(0, 2000, 0);
  EXPECT_TRUE(reports.empty());
}

TEST_F(AbaTest, FeedbackMeasuresRoundTripAndDecides) {
  const QelTime now = start;
  const QelUint nowUs = static_cast<QelUint>(now / 1000);
  QelRtcpSubpacket report = FeedbackReport(nowUs - 30000, 10000, 1000000, 0, 20000, 900000);
  EXPECT_TRUE(QelAbaFeedbackReceivedAt(&aba, &report, now));
  EXPECT_EQ(20000u, QelAbaGetRoundTripTime(&aba));
  EXPECT_EQ(100000000u, QelAbaGetSenderRate(&aba));  // probing is capped by 120 % of the measured rate
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Info, "\\[session]: ABA recL delDif 0 us, arrDf 20000 us, rec rate 1000000*"));
  report = FeedbackReport(nowUs - 30000, 10000, 1000000, 100000, 20000, 900000);
  EXPECT_TRUE(QelAbaFeedbackReceivedAt(&aba, &report, now + 100 * kMs));
  EXPECT_EQ(750000u, QelAbaGetSenderRate(&aba));  // 25 % off the measured rate
}

TEST_F(AbaTest, ZeroArrivalDifferenceIsRejected) {
  QelRtcpSubpacket report = FeedbackReport(0, 0, 1000000, 100000, 0, 500000);
  EXPECT_TRUE(QelAbaFeedbackReceivedAt(&aba, &report, start));
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Error, "average_arrival_difference is zero; not using the ABA feedback"));
  EXPECT_EQ(100000000u, QelAbaGetSenderRate(&aba));
  EXPECT_EQ(100000, aba.lastDelayDiff);
}

TEST_F(AbaTest, ImplausibleRoundTripIsZero) {
  const QelUint nowUs = static_cast<QelUint>(start / 1000);
  QelRtcpSubpacket report = FeedbackReport(nowUs + 5, 0, 1000000, 0, 20000, 500000);  // from the future
  QelAbaFeedbackReceivedAt(&aba, &report, start);
  EXPECT_EQ(0u, QelAbaGetRoundTripTime(&aba));
}

TEST_F(AbaTest, FollowReceiverAdoptsTheReportedRate) {
  QelAbaSetFollowReceiver(&aba, true);
  QelRtcpSubpacket report = FeedbackReport(0, 0, 1000000, 15000, 20000, 654321);  // no decision band
  QelAbaFeedbackReceivedAt(&aba, &report, start);
  EXPECT_EQ(654321u, QelAbaGetSenderRate(&aba));
}

TEST_F(AbaTest, OlderReportSetsTheSenderRate) {
  QelRtcpSubpacket report{};
  report.rtpfb.oldAbafb.extra = 123456;
  EXPECT_TRUE(QelAbaOldFeedbackReceivedAt(&aba, &report, start));
  EXPECT_EQ(123456u, QelAbaGetSenderRate(&aba));
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Info, "\\[session]: Old ABA Feedback received with bandwidth 123456"));
}

TEST_F(AbaTest, JitterOfEvenlySpacedPacketsIsZero) {
  Receive(0, 500, 0);
  EXPECT_EQ(0u, QelAbaGetJitter(&aba));
  QelAbaReset(&aba);
  EXPECT_EQ(100000000u, QelAbaGetReceiverRate(&aba));
}

TEST_F(AbaTest, SessionSequenceCountsFromOneAndWrapsAfter24Bits) {
  EXPECT_EQ(1u, QelAbaNextSessionSequence(&aba));
  EXPECT_EQ(2u, QelAbaNextSessionSequence(&aba));
  aba.sessionSequence = 0xFFFFFE;
  EXPECT_EQ(0xFFFFFFu, QelAbaNextSessionSequence(&aba));
  EXPECT_EQ(0u, QelAbaNextSessionSequence(&aba));
  EXPECT_EQ(1u, QelAbaNextSessionSequence(&aba));
}

}  // namespace
