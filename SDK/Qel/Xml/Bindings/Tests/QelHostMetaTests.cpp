// What the host-meta binding does beyond the conformance test: the document
// forms the XMPP client meets and its look-up of the WebSocket endpoint.
#include "Support/QelTestAllocators.h"
#include "Xml/Bindings/QelHostMeta.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::RefusingAllocator;

constexpr char kNs[] = "http://docs.oasis-open.org/ns/xri/xrd-1.0";
constexpr char kWebSocket[] = "urn:xmpp:alt-connections:websocket";

std::string Xrd(const std::string& children) {
  return std::string("<XRD xmlns=\"") + kNs + "\">" + children + "</XRD>";
}

std::string Encoded(const QelHostMetaXrdType* xrd, QelAllocator* allocator) {
  QelString output;
  QelStringConstructDefault(&output, allocator);
  EXPECT_TRUE(QelHostMetaXrdTypeEncodeRoot(xrd, 0, &output));
  std::string text(QelStringCStr(&output), output.length);
  QelStringDestruct(&output);
  return text;
}

// The XMPP client's look-up: the first Link whose rel is exactly the
// WebSocket method, then its href; "" when there is none.
std::string WebSocketEndpoint(const QelHostMetaXrdType* xrd) {
  const QelHostMetaXrdTypeContent* content = QelHostMetaXrdTypeGetContent(xrd);
  const QelVector_QelHostMetaLinkType* links = QelHostMetaXrdTypeContentGetLink(content);
  if (links == nullptr) return "";
  for (const QelHostMetaLinkType* link = links->begin; link != links->end; ++link) {
    const QelHostMetaLinkTypeAttributes* attributes = QelHostMetaLinkTypeGetAttributes(link);
    const QelString* rel = QelHostMetaLinkTypeAttributesGetRel(attributes);
    if (rel == nullptr || !QelStringEqualCStr(rel, kWebSocket)) continue;
    const QelString* href = QelHostMetaLinkTypeAttributesGetHref(attributes);
    return href != nullptr ? std::string(QelStringCStr(href), href->length) : "";
  }
  return "";
}

QelHostMetaXrdType* Read(const std::string& text, QelAllocator* allocator) {
  return QelHostMetaXrdTypeConstructFromXmlString(text.c_str(), 0, allocator);
}

TEST(QelHostMeta, AnEmptyDocumentHasNoMembersAndWritesJustItsRoot) {
  CountingAllocator allocator;
  QelHostMetaXrdType* xrd = Read(Xrd(""), allocator);
  ASSERT_NE(xrd, nullptr);
  const QelHostMetaXrdTypeContent* content = QelHostMetaXrdTypeGetContent(xrd);
  EXPECT_EQ(QelHostMetaXrdTypeContentGetLink(content), nullptr);
  EXPECT_EQ(QelHostMetaXrdTypeContentGetUnparsed(content), nullptr);
  EXPECT_EQ(Encoded(xrd, allocator), Xrd(""));
  EXPECT_EQ(WebSocketEndpoint(xrd), "");
  QelHostMetaXrdTypeDelete(xrd);
}

TEST(QelHostMeta, TheFirstExactWebSocketLinkGivesTheEndpoint) {
  struct Case {
    const char* links;
    const char* endpoint;
  } cases[] = {
      {"<Link rel='urn:xmpp:alt-connections:websocket' href='wss://a/ws'/>"
       "<Link rel='urn:xmpp:alt-connections:websocket' href='wss://b/ws'/>",
       "wss://a/ws"},
      {"<Link rel='URN:XMPP:alt-connections:websocket' href='wss://a/ws'/>", ""},
      {"<Link rel=' urn:xmpp:alt-connections:websocket ' href='wss://a/ws'/>", ""},
      {"<Link rel='urn:xmpp:alt-connections:xbosh' href='https://a/bosh'/>"
       "<Link rel='urn:xmpp:alt-connections:websocket' href='wss://c/ws'/>",
       "wss://c/ws"},
      {"<Link rel='urn:xmpp:alt-connections:websocket'/>", ""},
  };
  for (const Case& c : cases) {
    CountingAllocator allocator;
    QelHostMetaXrdType* xrd = Read(Xrd(c.links), allocator);
    ASSERT_NE(xrd, nullptr) << c.links;
    EXPECT_EQ(WebSocketEndpoint(xrd), c.endpoint) << c.links;
    QelHostMetaXrdTypeDelete(xrd);
  }
}

