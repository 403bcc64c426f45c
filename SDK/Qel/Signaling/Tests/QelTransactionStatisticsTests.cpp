// The round-trip estimator, the retransmission time-out and the heap of
// acknowledged responses' numbers.
#include "Signaling/QelSignaling.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

namespace {

constexpr QelTime kMs = 1000000;

class TransactionStatisticsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QelSignalingInitialize());
    QelTransactionStatisticsConstruct(&statistics_);
    QelProtocolStackConfigConstructUnreliable(&config_);
  }
  void TearDown() override { QelSignalingUninitialize(); }
  QelTransactionStatistics statistics_;
  QelProtocolStackConfig config_;
};

TEST_F(TransactionStatisticsTest, FirstSampleSetsAverageAndHalfDeviation) {
  QelTransactionStatisticsResponseReceived(&statistics_, true, 160 * kMs);
  EXPECT_EQ(statistics_.roundTripAverage, 160 * kMs);
  EXPECT_EQ(statistics_.roundTripDeviation, 80 * kMs);
  QelTransactionStatisticsResponseReceived(&statistics_, true, 160 * kMs);
  EXPECT_EQ(statistics_.roundTripAverage, 160 * kMs);
  EXPECT_EQ(statistics_.roundTripDeviation, 70 * kMs);  // 7/16 of the sample
  EXPECT_EQ(statistics_.responsesReceived, 2u);
}

TEST_F(TransactionStatisticsTest, UnsampledResponseOnlyCounts) {
  QelTransactionStatisticsResponseReceived(&statistics_, false, 500 * kMs);
  EXPECT_EQ(statistics_.responsesReceived, 1u);
  EXPECT_FALSE(statistics_.estimatorStarted);
  EXPECT_EQ(statistics_.roundTripAverage, 0);
}

TEST_F(TransactionStatisticsTest, FreshEntityWaitsInitialEstimate) {
  EXPECT_EQ(QelTransactionStatisticsGetRetransTimeout(&statistics_, &config_, true), 2000 * kMs);
}

TEST_F(TransactionStatisticsTest, RetransmissionBaseFollowsRandomByte) {
  struct Case {
    QelUint8 randomByte;
    QelTime expected;
  } cases[] = {{0, 2000 * kMs}, {255, 4000 * kMs}, {51, 2400 * kMs}};
  for (const Case& c : cases) {
    QelTransactionStatisticsConstruct(&statistics_);
    QelTransactionStatisticsGetRetransTimeoutWith(&statistics_, &config_, true, 0);
    EXPECT_EQ(QelTransactionStatisticsGetRetransTimeoutWith(&statistics_, &config_, false, c.randomByte), c.expected)
        << int(c.randomByte);
    EXPECT_EQ(statistics_.roundTripAverage, 4000 * kMs);
  }
}

TEST_F(TransactionStatisticsTest, TimeoutStaysWithinClamps) {
  QelTransactionStatisticsResponseReceived(&statistics_, true, 1 * kMs);
  EXPECT_EQ(QelTransactionStatisticsGetRetransTimeout(&statistics_, &config_, true), 20 * kMs);
  QelTransactionStatisticsConstruct(&statistics_);
  QelTransactionStatisticsResponseReceived(&statistics_, true, 4000 * kMs);
  EXPECT_EQ(QelTransactionStatisticsGetRetransTimeout(&statistics_, &config_, true), 5000 * kMs);
}

TEST_F(TransactionStatisticsTest, DoublingStopsAtSixtySeconds) {
  QelTransactionStatisticsGetRetransTimeoutWith(&statistics_, &config_, true, 0);
  for (int i = 0; i < 10; ++i) QelTransactionStatisticsGetRetransTimeoutWith(&statistics_, &config_, false, 255);
  EXPECT_EQ(statistics_.roundTripAverage, QEL_TRANSACTIONSTATISTICS_MAX_ESTIMATE);
}

TEST(ProtocolStackConfigTest, DefaultSetsDifferWhereDatagramsNeedIt) {
  QelProtocolStackConfig reliable;
  QelProtocolStackConfig unreliable;
  QelProtocolStackConfigConstructReliable(&reliable);
  QelProtocolStackConfigConstructUnreliable(&unreliable);
  EXPECT_EQ(reliable.maxRetransmissions, 0u);
  EXPECT_EQ(reliable.responseRetention, 0);
  EXPECT_EQ(reliable.maxPacketSize, 0xFFFFFFFFu);
  EXPECT_EQ(unreliable.maxRetransmissions, 3u);
  EXPECT_EQ(unreliable.retransmissionWindow, 20000 * kMs);
  EXPECT_EQ(unreliable.responseRetention, 30000 * kMs);
  EXPECT_EQ(unreliable.maxPacketSize, 65536u);
  for (const QelProtocolStackConfig* config : {&reliable, &unreliable}) {
    EXPECT_EQ(config->requestTimeout, 30000 * kMs);
    EXPECT_EQ(config->applicationResponseTimeout, 29000 * kMs);
    EXPECT_EQ(config->packetCoalescingDelay, 20 * kMs);
    EXPECT_EQ(config->maxTransactionsPerPacket, 16u);
  }
}

TEST(AckedResponseHeapTest, TopIsEarliestAfterPushesAndRemovals) {
  qel::test::CountingAllocator heap;
  QelVector_QelAckedResponse entries;
  QelVector_QelAckedResponseConstructDefault(&entries, heap);
  const QelTime expiries[] = {50, 10, 40, 10, 30, 20, 60};
  for (QelUint i = 0; i < 7; ++i) {
    const QelAckedResponse entry{i, expiries[i]};
    ASSERT_TRUE(QelVector_QelAckedResponseHeapPush(&entries, &entry));
    ASSERT_TRUE(QelVector_QelAckedResponseIsHeap(&entries, 0));
  }
  EXPECT_EQ(QelVector_QelAckedResponseHeapTop(&entries)->number, 1u);  // the earlier of two equal expiries
  QelVector_QelAckedResponseHeapRemove(&entries, 3);
  EXPECT_TRUE(QelVector_QelAckedResponseIsHeap(&entries, 0));
  QelTime last = 0;
  while (QelVector_QelAckedResponseHeapTop(&entries) != nullptr) {
    EXPECT_GE(QelVector_QelAckedResponseHeapTop(&entries)->expiry, last);
    last = QelVector_QelAckedResponseHeapTop(&entries)->expiry;
    QelVector_QelAckedResponseHeapRemove(&entries, 0);
    EXPECT_TRUE(QelVector_QelAckedResponseIsHeap(&entries, 0));
  }
  QelVector_QelAckedResponseDestruct(&entries);
}

}  // namespace
