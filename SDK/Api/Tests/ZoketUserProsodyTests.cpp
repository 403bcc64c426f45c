// The user's log-in through the library's own XMPP service against a prosody
// server of the test's own: over XMPP on direct TLS and over secure
// WebSockets, each with the server's certificate as the only authority.
#include "Api/Private/ZoketUserImpl.h"
#include "Api/ZoketApi.h"
#include "Api/ZoketRoom.h"
#include "Support/QelProsodyFixture.h"
#include "Support/QelRequirePeer.h"
#include "Support/QelTestAllocators.h"
#include "Support/QelXmppRawClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct ProsodyUserHeard {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> events;
};
ProsodyUserHeard prosodyUserHeard;

void ProsodyUserNote(std::string event) {
  std::lock_guard<std::mutex> hold(prosodyUserHeard.lock);
  prosodyUserHeard.events.push_back(std::move(event));
  prosodyUserHeard.changed.notify_all();
}

void ProsodyUserLogin(const ZoketUser*, ZoketUserLoginResult result, QelBool secure) {
  ProsodyUserNote("login " + std::to_string(result) + (secure ? " secure" : ""));
}
void ProsodyUserLogout(const ZoketUser*, ZoketUserLogoutReason reason) {
  ProsodyUserNote("logout " + std::to_string(reason));
}

std::vector<std::string> ProsodyUserWait(std::size_t count) {
  std::unique_lock<std::mutex> hold(prosodyUserHeard.lock);
  prosodyUserHeard.changed.wait_for(hold, std::chrono::seconds(20),
                                    [&] { return prosodyUserHeard.events.size() >= count; });
  return prosodyUserHeard.events;
}

