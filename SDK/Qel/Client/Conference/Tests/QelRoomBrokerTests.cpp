// Rooms of two processes: each process holds a scripted conference joined
// to the broker the test starts, and a client user whose room builds a real
// media session. The second process is this test program again, running
// the peer's side (a disabled test that runs only when it is given the
// broker's socket). The two users see each other enter, exchange chat,
// enable media and hear each other's fake audio over SRTP on loopback.
#include "Client/Conference/QelRoom.h"

#include "Client/Conference/Tests/QelConferenceMediaUser.h"
#include "Client/Conference/Tests/QelConferenceTestUsers.h"
#include "Client/Model/QelChatMessage.h"
#include "Ice/QelIceMultimediaSession.h"
#include "Support/QelPeerProcess.h"
#include "Support/QelRecordingUserCallbacks.h"
#include "Support/QelScriptedBroker.h"
#include "Support/QelScriptedBrokerLink.h"
#include "Support/QelScriptedSignaling.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using qel::test::RecordingUserCallbacks;

constexpr char kRoomBrokerSocketVariable[] = "QEL_ROOM_BROKER_SOCKET";
constexpr char kRoomBrokerIceVariable[] = "QEL_ROOM_BROKER_ICE";
constexpr char kRoomBrokerRoom[] = "across";

class RoomBrokerTest : public qel::test::SessionPairTest {};

