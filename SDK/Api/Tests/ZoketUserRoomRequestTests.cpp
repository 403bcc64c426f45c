// Rooms that reach the user other than by an id of its own, through the
// scripted technology: a room of an existing id typed by its properties,
// new topic rooms the technology names, and the rooms of invitations.
#include "Api/Private/ZoketRoomImpl.h"
#include "Api/Tests/ZoketScriptedParty.h"
#include "Api/ZoketApi.h"
#include "Api/ZoketRoom.h"
#include "Client/Model/QelRoomProperties.h"
#include "Support/QelScriptedUserServices.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

std::vector<std::string> roomRequestEvents;
// The page's own use of the last room it was given.
ZoketRoom roomRequestKept{};

void RoomRequestTestLetGo() {
  if (roomRequestKept.ref == nullptr) return;
  ZoketRoomTerminate(roomRequestKept.object);
  ZoketRoomDestruct(&roomRequestKept);
  roomRequestKept = {};
}

std::string RoomRequestTestDescribe(const ZoketRoom* room) {
  ZoketRoomImpl* impl = room->object;
  std::string text = std::string(QelStringCStr(ZoketRoomGetId(impl))) + " type " +
                     std::to_string(ZoketRoomGetType(impl)) + " state " + std::to_string(ZoketRoomGetState(impl));
  return text;
}

void RoomRequestTestLogin(const ZoketUser*, ZoketUserLoginResult, QelBool) {}
void RoomRequestTestCreated(const ZoketUser*, const ZoketRoom* room, ZoketUserRoomCreateResult result,
                            const char* token) {
  roomRequestEvents.push_back("created " + std::to_string(result) + " " + token +
                              (room != nullptr ? " " + RoomRequestTestDescribe(room) : ""));
  RoomRequestTestLetGo();
  if (room != nullptr) ZoketRoomConstructCopy(&roomRequestKept, room);
}
void RoomRequestTestInvited(const ZoketUser*, const ZoketRoom* room, const ZoketContact* contact, const char* message) {
  roomRequestEvents.push_back("invited " + RoomRequestTestDescribe(room) + " by " + QelStringCStr(&contact->id) + " '" +
                              message + "'");
}

class ZoketUserRoomRequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZoketScriptedUserSetUp(&endpoint, &user, allocator);
    if (HasFatalFailure()) return;
    ASSERT_TRUE(ZoketUserLogin(user.object, "me@x", "pw", "127.0.0.1", 0, "xmpp", RoomRequestTestLogin, nullptr,
                               nullptr, nullptr, nullptr));
    service = qel::test::ScriptedUserServicesLast();
    roomRequestEvents.clear();
  }
  void TearDown() override {
    RoomRequestTestLetGo();
    ZoketUserDestruct(&user);
    ZoketEndpointDestruct(&endpoint);
    // A log-out's job on the endpoint's worker may still be letting go,
    // through the scripted factory.
    for (int waits = 0; waits < 1000 && allocator.liveBlocks() != 0; ++waits)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ZoketUserSetServiceFactory(nullptr);
    allocator.ExpectNoLeaks();
  }

  qel::test::CountingAllocator allocator;
  ZoketEndpoint endpoint{};
  ZoketUser user{};
  qel::test::ScriptedUser* service = nullptr;
};

struct RoomFromIdCase {
  const char* name;
  QelInt code;
  QelInt type;  // -1: the answer carries no properties
  std::string event;
  std::vector<std::string> members;
};

