// The search model's expression tree, result fields, sort keys, field
// descriptions and records converted into the advanced-search wire records
// and back: directly, and through the written XML, where the schema's
// defaults fill what the model left out.
#include "Support/QelTestAllocators.h"
#include "Support/QelWrittenText.h"
#include "Xmpp/QelXmppSearchConversion.h"
#include "Xmpp/Tests/QelXmppSearchModelText.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::SearchAll;
using qel::test::SearchAny;
using qel::test::SearchExpr;
using qel::test::SearchField;

// Writes the query holding `choice` and reads it back.
QelXmppAdvancedSearchQuery* SearchConversionThroughXml(const QelXmppAdvancedSearchQueryChoice* choice,
                                                       CountingAllocator& allocator) {
  QelXmppAdvancedSearchQuery query;
  EXPECT_NE(QelXmppAdvancedSearchQueryConstruct(&query, choice, allocator), nullptr);
  const std::string xml = qel::test::Written(
      [&](QelString* o) { return QelXmppAdvancedSearchQuerySerializeDocument(&query, 0, o); }, allocator);
  QelXmppAdvancedSearchQueryDestruct(&query);
  QelXmppAdvancedSearchQuery* read = QelXmppAdvancedSearchQueryCreateFromXmlString(xml.c_str(), 0, allocator);
  return read;
}

struct SearchExpressionCase {
  SearchExpr expression;
  std::string text;     // the model's own text, kept by the direct round trip
  std::string written;  // after the XML: a condition without operator reads as the default SE,
                        // and a reader refuses what the schema does not allow
};

std::vector<SearchExpressionCase> SearchExpressionCases() {
  std::vector<SearchExpressionCase> cases = {
      {SearchField("name", "bob"), "name=bob", "name=bob SE"},
      {SearchAll({SearchField("a", "1"), SearchField("b", "2", QEL_SEARCHOPERATOR_LT), SearchField("c", "3")}),
       "and(a=1,b=2 LT,c=3)", "and(a=1 SE,b=2 LT,c=3 SE)"},
      {SearchAny(
           {SearchField("a", "1", QEL_SEARCHOPERATOR_NE),
            SearchAll({SearchField("b", "2", QEL_SEARCHOPERATOR_GE), SearchField("c", "3", QEL_SEARCHOPERATOR_WM)})}),
       "or(a=1 NE,and(b=2 GE,c=3 WM))", "or(a=1 NE,and(b=2 GE,c=3 WM))"},
      {SearchAll(
           {SearchAny({SearchField("x", "<&>'\"", QEL_SEARCHOPERATOR_E), SearchField("y", "", QEL_SEARCHOPERATOR_IN)}),
            SearchField("z", "9", QEL_SEARCHOPERATOR_NI)}),
       "and(or(x=<&>'\" E,y= IN),z=9 NI)", "and(or(x=<&>'\" E,y= IN),z=9 NI)"},
      {SearchAll({SearchAny({SearchAll({SearchAny({SearchField("d", "4", QEL_SEARCHOPERATOR_SSNE),
                                                   SearchField("e", "5", QEL_SEARCHOPERATOR_LE)}),
                                        SearchField("f", "6", QEL_SEARCHOPERATOR_GT)}),
                             SearchField("g", "7", QEL_SEARCHOPERATOR_SNE)}),
                  SearchField("h", "8", QEL_SEARCHOPERATOR_SSE)}),
       "and(or(and(or(d=4 SSNE,e=5 LE),f=6 GT),g=7 SNE),h=8 SSE)",
       "and(or(and(or(d=4 SSNE,e=5 LE),f=6 GT),g=7 SNE),h=8 SSE)"},
      // The model keeps nodes with fewer children than the schema asks for,
      // and the empty expression; they are written as held.
      {SearchAll({SearchField("only", "1", QEL_SEARCHOPERATOR_SE)}), "and(only=1 SE)", "(refused)"},
      {SearchExpr{'\0', "", "", -1, {}}, "", "(refused)"},
  };
  static const char* const kNames[] = {"E", "SE", "SSE", "NE", "SNE", "SSNE", "LT", "GT", "LE", "GE", "WM", "IN", "NI"};
  for (int op = QEL_SEARCHOPERATOR_E; op <= QEL_SEARCHOPERATOR_NI; ++op) {
    const std::string text = std::string("n=v ") + kNames[op];
    cases.push_back({SearchField("n", "v", op), text, text});
  }
  return cases;
}