TEST(QelHostMeta, UndeclaredLinkAttributesAreDroppedAndKeptChildrenComeBackAsRead) {
  CountingAllocator allocator;
  QelHostMetaXrdType* xrd =
      Read(Xrd("<Link type='application/json' rel='r' href='h&amp;1'/><Link/><Property type='x'>p&lt;</Property>"),
           allocator);
  ASSERT_NE(xrd, nullptr);
  EXPECT_EQ(Encoded(xrd, allocator),
            Xrd("<Link rel=\"r\" href=\"h&amp;1\"></Link><Link></Link><Property type=\"x\">p&lt;</Property>"));
  QelHostMetaXrdTypeDelete(xrd);
}

// The content is a sequence whose wildcard takes every later child: a Link
// after an undeclared child is kept as text, not read as a Link.
TEST(QelHostMeta, ALinkAfterAnUndeclaredChildIsKeptAsText) {
  CountingAllocator allocator;
  const std::string links = "<Subject>acct:a@b</Subject><Link rel=\"urn:xmpp:alt-connections:websocket\"></Link>";
  QelHostMetaXrdType* xrd = Read(Xrd(links), allocator);
  ASSERT_NE(xrd, nullptr);
  EXPECT_EQ(WebSocketEndpoint(xrd), "");
  EXPECT_EQ(QelVector_QelStringSize(QelHostMetaXrdTypeContentGetUnparsed(QelHostMetaXrdTypeGetContent(xrd))), 2u);
  EXPECT_EQ(Encoded(xrd, allocator), Xrd(links));
  QelHostMetaXrdTypeDelete(xrd);
}

TEST(QelHostMeta, DocumentsOutsideTheSchemaAreRefused) {
  CountingAllocator allocator;
  const char* refused[] = {
      "<XRD xmlns='urn:other'/>",
      "<Link xmlns='http://docs.oasis-open.org/ns/xri/xrd-1.0'/>",
      "<XRD xmlns='http://docs.oasis-open.org/ns/xri/xrd-1.0'><Link>",
      "",
  };
  for (const char* text : refused) {
    EXPECT_EQ(Read(text, allocator), nullptr) << text;
    EXPECT_EQ(QelHostMetaXrdTypeCreateFromXmlString(text, allocator), nullptr) << text;
  }
  EXPECT_EQ(QelHostMetaXrdTypeConstructFromXmlString(nullptr, 0, allocator), nullptr);
  EXPECT_EQ(QelHostMetaXrdTypeConstructFromXml(nullptr, 0, allocator), nullptr);
  EXPECT_EQ(QelHostMetaXrdTypeConstructFromXmlBuffer(nullptr, 3, 0, allocator), nullptr);
  EXPECT_EQ(QelHostMetaXrdTypeCreateFromXml(nullptr, 3, allocator), nullptr);
  EXPECT_EQ(QelHostMetaXrdTypeCreateFromXmlString(nullptr, allocator), nullptr);
  const std::string good = Xrd("");
  EXPECT_EQ(QelHostMetaXrdTypeConstructFromXmlString(good.c_str(), 0, nullptr), nullptr);
  EXPECT_EQ(allocator.allocations(), allocator.deallocations());
}

