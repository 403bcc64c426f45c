// The room family through the page: two signed-in users of the scripted
// double hold rooms of one conference in the bridge's table; the page enters
// both, chats, sets the subject and leaves, and hears each step as an event
// that carries the room's form.
#include "Api/ZoketApi.h"
#include "Client/Conference/QelClientUser.h"
#include "Os/QelMallocAllocator.h"
#include "Support/QelScriptedSignaling.h"
#include "Support/QelScriptedUserServices.h"
#include "ZoketClientPlugIn/Tests/ZoketBridgeTestSupport.h"
#include "ZoketClientPlugIn/ZoketScriptBridge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// One user of the double, logged in, with its room "r1" in the bridge.
struct BridgeRoomTestParty {
  BridgeRoomTestParty(qel::test::ScriptedConference* conference, const char* address, ZoketScriptBridge* bridge)
      : scripted(conference, address) {
    EXPECT_NE(ZoketEndpointConstruct(&endpoint, nullptr, ZOKET_LOCALRENDERERVIEWSTYLE_Default, 8, nullptr, nullptr,
                                     nullptr, QelAllocatorGetDefault()),
              nullptr);
    EXPECT_NE(ZoketUserConstruct(&user, &endpoint, QelAllocatorGetDefault()), nullptr);
    EXPECT_EQ(QelClientUserBindSignalingInterface(ZoketUserGetClientUser(user.object), scripted.Interface()), 0);
    EXPECT_NE(ZoketRoomConstructFromId(&room, &user, "r1", nullptr, QelAllocatorGetDefault()), nullptr);
    ZoketRoomSetUserData(room.object, ZoketScriptBridgeGetUserData(bridge));
    id = ZoketScriptBridgeObjectIdGet(&room);
    EXPECT_TRUE(ZoketScriptBridgeObjectTableAdd(bridge, id, &room, ZOKET_SCRIPTBRIDGEOBJECTTYPE_Room));
  }
  ~BridgeRoomTestParty() {
    ZoketRoomDestruct(&room);
    ZoketUserDestruct(&user);
    ZoketEndpointDestruct(&endpoint);
  }
  qel::test::ScriptedUser scripted;
  ZoketEndpoint endpoint{};
  ZoketUser user{};
  ZoketRoom room{};
  QelUint id = 0;
};

