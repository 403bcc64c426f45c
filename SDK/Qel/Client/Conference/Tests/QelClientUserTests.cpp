#include "Client/Conference/QelClientUser.h"

#include "Client/Model/QelContact.h"
#include "Client/Model/QelRoomProperties.h"
#include "Os/QelRefCount.h"
#include "Support/QelFakeConferenceMedia.h"
#include "Support/QelRecordingUserCallbacks.h"
#include "Support/QelScriptedSignaling.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using qel::test::RecordingUserCallbacks;
using qel::test::ScriptedConference;
using qel::test::ScriptedUser;
using Lines = std::vector<std::string>;

namespace {

class ClientUserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(QelClientUserConstruct(&user_, nullptr, nullptr, nullptr, allocator_));
    recorder_ = std::make_unique<RecordingUserCallbacks>(&user_);
    QelStringConstructCStr(&contactId_, "bob@example.org", allocator_);
    QelContactConstruct(&contact_, &contactId_, allocator_);
  }
  void TearDown() override {
    QelContactDestruct(&contact_);
    QelStringDestruct(&contactId_);
    QelClientUserDestruct(&user_);
  }

  qel::test::CountingAllocator allocator_;
  ScriptedConference conference_;
  ScriptedUser scripted_{&conference_, "alice@example.org"};
  QelClientUser user_;
  std::unique_ptr<RecordingUserCallbacks> recorder_;
  QelString contactId_;
  QelContact contact_;
};

TEST_F(ClientUserTest, BindsOneTechnologyAndLogsInThroughIt) {
  EXPECT_EQ(QelClientUserBindSignalingInterface(&user_, scripted_.Interface()), 0);
  EXPECT_EQ(QelClientUserGetState(&user_), QEL_USERSTATE_LoggedIn);
  ScriptedUser second(&conference_, "other");
  EXPECT_EQ(QelClientUserBindSignalingInterface(&user_, second.Interface()), 1);
  EXPECT_EQ(scripted_.Calls(),
            (Lines{"login.setListener", "roster.setListener", "setChatListener", "setChatNoticeListener",
                   "setIncomingCallListener", "setRoomInvitationListener", "login.start"}));
  EXPECT_TRUE(second.Calls().empty());
  EXPECT_EQ(recorder_->Lines(), (Lines{"LoginCompleted 0 secure"}));
  EXPECT_EQ(QelClientUserLogout(&user_), 0);
  EXPECT_EQ(QelClientUserGetState(&user_), QEL_USERSTATE_Unbound);
  EXPECT_EQ(recorder_->Lines().back(), "LogoutCompleted 0");
}

// A refused or failed log-in leaves the user unbound, its listeners taken
// back, ready to bind again.
TEST_F(ClientUserTest, FailedLoginLeavesTheUserUnbound) {
  struct Case {
    QelInt start, outcome, result;
  };
  for (const Case& c : {Case{4, 0, 4}, Case{0, 2, 0}}) {
    ScriptedUser technology(&conference_, "alice");
    technology.SetLoginStart(c.start);
    technology.SetLoginOutcome(c.outcome);
    EXPECT_EQ(QelClientUserBindSignalingInterface(&user_, technology.Interface()), c.result);
    EXPECT_EQ(QelClientUserGetState(&user_), QEL_USERSTATE_Unbound);
    EXPECT_EQ(technology.Calls().back(), "login.setListener null");
  }
}

TEST_F(ClientUserTest, ForwardersRefuseUnlessLoggedIn) {
  EXPECT_FALSE(QelClientUserAddRosterContact(&user_, &contact_));
  EXPECT_FALSE(QelClientUserSendChatMessage(&user_, "bob", 1, "hi"));
  EXPECT_EQ(QelClientUserCreateRoom(&user_, "r1", nullptr, nullptr), nullptr);
  EXPECT_EQ(QelClientUserLogout(&user_), 2);
  ScriptedUser pending(&conference_, "pending");

  ASSERT_EQ(QelClientUserBindSignalingInterface(&user_, pending.Interface()), 0);
  EXPECT_TRUE(QelClientUserAddRosterContact(&user_, &contact_));
  EXPECT_TRUE(QelClientUserAllowSubscriber(&user_, "carol"));
  EXPECT_TRUE(QelClientUserSendChatMessage(&user_, "bob", 42, "hi"));
  EXPECT_EQ(recorder_->Lines().back(), "LoginCompleted 0 secure");
  const Lines calls = pending.Calls();
  EXPECT_EQ(Lines(calls.end() - 3, calls.end()),
            (Lines{"roster.addContact bob@example.org", "roster.allow carol", "sendChatMessage bob 42 hi"}));
  EXPECT_EQ(QelClientUserLogout(&user_), 0);
}

