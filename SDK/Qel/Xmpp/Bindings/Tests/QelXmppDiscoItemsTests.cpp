// What the service discovery items binding does beyond the conformance
// test: prosody's answers and the examples of XEP-0030 read and written
// back, an answer without items, and the request without content.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xmpp/Bindings/QelXmppDiscoItems.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::Written;

std::string DiscoItemsText(const QelString* text) {
  return text != nullptr ? std::string(QelStringCStr(text), text->length) : "(none)";
}

// Each item as jid/name/node; "(no items)" where the answer lists none.
std::vector<std::string> DiscoItemsSummary(const QelXmppDiscoItemsQuery* query) {
  const QelVector_QelXmppDiscoItemsItem* items = QelXmppDiscoItemsQueryGetItems(query);
  if (items == nullptr) return {"(no items)"};
  std::vector<std::string> out;
  for (const QelXmppDiscoItemsItem* item = items->begin; item != items->end; ++item) {
    out.push_back(DiscoItemsText(QelXmppDiscoItemsItemGetJid(item)) + "/" +
                  DiscoItemsText(QelXmppDiscoItemsItemGetName(item)) + "/" +
                  DiscoItemsText(QelXmppDiscoItemsItemGetNode(item)));
  }
  return out;
}

TEST(QelXmppDiscoItems, AnswersAreReadAndWrittenBack) {
  const struct {
    const char* xml;
    std::vector<std::string> summary;
    const char* written;
  } cases[] = {
      // prosody's server items and a room service's rooms.
      {"<query xmlns='http://jabber.org/protocol/disco#items'><item jid='conference.localhost' name='Chatrooms'/>"
       "<item jid='upload.localhost'/></query>",
       {"conference.localhost/Chatrooms/(none)", "upload.localhost/(none)/(none)"},
       "<query xmlns=\"http://jabber.org/protocol/disco#items\"><item jid=\"conference.localhost\" name=\"Chatrooms\">"
       "</item><item jid=\"upload.localhost\"></item></query>"},
      // Nodes (XEP-0030 example 17), with characters to escape.
      {"<query xmlns='http://jabber.org/protocol/disco#items' node='music'><item jid='catalog.shakespeare.lit' "
       "node='books' name='Books &amp; &quot;plays&quot;'/></query>",
       {"catalog.shakespeare.lit/Books & \"plays\"/books"},
       "<query xmlns=\"http://jabber.org/protocol/disco#items\" node=\"music\"><item jid=\"catalog.shakespeare.lit\" "
       "name=\"Books &amp; &quot;plays&quot;\" node=\"books\"></item></query>"},
      // An entity that hosts nothing, and the request.
      {"<query xmlns='http://jabber.org/protocol/disco#items'></query>",
       {"(no items)"},
       "<query xmlns=\"http://jabber.org/protocol/disco#items\"></query>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    CountingAllocator allocator;
    QelXmppDiscoItemsQuery* query = QelXmppDiscoItemsQueryParseString(c.xml, allocator);
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(DiscoItemsSummary(query), c.summary);
    EXPECT_EQ(Written([&](QelString* o) { return QelXmppDiscoItemsQuerySerializeRoot(query, 0, o); }, allocator),
              c.written);
    QelXmppDiscoItemsQueryDelete(query);
  }
}

// Built to be sent, a request is a query without content.
TEST(QelXmppDiscoItems, ARequestDeclaresItsNamespaceOnlyOutsideIt) {
  CountingAllocator allocator;
  QelXmppDiscoItemsQuery query;
  ASSERT_NE(QelXmppDiscoItemsQueryConstruct(&query, allocator), nullptr);
  const struct {
    const char* inForce;
    const char* text;
  } cases[] = {
      {"jabber:client", "<query xmlns=\"http://jabber.org/protocol/disco#items\"></query>"},
      {"http://jabber.org/protocol/disco#items", "<query></query>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Written([&](QelString* o) { return QelXmppDiscoItemsQuerySerializeChild(&query, "", c.inForce, 0, o); },
                      allocator),
              c.text);
  }
  QelXmppDiscoItemsQueryDestruct(&query);
}

}  // namespace
