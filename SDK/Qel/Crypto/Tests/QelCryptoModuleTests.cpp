#include "Crypto/Private/QelCryptoCpuPrivate.h"
#include "Crypto/Private/QelCryptoEntropyPrivate.h"
#include "Crypto/QelAes.h"
#include "Crypto/QelCryptoCpu.h"
#include "Crypto/QelCryptoEntropy.h"
#include "Crypto/QelCryptoModule.h"
#include "Crypto/QelCryptoSelfTests.h"
#include "Crypto/QelSha1.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Takes the module down to a use count of 0 for one test (the library's
// load-time start holds a reference) and restores the count afterwards.
class StoppedCryptoModule : public ::testing::Test {
 protected:
  void SetUp() override {
    while (QelCryptoIsInitialized()) {
      QelCryptoUninitialize();
      ++references_;
    }
  }
  void TearDown() override {
    QelCryptoAlterKnownAnswer_(QelCryptoKnownAnswer_::None);
    while (QelCryptoIsInitialized()) QelCryptoUninitialize();
    for (int i = 0; i < references_; ++i) ASSERT_TRUE(QelCryptoInitialize());
  }

  static void ExpectNothingLeft() {
    EXPECT_FALSE(QelCryptoIsInitialized());
    QelAes aes;
    EXPECT_EQ(QelAesSetEncryptKey(&aes, "0123456789abcdef", 16), nullptr);
    EXPECT_FALSE(QelAesIsAccelerated());
    EXPECT_FALSE(QelSha1IsAccelerated());
    EXPECT_FALSE(QelCryptoEntropySourceIsOpen_());
    QelUint8 entropy[32];
    EXPECT_EQ(QelCryptoGetEntropy(entropy, sizeof entropy), 0u);
  }

 private:
  int references_ = 0;
};

TEST(QelCryptoModule, RunsFromLoadWithTheImplementationsTheProcessorSuits) {
  EXPECT_TRUE(QelCryptoIsInitialized());
  EXPECT_EQ(QelAesIsAccelerated(), QelCryptoHasAesNi() && QelCryptoHasSsse3());
  EXPECT_EQ(QelSha1IsAccelerated(), QelCryptoHasSsse3());
  EXPECT_STREQ(QelCryptoGetVersion(), "2");
}

TEST(QelCryptoModule, SelfTestPassesAndLeavesTheCount) {
  ASSERT_TRUE(QelCryptoInitialize());
  EXPECT_TRUE(QelCryptoSelfTest());
  QelCryptoUninitialize();
  EXPECT_TRUE(QelCryptoIsInitialized());
}

TEST(QelCryptoModule, ProcessorProbesAgreeWithTheCompiler) {
  EXPECT_TRUE(QelCryptoHasCpuid());
  EXPECT_EQ(QelCryptoHasSsse3(), __builtin_cpu_supports("ssse3") != 0);
  EXPECT_EQ(QelCryptoHasAesNi(), __builtin_cpu_supports("aes") != 0);
  EXPECT_EQ(QelCryptoHasShaExtensions_(), __builtin_cpu_supports("sha") && __builtin_cpu_supports("ssse3"));
  // The compiler's avx2 also asks whether the operating system saves the registers.
  EXPECT_EQ(QelCryptoHasVaesAvx2_(), __builtin_cpu_supports("vaes") && __builtin_cpu_supports("avx2") &&
                                         __builtin_cpu_supports("aes") && __builtin_cpu_supports("ssse3"));
  QelUint eax = 0, ebx = 0, ecx = 0, edx = 0;
  ASSERT_TRUE(QelCryptoCpuidChecked(0, &eax, &ebx, &ecx, &edx));
  EXPECT_GE(eax, 1u);
  char vendor[13] = {};
  std::memcpy(vendor, &ebx, 4);
  std::memcpy(vendor + 4, &edx, 4);
  std::memcpy(vendor + 8, &ecx, 4);
  EXPECT_EQ(std::strlen(vendor), 12u);
}

TEST_F(StoppedCryptoModule, CountsStartsAndStopsAtTheLastUninitialize) {
  QelCryptoUninitialize();  // at 0: nothing happens
  ExpectNothingLeft();
  ASSERT_TRUE(QelCryptoInitialize());
  ASSERT_TRUE(QelCryptoInitialize());
  EXPECT_TRUE(QelCryptoEntropySourceIsOpen_());
  QelCryptoUninitialize();
  EXPECT_TRUE(QelCryptoIsInitialized());
  QelCryptoUninitialize();
  ExpectNothingLeft();
}

TEST_F(StoppedCryptoModule, AnAlteredKnownAnswerFailsStartUpAndLeavesNothingBehind) {
  for (QelCryptoKnownAnswer_ test :
       {QelCryptoKnownAnswer_::AesBlocks, QelCryptoKnownAnswer_::AesCounterMode, QelCryptoKnownAnswer_::Sha1,
        QelCryptoKnownAnswer_::HmacSha1, QelCryptoKnownAnswer_::CtrDrbg}) {
    QelCryptoAlterKnownAnswer_(test);
    EXPECT_FALSE(QelCryptoInitialize()) << static_cast<int>(test);
    ExpectNothingLeft();
  }
  QelCryptoAlterKnownAnswer_(QelCryptoKnownAnswer_::None);
  EXPECT_TRUE(QelCryptoInitialize());
}

TEST_F(StoppedCryptoModule, FailingSelfTestStopsTheModuleAtOnce) {
  ASSERT_TRUE(QelCryptoInitialize());
  ASSERT_TRUE(QelCryptoInitialize());
  QelCryptoAlterKnownAnswer_(QelCryptoKnownAnswer_::CtrDrbg);
  EXPECT_FALSE(QelCryptoSelfTest());
  ExpectNothingLeft();
}

}  // namespace
