#include "Crypto/QelMd5.h"
#include "Crypto/Tests/QelCryptoTestSupport.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <cstring>

namespace {

using namespace qel::crypto::test;

std::string ReferenceDigest(const Bytes& data) {
  QelUint8 digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(data.data(), data.size(), digest, &length, EVP_md5(), nullptr);
  return ToHex(digest, length);
}

TEST(QelMd5, PublishedTestSuite) {
  struct Case {
    const char* message;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const Case& c : cases) {
    QelUint8 digest[QEL_MD5_DIGEST_SIZE];
    ASSERT_TRUE(QelMd5Compute(c.message, std::strlen(c.message), digest));
    EXPECT_EQ(ToHex(digest, sizeof digest), c.digest) << c.message;
  }
}

TEST(QelMd5, MatchesOpenSslOnPaddingBoundariesAndRandomSplits) {
  RandomBytes random;
  for (size_t length : {55, 56, 63, 64, 65, 119, 120, 128, 3000}) {
    const Bytes message = random.Next(length);
    QelUint8 digest[QEL_MD5_DIGEST_SIZE];
    ASSERT_TRUE(QelMd5Compute(message.data(), message.size(), digest));
    EXPECT_EQ(ToHex(digest, sizeof digest), ReferenceDigest(message)) << length;
  }
  for (int trial = 0; trial < 200; ++trial) {
    const Bytes message = random.Next(random.Below(700));
    QelMd5 context;
    QelMd5Construct(&context);
    for (size_t offset = 0; offset < message.size();) {
      const size_t piece = std::min(random.Below(150), message.size() - offset);
      ASSERT_TRUE(QelMd5Update(&context, message.data() + offset, piece));
      offset += piece;
    }
    QelUint8 digest[QEL_MD5_DIGEST_SIZE];
    ASSERT_TRUE(QelMd5Final(&context, digest));
    EXPECT_EQ(ToHex(digest, sizeof digest), ReferenceDigest(message)) << trial;
  }
}

TEST(QelMd5, FinishedOrDestroyedContextRefusesUpdateAndFinal) {
  QelMd5 context;
  QelMd5Construct(&context);
  ASSERT_TRUE(QelMd5Update(&context, "abc", 3));
  QelMd5 copy;
  QelMd5Copy(&copy, &context);
  QelUint8 digest[QEL_MD5_DIGEST_SIZE];
  ASSERT_TRUE(QelMd5Final(&context, digest));
  EXPECT_FALSE(QelMd5Update(&context, "x", 1));
  EXPECT_FALSE(QelMd5Final(&context, digest));
  EXPECT_EQ(ToHex(digest, sizeof digest), "900150983cd24fb0d6963f7d28e17f72");

  ASSERT_TRUE(QelMd5Update(&copy, "d", 1));
  ASSERT_TRUE(QelMd5Final(&copy, digest));
  EXPECT_EQ(ToHex(digest, sizeof digest), ReferenceDigest(TextBytes("abcd")));

  QelMd5Destruct(&copy);
  QelMd5 expected;
  std::memset(&expected, 0, sizeof expected);
  expected.fillPosition = -1;
  EXPECT_EQ(0, std::memcmp(&copy, &expected, sizeof copy));
  EXPECT_FALSE(QelMd5Update(&copy, "x", 1));
}

}  // namespace
