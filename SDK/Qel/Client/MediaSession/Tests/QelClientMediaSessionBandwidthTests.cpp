// Dividing the send bandwidth among the categories and the senders.
#include "MediaSession/Tests/QelSessionPairParts.h"

#include <gtest/gtest.h>

namespace {

using qel::test::TestSession;

TEST(ClientMediaSessionDelayPercent, FollowsItsCurve) {
  const struct {
    QelUint delay;
    QelUint percent;
  } cases[] = {{0, 5}, {19, 5}, {20, 10}, {350, 35}, {500, 50}, {750, 67}, {1000, 100}, {5000, 100}};
  for (const auto& c : cases) EXPECT_EQ(c.percent, QelClientMediaSessionDelayPercent(c.delay)) << c.delay;
}

class ClientMediaSessionBandwidth : public qel::test::SessionPairTest {
 protected:
  // Alice on her own line, looped back to herself so that her senders may encode.
  void SetUp() override {
    qel::test::SessionPairTest::SetUp();
    alice = std::make_unique<TestSession>("alice", false, &registry, srtp, timers, QelAllocatorGetDefault());
    ASSERT_TRUE(alice->SetLines(transport, {QEL_MEDIATYPE_Audio, QEL_MEDIATYPE_Video}));
    ASSERT_TRUE(alice->Gather());
    ASSERT_TRUE(alice->ConnectTo(*alice));
    QelTimerStop(&alice->get()->reallocationTimer);  // every reallocation here is the test's
  }
  void TearDown() override {
    alice.reset();
    qel::test::SessionPairTest::TearDown();
  }
  QelUint ShaperRate(QelUint category) {
    return QelBandwidthManagerGetAvailableBandwidth(&alice->get()->bandwidthManager, category);
  }
  QelClientSender* Sender(QelUint ssrc) {
    auto* node = QelUnordered_QelUint__QelClientSenderPtrFind(&alice->get()->localSsrcs, &ssrc);
    return node->element.second;
  }
  std::unique_ptr<TestSession> alice;
};

// Below the interactive range's minimum the two video categories split the
// bandwidth one fifth to four fifths.
TEST_F(ClientMediaSessionBandwidth, ScarceVideoBandwidthIsSplitOneToFour) {
  ASSERT_TRUE(alice->SendSource("cam", QEL_SOURCETYPE_InteractiveVideo, 0x10, 0));
  ASSERT_TRUE(alice->SendSource("screen", QEL_SOURCETYPE_NoninteractiveVideo, 0x20, 0));
  QelClientMediaSessionSetMaxSendBandwidth(alice->get(), 40000);  // the fake encoder's minimum is 50000
  EXPECT_EQ(32000u, ShaperRate(1));
  EXPECT_EQ(8000u, ShaperRate(2));
}

TEST_F(ClientMediaSessionBandwidth, NoBandwidthChangesNothing) {
  ASSERT_TRUE(alice->SendSource("cam", QEL_SOURCETYPE_InteractiveVideo, 0x10, 0));
  const QelUint rate = ShaperRate(1);
  const QelUint target = QelClientMediaSessionGetTargetBitRate(alice->get(), 1);
  EXPECT_NE(0u, target);
  QelClientMediaSessionSetRemoteMaxBandwidth(alice->get(), 0);
  QelClientMediaSessionReallocateBandwidth(alice->get());
  EXPECT_EQ(rate, ShaperRate(1));
  EXPECT_EQ(target, QelClientMediaSessionGetTargetBitRate(alice->get(), 1));
}

// The interactive shaper tolerates three frame intervals of queueing (at most
// 250 ms): its drop levels follow the camera's sent frame rate.
TEST_F(ClientMediaSessionBandwidth, InteractiveDelayLimitFollowsTheFrameRate) {
  struct Case {
    QelUint fps;
    QelUint topLevel;  // the shaper's last drop level: 100 % of the limit
  };
  const Case cases[] = {{30, 99}, {12, 249}, {5, 250}};
  ASSERT_TRUE(alice->SendSource("cam", QEL_SOURCETYPE_InteractiveVideo, 0x10, 0));
  QelRateShaper* shaper = &alice->get()->bandwidthManager.categories[1].shaper;
  QelUint frame = 0;
  for (const Case& c : cases) {
    QelFrameRateTracker* sent = &Sender(0x10)->frameRate;
    QelFrameRateTrackerFree(sent);  // the last case's frames are forgotten
    ASSERT_TRUE(QelFrameRateTrackerAllocate(sent));
    const QelTime now = QelTimeGetCurrentMonotonicTime();
    const QelTime interval = 1000000000 / c.fps;
    for (QelUint i = 0; i < c.fps; ++i) {
      const QelTime at = now - 990000000 + static_cast<QelTime>(i) * interval;
      ASSERT_TRUE(QelFrameRateTrackerUpdateWithTime(sent, ++frame, at));
    }
    QelClientMediaSessionReallocateBandwidth(alice->get());
    EXPECT_EQ(c.topLevel, QelRateShaperGetDropThreshold(shaper, 7)) << c.fps << " fps";
  }
}

// A target of 0 pauses the video encoders that are running, never audio.
TEST_F(ClientMediaSessionBandwidth, AudioIsNeverPaused) {
  ASSERT_TRUE(alice->SendSource("mic", QEL_SOURCETYPE_InteractiveAudio, 0x10, 0));
  ASSERT_TRUE(alice->SendSource("cam", QEL_SOURCETYPE_InteractiveVideo, 0x20, 0));
  ASSERT_EQ(QEL_CLIENTSENDERSTATUS_OK, alice->Encode("mic", QEL_SOURCETYPE_InteractiveAudio));
  ASSERT_EQ(QEL_CLIENTSENDERSTATUS_OK, alice->Encode("cam", QEL_SOURCETYPE_InteractiveVideo));
  QelClientMediaSessionSetTargetEncodeBitRate(alice->get(), 0, 0);
  QelClientMediaSessionSetTargetEncodeBitRate(alice->get(), 1, 0);
  EXPECT_FALSE(Sender(0x10)->paused);
  EXPECT_TRUE(Sender(0x20)->paused);
  EXPECT_EQ(QEL_CLIENTSENDERSTATUS_Paused, alice->Encode("cam", QEL_SOURCETYPE_InteractiveVideo));
  // Enough again: encoding resumes, at no more than the sender asks for.
  QelClientMediaSessionSetTargetEncodeBitRate(alice->get(), 1, 1000000);
  EXPECT_FALSE(Sender(0x20)->paused);
  EXPECT_EQ(500000u, Sender(0x20)->allocatedBitRate);
}

TEST_F(ClientMediaSessionBandwidth, CategoryStatisticsNameTheCategoryOfTheType) {
  ASSERT_TRUE(alice->SendSource("cam", QEL_SOURCETYPE_InteractiveVideo, 0x10, 0));
  QelClientMediaSessionCategoryStatistics statistics{};
  EXPECT_EQ(1u, QelClientMediaSessionGetCategoryStatistics(alice->get(), QEL_SOURCETYPE_InteractiveVideo, &statistics));
  EXPECT_EQ(QelClientMediaSessionGetTargetBitRate(alice->get(), 1), statistics.targetBitRate);
  EXPECT_NE(0u, statistics.targetBitRate);
  statistics.targetBitRate = 7;
  EXPECT_EQ(3u, QelClientMediaSessionGetCategoryStatistics(alice->get(), QEL_SOURCETYPE_InteractiveOther, &statistics));
  EXPECT_EQ(7u, statistics.targetBitRate);  // nothing written for category 3
}

// Two senders of a category share its target in proportion to their
// maxima, in whole percent: 62 and 37 of 400000.
TEST_F(ClientMediaSessionBandwidth, ACategoryTargetIsSharedAmongItsSenders) {
  ASSERT_TRUE(alice->SendSource("one", QEL_SOURCETYPE_InteractiveVideo, 0x10, 0));
  ASSERT_TRUE(alice->SendSource("two", QEL_SOURCETYPE_InteractiveVideo, 0x20, 0));
  QelString two;
  QelStringConstructCStr(&two, "two", QelAllocatorGetDefault());
  QelClientMediaSessionSetMaxEncodeBitRateSource(alice->get(), &two, 300000);  // the other prefers 500000
  QelStringDestruct(&two);
  QelClientMediaSessionSetTargetEncodeBitRate(alice->get(), 1, 400000);
  EXPECT_EQ(248000u, Sender(0x10)->allocatedBitRate);
  EXPECT_EQ(148000u, Sender(0x20)->allocatedBitRate);
}

}  // namespace