TEST(QelXmppSearchConversion, ExpressionsGoToTheWireAndBack) {
  for (const SearchExpressionCase& c : SearchExpressionCases()) {
    SCOPED_TRACE(c.text);
    CountingAllocator allocator;
    QelSharedPtr_QelSearchQuery query = qel::test::SearchMakeQuery(c.expression, allocator);
    ASSERT_EQ(qel::test::SearchQueryText(&query), c.text);

    QelXmppAdvancedSearchFindType find;
    ASSERT_TRUE(QelXmppSearchFindFromQuery(&find, &query, allocator));
    QelSharedPtr_QelSearchQuery direct;
    ASSERT_TRUE(QelXmppSearchQueryFromFind(&direct, &find, allocator));
    EXPECT_EQ(qel::test::SearchQueryText(&direct), c.text);

    QelXmppAdvancedSearchReturnType paging;
    ASSERT_NE(QelXmppAdvancedSearchReturnTypeConstruct(&paging, 0, 10, allocator), nullptr);
    QelXmppAdvancedSearchSearchType search;
    ASSERT_NE(QelXmppAdvancedSearchSearchTypeConstruct(&search, &find, &paging,
                                                       QEL_XMPPADVANCEDSEARCHSEARCHTYPEATTRSSEARCHTYPE_room, allocator),
              nullptr);
    QelXmppAdvancedSearchQueryChoice choice;
    ASSERT_NE(QelXmppAdvancedSearchQueryChoiceConstructSearch(&choice, &search, allocator), nullptr);
    QelXmppAdvancedSearchQuery* read = SearchConversionThroughXml(&choice, allocator);
    if (read == nullptr) {
      EXPECT_EQ("(refused)", c.written);
    } else {
      const QelXmppAdvancedSearchSearchType* readSearch =
          QelXmppAdvancedSearchQueryChoiceGetSearch(QelXmppAdvancedSearchQueryGetChoice(read));
      QelSharedPtr_QelSearchQuery written;
      EXPECT_TRUE(QelXmppSearchQueryFromFind(&written, QelXmppAdvancedSearchSearchTypeGetFind(readSearch), allocator));
      EXPECT_EQ(qel::test::SearchQueryText(&written), c.written);
      QelSharedPtr_QelSearchQueryDestruct(&written);
      QelXmppAdvancedSearchQueryDelete(read);
    }

    QelXmppAdvancedSearchQueryChoiceDestruct(&choice);
    QelXmppAdvancedSearchSearchTypeDestruct(&search);
    QelXmppAdvancedSearchReturnTypeDestruct(&paging);
    QelSharedPtr_QelSearchQueryDestruct(&direct);
    QelXmppAdvancedSearchFindTypeDestruct(&find);
    QelSharedPtr_QelSearchQueryDestruct(&query);
  }
}

// Result fields and sort keys travel in "return"; field descriptions and
// records in "result".
QelSharedPtr_QelSearchResultField SearchConversionResultField(const char* name, int offset, int max,
                                                              std::vector<QelSharedPtr_QelSearchResultField> children,
                                                              QelAllocator* allocator) {
  QelSharedPtr_QelSearchResultField field;
  QelSearchResultFieldConstruct(&field, name, allocator);
  if (offset >= 0) QelSearchResultFieldSetOffset(&field, offset);
  if (max >= 0) QelSearchResultFieldSetMax(&field, max);
  if (!children.empty()) {
    QelVector_QelSharedPtr_QelSearchResultField list;
    QelVector_QelSharedPtr_QelSearchResultFieldConstructDefault(&list, allocator);
    for (QelSharedPtr_QelSearchResultField& child : children) {
      QelVector_QelSharedPtr_QelSearchResultFieldPushBack(&list, &child);
      QelSharedPtr_QelSearchResultFieldDestruct(&child);
    }
    QelSearchResultFieldSetSubFields(&field, &list);
    QelVector_QelSharedPtr_QelSearchResultFieldDestruct(&list);
  }
  return field;
}