class ZoketScriptBridgeRoomTest : public qel::test::ClientLibraryTest {
 protected:
  void SetUp() override {
    ClientLibraryTest::SetUp();
    ASSERT_NE(ZoketScriptBridgeConstruct(&bridge, QelAllocatorGetDefault()), nullptr);
    alice = std::make_unique<BridgeRoomTestParty>(&conference, "alice@example.com", &bridge);
    bob = std::make_unique<BridgeRoomTestParty>(&conference, "bob@example.com", &bridge);
  }
  void TearDown() override {
    QelSharedPtr_ZoketScriptBridgeImplDestruct(&bridge);
    bob.reset();
    alice.reset();
    ClientLibraryTest::TearDown();
  }
  std::string Ask(const std::string& request) { return qel::test::Ask(&bridge, request); }
  // Polls until the text appears among the records; everything polled.
  std::string PollFor(const std::string& text) {
    for (int i = 0; i < 1000 && polled.find(text) == std::string::npos; ++i) {
      const std::string records = Ask("api/GetCallbacks");
      if (records != R"({"result":"ok"})") polled += records;
      if (polled.find(text) == std::string::npos) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return polled;
  }
  std::string Room(const BridgeRoomTestParty& party) { return "r=" + std::to_string(party.id); }

  qel::test::ScriptedConference conference;
  ZoketScriptBridge bridge{};
  std::unique_ptr<BridgeRoomTestParty> alice;
  std::unique_ptr<BridgeRoomTestParty> bob;
  std::string polled;
};

TEST_F(ZoketScriptBridgeRoomTest, ThePageEntersChatsAndLeaves) {
  const std::string ok = R"({"result":"ok","data":{"retValue":true}})";
  EXPECT_EQ(Ask("api/ZoketRoomGetId?" + Room(*alice)), R"({"result":"ok","data":{"retValue":"r1"}})");
  EXPECT_EQ(Ask("api/ZoketRoomGetUser?" + Room(*alice)),
            R"({"result":"ok","data":{"retValue":{"objId":)" +
                std::to_string(ZoketScriptBridgeObjectIdGet(&alice->user)) + R"(,"objType":"ZoketUser"}}})");
  EXPECT_EQ(Ask("api/ZoketRoomEnter?" + Room(*alice)), ok);
  EXPECT_EQ(Ask("api/ZoketRoomEnter?" + Room(*bob)), ok);
  const std::string entered = PollFor(R"("result":"ZOKET_ROOMENTERRESULT_OK")");
  EXPECT_NE(entered.find(R"("callback":"ZoketRoomOnEntered")"), std::string::npos) << entered;
  EXPECT_NE(entered.find(R"("id":"r1")"), std::string::npos) << entered;

  EXPECT_EQ(Ask("api/ZoketRoomRegisterMessageEventListener?" + Room(*bob)), ok);
  EXPECT_EQ(Ask("api/ZoketRoomRegisterSubjectEventListener?" + Room(*bob)), ok);
  EXPECT_EQ(Ask("api/ZoketRoomSendMessage?" + Room(*alice) + "&message=hello+bob"), ok);
  EXPECT_NE(PollFor(R"("body":"hello bob")").find(R"("callback":"ZoketRoomOnMessageReceived")"), std::string::npos)
      << polled;
  EXPECT_EQ(Ask("api/ZoketRoomSendMessageTypingIndication?" + Room(*alice) +
                "&typingIndication=zoket_chatmessagetypingindication_composing"),
            ok);
  PollFor(R"("typingIndication":"ZOKET_CHATMESSAGETYPINGINDICATION_Composing")");
  EXPECT_NE(polled.find(R"("typingIndication":"ZOKET_CHATMESSAGETYPINGINDICATION_Composing")"), std::string::npos)
      << polled;
  EXPECT_EQ(Ask("api/ZoketRoomSetSubject?" + Room(*alice) + "&subject=plans"), ok);
  EXPECT_NE(PollFor(R"("subject":"plans")").find(R"("callback":"ZoketRoomOnSetSubject")"), std::string::npos) << polled;

  EXPECT_EQ(Ask("api/ZoketRoomLeave?" + Room(*alice)), ok);
  EXPECT_NE(PollFor(R"("reason":"ZOKET_ROOMEXITREASON_Left")").find(R"("callback":"ZoketRoomOnExited")"),
            std::string::npos)
      << polled;
  EXPECT_EQ(Ask("api/ZoketRoomLeave?" + Room(*alice)), R"({"result":"ok","data":{"retValue":false}})");
  EXPECT_EQ(Ask("api/ZoketRoomOnEnteredComplete?room=" + std::to_string(alice->id)), R"({"result":"ok"})");
  EXPECT_EQ(Ask("api/ZoketRoomLeave?r=0"), R"({"result":"fail","data":{"retValue":null}})");
}

TEST_F(ZoketScriptBridgeRoomTest, HistoryPropertiesFavouriteAndDeleteAnswerAsEvents) {
  const std::string ok = R"({"result":"ok","data":{"retValue":true}})";
  EXPECT_EQ(Ask("api/ZoketRoomEnter?" + Room(*alice)), ok);
  EXPECT_EQ(Ask("api/ZoketRoomEnter?" + Room(*bob)), ok);
  EXPECT_EQ(Ask("api/ZoketRoomSendMessage?" + Room(*alice) + "&message=one"), ok);
  EXPECT_EQ(Ask("api/ZoketRoomSendMessage?" + Room(*bob) + "&message=two"), ok);
  EXPECT_EQ(Ask("api/ZoketRoomGetHistory?" + Room(*bob) + "&numMessages=1"), ok);
  PollFor(R"("callback":"ZoketRoomOnGetHistoryResults")");
  EXPECT_NE(polled.find(R"("historySize":1)"), std::string::npos) << polled;
  EXPECT_NE(polled.find(R"("body":"two")"), std::string::npos) << polled;
  EXPECT_EQ(polled.find(R"("body":"one")"), std::string::npos) << polled;
  // A moment past the 32-bit range reaches the room whole.
  polled.clear();
  EXPECT_EQ(Ask("api/ZoketRoomGetHistoryByTime?" + Room(*bob) +
                "&time=1797000000000000000&numMessagesBefore=2&numMessagesAfter=0"),
            ok);
  PollFor(R"("callback":"ZoketRoomOnGetHistoryResults")");
  EXPECT_NE(polled.find(R"("historySize":2)"), std::string::npos) << polled;
  const std::vector<std::string> calls = bob->scripted.Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "room.getHistory 1 1797000000000000000 2 0"), calls.end());

  EXPECT_EQ(Ask("api/ZoketRoomSetFavorite?" + Room(*alice) + "&isFavorite=true"), R"({"result":"ok"})");
  PollFor(R"("result":"ZOKET_ROOMSETFAVORITERESULT_OK")");
  EXPECT_NE(polled.find(R"("isFavorite":true)"), std::string::npos) << polled;
  EXPECT_EQ(Ask("api/ZoketRoomDelete?" + Room(*alice)), R"({"result":"ok"})");
  EXPECT_NE(PollFor(R"("result":"ZOKET_ROOMDELETERESULT_OK")").find("ZoketRoomOnDeleteResult"), std::string::npos)
      << polled;
  // The properties travel as JSON text; the double answers when told.
  EXPECT_EQ(Ask("api/ZoketRoomSetRoomProperties?" + Room(*alice) +
                "&roomProperties=%7B%22roomProperties%22%3A%7B%22name%22%3A%22Plans%22%7D%7D"),
            ok);
  alice->scripted.CompletePropertyRequests(2);
  EXPECT_NE(PollFor(R"("result":"ZOKET_ROOMSETPROPERTIESRESULT_Conflict")").find("ZoketRoomOnSetRoomPropertiesResult"),
            std::string::npos)
      << polled;
  EXPECT_EQ(Ask("api/ZoketRoomSetRoomProperties?" + Room(*alice) + "&roomProperties=not+json"),
            R"({"result":"ok","data":{"retValue":false}})");
}

