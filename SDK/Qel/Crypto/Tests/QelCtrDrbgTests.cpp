#include "Crypto/Private/QelCryptoEntropyPrivate.h"
#include "Crypto/QelCryptoEntropy.h"
#include "Crypto/QelCtrDrbg.h"
#include "Crypto/Tests/QelCryptoTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>

namespace {

using namespace qel::crypto::test;

bool IsWiped(const QelCtrDrbg& record) {
  QelCtrDrbg zero;
  std::memset(&zero, 0, sizeof zero);
  return std::memcmp(&record, &zero, sizeof record) == 0;
}

// A deterministic generator over fixed inputs.
struct Deterministic {
  Bytes entropy = Bytes(32, 0x11);
  Bytes nonce = Bytes(8, 0x22);
  QelCtrDrbg drbg;
  Deterministic() {
    EXPECT_NE(
        QelCtrDrbgConstructWithEntropy(&drbg, nullptr, 0, nonce.data(), nonce.size(), entropy.data(), entropy.size()),
        nullptr);
  }
  ~Deterministic() { QelCtrDrbgDestruct(&drbg); }
};

TEST(QelCtrDrbg, ConstructionPrimesTheContinuousTestAndCountsNonces) {
  const QelUint64 firstNonce = QelCryptoPeekNonce_();
  QelCtrDrbg first, second;
  ASSERT_NE(QelCtrDrbgConstruct(&first, nullptr, 0), nullptr);
  ASSERT_NE(QelCtrDrbgConstruct(&second, "personal", 8), nullptr);
  EXPECT_EQ(QelCryptoPeekNonce_(), firstNonce + 2);
  EXPECT_EQ(first.reseedCounter, 2u);  // instantiate, then the priming generate
  EXPECT_NE(std::memcmp(first.lastOutputBlock, Bytes(16, 0).data(), 16), 0);
  QelUint8 a[64], b[64];
  ASSERT_TRUE(QelCtrDrbgGenerate(&first, a, sizeof a));
  ASSERT_TRUE(QelCtrDrbgGenerate(&second, b, sizeof b));
  EXPECT_NE(ToHex(a, sizeof a), ToHex(b, sizeof b));
  QelCtrDrbgDestruct(&first);
  QelCtrDrbgDestruct(&second);
  EXPECT_TRUE(IsWiped(first));
  EXPECT_TRUE(QelCtrDrbgIsUninstantiated(&first));
}

TEST(QelCtrDrbg, RequestLimitsAreEnforcedWithoutTouchingTheState) {
  Deterministic d;
  QelUint8 output[501];
  const Bytes additional(101, 3);
  QelCtrDrbg before;
  std::memcpy(&before, &d.drbg, sizeof before);
  EXPECT_FALSE(QelCtrDrbgGenerate(&d.drbg, output, 501));
  EXPECT_FALSE(QelCtrDrbgGenerateWithInput(&d.drbg, output, 16, false, additional.data(), 101));
  EXPECT_FALSE(QelCtrDrbgGenerateWithInput(&d.drbg, output, 16, false, nullptr, 5));
  EXPECT_EQ(0, std::memcmp(&before, &d.drbg, sizeof before));
  EXPECT_TRUE(QelCtrDrbgGenerate(&d.drbg, output, 500));
  EXPECT_TRUE(QelCtrDrbgGenerateWithInput(&d.drbg, output, 16, false, additional.data(), 100));
}

TEST(QelCtrDrbg, ConstructionRefusesBadInputs) {
  const Bytes entropy(32, 1), nonce(9, 2), personalization(101, 3), tooMuchEntropy(126, 4);
  struct Case {
    const char* what;
    const void* personalization;
    size_t personalizationLength;
    const void* nonce;
    size_t nonceLength;
    const void* entropy;
    size_t entropyLength;
  } cases[] = {
      {"no nonce", nullptr, 0, nullptr, 0, entropy.data(), 32},
      {"nonce above 8 bytes", nullptr, 0, nonce.data(), 9, entropy.data(), 32},
      {"personalization above 100 bytes", personalization.data(), 101, nonce.data(), 8, entropy.data(), 32},
      {"null personalization with a length", nullptr, 4, nonce.data(), 8, entropy.data(), 32},
      {"no entropy", nullptr, 0, nonce.data(), 8, nullptr, 0},
      {"empty entropy", nullptr, 0, nonce.data(), 8, entropy.data(), 0},
      {"entropy above 125 bytes", nullptr, 0, nonce.data(), 8, tooMuchEntropy.data(), 126},
  };
  for (const Case& c : cases) {
    QelCtrDrbg drbg;
    std::memset(&drbg, 0xA5, sizeof drbg);
    EXPECT_EQ(QelCtrDrbgConstructWithEntropy(&drbg, c.personalization, c.personalizationLength, c.nonce, c.nonceLength,
                                             c.entropy, c.entropyLength),
              nullptr)
        << c.what;
    EXPECT_TRUE(IsWiped(drbg)) << c.what;
  }
  QelCtrDrbg drbg;
  EXPECT_EQ(QelCtrDrbgConstruct(&drbg, personalization.data(), 101), nullptr);
  EXPECT_TRUE(IsWiped(drbg));
}

TEST(QelCtrDrbg, SuppliedEntropyOnlyInDeterministicModeAndUsedOnce) {
  QelCtrDrbg normal;
  ASSERT_NE(QelCtrDrbgConstruct(&normal, nullptr, 0), nullptr);
  const Bytes entropy(126, 9);
  EXPECT_FALSE(QelCtrDrbgSetEntropy(&normal, entropy.data(), 32));
  QelCtrDrbgDestruct(&normal);

  Deterministic d;
  EXPECT_FALSE(QelCtrDrbgSetEntropy(&d.drbg, entropy.data(), 126));
  ASSERT_TRUE(QelCtrDrbgSetEntropy(&d.drbg, entropy.data(), 125));
  ASSERT_TRUE(QelCtrDrbgReseed(&d.drbg, false, nullptr, 0));
  EXPECT_EQ(d.drbg.suppliedEntropy, nullptr);
  EXPECT_EQ(d.drbg.reseedCounter, 1u);
  // Nothing supplied for the next reseed: it fails and abandons the instance.
  EXPECT_FALSE(QelCtrDrbgReseed(&d.drbg, false, nullptr, 0));
  EXPECT_TRUE(IsWiped(d.drbg));
}

TEST(QelCtrDrbg, PredictionResistanceReseedsBeforeEveryGenerate) {
  Deterministic d;
  QelUint8 output[32];
  EXPECT_FALSE(QelCtrDrbgGenerateWithInput(&d.drbg, output, sizeof output, true, nullptr, 0));
  EXPECT_TRUE(QelCtrDrbgIsUninstantiated(&d.drbg));

  Deterministic e;
  const Bytes reseed(32, 0x33);
  ASSERT_TRUE(QelCtrDrbgGenerate(&e.drbg, output, sizeof output));
  ASSERT_EQ(e.drbg.reseedCounter, 2u);
  ASSERT_TRUE(QelCtrDrbgSetEntropy(&e.drbg, reseed.data(), reseed.size()));
  ASSERT_TRUE(QelCtrDrbgGenerateWithInput(&e.drbg, output, sizeof output, true, "extra", 5));
  EXPECT_EQ(e.drbg.reseedCounter, 2u);
  EXPECT_EQ(e.drbg.suppliedEntropy, nullptr);
}

TEST(QelCtrDrbg, ExhaustedReseedIntervalReseedsFirst) {
  QelUint8 output[16];
  Deterministic d;
  d.drbg.reseedCounter = 100000;
  ASSERT_TRUE(QelCtrDrbgGenerate(&d.drbg, output, sizeof output));
  EXPECT_EQ(d.drbg.reseedCounter, 100001u);
  const Bytes reseed(32, 0x44);
  ASSERT_TRUE(QelCtrDrbgSetEntropy(&d.drbg, reseed.data(), reseed.size()));
  ASSERT_TRUE(QelCtrDrbgGenerate(&d.drbg, output, sizeof output));
  EXPECT_EQ(d.drbg.reseedCounter, 2u);

  // In normal mode the reseed draws on the entropy source.
  QelCtrDrbg normal;
  ASSERT_NE(QelCtrDrbgConstruct(&normal, nullptr, 0), nullptr);
  normal.reseedCounter = 100001;
  ASSERT_TRUE(QelCtrDrbgGenerate(&normal, output, sizeof output));
  EXPECT_EQ(normal.reseedCounter, 2u);
  QelCtrDrbgDestruct(&normal);

  // Without entropy for the reseed the request fails and the instance is gone.
  Deterministic e;
  e.drbg.reseedCounter = 100001;
  EXPECT_FALSE(QelCtrDrbgGenerate(&e.drbg, output, sizeof output));
  EXPECT_TRUE(IsWiped(e.drbg));
}

TEST(QelCtrDrbg, RepeatedOutputBlockDestroysTheInstance) {
  Deterministic first, second;
  QelUint8 next[16];
  ASSERT_TRUE(QelCtrDrbgGenerate(&first.drbg, next, sizeof next));
  std::memcpy(second.drbg.lastOutputBlock, next, sizeof next);
  QelUint8 output[16];
  EXPECT_FALSE(QelCtrDrbgGenerate(&second.drbg, output, sizeof output));
  EXPECT_TRUE(IsWiped(second.drbg));
  EXPECT_FALSE(QelCtrDrbgGenerate(&second.drbg, output, sizeof output));
}

TEST(QelCryptoGetEntropy, FailsWithAZeroedBufferBelowSeventeenBytes) {
  for (size_t length : {0, 7, 8, 15, 16}) {
    QelUint8 buffer[16];
    std::memset(buffer, 0xA5, sizeof buffer);
    EXPECT_EQ(QelCryptoGetEntropy(buffer, length), 0u) << length;
    EXPECT_EQ(Bytes(buffer, buffer + length), Bytes(length, 0)) << length;
  }
}

TEST(QelCryptoGetEntropy, StartsWithWallTimeTicksSince1601) {
  QelUint8 buffer[125];
  ASSERT_EQ(QelCryptoGetEntropy(buffer, sizeof buffer), sizeof buffer);
  QelUint64 ticks;
  std::memcpy(&ticks, buffer, sizeof ticks);
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  const QelUint64 expected = (static_cast<QelUint64>(now) + 11644473600ULL) * 10000000ULL;
  EXPECT_LT(ticks > expected ? ticks - expected : expected - ticks, 20000000ULL);
}

}  // namespace