TEST_F(ZoketUserRoomRequestTest, ARoomOfAnExistingIdIsTypedByItsProperties) {
  const RoomFromIdCase cases[] = {
      {"conversation", 0, QEL_ROOMTYPE_Conversation, "created 0 tok r@muc.x type 1 state 1", {"a@x", "b@x"}},
      {"topic", 0, QEL_ROOMTYPE_Topic, "created 0 tok r@muc.x type 2 state 1", {}},
      {"scheduled", 0, QEL_ROOMTYPE_Scheduled, "created 0 tok r@muc.x type 3 state 1", {}},
      {"other type", 0, 7, "created 0 tok r@muc.x type 0 state 1", {}},
      {"refused", 2, -1, "created 4 tok", {}},
      {"no properties", 0, -1, "created 4 tok", {}},
  };
  // The outcome goes to the callback of an earlier creation.
  ASSERT_TRUE(ZoketUserCreateRoomWithId(user.object, "first@muc.x", "t0", RoomRequestTestCreated));
  RoomRequestTestLetGo();
  for (const RoomFromIdCase& test : cases) {
    SCOPED_TRACE(test.name);
    roomRequestEvents.clear();
    QelString token;
    QelStringConstructCStr(&token, "tok", allocator);
    ASSERT_TRUE(ZoketUserCreateRoomFromId(user.object, "r@muc.x", &token));
    EXPECT_TRUE(roomRequestEvents.empty());  // the properties decide
    QelRoomProperties properties;
    QelRoomPropertiesConstruct(&properties, allocator);
    QelRoomPropertiesSetType(&properties, static_cast<QelRoomType>(test.type));
    QelRoomPropertiesSetClearanceCStr(&properties, "a@x", QEL_ROOMCLEARANCE_OWNER);
    QelRoomPropertiesSetClearanceCStr(&properties, "c@x", QEL_ROOMCLEARANCE_MEMBER);
    QelRoomPropertiesSetClearanceCStr(&properties, "b@x", QEL_ROOMCLEARANCE_OWNER);
    service->CompletePropertyRequests(test.code, test.type >= 0 ? &properties : nullptr);
    QelRoomPropertiesDestruct(&properties);
    EXPECT_EQ(roomRequestEvents, std::vector<std::string>{test.event});
    // A room that was made is among the user's rooms, with its members.
    QelVector_ZoketRoom rooms;
    QelVector_ZoketRoomConstructDefault(&rooms, allocator);
    ZoketUserGetRooms(user.object, &rooms);
    std::vector<std::string> listed;
    for (const ZoketRoom* room = rooms.begin; room != rooms.end; ++room)
      listed.push_back(QelStringCStr(ZoketRoomGetId(room->object)));
    QelVector_ZoketRoomDestruct(&rooms);
    EXPECT_EQ(listed,
              test.code == 0 && test.type >= 0 ? std::vector<std::string>{"r@muc.x"} : std::vector<std::string>{});
    if (roomRequestKept.ref != nullptr) {
      const QelVector_QelString& kept = roomRequestKept.object->conversationMembers;
      std::vector<std::string> members;
      for (const QelString* m = kept.begin; m != kept.end; ++m) members.push_back(QelStringCStr(m));
      std::sort(members.begin(), members.end());
      EXPECT_EQ(members, test.members);
    }
    RoomRequestTestLetGo();
    QelStringDestruct(&token);
  }
}

TEST_F(ZoketUserRoomRequestTest, AnEmptyTokenIsMadeAndWrittenBack) {
  QelString token;
  QelStringConstructCStr(&token, "", allocator);
  ASSERT_TRUE(ZoketUserCreateRoomFromId(user.object, "r@muc.x", &token));
  EXPECT_EQ(std::string(QelStringCStr(&token)).size(), 20u);
  // No creation gave a callback: the answer reaches nobody and the room goes.
  service->CompletePropertyRequests(0, nullptr);
  EXPECT_TRUE(roomRequestEvents.empty());
  EXPECT_FALSE(ZoketUserCreateRoomFromId(user.object, nullptr, &token));
  QelStringDestruct(&token);
}

// A topic room has no id until the technology names it; the technology is
// asked for a public topic room with the page's name and description, and
// the page hears of it under its token (a made one when it gave none).
TEST_F(ZoketUserRoomRequestTest, ATopicRoomIsNamedByTheTechnologyAndCarriesItsProperties) {
  struct Case {
    const char* token;
    const char* name;
    const char* description;
    std::string asked;
  };
  const Case cases[] = {
      {"tok", "Team", "Weekly talk", "createRoom - {name=Team description=Weekly talk public=1 type=2}"},
      {"", "", "", "createRoom - {name= description= public=1 type=2}"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.asked);
    roomRequestEvents.clear();
    QelString token;
    QelStringConstructCStr(&token, test.token, allocator);
    ASSERT_TRUE(ZoketUserCreateTopicRoom(user.object, test.name, test.description, &token, RoomRequestTestCreated));
    const std::string made = QelStringCStr(&token);
    QelStringDestruct(&token);
    if (test.token[0] == '\0') EXPECT_EQ(made.size(), 20u);
    const std::vector<std::string> calls = service->Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), test.asked), calls.end());
    // The technology numbers its names across the tests of the process.
    ASSERT_EQ(roomRequestEvents.size(), 1u);
    const std::size_t named = roomRequestEvents[0].find(" unique-me-");
    ASSERT_NE(named, std::string::npos) << roomRequestEvents[0];
    const std::string id =
        roomRequestEvents[0].substr(named + 1, roomRequestEvents[0].find(' ', named + 1) - named - 1);
    EXPECT_EQ(roomRequestEvents, std::vector<std::string>{"created 0 " + made + " " + id + " type 2 state 1"});
    QelVector_ZoketRoom rooms;
    QelVector_ZoketRoomConstructDefault(&rooms, allocator);
    ZoketUserGetRooms(user.object, &rooms);
    ASSERT_EQ(rooms.end - rooms.begin, 1);
    EXPECT_EQ(QelStringCStr(ZoketRoomGetId(rooms.begin->object)), id);
    QelVector_ZoketRoomDestruct(&rooms);
    RoomRequestTestLetGo();
  }
}

