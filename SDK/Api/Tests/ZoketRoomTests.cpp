// Rooms of two signed-in users meeting in one room of the scripted
// signalling double: entry and exit, media and its limits, chat, history and
// properties, each as the application hears it through the callbacks.
#include "Api/Private/ZoketRoomImpl.h"
#include "Api/Private/ZoketRoomSearch.h"
#include "Api/Tests/ZoketScriptedParty.h"
#include "Api/ZoketApi.h"
#include "Api/ZoketRoom.h"
#include "Api/ZoketTransport.h"
#include "Api/ZoketUser.h"
#include "Client/Conference/QelClientUser.h"
#include "Os/QelMallocAllocator.h"
#include "Support/QelScriptedSignaling.h"
#include "Support/QelScriptedUserServices.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// What every room's callbacks heard, as "party event ...", in order.
class RoomTestLog {
 public:
  void Add(const std::string& line) {
    std::lock_guard<std::mutex> hold(lock_);
    lines_.push_back(line);
    heard_.notify_all();
  }
  std::vector<std::string> Lines() {
    std::lock_guard<std::mutex> hold(lock_);
    return lines_;
  }
  bool WaitFor(const std::string& line) {
    std::unique_lock<std::mutex> hold(lock_);
    return heard_.wait_for(hold, std::chrono::seconds(10), [&] {
      for (const std::string& l : lines_)
        if (l == line) return true;
      return false;
    });
  }
  void Clear() {
    std::lock_guard<std::mutex> hold(lock_);
    lines_.clear();
  }

 private:
  std::mutex lock_;
  std::condition_variable heard_;
  std::vector<std::string> lines_;
};

RoomTestLog roomTestLog;

std::string RoomTestName(const ZoketRoom* room) { return static_cast<const char*>(ZoketRoomGetUserData(room->object)); }

void RoomTestEntered(const ZoketRoom* room, ZoketRoomEnterResult result) {
  roomTestLog.Add(RoomTestName(room) + " entered " + std::to_string(result));
}
void RoomTestExited(const ZoketRoom* room, ZoketRoomExitReason reason) {
  roomTestLog.Add(RoomTestName(room) + " exited " + std::to_string(reason));
}
void RoomTestRoute(const ZoketRoom* room) { roomTestLog.Add(RoomTestName(room) + " route"); }
void RoomTestMediaEnabled(const ZoketRoom* room) { roomTestLog.Add(RoomTestName(room) + " media"); }
void RoomTestMediaFailed(const ZoketRoom* room, ZoketRoomMediaFailReason reason) {
  roomTestLog.Add(RoomTestName(room) + " media failed " + std::to_string(reason));
}
void RoomTestMediaDisabled(const ZoketRoom* room, ZoketRoomMediaDisableReason reason) {
  roomTestLog.Add(RoomTestName(room) + " media disabled " + std::to_string(reason));
}
void RoomTestMaxSources(const ZoketRoom* room, QelUint count) {
  roomTestLog.Add(RoomTestName(room) + " max " + std::to_string(count));
}
void RoomTestSubject(const ZoketRoom* room, const char* subject) {
  roomTestLog.Add(RoomTestName(room) + " subject " + subject);
}
void RoomTestMessage(const ZoketRoom* room, const ZoketParticipant*, const ZoketChatMessage* message) {
  roomTestLog.Add(RoomTestName(room) + " message " + QelStringCStr(&message->userId) + " " +
                  QelStringCStr(&message->body));
}
void RoomTestRead(const ZoketRoom* room, const ZoketParticipant*, QelInt64 messageId) {
  roomTestLog.Add(RoomTestName(room) + " read " + std::to_string(messageId));
}
void RoomTestTyping(const ZoketRoom* room, const ZoketParticipant*, ZoketChatMessageTypingIndication indication) {
  roomTestLog.Add(RoomTestName(room) + " typing " + std::to_string(indication));
}
void RoomTestHistory(const ZoketRoom* room, const QelVector_ZoketChatMessage* messages, QelInt64 size,
                     ZoketRoomSearchResult result) {
  std::string line = RoomTestName(room) + " history " + std::to_string(result) + " " + std::to_string(size);
  for (const ZoketChatMessage* m = messages->begin; m != messages->end; ++m)
    line += std::string(" [") + QelStringCStr(&m->userId) + "|" + QelStringCStr(&m->body) + "]";
  roomTestLog.Add(line);
}
void RoomTestSearch(const ZoketRoom* room, const char* text, const QelVector_ZoketChatMessage* messages,
                    ZoketRoomSearchResult result) {
  std::string line = RoomTestName(room) + " search " + text + " " + std::to_string(result);
  for (const ZoketChatMessage* m = messages->begin; m != messages->end; ++m)
    line += " [" + std::to_string(m->id) + "|" + QelStringCStr(&m->userId) + "|" + QelStringCStr(&m->body) + "|" +
            std::to_string(m->type) + "|" + (m->timestamp == QEL_TIME_INFINITE ? "never" : "known") + "]";
  roomTestLog.Add(line);
}
void RoomTestSetProperties(const ZoketRoom* room, ZoketRoomSetPropertiesResult result) {
  roomTestLog.Add(RoomTestName(room) + " set properties " + std::to_string(result));
}
void RoomTestFavorite(const ZoketRoom* room, QelBool favorite, ZoketRoomSetFavoriteResult result) {
  roomTestLog.Add(RoomTestName(room) + " favorite " + std::to_string(favorite) + " " + std::to_string(result));
}
void RoomTestDeleted(const ZoketRoom* room, ZoketRoomDeleteResult result) {
  roomTestLog.Add(RoomTestName(room) + " deleted " + std::to_string(result));
}

