#include "Crypto/QelAes.h"
#include "Crypto/QelCryptoCpu.h"
#include "Crypto/Tests/QelCryptoTestSupport.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>
#include <memory>

namespace {

using namespace qel::crypto::test;

constexpr const char* kBlockPlaintext = "00112233445566778899aabbccddeeff";
constexpr const char* kCounterBlock = "f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff";
constexpr const char* kCounterPlaintext =
    "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
    "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710";

const EVP_CIPHER* ReferenceCipher(size_t keyLength, bool counterMode) {
  switch (keyLength) {
    case 16: return counterMode ? EVP_aes_128_ctr() : EVP_aes_128_ecb();
    case 24: return counterMode ? EVP_aes_192_ctr() : EVP_aes_192_ecb();
    default: return counterMode ? EVP_aes_256_ctr() : EVP_aes_256_ecb();
  }
}

// OpenSSL's counter mode carries over all 128 bits, like the portable form.
Bytes ReferenceEncrypt(const Bytes& key, const QelUint8* iv, const Bytes& in, bool counterMode) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  Bytes out(in.size() + 16);
  int length = 0;
  EVP_EncryptInit_ex(context.get(), ReferenceCipher(key.size(), counterMode), nullptr, key.data(), iv);
  EVP_CIPHER_CTX_set_padding(context.get(), 0);
  EVP_EncryptUpdate(context.get(), out.data(), &length, in.data(), static_cast<int>(in.size()));
  out.resize(static_cast<size_t>(length));
  return out;
}

struct Keyed {
  QelAes aes;
  explicit Keyed(const Bytes& key) { EXPECT_NE(QelAesSetEncryptKey(&aes, key.data(), key.size()), nullptr); }
  ~Keyed() { QelAesDestruct(&aes); }
};

Bytes CounterMode(const QelAes* aes, const Bytes& counter, const Bytes& in) {
  Bytes out(in.size());
  EXPECT_TRUE(QelAesCounterModeXor(aes, counter.data(), in.data(), out.data(), in.size()));
  return out;
}

class QelAesFormTest : public ::testing::TestWithParam<QelAesForm_> {};

