// The part getters of every type in both their forms, and the getters and
// setters of a content's kept children and of the master key's identifier
// group.
#include "Support/QelTestAllocators.h"
#include "Veru/QelVeru.h"

#include <gtest/gtest.h>

namespace {

using qel::test::CountingAllocator;

struct PartGetterCase {
  const char* name;
  const QelXsdGenRecord* model;
  const void* (*content)(const void*);
  const void* (*contentConst)(const void*);
  const void* (*attributes)(const void*);
  const void* (*attributesConst)(const void*);
};

// clang-format off
#define QEL_PART_GETTERS(T)                                                                                 \
  PartGetterCase{#T, &QelXsdModel_##T,                                                                      \
                 [](const void* x) -> const void* { return T##GetContent(static_cast<const T*>(x)); },      \
                 [](const void* x) -> const void* { return T##GetContentConst(static_cast<const T*>(x)); }, \
                 [](const void* x) -> const void* { return T##GetAttributes(static_cast<const T*>(x)); },   \
                 [](const void* x) -> const void* { return T##GetAttributesConst(static_cast<const T*>(x)); }}
// clang-format on
const PartGetterCase kPartGetters[] = {
    QEL_PART_GETTERS(QelVeruAddress),
    QEL_PART_GETTERS(QelVeruEncryption),
    QEL_PART_GETTERS(QelVeruAuthentication),
    QEL_PART_GETTERS(QelVeruComponent),
    QEL_PART_GETTERS(QelVeruFeedbackMessage),
    QEL_PART_GETTERS(QelVeruMedia),
    QEL_PART_GETTERS(QelVeruMasterKey),
    QEL_PART_GETTERS(QelVeruSrtp),
    QEL_PART_GETTERS(QelVeruRtpExtensionHeader),
    QEL_PART_GETTERS(QelVeruConnection),
    QEL_PART_GETTERS(QelVeruReceiveSource),
    QEL_PART_GETTERS(QelVeruCapabilities),
    QEL_PART_GETTERS(QelVeruExtension),
    QEL_PART_GETTERS(QelVeruBody),
    QEL_PART_GETTERS(QelVeruExtCommand),
    QEL_PART_GETTERS(QelVeruAlgorithm),
    QEL_PART_GETTERS(QelVeruMediaGroup),
    QEL_PART_GETTERS(QelVeruResolution),
};
#undef QEL_PART_GETTERS

TEST(QelVeruPartGetters, BothFormsGiveTheRecordsPartsWithoutTakingAUse) {
  CountingAllocator allocator;
  for (const PartGetterCase& c : kPartGetters) {
    SCOPED_TRACE(c.name);
    QelXsdHandle value;
    ASSERT_NE(QelXsdGenConstruct(&value, c.model, allocator), nullptr);
    const auto* record = static_cast<const char*>(value.object);
    const void* content = c.content(&value);
    EXPECT_EQ(content, record);  // the content comes first in a type's record
    EXPECT_EQ(c.contentConst(&value), content);
    const void* attributes = c.attributes(&value);
    EXPECT_NE(attributes, content);
    EXPECT_EQ(c.attributesConst(&value), attributes);
    EXPECT_TRUE(QelXsdHandleIsUnique(&value));
    QelXsdHandleRelease(&value);
  }
  allocator.ExpectNoLeaks();
}

TEST(QelVeruContentMembers, KeptChildrenAndTheIdentifierGroupAreAbsentUntilSet) {
  CountingAllocator allocator;
  QelVeruAddressContent address;
  ASSERT_NE(QelVeruAddressContentConstructCStr(&address, "10.0.0.1", allocator), nullptr);
  EXPECT_EQ(QelVeruAddressContentGetUnparsed(&address), nullptr);
  QelVector_QelString kept;
  QelVector_QelStringConstructDefault(&kept, allocator);
  QelString child;
  QelStringConstructCStr(&child, "<x/>", allocator);
  ASSERT_TRUE(QelVector_QelStringPushBack(&kept, &child));
  ASSERT_NE(QelVeruAddressContentSetUnparsed(&address, &kept), nullptr);
  const QelVector_QelString* stored = QelVeruAddressContentGetUnparsed(&address);
  ASSERT_NE(stored, nullptr);
  ASSERT_EQ(QelVector_QelStringSize(stored), 1u);
  EXPECT_STREQ(QelStringCStr(stored->begin), "<x/>");

  QelVeruEncryptionContent encryption;
  ASSERT_NE(QelVeruEncryptionContentConstructCStr(&encryption, "AES", allocator), nullptr);
  EXPECT_EQ(QelVeruEncryptionContentGetUnparsed(&encryption), nullptr);

  QelVeruMasterKeyContent key;
  ASSERT_NE(QelVeruMasterKeyContentConstructCStr(&key, "salt", "key", allocator), nullptr);
  EXPECT_EQ(QelVeruMasterKeyContentGetMki(&key), nullptr);
  QelVeruMasterKeyMki mki;
  ASSERT_NE(QelVeruMasterKeyMkiConstructCStr(&mki, "7", 4, allocator), nullptr);
  ASSERT_NE(QelVeruMasterKeyContentSetMki(&key, &mki), nullptr);
  ASSERT_NE(QelVeruMasterKeyContentGetMki(&key), nullptr);
  EXPECT_EQ(QelVeruMasterKeyContentGetMki(&key)->object, mki.object);

  QelVeruMasterKeyMkiDestruct(&mki);
  QelVeruMasterKeyContentDestruct(&key);
  QelVeruEncryptionContentDestruct(&encryption);
  QelStringDestruct(&child);
  QelVector_QelStringDestruct(&kept);
  QelVeruAddressContentDestruct(&address);
  allocator.ExpectNoLeaks();
}

}  // namespace