// One signed-in user of the double with its room "r1".
struct RoomTestParty : ZoketScriptedParty {
  RoomTestParty(qel::test::ScriptedConference* conference, const char* name, const char* address)
      : ZoketScriptedParty(conference, address), name(name) {}
  bool MakeRoom(const char* roomId = "r1") {
    if (ZoketRoomConstructFromId(&room, &user, roomId, "token-1", QelAllocatorGetDefault()) == nullptr) return false;
    ZoketRoomSetUserData(room.object, const_cast<char*>(name));
    ZoketRoomRegisterMessageEventListener(room.object, RoomTestMessage, nullptr, RoomTestRead, RoomTestTyping);
    ZoketRoomRegisterSubjectEventListener(room.object, RoomTestSubject);
    ZoketRoomRegisterResourceManagerEventListener(room.object, nullptr, RoomTestMaxSources);
    return true;
  }
  bool Enter() {
    return ZoketRoomEnter(room.object, RoomTestEntered, RoomTestExited) &&
           roomTestLog.WaitFor(std::string(name) + " entered 0");
  }
  bool EnableMedia() {
    return ZoketRoomAcquireMediaRoute(room.object, RoomTestRoute) &&
           roomTestLog.WaitFor(std::string(name) + " route") &&
           ZoketRoomEnableMedia(room.object, RoomTestMediaEnabled, RoomTestMediaFailed, RoomTestMediaDisabled) &&
           roomTestLog.WaitFor(std::string(name) + " media");
  }

  const char* name;
};

class ZoketRoomTest : public ::testing::Test {
 protected:
  void SetUp() override {
    roomTestLog.Clear();
    alice = std::make_unique<RoomTestParty>(&conference, "alice", "alice@example.com");
    bob = std::make_unique<RoomTestParty>(&conference, "bob", "bob@example.com");
    ASSERT_TRUE(alice->MakeRoom());
    ASSERT_TRUE(bob->MakeRoom());
  }
  void TearDown() override {
    bob.reset();
    alice.reset();
  }
  qel::test::ScriptedConference conference;
  std::unique_ptr<RoomTestParty> alice;
  std::unique_ptr<RoomTestParty> bob;
};

TEST_F(ZoketRoomTest, EnterIsRefusedWhileEnteredAndLeaveOnceExited) {
  EXPECT_EQ(ZoketRoomGetState(alice->room.object), ZOKET_ROOMSTATE_Creating);
  EXPECT_STREQ(QelStringCStr(ZoketRoomGetId(alice->room.object)), "r1");
  ASSERT_TRUE(alice->Enter());
  EXPECT_EQ(ZoketRoomGetState(alice->room.object), ZOKET_ROOMSTATE_Entered);
  EXPECT_FALSE(ZoketRoomEnter(alice->room.object, RoomTestEntered, RoomTestExited));
  EXPECT_EQ(conference.Members("r1"), std::vector<std::string>{"alice@example.com"});

  ASSERT_TRUE(ZoketRoomLeave(alice->room.object));
  ASSERT_TRUE(roomTestLog.WaitFor("alice exited 0"));
  EXPECT_EQ(ZoketRoomGetState(alice->room.object), ZOKET_ROOMSTATE_Exited);
  EXPECT_FALSE(ZoketRoomLeave(alice->room.object));
  EXPECT_TRUE(conference.Members("r1").empty());
}

