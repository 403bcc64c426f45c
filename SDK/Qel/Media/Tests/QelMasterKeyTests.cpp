// SRTP master keys and key sets: binary bytes kept whole through copies.
#include "Media/QelMasterKey.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::RefusingAllocator;

std::string MasterKeyBytes(const QelString& string) { return std::string(QelStringCStr(&string), string.length); }

struct KeyCase {
  const char* name;
  std::string key;
  std::string salt;
};

// Keys with zero bytes at the start, inside and at the end, and an empty one.
const KeyCase kKeys[] = {
    {"Aes128", std::string("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\x0B\x0C\x0D\x0E\x00", 16),
     std::string("\x10\x00\x12\x13\x14\x15\x16\x17\x18\x19\x1A\x1B\x1C\x00", 14)},
    {"Aes256", std::string(32, '\0'), std::string(14, '\xFF')},
    {"Empty", std::string(), std::string()},
};

class MasterKeyTest : public ::testing::TestWithParam<KeyCase> {
 protected:
  CountingAllocator allocator;
};

TEST_P(MasterKeyTest, KeepsItsBytesThroughCopyAndAssign) {
  const KeyCase& param = GetParam();
  QelMasterKey key;
  ASSERT_NE(nullptr, QelMasterKeyConstruct(&key, reinterpret_cast<const QelUint8*>(param.salt.data()),
                                           static_cast<QelInt>(param.salt.size()),
                                           reinterpret_cast<const QelUint8*>(param.key.data()),
                                           static_cast<QelInt>(param.key.size()), allocator));
  EXPECT_EQ(static_cast<QelInt>(param.key.size()), key.keyLength);
  EXPECT_EQ(static_cast<QelInt>(param.salt.size()), key.saltLength);
  EXPECT_EQ(0, key.keyDerivationRate);
  EXPECT_EQ(0, key.mkiPresent);
  EXPECT_EQ(0u, key.mki.length);
  key.mkiPresent = 1;
  QelStringAssignCStr(&key.mki, "7");
  key.mkiLength = 1;
  key.lifetime = 1 << 20;
  key.windowSizeHint = 64;
  key.keyDerivationRate = 24;

  QelMasterKey copy;
  ASSERT_NE(nullptr, QelMasterKeyConstructCopy(&copy, &key));
  QelMasterKey assigned;
  ASSERT_NE(nullptr, QelMasterKeyConstruct(&assigned, nullptr, 0, nullptr, 0, allocator));
  ASSERT_NE(nullptr, QelMasterKeyAssign(&assigned, &key));
  QelMasterKeyDestruct(&key);
  for (const QelMasterKey* back : {&copy, &assigned}) {
    EXPECT_EQ(param.key, MasterKeyBytes(back->key));
    EXPECT_EQ(param.salt, MasterKeyBytes(back->salt));
    EXPECT_EQ(static_cast<QelInt>(param.key.size()), back->keyLength);
    EXPECT_EQ(static_cast<QelInt>(param.salt.size()), back->saltLength);
    EXPECT_EQ(1, back->mkiPresent);
    EXPECT_EQ("7", MasterKeyBytes(back->mki));
    EXPECT_EQ(1, back->mkiLength);
    EXPECT_EQ(1 << 20, back->lifetime);
    EXPECT_EQ(64, back->windowSizeHint);
    EXPECT_EQ(24, back->keyDerivationRate);
  }
  QelMasterKeyDestruct(&copy);
  QelMasterKeyDestruct(&assigned);
  EXPECT_EQ(0, assigned.keyLength);
}

INSTANTIATE_TEST_SUITE_P(Keys, MasterKeyTest, ::testing::ValuesIn(kKeys),
                         [](const ::testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

TEST(MediaSrtpTest, KeySetRoundTripsInOrder) {
  CountingAllocator allocator;
  QelMediaSrtp srtp;
  QelMediaSrtpConstruct(&srtp, allocator);
  for (const KeyCase& param : kKeys) {
    QelMasterKey key;
    ASSERT_NE(nullptr, QelMasterKeyConstruct(&key, reinterpret_cast<const QelUint8*>(param.salt.data()),
                                             static_cast<QelInt>(param.salt.size()),
                                             reinterpret_cast<const QelUint8*>(param.key.data()),
                                             static_cast<QelInt>(param.key.size()), allocator));
    ASSERT_TRUE(QelVector_QelMasterKeyPushBack(&srtp.keys, &key));
    QelMasterKeyDestruct(&key);
  }
  QelMediaSrtp copy;
  ASSERT_NE(nullptr, QelMediaSrtpConstructCopy(&copy, &srtp));
  QelMediaSrtp assigned;
  QelMediaSrtpConstruct(&assigned, allocator);
  ASSERT_NE(nullptr, QelMediaSrtpAssign(&assigned, &srtp));
  QelMediaSrtpDestruct(&srtp);
  for (const QelMediaSrtp* back : {&copy, &assigned}) {
    ASSERT_EQ(3u, QelVector_QelMasterKeySize(&back->keys));
    for (QelSizeT i = 0; i < 3; ++i) {
      EXPECT_EQ(kKeys[i].key, MasterKeyBytes(back->keys.begin[i].key));
      EXPECT_EQ(kKeys[i].salt, MasterKeyBytes(back->keys.begin[i].salt));
    }
  }
  QelMediaSrtpDestruct(&copy);
  QelMediaSrtpDestruct(&assigned);
}

TEST(MasterKeyFailureTest, ConstructionUndoesWhatItBuilt) {
  const std::string key(16, 'k'), salt(14, 's');
  for (std::size_t refused = 1; refused <= 2; ++refused) {
    RefusingAllocator allocator(refused);
    QelMasterKey record;
    EXPECT_EQ(nullptr, QelMasterKeyConstruct(&record, reinterpret_cast<const QelUint8*>(salt.data()), 14,
                                             reinterpret_cast<const QelUint8*>(key.data()), 16, allocator));
    EXPECT_EQ(0u, allocator.liveBlocks());
  }
}

}  // namespace
