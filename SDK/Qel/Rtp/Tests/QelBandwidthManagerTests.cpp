// The bandwidth manager: categories, source counts starting and stopping the
// shapers, forwarding, and the rate trackers with the closing flag.
#include "Rtp/Tests/QelRateShaperTestSupport.h"

#include "Rtp/QelBandwidthManager.h"

namespace {

using namespace qel::test;

class BandwidthManagerTest : public RateTest {
 protected:
  CountingAllocator allocator;
  QelTimerManager timers{};
  QelBandwidthManager manager{};
  QelRateShaperConfig configs[3] = {InteractiveVideoConfig(0), InteractiveVideoConfig(), InteractiveVideoConfig(4000)};

  void SetUp() override {
    RateTest::SetUp();
    ASSERT_NE(nullptr, QelTimerManagerConstruct(&timers, 16, 1, allocator));
    configs[2].feedDrop = true;
    ASSERT_NE(nullptr, QelBandwidthManagerConstruct(&manager, allocator, &timers, this, &Send, &Drop, configs));
  }
  void TearDown() override {
    QelBandwidthManagerDestruct(&manager);
    QelTimerManagerDestruct(&timers);
    allocator.ExpectNoLeaks();
    RateTest::TearDown();
  }
  static QelBool Send(void*, void*, QelUint, QelUint) { return true; }
  static void Drop(void*, void*) {}
};

TEST_F(BandwidthManagerTest, CategoryOfSourceType) {
  EXPECT_EQ(0u, QelBandwidthManagerGetCategoryIndex(QEL_SOURCETYPE_InteractiveAudio));
  EXPECT_EQ(1u, QelBandwidthManagerGetCategoryIndex(QEL_SOURCETYPE_InteractiveVideo));
  EXPECT_EQ(2u, QelBandwidthManagerGetCategoryIndex(QEL_SOURCETYPE_NoninteractiveVideo));
  EXPECT_EQ(3u, QelBandwidthManagerGetCategoryIndex(QEL_SOURCETYPE_NoninteractiveAudio));
}

TEST_F(BandwidthManagerTest, ShapersAreNamedByCategory) {
  EXPECT_STREQ("[L]", QelBandwidthManagerGetShaperName(&manager, 1));
  EXPECT_STREQ("[H]", QelBandwidthManagerGetShaperName(&manager, 2));
  QelBandwidthManagerSetShaperName(&manager, "Int-Video", 1);
  EXPECT_STREQ("[L] Int-Video : ", QelBandwidthManagerGetShaperName(&manager, 1));
  EXPECT_TRUE(QelBandwidthManagerHasShaperName(&manager, 1));
  EXPECT_EQ(&manager.categories[2].shaper,
            reinterpret_cast<QelRateShaper*>(QelBandwidthManagerGetCategory(&manager, 2)));
}

TEST_F(BandwidthManagerTest, FirstSourceRestartsShaperLastSourceStopsIt) {
  QelRateShaper* shaper = &manager.categories[1].shaper;
  QelBandwidthManagerStop(&manager, 1);
  EXPECT_FALSE(QelRateShaperIsRunning(shaper));
  QelBandwidthManagerIncrementCount(&manager, 1, 2);
  EXPECT_TRUE(QelRateShaperIsRunning(shaper));
  EXPECT_EQ(8u, QelRateShaperGetDropLevel(shaper));
  shaper->dropLevel = 5;
  QelBandwidthManagerIncrementCount(&manager, 1, 1);
  EXPECT_EQ(5u, QelRateShaperGetDropLevel(shaper));  // later sources leave it running as it was
  QelBandwidthManagerDecrementCount(&manager, 1, 2);
  EXPECT_TRUE(QelRateShaperIsRunning(shaper));
  QelBandwidthManagerDecrementCount(&manager, 1, 1);
  EXPECT_FALSE(QelRateShaperIsRunning(shaper));
}

TEST_F(BandwidthManagerTest, DecrementBelowZeroWarnsAndStaysZero) {
  QelBandwidthManagerIncrementCount(&manager, 2, 1);
  QelBandwidthManagerDecrementCount(&manager, 2, 3);
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Warning, "Source count mismatch: count 1, num 3"));
  EXPECT_EQ(0u, QelBandwidthManagerGetCount(&manager, 2));
  QelBandwidthManagerDecrementCount(&manager, 2, 1);
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Warning, "Source count mismatch: count 0, num 1"));
  EXPECT_FALSE(QelRateShaperIsRunning(&manager.categories[2].shaper));
}

TEST_F(BandwidthManagerTest, AudioCategoryHasNoShaperButWorkingTrackers) {
  EXPECT_FALSE(QelBandwidthManagerFeed(&manager, 0, nullptr, 100, 1, 1, QEL_RATESHAPERQUEUE_Normal, 1, 1));
  QelBandwidthManagerUpdateRate(&manager, 0, 3, 1000, kS);
  EXPECT_EQ(1000u, QelBandwidthManagerGetRate(&manager, 0, 3, kS));
}

TEST_F(BandwidthManagerTest, FeedsReachTheCategoryShaper) {
  QelBandwidthManagerSetAvailableBandwidth(&manager, 1, 0);
  EXPECT_EQ(0u, QelBandwidthManagerGetAvailableBandwidth(&manager, 1));
  int packet = 0;
  EXPECT_TRUE(QelBandwidthManagerFeed(&manager, 1, &packet, 100, 1, 1, QEL_RATESHAPERQUEUE_Normal, 3, 9));
  EXPECT_EQ(1u, QelRateShaperGetQueueLength(&manager.categories[1].shaper, QEL_RATESHAPERQUEUE_Normal));
  EXPECT_EQ(1u, QelBandwidthManagerRemoveSourcePackets(&manager, 1, 9, 0, 0));
  QelBandwidthManagerFlush(&manager, 1);
}

TEST_F(BandwidthManagerTest, OutOfRangeUsesOverallTrackerAndClosingSilencesTrackers) {
  QelBandwidthManagerUpdateRate(&manager, 3, 0, 500, kS);
  QelBandwidthManagerUpdateRate(&manager, 1, 6, 700, kS);
  EXPECT_EQ(1200u, QelBandwidthManagerGetRate(&manager, 0, 6, kS));
  EXPECT_EQ(&manager.overallTracker, QelBandwidthManagerGetRateTracker(&manager, 5, 0));
  QelBandwidthManagerSetClosing(&manager, true);
  QelBandwidthManagerUpdateRate(&manager, 3, 0, 500, kS);
  EXPECT_EQ(0u, QelBandwidthManagerGetRate(&manager, 3, 0, kS));
  EXPECT_EQ(nullptr, QelBandwidthManagerGetRateTracker(&manager, 1, 1));
  QelBandwidthManagerSetClosing(&manager, false);
  EXPECT_EQ(1200u, QelBandwidthManagerGetRate(&manager, 3, 0, kS));
}

TEST_F(BandwidthManagerTest, FailedCategoryUndoesTheOthers) {
  RefusingAllocator refusing;
  QelBandwidthManager other{};
  // Categories 1 and 2 each need three rings; refuse the fourth ring.
  refusing.RefuseRequest(4);
  EXPECT_EQ(nullptr, QelBandwidthManagerConstruct(&other, refusing, &timers, this, &Send, &Drop, configs));
  refusing.ExpectNoLeaks();
}

}  // namespace