TEST_F(ZoketRoomTest, MediaRequestsTheEngineRefusesAnswerFalseAndKeepTheState) {
  ASSERT_TRUE(alice->Enter());
  // No media was ever enabled: the engine has nothing to disable.
  EXPECT_FALSE(ZoketRoomDisableMedia(alice->room.object));
  EXPECT_EQ(ZoketRoomGetState(alice->room.object), ZOKET_ROOMSTATE_Entered);
  ASSERT_TRUE(ZoketRoomAcquireMediaRoute(alice->room.object, RoomTestRoute));
  ASSERT_TRUE(roomTestLog.WaitFor("alice route"));
  EXPECT_FALSE(ZoketRoomAcquireMediaRoute(alice->room.object, RoomTestRoute));
  EXPECT_EQ(ZoketRoomGetState(alice->room.object), ZOKET_ROOMSTATE_MediaRouteAcquiring);
}

TEST_F(ZoketRoomTest, TheRouteGivesTheRoomsMediaSessionItsOwnVideoAndAudioLines) {
  ASSERT_TRUE(alice->Enter());
  ASSERT_TRUE(alice->EnableMedia());
  QelVector_QelMediaDescription lines{};
  QelVector_QelMediaDescriptionConstructDefault(&lines, QelAllocatorGetDefault());
  ASSERT_TRUE(QelRoomGetMediaDescriptions(&alice->room.object->room, &lines));
  ASSERT_EQ(lines.end - lines.begin, 2);
  EXPECT_EQ(lines.begin[0].mediaType, QEL_MEDIATYPE_Video);
  EXPECT_EQ(lines.begin[1].mediaType, QEL_MEDIATYPE_Audio);
  EXPECT_TRUE(QelMediaDescriptionHasPayloadFormats(&lines.begin[1]));
  QelVector_QelMediaDescriptionDestruct(&lines);
}

TEST_F(ZoketRoomTest, TheApplicationsVideoLimitOutlivesAMediaCycle) {
  ASSERT_TRUE(alice->Enter());
  ASSERT_TRUE(ZoketRoomSetMaxVideoSources(alice->room.object, 5));
  ASSERT_TRUE(alice->EnableMedia());
  EXPECT_EQ(ZoketRoomGetState(alice->room.object), ZOKET_ROOMSTATE_MediaEnabled);
  EXPECT_FALSE(
      ZoketRoomEnableMedia(alice->room.object, RoomTestMediaEnabled, RoomTestMediaFailed, RoomTestMediaDisabled));

  ASSERT_TRUE(ZoketRoomDisableMedia(alice->room.object));
  ASSERT_TRUE(roomTestLog.WaitFor("alice media disabled 0"));
  EXPECT_EQ(ZoketRoomGetState(alice->room.object), ZOKET_ROOMSTATE_MediaDisabled);
  EXPECT_EQ(ZoketRoomGetCurrentMaxVideoSources(alice->room.object), 0u);
  EXPECT_EQ(ZoketRoomGetMaxVideoSources(alice->room.object), 5u);
  EXPECT_TRUE(roomTestLog.WaitFor("alice max 0"));
}