QelSharedPtr_QelSearchSortKey SearchConversionSortKey(std::vector<const char*> path, int direction,
                                                      QelAllocator* allocator) {
  QelSharedPtr_QelSearchFieldRef ref;
  QelSearchFieldRefConstruct(&ref, path.back(), allocator);
  for (auto it = path.rbegin() + 1; it != path.rend(); ++it) {
    QelSharedPtr_QelSearchFieldRef outer;
    QelSearchFieldRefConstruct(&outer, *it, allocator);
    QelSearchFieldRefSetSubField(&outer, &ref);
    QelSharedPtr_QelSearchFieldRefDestruct(&ref);
    ref = outer;
  }
  QelSharedPtr_QelSearchSortKey key;
  QelSearchSortKeyConstruct(&key, &ref, allocator);
  QelSharedPtr_QelSearchFieldRefDestruct(&ref);
  if (direction >= 0) QelSearchSortKeySetDirection(&key, QelSearchSortDirection(direction));
  return key;
}

TEST(QelXmppSearchConversion, ResultFieldsAndSortKeysGoToTheWireAndBack) {
  CountingAllocator allocator;
  std::vector<QelSharedPtr_QelSearchResultField> fields;
  fields.push_back(SearchConversionResultField("name", -1, -1, {}, allocator));
  fields.push_back(SearchConversionResultField("members", 2, 5, {}, allocator));
  fields.push_back(SearchConversionResultField("owner", -1, 3,
                                               {SearchConversionResultField("nick", 1, -1, {}, allocator),
                                                SearchConversionResultField("jid", -1, -1, {}, allocator)},
                                               allocator));
  const std::vector<std::string> fieldTexts = {"name", "members@2#5", "owner#3(nick@1,jid)"};
  const std::vector<std::string> fieldsWritten = {"name@0", "members@2#5", "owner@0#3(nick@1,jid@0)"};
  std::vector<QelSharedPtr_QelSearchSortKey> keys;
  keys.push_back(SearchConversionSortKey({"name"}, -1, allocator));
  keys.push_back(SearchConversionSortKey({"owner", "nick"}, QEL_SEARCHSORTDIRECTION_Descending, allocator));
  keys.push_back(SearchConversionSortKey({"a", "b", "c"}, QEL_SEARCHSORTDIRECTION_Ascending, allocator));
  const std::vector<std::string> keyTexts = {"name", "owner/nick desc", "a/b/c asc"};
  const std::vector<std::string> keysWritten = {"name asc", "owner/nick desc", "a/b/c asc"};

  QelVector_QelXmppAdvancedSearchReturnFieldType wireFields;
  QelVector_QelXmppAdvancedSearchReturnFieldTypeConstructDefault(&wireFields, allocator);
  for (size_t i = 0; i < fields.size(); ++i) {
    EXPECT_EQ(qel::test::SearchResultFieldText(&fields[i]), fieldTexts[i]);
    QelXmppAdvancedSearchReturnFieldType wire;
    ASSERT_TRUE(QelXmppSearchReturnFieldFromResultField(&wire, &fields[i], allocator));
    QelSharedPtr_QelSearchResultField back;
    ASSERT_TRUE(QelXmppSearchResultFieldFromReturnField(&back, &wire, allocator));
    EXPECT_EQ(qel::test::SearchResultFieldText(&back), fieldTexts[i]);
    QelSharedPtr_QelSearchResultFieldDestruct(&back);
    QelVector_QelXmppAdvancedSearchReturnFieldTypePushBack(&wireFields, &wire);
    QelXmppAdvancedSearchReturnFieldTypeDestruct(&wire);
    QelSharedPtr_QelSearchResultFieldDestruct(&fields[i]);
  }
  QelVector_QelXmppAdvancedSearchOrderbyType wireKeys;
  QelVector_QelXmppAdvancedSearchOrderbyTypeConstructDefault(&wireKeys, allocator);
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(qel::test::SearchSortKeyText(&keys[i]), keyTexts[i]);
    QelXmppAdvancedSearchOrderbyType wire;
    ASSERT_TRUE(QelXmppSearchOrderbyFromSortKey(&wire, &keys[i], allocator));
    QelSharedPtr_QelSearchSortKey back;
    ASSERT_TRUE(QelXmppSearchSortKeyFromOrderby(&back, &wire, allocator));
    EXPECT_EQ(qel::test::SearchSortKeyText(&back), keyTexts[i]);
    QelSharedPtr_QelSearchSortKeyDestruct(&back);
    QelVector_QelXmppAdvancedSearchOrderbyTypePushBack(&wireKeys, &wire);
    QelXmppAdvancedSearchOrderbyTypeDestruct(&wire);
    QelSharedPtr_QelSearchSortKeyDestruct(&keys[i]);
  }

  QelXmppAdvancedSearchReturnType paging;
  ASSERT_NE(QelXmppAdvancedSearchReturnTypeConstruct(&paging, 0, 10, allocator), nullptr);
  ASSERT_NE(QelXmppAdvancedSearchReturnTypeSetReturnfield(&paging, &wireFields), nullptr);
  ASSERT_NE(QelXmppAdvancedSearchReturnTypeSetOrderby(&paging, &wireKeys), nullptr);
  QelSharedPtr_QelSearchQuery query = qel::test::SearchMakeQuery(SearchField("kind", "public"), allocator);
  QelXmppAdvancedSearchFindType find;
  ASSERT_TRUE(QelXmppSearchFindFromQuery(&find, &query, allocator));
  QelSharedPtr_QelSearchQueryDestruct(&query);
  QelXmppAdvancedSearchSearchType search;
  ASSERT_NE(QelXmppAdvancedSearchSearchTypeConstruct(&search, &find, &paging,
                                                     QEL_XMPPADVANCEDSEARCHSEARCHTYPEATTRSSEARCHTYPE_user, allocator),
            nullptr);
  QelXmppAdvancedSearchQueryChoice choice;
  ASSERT_NE(QelXmppAdvancedSearchQueryChoiceConstructSearch(&choice, &search, allocator), nullptr);
  QelXmppAdvancedSearchQuery* read = SearchConversionThroughXml(&choice, allocator);
  ASSERT_NE(read, nullptr);
  const QelXmppAdvancedSearchReturnType* readPaging = QelXmppAdvancedSearchSearchTypeGetReturn(
      QelXmppAdvancedSearchQueryChoiceGetSearch(QelXmppAdvancedSearchQueryGetChoice(read)));
  const QelVector_QelXmppAdvancedSearchReturnFieldType* readFields =
      QelXmppAdvancedSearchReturnTypeGetReturnfield(readPaging);
  ASSERT_EQ(size_t(readFields->end - readFields->begin), fieldsWritten.size());
  for (size_t i = 0; i < fieldsWritten.size(); ++i) {
    QelSharedPtr_QelSearchResultField back;
    ASSERT_TRUE(QelXmppSearchResultFieldFromReturnField(&back, readFields->begin + i, allocator));
    EXPECT_EQ(qel::test::SearchResultFieldText(&back), fieldsWritten[i]);
    QelSharedPtr_QelSearchResultFieldDestruct(&back);
  }
  const QelVector_QelXmppAdvancedSearchOrderbyType* readKeys = QelXmppAdvancedSearchReturnTypeGetOrderby(readPaging);
  ASSERT_EQ(size_t(readKeys->end - readKeys->begin), keysWritten.size());
  for (size_t i = 0; i < keysWritten.size(); ++i) {
    QelSharedPtr_QelSearchSortKey back;
    ASSERT_TRUE(QelXmppSearchSortKeyFromOrderby(&back, readKeys->begin + i, allocator));
    EXPECT_EQ(qel::test::SearchSortKeyText(&back), keysWritten[i]);
    QelSharedPtr_QelSearchSortKeyDestruct(&back);
  }
  QelXmppAdvancedSearchQueryDelete(read);
  QelXmppAdvancedSearchQueryChoiceDestruct(&choice);
  QelXmppAdvancedSearchSearchTypeDestruct(&search);
  QelXmppAdvancedSearchFindTypeDestruct(&find);
  QelXmppAdvancedSearchReturnTypeDestruct(&paging);
  QelVector_QelXmppAdvancedSearchOrderbyTypeDestruct(&wireKeys);
  QelVector_QelXmppAdvancedSearchReturnFieldTypeDestruct(&wireFields);
}

