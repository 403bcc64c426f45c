// The user's searches: the queries of the room searches, what the answers
// become (every item starting empty), and the round trip through the
// scripted technology.
#include "Api/Private/ZoketUserSearch.h"
#include "Api/ZoketApi.h"
#include "Api/ZoketRoom.h"
#include "Client/Model/QelSearchService.h"
#include "Support/QelScriptedUserServices.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---- Building answers ----

using SearchTestRecord = qel::test::SearchItemSpec;

void SearchTestMakeResult(QelSearchResult* result, const std::vector<SearchTestRecord>& items, QelInt count,
                          QelInt status, QelAllocator* allocator) {
  qel::test::MakeSearchResult(result, items, count, status, allocator);
}

// ---- Reading queries ----

std::string SearchTestTerm(const QelSharedPtr_QelSearchFieldTerm* term) {
  const QelSharedPtr_QelSearchFieldCondition* condition = QelSearchFieldTermGetCondition(term);
  std::string text = QelStringCStr(QelSearchFieldConditionGetName(condition));
  text += QelSearchFieldConditionGetOperator(condition) != nullptr ? "=E " : "=";
  return text + QelStringCStr(QelSearchFieldConditionGetValue(condition));
}

std::string SearchTestAnd(const QelSharedPtr_QelSearchAnd* node);

std::string SearchTestOr(const QelSharedPtr_QelSearchOr* node) {
  std::string text = "(";
  const QelVector_QelSharedPtr_QelSearchOrItem* items = QelSearchOrGetItems(node);
  for (const QelSharedPtr_QelSearchOrItem* item = items->begin; item != items->end; ++item) {
    if (item != items->begin) text += " | ";
    text += item->object->kind == QEL_SEARCHORITEM_Field ? SearchTestTerm(&item->object->member.field)
                                                         : SearchTestAnd(&item->object->member.andNode);
  }
  return text + ")";
}

std::string SearchTestAnd(const QelSharedPtr_QelSearchAnd* node) {
  std::string text = "(";
  const QelVector_QelSharedPtr_QelSearchAndItem* items = QelSearchAndGetItems(node);
  for (const QelSharedPtr_QelSearchAndItem* item = items->begin; item != items->end; ++item) {
    if (item != items->begin) text += " & ";
    text += item->object->kind == QEL_SEARCHANDITEM_Field ? SearchTestTerm(&item->object->member.field)
                                                          : SearchTestOr(&item->object->member.orNode);
  }
  return text + ")";
}

std::string SearchTestQuery(const QelSharedPtr_QelSearchQuery* query) {
  switch (query->object->kind) {
    case QEL_SEARCHQUERY_Field: return SearchTestTerm(&query->object->member.field);
    case QEL_SEARCHQUERY_And: return SearchTestAnd(&query->object->member.andNode);
    case QEL_SEARCHQUERY_Or: return SearchTestOr(&query->object->member.orNode);
    default: return "";
  }
}

struct AdvancedRoomCase {
  std::vector<ZoketRoomSearchField> fields;
  std::vector<ZoketRoomSearchFieldRelation> relations;
  std::vector<std::string> values;
  std::string query;
};