TEST_F(ZoketRoomTest, ChatSubjectReceiptsAndTypingReachTheOtherMember) {
  ASSERT_TRUE(alice->Enter());
  ASSERT_TRUE(bob->Enter());
  ASSERT_TRUE(ZoketRoomSendMessage(alice->room.object, "hello bob"));
  ASSERT_TRUE(roomTestLog.WaitFor("bob message alice@example.com hello bob"));
  ASSERT_TRUE(ZoketRoomSendMessageAcknowledged(bob->room.object, 1));
  ASSERT_TRUE(roomTestLog.WaitFor("alice read 1"));
  // Indications outside the table go out as None.
  ASSERT_TRUE(ZoketRoomSendMessageTypingIndication(bob->room.object, ZOKET_CHATMESSAGETYPINGINDICATION_Composing));
  ASSERT_TRUE(ZoketRoomSendMessageTypingIndication(bob->room.object, 7));
  ASSERT_TRUE(roomTestLog.WaitFor("alice typing 1"));
  ASSERT_TRUE(roomTestLog.WaitFor("alice typing 5"));
  ASSERT_TRUE(ZoketRoomSetSubject(alice->room.object, "plans"));
  EXPECT_TRUE(roomTestLog.WaitFor("alice subject plans"));
  EXPECT_TRUE(roomTestLog.WaitFor("bob subject plans"));

  // Nothing reaches a listener once it is unregistered.
  ZoketRoomUnregisterMessageEventListener(bob->room.object);
  ASSERT_TRUE(ZoketRoomSendMessage(alice->room.object, "anyone?"));
  for (const std::string& line : roomTestLog.Lines()) EXPECT_EQ(line.find("anyone?"), std::string::npos) << line;
}

TEST_F(ZoketRoomTest, HistoryEntriesAreEachTheirOwn) {
  ASSERT_TRUE(alice->Enter());
  ASSERT_TRUE(bob->Enter());
  ASSERT_TRUE(ZoketRoomSendMessage(alice->room.object, "one"));
  ASSERT_TRUE(ZoketRoomSendMessage(bob->room.object, "two"));
  ASSERT_TRUE(ZoketRoomSendMessage(alice->room.object, "three"));
  ASSERT_TRUE(ZoketRoomGetHistory(bob->room.object, 2, RoomTestHistory));
  EXPECT_TRUE(roomTestLog.WaitFor("bob history 0 2 [r1/bob@example.com|two] [r1/alice@example.com|three]"));
  ASSERT_TRUE(ZoketRoomGetHistoryByTime(bob->room.object, 1797000000000000000, 1, 0, RoomTestHistory));
  EXPECT_TRUE(roomTestLog.WaitFor("bob history 0 1 [r1/alice@example.com|three]"));
  const std::vector<std::string> calls = bob->scripted.Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "room.getHistory 1 1797000000000000000 1 0"), calls.end());
  ASSERT_TRUE(ZoketRoomGetHistoryById(bob->room.object, 1, 5, 0, RoomTestHistory));
  EXPECT_TRUE(roomTestLog.WaitFor("bob history 0 1 [r1/alice@example.com|one]"));
}

TEST_F(ZoketRoomTest, PropertyFavouriteAndDeleteAnswersReachTheirCallbacks) {
  ASSERT_TRUE(alice->Enter());
  ZoketRoomProperties properties{};
  ASSERT_NE(ZoketRoomPropertiesConstructDefault(&properties, QelAllocatorGetDefault()), nullptr);
  ASSERT_TRUE(ZoketRoomSetRoomProperties(alice->room.object, &properties, RoomTestSetProperties));
  alice->scripted.CompletePropertyRequests(2);
  EXPECT_TRUE(roomTestLog.WaitFor("alice set properties 2"));
  ZoketRoomPropertiesDestruct(&properties);
  ASSERT_TRUE(ZoketRoomSetFavorite(alice->room.object, true, RoomTestFavorite));
  EXPECT_TRUE(roomTestLog.WaitFor("alice favorite 1 0"));
  ASSERT_TRUE(ZoketRoomDelete(alice->room.object, RoomTestDeleted));
  EXPECT_TRUE(roomTestLog.WaitFor("alice deleted 0"));
}