// A token still pending, or a technology that gives no room (the user is
// logged out), refuses the topic room and reports nothing.
TEST_F(ZoketUserRoomRequestTest, ATopicRoomThatCannotBeHeldOrMadeIsRefused) {
  QelString token;
  QelStringConstructCStr(&token, "busy", allocator);
  ASSERT_TRUE(ZoketUserCreateRoomFromId(user.object, "r@muc.x", &token));
  EXPECT_FALSE(ZoketUserCreateTopicRoom(user.object, "Team", "", &token, RoomRequestTestCreated));
  EXPECT_TRUE(roomRequestEvents.empty());
  service->CompletePropertyRequests(2, nullptr);
  EXPECT_EQ(roomRequestEvents, std::vector<std::string>{"created 4 busy"});
  ASSERT_TRUE(ZoketUserLogout(user.object));
  for (int waits = 0; waits < 500 && ZoketUserGetState(user.object) != ZOKET_USERSTATE_Idle; ++waits)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  roomRequestEvents.clear();
  EXPECT_FALSE(ZoketUserCreateTopicRoom(user.object, "Team", "", &token, RoomRequestTestCreated));
  EXPECT_FALSE(ZoketUserCreateTopicRoom(user.object, "Team", "", nullptr, RoomRequestTestCreated));
  EXPECT_TRUE(roomRequestEvents.empty());
  QelStringDestruct(&token);
}

// A pending room holds its user: a log-out lets the requests nobody will
// answer go (the allocator finds what a kept cycle would leak).
TEST_F(ZoketUserRoomRequestTest, ALogOutReportsTheRoomsStillPending) {
  ASSERT_TRUE(ZoketUserCreateRoomWithId(user.object, "first@muc.x", "t0", RoomRequestTestCreated));
  RoomRequestTestLetGo();
  roomRequestEvents.clear();
  QelString token;
  QelStringConstructCStr(&token, "waiting", allocator);
  ASSERT_TRUE(ZoketUserCreateRoomFromId(user.object, "r@muc.x", &token));
  QelStringDestruct(&token);
  ASSERT_TRUE(ZoketUserLogout(user.object));
  for (int waits = 0; waits < 500 && ZoketUserGetState(user.object) != ZOKET_USERSTATE_Idle; ++waits)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_EQ(ZoketUserGetState(user.object), ZOKET_USERSTATE_Idle);
  EXPECT_EQ(roomRequestEvents, std::vector<std::string>{"created 1 waiting"});
  // A late answer finds the room gone.
  service->CompletePropertyRequests(0, nullptr);
  EXPECT_EQ(roomRequestEvents.size(), 1u);
}

TEST_F(ZoketUserRoomRequestTest, AnInvitationReachesTheRoomListenerWithTheInviter) {
  service->Invite("lobby@muc.x", "carol@x");  // no listener yet
  EXPECT_TRUE(roomRequestEvents.empty());
  ASSERT_TRUE(ZoketUserRegisterRoomEventListener(user.object, RoomRequestTestInvited));
  service->Invite("lobby@muc.x", "carol@x");
  ASSERT_EQ(roomRequestEvents.size(), 1u);
  EXPECT_EQ(roomRequestEvents[0].substr(0, 12), "invited lobb");
  EXPECT_NE(roomRequestEvents[0].find(" type 0 "), std::string::npos);
  EXPECT_NE(roomRequestEvents[0].find(" by carol@x ''"), std::string::npos);
  ASSERT_TRUE(ZoketUserUnregisterRoomEventListener(user.object));
  service->Invite("lobby@muc.x", "carol@x");
  EXPECT_EQ(roomRequestEvents.size(), 1u);
}

}  // namespace