// A raw link: a socket on the broker that gives up reading after 5 s.
int RoomBrokerConnect(const std::string& path) {
  const int link = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  timeval limit{5, 0};
  ::setsockopt(link, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  EXPECT_EQ(::connect(link, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  return link;
}

std::vector<std::string> RoomBrokerReadFrames(int link, std::size_t count) {
  std::vector<std::string> frames;
  std::string buffer, payload;
  while (frames.size() < count) {
    if (qel::test::ScriptedBrokerTakeFrame(&buffer, &payload)) {
      frames.push_back(payload);
    } else if (!qel::test::ScriptedBrokerReceive(link, &buffer)) {
      break;
    }
  }
  return frames;
}

// What one link sends, in whatever pieces, reaches every other link as
// whole frames in order, and never comes back to the sender.
TEST(RoomBrokerFrames, ReachEveryOtherLinkWholeAndInOrder) {
  qel::test::ScriptedBroker broker((std::filesystem::temp_directory_path() / "frames.sock").string());
  ASSERT_TRUE(broker.Listening());
  const int a = RoomBrokerConnect(broker.Path()), b = RoomBrokerConnect(broker.Path()),
            c = RoomBrokerConnect(broker.Path());
  ASSERT_TRUE(qel::test::WaitUntil([&] { return broker.Links() == 3; }, std::chrono::seconds(5)));
  const std::vector<std::string> sent = {"first", "", std::string(70000, 'x'), "last"};
  std::string wire;
  for (const std::string& payload : sent) {
    for (int shift = 24; shift >= 0; shift -= 8) wire.push_back(static_cast<char>((payload.size() >> shift) & 0xff));
    wire += payload;
  }
  // Pieces of 1, 4, 13, 40, ... bytes split lengths and payloads alike.
  for (std::size_t at = 0, piece = 1; at < wire.size(); at += piece, piece = piece * 3 + 1) {
    const std::size_t size = std::min(piece, wire.size() - at);
    ASSERT_EQ(::send(a, wire.data() + at, size, 0), static_cast<ssize_t>(size));
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(RoomBrokerReadFrames(b, sent.size()), sent);
  EXPECT_EQ(RoomBrokerReadFrames(c, sent.size()), sent);
  ASSERT_TRUE(qel::test::ScriptedBrokerSendFrame(b, "back"));
  EXPECT_EQ(RoomBrokerReadFrames(a, 1), std::vector<std::string>{"back"});
  for (int link : {a, b, c}) ::close(link);
  EXPECT_TRUE(qel::test::WaitUntil([&] { return broker.Links() == 0; }, std::chrono::seconds(5)));
}

// One process's side: its conference on the broker, its client user with
// one microphone source "1" in the room, and every room message it hears
// recorded as "MessageReceived <sender> <text>".
struct RoomBrokerSide {
  RoomBrokerSide(const std::string& socket, const char* address, QelTransport* transport, QelSrtpFactory* srtp,
                 QelTimerManager* timers, bool useIce)
      : link(&conference, socket, transport), scripted(&conference, address) {
    scripted.SetSources({{"1", QEL_SOURCETYPE_InteractiveAudio}});
    QelClientUserConstruct(&user, timers, srtp, nullptr, QelAllocatorGetDefault());
    qel::test::ConferenceMediaUserPrepare(&user, transport, useIce);
    recorder = std::make_unique<RecordingUserCallbacks>(&user);
    callbacks = user.callbacks;
    callbacks.messageReceived = [](QelClientUser*, const QelRoom*, const QelChatMessage* message, QelUint64, QelBool,
                                   void* owner) {
      static_cast<RecordingUserCallbacks*>(owner)->Add(std::string("MessageReceived ") +
                                                       QelStringCStr(&message->sender.participantId) + " " +
                                                       QelStringCStr(&message->body));
    };
    QelClientUserSetCallbacks(&user, &callbacks, recorder.get());
    EXPECT_EQ(QelClientUserBindSignalingInterface(&user, scripted.Interface()), 0);
  }
  ~RoomBrokerSide() {
    if (microphone.ref != nullptr) {
      QelLocalSourceStop(&microphone);
      QelSharedPtr_QelLocalSourceImplDestruct(&microphone);
    }
    if (room.ref != nullptr) {
      QelRoomTerminate(&room);
      QelSharedPtr_QelRoomImplDestruct(&room);
    }
    QelClientUserDestruct(&user);
  }

  void Enter() {
    ASSERT_TRUE(
        QelRoomConstructFromId(&room, &user, kRoomBrokerRoom, nullptr, nullptr, nullptr, QelAllocatorGetDefault()));
    ASSERT_TRUE(QelRoomEnter(&room));
  }

  // Media on with the microphone running and shown, as the far end asks.
  // A room's side of a route controls; with two rooms as each other's
  // route, the answering one does not.
  void EnableMedia(const std::string& peer, bool answering) {
    ASSERT_TRUE(QelRoomMediaReflectorAcquired(&room, nullptr));
    QelClientMediaSession* session = QelRoomGetMediaSession(&room);
    if (answering && session->usesIce) QelIceMultimediaSessionSetOfferer(session->iceSession.object, false);
    ASSERT_TRUE(QelRoomCreateLocalSource(&room, &microphone, QEL_SOURCETYPE_InteractiveAudio, "mic", nullptr));
    ASSERT_EQ(QelLocalSourceStart(&microphone), QEL_CLIENTMEDIASESSIONREGISTER_Ok);
    ASSERT_TRUE(QelRoomEnableMedia(&room, nullptr, nullptr));
    ASSERT_TRUE(recorder->WaitFor("MediaEnabled"));
    ASSERT_TRUE(recorder->WaitFor("RemoteSourceAdded " + peer + "/1"));
    QelString id;
    QelStringConstructCStr(&id, "1", QelAllocatorGetDefault());
    QelRoomListener* l = &room.object->roomListener;
    l->functions->showLocalSource(l, room.object->signaling, &id, nullptr);
    QelStringDestruct(&id);
  }

  // Sends audio until the peer's audio came in and the peer said it heard
  // ours; says so itself once it hears the peer.
  bool ExchangeAudio(const std::string& peer) {
    bool told = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      qel::test::ConferenceMediaSendAudio(&microphone);
      const bool heard = recorder->Count("MediaReceived " + peer + "/1") > 0;
      if (heard && !told) told = QelRoomSendMessage(&room, "heard you");
      if (told && recorder->Count("MessageReceived " + peer + " heard you") > 0) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  qel::test::ScriptedConference conference;
  qel::test::ScriptedBrokerLink link;
  qel::test::ScriptedUser scripted;
  QelClientUser user;
  std::unique_ptr<RecordingUserCallbacks> recorder;
  QelClientUserCallbacks callbacks{};
  QelRoom room{};
  QelLocalSource microphone{};
};

class RoomBrokerAcrossProcesses : public RoomBrokerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RoomBrokerAcrossProcesses, UsersOfTwoProcessesMeetChatAndHearEachOther) {
  const bool useIce = GetParam();
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "room-broker";
  std::filesystem::create_directories(folder);
  qel::test::ScriptedBroker broker((folder / "broker.sock").string());
  ASSERT_TRUE(broker.Listening()) << broker.Path();
  setenv(kRoomBrokerSocketVariable, broker.Path().c_str(), 1);
  setenv(kRoomBrokerIceVariable, useIce ? "1" : "0", 1);
  qel::test::PeerProcess bob({std::filesystem::read_symlink("/proc/self/exe").string(),
                              "--gtest_also_run_disabled_tests", "--gtest_filter=RoomBrokerTest.DISABLED_PeerSide"},
                             folder / "bob.log");
  unsetenv(kRoomBrokerSocketVariable);
  unsetenv(kRoomBrokerIceVariable);
  ASSERT_TRUE(bob.started());
  RoomBrokerSide alice(broker.Path(), "alice", transport, srtp, timers, useIce);
  ASSERT_TRUE(alice.link.Connected());
  ASSERT_NO_FATAL_FAILURE(alice.Enter());
  ASSERT_TRUE(alice.recorder->WaitFor("ParticipantAdded bob")) << bob.Log();
  EXPECT_EQ(alice.conference.Members(kRoomBrokerRoom), (std::vector<std::string>{"alice", "bob"}));
  ASSERT_TRUE(QelRoomSendMessage(&alice.room, "hello bob"));
  ASSERT_TRUE(alice.recorder->WaitFor("MessageReceived bob hello alice")) << bob.Log();
  ASSERT_NO_FATAL_FAILURE(alice.EnableMedia("bob", false)) << bob.Log();
  EXPECT_EQ(QelRoomGetMediaSession(&alice.room)->usesIce, useIce);
  EXPECT_TRUE(alice.ExchangeAudio("bob")) << bob.Log();
  EXPECT_EQ(bob.Wait(std::chrono::seconds(20)), 0) << bob.Log();
  EXPECT_TRUE(alice.recorder->WaitFor("ParticipantRemoved bob"));
  EXPECT_EQ(alice.recorder->Count("ParticipantAdded bob"), 1u);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutIce, RoomBrokerAcrossProcesses, ::testing::Bool());

// Two conferences of this process, each on the broker through a link of its
// own, stand for two processes: whether the members entered before a link
// connected or after, they meet exactly once, hear each other's
// subject and typing, see each other's sources once media is on, and hear
// each other go when a link goes.
class RoomBrokerSignaling : public RoomBrokerTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RoomBrokerSignaling, MembersOfTwoConferencesMeetOnceAndHearEachOther) {
  const bool enteredFirst = GetParam();
  const std::string path = (std::filesystem::temp_directory_path() / "signaling.sock").string();
  qel::test::ScriptedBroker broker(path);
  ASSERT_TRUE(broker.Listening());
  qel::test::ScriptedConference here, there;
  qel::test::ConferenceTestUser alice(&here, "alice", QelAllocatorGetDefault());
  qel::test::ConferenceTestUser bob(&there, "bob", QelAllocatorGetDefault());
  alice.scripted.SetSources({{"1", QEL_SOURCETYPE_InteractiveAudio}});
  bob.scripted.SetSources({{"1", QEL_SOURCETYPE_InteractiveVideo}});
  auto thereLink = std::make_unique<qel::test::ScriptedBrokerLink>(&there, path, transport);
  std::unique_ptr<qel::test::ScriptedBrokerLink> hereLink;
  // Entered first, alice is announced as her link connects, and bob (whose
  // entry went to nobody) because her link asks for him.
  const auto enter = [&] {
    ASSERT_NO_FATAL_FAILURE(alice.Enter(kRoomBrokerRoom, QelAllocatorGetDefault()));
    ASSERT_NO_FATAL_FAILURE(bob.Enter(kRoomBrokerRoom, QelAllocatorGetDefault()));
  };
  if (enteredFirst) ASSERT_NO_FATAL_FAILURE(enter());
  hereLink = std::make_unique<qel::test::ScriptedBrokerLink>(&here, path, transport);
  ASSERT_TRUE(hereLink->Connected() && thereLink->Connected());
  if (!enteredFirst) ASSERT_NO_FATAL_FAILURE(enter());
  ASSERT_TRUE(alice.recorder->WaitFor("ParticipantAdded bob"));
  ASSERT_TRUE(bob.recorder->WaitFor("ParticipantAdded alice"));
  ASSERT_TRUE(QelRoomSetSubject(&alice.room, "plans"));
  ASSERT_TRUE(bob.recorder->WaitFor("SubjectChanged plans"));
  alice.EnableMedia();
  bob.EnableMedia();
  EXPECT_TRUE(alice.recorder->WaitFor("RemoteSourceAdded bob/1"));
  EXPECT_TRUE(bob.recorder->WaitFor("RemoteSourceAdded alice/1"));
  hereLink.reset();
  EXPECT_TRUE(bob.recorder->WaitFor("ParticipantRemoved alice"));
  EXPECT_TRUE(alice.recorder->WaitFor("ParticipantRemoved bob"));
  for (auto* user : {&alice, &bob}) {
    const std::string peer = user == &alice ? "bob" : "alice";
    EXPECT_EQ(user->recorder->Count("ParticipantAdded " + peer), 1u);
    EXPECT_EQ(user->recorder->Count("RemoteSourceAdded " + peer + "/1"), 1u);
  }
  EXPECT_EQ(alice.recorder->Count("SubjectChanged plans"), 1u);
  EXPECT_EQ(there.Members(kRoomBrokerRoom), std::vector<std::string>{"bob"});
}

INSTANTIATE_TEST_SUITE_P(EnteredBeforeOrAfterTheLink, RoomBrokerSignaling, ::testing::Bool());

// The peer process's side of RoomBrokerAcrossProcesses.
TEST_F(RoomBrokerTest, DISABLED_PeerSide) {
  const char* socket = std::getenv(kRoomBrokerSocketVariable);
  if (socket == nullptr) GTEST_SKIP() << "runs as the peer of UsersOfTwoProcessesMeetChatAndHearEachOther";
  const char* ice = std::getenv(kRoomBrokerIceVariable);
  RoomBrokerSide bob(socket, "bob", transport, srtp, timers, ice != nullptr && std::string(ice) == "1");
  ASSERT_TRUE(bob.link.Connected());
  ASSERT_NO_FATAL_FAILURE(bob.Enter());
  ASSERT_TRUE(bob.recorder->WaitFor("ParticipantAdded alice"));
  ASSERT_TRUE(bob.recorder->WaitFor("MessageReceived alice hello bob"));
  ASSERT_TRUE(QelRoomSendMessage(&bob.room, "hello alice"));
  ASSERT_NO_FATAL_FAILURE(bob.EnableMedia("alice", true));
  EXPECT_TRUE(bob.ExchangeAudio("alice"));
  EXPECT_EQ(bob.recorder->Count("ParticipantAdded alice"), 1u);
  EXPECT_TRUE(QelRoomLeave(&bob.room));
}

}  // namespace
