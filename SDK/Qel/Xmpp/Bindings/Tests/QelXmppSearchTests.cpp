// What the user search binding does beyond the conformance test: the
// exchanges of XEP-0055 (plain fields, the extended form, results) and a
// paged result of XEP-0059 read and written back, and the setters that
// reach through the query's records.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xmpp/Bindings/QelXmppSearch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::Written;

std::string SearchText(const QelString* text) {
  return text != nullptr ? std::string(QelStringCStr(text), text->length) : "-";
}

const QelXmppSearchQueryChoice* SearchChoice(const QelXmppSearchQuery* query) {
  return QelXmppSearchQueryContentGetChoice(QelXmppSearchQueryGetContent(query));
}

// "fields first/last/nick/email form", or "items jid:first..." per item,
// then the page's count when a set is present.
std::string SearchSummary(const QelXmppSearchQuery* query) {
  const QelXmppSearchQueryChoice* choice = SearchChoice(query);
  std::string out;
  switch (QelXmppSearchQueryChoiceGetIndex(choice)) {
    case 1: {
      const QelXmppSearchQueryFields* fields = QelXmppSearchQueryChoiceGetFields(choice);
      out = "fields " + SearchText(QelXmppSearchQueryFieldsGetFirst(fields)) + "/" +
            SearchText(QelXmppSearchQueryFieldsGetLast(fields)) + "/" +
            SearchText(QelXmppSearchQueryFieldsGetNick(fields)) + "/" +
            SearchText(QelXmppSearchQueryFieldsGetEmail(fields)) +
            (QelXmppSearchQueryFieldsGetX(fields) != nullptr ? " form" : "");
      break;
    }
    case 2: {
      out = "items";
      const QelVector_QelXmppSearchItemType* items = QelXmppSearchQueryChoiceGetItems(choice);
      for (const QelXmppSearchItemType* item = items->begin; item != items->end; ++item) {
        out += " " + SearchText(QelXmppSearchItemTypeGetJid(item)) + ":" +
               SearchText(QelXmppSearchItemTypeGetFirst(item)) + "/" + SearchText(QelXmppSearchItemTypeGetNick(item));
      }
      break;
    }
    default: out = "none";
  }
  const QelXmppSearchQueryResultSet* group = QelXmppSearchQueryContentGetResultSet(QelXmppSearchQueryGetContent(query));
  if (const QelXmppResultSetManagementSet* set = QelXmppSearchQueryResultSetGetSet(group)) {
    const int* count = QelXmppResultSetManagementSetGetCount(set);
    out += " page of " + (count != nullptr ? std::to_string(*count) : std::string("-"));
  }
  return out;
}

std::string SearchWritten(const QelXmppSearchQuery* query, CountingAllocator& allocator) {
  return Written([&](QelString* o) { return QelXmppSearchQuerySerializeRoot(query, 0, o); }, allocator);
}

TEST(QelXmppSearch, TheExchangesOfTheProtocolAreReadAndWrittenBack) {
  const struct {
    const char* xml;
    const char* summary;
  } cases[] = {
      {"<query xmlns='jabber:iq:search'><instructions>Fill in one or more fields to search for any matching Jabber "
       "users.</instructions><first/><last/><nick/><email/></query>",
       "fields ///"},
      {"<query xmlns='jabber:iq:search'><last>Capulet</last></query>", "fields -/Capulet/-/-"},
      {"<query xmlns='jabber:iq:search'><item jid='juliet@capulet.com'><first>Juliet</first><last>Capulet</last>"
       "<nick>JuliC</nick><email>juliet@shakespeare.lit</email></item><item jid='tybalt@shakespeare.lit'>"
       "<nick>ty</nick><first>Tybalt</first></item></query>",
       "items juliet@capulet.com:Juliet/JuliC tybalt@shakespeare.lit:Tybalt/ty"},
      {"<query xmlns='jabber:iq:search'><instructions>Use the enclosed form to search.</instructions>"
       "<x xmlns='jabber:x:data' type='form'><title>User Directory Search</title>"
       "<field type='hidden' var='FORM_TYPE'><value>jabber:iq:search</value></field>"
       "<field type='text-single' label='Given Name' var='first'/></x></query>",
       "fields -/-/-/- form"},
      {"<query xmlns='jabber:iq:search'><item jid='stpeter@jabber.org'><first>Peter</first></item>"
       "<set xmlns='http://jabber.org/protocol/rsm'><first index='0'>stpeter@jabber.org</first>"
       "<last>stpeter@jabber.org</last><count>800</count></set></query>",
       "items stpeter@jabber.org:Peter/- page of 800"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.xml);
    CountingAllocator allocator;
    QelXmppSearchQuery* query = QelXmppSearchQueryParseString(c.xml, allocator);
    ASSERT_NE(query, nullptr);
    EXPECT_EQ(SearchSummary(query), c.summary);
    const std::string written = SearchWritten(query, allocator);
    QelXmppSearchQueryDelete(query);
    QelXmppSearchQuery* again = QelXmppSearchQueryParseString(written.c_str(), allocator);
    ASSERT_NE(again, nullptr) << written;
    EXPECT_EQ(SearchSummary(again), c.summary);
    EXPECT_EQ(SearchWritten(again, allocator), written);
    QelXmppSearchQueryDelete(again);
  }
}

