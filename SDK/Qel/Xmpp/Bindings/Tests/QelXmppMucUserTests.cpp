// What the room user data binding does beyond the conformance test: the
// choice list kept in document order, affiliations and roles read from
// unknown texts, and writers that report a cut-short output.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Support/QelXmppChoiceIndices.h"
#include "Xmpp/Bindings/QelXmppMucUser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::ExpectCutShortWritesFail;
using qel::test::Written;

constexpr char kMucUserNs[] = "http://jabber.org/protocol/muc#user";

std::string MucUserX(const std::string& children) {
  return std::string("<x xmlns=\"") + kMucUserNs + "\">" + children + "</x>";
}

std::string MucUserWritten(QelXmppMucUserElement* x, QelAllocator* allocator) {
  return Written([&](QelString* o) { return QelXmppMucUserElementSerializeElement(x, 0, o); }, allocator);
}

std::vector<QelUint> MucUserKinds(QelXmppMucUserElement* x) {
  return QelXmppChoiceIndices(QelXmppMucUserElementGetChoices(x), QelXmppMucUserElementChoiceGetType);
}

// Room presences and messages as XEP-0045 shows them, read and written back
// in their order (the element's attributes and children in schema order).
TEST(QelXmppMucUser, RoomElementsAreWrittenBackInDocumentOrder) {
  struct Case {
    const char* children;
    std::vector<QelUint> kinds;
  };
  const Case cases[] = {
      {"<status code=\"110\"></status><item affiliation=\"owner\" role=\"moderator\"></item>"
       "<status code=\"201\"></status>",
       {6, 4, 6}},
      {"<item affiliation=\"member\" jid=\"hag66@shakespeare.lit/pda\" role=\"participant\"></item>"
       "<status code=\"210\"></status>",
       {4, 6}},
      {"<item affiliation=\"none\" role=\"none\"><actor nick=\"Fluellen\"></actor><reason>Avaunt, you cullion!</reason>"
       "</item><status code=\"307\"></status>",
       {4, 6}},
      {"<invite from=\"crone1@shakespeare.lit/desktop\"><reason>Hey Hecate, this is the place for all good "
       "witches!</reason></invite><password>cauldronburn</password>",
       {3, 5}},
      {"<decline to=\"crone1@shakespeare.lit\"><reason>Sorry, I&apos;m too busy right now.</reason></decline>", {1}},
      {"<destroy jid=\"coven@chat.shakespeare.lit\"><reason>Macbeth doth come.</reason></destroy>", {2}},
      {"<item jid=\"a@b\"><continue></continue></item>", {4}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.children);
    CountingAllocator allocator;
    const std::string text = MucUserX(c.children);
    QelXmppMucUserElement* x = QelXmppMucUserElementParseString(text.c_str(), allocator);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(MucUserKinds(x), c.kinds);
    std::string expected = text;
    const std::string apos = "&apos;";
    if (auto at = expected.find(apos); at != std::string::npos) expected.replace(at, apos.size(), "'");
    EXPECT_EQ(MucUserWritten(x, allocator), expected);
    QelXmppMucUserElementDelete(x);
  }
}

// Texts outside the tables read as the first value, and are written back
// as that value's text, never as an empty attribute.
TEST(QelXmppMucUser, UnknownAffiliationsAndRolesReadAsTheFirstValue) {
  struct Case {
    const char* item;
    QelUint affiliation;
    QelUint role;
    const char* written;
  };
  const Case cases[] = {
      {"<item affiliation='Owner' role='moderator'/>", QEL_XMPPMUCUSERITEMATTRSAFFILIATION_admin,
       QEL_XMPPMUCUSERITEMATTRSROLE_moderator, "<item affiliation=\"admin\" role=\"moderator\"></item>"},
      {"<item affiliation='owner' role='king'/>", QEL_XMPPMUCUSERITEMATTRSAFFILIATION_owner,
       QEL_XMPPMUCUSERITEMATTRSROLE_moderator, "<item affiliation=\"owner\" role=\"moderator\"></item>"},
      {"<item affiliation='' role=''/>", QEL_XMPPMUCUSERITEMATTRSAFFILIATION_admin,
       QEL_XMPPMUCUSERITEMATTRSROLE_moderator, "<item affiliation=\"admin\" role=\"moderator\"></item>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    CountingAllocator allocator;
    const std::string text = std::string("<x xmlns='") + kMucUserNs + "'>" + c.item + "</x>";
    QelXmppMucUserElement* x = QelXmppMucUserElementParseString(text.c_str(), allocator);
    ASSERT_NE(x, nullptr);
    const QelXmppMucUserItem* item = QelXmppMucUserElementChoiceGetItem(QelXmppMucUserElementGetChoices(x)->begin);
    ASSERT_NE(item, nullptr);
    const QelXmppMucUserItemAttrs* attrs = QelXmppMucUserItemGetAttrs(item);
    EXPECT_EQ(*QelXmppMucUserItemAttrsGetAffiliation(attrs), c.affiliation);
    EXPECT_EQ(*QelXmppMucUserItemAttrsGetRole(attrs), c.role);
    EXPECT_EQ(MucUserWritten(x, allocator), MucUserX(c.written));
    QelXmppMucUserElementDelete(x);
  }
  const QelXmppMucUserItemAttrsAffiliation outside = 7;
  const QelXmppMucUserItemAttrsRole visitor = QEL_XMPPMUCUSERITEMATTRSROLE_visitor;
  EXPECT_STREQ(QelXmppMucUserItemAttrsAffiliationToCStr(&outside), "ERROR!");
  EXPECT_STREQ(QelXmppMucUserItemAttrsRoleToCStr(&visitor), "visitor");
  EXPECT_STREQ(QelXmppMucUserElementChoiceTypeToCStr(5), "password");
  EXPECT_STREQ(QelXmppMucUserElementChoiceTypeToCStr(0), "Unknown enum");
  // A value outside the table appends nothing.
  CountingAllocator allocator;
  QelString text;
  QelStringConstructDefault(&text, allocator);
  EXPECT_EQ(QelXmppMucUserItemAttrsAffiliationAppend(&outside, &text), nullptr);
  EXPECT_EQ(text.length, 0U);
  EXPECT_NE(QelXmppMucUserItemAttrsRoleAppend(&visitor, &text), nullptr);
  EXPECT_STREQ(QelStringCStr(&text), "visitor");
  QelStringDestruct(&text);
}

// A status's signed code, and every writer of a full element cut short.
TEST(QelXmppMucUser, WritersReportACutShortOutput) {
  CountingAllocator allocator;
  const std::string text = MucUserX(
      "<status code=\"-1\"></status><item affiliation=\"member\" jid=\"a&amp;b\" nick=\"&lt;n&gt;\" role=\"visitor\">"
      "<actor jid=\"c\" nick=\"d\"></actor><reason>r</reason><continue></continue></item><password>p</password>"
      "<invite to=\"t\"><reason>i</reason></invite><destroy jid=\"j\"></destroy><decline from=\"f\"></decline>");
  QelXmppMucUserElement* x = QelXmppMucUserElementParseString(text.c_str(), allocator);
  ASSERT_NE(x, nullptr);
  std::string expected = text;
  expected.replace(expected.find("&gt;"), 4, ">");
  const std::string written = MucUserWritten(x, allocator);
  EXPECT_EQ(written, expected);
  ExpectCutShortWritesFail([&](QelString* o) { return QelXmppMucUserElementSerializeElement(x, 0, o); }, written.size(),
                           3);
  QelXmppMucUserElementDelete(x);
}

}  // namespace
