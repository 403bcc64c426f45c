// The user's long lists reach the page as text written without a tree: the
// roster reply and the user search results event must be the bytes the
// trees of their records write, with texts to escape, texts cut at a NUL and
// non-ASCII among them.
#include "Api/ZoketUser.h"
#include "Client/Model/QelContact.h"
#include "Support/QelScriptedUserServices.h"
#include "ZoketClientPlugIn/Tests/ZoketBridgeTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qel::test::SearchItemSpec;

// Texts the writers must escape, cut or pass as they are.
const std::vector<std::string> kUserFormsTexts = {
    "plain",
    "quote \" backslash \\ slash /",
    "controls \b\f\n\r\t \x01 \x1f",
    "J\xC3\xBCrgen \xE2\x82\xAC \xF0\x9F\x98\x80",
    "ill-formed \xC3( \xFF",
    std::string("cut\0hidden", 10),
};

std::string UserFormsSerialized(const QelJson* value) {
  QelString text;
  QelStringConstructDefault(&text, QelAllocatorGetDefault());
  EXPECT_TRUE(QelJsonSerialize(value, &text));
  std::string result(QelStringCStr(&text), text.length);
  QelStringDestruct(&text);
  return result;
}

// An array member of one tree form per record, as the bridge built them.
template <class Record>
void UserFormsSetArray(QelJson* object, const char* name, const Record* begin, const Record* end,
                       QelJson* (*toJson)(const Record*, QelJson*, QelAllocator*)) {
  QelJson array;
  QelJsonConstructArray(&array, QelAllocatorGetDefault());
  for (const Record* record = begin; record != end; ++record) {
    QelJson form;
    QelJsonConstructObject(&form, QelAllocatorGetDefault());
    toJson(record, &form, QelAllocatorGetDefault());
    QelJsonArrayAppendTake(&array, &form);
    QelJsonDestruct(&form);
  }
  QelJsonObjectSetTake(object, name, &array);
  QelJsonDestruct(&array);
}

class ZoketScriptBridgeUserFormsTest : public qel::test::ClientLibraryTest {
 protected:
  void SetUp() override {
    ZoketUserSetServiceFactory(qel::test::ScriptedUserServiceFactory());
    qel::test::ScriptedUserServicesOnCreate([this](qel::test::ScriptedUser* service) {
      qel::test::ScriptedUserServicesDirectory(service);
      service->SetUserSearchAnswer([this](const QelUserSearchRequest* request) {
        QelSearchResult answer;
        qel::test::MakeSearchResult(&answer, found_, 0, 0, QelAllocatorGetDefault());
        request->callback(request, &answer, request->userData);
        QelSearchResultDestruct(&answer);
      });
    });
    ClientLibraryTest::SetUp();
    ASSERT_NE(ZoketScriptBridgeConstruct(&bridge_, QelAllocatorGetDefault()), nullptr);
    endpoint_ = ObjectId(Ask("api/ZoketEndpointConstruct?viewId=&viewStyle=&remoteParticipants=4"));
    user_ = ObjectId(Ask("api/ZoketUserConstruct?endpoint=" + endpoint_));
    ASSERT_EQ(Ask("api/ZoketUserLogin?" + U() +
                  "&username=me%40example.com&password=pw&host=127.0.0.1&port=0&serviceType=xmpp"),
              R"({"result":"ok","data":{"retValue":true}})");
    ASSERT_NE(Ask("api/GetCallbacks").find("ZoketUserOnLoginComplete"), std::string::npos);
    ASSERT_EQ(Ask("api/ZoketUserOnLoginCompleteComplete?" + U()), R"({"result":"ok"})");
  }
  void TearDown() override {
    Ask("api/ZoketUserDestruct?obj=" + user_);
    Ask("api/ZoketEndpointDestruct?obj=" + endpoint_);
    QelSharedPtr_ZoketScriptBridgeImplDestruct(&bridge_);
    qel::test::ScriptedUserServicesOnCreate(nullptr);
    ClientLibraryTest::TearDown();
    ZoketUserSetServiceFactory(nullptr);
  }

  std::string Ask(const std::string& request) { return qel::test::Ask(&bridge_, request); }
  std::string U() { return "u=" + user_; }

  // The id a construction's reply gives, or "" when it gives none.
  static std::string ObjectId(const std::string& reply) {
    const std::size_t at = reply.find(R"("objId":)");
    EXPECT_NE(at, std::string::npos) << reply;
    return at != std::string::npos ? std::to_string(std::stoul(reply.substr(at + 8))) : "";
  }

  ZoketUserImpl* User() {
    const auto* user = static_cast<const ZoketUser*>(
        ZoketScriptBridgeObjectTableGet(&bridge_, std::stoul(user_), ZOKET_SCRIPTBRIDGEOBJECTTYPE_User));
    return user != nullptr ? user->object : nullptr;
  }

  ZoketScriptBridge bridge_{};
  std::string endpoint_, user_;
  std::vector<SearchItemSpec> found_;
};