TEST_F(ZoketRoomTest, InvitationsFollowTheRoomType) {
  EXPECT_FALSE(ZoketRoomInvite(alice->room.object, "carol@example.com", "join"));
  EXPECT_FALSE(ZoketRoomInviteAll(alice->room.object, "join"));
  ZoketRoomSetType(alice->room.object, ZOKET_ROOMTYPE_Topic);
  EXPECT_TRUE(ZoketRoomInvite(alice->room.object, "carol@example.com", "join"));
  ZoketRoomSetType(alice->room.object, ZOKET_ROOMTYPE_Conversation);
  QelVector_QelString members{};
  QelVector_QelStringConstructDefault(&members, QelAllocatorGetDefault());
  for (const char* member : {"dave@example.com", "erin@example.com"})
    QelVector_QelStringAppendCStr(&members, member, false);
  ASSERT_TRUE(ZoketRoomSetConversationMembers(alice->room.object, &members));
  QelVector_QelStringDestruct(&members);
  EXPECT_TRUE(ZoketRoomInviteAll(alice->room.object, "hi"));
  std::vector<std::string> invites;
  for (const std::string& call : alice->scripted.Calls())
    if (call.rfind("room.invite", 0) == 0) invites.push_back(call);
  EXPECT_EQ(invites, (std::vector<std::string>{"room.invite carol@example.com join", "room.invite dave@example.com hi",
                                               "room.invite erin@example.com hi"}));
}

struct MessageQueryCase {
  const char* text;
  std::vector<std::string> words;
};

TEST(ZoketRoomMessageSearchQueryTest, TextsSplitAtEverySingleBlankUnlessNothingFollows) {
  const MessageQueryCase cases[] = {
      {"lunch", {"lunch"}},   {"lunch plans", {"lunch", "plans"}}, {"lunch  plans", {"lunch", "", "plans"}},
      {"lunch ", {"lunch "}}, {"lunch   ", {"lunch   "}},          {"", {""}},
  };
  for (const MessageQueryCase& c : cases) {
    const ZoketUserSearchNode node = ZoketRoomMessageSearchQuery(c.text);
    std::vector<std::string> words;
    for (const ZoketUserSearchTerm& term : node.terms) {
      EXPECT_EQ(term.name, "message") << c.text;
      words.push_back(term.value);
    }
    EXPECT_TRUE(node.all) << c.text;
    EXPECT_EQ(words, c.words) << '"' << c.text << '"';
  }
}

TEST(ZoketRoomMessageSearchQueryTest, ServiceStatusesMapToTheRoomsResults) {
  const std::pair<QelInt, ZoketRoomSearchResult> cases[] = {
      {0, ZOKET_ROOMSEARCHRESULT_OK},
      {1, ZOKET_ROOMSEARCHRESULT_NoRecords},
      {2, ZOKET_ROOMSEARCHRESULT_MiscLocalError},
      {3, ZOKET_ROOMSEARCHRESULT_MiscRemoteError},
      {4, ZOKET_ROOMSEARCHRESULT_NoResponse},
      {9, ZOKET_ROOMSEARCHRESULT_MiscRemoteError},
  };
  for (const auto& [status, result] : cases) EXPECT_EQ(ZoketRoomMessageSearchStatus(status), result) << status;
}

TEST_F(ZoketRoomTest, MessageSearchAsksTheRoomAndEachFoundMessageStandsAlone) {
  std::vector<std::string> asked;
  QelInt status = 0;
  alice->scripted.SetRoomSearchAnswer([&](const QelRoomSearchRequest* request) {
    std::string line = QelStringCStr(&request->service);
    for (const QelSharedPtr_QelSearchResultField* f = request->resultFields.begin; f != request->resultFields.end; ++f)
      line +=
          std::string(" ") + QelStringCStr(QelSearchResultFieldAttributesGetName(QelSearchResultFieldGetAttributes(f)));
    asked.push_back(line);
    QelSearchResult result;
    // The third record names neither sender nor time: neither comes from the
    // record before it.
    qel::test::MakeSearchResult(&result,
                                {{{"messageId", {"7"}},
                                  {"userId", {"bob@example.com"}},
                                  {"message", {"lunch at one"}},
                                  {"type", {"0"}},
                                  {"time", {"2026-01-02T03:04:05Z"}}},
                                 {{"messageId", {"8"}}, {"userId", {"bob@example.com"}}, {"message", {""}}},
                                 {{"messageId", {"9"}}, {"message", {"lunch moved"}}, {"type", {"2"}}}},
                                3, status, QelAllocatorGetDefault());
    request->callback(request, &result, request->userData);
    QelSearchResultDestruct(&result);
  });
  EXPECT_FALSE(ZoketRoomMessageSearch(alice->room.object, nullptr, 0, 10, RoomTestSearch));
  ASSERT_TRUE(ZoketRoomMessageSearch(alice->room.object, "lunch", 0, 10, RoomTestSearch));
  EXPECT_TRUE(
      roomTestLog.WaitFor("alice search lunch 0 [7|bob@example.com|lunch at one|0|known] [9||lunch moved|2|never]"));
  status = 4;
  ASSERT_TRUE(ZoketRoomMessageSearch(alice->room.object, "lunch", 0, 10, RoomTestSearch));
  EXPECT_TRUE(roomTestLog.WaitFor("alice search lunch 2"));
  EXPECT_EQ(asked, std::vector<std::string>(2, "r1 messageId occupantId resourceId userId message type time"));
}