TEST_P(QelAesFormTest, PublishedBlockExamplesEncryptAndDecryptBack) {
  QEL_SELECT_FORM_OR_SKIP(ScopedAesForm, GetParam());
  struct Case {
    const char* key;
    const char* ciphertext;
  } cases[] = {
      {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
  };
  for (const Case& c : cases) {
    Keyed encryption(FromHex(c.key));
    QelAes decryption;
    ASSERT_EQ(QelAesSetDecryptKey(&decryption, &encryption.aes), &decryption);
    const Bytes plaintext = FromHex(kBlockPlaintext);
    QelUint8 ciphertext[16], back[16];
    ASSERT_TRUE(QelAesEncryptBlock(&encryption.aes, plaintext.data(), ciphertext));
    EXPECT_EQ(ToHex(ciphertext, 16), c.ciphertext);
    ASSERT_TRUE(QelAesDecryptBlock(&decryption, ciphertext, back));
    EXPECT_EQ(ToHex(back, 16), kBlockPlaintext);
    QelAesDestruct(&decryption);
  }
}

TEST_P(QelAesFormTest, PublishedCounterModeExamplesAndTheirInverse) {
  QEL_SELECT_FORM_OR_SKIP(ScopedAesForm, GetParam());
  struct Case {
    const char* key;
    const char* ciphertext;
  } cases[] = {
      {"2b7e151628aed2a6abf7158809cf4f3c",
       "874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff"
       "5ae4df3edbd5d35e5b4f09020db03eab1e031dda2fbe03d1792170a0f3009cee"},
      {"8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
       "1abc932417521ca24f2b0459fe7e6e0b090339ec0aa6faefd5ccc2c6f4ce8e94"
       "1e36b26bd1ebc670d1bd1d665620abf74f78a7f6d29809585a97daec58c6b050"},
      {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
       "601ec313775789a5b7a7f504bbf3d228f443e3ca4d62b59aca84e990cacaf5c5"
       "2b0930daa23de94ce87017ba2d84988ddfc9c58db67aada613c2dd08457941a6"},
  };
  const Bytes counter = FromHex(kCounterBlock);
  for (const Case& c : cases) {
    Keyed key(FromHex(c.key));
    const Bytes ciphertext = CounterMode(&key.aes, counter, FromHex(kCounterPlaintext));
    EXPECT_EQ(ToHex(ciphertext), c.ciphertext);
    EXPECT_EQ(ToHex(CounterMode(&key.aes, counter, ciphertext)), kCounterPlaintext);
  }
}

TEST_P(QelAesFormTest, BlocksMatchOpenSslForEveryKeyLength) {
  QEL_SELECT_FORM_OR_SKIP(ScopedAesForm, GetParam());
  RandomBytes random;
  for (size_t keyLength : {16, 24, 32}) {
    for (int trial = 0; trial < 20; ++trial) {
      const Bytes keyBytes = random.Next(keyLength);
      const Bytes plaintext = random.Next(16);
      Keyed key(keyBytes);
      QelAes decryption;
      ASSERT_NE(QelAesSetDecryptKey(&decryption, &key.aes), nullptr);
      Bytes ciphertext(16), back(16);
      ASSERT_TRUE(QelAesEncryptBlock(&key.aes, plaintext.data(), ciphertext.data()));
      EXPECT_EQ(ciphertext, ReferenceEncrypt(keyBytes, nullptr, plaintext, false));
      ASSERT_TRUE(QelAesDecryptBlock(&decryption, ciphertext.data(), back.data()));
      EXPECT_EQ(back, plaintext);
    }
  }
}

TEST_P(QelAesFormTest, CounterModeMatchesOpenSslWhileTheLowHalfDoesNotWrap) {
  QEL_SELECT_FORM_OR_SKIP(ScopedAesForm, GetParam());
  RandomBytes random;
  for (size_t keyLength : {16, 24, 32}) {
    for (int trial = 0; trial < 20; ++trial) {
      const Bytes keyBytes = random.Next(keyLength);
      Bytes counter = random.Next(16);
      counter[8] = 0;  // far from wrapping the low 64 bits
      const Bytes plaintext = random.Next(random.Below(2000));
      Keyed key(keyBytes);
      EXPECT_EQ(CounterMode(&key.aes, counter, plaintext), ReferenceEncrypt(keyBytes, counter.data(), plaintext, true));
    }
  }
}

TEST_P(QelAesFormTest, CounterModePrefixesAgreeAndTheCounterIsLeftAlone) {
  QEL_SELECT_FORM_OR_SKIP(ScopedAesForm, GetParam());
  RandomBytes random;
  Keyed key(random.Next(16));
  const Bytes counter = random.Next(16);
  const Bytes plaintext = random.Next(300);
  const Bytes whole = CounterMode(&key.aes, counter, plaintext);
  for (size_t length : {1, 15, 16, 17, 63, 64, 65, 100}) {
    const Bytes prefix(plaintext.begin(), plaintext.begin() + static_cast<long>(length));
    const Bytes before = counter;
    EXPECT_EQ(CounterMode(&key.aes, counter, prefix), Bytes(whole.begin(), whole.begin() + static_cast<long>(length)))
        << length;
    EXPECT_EQ(counter, before);
  }
}

TEST_P(QelAesFormTest, AnyAlignmentAndInPlaceOperation) {
  QEL_SELECT_FORM_OR_SKIP(ScopedAesForm, GetParam());
  RandomBytes random;
  const Bytes keyBytes = random.Next(32);
  const Bytes plaintext = random.Next(16);
  const Bytes expected = ReferenceEncrypt(keyBytes, nullptr, plaintext, false);
  // The record itself at an address that is not 16-byte aligned.
  alignas(16) QelUint8 recordStorage[sizeof(QelAes) + 8];
  auto* aes = reinterpret_cast<QelAes*>(recordStorage + 8);
  ASSERT_NE(QelAesSetEncryptKey(aes, keyBytes.data(), keyBytes.size()), nullptr);
  alignas(16) QelUint8 buffer[64];
  for (size_t offset : {1, 3, 8, 15}) {
    std::memcpy(buffer + offset, plaintext.data(), 16);
    ASSERT_TRUE(QelAesEncryptBlock(aes, buffer + offset, buffer + offset));
    EXPECT_EQ(Bytes(buffer + offset, buffer + offset + 16), expected) << offset;
  }
  const Bytes counter = random.Next(16);
  const Bytes stream = random.Next(40);
  Bytes misaligned(stream.size() + 1);
  std::memcpy(misaligned.data() + 1, stream.data(), stream.size());
  ASSERT_TRUE(QelAesCounterModeXor(aes, counter.data(), misaligned.data() + 1, misaligned.data() + 1, stream.size()));
  EXPECT_EQ(Bytes(misaligned.begin() + 1, misaligned.end()), CounterMode(aes, counter, stream));
  QelAesDestruct(aes);
}

TEST_P(QelAesFormTest, DecryptionScheduleMayReplaceTheEncryptionScheduleInPlace) {
  QEL_SELECT_FORM_OR_SKIP(ScopedAesForm, GetParam());
  Keyed key(FromHex("000102030405060708090a0b0c0d0e0f"));
  ASSERT_EQ(QelAesSetDecryptKey(&key.aes, &key.aes), &key.aes);
  QelUint8 plaintext[16];
  ASSERT_TRUE(QelAesDecryptBlock(&key.aes, FromHex("69c4e0d86a7b0430d8cdb78070b4c55a").data(), plaintext));
  EXPECT_EQ(ToHex(plaintext, 16), kBlockPlaintext);
}

INSTANTIATE_TEST_SUITE_P(Forms, QelAesFormTest,
                         ::testing::Values(QelAesForm_::Portable, QelAesForm_::AesNi, QelAesForm_::AesNiCounter,
                                           QelAesForm_::VaesCounter),
                         [](const auto& info) { return std::string(NameOf(info.param)); });

// Checks the key stream block that follows the counter block
// 00112233445566 07 FFFFFFFFFFFFFFFF against E(expectedCounter).
void ExpectSecondKeyStreamBlock(QelAesForm_ form, const Bytes& expectedCounter) {
  ScopedAesForm guard(form);
  EXPECT_TRUE(guard.selected());
  Keyed key(FromHex("2b7e151628aed2a6abf7158809cf4f3c"));
  Bytes counter = FromHex("00112233445566070000000000000000");
  std::memset(counter.data() + 8, 0xff, 8);
  // Enough blocks for the instruction forms to run a whole step.
  const Bytes stream = CounterMode(&key.aes, counter, Bytes(256, 0));
  Bytes second(16);
  EXPECT_TRUE(QelAesEncryptBlock(&key.aes, expectedCounter.data(), second.data()));
  EXPECT_EQ(Bytes(stream.begin() + 16, stream.begin() + 32), second);
}

TEST(QelAes, PortableCounterCarriesIntoByteSevenAlsoOnInstructionBlocks) {
  ExpectSecondKeyStreamBlock(QelAesForm_::Portable, FromHex("00112233445566080000000000000000"));
  if (QelCryptoHasAesNi()) ExpectSecondKeyStreamBlock(QelAesForm_::AesNi, FromHex("00112233445566080000000000000000"));
}

class QelAesInstructionCounterTest : public ::testing::TestWithParam<QelAesForm_> {};

TEST_P(QelAesInstructionCounterTest, WrapsTheLowHalfWithoutCarry) {
  QEL_SELECT_FORM_OR_SKIP(ScopedAesForm, GetParam());
  ExpectSecondKeyStreamBlock(GetParam(), FromHex("00112233445566070000000000000000"));
}

// The key stream block by block: E(counter) with bytes 8 to 15 advanced as a
// 64-bit big-endian count, the top half left alone.
Bytes BlockByBlockStream(const QelAes* aes, const Bytes& counter, size_t byteCount) {
  Bytes stream;
  Bytes block = counter;
  QelUint64 low = 0;
  for (int i = 8; i < 16; ++i) low = (low << 8) | block[static_cast<size_t>(i)];
  while (stream.size() < byteCount) {
    for (int i = 15; i >= 8; --i) block[static_cast<size_t>(i)] = static_cast<QelUint8>(low >> (8 * (15 - i)));
    Bytes encrypted(16);
    EXPECT_TRUE(QelAesEncryptBlock(aes, block.data(), encrypted.data()));
    stream.insert(stream.end(), encrypted.begin(), encrypted.end());
    ++low;
  }
  stream.resize(byteCount);
  return stream;
}

// Every length up to two whole steps and a tail of every width, with the low
// half wrapping inside a step, for each key length; the bytes around the
// output range stay untouched.
TEST_P(QelAesInstructionCounterTest, EveryLengthMatchesTheBlockByBlockStream) {
  QEL_SELECT_FORM_OR_SKIP(ScopedAesForm, GetParam());
  RandomBytes random;
  for (size_t keyLength : {16, 24, 32}) {
    Keyed key(random.Next(keyLength));
    Bytes counter = random.Next(16);
    std::memset(counter.data() + 8, 0xff, 7);
    counter[15] = 0xf9;  // wraps at the seventh block
    const Bytes plaintext = random.Next(600);
    const Bytes stream = BlockByBlockStream(&key.aes, counter, plaintext.size());
    for (size_t length = 0; length <= plaintext.size(); ++length) {
      Bytes buffer(length + 2, 0xa5);
      std::memcpy(buffer.data() + 1, plaintext.data(), length);
      ASSERT_TRUE(QelAesCounterModeXor(&key.aes, counter.data(), buffer.data() + 1, buffer.data() + 1, length));
      for (size_t i = 0; i < length; ++i)
        ASSERT_EQ(buffer[i + 1], plaintext[i] ^ stream[i]) << "key " << keyLength << ", length " << length;
      EXPECT_EQ(buffer.front(), 0xa5);
      EXPECT_EQ(buffer.back(), 0xa5) << length;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, QelAesInstructionCounterTest,
                         ::testing::Values(QelAesForm_::AesNiCounter, QelAesForm_::VaesCounter),
                         [](const auto& info) { return std::string(NameOf(info.param)); });

TEST(QelAes, RefusesOtherKeyLengthsAndUnkeyedRecords) {
  QelAes aes;
  std::memset(&aes, 0, sizeof aes);
  const Bytes key(33, 1);
  for (size_t length : {0, 8, 15, 17, 20, 31, 33}) EXPECT_EQ(QelAesSetEncryptKey(&aes, key.data(), length), nullptr);
  EXPECT_EQ(aes.roundKeyCount, 0);
  QelUint8 block[16] = {};
  EXPECT_FALSE(QelAesEncryptBlock(&aes, block, block));
  QelAes decryption;
  EXPECT_EQ(QelAesSetDecryptKey(&decryption, &aes), nullptr);

  ASSERT_NE(QelAesSetEncryptKey(&aes, key.data(), 16), nullptr);
  EXPECT_EQ(aes.roundKeyCount, 11);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(aes.roundKeys) % 16, 0u);
  EXPECT_TRUE(QelAesCounterModeXor(&aes, block, block, block, 0));
  QelAesDestruct(&aes);
  QelAes zero;
  std::memset(&zero, 0, sizeof zero);
  EXPECT_EQ(0, std::memcmp(&aes, &zero, sizeof aes));
  EXPECT_FALSE(QelAesEncryptBlock(&aes, block, block));
  EXPECT_FALSE(QelAesDecryptBlock(&aes, block, block));
  EXPECT_FALSE(QelAesCounterModeXor(&aes, block, block, block, 16));
}

TEST(QelAes, EveryOperationFailsWhileNothingIsSelected) {
  QelAes aes;
  const Bytes key(16, 7);
  ASSERT_NE(QelAesSetEncryptKey(&aes, key.data(), key.size()), nullptr);
  QelAesUninitialize();
  QelUint8 block[16] = {};
  QelAes other;
  EXPECT_EQ(QelAesSetEncryptKey(&other, key.data(), key.size()), nullptr);
  EXPECT_EQ(QelAesSetDecryptKey(&other, &aes), nullptr);
  EXPECT_FALSE(QelAesEncryptBlock(&aes, block, block));
  EXPECT_FALSE(QelAesDecryptBlock(&aes, block, block));
  EXPECT_FALSE(QelAesCounterModeXor(&aes, block, block, block, 16));
  EXPECT_FALSE(QelAesIsAccelerated());
  QelAesSelectForm_(QelAesBestForm_());
  QelAesDestruct(&aes);
}

}  // namespace
