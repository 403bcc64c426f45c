// The full spellings of the attribute records and the master key
// identifier's short spelling reach the very records and code of the
// primary names; every record's own type is the record its handle holds.
#include "Support/QelTestAllocators.h"
#include "Veru/QelVeru.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace {

using qel::test::CountingAllocator;

constexpr char kVeruSpellingVeru[] = "http://www.zoket.com/ns/QelVeru.xsd";

static_assert(std::is_same_v<QelVeruAddressAttributes, QelVeruAddressAttrs>);
static_assert(std::is_same_v<QelSharedPtr_QelVeruConnectionAttributes, QelSharedPtr_QelVeruConnectionAttrs>);
static_assert(std::is_same_v<QelVeruMasterKeyMki, QelVeruMasterKeyMkiSequence>);
// A record's own type is the record its handle holds.
static_assert(std::is_same_v<QelVeruAddressContentImpl*, decltype(QelVeruAddressContent{}.object)>);
static_assert(std::is_same_v<QelVeruConnectionAttrsImpl, QelVeruConnectionAttributesImpl>);

std::string Text(const QelString* text) { return std::string(QelStringCStr(text), text->length); }

TEST(QelVeruSpellings, AttributesSpellingSetsWhatThePrimaryReadsAndWritesTheSame) {
  CountingAllocator allocator;
  QelVeruAddressAttributes attributes;
  ASSERT_NE(QelVeruAddressAttributesConstruct(&attributes, allocator), nullptr);
  ASSERT_NE(QelVeruAddressAttributesSetFoundationCStr(&attributes, "f1"), nullptr);
  ASSERT_NE(QelVeruAddressAttributesSetUnparsedCStr(&attributes, "x=\"1\""), nullptr);
  EXPECT_EQ(Text(QelVeruAddressAttrsGetFoundation(&attributes)), "f1");

  QelString primary, spelled;
  QelStringConstructDefault(&primary, allocator);
  QelStringConstructDefault(&spelled, allocator);
  EXPECT_TRUE(QelVeruAddressAttrsSerialize(&attributes, "addr", "", "", kVeruSpellingVeru, 0, &primary));
  EXPECT_TRUE(QelVeruAddressAttributesSerialize(&attributes, "addr", "", "", kVeruSpellingVeru, 0, &spelled));
  EXPECT_NE(Text(&spelled).find("foundation=\"f1\""), std::string::npos) << Text(&spelled);
  EXPECT_EQ(Text(&spelled), Text(&primary));
  QelStringDestruct(&primary);
  QelStringDestruct(&spelled);
  QelVeruAddressAttributesDestruct(&attributes);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST(QelVeruSpellings, AttributesSpellingGetterReadsWhatThePrimarySetterSet) {
  CountingAllocator allocator;
  QelVeruReceiveSourceAttributes attributes;
  ASSERT_NE(QelVeruReceiveSourceAttributesConstruct(&attributes, allocator), nullptr);
  EXPECT_EQ(QelVeruReceiveSourceAttributesGetEnabled(&attributes), nullptr);
  ASSERT_NE(QelVeruReceiveSourceAttrsSetEnabled(&attributes, 0), nullptr);
  const QelBool* enabled = QelVeruReceiveSourceAttributesGetEnabled(&attributes);
  EXPECT_TRUE(enabled != nullptr && !*enabled);
  QelVeruReceiveSourceAttributesDestruct(&attributes);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

TEST(QelVeruSpellings, MkiSpellingBuildsTheIdentifierWithItsLength) {
  CountingAllocator allocator;
  QelXsdRecord_QelVeruMasterKeyMkiSequence* body = QelVeruMasterKeyMkiBodyNewWith("7", 4, allocator);
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(Text(&body->mki), "7");
  EXPECT_EQ(body->length, 4u);
  QelVeruMasterKeyMkiBodyDestruct(body);
  QelAllocatorDeallocate(allocator, body, sizeof *body);
  EXPECT_EQ(allocator.liveBlocks(), 0u);
}

}  // namespace