// Route settings as a conference service sends them: each key with a text,
// an int or a bool, and the TURN servers.
struct RouteSettingsCase {
  const char* name;
  std::vector<std::pair<std::string, std::string>> texts;
  std::vector<std::pair<std::string, QelInt>> ints;
  std::vector<std::pair<std::string, QelBool>> flags;
  bool proxy;  // whether the room ends with a conference-server proxy
};

void RouteSettingsFill(const RouteSettingsCase& c, const std::vector<std::string>& turn, QelMediaReflector* reflector) {
  // The double keeps its copy past the library's stop.
  QelAllocator* allocator = QelMallocAllocatorGetDefault();
  ASSERT_NE(QelMediaReflectorConstructFromParts(reflector, "reflector-1", "conference-1", allocator), nullptr);
  for (const auto& [key, text] : c.texts)
    QelPropertiesSetStringCStr(&reflector->properties, key.c_str(), text.c_str(), 1);
  for (const auto& [key, value] : c.ints) QelPropertiesSetInt(&reflector->properties, key.c_str(), value, 1);
  for (const auto& [key, value] : c.flags) QelPropertiesSetBool(&reflector->properties, key.c_str(), value, 1);
  QelVector_QelPropertyValue servers{};
  QelVector_QelPropertyValueConstructDefault(&servers, allocator);
  for (const std::string& server : turn) {
    QelPropertyValue value{};
    QelPropertyValueConstructStringCStr(&value, server.c_str(), 1, allocator);
    QelVector_QelPropertyValuePushBack(&servers, &value);
    QelPropertyValueDestruct(&value);
  }
  QelPropertiesSetVector(&reflector->properties, "turn", &servers, 1);
  QelVector_QelPropertyValueDestruct(&servers);
}