TEST(ZoketUserSearchTest, AdvancedRoomFieldsJoinByTheirRelations) {
  using F = std::vector<ZoketRoomSearchField>;
  using R = std::vector<ZoketRoomSearchFieldRelation>;
  constexpr auto kName = ZOKET_ROOMSEARCHFIELD_Name, kSubject = ZOKET_ROOMSEARCHFIELD_Subject,
                 kOwner = ZOKET_ROOMSEARCHFIELD_Owner;
  constexpr auto kAnd = ZOKET_ROOMSEARCHFIELDRELATION_AND, kOr = ZOKET_ROOMSEARCHFIELDRELATION_OR;
  const AdvancedRoomCase cases[] = {
      {F{kName, kSubject, kOwner}, R{kAnd, kOr}, {"n", "s", "o"}, "(owner=o | (name=n & subject=s))"},
      {F{kName, kSubject, kOwner}, R{kOr, kOr}, {"n", "s", "o"}, "(name=n | subject=s | owner=o)"},
      {F{kName, kSubject, kOwner}, R{kAnd, kAnd}, {"n", "s", "o"}, "(name=n & subject=s & owner=o)"},
      {F{kName}, R{}, {"n"}, "name=n"},
      {F{kName, kSubject}, R{kAnd}, {"n"}, "name=n"},  // a field without a value is left out
      {F{ZOKET_ROOMSEARCHFIELD_Type}, R{}, {"ZOKET_ROOMTYPE_Topic"}, "type=E TOPIC"},
      {F{ZOKET_ROOMSEARCHFIELD_Type}, R{}, {"ZOKET_ROOMTYPE_Unknown"}, "type=E DEFAULT"},
      {F{ZOKET_ROOMSEARCHFIELD_Public}, R{}, {"true"}, "is_public=E 1"},
      {F{ZOKET_ROOMSEARCHFIELD_Public}, R{}, {"yes"}, "is_public=E 0"},
      {F{ZOKET_ROOMSEARCHFIELD_User, ZOKET_ROOMSEARCHFIELD_NonMembers},
       R{kAnd, kAnd},
       {"u", "2"},
       "(joined=u & numMembers=E 2)"},
      {F{}, R{}, {}, ""},
  };
  qel::test::CountingAllocator allocator;
  for (const AdvancedRoomCase& test : cases) {
    SCOPED_TRACE(test.query);
    QelVector_ZoketRoomSearchField fields;
    QelVector_ZoketRoomSearchFieldRelation relations;
    QelVector_QelString values;
    QelVector_ZoketRoomSearchFieldConstructRange(&fields, test.fields.data(), test.fields.data() + test.fields.size(),
                                                 allocator);
    QelVector_ZoketRoomSearchFieldRelationConstructRange(&relations, test.relations.data(),
                                                         test.relations.data() + test.relations.size(), allocator);
    QelVector_QelStringConstructDefault(&values, allocator);
    for (const std::string& value : test.values) {
      QelString text;
      QelStringConstructCStr(&text, value.c_str(), allocator);
      QelVector_QelStringPushBack(&values, &text);
      QelStringDestruct(&text);
    }
    QelSharedPtr_QelSearchQuery query;
    ASSERT_TRUE(
        ZoketUserSearchQueryBuild(ZoketUserSearchAdvancedRoomQuery(&fields, &relations, &values), allocator, &query));
    EXPECT_EQ(SearchTestQuery(&query), test.query);
    QelSharedPtr_QelSearchQueryDestruct(&query);
    QelVector_QelStringDestruct(&values);
    QelVector_ZoketRoomSearchFieldRelationDestruct(&relations);
    QelVector_ZoketRoomSearchFieldDestruct(&fields);
  }
  allocator.ExpectNoLeaks();
}

