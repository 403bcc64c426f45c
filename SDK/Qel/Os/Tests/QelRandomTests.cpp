#include "Crypto/QelCryptoModule.h"
#include "Crypto/QelCryptoSelfTests.h"
#include "Os/Private/QelRandomPrivate.h"
#include "Os/QelRandom.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

class QelRandomModule : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(QelRandomInitialize()); }
  void TearDown() override { QelRandomUninitialize(); }

  static QelUint Refills() { return QelRandomGetCtrDrbg_()->reseedCounter; }
};

TEST_F(QelRandomModule, PoolServesSmallRequestsAndBypassesForWholeParts) {
  std::vector<QelUint8> buffer(1234);
  ASSERT_TRUE(QelRandomGetBytes(buffer.data(), 500));  // whatever was left, this empties the pool
  ASSERT_EQ(QelRandomGetPoolUnserved_(), 0u);

  struct Step {
    QelSizeT request;
    QelUint generates;
    QelSizeT unservedAfter;
  } steps[] = {
      {0, 0, 0},                      // nothing asked, nothing consumed
      {1, 1, 499},                    // refill
      {4, 0, 495},                    // served from the pool
      {500, 1, 0},                    // through the pool: the 495 left are discarded
      {1234, 3, 266},                 // 500 + 500 directly, 234 from a refilled pool
      {300, 1, 200},                  // more than is left: refill
      {200, 0, 0},                    // exactly what is left
      {1, 1, 499},    {734, 1, 265},  // 500 directly, 234 still in the pool
  };
  for (const Step& step : steps) {
    const QelUint before = Refills();
    ASSERT_TRUE(QelRandomGetBytes(buffer.data(), step.request)) << step.request;
    EXPECT_EQ(Refills() - before, step.generates) << step.request;
    EXPECT_EQ(QelRandomGetPoolUnserved_(), step.unservedAfter) << step.request;
  }
}

TEST_F(QelRandomModule, ConsecutiveRequestsDiffer) {
  QelUint8 a[32], b[32];
  ASSERT_TRUE(QelRandomGetBytes(a, sizeof a));
  ASSERT_TRUE(QelRandomGetBytes(b, sizeof b));
  EXPECT_NE(0, std::memcmp(a, b, sizeof a));
}

TEST_F(QelRandomModule, FailedGeneratorEmptiesThePoolSoNothingMoreIsServed) {
  for (QelSizeT failingRequest : {QelSizeT{500}, QelSizeT{600}}) {
    QelUint8 buffer[600];
    ASSERT_TRUE(QelRandomGetBytes(buffer, 1));
    ASSERT_GT(QelRandomGetPoolUnserved_(), 0u);
    QelCtrDrbgDestruct(QelRandomGetCtrDrbg_());
    EXPECT_FALSE(QelRandomGetBytes(buffer, failingRequest));
    EXPECT_EQ(QelRandomGetPoolUnserved_(), 0u);
    EXPECT_FALSE(QelRandomGetBytes(buffer, 1));
    // A restart brings a new generator.
    QelRandomUninitialize();
    ASSERT_TRUE(QelRandomInitialize());
  }
}

TEST_F(QelRandomModule, SecureAndPseudoGeneratorsFill) {
  QelUint8 a[24] = {}, b[24] = {};
  const QelSizeT unserved = QelRandomGetPoolUnserved_();
  ASSERT_TRUE(QelRandomGeneratorGetBytes(QelRandomGetSecureGenerator(), a, sizeof a));
  if (unserved >= sizeof a) {
    EXPECT_EQ(QelRandomGetPoolUnserved_(), unserved - sizeof a);
  }
  ASSERT_TRUE(QelRandomGeneratorGetBytes(QelRandomGetPseudoGenerator(), b, sizeof b));
  EXPECT_NE(0, std::memcmp(a, b, sizeof a));
}

TEST_F(QelRandomModule, PseudoGeneratorNeedsItsSecureSeed) {
  QelUint8 drain[500];
  ASSERT_TRUE(QelRandomGetBytes(drain, sizeof drain));  // nothing left in the pool
  QelCtrDrbgDestruct(QelRandomGetCtrDrbg_());
  QelPseudoRandomGenerator pseudo;
  EXPECT_EQ(QelPseudoRandomGeneratorConstruct(&pseudo), nullptr);
  QelRandomUninitialize();
  ASSERT_TRUE(QelRandomInitialize());
  ASSERT_EQ(QelPseudoRandomGeneratorConstruct(&pseudo), &pseudo);
  QelPseudoRandomGeneratorDestruct(&pseudo);
}

TEST(QelRandom, FailedStartLeavesTheCountAtZeroAndALaterStartRetries) {
  int cryptoReferences = 0;
  for (; QelCryptoIsInitialized(); ++cryptoReferences) QelCryptoUninitialize();
  QelCryptoAlterKnownAnswer_(QelCryptoKnownAnswer_::CtrDrbg);
  EXPECT_FALSE(QelRandomInitialize());
  QelRandomUninitialize();  // at a count of 0: nothing to undo
  EXPECT_FALSE(QelCryptoIsInitialized());
  QelCryptoAlterKnownAnswer_(QelCryptoKnownAnswer_::None);
  ASSERT_TRUE(QelRandomInitialize());
  QelUint8 bytes[8];
  EXPECT_TRUE(QelRandomGetBytes(bytes, sizeof bytes));
  QelRandomUninitialize();
  EXPECT_FALSE(QelCryptoIsInitialized());
  for (int i = 0; i < cryptoReferences; ++i) ASSERT_TRUE(QelCryptoInitialize());
}

TEST(QelLcg, SequenceFromSeedZeroAndSeedLayout) {
  QelUint64 state = 0;
  EXPECT_EQ(QelLcgNext(&state), 0u);
  EXPECT_EQ(state, 0xBu);
  EXPECT_EQ(QelLcgNext(&state), 0u);
  EXPECT_EQ(state, (0xBULL * 0x5DEECE66DULL + 11) & 0xFFFFFFFFFFFFULL);

  QelLcgGenerator lcg;
  ASSERT_EQ(QelLcgGeneratorConstruct(&lcg, 0x89ABCDEF, 0xFFFF1234), &lcg);
  EXPECT_EQ(lcg.state, 0x123489ABCDEFULL);
  // The first value is bits 47 to 16 of the seed itself.
  QelUint64 copy = lcg.state;
  EXPECT_EQ(QelLcgNext(&copy), 0x123489ABu);
  QelLcgGeneratorDestruct(&lcg);
}

TEST(QelLcg, FillWritesLittleEndianWordsAndTheLowBytesOfOneMore) {
  QelLcgGenerator lcg;
  QelLcgGeneratorConstruct(&lcg, 0x13579BDF, 0x2468);
  QelUint64 reference = lcg.state;
  const QelUint first = QelLcgNext(&reference);
  const QelUint second = QelLcgNext(&reference);
  QelUint8 bytes[8];
  std::memset(bytes, 0xEE, sizeof bytes);
  ASSERT_TRUE(QelRandomGeneratorGetBytes(&lcg.generator, bytes, 6));
  const QelUint8 expected[8] = {QelUint8(first),
                                QelUint8(first >> 8),
                                QelUint8(first >> 16),
                                QelUint8(first >> 24),
                                QelUint8(second),
                                QelUint8(second >> 8),
                                0xEE,
                                0xEE};
  EXPECT_EQ(0, std::memcmp(bytes, expected, sizeof bytes));
  EXPECT_EQ(lcg.state, reference);  // ceil(6 / 4) values consumed
}

}  // namespace
