// The search manager over a signalling connection to a scripted server: what
// each request puts on the wire, how each reply reaches its callback, and
// what the manager remembers of each service.
#include "Xmpp/QelXmppSearchManagement.h"
#include "Xmpp/QelXmppSignalingConnection.h"
#include "Xmpp/QelXmppSignalingStack.h"
#include "Xmpp/Tests/QelXmppLoopbackStack.h"
#include "Xmpp/Tests/QelXmppSearchModelText.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

namespace {

using qel::test::SearchAll;
using qel::test::SearchField;

// Every callback the manager raises, as one line of text each.
struct SearchRecorder {
  std::mutex lock;
  std::vector<std::string> seen;

  void Note(const std::string& line) {
    std::lock_guard<std::mutex> hold(lock);
    seen.push_back(line);
  }
  std::vector<std::string> Seen() {
    std::lock_guard<std::mutex> hold(lock);
    return seen;
  }
  bool WaitFor(size_t count) {
    return qel::test::WaitFor([&] { return Seen().size() >= count; });
  }

  static std::string FieldsText(const QelVector_QelSearchField* fields) {
    std::string text;
    for (const QelSearchField* it = fields->begin; it != fields->end; ++it) {
      text += std::string(text.empty() ? "" : ";") + QelStringCStr(&it->name) + ":" + QelStringCStr(&it->label) + ":" +
              std::to_string(it->type);
      for (const QelString* option = it->options.begin; option != it->options.end; ++option) {
        text += std::string(option == it->options.begin ? "[" : ",") + QelStringCStr(option);
      }
      if (it->options.begin != it->options.end) text += "]";
    }
    return text;
  }
  static std::string DescriptionsText(const QelVector_QelSharedPtr_QelSearchFieldDescription* descriptions) {
    std::string text;
    for (const QelSharedPtr_QelSearchFieldDescription* it = descriptions->begin; it != descriptions->end; ++it) {
      text += (text.empty() ? "" : ";") + qel::test::SearchDescriptionText(it);
    }
    return text;
  }
  static std::string ResultText(const QelSearchResult* result) {
    std::string text = "status " + std::to_string(result->status) + " count " + std::to_string(result->count) + " | " +
                       DescriptionsText(&result->fieldDescriptions) + " |";
    for (const QelSharedPtr_QelSearchRecord* it = result->records.begin; it != result->records.end; ++it) {
      text += " " + qel::test::SearchRecordText(it);
    }
    return text;
  }