TEST(ZoketUserSearchTest, EveryUserItemStartsEmpty) {
  qel::test::CountingAllocator allocator;
  QelSearchResult result;
  SearchTestMakeResult(&result,
                       {
                           {{"jid", {"a@x"}},
                            {"FN", {"Alice"}},
                            {"NICKNAME", {"al"}},
                            {"PHOTO", {"AAAA"}},
                            {"TIMESTAMP", {"2020-01-02T03:04:05Z"}}},
                           {{"jid", {"b@x"}}},
                           {{"FN", {"No Id"}}},
                           {{"jid", {"c@x"}}, {"TIMESTAMP", {"yesterday"}}},
                       },
                       0, QEL_SEARCHRESULTSTATUS_SuccessNoTotal, allocator);
  QelVector_ZoketUserSearchContact contacts;
  QelVector_ZoketUserSearchContactConstructDefault(&contacts, allocator);
  QelSizeT numRecords = 0;
  ZoketUserSearchResult status = ZOKET_USERSEARCHRESULT_MiscLocalError;
  ASSERT_TRUE(ZoketUserSearchContacts(&result, allocator, &contacts, &numRecords, &status));
  ASSERT_EQ(contacts.end - contacts.begin, 3);
  EXPECT_EQ(numRecords, 3u);
  EXPECT_EQ(status, ZOKET_USERSEARCHRESULT_OK);  // more contacts than the total
  EXPECT_STREQ(QelStringCStr(&contacts.begin[0].name), "Alice");
  EXPECT_STREQ(QelStringCStr(&contacts.begin[0].nickname), "al");
  EXPECT_STREQ(QelStringCStr(&contacts.begin[0].photo), "data:image/jpeg;base64,AAAA");
  EXPECT_EQ(contacts.begin[0].timestamp, 1577934245000000000);
  EXPECT_STREQ(QelStringCStr(&contacts.begin[1].id), "b@x");
  EXPECT_STREQ(QelStringCStr(&contacts.begin[1].name), "");
  EXPECT_STREQ(QelStringCStr(&contacts.begin[1].nickname), "");
  EXPECT_STREQ(QelStringCStr(&contacts.begin[1].photo), "");
  EXPECT_EQ(contacts.begin[1].timestamp, QEL_TIME_INFINITE);
  EXPECT_EQ(contacts.begin[2].timestamp, QEL_TIME_INFINITE);
  QelVector_ZoketUserSearchContactDestruct(&contacts);
  QelSearchResultDestruct(&result);
  allocator.ExpectNoLeaks();
}

TEST(ZoketUserSearchTest, RoomItemsAndTheirMessagesStartEmpty) {
  qel::test::CountingAllocator allocator;
  QelSearchResult result;
  SearchTestMakeResult(&result,
                       {
                           {{"id", {"r1@muc"}},
                            {"type", {"SCHEDULED"}},
                            {"public", {"0"}},
                            {"num_users", {"4"}},
                            {"owner", {"a@x", "b@x"}},
                            {"joined", {}, {{{"userId", {"c@x"}}}, {{"userId", {"d@x"}}}}},
                            {"messages",
                             {},
                             {{{"messageId", {"7"}}, {"userId", {"a@x"}}, {"text", {"hi"}}, {"type", {"2"}}},
                              {{"messageId", {"8"}}, {"text", {"there"}}}}}},
                           {{"name", {"no id"}}},
                           {{"id", {"r2@muc"}}, {"type", {"OTHER"}}},
                       },
                       2, QEL_SEARCHRESULTSTATUS_Success, allocator);
  QelVector_ZoketRoomInfo rooms;
  QelVector_ZoketRoomInfoConstructDefault(&rooms, allocator);
  ASSERT_TRUE(ZoketUserSearchRooms(&result, allocator, &rooms));
  ASSERT_EQ(rooms.end - rooms.begin, 2);
  const ZoketRoomInfo& first = rooms.begin[0];
  EXPECT_EQ(first.type, ZOKET_ROOMTYPE_Scheduled);
  EXPECT_FALSE(first.IsPublic);
  EXPECT_EQ(first.numUsers, 4);
  EXPECT_EQ(first.ownerList.end - first.ownerList.begin, 2);
  ASSERT_EQ(first.userList.end - first.userList.begin, 2);
  EXPECT_STREQ(QelStringCStr(&first.userList.begin[1]), "d@x");
  ASSERT_EQ(first.messageList.end - first.messageList.begin, 2);
  EXPECT_EQ(first.messageList.begin[0].type, ZOKET_CHATMESSAGETYPE_MediaStop);
  EXPECT_EQ(first.messageList.begin[1].id, 8);
  EXPECT_EQ(first.messageList.begin[1].type, ZOKET_CHATMESSAGETYPE_Chat);
  EXPECT_STREQ(QelStringCStr(&first.messageList.begin[1].userId), "");
  EXPECT_EQ(first.messageList.begin[1].timestamp, QEL_TIME_INFINITE);
  EXPECT_EQ(rooms.begin[1].type, ZOKET_ROOMTYPE_Unknown);
  EXPECT_TRUE(rooms.begin[1].IsPublic == false);
  EXPECT_EQ(rooms.begin[1].numUsers, 0);
  QelVector_ZoketRoomInfoDestruct(&rooms);
  QelSearchResultDestruct(&result);
  allocator.ExpectNoLeaks();
}