template <class Done>
void ProsodyUserWaitUntil(Done done) {
  for (int waits = 0; waits < 1000 && !done(); ++waits) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

std::size_t ProsodyUserCount(const std::string& text, const std::string& line) {
  std::size_t count = 0;
  for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
  return count;
}

// A port nothing listens on at the moment.
unsigned ProsodyUserFreePort() {
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  unsigned port = 0;
  if (probe >= 0 && bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  if (probe >= 0) close(probe);
  return port;
}

// Prosody with alice (and whoever else `users` names) registered, and a user
// of the library ready to log in as alice.
class ZoketUserProsodyFixture : public ::testing::Test {
 protected:
  void StartProsody(bool webSocket, const std::vector<std::string>& settings = {},
                    const std::vector<std::string>& users = {"alice"}) {
    QEL_REQUIRE_PEER(qel::test::ProsodyFixture::kProgram);
    prosody = std::make_unique<qel::test::ProsodyFixture>(QEL_API_WORK_DIR);
    qel::test::ProsodyOptions options;
    options.websocket = webSocket;
    options.pluginFolder = QEL_PROSODY_TEST_MODULES;
    // The path the user's service asks for, and a port of direct TLS for the
    // "xmpp" service type, whose agent address is a TLS one.
    directTlsPort = ProsodyUserFreePort();
    ASSERT_NE(directTlsPort, 0u);
    options.settings = {"http_paths = { websocket = \"/ws-xmpp\" }",
                        "c2s_direct_tls_ports = { " + std::to_string(directTlsPort) + " }",
                        // The client names no server in its handshake.
                        "c2s_direct_tls_ssl = { certificate = \"" + prosody->folder() + "/certificate.pem\", key = \"" +
                            prosody->folder() + "/key.pem\" }"};
    options.settings.insert(options.settings.end(), settings.begin(), settings.end());
    ASSERT_TRUE(prosody->Configure(options)) << prosody->Log();
    for (const std::string& name : users) ASSERT_TRUE(prosody->Register(name, "secret")) << prosody->Log();
    ASSERT_TRUE(prosody->Start()) << prosody->Log();
    {
      std::lock_guard<std::mutex> hold(prosodyUserHeard.lock);
      prosodyUserHeard.events.clear();
    }
    ASSERT_NE(ZoketEndpointConstruct(&endpoint, nullptr, ZOKET_LOCALRENDERERVIEWSTYLE_Default, 8, nullptr, nullptr,
                                     nullptr, allocator),
              nullptr);
    // Another location is known, so a secure WebSocket log-in binds at once.
    ZoketEndpointSetLocation(endpoint.object, 1, 2);
    ASSERT_NE(ZoketUserConstruct(&user, &endpoint, allocator), nullptr);
    const std::string authority = prosody->folder() + "/certificate.pem";
    ZoketUserSetCA(user.object, nullptr, authority.c_str(), nullptr);
  }
  void TearDown() override {
    if (user.ref != nullptr) {
      // The technology's stop runs on the endpoint's worker; the user and
      // its connection are gone before the library stops.
      QelWeakPtr_ZoketUserImpl weak;
      QelWeakPtr_ZoketUserImplConstructFromSharedPtr(&weak, &user);
      ZoketUserDestruct(&user);
      ProsodyUserWaitUntil([&] {
        ZoketUser strong{};
        if (ZoketUserConstructFromWeakPtr(&strong, &weak) == nullptr) return true;
        ZoketUserDestruct(&strong);
        return false;
      });
      QelWeakPtr_ZoketUserImplDestruct(&weak);
    }
    // Every connection the server saw is closed before the library stops:
    // stopping it with a connection still open is not safe yet.
    if (prosody != nullptr) {
      ProsodyUserWaitUntil([&] {
        const std::string log = prosody->Log();
        return ProsodyUserCount(log, "Client connected") == ProsodyUserCount(log, "Client disconnected");
      });
    }
    if (endpoint.ref != nullptr) ZoketEndpointDestruct(&endpoint);
    ProsodyUserWaitUntil([&] { return allocator.liveBlocks() == 0; });
  }

  std::unique_ptr<qel::test::ProsodyFixture> prosody;
  unsigned directTlsPort = 0;
  qel::test::CountingAllocator allocator;
  ZoketEndpoint endpoint{};
  ZoketUser user{};
};

class ZoketUserProsodyTest : public ZoketUserProsodyFixture, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override { StartProsody(GetParam()); }
};

TEST_P(ZoketUserProsodyTest, LogsInAndOut) {
  const bool webSocket = GetParam();
  const unsigned port = webSocket ? prosody->httpsPort() : directTlsPort;
  ASSERT_TRUE(ZoketUserLogin(user.object, "alice@localhost", "secret", "localhost", port, webSocket ? "wss" : "xmpp",
                             ProsodyUserLogin, ProsodyUserLogout, nullptr, nullptr, nullptr));
  EXPECT_EQ(ProsodyUserWait(1), std::vector<std::string>{"login 0 secure"}) << prosody->Log();
  EXPECT_EQ(ZoketUserGetState(user.object), ZOKET_USERSTATE_LoggedIn);
  ASSERT_TRUE(ZoketUserLogout(user.object));
  // The service may end the stream itself while it closes (reported as
  // Terminated); either way the log-out reaches the page and the user is idle.
  const std::vector<std::string> heard = ProsodyUserWait(2);
  ASSERT_EQ(heard.size(), 2u) << prosody->Log();
  EXPECT_TRUE(heard[1] == "logout 0" || heard[1] == "logout 4") << heard[1];
  EXPECT_EQ(ZoketUserGetState(user.object), ZOKET_USERSTATE_Idle);
}

// The room the last creation handed to the page, kept by the test.
ZoketRoom prosodyUserRoom{};

void ProsodyUserRoomCreated(const ZoketUser*, const ZoketRoom* room, ZoketUserRoomCreateResult result,
                            const char* token) {
  if (room != nullptr && prosodyUserRoom.ref == nullptr) ZoketRoomConstructCopy(&prosodyUserRoom, room);
  ProsodyUserNote("created " + std::to_string(result) + " " + token);
}
void ProsodyUserRoomEntered(const ZoketRoom*, ZoketRoomEnterResult result) {
  ProsodyUserNote("entered " + std::to_string(result));
}
void ProsodyUserRoomExited(const ZoketRoom*, ZoketRoomExitReason reason) {
  ProsodyUserNote("exited " + std::to_string(reason));
}

// Prosody's room service gives unique room names; it announces itself as a
// multimedia conference, as the product's does.
class ZoketUserProsodyRoomTest : public ZoketUserProsodyFixture {
 protected:
  void SetUp() override {
    StartProsody(false,
                 {"c2s_require_encryption = false", "allow_unencrypted_plain_auth = true",
                  "Component \"conference.localhost\" \"muc\"",
                  "  modules_enabled = { \"muc_unique\", \"qel_test_roomservice\" }"},
                 {"alice", "bob"});
  }
  void TearDown() override {
    if (prosodyUserRoom.ref != nullptr) {
      ZoketRoomTerminate(prosodyUserRoom.object);
      ZoketRoomDestruct(&prosodyUserRoom);
      prosodyUserRoom = {};
    }
    ZoketUserProsodyFixture::TearDown();
  }
  // Bob asks `room` with `query` until the answer is `done` (a room we
  // configure takes its settings a moment after our entry is reported), at
  // most some twenty times; the last answer.
  template <class Done>
  std::string AskAsBob(const std::string& room, const std::string& query, Done done) {
    qel::test::XmppRawClient bob(prosody->clientPort());
    if (!bob.LogIn("bob", "secret", "pc")) return "bob could not log in";
    std::string answer;
    for (int tries = 0; tries < 20; ++tries) {
      if (!bob.Send("<iq type='get' id='ask' to='" + room + "'>" + query + "</iq>")) return "bob could not ask";
      answer = bob.Until("</iq>");
      if (done(answer)) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return answer;
  }
  // What bob learns of `room` from the room itself.
  std::string RoomInformation(const std::string& room) {
    return AskAsBob(room, "<query xmlns='http://jabber.org/protocol/disco#info'/>",
                    [](const std::string&) { return true; });
  }
  void LogIn() {
    ASSERT_TRUE(ZoketUserLogin(user.object, "alice@localhost", "secret", "localhost", directTlsPort, "xmpp",
                               ProsodyUserLogin, ProsodyUserLogout, nullptr, nullptr, nullptr));
    ASSERT_EQ(ProsodyUserWait(1), std::vector<std::string>{"login 0 secure"}) << prosody->Log();
    ProsodyUserWaitUntil([&] { return user.object->conferenceServiceKnown.load(); });
    ASSERT_TRUE(user.object->conferenceServiceKnown.load()) << prosody->Log();
  }
  // Out of the room the page entered (the fourth event), then logged out.
  void LeaveAndLogOut() {
    ASSERT_TRUE(ZoketRoomLeave(prosodyUserRoom.object));
    ASSERT_EQ(ProsodyUserWait(4).back(), "exited 0") << prosody->Log();
    ASSERT_TRUE(ZoketUserLogout(user.object));
    ProsodyUserWait(5);
  }
  // The id of the room just reported, checked to be one the service named.
  std::string ServiceNamedId() {
    const std::string id = QelStringCStr(ZoketRoomGetId(prosodyUserRoom.object));
    const std::size_t at = id.find('@');
    EXPECT_NE(at, std::string::npos) << id;
    EXPECT_GT(at, 0u) << id;
    EXPECT_EQ(id.substr(at == std::string::npos ? id.size() : at), "@conference.localhost");
    return id;
  }
};

// A topic room made through the user on a real room service: the service
// names it, it carries the page's name and description and is public, and
// it keeps them once the page enters it (a room nobody is in goes, and our
// entry makes it anew).
TEST_F(ZoketUserProsodyRoomTest, ATopicRoomIsNamedByTheServiceAndKeepsItsProperties) {
  ASSERT_NO_FATAL_FAILURE(LogIn());

  QelString token;
  QelStringConstructCStr(&token, "topic", allocator);
  ASSERT_TRUE(ZoketUserCreateTopicRoom(user.object, "Team talk", "Every Monday", &token, ProsodyUserRoomCreated));
  QelStringDestruct(&token);
  ASSERT_EQ(ProsodyUserWait(2).back(), "created 0 topic") << prosody->Log();
  ASSERT_NE(prosodyUserRoom.ref, nullptr);
  EXPECT_EQ(ZoketRoomGetType(prosodyUserRoom.object), ZOKET_ROOMTYPE_Topic);
  const std::string id = ServiceNamedId();

  ASSERT_TRUE(ZoketRoomEnter(prosodyUserRoom.object, ProsodyUserRoomEntered, ProsodyUserRoomExited));
  ASSERT_EQ(ProsodyUserWait(3).back(), "entered 0") << prosody->Log();
  const std::string information = RoomInformation(id);
  EXPECT_NE(information.find("name='Team talk'"), std::string::npos) << information;
  EXPECT_NE(information.find("<value>Every Monday</value>"), std::string::npos) << information;
  EXPECT_NE(information.find("var='muc_public'"), std::string::npos) << information;

  LeaveAndLogOut();
}

// A conversation room made on a real room service (as the user makes one
// when the directory knows none for its members): the service names it, and
// once the page enters it only members enter, it is hidden, and both
// members own it, as bob, asking for its owners, learns.
TEST_F(ZoketUserProsodyRoomTest, AConversationRoomIsNamedByTheServiceAndOwnedByItsMembers) {
  ASSERT_NO_FATAL_FAILURE(LogIn());
  QelVector_QelString members;
  QelVector_QelStringConstructDefault(&members, allocator);
  for (const char* member : {"bob@localhost", "alice@localhost"})
    QelVector_QelStringAppendCStr(&members, member, false);
  user.object->onRoomCreated.store(ProsodyUserRoomCreated);
  {
    // As the user's own requests do: the report waits for the room object.
    qel::MutexLock hold(&user.object->servicesLock);
    ZoketRoomConstructConversation(&prosodyUserRoom, &user, &members, "conversation", allocator);
  }
  QelVector_QelStringDestruct(&members);
  ASSERT_NE(prosodyUserRoom.ref, nullptr);
  ASSERT_EQ(ProsodyUserWait(2).back(), "created 0 conversation") << prosody->Log();
  EXPECT_EQ(ZoketRoomGetType(prosodyUserRoom.object), ZOKET_ROOMTYPE_Conversation);
  const std::string id = ServiceNamedId();

  ASSERT_TRUE(ZoketRoomEnter(prosodyUserRoom.object, ProsodyUserRoomEntered, ProsodyUserRoomExited));
  ASSERT_EQ(ProsodyUserWait(3).back(), "entered 0") << prosody->Log();
  const std::string owners =
      AskAsBob(id, "<query xmlns='http://jabber.org/protocol/muc#admin'><item affiliation='owner'/></query>",
               [](const std::string& answer) { return answer.find("jid='bob@localhost'") != std::string::npos; });
  EXPECT_NE(owners.find("type='result'"), std::string::npos) << owners;
  EXPECT_NE(owners.find("jid='alice@localhost'"), std::string::npos) << owners;
  EXPECT_NE(owners.find("jid='bob@localhost'"), std::string::npos) << owners;
  const std::string information = RoomInformation(id);
  EXPECT_NE(information.find("var='muc_membersonly'"), std::string::npos) << information;
  EXPECT_NE(information.find("var='muc_hidden'"), std::string::npos) << information;
  EXPECT_EQ(information.find("var='muc_public'"), std::string::npos) << information;

  LeaveAndLogOut();
}

INSTANTIATE_TEST_SUITE_P(Transports, ZoketUserProsodyTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "SecureWebSocket" : "XmppDirectTls";
                         });

}  // namespace