// A search request as the client builds it: plain fields through the
// choice, then a page of ten.
TEST(QelXmppSearch, ARequestIsBuiltThroughTheQuery) {
  CountingAllocator allocator;
  QelXmppSearchQueryChoice choice;
  ASSERT_NE(QelXmppSearchQueryChoiceConstructFields(&choice, allocator), nullptr);
  QelXmppSearchQueryChoice shared;
  QelXmppSearchQueryChoiceConstructCopy(&shared, &choice);
  ASSERT_NE(QelXmppSearchQueryChoiceSetLastCStr(&choice, "Capulet"), nullptr);
  // The handle that shared the choice keeps what it had.
  EXPECT_EQ(QelXmppSearchQueryFieldsGetLast(QelXmppSearchQueryChoiceGetFields(&shared)), nullptr);
  QelXmppSearchQuery query;
  ASSERT_NE(QelXmppSearchQueryConstruct(&query, &choice, allocator), nullptr);
  QelXmppResultSetManagementSet set;
  ASSERT_NE(QelXmppResultSetManagementSetConstructDefault(&set, allocator), nullptr);
  ASSERT_NE(QelXmppResultSetManagementSetSetMax(&set, 10), nullptr);
  ASSERT_NE(QelXmppSearchQuerySetSet(&query, &set), nullptr);
  EXPECT_EQ(SearchWritten(&query, allocator),
            "<query xmlns=\"jabber:iq:search\"><last>Capulet</last><set xmlns=\"http://jabber.org/protocol/rsm\">"
            "<max>10</max></set></query>");
  QelXmppResultSetManagementSetDestruct(&set);
  QelXmppSearchQueryDestruct(&query);
  QelXmppSearchQueryChoiceDestruct(&shared);
  QelXmppSearchQueryChoiceDestruct(&choice);
}

// The choice's field setters need the search fields chosen.
TEST(QelXmppSearch, FieldSettersRefuseAChoiceOfItems) {
  CountingAllocator allocator;
  QelVector_QelXmppSearchItemType items;
  QelVector_QelXmppSearchItemTypeConstructDefault(&items, allocator);
  QelXmppSearchQueryChoice choices[2];
  ASSERT_NE(QelXmppSearchQueryChoiceConstructDefault(&choices[0], allocator), nullptr);
  ASSERT_NE(QelXmppSearchQueryChoiceConstructItems(&choices[1], &items, allocator), nullptr);
  for (QelXmppSearchQueryChoice& choice : choices) {
    EXPECT_EQ(QelXmppSearchQueryChoiceSetFirstCStr(&choice, "x"), nullptr);
    EXPECT_EQ(QelXmppSearchQueryChoiceGetFields(&choice), nullptr);
    QelXmppSearchQueryChoiceDestruct(&choice);
  }
  QelVector_QelXmppSearchItemTypeDestruct(&items);
}

}  // namespace
