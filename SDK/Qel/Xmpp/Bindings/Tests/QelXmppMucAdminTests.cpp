// What the room administration binding does beyond the conformance test:
// the item lists of XEP-0045's requests and answers written back as read,
// and unknown affiliations and roles given a defined value.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xmpp/Bindings/QelXmppMucAdmin.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::ExpectCutShortWritesFail;
using qel::test::Written;

constexpr char kMucAdminNs[] = "http://jabber.org/protocol/muc#admin";

std::string MucAdminQuery(const std::string& items) {
  return std::string("<query xmlns=\"") + kMucAdminNs + "\">" + items + "</query>";
}

TEST(QelXmppMucAdmin, ItemListsAreWrittenBackAsRead) {
  const char* const cases[] = {
      "<item nick=\"pistol\" role=\"none\"><reason>Avaunt, you cullion!</reason></item>",
      "<item affiliation=\"outcast\" jid=\"earlofcambridge@shakespeare.lit\"><actor nick=\"thirdwitch\"></actor>"
      "<reason>Treason</reason></item>",
      "<item affiliation=\"member\" jid=\"hag66@shakespeare.lit\" nick=\"thirdwitch\" role=\"participant\"></item>"
      "<item affiliation=\"member\" jid=\"hecate@shakespeare.lit\" nick=\"Hecate\"></item>",
      "<item role=\"visitor\"></item>",
  };
  for (const char* items : cases) {
    SCOPED_TRACE(items);
    CountingAllocator allocator;
    const std::string text = MucAdminQuery(items);
    QelXmppMucAdminQuery* query = QelXmppMucAdminQueryParseCStr(text.c_str(), allocator);
    ASSERT_NE(query, nullptr);
    const std::string written =
        Written([&](QelString* o) { return QelXmppMucAdminQuerySerializeElement(query, 0, o); }, allocator);
    EXPECT_EQ(written, text);
    ExpectCutShortWritesFail([&](QelString* o) { return QelXmppMucAdminQuerySerializeElement(query, 0, o); },
                             written.size(), 5);
    QelXmppMucAdminQueryDelete(query);
  }
}

// prosody answers a list that nobody is on with a query without items.
TEST(QelXmppMucAdmin, AQueryWithoutItemsIsAnEmptyList) {
  CountingAllocator allocator;
  QelXmppMucAdminQuery* query = QelXmppMucAdminQueryParseCStr(MucAdminQuery("").c_str(), allocator);
  ASSERT_NE(query, nullptr);
  const QelVector_QelXmppMucAdminItem* items =
      QelXmppMucAdminQuerySequenceGetItem(QelXmppMucAdminQueryGetSequence(query));
  EXPECT_TRUE(items == nullptr || items->begin == items->end);
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppMucAdminQuerySerializeElement(query, 0, o); }, allocator),
            MucAdminQuery(""));
  QelXmppMucAdminQueryDelete(query);
}

TEST(QelXmppMucAdmin, UnknownAffiliationsAndRolesReadAsTheFirstValue) {
  CountingAllocator allocator;
  QelXmppMucAdminQuery* query =
      QelXmppMucAdminQueryParseCStr(MucAdminQuery("<item affiliation=\"king\" role=\"jester\"/>").c_str(), allocator);
  ASSERT_NE(query, nullptr);
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppMucAdminQuerySerializeElement(query, 0, o); }, allocator),
            MucAdminQuery("<item affiliation=\"admin\" role=\"moderator\"></item>"));
  QelXmppMucAdminQueryDelete(query);
  QelXmppMucAdminItem item;
  ASSERT_NE(QelXmppMucAdminItemConstruct(&item, allocator), nullptr);
  ASSERT_NE(QelXmppMucAdminItemSetNickCStr(&item, "pistol"), nullptr);
  ASSERT_NE(QelXmppMucAdminItemSetRole(&item, QEL_XMPPMUCADMINITEMATTRSROLE_none), nullptr);
  ASSERT_NE(QelXmppMucAdminItemSetReasonCStr(&item, "bye"), nullptr);
  QelXmppMucAdminQuery built;
  ASSERT_NE(QelXmppMucAdminQueryConstruct(&built, allocator), nullptr);
  QelVector_QelXmppMucAdminItem items;
  QelVector_QelXmppMucAdminItemConstructN(&items, 1, &item, allocator);
  ASSERT_NE(QelXmppMucAdminQuerySetItem(&built, &items), nullptr);
  EXPECT_EQ(Written([&](QelString* o) { return QelXmppMucAdminQuerySerializeElement(&built, 0, o); }, allocator),
            MucAdminQuery("<item nick=\"pistol\" role=\"none\"><reason>bye</reason></item>"));
  QelVector_QelXmppMucAdminItemDestruct(&items);
  QelXmppMucAdminQueryDestruct(&built);
  QelXmppMucAdminItemDestruct(&item);
}

}  // namespace
