// The particle writers (a record's members, attributes or list of extension
// items without an element of their own) and the capabilities element
// written as a child and as the document.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Veru/QelVeru.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::Written;

constexpr char kVeruParticleVeru[] = "http://www.zoket.com/ns/QelVeru.xsd";

TEST(QelVeruParticles, ContentAndIdentifierParticlesWriteMembersWithoutAnElement) {
  CountingAllocator allocator;
  QelVeruEncryptionContent content;
  ASSERT_NE(QelVeruEncryptionContentConstructCStr(&content, "AES", allocator), nullptr);
  QelVeruMasterKeyMki mki;
  ASSERT_NE(QelVeruMasterKeyMkiConstructCStr(&mki, "7", 4, allocator), nullptr);
  for (QelUint flags : {0u, 1u}) {
    auto particle = Written(
        [&](QelString* o) {
          return QelVeruEncryptionContentSerializeParticle(&content, "ignored", kVeruParticleVeru, flags, o);
        },
        allocator);
    EXPECT_EQ(particle, flags ? "<meth>AES</meth>" : "<method>AES</method>");
    EXPECT_EQ(particle, Written(
                            [&](QelString* o) {
                              return QelVeruEncryptionContentSerialize(&content, "", "", kVeruParticleVeru,
                                                                       kVeruParticleVeru, flags, o);
                            },
                            allocator));
  }
  EXPECT_EQ(
      Written([&](QelString* o) { return QelVeruMasterKeyMkiSerializeParticle(&mki, "", kVeruParticleVeru, 1, o); },
              allocator),
      "<mki>7</mki><len>4</len>");
  QelVeruMasterKeyMkiDestruct(&mki);
  QelVeruEncryptionContentDestruct(&content);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST(QelVeruParticles, AttributesParticleWritesTheAttributesAlone) {
  CountingAllocator allocator;
  QelVeruEncryptionAttributes attributes;
  ASSERT_NE(QelVeruEncryptionAttributesConstruct(&attributes, allocator), nullptr);
  ASSERT_NE(QelVeruEncryptionAttributesSetUnparsedCStr(&attributes, "x=\"1\""), nullptr);
  EXPECT_EQ(
      Written([&](QelString* o) { return QelVeruEncryptionAttributesSerializeParticle(&attributes, "", "", 1, o); },
              allocator),
      Written([&](QelString* o) { return QelVeruEncryptionAttrsSerializeAttributes(&attributes, o); }, allocator));
  QelVeruEncryptionAttributesDestruct(&attributes);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST(QelVeruParticles, ExtensionParticleWritesEveryItemInOrder) {
  CountingAllocator allocator;
  QelVector_QelVeruExtensionContent items;
  QelVector_QelVeruExtensionContentConstructDefault(&items, allocator);
  for (const char* raw : {"<a/>", "<b>1</b>"}) {
    QelVeruExtensionContent item;
    ASSERT_NE(QelVeruExtensionContentConstructUnparsedCStr(&item, raw, allocator), nullptr);
    ASSERT_TRUE(QelVector_QelVeruExtensionContentPushBack(&items, &item));
    QelVeruExtensionContentDestruct(&item);
  }
  EXPECT_EQ(
      Written(
          [&](QelString* o) { return QelVeruExtensionContentSerializeParticle(&items, "", kVeruParticleVeru, 0, o); },
          allocator),
      "<a/><b>1</b>");
  QelVector_QelVeruExtensionContentDestruct(&items);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST(QelVeruParticles, CapabilitiesAsChildElementAndAsDocument) {
  CountingAllocator allocator;
  QelVeruCapabilities capabilities;
  ASSERT_NE(QelVeruCapabilitiesConstruct(&capabilities, allocator), nullptr);
  ASSERT_NE(QelVeruCapabilitiesSetBandwidth(&capabilities, 512), nullptr);
  EXPECT_EQ(Written([&](QelString* o) { return QelVeruCapabilitiesSerializeDocument(&capabilities, 0, o); }, allocator),
            std::string("<capabilities xmlns=\"") + kVeruParticleVeru + "\"><bandwidth>512</bandwidth></capabilities>");
  EXPECT_EQ(
      Written(
          [&](QelString* o) { return QelVeruCapabilitiesElementSerialize(&capabilities, "", kVeruParticleVeru, 1, o); },
          allocator),
      "<capabilities><bw>512</bw></capabilities>");
  QelVeruCapabilitiesDestruct(&capabilities);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

}  // namespace