TEST(QelHostMeta, SettingHrefOnASharedLinkChangesOnlyThatDocument) {
  CountingAllocator allocator;
  QelHostMetaXrdType* first = Read(Xrd("<Link rel='urn:xmpp:alt-connections:websocket' href='wss://a'/>"), allocator);
  ASSERT_NE(first, nullptr);
  QelHostMetaXrdType second;
  QelHostMetaXrdTypeConstructCopy(&second, first);
  const QelVector_QelHostMetaLinkType* links = QelHostMetaXrdTypeContentGetLink(QelHostMetaXrdTypeGetContent(first));
  QelHostMetaLinkType link;
  QelHostMetaLinkTypeConstructCopy(&link, links->begin);
  ASSERT_NE(QelHostMetaLinkTypeSetHrefCStr(&link, "wss://b"), nullptr);
  QelVector_QelHostMetaLinkType replaced;
  QelVector_QelHostMetaLinkTypeConstructN(&replaced, 1, &link, allocator);
  ASSERT_NE(QelHostMetaXrdTypeSetLink(&second, &replaced), nullptr);
  EXPECT_EQ(WebSocketEndpoint(first), "wss://a");
  EXPECT_EQ(WebSocketEndpoint(&second), "wss://b");
  QelVector_QelHostMetaLinkTypeDestruct(&replaced);
  QelHostMetaLinkTypeDestruct(&link);
  QelHostMetaXrdTypeDestruct(&second);
  QelHostMetaXrdTypeDelete(first);
}

TEST(QelHostMeta, BuiltDocumentsWriteTheirLinksAndTexts) {
  CountingAllocator allocator;
  QelHostMetaLinkType link;
  ASSERT_NE(QelHostMetaLinkTypeConstruct(&link, allocator), nullptr);
  ASSERT_NE(QelHostMetaLinkTypeSetRelCStr(&link, kWebSocket), nullptr);
  QelString href;
  QelStringConstructCStr(&href, "wss://x/\"q\"", allocator);
  ASSERT_NE(QelHostMetaLinkTypeSetHref(&link, &href), nullptr);
  ASSERT_NE(QelHostMetaLinkTypeSetUnparsedCStr(&link, "a"), nullptr);
  QelHostMetaXrdType xrd;
  ASSERT_NE(QelHostMetaXrdTypeConstruct(&xrd, allocator), nullptr);
  QelVector_QelHostMetaLinkType links;
  QelVector_QelHostMetaLinkTypeConstructDefault(&links, allocator);
  ASSERT_TRUE(QelVector_QelHostMetaLinkTypePushBack(&links, &link));
  ASSERT_NE(QelHostMetaXrdTypeSetLink(&xrd, &links), nullptr);
  QelVector_QelString kept;
  QelVector_QelStringConstructDefault(&kept, allocator);
  ASSERT_TRUE(QelVector_QelStringAppendCStr(&kept, "<Alias>x</Alias>", false));
  ASSERT_NE(QelHostMetaXrdTypeSetUnparsed(&xrd, &kept), nullptr);
  EXPECT_EQ(Encoded(&xrd, allocator),
            Xrd("<Link rel=\"urn:xmpp:alt-connections:websocket\" href=\"wss://x/&quot;q&quot;\" unparsed=\"a\">"
                "</Link><Alias>x</Alias>"));
  // The vector's element is shared with the document, the texts copied.
  const auto* stored = QelHostMetaXrdTypeContentGetLink(QelHostMetaXrdTypeGetContent(&xrd));
  EXPECT_TRUE(QelHostMetaLinkTypeEqual(stored->begin, &link));
  EXPECT_NE(QelHostMetaXrdTypeContentGetUnparsed(QelHostMetaXrdTypeGetContent(&xrd))->begin, kept.begin);
  QelVector_QelStringDestruct(&kept);
  QelVector_QelHostMetaLinkTypeDestruct(&links);
  QelStringDestruct(&href);
  QelHostMetaLinkTypeDestruct(&link);
  QelHostMetaXrdTypeDestruct(&xrd);
}

TEST(QelHostMeta, AWriteIntoAStringThatCannotGrowFails) {
  CountingAllocator allocator;
  QelHostMetaXrdType* xrd = Read(Xrd("<Link rel='r' href='h'/><Kept/>"), allocator);
  ASSERT_NE(xrd, nullptr);
  const std::size_t full = Encoded(xrd, allocator).size();
  for (std::size_t room = 0; room < full; room += 7) {
    RefusingAllocator small(RefusingAllocator::kNever, room + 1);
    QelString output;
    QelStringConstructDefault(&output, small);
    EXPECT_FALSE(QelHostMetaXrdTypeEncodeRoot(xrd, 0, &output)) << room;
    QelStringDestruct(&output);
  }
  QelHostMetaXrdTypeDelete(xrd);
}

}  // namespace
