// What the token authentication binding does beyond the conformance test:
// the empty request the client sends and the answer it reads its tokens
// from, with the server's other children kept in place.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xmpp/Bindings/QelXmppTokenAuth.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::RefusingAllocator;
using qel::test::Written;

constexpr char kNs[] = "http://www.zoket.com/ns/token-auth";

std::string Items(const std::string& children) {
  return std::string("<items xmlns=\"") + kNs + "\">" + children + "</items>";
}

std::string Text(const QelString* text) {
  return text != nullptr ? std::string(QelStringCStr(text), text->length) : "";
}

TEST(QelXmppTokenAuth, TheRequestIsAnEmptyQuery) {
  CountingAllocator allocator;
  QelXmppTokenAuthQuery query;
  ASSERT_NE(QelXmppTokenAuthQueryConstruct(&query, allocator), nullptr);
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppTokenAuthQuerySerializeElement(&query, 0, o); }, allocator),
            std::string("<query xmlns=\"") + kNs + "\"></query>");
  EXPECT_EQ(
      Written([&](QelString* o) { return QelXmppTokenAuthQuerySerializeChildElement(&query, kNs, 0, o); }, allocator),
      "<query></query>");
  QelXmppTokenAuthQueryDestruct(&query);
}

TEST(QelXmppTokenAuth, TheAnswerGivesWhicheverTokensItHolds) {
  CountingAllocator allocator;
  const struct {
    std::string children;
    const char* access;
    const char* refresh;
    std::size_t kept;
  } cases[] = {
      {"<access_token>a1</access_token>", "a1", nullptr, 0},
      {"<access_token>a&amp;1</access_token><refresh_token>r&lt;2</refresh_token><x xmlns='urn:x'>y</x>", "a&1", "r<2",
       1},
      {"<refresh_token>r</refresh_token><x xmlns='urn:x'/><z xmlns='urn:z'/>", nullptr, "r", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.children);
    QelXmppTokenAuthItems* items = QelXmppTokenAuthItemsConstructFromXmlString(Items(c.children).c_str(), 0, allocator);
    ASSERT_NE(items, nullptr);
    const QelXmppTokenAuthItemsSequence* sequence = QelXmppTokenAuthItemsGetContent(items);
    const QelString* access = QelXmppTokenAuthItemsSequenceGetAccessToken(sequence);
    const QelString* refresh = QelXmppTokenAuthItemsSequenceGetRefreshToken(sequence);
    ASSERT_EQ(access != nullptr, c.access != nullptr);
    ASSERT_EQ(refresh != nullptr, c.refresh != nullptr);
    if (access != nullptr) {
      EXPECT_EQ(Text(access), c.access);
    }
    if (refresh != nullptr) {
      EXPECT_EQ(Text(refresh), c.refresh);
    }
    const QelVector_QelString* kept = QelXmppTokenAuthItemsSequenceGetAny(sequence);
    EXPECT_EQ(kept != nullptr ? static_cast<std::size_t>(kept->end - kept->begin) : 0u, c.kept);
    // Written back: the tokens first, escaped, then the kept children as they came.
    const std::string written =
        Written([&](QelString* o) { return QelXmppTokenAuthItemsSerializeElement(items, 0, o); }, allocator);
    QelXmppTokenAuthItems* again = QelXmppTokenAuthItemsCreateFromXml(written.data(), written.size(), allocator);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(Written([&](QelString* o) { return QelXmppTokenAuthItemsSerializeElement(again, 0, o); }, allocator),
              written);
    QelXmppTokenAuthItemsDelete(again);
    QelXmppTokenAuthItemsDelete(items);
  }
}

// A kept child whose prefix was declared on an ancestor is written back with
// that prefix still bound.
TEST(QelXmppTokenAuth, AKeptChildKeepsItsPrefixBound) {
  CountingAllocator allocator;
  const std::string text = std::string("<items xmlns='") + kNs +
                           "' xmlns:p='urn:p'><access_token>a</access_token><p:x p:a='1'><p:y/></p:x></items>";
  QelXmppTokenAuthItems* items = QelXmppTokenAuthItemsConstructFromXmlString(text.c_str(), 0, allocator);
  ASSERT_NE(items, nullptr);
  const std::string written =
      Written([&](QelString* o) { return QelXmppTokenAuthItemsSerializeElement(items, 0, o); }, allocator);
  QelXmppTokenAuthItemsDelete(items);
  // Read again as a whole document: an unbound prefix would refuse it.
  QelXmppTokenAuthItems* again = QelXmppTokenAuthItemsConstructFromXmlString(written.c_str(), 0, allocator);
  ASSERT_NE(again, nullptr) << written;
  const QelVector_QelString* kept = QelXmppTokenAuthItemsSequenceGetAny(QelXmppTokenAuthItemsGetContent(again));
  ASSERT_NE(kept, nullptr);
  EXPECT_NE(std::string(QelStringCStr(kept->begin)).find("urn:p"), std::string::npos) << written;
  QelXmppTokenAuthItemsDelete(again);
}

TEST(QelXmppTokenAuth, ATokenStoredThroughOneHolderLeavesTheOther) {
  CountingAllocator allocator;
  QelXmppTokenAuthItems items;
  ASSERT_NE(QelXmppTokenAuthItemsConstruct(&items, allocator), nullptr);
  QelXmppTokenAuthItems copy;
  QelXmppTokenAuthItemsConstructCopy(&copy, &items);
  ASSERT_NE(QelXmppTokenAuthItemsSetAccessTokenCStr(&items, "a"), nullptr);
  ASSERT_NE(QelXmppTokenAuthItemsSetRefreshTokenCStr(&items, "r1"), nullptr);
  ASSERT_NE(QelXmppTokenAuthItemsSetRefreshTokenCStr(&items, "r2"), nullptr);
  EXPECT_EQ(QelXmppTokenAuthItemsSequenceGetAccessToken(QelXmppTokenAuthItemsGetContent(&copy)), nullptr);
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppTokenAuthItemsSerializeElement(&items, 0, o); }, allocator),
            Items("<access_token>a</access_token><refresh_token>r2</refresh_token>"));
  // A token cut short by a full output stops the element there.
  RefusingAllocator small(RefusingAllocator::kNever, 40);
  QelString output;
  QelStringConstructDefault(&output, small);
  EXPECT_FALSE(QelXmppTokenAuthItemsSerializeElement(&items, 0, &output));
  QelStringDestruct(&output);
  QelXmppTokenAuthItemsDestruct(&copy);
  QelXmppTokenAuthItemsDestruct(&items);
}

}  // namespace