  static void Fields(const QelString* service, const QelVector_QelSearchField* fields, QelInt status, void* data) {
    static_cast<SearchRecorder*>(data)->Note(std::string(QelStringCStr(service)) + " " + std::to_string(status) + " " +
                                             FieldsText(fields));
  }
  static void AdvancedFields(const QelString* service, QelUint type, const QelSearchFieldsResult* result, void* data) {
    static_cast<SearchRecorder*>(data)->Note(
        std::string(QelStringCStr(service)) + " type " + std::to_string(type) + " status " +
        std::to_string(result->status) + " " + FieldsText(&result->searchFields) + " | " +
        DescriptionsText(&result->returnFields) + " | " + DescriptionsText(&result->orderByFields));
  }
  static void UserResult(const QelUserSearchRequest* request, const QelSearchResult* result, void* data) {
    static_cast<SearchRecorder*>(data)->Note(std::string(QelStringCStr(&request->service)) + " " + ResultText(result));
  }
  static void RoomResult(const QelRoomSearchRequest* request, const QelSearchResult* result, void* data) {
    static_cast<SearchRecorder*>(data)->Note(std::string(QelStringCStr(&request->service)) + " " + ResultText(result));
  }
  static void Completion(void* data, const QelSearchFieldsResult* fields, QelInt result) {
    static_cast<SearchRecorder*>(data)->Note("completion " + std::to_string(result) + " " +
                                             FieldsText(&fields->searchFields));
  }
};

void SearchIgnoreEstablished(void*) {}
void SearchIgnorePresence(void*, const QelXmppPresence*) {}
void SearchIgnoreMessage(void*, const QelXmppMessage*) {}
void SearchIgnoreRequest(void*, const QelXmppIq*, QelXmppIq*) {}
constexpr QelXmppStanzaHandlerOps kSearchHandlerOps = {&SearchIgnoreEstablished, &SearchIgnorePresence,
                                                       &SearchIgnoreMessage, &SearchIgnoreRequest};

QelBool SearchDefaultService(QelXmppService*, QelUint type, QelString* address) {
  return type == QEL_XMPPSEARCHTYPE_Room && QelStringAssignCStr(address, "rooms.example.org") != nullptr;
}

constexpr const char* kSearchService = "search.example.org";

class QelXmppSearchManagementTest : public qel::test::XmppLoopbackStackTest {
 protected:
  void SetUp() override {
    XmppLoopbackStackTest::SetUp();
    QelLoginCredentials guest;
    QelLoginCredentialsConstructDefault(&guest, allocator_);
    StartSignaling(&signaling_, &connection_, &kSearchHandlerOps, nullptr, server_.port(), "example.org", &guest);
    QelLoginCredentialsDestruct(&guest);
    ASSERT_TRUE(connectionBuilt_);
    ASSERT_EQ(QelXmppSignalingConnectionLogin(&connection_), QEL_XMPPLOGIN_Started);
    ASSERT_TRUE(server_.AnswerGuestLogIn("x1@example.org/r1"));
    ASSERT_TRUE(qel::test::WaitFor([&] {
      QelString user;
      QelStringConstructDefault(&user, allocator_);
      const bool established = QelXmppSignalingConnectionGetUserId(&connection_, &user);
      QelStringDestruct(&user);
      return established;
    }));
    ASSERT_EQ(QelXmppSearchManagementConstruct(&manager_, &connection_, nullptr, allocator_), &manager_);
    managerBuilt_ = true;
    QelStringConstructCStr(&service_, kSearchService, allocator_);
  }
  // The connection goes first: no reply reaches the manager afterwards.
  void TearDown() override {
    StopSignaling(&signaling_, &connection_);
    if (managerBuilt_) QelXmppSearchManagementDestruct(&manager_);
    QelStringDestruct(&service_);
    XmppLoopbackStackTest::TearDown();
  }

  // The next request the client sends, whole.
  std::string NextRequest() { return server_.Next("</iq>"); }
  // Answers `request` from `from` with `body`.
  void Answer(const std::string& request, const std::string& body, const std::string& from = kSearchService,
              const std::string& type = "result") {
    ASSERT_TRUE(server_.Write("<iq type='" + type + "' id='" + qel::test::XmppScriptedServer::IdIn(request) +
                              "' from='" + from + "' to='x1@example.org/r1'>" + body + "</iq>"));
  }
  // The query element the request carries.
  static std::string QueryIn(const std::string& request) {
    const size_t start = request.find("<query");
    const size_t end = request.rfind("</query>");
    return start == std::string::npos || end == std::string::npos ? request : request.substr(start, end + 8 - start);
  }

  void GetBasicFields(const std::string& answer) {
    const size_t before = recorder_.Seen().size();
    ASSERT_TRUE(QelXmppSearchManagementGetFields(&manager_, &service_, SearchRecorder::Fields, &recorder_));
    Answer(NextRequest(), answer);
    ASSERT_TRUE(recorder_.WaitFor(before + 1));
  }
  // A user search with the pairs; answers whether it was sent.
  bool SearchUsers(const std::vector<std::pair<const char*, const char*>>& pairs, QelUint index, QelUint max,
                   const QelString* service) {
    QelVector_QelSearchFieldValue values;
    QelVector_QelSearchFieldValueConstructDefault(&values, allocator_);
    for (const auto& pair : pairs) {
      QelSearchFieldValue value;
      QelSearchFieldValueConstruct(&value, pair.first, pair.second, allocator_);
      QelVector_QelSearchFieldValuePushBack(&values, &value);
      QelSearchFieldValueDestruct(&value);
    }
    QelUserSearchRequest request;
    if (service != nullptr) {
      QelUserSearchRequestConstructWithService(&request, service, &values, 10, SearchRecorder::UserResult, &recorder_);
    } else {
      QelUserSearchRequestConstruct(&request, &values, 10, SearchRecorder::UserResult, &recorder_, allocator_);
    }
    const QelBool sent = QelXmppSearchManagementSendRequest(&manager_, &request, index, max);
    QelUserSearchRequestDestruct(&request);
    QelVector_QelSearchFieldValueDestruct(&values);
    return sent;
  }

