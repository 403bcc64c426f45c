#include "Crypto/QelCryptoSelfTests.h"

#include "Crypto/Private/QelCryptoHex.h"
#include "Crypto/QelAes.h"
#include "Crypto/QelCryptoBytes.h"
#include "Crypto/QelHmacSha1.h"
#include "Crypto/QelSha1.h"

#include <atomic>
#include <cstring>
#include <span>

using namespace qel::crypto;

namespace {

std::atomic<QelCryptoKnownAnswer_> alteredTest{QelCryptoKnownAnswer_::None};

using ByteSpan = std::span<const QelUint8>;

template <class Text>
ByteSpan TextBytes(const Text& text) {
  return {reinterpret_cast<const QelUint8*>(text), sizeof text - 1};
}

// Block cipher examples with a 16-byte plaintext.
constexpr auto kBlockPlaintext = Hex("00112233445566778899aabbccddeeff");
constexpr auto kBlockKey128 = Hex("000102030405060708090a0b0c0d0e0f");
constexpr auto kBlockKey192 = Hex("000102030405060708090a0b0c0d0e0f1011121314151617");
constexpr auto kBlockKey256 = Hex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
constexpr auto kBlockCipher128 = Hex("69c4e0d86a7b0430d8cdb78070b4c55a");
constexpr auto kBlockCipher192 = Hex("dda97ca4864cdfe06eaf70a0ec0d7191");
constexpr auto kBlockCipher256 = Hex("8ea2b7ca516745bfeafc49904b496089");

struct BlockCase {
  ByteSpan key;
  ByteSpan ciphertext;
};
constexpr BlockCase kBlockCases[] = {
    {kBlockKey128, kBlockCipher128}, {kBlockKey192, kBlockCipher192}, {kBlockKey256, kBlockCipher256}};

// Counter-mode examples: four blocks from one initial counter block.
constexpr auto kCounterBlock = Hex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
constexpr auto kCounterPlaintext =
    Hex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
        "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
constexpr auto kCounterKey128 = Hex("2b7e151628aed2a6abf7158809cf4f3c");
constexpr auto kCounterKey192 = Hex("8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b");
constexpr auto kCounterKey256 = Hex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
constexpr auto kCounterCipher128 =
    Hex("874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff"
        "5ae4df3edbd5d35e5b4f09020db03eab1e031dda2fbe03d1792170a0f3009cee");
constexpr auto kCounterCipher192 =
    Hex("1abc932417521ca24f2b0459fe7e6e0b090339ec0aa6faefd5ccc2c6f4ce8e94"
        "1e36b26bd1ebc670d1bd1d665620abf74f78a7f6d29809585a97daec58c6b050");
constexpr auto kCounterCipher256 =
    Hex("601ec313775789a5b7a7f504bbf3d228f443e3ca4d62b59aca84e990cacaf5c5"
        "2b0930daa23de94ce87017ba2d84988ddfc9c58db67aada613c2dd08457941a6");

constexpr BlockCase kCounterCases[] = {
    {kCounterKey128, kCounterCipher128}, {kCounterKey192, kCounterCipher192}, {kCounterKey256, kCounterCipher256}};

// Digest examples.
constexpr char kSha1Short[] = "abc";
constexpr char kSha1TwoBlocks[] = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
constexpr char kSha1MillionPiece[] = "aaaaaaaaaa";
constexpr int kSha1MillionUpdates = 100000;
constexpr auto kSha1ShortDigest = Hex("a9993e364706816aba3e25717850c26c9cd0d89d");
constexpr auto kSha1TwoBlocksDigest = Hex("84983e441c3bd26ebaae4aa1f95129e5e54670f1");
constexpr auto kSha1MillionDigest = Hex("34aa973cd4c4daa4f61eeb2bdbad27316534016f");

// MAC examples, the last two with keys longer than a block.
constexpr auto kHmacKey1 = Hex("0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b");
constexpr auto kHmacKey3 = Hex("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
constexpr auto kHmacKey4 = Hex("0102030405060708090a0b0c0d0e0f10111213141516171819");
constexpr auto kHmacKey5 = Hex("0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c");
constexpr auto kHmacKeyLong =
    Hex("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"
        "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");
constexpr auto kHmacData3 =
    Hex("dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd");
constexpr auto kHmacData4 =
    Hex("cdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcdcd");
constexpr char kHmacKey2[] = "Jefe";
constexpr char kHmacData1[] = "Hi There";
constexpr char kHmacData2[] = "what do ya want for nothing?";
constexpr char kHmacData5[] = "Test With Truncation";
constexpr char kHmacData6[] = "Test Using Larger Than Block-Size Key - Hash Key First";
constexpr char kHmacData7[] = "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data";
constexpr auto kHmacMac1 = Hex("b617318655057264e28bc0b6fb378c8ef146be00");
constexpr auto kHmacMac2 = Hex("effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
constexpr auto kHmacMac3 = Hex("125d7342b9ac11cd91a39af48aa17b4f63f175d3");
constexpr auto kHmacMac4 = Hex("4c9007f4026250c6bc8414f9bf50c86c2d7235da");
constexpr auto kHmacMac5 = Hex("4c1a03424b55e07fe7f27be1d58bb9324a9a5a04");
constexpr auto kHmacMac6 = Hex("aa4ae5e15272d00e95705637ce8a3b55ed402112");
constexpr auto kHmacMac7 = Hex("e8e99d0f45237d786d6bbaa7965c7808bbff1a91");

struct MacCase {
  ByteSpan key;
  ByteSpan data;
  ByteSpan mac;
};

bool IsWipedSha1(const QelSha1& context) {
  QelSha1 expected;
  std::memset(&expected, 0, sizeof expected);
  expected.fillPosition = -1;
  return std::memcmp(&context, &expected, sizeof context) == 0;
}

bool Matches(QelCryptoKnownAnswer_ test, const QelUint8* actual, ByteSpan expected) {
  return QelCryptoMatchesKnownAnswer_(test, actual, expected.data(), expected.size());
}

bool TestBlockCase(const BlockCase& c) {
  QelAes encryption, decryption;
  QelUint8 ciphertext[QEL_AES_BLOCK_SIZE], plaintext[QEL_AES_BLOCK_SIZE];
  const bool passed = QelAesSetEncryptKey(&encryption, c.key.data(), c.key.size()) != nullptr &&
                      QelAesSetDecryptKey(&decryption, &encryption) != nullptr &&
                      QelAesEncryptBlock(&encryption, kBlockPlaintext.data(), ciphertext) &&
                      Matches(QelCryptoKnownAnswer_::AesBlocks, ciphertext, c.ciphertext) &&
                      QelAesDecryptBlock(&decryption, ciphertext, plaintext) &&
                      std::memcmp(plaintext, kBlockPlaintext.data(), sizeof plaintext) == 0;
  QelAesDestruct(&encryption);
  QelAesDestruct(&decryption);
  return passed && IsAllZero(encryption) && IsAllZero(decryption);
}

bool TestCounterCase(const BlockCase& c) {
  QelAes key;
  QelUint8 ciphertext[sizeof kCounterPlaintext], plaintext[sizeof kCounterPlaintext];
  const bool passed =
      QelAesSetEncryptKey(&key, c.key.data(), c.key.size()) != nullptr &&
      QelAesCounterModeXor(&key, kCounterBlock.data(), kCounterPlaintext.data(), ciphertext, sizeof ciphertext) &&
      Matches(QelCryptoKnownAnswer_::AesCounterMode, ciphertext, c.ciphertext) &&
      QelAesCounterModeXor(&key, kCounterBlock.data(), ciphertext, plaintext, sizeof plaintext) &&
      std::memcmp(plaintext, kCounterPlaintext.data(), sizeof plaintext) == 0;
  QelAesDestruct(&key);
  return passed;
}

bool TestSha1Case(ByteSpan piece, int updates, ByteSpan digest) {
  QelSha1 context;
  QelSha1Construct(&context);
  bool passed = true;
  for (int i = 0; i < updates && passed; ++i) passed = QelSha1Update(&context, piece.data(), piece.size());
  QelUint8 actual[QEL_SHA1_DIGEST_SIZE];
  passed = passed && QelSha1Final(&context, actual) && Matches(QelCryptoKnownAnswer_::Sha1, actual, digest);
  QelSha1Destruct(&context);
  return passed && IsWipedSha1(context);
}

bool TestMacCase(const MacCase& c) {
  QelHmacSha1 state;
  if (QelHmacSha1Construct(&state, c.key.data(), c.key.size()) == nullptr) return false;
  QelUint8 mac[QEL_SHA1_DIGEST_SIZE];
  const bool passed = QelHmacSha1Update(&state, c.data.data(), c.data.size()) &&
                      QelHmacSha1Final(&state, mac, sizeof mac) && Matches(QelCryptoKnownAnswer_::HmacSha1, mac, c.mac);
  QelHmacSha1Destruct(&state);
  return passed && IsWipedSha1(state.working) && IsWipedSha1(state.inner) && IsWipedSha1(state.outer);
}

}  // namespace

void QelCryptoAlterKnownAnswer_(QelCryptoKnownAnswer_ test) { alteredTest.store(test); }

QelBool QelCryptoMatchesKnownAnswer_(QelCryptoKnownAnswer_ test, const QelUint8* actual, const QelUint8* expected,
                                     QelSizeT length) {
  QelUint8 difference = alteredTest.load() == test ? 1 : 0;
  for (QelSizeT i = 0; i < length; ++i) difference |= actual[i] ^ expected[i];
  return difference == 0;
}

QelBool QelCryptoTestAesBlocks_(void) {
  for (const BlockCase& c : kBlockCases)
    if (!TestBlockCase(c)) return false;
  return true;
}

QelBool QelCryptoTestAesCounterMode_(void) {
  for (const BlockCase& c : kCounterCases)
    if (!TestCounterCase(c)) return false;
  return true;
}

QelBool QelCryptoTestSha1_(void) {
  return TestSha1Case(TextBytes(kSha1Short), 1, kSha1ShortDigest) &&
         TestSha1Case(TextBytes(kSha1TwoBlocks), 1, kSha1TwoBlocksDigest) &&
         TestSha1Case(TextBytes(kSha1MillionPiece), kSha1MillionUpdates, kSha1MillionDigest);
}

QelBool QelCryptoTestHmacSha1_(void) {
  const MacCase cases[] = {
      {kHmacKey1, TextBytes(kHmacData1), kHmacMac1},
      {TextBytes(kHmacKey2), TextBytes(kHmacData2), kHmacMac2},
      {kHmacKey3, kHmacData3, kHmacMac3},
      {kHmacKey4, kHmacData4, kHmacMac4},
      {kHmacKey5, TextBytes(kHmacData5), kHmacMac5},
      {kHmacKeyLong, TextBytes(kHmacData6), kHmacMac6},
      {kHmacKeyLong, TextBytes(kHmacData7), kHmacMac7},
  };
  for (const MacCase& c : cases)
    if (!TestMacCase(c)) return false;
  return true;
}