TEST(ZoketUserSearchTest, StatusesMapToThePagesResults) {
  const std::pair<QelInt, ZoketUserSearchResult> cases[] = {
      {0, ZOKET_USERSEARCHRESULT_OK},
      {1, ZOKET_USERSEARCHRESULT_NoRecords},
      {2, ZOKET_USERSEARCHRESULT_MiscLocalError},
      {3, ZOKET_USERSEARCHRESULT_MiscRemoteError},
      {4, ZOKET_USERSEARCHRESULT_NoResponse},
  };
  for (const auto& [status, result] : cases) EXPECT_EQ(ZoketUserSearchStatus(status), result) << status;
}

// ---- Through the technology ----

std::vector<std::string> searchTestEvents;

void SearchTestLogin(const ZoketUser*, ZoketUserLoginResult, QelBool) {}
void SearchTestUsers(const ZoketUser*, const char* text, ZoketUserSearchResult result,
                     const QelVector_ZoketUserSearchContact* contacts, QelSizeT numRecords) {
  std::string event = "users " + std::string(text) + " " + std::to_string(result) + " " + std::to_string(numRecords);
  for (const ZoketUserSearchContact* c = contacts->begin; c != contacts->end; ++c)
    event += " " + std::string(QelStringCStr(&c->id));
  searchTestEvents.push_back(event);
}
void SearchTestRooms(const ZoketUser*, const char* text, ZoketUserSearchResult result,
                     const QelVector_ZoketRoomInfo* rooms, QelSizeT numRecords) {
  std::string event = "rooms " + std::string(text) + " " + std::to_string(result) + " " + std::to_string(numRecords);
  for (const ZoketRoomInfo* r = rooms->begin; r != rooms->end; ++r) event += " " + std::string(QelStringCStr(&r->id));
  searchTestEvents.push_back(event);
}
void SearchTestRecent(const ZoketUser*, ZoketUserSearchResult result, const QelVector_ZoketRoomInfo* rooms) {
  searchTestEvents.push_back("recent " + std::to_string(result) + " " + std::to_string(rooms->end - rooms->begin));
}

class ZoketUserSearchFlowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZoketUserSetServiceFactory(qel::test::ScriptedUserServiceFactory());
    qel::test::ScriptedUserServicesOnCreate([this](qel::test::ScriptedUser* service) {
      service->SetServices(0, {"search.x"});
      service->SetServiceFields(0, {{"user", QEL_SEARCHFIELDTYPE_String},
                                    {"mail", QEL_SEARCHFIELDTYPE_Text},
                                    {"exact", QEL_SEARCHFIELDTYPE_Boolean}});
      service->SetServices(1, {"rooms.x"});
      service->SetUserSearchAnswer([this](const QelUserSearchRequest* request) {
        for (const QelSearchFieldValue* pair = request->fieldValues.begin; pair != request->fieldValues.end; ++pair) {
          sentPairs.push_back(std::string(QelStringCStr(&pair->name)) + "=" + QelStringCStr(&pair->value));
        }
        QelSearchResult result;
        SearchTestMakeResult(&result, {{{"jid", {"a@x"}}}, {{"jid", {"b@x"}}}}, 5, 0, allocator);
        request->callback(request, &result, request->userData);
        QelSearchResultDestruct(&result);
      });
      service->SetRoomSearchAnswer([this](const QelRoomSearchRequest* request) {
        sentQueries.push_back(SearchTestQuery(&request->query));
        QelSearchResult result;
        SearchTestMakeResult(&result, {{{"id", {"r@muc"}}}}, 1, 4, allocator);
        request->callback(request, &result, request->userData);
        QelSearchResultDestruct(&result);
      });
    });
    ASSERT_NE(ZoketEndpointConstruct(&endpoint, nullptr, ZOKET_LOCALRENDERERVIEWSTYLE_Default, 8, nullptr, nullptr,
                                     nullptr, allocator),
              nullptr);
    ASSERT_NE(ZoketUserConstruct(&user, &endpoint, allocator), nullptr);
    searchTestEvents.clear();
  }
  void TearDown() override {
    ZoketUserDestruct(&user);
    ZoketEndpointDestruct(&endpoint);
    qel::test::ScriptedUserServicesOnCreate(nullptr);
    ZoketUserSetServiceFactory(nullptr);
    allocator.ExpectNoLeaks();
  }

  qel::test::CountingAllocator allocator;
  ZoketEndpoint endpoint{};
  ZoketUser user{};
  std::vector<std::string> sentPairs;
  std::vector<std::string> sentQueries;
};

TEST_F(ZoketUserSearchFlowTest, SearchesGoOutOnlyWhileLoggedInAndAnswerThroughTheirCallbacks) {
  EXPECT_FALSE(ZoketUserSearchUsers(user.object, "al", 0, 10, SearchTestUsers));
  ASSERT_TRUE(ZoketUserLogin(user.object, "me@x", "pw", "127.0.0.1", 0, "xmpp", SearchTestLogin, nullptr, nullptr,
                             nullptr, nullptr));
  EXPECT_FALSE(ZoketUserSearchUsers(user.object, nullptr, 0, 10, SearchTestUsers));
  ASSERT_TRUE(ZoketUserSearchUsers(user.object, "al", 0, 10, SearchTestUsers));
  EXPECT_EQ(sentPairs, (std::vector<std::string>{"user=al", "mail=al", "exact=1"}));
  ASSERT_TRUE(ZoketUserSearchTopicRooms(user.object, "t", 2, 5, SearchTestRooms));
  ASSERT_TRUE(ZoketUserGetRecentRooms(user.object, 0, 3, SearchTestRecent));
  EXPECT_EQ(sentQueries, (std::vector<std::string>{"(type=E TOPIC & (name=t | subject=t | owner=t))", "joined=me@x"}));
  EXPECT_EQ(searchTestEvents, (std::vector<std::string>{"users al 0 5 a@x b@x", "rooms t 2 1 r@muc", "recent 2 1"}));
  const std::vector<std::string> calls = qel::test::ScriptedUserServicesLast()->Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "search.sendRequestAdvanced 2 5"), calls.end());
}

TEST_F(ZoketUserSearchFlowTest, AdvancedUserSearchSendsOnlyTheChosenFields) {
  ASSERT_TRUE(ZoketUserLogin(user.object, "me@x", "pw", "127.0.0.1", 0, "xmpp", SearchTestLogin, nullptr, nullptr,
                             nullptr, nullptr));
  QelVector_ZoketUserSearchField fields;
  QelVector_QelString values;
  const ZoketUserSearchField chosen[] = {ZOKET_USERSEARCHFIELD_EMAIL, ZOKET_USERSEARCHFIELD_NAME};
  QelVector_ZoketUserSearchFieldConstructRange(&fields, chosen, chosen + 2, allocator);
  QelVector_QelStringConstructDefault(&values, allocator);
  QelString value;
  QelStringConstructCStr(&value, "a@mail", allocator);
  QelVector_QelStringPushBack(&values, &value);
  // Two fields and one value: refused.
  EXPECT_FALSE(ZoketUserAdvancedSearchUsers(user.object, &fields, &values, "tok", 0, 10, SearchTestUsers));
  QelVector_QelStringPushBack(&values, &value);
  ASSERT_TRUE(ZoketUserAdvancedSearchUsers(user.object, &fields, &values, "tok", 0, 10, SearchTestUsers));
  EXPECT_EQ(sentPairs, (std::vector<std::string>{"mail=a@mail", "exact=1"}));
  EXPECT_EQ(searchTestEvents, (std::vector<std::string>{"users tok 0 5 a@x b@x"}));
  QelStringDestruct(&value);
  QelVector_QelStringDestruct(&values);
  QelVector_ZoketUserSearchFieldDestruct(&fields);
}

