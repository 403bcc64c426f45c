// The user against the scripted technology table: the five log-in forms, the
// choice of technology and port, log-in outcomes and their callbacks,
// connection states, log-out and the stop of the technology, and the roster.
#include "Api/Private/ZoketUserImpl.h"
#include "Api/Tests/ZoketScriptedParty.h"
#include "Api/ZoketApi.h"
#include "Api/ZoketRoom.h"
#include "Client/Model/QelContact.h"
#include "Support/QelScriptedUserServices.h"
#include "Support/QelTestAllocators.h"
#include "Utils/QelBase64.h"
#include "Utils/QelLocation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using qel::test::ScriptedUser;

// What the page would have heard, as "event value...", in order.
struct UserTestEvents {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> events;

  void Add(std::string event) {
    std::lock_guard<std::mutex> hold(lock);
    events.push_back(std::move(event));
    changed.notify_all();
  }
  std::vector<std::string> Take() {
    std::lock_guard<std::mutex> hold(lock);
    return std::move(events);
  }
  bool WaitFor(std::size_t count) {
    std::unique_lock<std::mutex> hold(lock);
    return changed.wait_for(hold, std::chrono::seconds(10), [&] { return events.size() >= count; });
  }
};

UserTestEvents userTestEvents;

void UserTestLoginComplete(const ZoketUser*, ZoketUserLoginResult result, QelBool secure) {
  userTestEvents.Add("login " + std::to_string(result) + (secure ? " secure" : ""));
}
void UserTestLoggedOut(const ZoketUser*, ZoketUserLogoutReason reason) {
  userTestEvents.Add("logout " + std::to_string(reason));
}
void UserTestStatus(const ZoketUser*, ZoketUserConnectionStatusChangedReason reason) {
  userTestEvents.Add("status " + std::to_string(reason));
}
void UserTestToken(const ZoketUser*, const char* token, ZoketUserTokenType type) {
  userTestEvents.Add("token " + std::string(token) + " " + std::to_string(type));
}
void UserTestProxy(const ZoketUser*) { userTestEvents.Add("proxy"); }
void UserTestSelf(const ZoketUser*, const ZoketContact* contact) {
  userTestEvents.Add("self " + std::string(QelStringCStr(&contact->id)));
}
void UserTestContact(const ZoketUser*, const ZoketContact* contact) {
  userTestEvents.Add("contact " + std::string(QelStringCStr(&contact->id)));
}
void UserTestRemoved(const ZoketUser*, const char* id) { userTestEvents.Add("removed " + std::string(id)); }
void UserTestRoomCreated(const ZoketUser*, const ZoketRoom* room, ZoketUserRoomCreateResult result, const char* token) {
  userTestEvents.Add("room " + std::to_string(result) + " " + std::string(token) +
                     (room != nullptr ? " " + std::string(QelStringCStr(ZoketRoomGetId(room->object))) : ""));
}
void UserTestGetContact(const ZoketUser*, const ZoketContact* contact, ZoketUserGetContactResult result) {
  userTestEvents.Add("got " + std::string(QelStringCStr(&contact->id)) + " " + std::to_string(result));
}

std::string UserTestToken(const std::string& userId) {
  const std::string bytes = std::string("t\0", 2) + userId + std::string("\0", 1) + "1";
  std::string text(QelBase64EncodedLength(bytes.size()) + 1, '\0');
  text.resize(QelBase64Encode(bytes.data(), bytes.size(), text.data(), false));
  return text;
}

class ZoketUserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ZoketScriptedUserSetUp(&endpoint, &user, allocator);
    if (HasFatalFailure()) return;
    qel::test::ScriptedUserServicesReset();
    userTestEvents.Take();
  }
  void TearDown() override {
    Finish();
    ZoketUserSetServiceFactory(nullptr);
    qel::test::ScriptedUserServicesReset();
    allocator.ExpectNoLeaks();
  }

  // Lets the user and the endpoint go; the endpoint waits for its worker,
  // where the technology's stop runs.
  void Finish() {
    if (user.ref != nullptr) {
      // A job on the worker may hold the user a moment longer; the user
      // must be gone before the endpoint's last use is dropped here.
      QelWeakPtr_ZoketUserImpl weak;
      QelWeakPtr_ZoketUserImplConstructFromSharedPtr(&weak, &user);
      ZoketUserDestruct(&user);
      for (int waits = 0; waits < 1000; ++waits) {
        ZoketUser strong{};
        if (ZoketUserConstructFromWeakPtr(&strong, &weak) == nullptr) break;
        ZoketUserDestruct(&strong);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      QelWeakPtr_ZoketUserImplDestruct(&weak);
    }
    if (endpoint.ref != nullptr) ZoketEndpointDestruct(&endpoint);
    user = {};
    endpoint = {};
    // When the worker let the user go, the endpoint goes on the worker too.
    for (int waits = 0; waits < 1000 && allocator.liveBlocks() != 0; ++waits) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  QelBool Login(const char* name, const char* password, const char* serviceType, QelUint port = 0) {
    return ZoketUserLogin(user.object, name, password, "127.0.0.1", port, serviceType, UserTestLoginComplete,
                          UserTestLoggedOut, UserTestStatus, UserTestToken, UserTestProxy);
  }
  std::string Id() { return QelStringCStr(ZoketUserGetId(user.object)); }
  // Raises a login-listener slot of the service the user bound.
  template <class Raise>
  void RaiseLogin(Raise raise) {
    ScriptedUser* service = qel::test::ScriptedUserServicesLast();
    QelUserLoginListener* listener = service->LoginListener();
    ASSERT_NE(listener, nullptr);
    QelUserSignalingInterface* signaling = service->Interface();
    raise(listener, signaling->functions->getLoginInterface(signaling));
  }

  qel::test::CountingAllocator allocator;
  ZoketEndpoint endpoint{};
  ZoketUser user{};
};

TEST_F(ZoketUserTest, EveryLogInFormLogsInThroughTheChosenTechnology) {
  ZoketEndpointSetLocation(endpoint.object, 1, 2);  // no latency test here
  const std::string token = UserTestToken("carol@tenant.example");
  struct Form {
    const char* name;
    std::function<QelBool(ZoketUserImpl*)> login;
    const char* created;
    const char* id;
  };
  const Form forms[] = {
      {"password over xmpp",
       [](ZoketUserImpl* u) {
         return ZoketUserLogin(u, "alice@x", "secret", "127.0.0.1", 0, "xmpp", UserTestLoginComplete, UserTestLoggedOut,
                               UserTestStatus, UserTestToken, UserTestProxy);
       },
       "xmpp.create xmpp://127.0.0.1:5222 alice@x", "alice@x"},
      {"access token over WSS in capitals",
       [&](ZoketUserImpl* u) {
         return ZoketUserLoginWithAccessToken(u, token.c_str(), "127.0.0.1", 0, "WSS", UserTestLoginComplete,
                                              UserTestLoggedOut, UserTestStatus, UserTestToken, UserTestProxy);
       },
       "xmpp.create wss://127.0.0.1:443/ws-xmpp carol@tenant.example", "carol@tenant.example"},
      {"refresh token over ws",
       [&](ZoketUserImpl* u) {
         return ZoketUserLoginWithRefreshToken(u, token.c_str(), "127.0.0.1", 0, "ws", UserTestLoginComplete,
                                               UserTestLoggedOut, UserTestStatus, UserTestToken, UserTestProxy);
       },
       "xmpp.create ws://127.0.0.1:5280/ws-xmpp carol@tenant.example", "carol@tenant.example"},
      {"tenant token over wss",
       [&](ZoketUserImpl* u) {
         return ZoketUserLoginWithTenantToken(u, token.c_str(), "127.0.0.1", 8443, "", UserTestLoginComplete,
                                              UserTestLoggedOut, UserTestStatus, UserTestToken, UserTestProxy);
       },
       "xmpp.create wss://127.0.0.1:8443/ws-xmpp carol_tenant.example@127.0.0.1", "carol_tenant.example@127.0.0.1"},
      {"guest over the portal",
       [](ZoketUserImpl* u) {
         return ZoketUserLoginAsGuest(u, "Guest", "https://portal.test", 9443, "z", UserTestLoginComplete,
                                      UserTestLoggedOut, UserTestStatus, UserTestToken, UserTestProxy);
       },
       "portal.create https://portal.test 9443 guest", "User_guest"},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    qel::test::ScriptedUserServicesReset();
    ASSERT_TRUE(form.login(user.object));
    EXPECT_EQ(userTestEvents.Take(), std::vector<std::string>{"login 0 secure"});
    EXPECT_EQ(ZoketUserGetState(user.object), ZOKET_USERSTATE_LoggedIn);
    EXPECT_EQ(Id(), form.id);
    // The stop of the service before runs on the worker meanwhile.
    const std::vector<std::string> calls = qel::test::ScriptedUserServicesCalls();
    auto created = std::find_if(calls.begin(), calls.end(),
                                [](const std::string& call) { return call.find(".create ") != std::string::npos; });
    ASSERT_NE(created, calls.end());
    EXPECT_EQ(*created, form.created);
  }
}

TEST_F(ZoketUserTest, AnXmppServiceGetsAResourceOfTheEndpointAndSixteenHexDigits) {
  ASSERT_TRUE(Login("alice@x", "secret", "xmpp"));
  const std::vector<std::string> calls = qel::test::ScriptedUserServicesCalls();
  ASSERT_GE(calls.size(), 4u);
  const std::string prefix =
      "xmpp.setResource " + std::string(QelStringCStr(ZoketEndpointGetId(endpoint.object))) + "_";
  ASSERT_EQ(calls[1].substr(0, prefix.size()), prefix);
  const std::string hex = calls[1].substr(prefix.size());
  EXPECT_EQ(hex.size(), 16u);
  EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  EXPECT_EQ(calls[2], "xmpp.setComponentProperties - - -");  // no location or pool yet
  EXPECT_EQ(calls[3], "xmpp.start");
  EXPECT_STREQ(QelStringCStr(ZoketUserGetTechnology(user.object)), "xmpp");
}

TEST_F(ZoketUserTest, RefusedLogInsCallNothingBack) {
  EXPECT_FALSE(Login("alice@x", "", "xmpp"));
  EXPECT_FALSE(Login("", "secret", "xmpp"));
  EXPECT_FALSE(Login("alice@x", "secret", "tcp"));
  EXPECT_FALSE(ZoketUserLoginWithAccessToken(user.object, "", "127.0.0.1", 0, "xmpp", UserTestLoginComplete, nullptr,
                                             nullptr, nullptr, nullptr));
  // A token that does not decode, and a tenant id without "@".
  EXPECT_FALSE(ZoketUserLoginWithRefreshToken(user.object, "@@@@", "127.0.0.1", 0, "xmpp", UserTestLoginComplete,
                                              nullptr, nullptr, nullptr, nullptr));
  EXPECT_FALSE(ZoketUserLoginWithTenantToken(user.object, UserTestToken("nobody").c_str(), "127.0.0.1", 0, "xmpp",
                                             UserTestLoginComplete, nullptr, nullptr, nullptr, nullptr));
  EXPECT_TRUE(userTestEvents.Take().empty());
  EXPECT_EQ(ZoketUserGetState(user.object), ZOKET_USERSTATE_Idle);
  EXPECT_TRUE(qel::test::ScriptedUserServicesCalls().empty());
}

TEST_F(ZoketUserTest, TheLastAtOfATenantIdBecomesAnUnderscore) {
  ZoketEndpointSetLocation(endpoint.object, 1, 2);
  ASSERT_TRUE(ZoketUserLoginWithTenantToken(user.object, UserTestToken("a@b@c.example").c_str(), "127.0.0.1", 0, "xmpp",
                                            UserTestLoginComplete, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(Id(), "a@b_c.example@127.0.0.1");
  EXPECT_TRUE(ZoketUserIsTenant(user.object));
}

TEST_F(ZoketUserTest, AFailedLogInReportsItsResultAndForgetsTheCallbacks) {
  const std::pair<QelInt, std::string> outcomes[] = {
      {7, "login 7"}, {10, "login 10"}, {11, "login 10"}, {99, "login 10"}};
  for (const auto& [outcome, event] : outcomes) {
    SCOPED_TRACE(outcome);
    qel::test::ScriptedUserServicesOnCreate([outcome = outcome](ScriptedUser* s) { s->SetLoginOutcome(outcome); });
    ASSERT_TRUE(Login("alice@x", "secret", "xmpp"));
    EXPECT_EQ(userTestEvents.Take(), std::vector<std::string>{event + " secure"});
    EXPECT_EQ(ZoketUserGetState(user.object), ZOKET_USERSTATE_Idle);
    EXPECT_EQ(user.object->onLoggedOut.load(), nullptr);
  }
}

TEST_F(ZoketUserTest, ALogInTheTechnologyWillNotStartIsReportedAndItsServiceStopped) {
  qel::test::ScriptedUserServicesOnCreate([](ScriptedUser* s) { s->SetLoginStart(4); });
  EXPECT_FALSE(Login("alice@x", "secret", "xmpp"));
  EXPECT_EQ(userTestEvents.Take(), std::vector<std::string>{"login 10"});
  EXPECT_EQ(ZoketUserGetState(user.object), ZOKET_USERSTATE_Idle);
  EXPECT_STREQ(QelStringCStr(ZoketUserGetTechnology(user.object)), "");
}

TEST_F(ZoketUserTest, ConnectionStatusMovesBetweenLoggedInAndReconnecting) {
  ASSERT_TRUE(Login("alice@x", "secret", "xmpp"));
  userTestEvents.Take();
  const std::tuple<QelInt, std::string, ZoketUserState> steps[] = {
      {0, "status 0", ZOKET_USERSTATE_LoggedIn},      {1, "status 5", ZOKET_USERSTATE_Reconnecting},
      {3, "status 3", ZOKET_USERSTATE_Reconnecting},  {0, "status 0", ZOKET_USERSTATE_LoggedIn},
      {6, "status 6", ZOKET_USERSTATE_Reconnecting},  {0, "status 0", ZOKET_USERSTATE_LoggedIn},
      {42, "status 5", ZOKET_USERSTATE_Reconnecting},
  };
  for (const auto& [status, event, state] : steps) {
    SCOPED_TRACE(status);
    RaiseLogin([status = status](QelUserLoginListener* l, QelUserLoginInterface* login) {
      l->functions->connectionStatusChanged(l, login, status);
    });
    EXPECT_EQ(userTestEvents.Take(), std::vector<std::string>{event});
    EXPECT_EQ(ZoketUserGetState(user.object), state);
  }
}

TEST_F(ZoketUserTest, ATokenFromTheServiceReachesThePage) {
  ASSERT_TRUE(Login("alice@x", "secret", "xmpp"));
  userTestEvents.Take();
  RaiseLogin([](QelUserLoginListener* l, QelUserLoginInterface* login) {
    l->functions->tokenReceived(l, login, "next-token");
  });
  EXPECT_EQ(userTestEvents.Take(), std::vector<std::string>{"token next-token 0"});
}

TEST_F(ZoketUserTest, LogOutRunsOnTheWorkerAndTheServiceStopsWithTheUser) {
  ASSERT_TRUE(Login("alice@x", "secret", "xmpp"));
  userTestEvents.Take();
  ASSERT_TRUE(ZoketUserLogout(user.object));
  ASSERT_TRUE(userTestEvents.WaitFor(1));
  EXPECT_EQ(userTestEvents.Take(), std::vector<std::string>{"logout 0"});
  EXPECT_EQ(ZoketUserGetState(user.object), ZOKET_USERSTATE_Idle);
  Finish();
  const std::vector<std::string> calls = qel::test::ScriptedUserServicesCalls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
            (std::vector<std::string>{"xmpp.stop", "xmpp.release"}));
}

// The page's handle, dropped from inside the log-out report.
ZoketUser* userTestDroppedInReport = nullptr;
void UserTestDropOnLoggedOut(const ZoketUser*, ZoketUserLogoutReason) {
  ZoketUserDestruct(userTestDroppedInReport);
  *userTestDroppedInReport = {};
}

// Holds the endpoint's worker until the test lets it go.
std::mutex userTestWorkerLock;
std::condition_variable userTestWorkerWake;
bool userTestWorkerHeld = false;
void UserTestHoldWorker(QelProperties*) {
  std::unique_lock<std::mutex> hold(userTestWorkerLock);
  userTestWorkerWake.wait(hold, [] { return !userTestWorkerHeld; });
}

// A technology reports while holding its own locks, and the user's
// destruction unbinds that technology under the user's lock: a last use
// dropped inside the report must not destroy the user on the report's thread.
TEST_F(ZoketUserTest, TheLastUseDroppedInAReportIsLetGoOnTheWorker) {
  ASSERT_TRUE(ZoketUserLogin(user.object, "alice@x", "secret", "127.0.0.1", 0, "xmpp", UserTestLoginComplete,
                             UserTestDropOnLoggedOut, UserTestStatus, UserTestToken, UserTestProxy));
  QelWeakPtr_ZoketUserImpl weak;
  QelWeakPtr_ZoketUserImplConstructFromSharedPtr(&weak, &user);
  userTestDroppedInReport = &user;
  {
    std::lock_guard<std::mutex> hold(userTestWorkerLock);
    userTestWorkerHeld = true;
  }
  QelProperties bag;
  ASSERT_NE(QelPropertiesConstruct(&bag, allocator), nullptr);
  ASSERT_TRUE(ZoketEndpointExecuteAsync(endpoint.object, UserTestHoldWorker, &bag));
  QelPropertiesDestruct(&bag);
  RaiseLogin([](QelUserLoginListener* l, QelUserLoginInterface* login) { l->functions->logoutCompleted(l, login, 0); });
  EXPECT_EQ(user.ref, nullptr);
  EXPECT_EQ(QelSharedPtrRefCountGetUseCount(weak.ref), 1) << "the user went on the reporting thread";
  {
    std::lock_guard<std::mutex> hold(userTestWorkerLock);
    userTestWorkerHeld = false;
  }
  userTestWorkerWake.notify_all();
  for (int waits = 0; waits < 1000 && QelSharedPtrRefCountGetUseCount(weak.ref) != 0; ++waits) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(QelSharedPtrRefCountGetUseCount(weak.ref), 0);
  QelWeakPtr_ZoketUserImplDestruct(&weak);
}

TEST_F(ZoketUserTest, ANewLogInStopsTheServiceOfItsTechnologyFirst) {
  ASSERT_TRUE(Login("alice@x", "secret", "xmpp"));
  ScriptedUser* first = qel::test::ScriptedUserServicesLast();
  ASSERT_TRUE(Login("bob@x", "secret", "xmpp"));
  // The first service was let go before the second was bound.
  EXPECT_EQ(first->LoginListener(), nullptr);
  EXPECT_NE(qel::test::ScriptedUserServicesLast()->LoginListener(), nullptr);
  EXPECT_EQ(userTestEvents.Take(), (std::vector<std::string>{"login 0 secure", "login 0 secure"}));
  EXPECT_EQ(Id(), "bob@x");
  Finish();
  const std::vector<std::string> calls = qel::test::ScriptedUserServicesCalls();
  for (const char* kind : {"xmpp.create", "xmpp.start", "xmpp.stop", "xmpp.release"}) {
    EXPECT_EQ(
        std::count_if(calls.begin(), calls.end(), [&](const std::string& call) { return call.rfind(kind, 0) == 0; }), 2)
        << kind;
  }
}

TEST_F(ZoketUserTest, GuestLogInOverWssWaitsForTheLatencyTestWithoutALocation) {
  // Nothing listens on the reflector list's port: the test completes with no
  // answer, and only then is the service bound.
  ASSERT_TRUE(ZoketUserLoginAsGuest(user.object, nullptr, "127.0.0.1", 1, "wss", UserTestLoginComplete, nullptr,
                                    nullptr, nullptr, nullptr));
  ASSERT_TRUE(userTestEvents.WaitFor(1));
  EXPECT_EQ(userTestEvents.Take(), std::vector<std::string>{"login 0 secure"});
  QelLocation location;
  EXPECT_FALSE(ZoketEndpointGetLocation(endpoint.object, &location));
}

TEST_F(ZoketUserTest, TheRosterKeepsOneRecordPerIdAndLeavesTheUserOut) {
  EXPECT_FALSE(ZoketUserAddRosterContact(user.object, "bob@x"));  // not logged in
  ASSERT_TRUE(ZoketUserRegisterContactEventListener(user.object, UserTestSelf, UserTestContact, UserTestRemoved));
  ASSERT_TRUE(Login("alice@x", "secret", "xmpp"));
  userTestEvents.Take();
  ScriptedUser* service = qel::test::ScriptedUserServicesLast();
  QelUserRosterListener* roster = service->RosterListener();
  ASSERT_NE(roster, nullptr);
  auto update = [&](const char* id) {
    QelString text;
    QelContact contact;
    QelStringConstructCStr(&text, id, allocator);
    ASSERT_NE(QelContactConstruct(&contact, &text, allocator), nullptr);
    roster->functions->contactUpdated(roster, nullptr, &contact);
    QelContactDestruct(&contact);
    QelStringDestruct(&text);
  };
  update("bob@x");
  update("alice@x");
  update("bob@x");
  update("carol@x");
  roster->functions->contactRemoved(roster, nullptr, "carol@x");
  roster->functions->contactRemoved(roster, nullptr, "nobody@x");
  EXPECT_EQ(userTestEvents.Take(),
            (std::vector<std::string>{"contact bob@x", "self alice@x", "contact bob@x", "contact carol@x",
                                      "removed carol@x", "removed nobody@x"}));
  QelVector_ZoketContact contacts;
  QelVector_ZoketContactConstructDefault(&contacts, allocator);
  ASSERT_TRUE(ZoketUserGetCurrentRoster(user.object, &contacts));
  ASSERT_EQ(contacts.end - contacts.begin, 1);
  EXPECT_STREQ(QelStringCStr(&contacts.begin->id), "bob@x");
  QelVector_ZoketContactDestruct(&contacts);
  // Without a listener the roster still follows.
  ASSERT_TRUE(ZoketUserUnregisterContactEventListener(user.object));
  update("dave@x");
  EXPECT_TRUE(userTestEvents.Take().empty());
  EXPECT_TRUE(ZoketUserAddRosterContact(user.object, "erin@x"));
  EXPECT_EQ(service->Calls().back(), "roster.addContact erin@x");
}

TEST_F(ZoketUserTest, AContactFetchAnsweredWithoutAContactReportsTheIdAskedFor) {
  ASSERT_TRUE(Login("alice@x", "secret", "xmpp"));
  userTestEvents.Take();
  ASSERT_TRUE(ZoketUserGetContact(user.object, "frank@x", UserTestGetContact));
  qel::test::ScriptedUserServicesLast()->CompleteContactFetch(1);
  EXPECT_EQ(userTestEvents.Take(), std::vector<std::string>{"got frank@x 1"});
}

TEST_F(ZoketUserTest, PresenceAndSubscriptionsReachTheTechnology) {
  EXPECT_FALSE(ZoketUserUpdatePresence(user.object, ZOKET_CONTACTPRESENCESTATE_Away, "lunch"));
  ASSERT_TRUE(Login("alice@x", "secret", "xmpp"));
  EXPECT_TRUE(ZoketUserUpdatePresence(user.object, ZOKET_CONTACTPRESENCESTATE_Away, nullptr));
  ZoketUserAllowSubscriber(user.object, "g@x");
  ZoketUserBlockSubscriber(user.object, "h@x");
  const std::vector<std::string> calls = qel::test::ScriptedUserServicesLast()->Calls();
  EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
            (std::vector<std::string>{"roster.updatePresence", "roster.allow g@x", "roster.block h@x"}));
}

TEST_F(ZoketUserTest, ARoomAskedForBeforeAConferenceServiceIsKnownIsMadeOnceOneIs) {
  EXPECT_FALSE(ZoketUserCreateRoomWithId(user.object, "room-1", "t1", UserTestRoomCreated));  // not logged in
  qel::test::ScriptedUserServicesOnCreate([](ScriptedUser* s) { s->SetServices(1, {}); });
  ASSERT_TRUE(Login("alice@x", "secret", "xmpp"));
  userTestEvents.Take();
  ASSERT_TRUE(ZoketUserCreateRoomWithId(user.object, "room-1", "t1", UserTestRoomCreated));
  ASSERT_TRUE(ZoketUserCreateRoomWithId(user.object, "", nullptr, UserTestRoomCreated));
  EXPECT_TRUE(userTestEvents.Take().empty());
  ScriptedUser* service = qel::test::ScriptedUserServicesLast();
  service->SetServices(1, {"muc.x"});
  service->AnnounceServices(1);
  ASSERT_TRUE(userTestEvents.WaitFor(2));
  const std::vector<std::string> events = userTestEvents.Take();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0], "room 0 t1 room-1@muc.x");  // completed with the service
  EXPECT_EQ(events[1].substr(0, 7), "room 0 ");
  EXPECT_EQ(events[1].size(), 7 + 20 + std::string(" default@muc.x").size());
}