// Descriptions and records are what a result carries: read from its text,
// converted to the model, back to the wire and written, the text is the same.
TEST(QelXmppSearchConversion, DescriptionsAndRecordsKeepEveryMember) {
  const std::string xml =
      "<query xmlns=\"http://www.zoket.com/ns/QelXmppAdvancedSearch.xsd\"><result count=\"2\"><reported>"
      "<fielddescription name=\"name\" desc=\"Room\" type=\"simple\" isBool=\"false\" multivalue=\"false\">"
      "</fielddescription>"
      "<fielddescription name=\"members\" desc=\"Members\" type=\"records\" isBool=\"true\" multivalue=\"true\">"
      "<fielddescription name=\"jid\" desc=\"Address\" type=\"simple\" isBool=\"false\" multivalue=\"false\">"
      "</fielddescription></fielddescription></reported>"
      "<record><recordfield name=\"name\" count=\"1\"><value>lobby</value></recordfield>"
      "<recordfield name=\"members\" count=\"2\"><record><recordfield name=\"jid\" count=\"2\"><value>a@x</value>"
      "<value>b@x</value></recordfield></record><record><recordfield name=\"jid\" count=\"1\"><value>c@x</value>"
      "</recordfield></record></recordfield></record>"
      "<record><recordfield name=\"name\" count=\"1\"><value>&lt;&amp;></value></recordfield></record>"
      "</result></query>";
  CountingAllocator allocator;
  QelXmppAdvancedSearchQuery* read = QelXmppAdvancedSearchQueryCreateFromXmlString(xml.c_str(), 0, allocator);
  ASSERT_NE(read, nullptr);
  const QelXmppAdvancedSearchResultType* result =
      QelXmppAdvancedSearchQueryChoiceGetResult(QelXmppAdvancedSearchQueryGetChoice(read));
  ASSERT_NE(result, nullptr);

  const QelVector_QelXmppAdvancedSearchFieldDescriptionType* reported =
      QelXmppAdvancedSearchFieldsDescriptionTypeGetFielddescription(QelXmppAdvancedSearchResultTypeGetReported(result));
  const std::vector<std::string> descriptionTexts = {"name:Room:0 !bool !multi",
                                                     "members:Members:1 bool multi(jid:Address:0 !bool !multi)"};
  QelVector_QelXmppAdvancedSearchFieldDescriptionType descriptions;
  QelVector_QelXmppAdvancedSearchFieldDescriptionTypeConstructDefault(&descriptions, allocator);
  ASSERT_EQ(size_t(reported->end - reported->begin), descriptionTexts.size());
  for (size_t i = 0; i < descriptionTexts.size(); ++i) {
    QelSharedPtr_QelSearchFieldDescription model;
    ASSERT_TRUE(QelXmppSearchFieldDescriptionFromWire(&model, reported->begin + i, allocator));
    EXPECT_EQ(qel::test::SearchDescriptionText(&model), descriptionTexts[i]);
    QelXmppAdvancedSearchFieldDescriptionType wire;
    ASSERT_TRUE(QelXmppSearchFieldDescriptionToWire(&wire, &model, allocator));
    QelVector_QelXmppAdvancedSearchFieldDescriptionTypePushBack(&descriptions, &wire);
    QelXmppAdvancedSearchFieldDescriptionTypeDestruct(&wire);
    QelSharedPtr_QelSearchFieldDescriptionDestruct(&model);
  }
  const std::vector<std::string> recordTexts = {"{name#1=[lobby] members#2={jid#2=[a@x,b@x]}{jid#1=[c@x]}}",
                                                "{name#1=[<&>]}"};
  const QelVector_QelXmppAdvancedSearchRecordType* records = QelXmppAdvancedSearchResultTypeGetRecord(result);
  QelVector_QelXmppAdvancedSearchRecordType rebuilt;
  QelVector_QelXmppAdvancedSearchRecordTypeConstructDefault(&rebuilt, allocator);
  ASSERT_EQ(size_t(records->end - records->begin), recordTexts.size());
  for (size_t i = 0; i < recordTexts.size(); ++i) {
    QelSharedPtr_QelSearchRecord model;
    ASSERT_TRUE(QelXmppSearchRecordFromWire(&model, records->begin + i, allocator));
    EXPECT_EQ(qel::test::SearchRecordText(&model), recordTexts[i]);
    QelXmppAdvancedSearchRecordType wire;
    ASSERT_TRUE(QelXmppSearchRecordToWire(&wire, &model, allocator));
    QelVector_QelXmppAdvancedSearchRecordTypePushBack(&rebuilt, &wire);
    QelXmppAdvancedSearchRecordTypeDestruct(&wire);
    QelSharedPtr_QelSearchRecordDestruct(&model);
  }

  QelXmppAdvancedSearchFieldsDescriptionType list;
  ASSERT_NE(QelXmppAdvancedSearchFieldsDescriptionTypeConstruct(&list, &descriptions, allocator), nullptr);
  QelXmppAdvancedSearchResultType again;
  ASSERT_NE(QelXmppAdvancedSearchResultTypeConstruct(&again, 2, allocator), nullptr);
  ASSERT_NE(QelXmppAdvancedSearchResultTypeSetReported(&again, &list), nullptr);
  ASSERT_NE(QelXmppAdvancedSearchResultTypeSetRecord(&again, &rebuilt), nullptr);
  QelXmppAdvancedSearchQueryChoice choice;
  ASSERT_NE(QelXmppAdvancedSearchQueryChoiceConstructResult(&choice, &again, allocator), nullptr);
  QelXmppAdvancedSearchQuery query;
  ASSERT_NE(QelXmppAdvancedSearchQueryConstruct(&query, &choice, allocator), nullptr);
  EXPECT_EQ(qel::test::Written([&](QelString* o) { return QelXmppAdvancedSearchQuerySerializeDocument(&query, 0, o); },
                               allocator),
            xml);
  QelXmppAdvancedSearchQueryDestruct(&query);
  QelXmppAdvancedSearchQueryChoiceDestruct(&choice);
  QelXmppAdvancedSearchResultTypeDestruct(&again);
  QelXmppAdvancedSearchFieldsDescriptionTypeDestruct(&list);
  QelVector_QelXmppAdvancedSearchRecordTypeDestruct(&rebuilt);
  QelVector_QelXmppAdvancedSearchFieldDescriptionTypeDestruct(&descriptions);
  QelXmppAdvancedSearchQueryDelete(read);
}

