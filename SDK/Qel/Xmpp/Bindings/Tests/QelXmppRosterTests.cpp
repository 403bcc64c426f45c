// What the roster binding does beyond the conformance test: the roster
// result and push of RFC 6121 read and written back, the namespace of the
// query and its items, the enumerations' texts, and deep copies.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xmpp/Bindings/QelXmppRoster.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::Written;

std::string Text(const QelString* text) {
  return text != nullptr ? std::string(QelStringCStr(text), text->length) : "(none)";
}

// Each item as jid/name/subscription[groups...].
std::vector<std::string> Items(const QelXmppRosterQuery* query) {
  std::vector<std::string> out;
  const QelVector_QelXmppRosterItem* items = QelXmppRosterQueryGetItem(query);
  if (items == nullptr) return out;
  for (const QelXmppRosterItem* item = items->begin; item != items->end; ++item) {
    const QelXmppRosterItemAttrsSubscription* subscription = QelXmppRosterItemGetSubscription(item);
    std::string line = Text(QelXmppRosterItemGetJid(item)) + "/" + Text(QelXmppRosterItemGetName(item)) + "/" +
                       (subscription != nullptr ? QelXmppRosterItemAttrsSubscriptionToCStr(subscription) : "(none)");
    if (const QelVector_QelString* groups = QelXmppRosterItemGetGroup(item)) {
      for (const QelString* group = groups->begin; group != groups->end; ++group) line += "[" + Text(group) + "]";
    }
    out.push_back(line);
  }
  return out;
}

TEST(QelXmppRoster, TheRosterResultAndPushAreReadAndWrittenBack) {
  CountingAllocator allocator;
  const struct {
    const char* xml;
    const char* ver;
    std::vector<std::string> items;
  } cases[] = {
      {"<query xmlns='jabber:iq:roster' ver='ver11'><item jid='romeo@example.net' name='Romeo' subscription='both'>"
       "<group>Friends</group></item><item jid='mercutio@example.com' name='Mercutio' subscription='from'/>"
       "<item jid='benvolio@example.net' name='Benvolio' subscription='both'/></query>",
       "ver11",
       {"romeo@example.net/Romeo/both[Friends]", "mercutio@example.com/Mercutio/from",
        "benvolio@example.net/Benvolio/both"}},
      {"<query xmlns='jabber:iq:roster' ver='ver13'><item jid='nurse@example.com' name='Nurse' subscription='none'>"
       "<group>Servants</group><group>A &amp; B</group></item></query>",
       "ver13",
       {"nurse@example.com/Nurse/none[Servants][A & B]"}},
      {"<query xmlns='jabber:iq:roster'/>", "(none)", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    QelXmppRosterQuery* query = QelXmppRosterQueryCreateFromCStr(c.xml, 0, allocator);
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(Text(QelXmppRosterQueryGetVer(query)), c.ver);
    EXPECT_EQ(Items(query), c.items);
    const std::string written =
        Written([&](QelString* o) { return QelXmppRosterQuerySerializeElement(query, 0, o); }, allocator);
    QelXmppRosterQueryDelete(query);
    QelXmppRosterQuery* again = QelXmppRosterQueryParseCStr(written.c_str(), allocator);
    ASSERT_NE(again, nullptr) << written;
    EXPECT_EQ(Items(again), c.items);
    QelXmppRosterQueryDelete(again);
  }
}

// The schema's default: an item read without a subscription holds "none",
// and is written back with it.
TEST(QelXmppRoster, AnItemWithoutSubscriptionReadsAsNone) {
  CountingAllocator allocator;
  QelXmppRosterItem* item =
      QelXmppRosterItemParseCStr("<item xmlns='jabber:iq:roster' jid='a@b' ask='subscribe'/>", allocator);
  ASSERT_NE(item, nullptr);
  EXPECT_STREQ(QelXmppRosterItemAttrsSubscriptionToCStr(QelXmppRosterItemGetSubscription(item)), "none");
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppRosterItemSerializeInNamespace(item, "jabber:iq:roster", 0, o); },
                    allocator),
            "<item ask=\"subscribe\" jid=\"a@b\" subscription=\"none\"></item>");
  QelXmppRosterItemDelete(item);
}

TEST(QelXmppRoster, OnlyTheQueryDeclaresTheRosterNamespace) {
  CountingAllocator allocator;
  QelXmppRosterItem item;
  ASSERT_NE(QelXmppRosterItemConstructWithJidCStr(&item, "", allocator), nullptr);
  QelVector_QelXmppRosterItem items;
  QelVector_QelXmppRosterItemConstruct(&items, allocator);
  ASSERT_TRUE(QelVector_QelXmppRosterItemPushBack(&items, &item));
  QelXmppRosterQuery query;
  ASSERT_NE(QelXmppRosterQueryConstruct(&query, allocator), nullptr);
  ASSERT_NE(QelXmppRosterQuerySetItem(&query, &items), nullptr);
  const struct {
    const char* inForce;
    const char* text;
  } cases[] = {
      {"jabber:iq:roster", "<query><item jid=\"\"></item></query>"},
      {"jabber:client", "<query xmlns=\"jabber:iq:roster\"><item jid=\"\"></item></query>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Written([&](QelString* o) { return QelXmppRosterQuerySerializeInNamespace(&query, c.inForce, 0, o); },
                      allocator),
              c.text);
  }
  // A clone holds items of its own.
  QelXmppRosterQuery clone;
  ASSERT_NE(QelXmppRosterQueryConstructClone(&clone, &query), nullptr);
  QelXmppRosterItem* cloned =
      QelVector_QelXmppRosterItemAt(const_cast<QelVector_QelXmppRosterItem*>(QelXmppRosterQueryGetItem(&clone)), 0);
  ASSERT_NE(QelXmppRosterItemSetNameCStr(cloned, "Juliet"), nullptr);
  EXPECT_EQ(Items(&query), std::vector<std::string>{"/(none)/(none)"});
  EXPECT_EQ(Items(&clone), std::vector<std::string>{"/Juliet/(none)"});
  QelXmppRosterQueryDestruct(&clone);
  QelXmppRosterQueryDestruct(&query);
  QelVector_QelXmppRosterItemDestruct(&items);
  QelXmppRosterItemDestruct(&item);
}

TEST(QelXmppRoster, TheEnumerationsNameTheirValuesOnly) {
  CountingAllocator allocator;
  const QelXmppRosterItemAttrsSubscription none = QEL_XMPPROSTERITEMATTRSSUBSCRIPTION_none;
  const QelXmppRosterItemAttrsSubscription outside = 5;
  EXPECT_STREQ(QelXmppRosterItemAttrsSubscriptionToCStr(&none), "none");
  EXPECT_STREQ(QelXmppRosterItemAttrsSubscriptionToCStr(&outside), "ERROR!");
  QelString output;
  QelStringConstructDefault(&output, allocator);
  EXPECT_EQ(QelXmppRosterItemAttrsSubscriptionWriteValue(&outside, &output), nullptr);
  EXPECT_EQ(output.length, 0u);
  QelStringDestruct(&output);
  // ask has one text, written whatever the value.
  const QelXmppRosterItemAttrsAsk ask = 3;
  EXPECT_EQ(
      Written([&](QelString* o) { return QelXmppRosterItemAttrsAskSerialize(&ask, "", "", "", "", 0, o); }, allocator),
      "subscribe");
  EXPECT_EQ(QEL_XMPPROSTERITEMATTRSASK_subscribe, 0u);
}

}  // namespace
