#include "Crypto/QelHmacSha1.h"
#include "Crypto/Tests/QelCryptoTestSupport.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstring>

namespace {

using namespace qel::crypto::test;

std::string Mac(const Bytes& key, const Bytes& data, size_t n = QEL_SHA1_DIGEST_SIZE) {
  QelHmacSha1 state;
  EXPECT_NE(QelHmacSha1Construct(&state, key.data(), key.size()), nullptr);
  EXPECT_TRUE(QelHmacSha1Update(&state, data.data(), data.size()));
  QelUint8 mac[QEL_SHA1_DIGEST_SIZE] = {};
  EXPECT_TRUE(QelHmacSha1Final(&state, mac, n));
  QelHmacSha1Destruct(&state);
  return ToHex(mac, n);
}

std::string ReferenceMac(const Bytes& key, const Bytes& data) {
  QelUint8 mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // OpenSSL refuses a null key even when it is empty.
  const void* keyBytes = key.empty() ? static_cast<const void*>("") : key.data();
  HMAC(EVP_sha1(), keyBytes, static_cast<int>(key.size()), data.data(), data.size(), mac, &length);
  return ToHex(mac, length);
}

TEST(QelHmacSha1, PublishedExamples) {
  struct Case {
    Bytes key;
    Bytes data;
    const char* mac;
  } cases[] = {
      {Bytes(20, 0x0b), TextBytes("Hi There"), "b617318655057264e28bc0b6fb378c8ef146be00"},
      {TextBytes("Jefe"), TextBytes("what do ya want for nothing?"), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
      {Bytes(20, 0xaa), Bytes(50, 0xdd), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
      {FromHex("0102030405060708090a0b0c0d0e0f10111213141516171819"), Bytes(50, 0xcd),
       "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
      {Bytes(20, 0x0c), TextBytes("Test With Truncation"), "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
      {Bytes(80, 0xaa), TextBytes("Test Using Larger Than Block-Size Key - Hash Key First"),
       "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
      {Bytes(80, 0xaa), TextBytes("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"),
       "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
  };
  for (const Case& c : cases) EXPECT_EQ(Mac(c.key, c.data), c.mac);
}

TEST(QelHmacSha1, MatchesOpenSslForKeysAroundTheBlockSizeAndSplitMessages) {
  RandomBytes random;
  for (size_t keyLength : {0, 1, 20, 63, 64, 65, 100, 200}) {
    const Bytes key = random.Next(keyLength);
    for (size_t dataLength : {0, 1, 64, 1200}) {
      const Bytes data = random.Next(dataLength);
      QelHmacSha1 state;
      ASSERT_NE(QelHmacSha1Construct(&state, key.data(), key.size()), nullptr);
      for (size_t offset = 0; offset < data.size();) {
        const size_t piece = std::min(random.Below(100), data.size() - offset);
        ASSERT_TRUE(QelHmacSha1Update(&state, data.data() + offset, piece));
        offset += piece;
      }
      QelUint8 mac[QEL_SHA1_DIGEST_SIZE];
      ASSERT_TRUE(QelHmacSha1Final(&state, mac, sizeof mac));
      QelHmacSha1Destruct(&state);
      EXPECT_EQ(ToHex(mac, sizeof mac), ReferenceMac(key, data)) << keyLength << " " << dataLength;
    }
  }
}

TEST(QelHmacSha1, KeyOfExactlyOneBlockIsUsedDirectlyAndLongerKeysAreHashed) {
  const Bytes block(64, 0x5a);
  Bytes longer = block;
  longer.push_back(0x5a);
  // A 65-byte key stands for its 20-byte digest, a 64-byte key for itself.
  QelUint8 digest[QEL_SHA1_DIGEST_SIZE];
  ASSERT_TRUE(QelSha1Compute(longer.data(), longer.size(), digest));
  const Bytes message = TextBytes("message");
  EXPECT_EQ(Mac(longer, message), Mac(Bytes(digest, digest + sizeof digest), message));
  EXPECT_NE(Mac(block, message), Mac(longer, message));
  EXPECT_EQ(Mac(block, message), ReferenceMac(block, message));
  EXPECT_EQ(Mac({}, {}), "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d");
}

TEST(QelHmacSha1, TruncatedMacsArePrefixesAndAnOverlongRequestLeavesTheMessageOpen) {
  const Bytes key = TextBytes("key");
  const Bytes data = TextBytes("The quick brown fox jumps over the lazy dog");
  const std::string full = Mac(key, data);
  EXPECT_EQ(full, "de7c9b85b8b78aa6bc8a7a36f70a90701c9db4d9");
  EXPECT_EQ(Mac(key, data, 10), full.substr(0, 20));
  EXPECT_EQ(Mac(key, data, 4), full.substr(0, 8));

  QelHmacSha1 state;
  ASSERT_NE(QelHmacSha1Construct(&state, key.data(), key.size()), nullptr);
  ASSERT_TRUE(QelHmacSha1Update(&state, data.data(), data.size()));
  QelUint8 mac[QEL_SHA1_DIGEST_SIZE + 1] = {};
  EXPECT_FALSE(QelHmacSha1Final(&state, mac, 21));
  ASSERT_TRUE(QelHmacSha1Final(&state, mac, 20));
  EXPECT_EQ(ToHex(mac, 20), full);
  QelHmacSha1Destruct(&state);
}

TEST(QelHmacSha1, FinishedMessageNeedsResetAndTheNextMessageIsIndependent) {
  const Bytes key = TextBytes("key");
  QelHmacSha1 state;
  ASSERT_NE(QelHmacSha1Construct(&state, key.data(), key.size()), nullptr);
  QelUint8 mac[QEL_SHA1_DIGEST_SIZE];
  ASSERT_TRUE(QelHmacSha1Update(&state, "first", 5));
  ASSERT_TRUE(QelHmacSha1Final(&state, mac, 0));
  EXPECT_FALSE(QelHmacSha1Update(&state, "second", 6));
  EXPECT_FALSE(QelHmacSha1Final(&state, mac, sizeof mac));
  ASSERT_TRUE(QelHmacSha1Reset(&state));
  ASSERT_TRUE(QelHmacSha1Update(&state, "second", 6));
  ASSERT_TRUE(QelHmacSha1Final(&state, mac, sizeof mac));
  EXPECT_EQ(ToHex(mac, sizeof mac), ReferenceMac(key, TextBytes("second")));

  QelHmacSha1Destruct(&state);
  EXPECT_FALSE(QelHmacSha1Update(&state, "x", 1));
  EXPECT_FALSE(QelHmacSha1Final(&state, mac, sizeof mac));
}

}  // namespace
