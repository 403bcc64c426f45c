// The reading tables' callbacks under their own names, one table of entries
// per family: type descriptors, attribute sets with their particles, groups
// with their particles, and the values of single elements, attributes and
// repeated elements. Descriptors are taken from the tables themselves.
#include "Support/QelTestAllocators.h"
#include "Veru/QelVeru.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

using qel::test::CountingAllocator;

const QelXsdHandle* AsHandle(const void* value) { return static_cast<const QelXsdHandle*>(value); }

const void* MemberOf(const void* handle, const QelXsdGenRecord* model, QelUint index) {
  return QelXsdGenGet(AsHandle(handle), model, index);
}

QelUint PresenceOf(const void* handle, const QelXsdGenRecord* model) {
  QelUint presence = 0;
  std::memcpy(&presence, static_cast<const char*>(AsHandle(handle)->object) + model->presenceOffset, sizeof presence);
  return presence;
}

QelUint OptionalBits(const QelXsdGenRecord* model) {
  QelUint bits = 0;
  for (QelUint i = 0; i < model->memberCount; ++i) bits |= model->members[i].presenceBit;
  return bits;
}

// ---------------------------------------------------------------- types

struct TypeCase {
  const char* name;
  const QelXsdType* type;
  const QelXsdGenRecord* model;
  QelXsdCreateFunction create;
  QelXsdDestroyFunction destroy;
  QelXsdSetMemberFunction setMember;
  QelXsdCreateFunction contentCreate;  // the content particle's
  QelXsdDestroyFunction contentDestroy;
  QelXsdCreateFunction attributesCreate;  // the attribute set's
  QelXsdDestroyFunction attributesDestroy;
};

