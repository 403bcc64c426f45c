#include "Crypto/Private/QelCryptoCpuPrivate.h"
#include "Crypto/QelCryptoCpu.h"
#include "Crypto/QelSha1.h"
#include "Crypto/Tests/QelCryptoTestSupport.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstring>

namespace {

using namespace qel::crypto::test;

std::string Digest(const QelUint8* data, size_t length) {
  QelUint8 digest[QEL_SHA1_DIGEST_SIZE];
  EXPECT_TRUE(QelSha1Compute(data, length, digest));
  return ToHex(digest, sizeof digest);
}

std::string Sha1ReferenceDigest(const Bytes& data) {
  QelUint8 digest[SHA_DIGEST_LENGTH];
  SHA1(data.data(), data.size(), digest);
  return ToHex(digest, sizeof digest);
}

class QelSha1FormTest : public ::testing::TestWithParam<QelSha1Form_> {};

TEST_P(QelSha1FormTest, PublishedExamples) {
  QEL_SELECT_FORM_OR_SKIP(ScopedSha1Form, GetParam());
  struct Case {
    std::string piece;
    int updates;
    const char* digest;
  } cases[] = {
      {"abc", 1, "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 1, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {"aaaaaaaaaa", 100000, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
      {"", 1, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
  };
  for (const Case& c : cases) {
    QelSha1 context;
    QelSha1Construct(&context);
    for (int i = 0; i < c.updates; ++i) ASSERT_TRUE(QelSha1Update(&context, c.piece.data(), c.piece.size()));
    QelUint8 digest[QEL_SHA1_DIGEST_SIZE];
    ASSERT_TRUE(QelSha1Final(&context, digest));
    EXPECT_EQ(ToHex(digest, sizeof digest), c.digest) << c.piece;
  }
}

TEST_P(QelSha1FormTest, MatchesOpenSslOnRandomLengthsAndSplits) {
  QEL_SELECT_FORM_OR_SKIP(ScopedSha1Form, GetParam());
  RandomBytes random;
  for (size_t length : {0, 1, 55, 56, 63, 64, 65, 119, 120, 127, 128, 1000, 4099}) {
    const Bytes message = random.Next(length);
    EXPECT_EQ(Digest(message.data(), message.size()), Sha1ReferenceDigest(message)) << length;
  }
  for (int trial = 0; trial < 200; ++trial) {
    const Bytes message = random.Next(random.Below(700));
    QelSha1 context;
    QelSha1Construct(&context);
    size_t offset = 0;
    while (offset < message.size()) {
      // Zero-length pieces are part of the mix.
      const size_t piece = std::min(random.Below(150), message.size() - offset);
      ASSERT_TRUE(QelSha1Update(&context, message.data() + offset, piece));
      offset += piece;
    }
    QelUint8 digest[QEL_SHA1_DIGEST_SIZE];
    ASSERT_TRUE(QelSha1Final(&context, digest));
    EXPECT_EQ(ToHex(digest, sizeof digest), Sha1ReferenceDigest(message)) << trial;
  }
}

INSTANTIATE_TEST_SUITE_P(Forms, QelSha1FormTest,
                         ::testing::Values(QelSha1Form_::Portable, QelSha1Form_::Ssse3, QelSha1Form_::ShaExtensions),
                         [](const auto& info) { return std::string(NameOf(info.param)); });

TEST(QelSha1, AcceleratedRoutinesComputeTheSameStateAsThePortableOne) {
  RandomBytes random;
  struct Routine {
    const char* name;
    QelSha1CompressFunction_ compress;
    bool available;
  } routines[] = {{"Ssse3", &QelSha1CompressSsse3_, QelCryptoHasSsse3()},
                  {"ShaExtensions", &QelSha1CompressShaExtensions_, QelCryptoHasShaExtensions_()}};
  for (const Routine& routine : routines) {
    if (!routine.available) continue;
    for (int trial = 0; trial < 50; ++trial) {
      const Bytes data = random.Next(64 * (1 + random.Below(8)) + random.Below(64));
      QelSha1 portable;
      QelSha1Construct(&portable);
      const Bytes start = random.Next(sizeof portable.state);
      std::memcpy(portable.state, start.data(), start.size());
      QelSha1 accelerated = portable;
      QelSha1CompressPortable_(&portable, data.data(), data.size());
      routine.compress(&accelerated, data.data(), data.size());
      EXPECT_EQ(0, std::memcmp(portable.state, accelerated.state, sizeof portable.state)) << routine.name;
    }
  }
}

TEST(QelSha1, FinishedContextRefusesUpdateAndFinalAndStaysUnchanged) {
  QelSha1 context;
  QelSha1Construct(&context);
  ASSERT_TRUE(QelSha1Update(&context, "abc", 3));
  QelUint8 digest[QEL_SHA1_DIGEST_SIZE];
  ASSERT_TRUE(QelSha1Final(&context, digest));
  const QelSha1 finished = context;
  QelUint8 again[QEL_SHA1_DIGEST_SIZE];
  std::memcpy(again, digest, sizeof again);
  EXPECT_FALSE(QelSha1Update(&context, "x", 1));
  EXPECT_FALSE(QelSha1Final(&context, again));
  EXPECT_EQ(0, std::memcmp(&context, &finished, sizeof context));
  EXPECT_EQ(0, std::memcmp(again, digest, sizeof again));
}

TEST(QelSha1, DestructWipesTheContextAndMarksItFinished) {
  QelSha1 context;
  QelSha1Construct(&context);
  ASSERT_TRUE(QelSha1Update(&context, "secret material", 15));
  QelSha1Destruct(&context);
  QelSha1 expected;
  std::memset(&expected, 0, sizeof expected);
  expected.fillPosition = -1;
  EXPECT_EQ(0, std::memcmp(&context, &expected, sizeof context));
  EXPECT_FALSE(QelSha1Update(&context, "x", 1));
}

TEST(QelSha1, CopyContinuesIndependently) {
  QelSha1 first, second;
  QelSha1Construct(&first);
  ASSERT_TRUE(QelSha1Update(&first, "abcdbcdecdefdefgefghfghighijhijk", 32));
  QelSha1Copy(&second, &first);
  ASSERT_TRUE(QelSha1Update(&first, "ijkljklmklmnlmnomnopnopq", 24));
  ASSERT_TRUE(QelSha1Update(&second, "different tail", 14));
  QelUint8 a[QEL_SHA1_DIGEST_SIZE], b[QEL_SHA1_DIGEST_SIZE];
  ASSERT_TRUE(QelSha1Final(&first, a));
  ASSERT_TRUE(QelSha1Final(&second, b));
  EXPECT_EQ(ToHex(a, sizeof a), "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
  EXPECT_EQ(ToHex(b, sizeof b), Sha1ReferenceDigest(TextBytes("abcdbcdecdefdefgefghfghighijhijkdifferent tail")));
}

TEST(QelSha1, RefusesAMessageLongerThanTheLengthFieldHolds) {
  QelSha1 context;
  QelSha1Construct(&context);
  context.lengthInBits = ~QelUint64{0} - 16;  // room for two more bytes only
  const QelSha1 before = context;
  EXPECT_FALSE(QelSha1Update(&context, "abc", 3));
  EXPECT_EQ(0, std::memcmp(&context, &before, sizeof context));
  EXPECT_TRUE(QelSha1Update(&context, "ab", 2));
  EXPECT_EQ(context.lengthInBits, ~QelUint64{0});
}

}  // namespace