TEST_F(ZoketScriptBridgeRoomTest, MessageSearchAnswersWithTheTextAndTheFoundMessages) {
  alice->scripted.SetRoomSearchAnswer([](const QelRoomSearchRequest* request) {
    QelSearchResult result;
    qel::test::MakeSearchResult(&result,
                                {{{"messageId", {"7"}}, {"userId", {"bob@example.com"}}, {"message", {"lunch at one"}}},
                                 {{"messageId", {"8"}}, {"message", {""}}}},
                                1, 0, QelAllocatorGetDefault());
    request->callback(request, &result, request->userData);
    QelSearchResultDestruct(&result);
  });
  EXPECT_EQ(Ask("api/ZoketRoomMessageSearch?" + Room(*alice) + "&searchText=lunch+one&index=0&pageSize=10"),
            R"({"result":"ok","data":{"retValue":true}})");
  PollFor(R"("callback":"ZoketRoomOnMessageSearchResults")");
  EXPECT_NE(polled.find(R"("searchText":"lunch one")"), std::string::npos) << polled;
  EXPECT_NE(polled.find(R"("result":"ZOKET_ROOMSEARCHRESULT_OK")"), std::string::npos) << polled;
  EXPECT_NE(polled.find(R"("body":"lunch at one")"), std::string::npos) << polled;
  EXPECT_EQ(polled.find(R"("body":"")"), std::string::npos) << polled;
  EXPECT_EQ(Ask("api/ZoketRoomOnMessageSearchResultsComplete?room=" + std::to_string(alice->id)), R"({"result":"ok"})");
}

TEST_F(ZoketScriptBridgeRoomTest, ThePagesUserDataLeavesTheBridgeLinkInPlace) {
  const std::string link = std::to_string(reinterpret_cast<std::uintptr_t>(ZoketScriptBridgeGetUserData(&bridge)));
  EXPECT_EQ(Ask("api/ZoketRoomGetUserData?" + Room(*alice)), R"({"result":"ok","data":{"retValue":)" + link + "}}");
  EXPECT_EQ(Ask("api/ZoketRoomSetUserData?" + Room(*alice) + "&userData=7"), R"({"result":"ok"})");
  EXPECT_EQ(Ask("api/ZoketRoomGetUserData?" + Room(*alice)), R"({"result":"ok","data":{"retValue":7}})");
  EXPECT_EQ(Ask("api/ZoketRoomGetUserData?" + Room(*bob)), R"({"result":"ok","data":{"retValue":)" + link + "}}");
  EXPECT_EQ(Ask("api/ZoketRoomSetUserData?r=0&userData=7"), R"({"result":"fail"})");
  // The room's events still find the page.
  EXPECT_EQ(Ask("api/ZoketRoomEnter?" + Room(*alice)), R"({"result":"ok","data":{"retValue":true}})");
  EXPECT_NE(PollFor(R"("callback":"ZoketRoomOnEntered")").find(R"("result":"ZOKET_ROOMENTERRESULT_OK")"),
            std::string::npos)
      << polled;
}

