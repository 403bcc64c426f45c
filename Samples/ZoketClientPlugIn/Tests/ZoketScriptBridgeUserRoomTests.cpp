// The user's room events through the page: a room the scripted double
// invites the user to reaches the page with its form and the inviter's
// contact, and the page holds the room until it destroys it.
#include "Api/ZoketApi.h"
#include "Client/Conference/QelClientUser.h"
#include "Os/QelMallocAllocator.h"
#include "Support/QelScriptedSignaling.h"
#include "ZoketClientPlugIn/Tests/ZoketBridgeTestSupport.h"
#include "ZoketClientPlugIn/ZoketScriptBridge.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class ZoketScriptBridgeUserRoomTest : public qel::test::ClientLibraryTest {
 protected:
  void SetUp() override {
    ClientLibraryTest::SetUp();
    ASSERT_NE(ZoketScriptBridgeConstruct(&bridge, QelAllocatorGetDefault()), nullptr);
    ASSERT_NE(ZoketEndpointConstruct(&endpoint, nullptr, ZOKET_LOCALRENDERERVIEWSTYLE_Default, 8, nullptr, nullptr,
                                     nullptr, QelAllocatorGetDefault()),
              nullptr);
    ASSERT_NE(ZoketUserConstruct(&user, &endpoint, QelAllocatorGetDefault()), nullptr);
    ASSERT_EQ(QelClientUserBindSignalingInterface(ZoketUserGetClientUser(user.object), scripted.Interface()), 0);
    ZoketUserSetUserData(user.object, ZoketScriptBridgeGetUserData(&bridge));
    userId = ZoketScriptBridgeObjectIdGet(&user);
    ASSERT_TRUE(ZoketScriptBridgeObjectTableAdd(&bridge, userId, &user, ZOKET_SCRIPTBRIDGEOBJECTTYPE_User));
  }
  void TearDown() override {
    QelSharedPtr_ZoketScriptBridgeImplDestruct(&bridge);
    ZoketUserDestruct(&user);
    ZoketEndpointDestruct(&endpoint);
    ClientLibraryTest::TearDown();
  }
  std::string Ask(const std::string& request) { return qel::test::Ask(&bridge, request); }
  std::string U() { return "u=" + std::to_string(userId); }

  qel::test::ScriptedConference conference;
  qel::test::ScriptedUser scripted{&conference, "alice@example.com"};
  ZoketScriptBridge bridge{};
  ZoketEndpoint endpoint{};
  ZoketUser user{};
  QelUint userId = 0;
};

TEST_F(ZoketScriptBridgeUserRoomTest, AnInvitationHandsThePageTheRoomAndTheInviter) {
  scripted.Invite("lobby@muc.example.com", "carol@example.com");  // no listener: nothing
  EXPECT_EQ(Ask("api/GetCallbacks"), R"({"result":"ok"})");
  EXPECT_EQ(Ask("api/ZoketUserRegisterRoomEventListener?" + U()), R"({"result":"ok","data":{"retValue":true}})");
  scripted.Invite("lobby@muc.example.com", "carol@example.com");
  const std::string polled = Ask("api/GetCallbacks");
  EXPECT_NE(polled.find(R"("callback":"ZoketUserOnRoomCreatedByInvite")"), std::string::npos) << polled;
  EXPECT_NE(polled.find(R"("type":"ZOKET_ROOMTYPE_Unknown")"), std::string::npos) << polled;
  EXPECT_NE(polled.find(R"("id":"carol@example.com")"), std::string::npos) << polled;
  EXPECT_NE(polled.find(R"("message":"")"), std::string::npos) << polled;
  const std::size_t member = polled.find(R"("ZoketRoom":)");
  ASSERT_NE(member, std::string::npos) << polled;
  const std::size_t at = polled.find(R"("objId":)", member);
  ASSERT_NE(at, std::string::npos);
  const std::string roomId = std::to_string(std::stoul(polled.substr(at + 8)));
  // The acknowledgement gives back the event's references; the page's own
  // hold keeps the room until it destroys it.
  EXPECT_EQ(Ask("api/ZoketUserOnRoomCreatedByInviteComplete?" + U() + "&room=" + roomId), R"({"result":"ok"})");
  EXPECT_EQ(Ask("api/ZoketRoomGetType?r=" + roomId), R"({"result":"ok","data":{"retValue":"ZOKET_ROOMTYPE_Unknown"}})");
  // The room carries the bridge link: its own events reach the page.
  EXPECT_EQ(Ask("api/ZoketRoomAcceptIncoming?r=" + roomId), R"({"result":"ok","data":{"retValue":true}})");
  const std::string entered = Ask("api/GetCallbacks");
  EXPECT_NE(entered.find(R"("callback":"ZoketRoomOnEntered")"), std::string::npos) << entered;
  EXPECT_EQ(Ask("api/ZoketRoomOnEnteredComplete?room=" + roomId), R"({"result":"ok"})");
  EXPECT_EQ(Ask("api/ZoketRoomDestruct?obj=" + roomId), R"({"result":"ok"})");
  EXPECT_EQ(Ask("api/ZoketRoomGetType?r=" + roomId), R"({"result":"fail","data":{"retValue":null}})");
  EXPECT_EQ(Ask("api/ZoketUserUnregisterRoomEventListener?" + U()), R"({"result":"ok","data":{"retValue":true}})");
  scripted.Invite("lobby@muc.example.com", "carol@example.com");
  EXPECT_EQ(Ask("api/GetCallbacks"), R"({"result":"ok"})");
}

}  // namespace