// ---- The conversation room of a set of users ----

std::vector<std::string> conversationTestEvents;

void ConversationTestCreated(const ZoketUser*, const ZoketRoom* room, ZoketUserRoomCreateResult result,
                             const char* token) {
  std::string event = std::to_string(result) + " " + token;
  if (room != nullptr) {
    event += " " + std::string(QelStringCStr(ZoketRoomGetId(room->object))) + " type " +
             std::to_string(ZoketRoomGetType(room->object));
  }
  conversationTestEvents.push_back(event);
}

class ZoketUserConversationTest : public ZoketUserSearchFlowTest {
 protected:
  void SetUp() override {
    ZoketUserSearchFlowTest::SetUp();
    ASSERT_TRUE(ZoketUserLogin(user.object, "me@x", "pw", "127.0.0.1", 0, "xmpp", SearchTestLogin, nullptr, nullptr,
                               nullptr, nullptr));
    conversationTestEvents.clear();
  }
  // Asks for the conversation of `ids`; the directory answers `answer`
  // (no answer at all when `status` is -1).
  QelBool Ask(const std::vector<std::string>& ids, const std::vector<SearchTestRecord>& answer, QelInt status) {
    qel::test::ScriptedUserServicesLast()->SetRoomSearchAnswer([&](const QelRoomSearchRequest* request) {
      sentQueries.push_back(SearchTestQuery(&request->query));
      QelSearchResult result;
      SearchTestMakeResult(&result, answer, static_cast<QelInt>(answer.size()), status < 0 ? 0 : status, allocator);
      request->callback(request, status < 0 ? nullptr : &result, request->userData);
      QelSearchResultDestruct(&result);
    });
    QelVector_QelString userIds;
    QelVector_QelStringConstructDefault(&userIds, allocator);
    for (const std::string& id : ids) {
      QelString text;
      QelStringConstructCStr(&text, id.c_str(), allocator);
      QelVector_QelStringPushBack(&userIds, &text);
      QelStringDestruct(&text);
    }
    const QelBool asked = ZoketUserGetConversationRoom(user.object, &userIds, "tok", ConversationTestCreated);
    QelVector_QelStringDestruct(&userIds);
    return asked;
  }
};

TEST_F(ZoketUserConversationTest, TheQueryNamesEveryMemberOnceWithTheUserLast) {
  ASSERT_TRUE(Ask({"bob@x", "me@x"}, {}, -1));
  ASSERT_TRUE(Ask({"bob@x"}, {}, -1));
  ASSERT_TRUE(Ask({"me@x", "bob@x", "me@x", "carol@x"}, {}, -1));
  const std::string two = "(owner=bob@x & owner=me@x & type=E CONVERSATION & is_public=E 0 & numMembers=E 2)";
  EXPECT_EQ(sentQueries, (std::vector<std::string>{two, two,
                                                   "(owner=bob@x & owner=me@x & owner=carol@x & owner=me@x & "
                                                   "type=E CONVERSATION & is_public=E 0 & numMembers=E 4)"}));
}