// clang-format off
#define QEL_TYPE_CASE(T)                                                                        \
  TypeCase{#T, &QelXsdType_##T, &QelXsdModel_##T, T##XsdCreate, T##XsdDestroy, T##XsdSetMember, \
           T##ContentParticleXsdCreate, T##ContentParticleXsdDestroy, T##AttributeSetXsdCreate, \
           T##AttributeSetXsdDestroy}
// clang-format on
const TypeCase kTypes[] = {
    QEL_TYPE_CASE(QelVeruAddress),
    QEL_TYPE_CASE(QelVeruEncryption),
    QEL_TYPE_CASE(QelVeruAuthentication),
    QEL_TYPE_CASE(QelVeruComponent),
    QEL_TYPE_CASE(QelVeruFeedbackMessage),
    QEL_TYPE_CASE(QelVeruMedia),
    QEL_TYPE_CASE(QelVeruMasterKey),
    QEL_TYPE_CASE(QelVeruSrtp),
    QEL_TYPE_CASE(QelVeruRtpExtensionHeader),
    QEL_TYPE_CASE(QelVeruConnection),
    QEL_TYPE_CASE(QelVeruReceiveSource),
    QEL_TYPE_CASE(QelVeruCapabilities),
    QEL_TYPE_CASE(QelVeruExtension),
    QEL_TYPE_CASE(QelVeruBody),
    QEL_TYPE_CASE(QelVeruExtCommand),
    QEL_TYPE_CASE(QelVeruAlgorithm),
    QEL_TYPE_CASE(QelVeruMediaGroup),
    QEL_TYPE_CASE(QelVeruResolution),
};
#undef QEL_TYPE_CASE

// The values handed over are destroyed right after: the record takes the
// parts they hold.
TEST(QelVeruReaderCallbacks, TypeSetMemberStoresItsOwnPartsOnlyAndTakesThem) {
  CountingAllocator allocator;
  for (const TypeCase& c : kTypes) {
    SCOPED_TRACE(c.name);
    void* value = c.create(allocator);
    ASSERT_NE(value, nullptr);
    ASSERT_NE(AsHandle(value)->object, nullptr);
    void* content = c.contentCreate(allocator);
    void* attributes = c.attributesCreate(allocator);
    ASSERT_NE(content, nullptr);
    ASSERT_NE(attributes, nullptr);

    const void* readAttributes = AsHandle(attributes)->object;
    const void* readContent = AsHandle(content)->object;
    EXPECT_TRUE(c.setMember(value, attributes, c.type->attributeParticle));
    EXPECT_EQ(AsHandle(MemberOf(value, c.model, 1))->object, readAttributes);
    EXPECT_TRUE(c.setMember(value, content, c.type->contentParticle));
    if (c.model->members[0].kind == QEL_XSDGEN_Handle) {
      EXPECT_EQ(AsHandle(MemberOf(value, c.model, 0))->object, readContent);
    }
    // Another type's particle names none of this record's parts.
    const TypeCase& other = &c == &kTypes[0] ? kTypes[1] : kTypes[0];
    const void* before = AsHandle(MemberOf(value, c.model, 1))->object;
    EXPECT_FALSE(c.setMember(value, attributes, other.type->attributeParticle));
    EXPECT_FALSE(c.setMember(value, content, other.type->contentParticle));
    EXPECT_EQ(AsHandle(MemberOf(value, c.model, 1))->object, before);

    // The reader destroys the part values right after storing them: the record keeps them.
    c.attributesDestroy(attributes, allocator);
    c.contentDestroy(content, allocator);
    EXPECT_EQ(AsHandle(MemberOf(value, c.model, 1))->object, before);
    c.destroy(value, allocator);
  }
  allocator.ExpectNoLeaks();
}

// ---------------------------------------------------------------- attribute sets

struct AttributeSetCase {
  const char* name;
  const QelXsdType* type;
  const QelXsdGenRecord* model;
  QelXsdCreateFunction create;
  QelXsdDestroyFunction destroy;
  QelXsdAttributeSetSetFunction set;
  QelXsdCreateFunction particleCreate;
  QelXsdDestroyFunction particleDestroy;
  QelXsdParticleSetFunction particleSet;
  QelUint defaults;  // the presence bits of attributes with a default
};

// clang-format off
#define QEL_ATTRIBUTES_CASE(T, defaults)                                                               \
  AttributeSetCase{#T, &QelXsdType_##T, &QelXsdModel_##T##Attrs, T##AttributeSetXsdCreate,             \
                   T##AttributeSetXsdDestroy, T##AttributeSetXsdSet, T##AttributeSetParticleXsdCreate, \
                   T##AttributeSetParticleXsdDestroy, T##AttributeSetParticleXsdSet, defaults}
// clang-format on
const AttributeSetCase kAttributeSets[] = {
    QEL_ATTRIBUTES_CASE(QelVeruAddress, 0),
    QEL_ATTRIBUTES_CASE(QelVeruEncryption, 0),
    QEL_ATTRIBUTES_CASE(QelVeruAuthentication, 0),
    QEL_ATTRIBUTES_CASE(QelVeruComponent, 0),
    QEL_ATTRIBUTES_CASE(QelVeruFeedbackMessage, 0),
    QEL_ATTRIBUTES_CASE(QelVeruMedia, 0),
    QEL_ATTRIBUTES_CASE(QelVeruMasterKey, 0),
    QEL_ATTRIBUTES_CASE(QelVeruSrtp, 0),
    QEL_ATTRIBUTES_CASE(QelVeruRtpExtensionHeader, 1),
    QEL_ATTRIBUTES_CASE(QelVeruConnection, 1),
    QEL_ATTRIBUTES_CASE(QelVeruReceiveSource, 1),
    QEL_ATTRIBUTES_CASE(QelVeruCapabilities, 0),
    QEL_ATTRIBUTES_CASE(QelVeruExtension, 0),
    QEL_ATTRIBUTES_CASE(QelVeruBody, 0),
    QEL_ATTRIBUTES_CASE(QelVeruExtCommand, 0),
    QEL_ATTRIBUTES_CASE(QelVeruAlgorithm, 0),
    QEL_ATTRIBUTES_CASE(QelVeruMediaGroup, 0),
    QEL_ATTRIBUTES_CASE(QelVeruResolution, 0),
};
#undef QEL_ATTRIBUTES_CASE

TEST(QelVeruReaderCallbacks, AttributeSetsStartWithTheirDefaultsAndTheirParticlesWithout) {
  CountingAllocator allocator;
  for (const AttributeSetCase& c : kAttributeSets) {
    SCOPED_TRACE(c.name);
    void* set = c.create(allocator);
    void* particle = c.particleCreate(allocator);
    ASSERT_NE(set, nullptr);
    ASSERT_NE(particle, nullptr);
    EXPECT_EQ(PresenceOf(set, c.model), c.defaults);
    EXPECT_EQ(PresenceOf(particle, c.model), 0u);

    // Every use of the record, "unparsed" included, stores into the set's
    // record; another type's uses do not.
    for (QelUint i = 0; i < c.model->memberCount; ++i) {
      const auto* use = static_cast<const QelXsdAttributeUse*>(c.model->members[i].source);
      void* attribute = use->create(allocator);
      EXPECT_TRUE(c.set(set, attribute, use)) << use->declaration->name;
      use->destroy(attribute, allocator);
    }
    EXPECT_EQ(PresenceOf(set, c.model), OptionalBits(c.model));
    const QelXsdAttributeSet* connection = *QelXsdType_QelVeruConnection.attributeParticle->attributeSet;
    if (*c.type->attributeParticle->attributeSet != connection) {
      EXPECT_FALSE(c.set(set, nullptr, connection->uses[0]));
    }

    // The particle's value takes the set's record.
    const void* record = AsHandle(set)->object;
    EXPECT_TRUE(c.particleSet(particle, set));
    EXPECT_EQ(AsHandle(particle)->object, record);
    c.destroy(set, allocator);
    c.particleDestroy(particle, allocator);
  }
  allocator.ExpectNoLeaks();
}

TEST(QelVeruReaderCallbacks, AttributeSetDefaultsHoldTheSchemaValues) {
  CountingAllocator allocator;
  void* connection = QelVeruConnectionAttributeSetXsdCreate(allocator);
  void* source = QelVeruReceiveSourceAttributeSetXsdCreate(allocator);
  void* header = QelVeruRtpExtensionHeaderAttributeSetXsdCreate(allocator);
  ASSERT_NE(QelVeruConnectionAttributesGetOptional(static_cast<QelVeruConnectionAttributes*>(connection)), nullptr);
  EXPECT_FALSE(*QelVeruConnectionAttributesGetOptional(static_cast<QelVeruConnectionAttributes*>(connection)));
  ASSERT_NE(QelVeruReceiveSourceAttributesGetEnabled(static_cast<QelVeruReceiveSourceAttributes*>(source)), nullptr);
  EXPECT_TRUE(*QelVeruReceiveSourceAttributesGetEnabled(static_cast<QelVeruReceiveSourceAttributes*>(source)));
  auto* direction =
      QelVeruRtpExtensionHeaderAttributesGetDirection(static_cast<QelVeruRtpExtensionHeaderAttributes*>(header));
  ASSERT_NE(direction, nullptr);
  EXPECT_EQ(*direction, 2u);
  QelVeruConnectionAttributeSetXsdDestroy(connection, allocator);
  QelVeruReceiveSourceAttributeSetXsdDestroy(source, allocator);
  QelVeruRtpExtensionHeaderAttributeSetXsdDestroy(header, allocator);
  allocator.ExpectNoLeaks();
}

// ---------------------------------------------------------------- groups

struct GroupCase {
  const char* name;
  const QelXsdModelGroup* group;
  const QelXsdGenRecord* model;
  QelXsdCreateFunction create;
  QelXsdDestroyFunction destroy;
  QelXsdGroupSetFunction set;
  QelXsdCreateFunction particleCreate;
  QelXsdDestroyFunction particleDestroy;
  QelXsdParticleSetFunction particleSet;
};

// clang-format off
#define QEL_GROUP_CASE(G)                                                                      \
  GroupCase{#G, QelXsdGroupCell_##G, &QelXsdModel_##G, G##XsdCreate, G##XsdDestroy, G##XsdSet, \
            G##ParticleXsdCreate, G##ParticleXsdDestroy, G##ParticleXsdSet}
// clang-format on
const GroupCase kGroups[] = {
    QEL_GROUP_CASE(QelVeruAddressContent),
    QEL_GROUP_CASE(QelVeruEncryptionContent),
    QEL_GROUP_CASE(QelVeruAuthenticationContent),
    QEL_GROUP_CASE(QelVeruComponentContent),
    QEL_GROUP_CASE(QelVeruFeedbackMessageContent),
    QEL_GROUP_CASE(QelVeruMediaContent),
    QEL_GROUP_CASE(QelVeruMasterKeyContent),
    QEL_GROUP_CASE(QelVeruMasterKeyMkiSequence),
    QEL_GROUP_CASE(QelVeruSrtpContent),
    QEL_GROUP_CASE(QelVeruRtpExtensionHeaderContent),
    QEL_GROUP_CASE(QelVeruConnectionContent),
    QEL_GROUP_CASE(QelVeruReceiveSourceContent),
    QEL_GROUP_CASE(QelVeruCapabilitiesContent),
    QEL_GROUP_CASE(QelVeruBodyContent),
    QEL_GROUP_CASE(QelVeruExtCommandContent),
    QEL_GROUP_CASE(QelVeruAlgorithmContent),
    QEL_GROUP_CASE(QelVeruMediaGroupContent),
    QEL_GROUP_CASE(QelVeruResolutionContent),
};
#undef QEL_GROUP_CASE

TEST(QelVeruReaderCallbacks, SequenceSetStoresEveryMemberOfItsOwnAndNothingElse) {
  CountingAllocator allocator;
  for (const GroupCase& c : kGroups) {
    SCOPED_TRACE(c.name);
    void* record = c.create(allocator);
    ASSERT_NE(record, nullptr);
    if (c.model->presenceOffset != QEL_XSDGEN_NO_PRESENCE) {
      EXPECT_EQ(PresenceOf(record, c.model), 0u);
    }
    for (QelUint i = 0; i < c.group->count; ++i) {
      const QelXsdParticle* member = c.group->members[i];
      void* value = member->create(allocator);
      EXPECT_TRUE(c.set(record, value, member)) << i;
      member->destroy(value, allocator);
    }
    if (c.model->presenceOffset != QEL_XSDGEN_NO_PRESENCE) {
      EXPECT_EQ(PresenceOf(record, c.model), OptionalBits(c.model));
    }
    const QelXsdModelGroup* other = c.group == kGroups[0].group ? kGroups[1].group : kGroups[0].group;
    EXPECT_FALSE(c.set(record, nullptr, other->members[0]));

    // The particle's value takes the group's record.
    void* particle = c.particleCreate(allocator);
    ASSERT_NE(particle, nullptr);
    const void* held = AsHandle(record)->object;
    EXPECT_TRUE(c.particleSet(particle, record));
    EXPECT_EQ(AsHandle(particle)->object, held);
    c.destroy(record, allocator);
    c.particleDestroy(particle, allocator);
  }
  allocator.ExpectNoLeaks();
}

TEST(QelVeruReaderCallbacks, ExtensionChoiceReleasesTheItemItHeldBeforeTakingAnother) {
  CountingAllocator allocator;
  const QelXsdModelGroup* choice = QelXsdGroupCell_QelVeruExtensionContent;
  const QelXsdParticle* body = choice->members[0];
  const QelXsdParticle* any = choice->members[3];
  void* item = QelVeruExtensionContentXsdCreate(allocator);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(QelVeruExtensionContentGetChoice(static_cast<QelVeruExtensionContent*>(item)), 0u);

  void* bodyValue = QelVeruExtensionElementBodyXsdCreate(allocator);
  ASSERT_TRUE(QelVeruExtensionContentXsdSet(item, bodyValue, body));
  EXPECT_EQ(QelVeruExtensionContentGetChoice(static_cast<QelVeruExtensionContent*>(item)), 1u);
  EXPECT_FALSE(QelXsdHandleIsUnique(AsHandle(bodyValue)));

  void* text = QelVeruExtensionElementAnyXsdCreate(allocator);
  QelStringAssignCStr(static_cast<QelString*>(text), "<x/>");
  ASSERT_TRUE(QelVeruExtensionContentXsdSet(item, text, any));
  EXPECT_EQ(QelVeruExtensionContentGetChoice(static_cast<QelVeruExtensionContent*>(item)), 4u);
  EXPECT_TRUE(QelXsdHandleIsUnique(AsHandle(bodyValue)));  // the item let go of the body
  EXPECT_STREQ(QelStringCStr(QelVeruExtensionContentGetUnparsed(static_cast<QelVeruExtensionContent*>(item))), "<x/>");

  QelVeruExtensionElementAnyXsdDestroy(text, allocator);
  QelVeruExtensionElementBodyXsdDestroy(bodyValue, allocator);
  QelVeruExtensionContentXsdDestroy(item, allocator);
  allocator.ExpectNoLeaks();
}

// ---------------------------------------------------------------- values

// Record values: made holding a default record of their type; set shares.
struct RecordValueCase {
  const char* name;
  const QelXsdGenRecord* model;
  QelXsdCreateFunction create;
  QelXsdDestroyFunction destroy;
  QelXsdParticleSetFunction set;
};

// clang-format off
#define QEL_RECORD_CASE(stem, record) \
  RecordValueCase{#stem, &QelXsdModel_##record, stem##XsdCreate, stem##XsdDestroy, stem##XsdSet}
// clang-format on
const RecordValueCase kRecordValues[] = {
    QEL_RECORD_CASE(QelVeruComponentElementEncryption, QelVeruEncryption),
    QEL_RECORD_CASE(QelVeruConnectionElementSrtp, QelVeruSrtp),
    QEL_RECORD_CASE(QelVeruCapabilitiesElementExtensions, QelVeruExtension),
    QEL_RECORD_CASE(QelVeruReceiveSourceElementParams, QelProtocolShowParameters),
    QEL_RECORD_CASE(QelVeruMasterKeyMkiParticle, QelVeruMasterKeyMkiSequence),
    QEL_RECORD_CASE(QelVeruCapabilitiesElement, QelVeruCapabilities),
    QEL_RECORD_CASE(QelVeruConnectionContentParticle, QelVeruConnectionContent),
    QEL_RECORD_CASE(QelVeruConnectionAttributeSetParticle, QelVeruConnectionAttrs),
};
#undef QEL_RECORD_CASE

// The values handed over are destroyed right after: a holder takes the
// record its value holds.
TEST(QelVeruReaderCallbacks, RecordValuesStartAsDefaultRecordsAndTakeWhatTheyAreSet) {
  CountingAllocator allocator;
  for (const RecordValueCase& c : kRecordValues) {
    SCOPED_TRACE(c.name);
    void* value = c.create(allocator);
    ASSERT_NE(value, nullptr);
    ASSERT_NE(AsHandle(value)->object, nullptr);
    EXPECT_TRUE(QelXsdHandleIsUnique(AsHandle(value)));
    QelXsdHandle other;
    ASSERT_NE(QelXsdGenConstruct(&other, c.model, allocator), nullptr);
    const void* record = other.object;
    EXPECT_TRUE(c.set(value, &other));
    EXPECT_EQ(AsHandle(value)->object, record);
    EXPECT_TRUE(QelXsdHandleIsUnique(AsHandle(value)));
    QelXsdHandleRelease(&other);
    c.destroy(value, allocator);
  }
  allocator.ExpectNoLeaks();
}

// Repeated elements: an empty list that set moves a record or appends a copy to.
struct ListValueCase {
  const char* name;
  QelXsdCreateFunction create;
  QelXsdDestroyFunction destroy;
  QelXsdParticleSetFunction set;
  const QelXsdGenRecord* model;  // null for strings and numbers
};

// clang-format off
#define QEL_LIST_CASE(stem, model) ListValueCase{#stem, stem##XsdCreate, stem##XsdDestroy, stem##XsdSet, model}
// clang-format on
const ListValueCase kListValues[] = {
    QEL_LIST_CASE(QelVeruConnectionElementComponent, &QelXsdModel_QelVeruComponent),
    QEL_LIST_CASE(QelVeruCapabilitiesElementSources, &QelXsdModel_QelProtocolSource),
    QEL_LIST_CASE(QelVeruExtensionContentParticle, &QelXsdModel_QelVeruExtensionContent),
    QEL_LIST_CASE(QelVeruConnectionElementAny, nullptr),
    QEL_LIST_CASE(QelVeruMediaElementBindings, nullptr),
};
#undef QEL_LIST_CASE

TEST(QelVeruReaderCallbacks, RepeatedValuesAppendInOrder) {
  CountingAllocator allocator;
  for (const ListValueCase& c : kListValues) {
    SCOPED_TRACE(c.name);
    void* value = c.create(allocator);
    ASSERT_NE(value, nullptr);
    if (c.model != nullptr) {
      auto* list = static_cast<QelXsdHandleVector*>(value);
      EXPECT_EQ(list->begin, list->end);
      // Each item handed over moves into the list.
      QelXsdHandle items[3];
      const void* records[3];
      for (int i = 0; i < 3; ++i) {
        ASSERT_NE(QelXsdGenConstruct(&items[i], c.model, allocator), nullptr);
        records[i] = items[i].object;
        EXPECT_TRUE(c.set(list, &items[i]));
      }
      ASSERT_EQ(list->end - list->begin, 3);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(list->begin[i].object, records[i]);
      for (QelXsdHandle& item : items) QelXsdHandleRelease(&item);
      for (int i = 0; i < 3; ++i) EXPECT_TRUE(QelXsdHandleIsUnique(&list->begin[i]));
    } else if (std::string(c.name).find("Any") != std::string::npos) {
      QelString text;
      QelStringConstructCStr(&text, "<a/>", allocator);
      auto* strings = static_cast<QelVector_QelString*>(value);
      EXPECT_EQ(QelVector_QelStringSize(strings), 0u);
      EXPECT_TRUE(c.set(value, &text));
      EXPECT_TRUE(c.set(value, &text));
      QelStringDestruct(&text);
      ASSERT_EQ(QelVector_QelStringSize(strings), 2u);
      EXPECT_STREQ(QelStringCStr(QelVector_QelStringAt(strings, 1)), "<a/>");
    } else {
      auto* numbers = static_cast<QelVector_QelUint*>(value);
      EXPECT_EQ(QelVector_QelUintSize(numbers), 0u);
      for (QelUint number : {7u, 9u}) EXPECT_TRUE(c.set(value, &number));
      ASSERT_EQ(QelVector_QelUintSize(numbers), 2u);
      EXPECT_EQ(*QelVector_QelUintAt(numbers, 0), 7u);
      EXPECT_EQ(*QelVector_QelUintAt(numbers, 1), 9u);
    }
    c.destroy(value, allocator);
  }
  allocator.ExpectNoLeaks();
}

// Texts, numbers, booleans and enumerations of single elements and of
// attributes: made empty or zero; set copies.
struct PlainValueCase {
  const char* name;
  QelXsdCreateFunction create;
  QelXsdDestroyFunction destroy;
  QelXsdParticleSetFunction set;
  QelSizeT bytes;  // 0 for a text
};

// clang-format off
#define QEL_PLAIN_CASE(stem, bytes) PlainValueCase{#stem, stem##XsdCreate, stem##XsdDestroy, stem##XsdSet, bytes}
// clang-format on
const PlainValueCase kPlainValues[] = {
    QEL_PLAIN_CASE(QelVeruConnectionElementUsername, 0),      QEL_PLAIN_CASE(QelVeruExtensionElementAny, 0),
    QEL_PLAIN_CASE(QelVeruMediaElementClockRate, 4),          QEL_PLAIN_CASE(QelVeruResolutionElementWidth, 8),
    QEL_PLAIN_CASE(QelVeruConnectionElementRtcpMux, 1),       QEL_PLAIN_CASE(QelVeruConnectionAttributeType, 0),
    QEL_PLAIN_CASE(QelVeruConnectionAttributeUnparsed, 0),    QEL_PLAIN_CASE(QelVeruConnectionAttributeId, 4),
    QEL_PLAIN_CASE(QelVeruConnectionAttributeProfile, 4),     QEL_PLAIN_CASE(QelVeruConnectionAttributeOptional, 1),
    QEL_PLAIN_CASE(QelVeruAddressAttributeConnectionMode, 4),
};
#undef QEL_PLAIN_CASE

TEST(QelVeruReaderCallbacks, PlainValuesStartEmptyOrZeroAndSetCopies) {
  CountingAllocator allocator;
  for (const PlainValueCase& c : kPlainValues) {
    SCOPED_TRACE(c.name);
    void* value = c.create(allocator);
    ASSERT_NE(value, nullptr);
    if (c.bytes == 0) {
      auto* text = static_cast<QelString*>(value);
      EXPECT_EQ(text->length, 0u);
      QelString source;
      QelStringConstructCStr(&source, "AVPF", allocator);
      EXPECT_TRUE(c.set(value, &source));
      QelStringDestruct(&source);
      EXPECT_STREQ(QelStringCStr(text), "AVPF");
    } else {
      const unsigned char zero[8] = {};
      const unsigned char source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
      EXPECT_EQ(std::memcmp(value, zero, c.bytes), 0);
      EXPECT_TRUE(c.set(value, const_cast<unsigned char*>(source)));
      EXPECT_EQ(std::memcmp(value, source, c.bytes), 0);
    }
    c.destroy(value, allocator);
  }
  allocator.ExpectNoLeaks();
}

}  // namespace