// A log-out that ends at once unbinds without a LogoutCompleted.
TEST_F(ClientUserTest, LogoutEndedAtOnceUnbindsSilently) {
  scripted_.SetLogoutStart(1);
  ASSERT_EQ(QelClientUserBindSignalingInterface(&user_, scripted_.Interface()), 0);
  recorder_->Clear();
  EXPECT_EQ(QelClientUserLogout(&user_), 1);
  EXPECT_EQ(QelClientUserGetState(&user_), QEL_USERSTATE_Unbound);
  EXPECT_TRUE(recorder_->Lines().empty());
}

TEST_F(ClientUserTest, ContactFetchResultsAreMapped) {
  ASSERT_EQ(QelClientUserBindSignalingInterface(&user_, scripted_.Interface()), 0);
  struct Case {
    QelInt technology;
    QelUserRequestResult mapped;
  };
  for (const Case& c : {Case{0, QEL_USERREQUESTRESULT_OK}, Case{4, QEL_USERREQUESTRESULT_MiscRemoteError},
                        Case{7, QEL_USERREQUESTRESULT_MiscLocalError}}) {
    QelUserRequestResult seen = QEL_USERREQUESTRESULT_OK;
    int calls = 0;
    struct Seen {
      QelUserRequestResult* result;
      int* calls;
    } context{&seen, &calls};
    ASSERT_TRUE(QelClientUserGetContact(
        &user_, "bob",
        [](QelClientUser*, const QelContact*, QelUserRequestResult result, void* context) {
          auto* seen = static_cast<Seen*>(context);
          *seen->result = result;
          ++*seen->calls;
        },
        &context));
    scripted_.CompleteContactFetch(c.technology);
    EXPECT_EQ(seen, c.mapped) << c.technology;
    EXPECT_EQ(calls, 1);
  }
  // A refused request never completes and leaves nothing allocated.
  EXPECT_FALSE(QelClientUserGetContact(&user_, "", nullptr, nullptr));
  EXPECT_STREQ(QelClientUserResultGetText(QEL_USERREQUESTRESULT_MiscLocalError), "Miscellaneous local error");
  EXPECT_STREQ(QelClientUserResultGetText(static_cast<QelUserRequestResult>(9)), "");
}

// A room interface from the technology gets the display name and the
// properties before the room exists; the room's own properties and its
// room service reach the technology as the caller gave them.
TEST_F(ClientUserTest, NewRoomInterfacesArePrepared) {
  QelClientUserSetDisplayName(&user_, "Alice");
  ASSERT_TRUE(QelClientUserRegisterProperty(&user_, "color", "blue"));
  ASSERT_EQ(QelClientUserBindSignalingInterface(&user_, scripted_.Interface()), 0);
  QelRoomProperties configured;
  QelRoomPropertiesConstruct(&configured, allocator_);
  QelRoomPropertiesSetNameCStr(&configured, "Topic");
  QelRoomPropertiesSetPublic(&configured, true);
  QelRoomSignalingInterface* room = QelClientUserCreateRoom(&user_, "r1", &configured, "muc.example.org");
  QelRoomPropertiesDestruct(&configured);
  ASSERT_NE(room, nullptr);
  const Lines calls = scripted_.Calls();
  EXPECT_EQ(Lines(calls.end() - 3, calls.end()), (Lines{"createRoom r1 on muc.example.org {name=Topic public=1}",
                                                        "room.setDisplayName Alice", "room.setProperties"}));
  room->functions->stop(room);
  QelRefCountDecrement(room->refCount);
  QelVector_QelSessionProperty properties;
  QelVector_QelSessionPropertyConstructDefault(&properties, allocator_);
  ASSERT_TRUE(QelClientUserGetProperties(&user_, &properties));
  ASSERT_EQ(properties.end - properties.begin, 2);
  EXPECT_STREQ(QelStringCStr(&properties.begin[0].name), "ZoketTechnology");
  QelVector_QelSessionPropertyDestruct(&properties);
}