TEST_F(ZoketRoomTest, TheRoutesSettingsGiveTheRoomItsProxiesAndTurnServers) {
  const std::vector<std::pair<std::string, std::string>> proxyAt = {{"PROXY_ADDR", "127.0.0.1"}};
  const std::vector<std::pair<std::string, std::string>> webProxyAt = {
      {"PROXY_ADDR", "127.0.0.1"}, {"WEBPROXY_ADDR", "127.0.0.1"}, {"WEBPROXY_AUTH", "me:secret"}};
  const RouteSettingsCase cases[] = {
      {"whole proxy", proxyAt, {{"PROXY_PORT", 4443}}, {{"PROXY_ONTLS", false}}, true},
      {"proxy without flags", proxyAt, {{"PROXY_PORT", 4443}}, {}, false},
      // The proxy's own TLS 1.2 key; its TLS flag stays the web proxy's.
      {"proxy over a web proxy",
       webProxyAt,
       {{"PROXY_PORT", 4443}, {"WEBPROXY_PORT", 3128}},
       {{"WEBPROXY_ONTLS", false}, {"PROXY_ONTLS12", false}},
       true},
      {"port beyond the range", proxyAt, {{"PROXY_PORT", 70000}}, {{"PROXY_ONTLS", false}}, false},
      {"port as text", {{"PROXY_ADDR", "127.0.0.1"}, {"PROXY_PORT", "4443"}}, {}, {{"PROXY_ONTLS", false}}, false},
  };
  const std::vector<std::string> turn = {"turn:127.0.0.1:3478?transport=udp"};
  ZoketTransport transport{};
  ASSERT_NE(ZoketClientGetTransport(&transport), nullptr);
  int index = 0;
  for (const RouteSettingsCase& c : cases) {
    SCOPED_TRACE(c.name);
    QelMediaReflector reflector{};
    RouteSettingsFill(c, turn, &reflector);
    alice->scripted.SetMediaReflector(&reflector);
    QelMediaReflectorDestruct(&reflector);
    const std::string roomId = "route" + std::to_string(index++);
    ZoketRoom room{};
    ASSERT_NE(ZoketRoomConstructFromId(&room, &alice->user, roomId.c_str(), nullptr, QelAllocatorGetDefault()),
              nullptr);
    ZoketRoomSetUserData(room.object, const_cast<char*>("carol"));
    ASSERT_TRUE(ZoketRoomEnter(room.object, RoomTestEntered, RoomTestExited));
    ASSERT_TRUE(roomTestLog.WaitFor("carol entered 0"));
    ASSERT_TRUE(ZoketRoomAcquireMediaRoute(room.object, RoomTestRoute));
    ASSERT_TRUE(roomTestLog.WaitFor("carol route"));
    EXPECT_EQ(ZoketRoomGetProxyTransport(room.object) != nullptr, c.proxy);
    QelVector_QelString servers{};
    QelVector_QelStringConstructDefault(&servers, QelAllocatorGetDefault());
    ASSERT_TRUE(ZoketRoomGetTurnServers(room.object, &servers));
    ASSERT_EQ(servers.end - servers.begin, 1);
    EXPECT_STREQ(QelStringCStr(servers.begin), turn[0].c_str());
    QelVector_QelStringDestruct(&servers);
    QelTransport* turnTransport = ZoketTransportGetTurnTransport(transport.object, turn[0].c_str());
    EXPECT_NE(turnTransport, nullptr);
    // The room's descriptions end with the proxy's address, when there is a
    // proxy, and the TURN transport's.
    {
      qel::MutexLock hold(&room.object->stateLock);
      ASSERT_EQ(room.object->mediaDescriptions.end - room.object->mediaDescriptions.begin, 2);
      const QelVector_QelTransportAddress* a = &room.object->mediaDescriptions.begin[0].components.begin[0].addresses;
      ASSERT_GE(a->end - a->begin, c.proxy ? 2 : 1);
      EXPECT_EQ(a->end[-1].plugIn, turnTransport);
      if (c.proxy)
        EXPECT_EQ(a->end[-2].plugIn, QelCsZoketProxyUdpTransportGetBase(ZoketRoomGetProxyTransport(room.object)));
    }
    ZoketRoomLeave(room.object);
    ZoketRoomDestruct(&room);
    roomTestLog.Clear();
  }
  alice->scripted.SetMediaReflector(nullptr);
  ZoketTransportDestruct(&transport);
}

TEST_F(ZoketRoomTest, ANewWebProxyTakesTheProxyOverTheOldOneWithIt) {
  // The first route has a proxy over a web proxy; the next names a new web
  // proxy and no proxy: the old proxy must not outlive its carrier.
  const RouteSettingsCase both = {
      "both",
      {{"PROXY_ADDR", "127.0.0.1"}, {"WEBPROXY_ADDR", "127.0.0.1"}, {"WEBPROXY_AUTH", "me:secret"}},
      {{"PROXY_PORT", 4443}, {"WEBPROXY_PORT", 3128}},
      {{"WEBPROXY_ONTLS", false}, {"PROXY_ONTLS", false}},
      true};
  const RouteSettingsCase webOnly = {"web proxy only",
                                     {{"WEBPROXY_ADDR", "127.0.0.2"}, {"WEBPROXY_AUTH", "me:secret"}},
                                     {{"WEBPROXY_PORT", 3128}},
                                     {{"WEBPROXY_ONTLS", false}},
                                     false};
  QelMediaReflector first{}, second{};
  RouteSettingsFill(both, {}, &first);
  RouteSettingsFill(webOnly, {}, &second);
  ZoketRoomApplyRouteSettings_(alice->room.object, &first);
  EXPECT_NE(ZoketRoomGetProxyTransport(alice->room.object), nullptr);
  ZoketRoomApplyRouteSettings_(alice->room.object, &second);
  EXPECT_EQ(ZoketRoomGetProxyTransport(alice->room.object), nullptr);
  QelMediaReflectorDestruct(&second);
  QelMediaReflectorDestruct(&first);
}

}  // namespace
