#include "MediaSession/QelClientMediaSession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

QelBandwidthReallocationSnapshot SnapshotOfDistinctValues(QelUint base) {
  QelBandwidthReallocationSnapshot s;
  QelBandwidthReallocationSnapshotConstruct(
      &s, base + 1, base + 2, base + 3, base + 4, base + 5, base + 6, base + 7, base + 8, base + 9, base + 10,
      base + 11, base + 12, base + 13, base + 14, base + 15, base + 16, base + 17, base + 18, base + 19, base + 20,
      base + 21, base + 22, base + 23, base + 24, base + 25, base + 26, base + 27, base + 28);
  return s;
}

TEST(BandwidthReallocationSnapshot, EachValueLandsInItsOwnPlace) {
  const QelBandwidthReallocationSnapshot s = SnapshotOfDistinctValues(10000);
  char text[QEL_BANDWIDTHREALLOCATIONSNAPSHOT_TEXT_SIZE];
  EXPECT_EQ(std::string("\nAudio       : tx-br 10001, alloc 10002, enc-br 10003 (tar 10004, max 10005), sources 10006"
                        "\nIntVideo    : tx-br 10007, alloc 10008, enc-br 10009 (tar 10010, max 10011), "
                        "sources 10012, delay 10013"
                        "\nNonintVideo : tx-br 10014, alloc 10015, enc-br 10016 (tar 10017, max 10018), "
                        "sources 10019, delay 10020 (prosp 10021), quality 10022"
                        "\nTotal       : tx-br 10023, alloc 10024, enc-br 10025, maxBw 10026, remoteBw 10027, "
                        "availBw  10028"),
            QelBandwidthReallocationSnapshotFormat(&s, text, sizeof text));
  // Fields grouped by kind, one value per category.
  EXPECT_EQ(10007u, s.transmitBitRate[1]);
  EXPECT_EQ(10019u, s.sourceCount[2]);
  EXPECT_EQ(10013u, s.interactiveVideoDelay);
  EXPECT_EQ(10028u, s.availableBandwidth);
}

TEST(BandwidthReallocationSnapshot, TheWidestValuesFitTheTextSize) {
  const QelBandwidthReallocationSnapshot s = SnapshotOfDistinctValues(0xFFFFFFFFu - 28);
  char text[QEL_BANDWIDTHREALLOCATIONSNAPSHOT_TEXT_SIZE];
  const std::string formatted = QelBandwidthReallocationSnapshotFormat(&s, text, sizeof text);
  EXPECT_NE(std::string::npos, formatted.find("availBw 4294967295"));
  char small[8];
  EXPECT_EQ(std::string("\nAudio "), QelBandwidthReallocationSnapshotFormat(&s, small, sizeof small));
}

TEST(BandwidthReallocationHistory, KeepsTheLastTenOldestFirst) {
  QelBandwidthReallocationHistory history;
  QelBandwidthReallocationHistoryConstruct(&history);
  EXPECT_EQ(nullptr, QelBandwidthReallocationHistoryAt(&history, 0));
  for (QelUint i = 0; i < 13; ++i) {
    const QelBandwidthReallocationSnapshot s = SnapshotOfDistinctValues(i * 100);
    QelBandwidthReallocationHistoryAdd(&history, &s);
  }
  for (QelUint i = 0; i < QEL_BANDWIDTHREALLOCATION_HISTORY; ++i) {
    const QelBandwidthReallocationSnapshot* s = QelBandwidthReallocationHistoryAt(&history, i);
    ASSERT_NE(nullptr, s);
    EXPECT_EQ((i + 3) * 100 + 1, s->transmitBitRate[0]);
  }
  EXPECT_EQ(nullptr, QelBandwidthReallocationHistoryAt(&history, QEL_BANDWIDTHREALLOCATION_HISTORY));
}

}  // namespace

namespace {

struct ReallocationClaimFixture : ::testing::Test {
  void SetUp() override { QelBandwidthReallocationHistoryResetClaim(); }
  void TearDown() override { QelBandwidthReallocationHistoryResetClaim(); }
};

TEST_F(ReallocationClaimFixture, OneRecordPerHalfSecond) {
  const struct {
    QelTime now;
    bool claimed;
  } steps[] = {{1000, true}, {1000 + 499999999, false}, {1000 + 500000000, true}, {1000 + 600000000, false}};
  for (const auto& step : steps) EXPECT_EQ(step.claimed, QelBandwidthReallocationHistoryClaim(step.now)) << step.now;
}

// Reallocations of several sessions run on several threads at once; the
// process-wide time of the last record used to be read and written without
// synchronisation, so two could both record (or a torn time block all).
TEST_F(ReallocationClaimFixture, OfConcurrentClaimsInOneIntervalExactlyOneWins) {
  for (int round = 0; round < 50; ++round) {
    const QelTime now = (round + 1) * 2 * QEL_BANDWIDTHREALLOCATION_HISTORY_INTERVAL;
    std::atomic<int> wins{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
      threads.emplace_back([&wins, now, t] {
        if (QelBandwidthReallocationHistoryClaim(now + t)) ++wins;
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(1, wins.load()) << round;
  }
}

}  // namespace