TEST_F(ZoketUserConversationTest, TheOldestPrivateConversationIsReused) {
  auto item = [](const char* id, const char* isPublic, const char* created) {
    return SearchTestRecord{{"id", {id}}, {"public", {isPublic}}, {"creation_time", {created}}};
  };
  ASSERT_TRUE(Ask({"bob@x"},
                  {item("new@muc", "0", "2021-01-01T00:00:00Z"), item("public@muc", "1", "2019-01-01T00:00:00Z"),
                   item("old@muc", "0", "2020-01-01T00:00:00Z"), item("same@muc", "0", "2020-01-01T00:00:00Z"),
                   item("undated@muc", "0", "not a date")},
                  0));
  EXPECT_EQ(conversationTestEvents, std::vector<std::string>{"0 tok old@muc type 1"});
}

TEST_F(ZoketUserConversationTest, FailedSearchesReportTheirResultWithoutARoom) {
  const std::pair<QelInt, std::string> cases[] = {
      {-1, "4 tok"}, {2, "4 tok"}, {3, "5 tok"}, {4, "1 tok"}, {9, "4 tok"},
  };
  for (const auto& [status, event] : cases) {
    conversationTestEvents.clear();
    ASSERT_TRUE(Ask({"bob@x"}, {}, status));
    EXPECT_EQ(conversationTestEvents, std::vector<std::string>{event}) << status;
  }
}

// Without a match the technology is asked for a new private room that only
// its members enter and that every member owns; it names the room and
// reports the creation when it has one (a failure with its result), and a
// creation still pending at the log-out fails for want of an answer.
TEST_F(ZoketUserConversationTest, WithoutAMatchTheTechnologyMakesAPrivateRoomTheMembersOwn) {
  enum class Then { Nothing, Complete, Fail, LogOut };
  struct Case {
    bool deferred;
    Then then;
    std::string reported;
  };
  const Case cases[] = {
      {false, Then::Nothing, "0 tok unique-me-* type 1"},
      {true, Then::Complete, "0 tok unique-me-* type 1"},
      {true, Then::Fail, "5 tok"},
      {true, Then::LogOut, "1 tok"},
  };
  qel::test::ScriptedUser* service = qel::test::ScriptedUserServicesLast();
  for (const Case& test : cases) {
    SCOPED_TRACE(test.reported);
    conversationTestEvents.clear();
    service->SetCreationsDeferred(test.deferred);
    ASSERT_TRUE(Ask({"me@x", "bob@x"}, {{{"id", {"public@muc"}}, {"public", {"1"}}}}, 1));
    const std::vector<std::string> calls = service->Calls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(),
                         "createRoom - {membersOnly=1 allowVisitors=0 public=0 type=1 owners=bob@x,me@x}"),
              &test - cases + 1);
    EXPECT_EQ(conversationTestEvents.size(), test.deferred ? 0u : 1u);
    if (test.then == Then::Complete) service->CompleteCreations(0);
    if (test.then == Then::Fail) service->CompleteCreations(4);
    if (test.then == Then::LogOut) {
      ASSERT_TRUE(ZoketUserLogout(user.object));
      for (int waits = 0; waits < 500 && ZoketUserGetState(user.object) != ZOKET_USERSTATE_Idle; ++waits)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The technology numbers its names across the tests of the process.
    for (std::string& event : conversationTestEvents) {
      const std::size_t named = event.find("unique-me-");
      if (named != std::string::npos) event.replace(named + 10, event.find(' ', named) - named - 10, "*");
    }
    EXPECT_EQ(conversationTestEvents, std::vector<std::string>{test.reported});
  }
}

TEST_F(ZoketUserConversationTest, NoRoomSearchServiceNoRequest) {
  qel::test::ScriptedUserServicesLast()->SetServices(1, {});
  EXPECT_FALSE(Ask({"bob@x"}, {}, 0));
  EXPECT_TRUE(conversationTestEvents.empty());
}

}  // namespace
