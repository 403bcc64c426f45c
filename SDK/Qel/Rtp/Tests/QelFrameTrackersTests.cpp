// The frame-rate tracker over frame traces, and the frame history tracker's
// look-ups and clean-ups.
#include "Rtp/Tests/QelRateTestSupport.h"

#include "Rtp/QelFrameTrackers.h"

namespace {

using namespace qel::test;

class FrameRateTrackerTest : public RateTest {
 protected:
  CountingAllocator allocator;
  QelFrameRateTracker tracker{};

  void SetUp() override {
    RateTest::SetUp();
    ASSERT_NE(nullptr, QelFrameRateTrackerConstruct(&tracker, allocator));
  }
  void TearDown() override {
    QelFrameRateTrackerDestruct(&tracker);
    allocator.ExpectNoLeaks();
    RateTest::TearDown();
  }
};

TEST_F(FrameRateTrackerTest, ThirtyFramesASecond) {
  for (QelUint i = 0; i < 30; ++i) ASSERT_TRUE(QelFrameRateTrackerUpdateWithTime(&tracker, i, kS + i * 33 * kMs));
  EXPECT_EQ(30u, QelFrameRateTrackerGetFrameRate(&tracker, 2 * kS));
  EXPECT_EQ(29u, QelFrameRateTrackerGetFrameRate(&tracker, 2 * kS + 10 * kMs));  // the first frame left
  EXPECT_EQ(0u, QelFrameRateTrackerGetFrameRate(&tracker, kS + 29 * 33 * kMs + 1100 * kMs));
  EXPECT_EQ(0u, tracker.count);
}

TEST_F(FrameRateTrackerTest, SameFrameCountsOnce) {
  ASSERT_TRUE(QelFrameRateTrackerUpdateWithTime(&tracker, 7, kS));
  ASSERT_TRUE(QelFrameRateTrackerUpdateWithTime(&tracker, 7, kS + kMs));
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Debug, "FrameRate Buffer update: frame \\[7] was found in the buffer, not added"));
  EXPECT_EQ(1u, QelFrameRateTrackerGetFrameRate(&tracker, kS + kMs));
}

TEST_F(FrameRateTrackerTest, RingKeepsTheNewest120) {
  for (QelUint i = 0; i < 200; ++i) ASSERT_TRUE(QelFrameRateTrackerUpdateWithTime(&tracker, i, kS + i * kMs));
  EXPECT_EQ(120u, QelFrameRateTrackerGetFrameRate(&tracker, kS + 200 * kMs));
  QelFrameRateTrackerEntry entry;
  EXPECT_FALSE(QelFrameRateTrackerFindFrame(&tracker, 79, &entry));
  EXPECT_TRUE(QelFrameRateTrackerFindFrame(&tracker, 80, &entry));
}

TEST_F(FrameRateTrackerTest, WithoutRingNothingIsCounted) {
  QelFrameRateTrackerFree(&tracker);
  EXPECT_FALSE(QelFrameRateTrackerUpdateWithTime(&tracker, 1, kS));
  EXPECT_EQ(0u, QelFrameRateTrackerGetFrameRate(&tracker, kS));
  EXPECT_TRUE(QelFrameRateTrackerAllocate(&tracker));
  EXPECT_FALSE(QelFrameRateTrackerAllocate(&tracker));
  QelFrameRateTracker copy;
  ASSERT_TRUE(QelFrameRateTrackerUpdateWithTime(&tracker, 1, kS));
  ASSERT_NE(nullptr, QelFrameRateTrackerConstructCopy(&copy, &tracker));
  EXPECT_EQ(1u, QelFrameRateTrackerGetFrameRate(&copy, kS));
  QelFrameRateTrackerDestruct(&copy);
}

class FrameHistoryTrackerTest : public RateTest {
 protected:
  CountingAllocator allocator;
  QelFrameHistoryTracker tracker{};
  QelUint8 record[QEL_FRAMEHISTORY_RECORD_BYTES] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};

  void SetUp() override {
    RateTest::SetUp();
    ASSERT_NE(nullptr, QelFrameHistoryTrackerConstruct(&tracker, allocator));
  }
  void TearDown() override {
    QelFrameHistoryTrackerDestruct(&tracker);
    allocator.ExpectNoLeaks();
    RateTest::TearDown();
  }
};

TEST_F(FrameHistoryTrackerTest, FoundAfterTwoSecondsGoneAfterACleanUpPast2500ms) {
  ASSERT_TRUE(QelFrameHistoryTrackerAddFrame(&tracker, 5, 1, record, 10 * kS));
  QelUint8 out[QEL_FRAMEHISTORY_RECORD_BYTES] = {};
  EXPECT_TRUE(QelFrameHistoryTrackerHasFrame(&tracker, 5, 1, out, 12 * kS));
  EXPECT_EQ(0, std::memcmp(record, out, sizeof out));
  EXPECT_FALSE(QelFrameHistoryTrackerHasFrame(&tracker, 5, 2, out, 12 * kS));
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Debug, "frame 5:2 NOT found if the Frame history tracker"));
  // The clean-up at 12 s kept it; the next may run a second later.
  EXPECT_TRUE(QelFrameHistoryTrackerHasFrame(&tracker, 5, 1, out, 12 * kS + 600 * kMs));
  EXPECT_FALSE(QelFrameHistoryTrackerHasFrame(&tracker, 5, 1, out, 13 * kS));
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Debug, "Removing outdated frame 5:1 from Frame tracker"));
}

TEST_F(FrameHistoryTrackerTest, SeveralSubNumbersPerFrameAndFirstRecordKept) {
  QelUint8 other[QEL_FRAMEHISTORY_RECORD_BYTES] = {};
  ASSERT_TRUE(QelFrameHistoryTrackerAddFrame(&tracker, 5, 1, record, kS));
  ASSERT_TRUE(QelFrameHistoryTrackerAddFrame(&tracker, 5, 2, other, kS));
  ASSERT_TRUE(QelFrameHistoryTrackerAddFrame(&tracker, 5, 1, other, kS));
  EXPECT_TRUE(Logged(QEL_LOGLEVEL_Debug, "frame 5:1 already in Frame tracker, not added"));
  QelFrameHistoryEntry entry;
  ASSERT_TRUE(QelFrameHistoryTrackerLookUp(&tracker, 5, 1, &entry, kS));
  EXPECT_EQ(1, entry.record[0]);
  EXPECT_EQ(2u, tracker.map.size);
}

TEST_F(FrameHistoryTrackerTest, CopyAndAssign) {
  for (QelUint i = 0; i < 500; ++i) ASSERT_TRUE(QelFrameHistoryTrackerAddFrame(&tracker, i, 0, record, kS));
  QelFrameHistoryTracker copy;
  ASSERT_NE(nullptr, QelFrameHistoryTrackerConstructCopy(&copy, &tracker));
  QelFrameHistoryEntry entry;
  EXPECT_TRUE(QelFrameHistoryTrackerLookUp(&copy, 499, 0, &entry, kS));
  QelFrameHistoryTracker other;
  ASSERT_NE(nullptr, QelFrameHistoryTrackerConstruct(&other, allocator));
  ASSERT_NE(nullptr, QelFrameHistoryTrackerAssign(&other, &copy));
  EXPECT_EQ(500u, other.map.size);
  QelFrameHistoryTrackerDestruct(&other);
  QelFrameHistoryTrackerDestruct(&copy);
}

}  // namespace
