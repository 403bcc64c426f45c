#include "Os/Tests/QelOsTestRuntime.h"
#include "Support/QelTestAllocators.h"
#include "Xmpp/QelXmppConnectivityMonitor.h"
#include "Xmpp/QelXmppModule.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr QelTime kMonitorSecond = 1000000000;

// A ping channel that keeps every ping for the test to answer.
struct MonitorFakeChannel {
  struct Ping {
    QelTime sentAt;
    QelXmppPingOutcome outcome;
    void* data;
  };
  static QelBool Send(void* channel, const QelString* target, QelXmppPingOutcome outcome, void* data) {
    auto* self = static_cast<MonitorFakeChannel*>(channel);
    EXPECT_STREQ(QelStringCStr(target), "conf.example.org");
    if (self->refuse) return false;
    self->pings.push_back({*self->clock, outcome, data});
    return true;
  }
  static void Addresses(void*, QelString* bound, QelString* domain) {
    QelStringAssignCStr(bound, "al@example.org/r");
    QelStringAssignCStr(domain, "example.org");
  }
  // Answers the oldest unanswered ping.
  void Answer(bool answered, bool isError = false) {
    ASSERT_LT(answeredCount, pings.size());
    const Ping ping = pings[answeredCount++];
    ping.outcome(ping.data, answered, isError);
  }

  static constexpr QelXmppPingChannelOps kOps = {&Send, &Addresses};
  QelTime* clock;
  bool refuse = false;
  std::vector<Ping> pings;
  std::size_t answeredCount = 0;
};

class QelXmppConnectivityMonitorTest : public qel::test::OsRuntimeTest {
 protected:
  void SetUp() override {
    OsRuntimeTest::SetUp();
    ASSERT_TRUE(QelXmppInitialize());
    ASSERT_NE(QelTimerManagerConstruct(&manager_, 4, 1, allocator_), nullptr);
    QelTimerManagerSetClock(&manager_, &ReadClock, &clock_);
    channel_.clock = &clock_;
    ASSERT_NE(QelXmppConnectivityMonitorConstruct(&monitor_, "conf.example.org", {&MonitorFakeChannel::kOps, &channel_},
                                                  &manager_, &OnAvailability, this, allocator_),
              nullptr);
  }
  void TearDown() override {
    QelXmppConnectivityMonitorDestruct(&monitor_);
    QelTimerManagerDestruct(&manager_);
    QelXmppUninitialize();
    OsRuntimeTest::TearDown();
  }

  static QelTime ReadClock(void* data) { return *static_cast<QelTime*>(data); }
  static void OnAvailability(QelXmppConnectivityMonitor*, void* data, QelInt availability) {
    static_cast<QelXmppConnectivityMonitorTest*>(data)->reports_.push_back(availability);
  }
  // Moves the clock on and runs what fell due.
  void Advance(QelTime delta) {
    clock_ += delta;
    QelTimerManagerExecute(&manager_, 0);
  }
  std::vector<QelTime> PingTimes() const {
    std::vector<QelTime> times;
    for (const auto& ping : channel_.pings) times.push_back(ping.sentAt);
    return times;
  }

  qel::test::CountingAllocator allocator_;
  QelTimerManager manager_;
  QelTime clock_ = 1000 * kMonitorSecond;
  MonitorFakeChannel channel_;
  QelXmppConnectivityMonitor monitor_;
  std::vector<QelInt> reports_;
};

TEST_F(QelXmppConnectivityMonitorTest, StartNeedsASteadyPeriodAbove30Nanoseconds) {
  EXPECT_FALSE(QelXmppConnectivityMonitorStart(&monitor_, 10, 30));
  EXPECT_FALSE(monitor_.started);
  EXPECT_TRUE(QelXmppConnectivityMonitorStart(&monitor_, 10, 31));
  EXPECT_TRUE(QelXmppConnectivityMonitorStart(&monitor_, 99, 999));
  EXPECT_EQ(monitor_.steadyPeriod, 31);
  EXPECT_EQ(monitor_.retryPeriod, 10);
  Advance(31);
  EXPECT_EQ(channel_.pings.size(), 1u);
}

TEST_F(QelXmppConnectivityMonitorTest, FailedPingsBackOffFromTwiceTheRetryPeriodToTheSteadyPeriod) {
  const QelTime retry = kMonitorSecond;
  const QelTime steady = 10 * kMonitorSecond;
  ASSERT_TRUE(QelXmppConnectivityMonitorStart(&monitor_, retry, steady));
  const QelTime start = clock_;
  Advance(steady);
  channel_.Answer(false);
  EXPECT_EQ(reports_, std::vector<QelInt>{QEL_XMPPAVAILABILITY_Unavailable});
  // 2R, 4R, 8R, then never more than S apart while the pings keep failing.
  for (QelTime gap : {2 * retry, 4 * retry, 8 * retry, steady, steady}) {
    Advance(gap - 1);
    const std::size_t before = channel_.pings.size();
    Advance(1);
    ASSERT_EQ(channel_.pings.size(), before + 1) << gap;
    channel_.Answer(gap == 4 * retry, gap == 4 * retry);  // timed out, or answered with an error
  }
  const QelTime s = steady, r = retry;
  EXPECT_EQ(PingTimes(), (std::vector<QelTime>{start + s, start + s + 2 * r, start + s + 6 * r, start + s + 14 * r,
                                               start + 2 * s + 14 * r, start + 3 * s + 14 * r}));
  EXPECT_EQ(reports_, std::vector<QelInt>{QEL_XMPPAVAILABILITY_Unavailable});
  Advance(steady);
  channel_.Answer(true);
  EXPECT_EQ(reports_, (std::vector<QelInt>{QEL_XMPPAVAILABILITY_Unavailable, QEL_XMPPAVAILABILITY_Available}));
}