// A route may use the interfaces that are up and not loopback, in order.
TEST_F(ClientUserTest, UsableInterfacesAreUpAndNotLoopback) {
  struct Entry {
    const char* name;
    bool up;
    QelUint type;
  };
  const Entry entries[] = {
      {"lo", true, QEL_NETWORKINTERFACETYPE_Loopback},   {"eth0", true, QEL_NETWORKINTERFACETYPE_WiredEthernet},
      {"wlan0", false, QEL_NETWORKINTERFACETYPE_WiFi},   {"tun0", true, QEL_NETWORKINTERFACETYPE_Tunneled},
      {"lo2", false, QEL_NETWORKINTERFACETYPE_Loopback}, {"wwan0", true, QEL_NETWORKINTERFACETYPE_Cellular},
  };
  QelVector_QelNetworkInterface interfaces;
  QelVector_QelNetworkInterfaceConstructDefault(&interfaces, allocator_);
  for (const Entry& e : entries) {
    QelNetworkInterface entry;
    ASSERT_TRUE(QelNetworkInterfaceConstructWithoutAddress(&entry, e.name, e.type, nullptr, 0, allocator_));
    entry.up = e.up;
    QelVector_QelNetworkInterfacePushBack(&interfaces, &entry);
    QelNetworkInterfaceDestruct(&entry);
  }
  QelNetworkInterfacesKeepUsable(&interfaces);
  Lines names;
  for (const QelNetworkInterface* i = interfaces.begin; i != interfaces.end; ++i)
    names.push_back(QelStringCStr(&i->name));
  EXPECT_EQ(names, (Lines{"eth0", "tun0", "wwan0"}));
  QelVector_QelNetworkInterfaceDestruct(&interfaces);
}

// The user subscribes to interface changes from its construction: the list
// is there at once and a report reaches the owner. A woken check reports only
// a real change, and the report of the subscription's start may come before
// the owner's table is set, so the subscription is started again: a fresh
// one is told the current list whatever changed.
TEST_F(ClientUserTest, InterfaceChangesReachTheOwner) {
  static std::atomic<int> reports{0};
  reports = 0;
  QelClientUserCallbacks callbacks{};
  callbacks.networkInterfacesChanged = [](QelClientUser*, const void* interfaces, void*) {
    if (interfaces != nullptr) ++reports;
  };
  QelClientUserSetCallbacks(&user_, &callbacks, nullptr);
  QelVector_QelNetworkInterface interfaces;
  QelVector_QelNetworkInterfaceConstructDefault(&interfaces, allocator_);
  EXPECT_NE(QelClientUserGetUsableNetworkInterfaces(&user_, &interfaces), nullptr);
  QelVector_QelNetworkInterfaceDestruct(&interfaces);
  QelNetworkInterfaceManagerClient* subscription = &user_.networkInterfaces;
  QelNetworkInterfaceManagerClientStop(subscription);
  ASSERT_TRUE(QelNetworkInterfaceManagerClientStart(subscription, subscription->change, subscription->context));
  for (int waited = 0; reports == 0 && waited < 1000; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_GE(reports.load(), 1);
}

// An invitation makes a room over the technology's interface, prepared like
// one the user asked for, and hands it to the owner.
TEST_F(ClientUserTest, InvitationsBecomePreparedRooms) {
  qel::test::FakeConferenceMedia media;
  QelClientUserSetMediaProvider(
      &user_, [](void* context) { return static_cast<qel::test::FakeConferenceMedia*>(context)->Media(); }, &media);
  QelClientUserSetDisplayName(&user_, "Alice");
  ASSERT_EQ(QelClientUserBindSignalingInterface(&user_, scripted_.Interface()), 0);
  scripted_.Invite("r9", "carol@example.org");
  EXPECT_EQ(recorder_->Lines().back(), "InviteToRoom carol@example.org");
  const Lines calls = scripted_.Calls();
  EXPECT_EQ(Lines(calls.end() - 3, calls.end()),
            (Lines{"room.setDisplayName Alice", "room.setProperties", "room.stop"}))
      << "the owner kept no handle, so the room went";
}

}  // namespace