TEST_F(ZoketScriptBridgeUserFormsTest, TheRosterReplyIsTheTreesText) {
  QelUserRosterListener* roster = qel::test::ScriptedUserServicesLast()->RosterListener();
  ASSERT_NE(roster, nullptr);
  for (std::size_t i = 0; i < kUserFormsTexts.size(); ++i) {
    const std::string& text = kUserFormsTexts[i];
    QelString id;
    QelStringConstructCStr(&id, ("c" + std::to_string(i) + text.c_str() + "@example.com").c_str(),
                           QelAllocatorGetDefault());
    QelContact contact;
    ASSERT_NE(QelContactConstruct(&contact, &id, QelAllocatorGetDefault()), nullptr);
    QelStringAssignCStrLen(&contact.name, text.data(), text.size());
    QelStringAssignCStrLen(&contact.nickname, text.data(), text.size());
    QelVector_QelStringAppendCStr(&contact.groups, text.c_str(), false);
    QelVector_QelString types;
    QelVector_QelStringConstructDefault(&types, QelAllocatorGetDefault());
    QelVector_QelStringAppendCStr(&types, text.c_str(), false);
    QelContactTypedValue email;
    QelContactTypedValueConstruct(&email, text.c_str(), &types, QelAllocatorGetDefault());
    QelVector_QelContactTypedValuePushBack(&contact.emails, &email);
    QelContactTypedValueDestruct(&email);
    QelVector_QelStringDestruct(&types);
    roster->functions->contactUpdated(roster, nullptr, &contact);
    QelContactDestruct(&contact);
    QelStringDestruct(&id);
  }

  QelVector_ZoketContact contacts;
  QelVector_ZoketContactConstructDefault(&contacts, QelAllocatorGetDefault());
  ASSERT_TRUE(ZoketUserGetCurrentRoster(User(), &contacts));
  ASSERT_EQ(QelVector_ZoketContactSize(&contacts), kUserFormsTexts.size());
  QelJson data;
  QelJsonConstructObject(&data, QelAllocatorGetDefault());
  UserFormsSetArray(&data, "roster", contacts.begin, contacts.end, ZoketContactToJson);
  QelJsonObjectSetBool(&data, "retValue", true);
  EXPECT_EQ(Ask("api/ZoketUserGetCurrentRoster?" + U()),
            R"({"result":"ok","data":)" + UserFormsSerialized(&data) + "}");
  QelJsonDestruct(&data);
  QelVector_ZoketContactDestruct(&contacts);
}

TEST_F(ZoketScriptBridgeUserFormsTest, TheSearchResultsEventIsTheTreesText) {
  QelVector_ZoketUserSearchContact contacts;
  QelVector_ZoketUserSearchContactConstructDefault(&contacts, QelAllocatorGetDefault());
  for (std::size_t i = 0; i < kUserFormsTexts.size(); ++i) {
    const std::string& text = kUserFormsTexts[i];
    const std::string jid = "f" + std::to_string(i) + text + "@example.com";
    found_.push_back({{"jid", {jid}, {}}, {"FN", {text}, {}}, {"NICKNAME", {text}, {}}, {"PHOTO", {text}, {}}});
    // What the user makes of the item: texts up to their first NUL, the
    // photo as a data address.
    QelString id;
    QelStringConstructCStr(&id, jid.c_str(), QelAllocatorGetDefault());
    ZoketUserSearchContact contact;
    ASSERT_NE(ZoketUserSearchContactConstruct(&contact, &id, QelAllocatorGetDefault()), nullptr);
    QelStringAssignCStr(&contact.name, text.c_str());
    QelStringAssignCStr(&contact.nickname, text.c_str());
    QelStringAssignCStr(&contact.photo, ("data:image/jpeg;base64," + std::string(text.c_str())).c_str());
    QelVector_ZoketUserSearchContactPushBack(&contacts, &contact);
    ZoketUserSearchContactDestruct(&contact);
    QelStringDestruct(&id);
  }
  found_.push_back({{"FN", {"no address"}, {}}});  // left out

  QelJson record;
  QelJsonConstructObject(&record, QelAllocatorGetDefault());
  ZoketScriptBridgeSetCallback("ZoketUserOnUserSearchResults", &record);
  ZoketScriptBridgeAddObjectMember(&bridge_, std::stoul(user_), "ZoketUser", &record);
  QelJsonObjectSetString(&record, "searchText", "q\"uoted");
  QelJsonObjectSetString(&record, "searchResult", "ZOKET_USERSEARCHRESULT_OK");
  UserFormsSetArray(&record, "contacts", contacts.begin, contacts.end, ZoketContactInfoToJson);
  QelJsonObjectSetUint64(&record, "numRecords", kUserFormsTexts.size());

  ASSERT_EQ(Ask("api/ZoketUserSearchUsers?" + U() + "&searchText=q%22uoted&index=0&pageSize=50"),
            R"({"result":"ok","data":{"retValue":true}})");
  EXPECT_EQ(Ask("api/GetCallbacks"), R"({"result":"ok","data":[)" + UserFormsSerialized(&record) + "]}");
  EXPECT_EQ(Ask("api/ZoketUserOnUserSearchResultsComplete?" + U()), R"({"result":"ok"})");
  QelJsonDestruct(&record);
  QelVector_ZoketUserSearchContactDestruct(&contacts);
}

}  // namespace
