// What the advanced search binding does beyond the conformance test: the
// four messages read and written back, the schema defaults written back,
// records that come back after the reported fields, and the defined values
// of searchtypes and operators that are unknown or never set.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xmpp/Bindings/QelXmppAdvancedSearch.h"
#include "Xmpp/Bindings/QelXmppNamespaces.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::test::CountingAllocator;
using qel::test::RefusingAllocator;
using qel::test::Written;

#define QEL_ADVANCEDSEARCH_TEST_QUERY "<query xmlns=\"" QEL_XMPP_NAMESPACE_ADVANCED_SEARCH "\">"

std::string AdvancedSearchWritten(const QelXmppAdvancedSearchQuery* query, CountingAllocator& allocator) {
  return Written([&](QelString* o) { return QelXmppAdvancedSearchQuerySerializeDocument(query, 0, o); }, allocator);
}

// Reads the text, checks the member chosen and gives what is written back.
std::string AdvancedSearchRoundTrip(const std::string& xml, QelUint which) {
  CountingAllocator allocator;
  QelXmppAdvancedSearchQuery* query = QelXmppAdvancedSearchQueryCreateFromXmlString(xml.c_str(), 0, allocator);
  if (query == nullptr) return "(refused)";
  const QelXmppAdvancedSearchQueryChoice* choice = QelXmppAdvancedSearchQueryGetChoice(query);
  EXPECT_EQ(QelXmppAdvancedSearchQueryChoiceGetWhich(choice), which);
  const std::string written = AdvancedSearchWritten(query, allocator);
  QelXmppAdvancedSearchQueryDelete(query);
  return written;
}