// Deeper than the bound, a tree is refused rather than followed.
TEST(QelXmppSearchConversion, NestingBeyondTheBoundIsRefused) {
  for (QelUint depth : {QEL_XMPPSEARCH_MAX_DEPTH, QEL_XMPPSEARCH_MAX_DEPTH + 1}) {
    SCOPED_TRACE(depth);
    SearchExpr e = SearchField("leaf", "1");
    for (QelUint level = 0; level < depth; ++level) {
      e = level % 2 == 0 ? SearchAll({e, SearchField("a", "1")}) : SearchAny({e, SearchField("o", "1")});
    }
    CountingAllocator allocator;
    QelSharedPtr_QelSearchQuery query = qel::test::SearchMakeQuery(e, allocator);
    QelXmppAdvancedSearchFindType find;
    const bool converted = QelXmppSearchFindFromQuery(&find, &query, allocator);
    EXPECT_EQ(converted, depth <= QEL_XMPPSEARCH_MAX_DEPTH);
    if (converted) QelXmppAdvancedSearchFindTypeDestruct(&find);
    QelSharedPtr_QelSearchQueryDestruct(&query);
  }
}

// Every allocation that fails leaves nothing behind.
TEST(QelXmppSearchConversion, FailedAllocationsLeaveNothing) {
  const SearchExpr e = SearchAny(
      {SearchField("a", "1", QEL_SEARCHOPERATOR_NE), SearchAll({SearchField("b", "2"), SearchField("c", "3")})});
  for (std::size_t refuse = 1;; ++refuse) {
    SCOPED_TRACE(refuse);
    CountingAllocator source;
    QelSharedPtr_QelSearchQuery query = qel::test::SearchMakeQuery(e, source);
    qel::test::RefusingAllocator allocator(refuse);
    QelXmppAdvancedSearchFindType find;
    const bool converted = QelXmppSearchFindFromQuery(&find, &query, allocator);
    QelSharedPtr_QelSearchQuery back;
    const bool returned = converted && QelXmppSearchQueryFromFind(&back, &find, allocator);
    if (returned) QelSharedPtr_QelSearchQueryDestruct(&back);
    if (converted) QelXmppAdvancedSearchFindTypeDestruct(&find);
    QelSharedPtr_QelSearchQueryDestruct(&query);
    allocator.ExpectNoLeaks();
    if (returned) break;
    ASSERT_LT(refuse, 500u);
  }
}

}  // namespace