  QelXmppSignalingStack signaling_{};
  QelXmppSignalingConnection connection_{};
  QelXmppSearchManagement manager_{};
  bool managerBuilt_ = false;
  QelString service_{};
  SearchRecorder recorder_;
};

constexpr const char* kSearchFieldsAnswer =
    "<query xmlns='jabber:iq:search'><first/><email/><x xmlns='jabber:x:data' type='form'>"
    "<field type='hidden' var='FORM_TYPE'><value>jabber:iq:search</value></field>"
    "<field type='text-single' label='Given name' var='first'/>"
    "<field type='list-single' var='kind'><option label='A'><value>a</value></option>"
    "<option label='B'><value>b</value></option></field>"
    "<field type='boolean' label='Online' var='online'/><field label='no var'/></x></query>";

// Legacy elements come first, then the form's fields; a name offered both
// ways is a form field, and the search fills each pair in accordingly.
TEST_F(QelXmppSearchManagementTest, LegacyAndFormFieldsThenASearchThatUsesEach) {
  ASSERT_TRUE(QelXmppSearchManagementGetFields(&manager_, &service_, SearchRecorder::Fields, &recorder_));
  const std::string request = NextRequest();
  EXPECT_NE(request.find("type=\"get\""), std::string::npos) << request;
  EXPECT_NE(request.find("to=\"search.example.org\""), std::string::npos) << request;
  EXPECT_EQ(QueryIn(request), "<query xmlns=\"jabber:iq:search\"></query>");
  Answer(request, kSearchFieldsAnswer);
  ASSERT_TRUE(recorder_.WaitFor(1));
  EXPECT_EQ(recorder_.Seen()[0],
            "search.example.org 0 first:First Name:0;email:Email Id:0;first:Given name:0;kind::0[a,b];online:Online:3");
  QelUnordered_QelString__QelBool table;
  QelBool form = false;
  ASSERT_TRUE(QelXmppSearchManagementGetServiceFields(&manager_, kSearchService, &table, &form));
  EXPECT_TRUE(form);
  for (const auto& [name, offered] :
       std::vector<std::pair<const char*, bool>>{{"first", true}, {"email", false}, {"kind", true}, {"online", true}}) {
    QelString key;
    QelStringConstructCStr(&key, name, allocator_);
    const auto* node = QelUnordered_QelString__QelBoolFindConst(&table, &key);
    ASSERT_NE(node, QelUnordered_QelString__QelBoolEndConst(&table)) << name;
    EXPECT_EQ(bool(node->element.second), offered) << name;
    QelStringDestruct(&key);
  }
  EXPECT_EQ(QelUnordered_QelString__QelBoolSize(&table), 4u);
  QelUnordered_QelString__QelBoolDestruct(&table);

  ASSERT_TRUE(SearchUsers({{"first", "Al"}, {"kind", "b"}, {"email", "al@x"}, {"unknown", "z"}}, 0, 10, &service_));
  const std::string search = NextRequest();
  EXPECT_NE(search.find("type=\"set\""), std::string::npos) << search;
  EXPECT_EQ(QueryIn(search),
            "<query xmlns=\"jabber:iq:search\"><email>al@x</email><x xmlns=\"jabber:x:data\" type=\"submit\">"
            "<field type=\"hidden\" var=\"FORM_TYPE\"><value>jabber:iq:search</value></field>"
            "<field var=\"first\"><value>Al</value></field><field var=\"kind\"><value>b</value></field></x>"
            "<set xmlns=\"http://jabber.org/protocol/rsm\"><max>10</max></set></query>");
  Answer(search,
         "<query xmlns='jabber:iq:search'><x xmlns='jabber:x:data' type='result'><reported>"
         "<field var='jid' label='JID' type='jid-single'/><field var='first' label='Given name'/>"
         "<field var='nolabel'/></reported>"
         "<item><field var='jid'><value>al@example.org</value></field><field var='first'><value>Al</value>"
         "<value>Alan</value></field><field var='empty'/></item><item><field var='blank'/></item></x>"
         "<set xmlns='http://jabber.org/protocol/rsm'><count>2</count></set></query>");
  ASSERT_TRUE(recorder_.WaitFor(2));
  // A reported field without a type reads as the schema's text-single.
  EXPECT_EQ(recorder_.Seen()[1],
            "search.example.org status 0 count 2 | jid:JID:4 !bool;first:Given name:9 !bool | "
            "{jid=[al@example.org] first=[Al,Alan]} {}");
}

// Paging: index 0 is not sent, any other index is, before max.
TEST_F(QelXmppSearchManagementTest, IndexIsSentOnlyWhenNotZero) {
  GetBasicFields("<query xmlns='jabber:iq:search'><nick/></query>");
  ASSERT_TRUE(SearchUsers({{"nick", "al"}}, 5, 20, &service_));
  EXPECT_EQ(QueryIn(NextRequest()),
            "<query xmlns=\"jabber:iq:search\"><nick>al</nick>"
            "<set xmlns=\"http://jabber.org/protocol/rsm\"><index>5</index><max>20</max></set></query>");
}

// A service's fields are those of its latest readable answer: a field it
// starts to offer is used, one it stops offering is dropped. A failed
// answer keeps what was known.
TEST_F(QelXmppSearchManagementTest, ALaterAnswerReplacesTheFields) {
  GetBasicFields("<query xmlns='jabber:iq:search'><nick/></query>");
  GetBasicFields("<query xmlns='jabber:iq:search'><first/></query>");
  ASSERT_TRUE(QelXmppSearchManagementGetFields(&manager_, &service_, SearchRecorder::Fields, &recorder_));
  Answer(NextRequest(),
         "<error type='cancel'><service-unavailable xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>",
         kSearchService, "error");
  ASSERT_TRUE(recorder_.WaitFor(3));
  EXPECT_EQ(recorder_.Seen()[2], "search.example.org 3 ");
  ASSERT_TRUE(SearchUsers({{"first", "Al"}, {"nick", "al"}}, 0, 5, &service_));
  EXPECT_EQ(QueryIn(NextRequest()),
            "<query xmlns=\"jabber:iq:search\"><first>Al</first>"
            "<set xmlns=\"http://jabber.org/protocol/rsm\"><max>5</max></set></query>");

  // Each log-in starts over.
  QelXmppSearchManagementForgetServices(&manager_);
  EXPECT_FALSE(SearchUsers({{"first", "Al"}}, 0, 5, &service_)) << "unknown service";
}

// Legacy items: the first item names the descriptions; without a count
// the records come with NoRecords.
TEST_F(QelXmppSearchManagementTest, LegacyItemsWithoutACount) {
  GetBasicFields("<query xmlns='jabber:iq:search'><nick/></query>");
  ASSERT_TRUE(SearchUsers({{"nick", "a"}}, 0, 10, &service_));
  Answer(NextRequest(),
         "<query xmlns='jabber:iq:search'><item jid='a@x'><nick>al</nick></item>"
         "<item jid='b@x'><first>Bo</first><last>B</last><nick></nick><email>b@x</email></item>"
         "<item jid='c@x'/></query>");
  ASSERT_TRUE(recorder_.WaitFor(2));
  EXPECT_EQ(recorder_.Seen()[1],
            "search.example.org status 1 count 0 | jid:Jabber Id:0 !bool;nick:Nick Name:0 !bool | "
            "{jid=[a@x] nick=[al]} {jid=[b@x] first=[Bo] last=[B] email=[b@x]} {jid=[c@x]}");
}

// Failed replies: with a stanza error, with neither error nor query, and
// none at all when the server goes away.
TEST_F(QelXmppSearchManagementTest, FailedRepliesGiveTheirStatus) {
  GetBasicFields(
      "<error type='cancel' code='503'><service-unavailable xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/>"
      "<text xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'>down</text></error>");
  EXPECT_EQ(recorder_.Seen()[0], "search.example.org 3 ");
  // The service is known with no field: every pair is dropped.
  ASSERT_TRUE(SearchUsers({{"first", "Al"}}, 0, 10, &service_));
  const std::string search = NextRequest();
  EXPECT_EQ(
      QueryIn(search),
      "<query xmlns=\"jabber:iq:search\"><set xmlns=\"http://jabber.org/protocol/rsm\"><max>10</max></set></query>");
  Answer(search, "<ping xmlns='urn:xmpp:ping'/>");
  ASSERT_TRUE(recorder_.WaitFor(2));
  EXPECT_EQ(recorder_.Seen()[1], "search.example.org status 2 count 0 |  |");

  ASSERT_TRUE(SearchUsers({{"first", "Al"}}, 0, 10, &service_));
  NextRequest();
  server_.Close();
  // The transaction gives up on the test's clock.
  ASSERT_TRUE(qel::test::WaitFor([&] {
    Advance(kSecond);
    return recorder_.Seen().size() >= 3;
  }));
  EXPECT_EQ(recorder_.Seen()[2], "search.example.org status 4 count 0 |  |");
}

// Refusals before anything is sent.
TEST_F(QelXmppSearchManagementTest, RequestsThatCannotGoAreRefused) {
  EXPECT_FALSE(SearchUsers({}, 0, 10, &service_)) << "no pair";
  EXPECT_FALSE(SearchUsers({{"nick", "a"}}, 0, 10, &service_)) << "service never answered";

  QelRoomSearchRequest request;
  QelSharedPtr_QelSearchQuery query = qel::test::SearchMakeQuery(SearchField("name", "x"), allocator_);
  ASSERT_NE(QelRoomSearchRequestConstruct(&request, &query, nullptr, nullptr, 10, SearchRecorder::RoomResult,
                                          &recorder_, allocator_),
            nullptr);
  EXPECT_FALSE(QelXmppSearchManagementSendRequestAdvanced(&manager_, &request, 3, 0, 10)) << "no type 3";
  EXPECT_FALSE(request.hasService);
  ASSERT_NE(QelStringAssignCStr(&request.service, kSearchService), nullptr);
  request.hasService = true;
  EXPECT_TRUE(QelXmppSearchManagementSendRequestAdvanced(&manager_, &request, 3, 0, 10)) << "named service";
  EXPECT_NE(NextRequest().find("searchtype=\"user\""), std::string::npos);
  QelRoomSearchRequestDestruct(&request);
  QelSharedPtr_QelSearchQueryDestruct(&query);
}

// The advanced form: the type asked for comes back as given, field types
// keep their numbers, descriptions nest.
TEST_F(QelXmppSearchManagementTest, AdvancedFormWithTypesOptionsAndDescriptions) {
  ASSERT_TRUE(
      QelXmppSearchManagementGetFieldsAdvanced(&manager_, &service_, 7, SearchRecorder::AdvancedFields, &recorder_));
  const std::string request = NextRequest();
  EXPECT_EQ(QueryIn(request),
            "<query xmlns=\"http://www.zoket.com/ns/QelXmppAdvancedSearch.xsd\"><getfields searchtype=\"user\">"
            "</getfields></query>");
  Answer(request,
         "<query xmlns='http://www.zoket.com/ns/QelXmppAdvancedSearch.xsd'><form><searchfields>"
         "<queryfield name='created' desc='Created' type='datetime'><options>today</options>"
         "<options>week</options></queryfield><queryfield name='name' desc='Name'/>"
         "<queryfield name='name' desc='Again' type='number'/></searchfields>"
         "<returnfields><fielddescription name='name' desc='Name' type='simple'/>"
         "<fielddescription name='owner' desc='Owner' type='records' multivalue='true'>"
         "<fielddescription name='jid' desc='Address' type='simple'/></fielddescription></returnfields>"
         "<orderbyfields><fielddescription name='name' desc='Name' type='simple' isBool='true'/></orderbyfields>"
         "</form></query>");
  ASSERT_TRUE(recorder_.WaitFor(1));
  EXPECT_EQ(recorder_.Seen()[0],
            "search.example.org type 7 status 0 created:Created:4[today,week];name:Name:0;name:Again:2 | "
            "name:Name:0 !bool !multi;owner:Owner:1 !bool multi(jid:Address:0 !bool !multi) | "
            "name:Name:0 bool !multi");
}

// The whole request on the wire, then a result whose count is 0.
TEST_F(QelXmppSearchManagementTest, AdvancedSearchWritesTheModelAndReadsTheResult) {
  QelSharedPtr_QelSearchQuery query = qel::test::SearchMakeQuery(
      SearchAll({SearchField("name", "lobby"), SearchField("members", "3", QEL_SEARCHOPERATOR_LT),
                 SearchField("owner", "al")}),
      allocator_);
  QelVector_QelSharedPtr_QelSearchSortKey keys;
  QelVector_QelSharedPtr_QelSearchSortKeyConstructDefault(&keys, allocator_);
  for (const auto& [name, direction] :
       std::vector<std::pair<const char*, int>>{{"name", QEL_SEARCHSORTDIRECTION_Descending}, {"members", -1}}) {
    QelSharedPtr_QelSearchFieldRef ref;
    QelSearchFieldRefConstruct(&ref, name, allocator_);
    QelSharedPtr_QelSearchSortKey key;
    QelSearchSortKeyConstruct(&key, &ref, allocator_);
    if (direction >= 0) QelSearchSortKeySetDirection(&key, QelSearchSortDirection(direction));
    QelVector_QelSharedPtr_QelSearchSortKeyPushBack(&keys, &key);
    QelSharedPtr_QelSearchSortKeyDestruct(&key);
    QelSharedPtr_QelSearchFieldRefDestruct(&ref);
  }
  QelVector_QelSharedPtr_QelSearchResultField fields;
  QelVector_QelSharedPtr_QelSearchResultFieldConstructDefault(&fields, allocator_);
  QelSharedPtr_QelSearchResultField field;
  QelSearchResultFieldConstruct(&field, "name", allocator_);
  QelSearchResultFieldSetMax(&field, 1);
  QelVector_QelSharedPtr_QelSearchResultFieldPushBack(&fields, &field);
  QelSharedPtr_QelSearchResultFieldDestruct(&field);
  QelRoomSearchRequest request;
  ASSERT_NE(QelRoomSearchRequestConstruct(&request, &query, &fields, &keys, 10, SearchRecorder::RoomResult, &recorder_,
                                          allocator_),
            nullptr);
  QelXmppSearchManagementSetDefaultService(&manager_, SearchDefaultService);
  ASSERT_TRUE(QelXmppSearchManagementSendRequestAdvanced(&manager_, &request, QEL_XMPPSEARCHTYPE_Room, 0, 10));
  EXPECT_STREQ(QelStringCStr(&request.service), "rooms.example.org") << "filled from the owner's services";
  const std::string sent = NextRequest();
  EXPECT_NE(sent.find("to=\"rooms.example.org\""), std::string::npos) << sent;
  EXPECT_EQ(QueryIn(sent),
            "<query xmlns=\"http://www.zoket.com/ns/QelXmppAdvancedSearch.xsd\"><search searchtype=\"room\"><find><and>"
            "<field name=\"name\" value=\"lobby\"></field><field name=\"members\" value=\"3\" compare=\"LT\"></field>"
            "<field name=\"owner\" value=\"al\"></field></and></find><return offset=\"0\" max=\"10\">"
            "<returnfield name=\"name\" max=\"1\"></returnfield><orderby direction=\"descending\">"
            "<orderbyfield name=\"name\"></orderbyfield></orderby><orderby><orderbyfield name=\"members\">"
            "</orderbyfield></orderby></return></search></query>");
  Answer(sent,
         "<query xmlns='http://www.zoket.com/ns/QelXmppAdvancedSearch.xsd'><result count='0'>"
         "<record><recordfield name='name'><value>lobby</value></recordfield></record>"
         "<record><recordfield name='name'><value>hall</value></recordfield></record></result></query>",
         "rooms.example.org");
  ASSERT_TRUE(recorder_.WaitFor(1));
  EXPECT_EQ(recorder_.Seen()[0], "rooms.example.org status 1 count 0 |  | {name#1=[lobby]} {name#1=[hall]}");

  // A form where a result belongs is a reply that cannot be read.
  ASSERT_TRUE(QelXmppSearchManagementSendRequestAdvanced(&manager_, &request, QEL_XMPPSEARCHTYPE_Room, 10, 10));
  Answer(NextRequest(),
         "<query xmlns='http://www.zoket.com/ns/QelXmppAdvancedSearch.xsd'><form><searchfields>"
         "<queryfield name='a' desc='A'/></searchfields><returnfields><fielddescription name='a' desc='A' "
         "type='simple'/></returnfields><orderbyfields><fielddescription name='a' desc='A' type='simple'/>"
         "</orderbyfields></form></query>",
         "rooms.example.org");
  ASSERT_TRUE(recorder_.WaitFor(2));
  EXPECT_EQ(recorder_.Seen()[1], "rooms.example.org status 2 count 0 |  |");

  QelRoomSearchRequestDestruct(&request);
  QelVector_QelSharedPtr_QelSearchResultFieldDestruct(&fields);
  QelVector_QelSharedPtr_QelSearchSortKeyDestruct(&keys);
  QelSharedPtr_QelSearchQueryDestruct(&query);
}

// The client user's sub-interface: completions get the fields as a result
// record; a search request is the caller's and stays unchanged.
TEST_F(QelXmppSearchManagementTest, TheClientUsersSubInterface) {
  QelUserSearchInterface* search = &manager_.search;
  ASSERT_TRUE(search->functions->getFields(search, kSearchService, SearchRecorder::Completion, &recorder_));
  Answer(NextRequest(), "<query xmlns='jabber:iq:search'><nick/></query>");
  ASSERT_TRUE(recorder_.WaitFor(1));
  EXPECT_EQ(recorder_.Seen()[0], "completion 0 nick:Nick Name:0");

  QelVector_QelSearchFieldValue values;
  QelVector_QelSearchFieldValueConstructDefault(&values, allocator_);
  QelSearchFieldValue value;
  QelSearchFieldValueConstruct(&value, "nick", "al", allocator_);
  QelVector_QelSearchFieldValuePushBack(&values, &value);
  QelSearchFieldValueDestruct(&value);
  QelUserSearchRequest request;
  QelUserSearchRequestConstructWithService(&request, &service_, &values, 10, SearchRecorder::UserResult, &recorder_);
  ASSERT_TRUE(search->functions->sendRequest(search, &request, 0, 10));
  Answer(NextRequest(),
         "<query xmlns='jabber:iq:search'><item jid='a@x'/><set xmlns='http://jabber.org/protocol/rsm'>"
         "<count>7</count></set></query>");
  ASSERT_TRUE(recorder_.WaitFor(2));
  EXPECT_EQ(recorder_.Seen()[1], "search.example.org status 0 count 7 | jid:Jabber Id:0 !bool | {jid=[a@x]}");
  QelUserSearchRequestDestruct(&request);
  QelVector_QelSearchFieldValueDestruct(&values);
}

}  // namespace