TEST_F(QelXmppConnectivityMonitorTest, TwoErrorsInARowMarkUnavailableOnce) {
  ASSERT_TRUE(QelXmppConnectivityMonitorStart(&monitor_, kMonitorSecond, 10 * kMonitorSecond));
  const struct {
    QelInt status;
    std::vector<QelInt> reports;
  } steps[] = {
      {QEL_XMPPCONNECTIVITY_Error, {}},
      {QEL_XMPPCONNECTIVITY_Success, {}},
      {QEL_XMPPCONNECTIVITY_Error, {}},
      {QEL_XMPPCONNECTIVITY_Error, {QEL_XMPPAVAILABILITY_Unavailable}},
      {QEL_XMPPCONNECTIVITY_Error, {QEL_XMPPAVAILABILITY_Unavailable}},
      {7, {QEL_XMPPAVAILABILITY_Unavailable}},
      {QEL_XMPPCONNECTIVITY_Success, {QEL_XMPPAVAILABILITY_Unavailable, QEL_XMPPAVAILABILITY_Available}},
  };
  for (const auto& step : steps) {
    EXPECT_TRUE(QelXmppConnectivityMonitorUpdate(&monitor_, step.status));
    EXPECT_EQ(reports_, step.reports) << step.status;
  }
  // Marking unavailable pings after the retry period; the success put it back to steady.
  EXPECT_EQ(monitor_.currentPeriod, 10 * kMonitorSecond);
}

TEST_F(QelXmppConnectivityMonitorTest, SuccessPostponesThePingAndAnUnansweredPingIsNotRepeated) {
  ASSERT_TRUE(QelXmppConnectivityMonitorStart(&monitor_, kMonitorSecond, 10 * kMonitorSecond));
  Advance(9 * kMonitorSecond);
  QelXmppConnectivityMonitorUpdate(&monitor_, QEL_XMPPCONNECTIVITY_Success);
  Advance(9 * kMonitorSecond);
  EXPECT_TRUE(channel_.pings.empty());
  Advance(kMonitorSecond);
  ASSERT_EQ(channel_.pings.size(), 1u);
  // Traffic re-arms the timer while the ping is still unanswered: no second ping.
  QelXmppConnectivityMonitorUpdate(&monitor_, QEL_XMPPCONNECTIVITY_Success);
  Advance(10 * kMonitorSecond);
  EXPECT_EQ(channel_.pings.size(), 1u);
  channel_.Answer(true);
  Advance(10 * kMonitorSecond);
  EXPECT_EQ(channel_.pings.size(), 2u);
}

TEST_F(QelXmppConnectivityMonitorTest, AFailedSendWaitsForTheNextUpdate) {
  ASSERT_TRUE(QelXmppConnectivityMonitorStart(&monitor_, kMonitorSecond, 10 * kMonitorSecond));
  channel_.refuse = true;
  Advance(10 * kMonitorSecond);
  Advance(100 * kMonitorSecond);
  EXPECT_FALSE(monitor_.pingOutstanding);
  channel_.refuse = false;
  EXPECT_TRUE(channel_.pings.empty());
  QelXmppConnectivityMonitorUpdate(&monitor_, QEL_XMPPCONNECTIVITY_Success);
  Advance(10 * kMonitorSecond);
  EXPECT_EQ(channel_.pings.size(), 1u);
}

TEST_F(QelXmppConnectivityMonitorTest, UpdatesBeforeStartArmNothing) {
  QelXmppConnectivityMonitorUpdate(&monitor_, QEL_XMPPCONNECTIVITY_Success);
  QelXmppConnectivityMonitorUpdate(&monitor_, QEL_XMPPCONNECTIVITY_Error);
  QelXmppConnectivityMonitorUpdate(&monitor_, QEL_XMPPCONNECTIVITY_Error);
  Advance(kMonitorSecond);
  EXPECT_TRUE(channel_.pings.empty());
  EXPECT_TRUE(reports_.empty());
}

TEST(QelXmppAvailability, Names) {
  EXPECT_STREQ(QelXmppAvailabilityName(0), "available");
  EXPECT_STREQ(QelXmppAvailabilityName(1), "unavailable");
  EXPECT_STREQ(QelXmppAvailabilityName(2), "unknown");
}

}  // namespace