// The scripted technology reports a new room while the room is still being
// made; the report reaches the page once the room exists. A room made under
// an id is asked to let visitors in.
TEST_F(ZoketUserTest, RoomsAreReportedOnceTheirObjectExists) {
  ASSERT_TRUE(Login("alice@x", "secret", "xmpp"));
  userTestEvents.Take();
  ASSERT_TRUE(ZoketUserCreateRoomWithId(user.object, "lobby@conference.example", "t2", UserTestRoomCreated));
  ASSERT_TRUE(ZoketUserCreateRoomWithId(user.object, "room-3", "t3", UserTestRoomCreated));
  EXPECT_EQ(userTestEvents.Take(),
            (std::vector<std::string>{"room 0 t2 lobby@conference.example", "room 0 t3 room-3"}));
  const std::vector<std::string> calls = qel::test::ScriptedUserServicesLast()->Calls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "createRoom room-3 {allowVisitors=1}"), calls.end());
}

// Media sessions of the client user get their SRTP contexts from the
// user's plug-in.
TEST_F(ZoketUserTest, TheClientUserMakesSrtpContextsForItsMediaSessions) {
  QelSrtpFactory* factory = user.object->clientUser.srtpFactory;
  ASSERT_NE(factory, nullptr);
  QelSrtpContext* context = factory->ops->createSession(factory);
  ASSERT_NE(context, nullptr);
  EXPECT_NE(context->ops->encryptRtp, nullptr);
  factory->ops->destroySession(factory, context);
}