TEST_F(ZoketScriptBridgeRoomTest, InvitationsFollowTheRoomsType) {
  const std::string r = Room(*alice);
  EXPECT_EQ(Ask("api/ZoketRoomGetType?" + r), R"({"result":"ok","data":{"retValue":"ZOKET_ROOMTYPE_Unknown"}})");
  EXPECT_EQ(Ask("api/ZoketRoomInvite?" + r + "&userId=carol%40example.com&message=hi"),
            R"({"result":"ok","data":{"retValue":false}})");
  ZoketRoomSetType(alice->room.object, ZOKET_ROOMTYPE_Topic);
  EXPECT_EQ(Ask("api/ZoketRoomInviteN?" + r +
                "&userIds=%7B%22userIds%22%3A%5B%22carol%40example.com%22%2C%22dave%40example.com%22%5D%7D&message=hi"),
            R"({"result":"ok","data":{"retValue":true}})");
  EXPECT_EQ(Ask("api/ZoketRoomInviteN?" + r + "&userIds=%5B%5D&message=hi"),
            R"({"result":"ok","data":{"retValue":false}})");
  std::vector<std::string> invites;
  for (const std::string& call : alice->scripted.Calls())
    if (call.rfind("room.invite", 0) == 0) invites.push_back(call);
  EXPECT_EQ(invites, std::vector<std::string>{"room.inviteN carol@example.com dave@example.com hi"});
}

}  // namespace

// The page hears the others join and leave; a participant stays in the
// table while it is in the room and goes once its leave is acknowledged.
TEST_F(ZoketScriptBridgeRoomTest, ParticipantsJoinAndLeaveAsEventsThePageAcknowledges) {
  const std::string ok = R"({"result":"ok","data":{"retValue":true}})";
  EXPECT_EQ(Ask("api/ZoketRoomRegisterParticipantEventListener?" + Room(*alice)), ok);
  EXPECT_EQ(Ask("api/ZoketRoomEnter?" + Room(*alice)), ok);
  EXPECT_EQ(Ask("api/ZoketRoomEnter?" + Room(*bob)), ok);
  PollFor(R"("callback":"ZoketRoomOnParticipantJoined")");
  const std::string form = R"("ZoketParticipant":{"id":"bob@example.com","objType":"ZoketParticipant","objId":)";
  const std::size_t at = polled.find(form);
  ASSERT_NE(at, std::string::npos) << polled;
  const std::string id = std::to_string(std::stoul(polled.substr(at + form.size())));
  const std::string acknowledge = "room=" + std::to_string(alice->id) + "&participant=" + id;
  EXPECT_EQ(Ask("api/ZoketRoomOnParticipantJoinedComplete?" + acknowledge), R"({"result":"ok"})");
  EXPECT_EQ(Ask("api/ZoketParticipantGetId?p=" + id), R"({"result":"ok","data":{"retValue":"bob@example.com"}})");
  EXPECT_EQ(Ask("api/ZoketParticipantIsLocal?p=" + id), R"({"result":"ok","data":{"retValue":false}})");
  // Chat names the participant it comes from; its acknowledgement gives the
  // participant's reference back too.
  EXPECT_EQ(Ask("api/ZoketRoomRegisterMessageEventListener?" + Room(*alice)), ok);
  EXPECT_EQ(Ask("api/ZoketRoomSendMessage?" + Room(*bob) + "&message=hi+alice"), ok);
  PollFor(R"("body":"hi alice")");
  EXPECT_NE(
      polled.find(R"("callback":"ZoketRoomOnMessageReceived","ZoketRoom":{"id":"r1","objType":"ZoketRoom","objId":)" +
                  std::to_string(alice->id) + R"(,"type":"ZOKET_ROOMTYPE_Unknown"},)" + form + id),
      std::string::npos)
      << polled;
  EXPECT_EQ(Ask("api/ZoketRoomOnMessageReceivedComplete?" + acknowledge), R"({"result":"ok"})");

  EXPECT_EQ(Ask("api/ZoketRoomLeave?" + Room(*bob)), ok);
  PollFor(R"("callback":"ZoketRoomOnParticipantLeft")");
  EXPECT_EQ(Ask("api/ZoketParticipantGetId?p=" + id), R"({"result":"ok","data":{"retValue":"bob@example.com"}})")
      << "the event holds it until acknowledged";
  EXPECT_EQ(Ask("api/ZoketRoomOnParticipantLeftComplete?" + acknowledge), R"({"result":"ok"})");
  EXPECT_EQ(Ask("api/ZoketParticipantGetId?p=" + id), R"({"result":"fail","data":{"retValue":null}})");
  EXPECT_EQ(Ask("api/ZoketRoomUnregisterParticipantEventListener?" + Room(*alice)), ok);
}