// The four messages as the writers produce them are read and written back
// unchanged.
TEST(QelXmppAdvancedSearch, TheFourMessagesAreReadAndWrittenBack) {
  const struct {
    const char* body;
    QelUint which;
  } cases[] = {
      {"<getfields searchtype=\"user\"></getfields>", 1},
      {"<form><searchfields><queryfield name=\"city\" desc=\"City\" type=\"string\"><options>Berlin</options>"
       "<options>Paris</options></queryfield></searchfields><returnfields><fielddescription name=\"city\" "
       "desc=\"City\" type=\"simple\" isBool=\"false\" multivalue=\"false\"></fielddescription></returnfields>"
       "<orderbyfields><fielddescription name=\"city\" desc=\"City\" type=\"simple\" isBool=\"false\" "
       "multivalue=\"false\"></fielddescription></orderbyfields></form>",
       2},
      {"<search searchtype=\"user\"><find><and><field name=\"city\" value=\"Berlin\" compare=\"E\"></field>"
       "<field name=\"name\" value=\"alpha\" compare=\"WM\"></field></and></find><return offset=\"0\" max=\"20\">"
       "<returnfield name=\"name\" offset=\"0\"></returnfield><returnfield name=\"city\" offset=\"0\"></returnfield>"
       "<orderby direction=\"ascending\"><orderbyfield name=\"name\"></orderbyfield></orderby></return></search>",
       3},
      {"<result count=\"1\"><reported><fielddescription name=\"name\" desc=\"Name\" type=\"simple\" "
       "isBool=\"false\" multivalue=\"false\"></fielddescription></reported><record><recordfield name=\"name\" "
       "count=\"1\"><value>alpha</value></recordfield><recordfield name=\"city\" count=\"1\"><value>Berlin</value>"
       "</recordfield></record></result>",
       4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const std::string xml = std::string(QEL_ADVANCEDSEARCH_TEST_QUERY) + c.body + "</query>";
    EXPECT_EQ(AdvancedSearchRoundTrip(xml, c.which), xml);
  }
}

// Attributes left out read as the schema's defaults and are written back.
TEST(QelXmppAdvancedSearch, DefaultsAreWrittenBack) {
  const struct {
    const char* body;
    QelUint which;
    const char* written;
  } cases[] = {
      {"<search searchtype='room'><find><field name='a' value='b'/></find><return offset='0' max='5'>"
       "<returnfield name='n'/><orderby><orderbyfield name='n'/></orderby></return></search>",
       3,
       "<search searchtype=\"room\"><find><field name=\"a\" value=\"b\" compare=\"SE\"></field></find>"
       "<return offset=\"0\" max=\"5\"><returnfield name=\"n\" offset=\"0\"></returnfield><orderby "
       "direction=\"ascending\"><orderbyfield name=\"n\"></orderbyfield></orderby></return></search>"},
      {"<form><searchfields><queryfield name='q' desc='Q'/></searchfields><returnfields><fielddescription "
       "name='r' desc='R' type='records'/></returnfields><orderbyfields><fielddescription name='o' desc='O' "
       "type='simple'/></orderbyfields></form>",
       2,
       "<form><searchfields><queryfield name=\"q\" desc=\"Q\" type=\"string\"></queryfield></searchfields>"
       "<returnfields><fielddescription name=\"r\" desc=\"R\" type=\"records\" isBool=\"false\" "
       "multivalue=\"false\"></fielddescription></returnfields><orderbyfields><fielddescription name=\"o\" "
       "desc=\"O\" type=\"simple\" isBool=\"false\" multivalue=\"false\"></fielddescription></orderbyfields>"
       "</form>"},
      {"<result count='2'><record><recordfield name='n'><value>x</value></recordfield></record></result>", 4,
       "<result count=\"2\"><record><recordfield name=\"n\" count=\"1\"><value>x</value></recordfield></record>"
       "</result>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const std::string xml = std::string("<query xmlns='" QEL_XMPP_NAMESPACE_ADVANCED_SEARCH "'>") + c.body + "</query>";
    EXPECT_EQ(AdvancedSearchRoundTrip(xml, c.which),
              std::string(QEL_ADVANCEDSEARCH_TEST_QUERY) + c.written + "</query>");
  }
}

// Records that come back after the reported fields keep the ones before.
TEST(QelXmppAdvancedSearch, RecordsAroundTheReportedFieldsAreKept) {
  const std::string xml = std::string("<query xmlns='" QEL_XMPP_NAMESPACE_ADVANCED_SEARCH "'><result count='2'>") +
                          "<record><recordfield name='a'><value>1</value></recordfield></record>"
                          "<reported><fielddescription name='a' desc='A' type='simple'/></reported>"
                          "<record><recordfield name='a'><value>2</value></recordfield></record></result></query>";
  const std::string written = AdvancedSearchRoundTrip(xml, 4);
  EXPECT_NE(written.find("<value>1</value>"), std::string::npos) << written;
  EXPECT_NE(written.find("<value>2</value>"), std::string::npos) << written;
}

// Unknown operator and searchtype texts, and a searchtype never set, hold
// the first value of their table; nothing is written with an empty value.
TEST(QelXmppAdvancedSearch, UnknownOrUnsetEnumerationsHoldDefinedValues) {
  const std::string xml = std::string("<query xmlns='" QEL_XMPP_NAMESPACE_ADVANCED_SEARCH "'>") +
                          "<search searchtype='people'><find><field name='a' value='b' compare='se'/></find>"
                          "<return offset='0' max='1'/></search></query>";
  const std::string written = AdvancedSearchRoundTrip(xml, 3);
  EXPECT_NE(written.find("searchtype=\"user\""), std::string::npos) << written;
  EXPECT_NE(written.find("compare=\"E\""), std::string::npos) << written;
  CountingAllocator allocator;
  QelXmppAdvancedSearchGetFieldsType getfields;
  ASSERT_NE(QelXmppAdvancedSearchGetFieldsTypeConstructDefault(&getfields, allocator), nullptr);
  QelXmppAdvancedSearchQueryChoice choice;
  ASSERT_NE(QelXmppAdvancedSearchQueryChoiceConstructGetfields(&choice, &getfields, allocator), nullptr);
  EXPECT_STREQ(QelXmppAdvancedSearchQueryChoiceWhichToCStr(QelXmppAdvancedSearchQueryChoiceGetWhich(&choice)),
               "getfields");
  EXPECT_STREQ(QelXmppAdvancedSearchQueryChoiceWhichToCStr(5), "Unknown enum");
  QelXmppAdvancedSearchQuery query;
  ASSERT_NE(QelXmppAdvancedSearchQueryConstruct(&query, &choice, allocator), nullptr);
  EXPECT_EQ(AdvancedSearchWritten(&query, allocator),
            QEL_ADVANCEDSEARCH_TEST_QUERY "<getfields searchtype=\"user\"></getfields></query>");
  QelXmppAdvancedSearchQueryDestruct(&query);
  QelXmppAdvancedSearchQueryChoiceDestruct(&choice);
  QelXmppAdvancedSearchGetFieldsTypeDestruct(&getfields);
}

// A setter whose copy on write cannot be made fails and changes nothing,
// neither through its own handle nor through the one sharing the record; a
// writer whose output refuses to grow reports it.
TEST(QelXmppAdvancedSearch, RefusedCopiesAndAppendsAreReported) {
  RefusingAllocator allocator;
  QelXmppAdvancedSearchFieldType field;
  ASSERT_NE(QelXmppAdvancedSearchFieldTypeConstructCStr(&field, "city", "Berlin", allocator), nullptr);
  QelXmppAdvancedSearchFieldType shared;
  QelXmppAdvancedSearchFieldTypeConstructCopy(&shared, &field);
  const auto name = [](const QelXmppAdvancedSearchFieldType* x) {
    const QelString* text = QelXmppAdvancedSearchFieldTypeGetName(x);
    return std::string(QelStringCStr(text), text->length);
  };
  for (std::size_t refused = 1; refused <= 3; ++refused) {
    allocator.RefuseRequest(refused);
    EXPECT_EQ(QelXmppAdvancedSearchFieldTypeSetNameCStr(&shared, "name"), nullptr) << refused;
    EXPECT_EQ(name(&shared), "city");
    EXPECT_EQ(name(&field), "city");
  }
  allocator.RefuseRequest(RefusingAllocator::kNever);
  ASSERT_NE(QelXmppAdvancedSearchFieldTypeSetNameCStr(&shared, "name"), nullptr);
  EXPECT_EQ(name(&shared), "name");
  EXPECT_EQ(name(&field), "city");

  RefusingAllocator small(RefusingAllocator::kNever, 24);
  QelString output;
  QelStringConstructDefault(&output, small);
  EXPECT_FALSE(QelXmppAdvancedSearchFieldTypeSerializeInScope(&field, "field", "", QEL_XMPP_NAMESPACE_ADVANCED_SEARCH,
                                                              "", 0, &output));
  QelStringDestruct(&output);
  QelXmppAdvancedSearchFieldTypeDestruct(&shared);
  QelXmppAdvancedSearchFieldTypeDestruct(&field);
}

}  // namespace
