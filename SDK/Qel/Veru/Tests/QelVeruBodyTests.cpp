// Records without their handles, the document's entry points, the
// enumerations' conversions that answer whether a text named a value, and
// the writers of single child elements.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Veru/QelVeru.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::RefusingAllocator;
using qel::test::Written;

constexpr char kVeruBodyVeru[] = "http://www.zoket.com/ns/QelVeru.xsd";

TEST(QelVeruEnumerations, ConstructFromStringAnswersTheValueOrNull) {
  const struct {
    const char* text;
    bool named;
    QelUint value;
  } kCases[] = {
      {"sendonly", true, 0}, {"inactive", true, 3}, {"SENDRECV", false, 7}, {"sendrecv ", false, 7}, {"", false, 7}};
  CountingAllocator allocator;
  for (const auto& c : kCases) {
    QelString text;
    QelStringConstructCStr(&text, c.text, allocator);
    QelVeruDirection direction = 7;
    QelVeruDirection* answer = QelVeruDirectionConstructFromString(&direction, &text);
    EXPECT_EQ(answer, c.named ? &direction : nullptr) << c.text;
    EXPECT_EQ(direction, c.value) << c.text;
    QelStringDestruct(&text);
  }
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST(QelVeruEnumerations, DescriptorCreateGivesAZeroValueThatDestroyGivesBack) {
  struct Callbacks {
    void* (*create)(QelAllocator*);
    void (*destroy)(void*, QelAllocator*);
  };
  const Callbacks kCases[] = {{QelVeruDirectionXsdCreate, QelVeruDirectionXsdDestroy},
                              {QelVeruProfileXsdCreate, QelVeruProfileXsdDestroy},
                              {QelVeruConnectionModeXsdCreate, QelVeruConnectionModeXsdDestroy}};
  CountingAllocator allocator;
  for (const auto& c : kCases) {
    void* value = c.create(allocator);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(*static_cast<QelUint*>(value), 0u);
    c.destroy(value, allocator);
  }
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST(QelVeruBodies, NewBodiesHoldTheirRequiredMembersOnly) {
  CountingAllocator allocator;
  QelXsdRecord_QelVeruEncryptionContent* encryption = QelVeruEncryptionContentBodyNew(allocator);
  ASSERT_NE(encryption, nullptr);
  EXPECT_EQ(encryption->method.length, 0u);
  EXPECT_EQ(encryption->presence, 0u);
  QelVeruEncryptionContentBodyDestruct(encryption);
  QelAllocatorDeallocate(allocator, encryption, sizeof *encryption);

  QelXsdRecord_QelVeruConnection* connection = QelVeruConnectionBodyNewWith(5, "audio", 1, allocator);
  ASSERT_NE(connection, nullptr);
  const QelVeruConnectionAttrs* attributes = &connection->attributes;
  EXPECT_EQ(*QelVeruConnectionAttrsGetId(attributes), 5u);
  EXPECT_STREQ(QelStringCStr(QelVeruConnectionAttrsGetType(attributes)), "audio");
  EXPECT_EQ(*QelVeruConnectionAttrsGetProfile(attributes), 1u);
  EXPECT_EQ(QelVeruConnectionAttrsGetOptional(attributes), nullptr);
  EXPECT_EQ(QelVeruConnectionAttrsGetUnparsed(attributes), nullptr);
  QelVeruConnectionBodyDestruct(connection);
  QelAllocatorDeallocate(allocator, connection, sizeof *connection);

  // No schema default is applied outside the reader.
  QelXsdRecord_QelVeruReceiveSourceAttrs* source = QelVeruReceiveSourceAttrsBodyNew(allocator);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->presence, 0u);
  QelVeruReceiveSourceAttrsBodyDestruct(source);
  QelAllocatorDeallocate(allocator, source, sizeof *source);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST(QelVeruBodies, AnExtensionItemSharesItsBodyUntilDestroyed) {
  CountingAllocator allocator;
  QelVeruBody body;
  ASSERT_NE(QelVeruBodyConstructCStr(&body, "go", "b1", allocator), nullptr);
  QelXsdRecord_QelVeruExtensionContent* item = QelVeruExtensionContentBodyNewBody(&body, allocator);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->index, 1u);
  EXPECT_FALSE(QelSharedPtr_QelVeruBodyIsUnique(&body));
  QelVeruExtensionContentBodyDestruct(item);
  QelAllocatorDeallocate(allocator, item, sizeof *item);
  EXPECT_TRUE(QelSharedPtr_QelVeruBodyIsUnique(&body));
  QelVeruBodyDestruct(&body);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST(QelVeruBodies, ARefusedSecondBlockGivesTheFirstBack) {
  for (std::size_t refuse = 1; refuse <= 6; ++refuse) {
    RefusingAllocator allocator(refuse);
    QelXsdRecord_QelVeruConnection* connection = QelVeruConnectionBodyNewWith(5, "audio", 1, allocator);
    if (connection != nullptr) {
      QelVeruConnectionBodyDestruct(connection);
      QelAllocatorDeallocate(allocator, connection, sizeof *connection);
    }
    EXPECT_EQ(allocator.liveBlocks(), 0u) << refuse;
  }
}

TEST(QelVeruDocument, EntryPointsReadAndGiveBackADocument) {
  CountingAllocator allocator;
  EXPECT_EQ(QelVeruGetCapabilitiesParticle(), QelXsdRoot_QelVeru_capabilities);
  EXPECT_EQ(QelVeruCapabilitiesCreateFromXmlCStr(nullptr, allocator), nullptr);
  EXPECT_EQ(QelVeruCapabilitiesCreateFromXmlCStr("<media/>", allocator), nullptr);
  const std::string text = std::string("<capabilities xmlns=\"") + kVeruBodyVeru + "\"><bw>64</bw></capabilities>";
  QelVeruCapabilities* document = QelVeruCapabilitiesCreateFromXmlCStrWithFlags(text.c_str(), 0, allocator);
  ASSERT_NE(document, nullptr);
  EXPECT_EQ(*QelVeruCapabilitiesContentGetBandwidth(QelVeruCapabilitiesGetContent(document)), 64u);
  QelVeruCapabilitiesDestroy(document);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST(QelVeruWriters, AChildDeclaresTheNamespaceOnlyOutsideIt) {
  CountingAllocator allocator;
  QelString method;
  QelStringConstructCStr(&method, "AES", allocator);
  const QelUint length = 128;
  EXPECT_EQ(
      Written([&](QelString* o) { return QelVeruEncryptionContentSerializeMethod(&method, "", "", 1, o); }, allocator),
      std::string("<meth xmlns=\"") + kVeruBodyVeru + "\">AES</meth>");
  EXPECT_EQ(
      Written(
          [&](QelString* o) { return QelVeruEncryptionContentSerializeKeyLength(&length, "", kVeruBodyVeru, 0, o); },
          allocator),
      "<keyLength>128</keyLength>");
  QelStringDestruct(&method);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

}  // namespace