// The service's administration component follows what discovery reports.
TEST_F(ZoketUserTest, TheAdminComponentAddressFollowsDiscovery) {
  ASSERT_TRUE(Login("alice@x", "secret", "xmpp"));
  ScriptedUser* service = qel::test::ScriptedUserServicesLast();
  qel::test::ScriptedUserServicesReset();
  service->AnnounceAdminComponent("admin.x", true);
  service->AnnounceAdminComponent("admin.x", false);
  EXPECT_EQ(qel::test::ScriptedUserServicesCalls(),
            (std::vector<std::string>{"xmpp.setAdminComponentAddress admin.x", "xmpp.setAdminComponentAddress "}));
}

// The endpoint's location (whole arc-minutes, toward zero) and pool reach
// each new service and the service in use.
TEST_F(ZoketUserTest, TheServiceAnnouncesTheEndpointsLocationAndPool) {
  ZoketEndpointSetLocation(endpoint.object, 48.1374, -11.2583);
  ASSERT_TRUE(Login("alice@x", "secret", "xmpp"));
  const auto properties = [] {
    std::vector<std::string> found;
    for (const std::string& call : qel::test::ScriptedUserServicesCalls())
      if (call.rfind("xmpp.setComponentProperties", 0) == 0) found.push_back(call.substr(28));
    return found;
  };
  EXPECT_EQ(properties(), std::vector<std::string>{"2888 -675 -"});
  EXPECT_TRUE(ZoketUserSetComponentPool(user.object, "eu-1"));
  const QelLocation moved{-0.5, 179.99, 0};
  EXPECT_TRUE(ZoketUserSetComponentLocation(user.object, &moved));
  const QelLocation nowhere{std::nan(""), 0, 0};
  EXPECT_FALSE(ZoketUserSetComponentLocation(user.object, &nowhere));
  EXPECT_EQ(properties(), (std::vector<std::string>{"2888 -675 -", "2888 -675 eu-1", "-30 10799 eu-1"}));
}

}  // namespace
