// Two rooms whose users sit on hosts behind symmetric NATs of their own, with
// coturn as TURN server on the public network between them: the scripted
// double hands each room the other's media route, and each user's lines
// gather on its host's TURN transport alone (the user's lines carry the
// relay's address, as the client API fills them). The one path is relay to
// relay; SRTP-protected fake audio and video must cross it both ways, and
// tshark reads a capture of the public network without complaint.
#include "Client/Conference/QelRoom.h"

#include "Client/Conference/Tests/QelConferenceMediaUser.h"
#include "Client/Conference/Tests/QelNatTurnConferenceFixture.h"
#include "Ice/QelIceMultimediaSession.h"
#include "Support/QelRecordingUserCallbacks.h"
#include "Support/QelScriptedSignaling.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace {

using qel::test::NatStunServer;
using qel::test::NatTopology;
using qel::test::NatTurnConferenceAddresses;
using qel::test::NatTurnConferenceCapture;
using qel::test::NatTurnConferenceIsRelayed;

class RoomNatTurnInteropTest : public qel::test::NatTurnConferenceTest {};

// A user whose rooms' lines bind on its host and gather on its relay alone.
struct RoomNatTurnUser {
  RoomNatTurnUser(qel::test::ScriptedConference* conference, const char* address, QelTransport* transport,
                  QelSrtpFactory* srtp, QelTimerManager* timers, const std::string& host,
                  const QelVector_QelTransportAddress* relay)
      : scripted(conference, address) {
    QelClientUserConstruct(&user, timers, srtp, nullptr, QelAllocatorGetDefault());
    qel::test::ConferenceMediaUserPrepare(&user, transport, true, true, host.c_str());
    filled = QelClientUserFillMediaDescriptionAddresses(&user, relay);
    recorder = std::make_unique<qel::test::RecordingUserCallbacks>(&user);
    EXPECT_EQ(QelClientUserBindSignalingInterface(&user, scripted.Interface()), 0);
  }
  ~RoomNatTurnUser() {
    if (room.ref != nullptr) {
      QelRoomTerminate(&room);
      QelSharedPtr_QelRoomImplDestruct(&room);
    }
    QelClientUserDestruct(&user);
  }

  // The far end asks for one of this room's local sources.
  void ShowLocal(const char* id) {
    QelString text;
    QelStringConstructCStr(&text, id, QelAllocatorGetDefault());
    QelRoomListener* l = &room.object->roomListener;
    l->functions->showLocalSource(l, room.object->signaling, &text, nullptr);
    QelStringDestruct(&text);
  }

  // The RTP component's local and remote addresses of one of the room's lines.
  std::pair<QelSocketAddress, QelSocketAddress> PathOf(QelInt line) {
    std::pair<QelSocketAddress, QelSocketAddress> path{};
    QelMediaConnection connection;
    if (QelClientMediaSessionFindConnection(QelRoomGetMediaSession(&room), line, &connection)) {
      QelVector_QelMediaConnectionInfo infos;
      QelVector_QelMediaConnectionInfoConstructDefault(&infos, QelAllocatorGetDefault());
      if (QelMediaConnectionGetConnectionInfo(&connection, &infos) && infos.begin != infos.end &&
          infos.begin->hasAddresses) {
        path = {infos.begin->localAddress, infos.begin->remoteAddress};
      }
      QelVector_QelMediaConnectionInfoDestruct(&infos);
    }
    QelMediaConnectionDestruct(&connection);
    return path;
  }

  qel::test::ScriptedUser scripted;
  QelClientUser user;
  bool filled = false;
  std::unique_ptr<qel::test::RecordingUserCallbacks> recorder;
  QelRoom room{};
};

TEST_F(RoomNatTurnInteropTest, RelayOnlyRoomsBehindSymmetricNatsCarryMediaThroughTheRelay) {
  ASSERT_NO_FATAL_FAILURE(StartNetwork());
  if (IsSkipped()) return;
  NatTurnConferenceCapture capture(*topology_,
                                   ::testing::TempDir() + "room-nat-turn-" + std::to_string(getpid()) + ".pcapng");
  ASSERT_TRUE(capture.started());
  const std::string hostA = std::string(NatTopology::kHostA) + ":0";
  const std::string hostB = std::string(NatTopology::kHostB) + ":0";
  const NatTurnConferenceAddresses aliceRelay(Turn(0), hostA);
  const NatTurnConferenceAddresses bobRelay(Turn(1), hostB);
  qel::test::ScriptedConference conference;
  RoomNatTurnUser alice(&conference, "alice", transport, srtp, timers, hostA, &aliceRelay.vector);
  RoomNatTurnUser bob(&conference, "bob", transport, srtp, timers, hostB, &bobRelay.vector);
  ASSERT_TRUE(alice.filled && bob.filled);
  alice.scripted.SetSources({{"1", QEL_SOURCETYPE_InteractiveAudio}});
  bob.scripted.SetSources({{"1", QEL_SOURCETYPE_InteractiveVideo}});
  for (RoomNatTurnUser* user : {&alice, &bob}) {
    ASSERT_NE(QelRoomConstructFromId(&user->room, &user->user, "relayed", nullptr, nullptr, nullptr,
                                     QelAllocatorGetDefault()),
              nullptr);
    ASSERT_TRUE(QelRoomEnter(&user->room));
  }
  // Sockets belong to the namespace they are opened in: each room gathers
  // inside its host's.
  bool acquired = false;
  topology_->hostA.Run([&] { acquired = QelRoomMediaReflectorAcquired(&alice.room, nullptr); });
  ASSERT_TRUE(acquired);
  acquired = false;
  topology_->hostB.Run([&] { acquired = QelRoomMediaReflectorAcquired(&bob.room, nullptr); });
  ASSERT_TRUE(acquired);
  // With the rooms as each other's route one of them answers, as a
  // conference server would.
  QelClientMediaSession* bobSession = QelRoomGetMediaSession(&bob.room);
  ASSERT_TRUE(bobSession->usesIce);
  QelIceMultimediaSessionSetOfferer(bobSession->iceSession.object, false);
  QelLocalSource microphone{}, camera{};
  ASSERT_TRUE(QelRoomCreateLocalSource(&alice.room, &microphone, QEL_SOURCETYPE_InteractiveAudio, "mic", nullptr));
  ASSERT_TRUE(QelRoomCreateLocalSource(&bob.room, &camera, QEL_SOURCETYPE_InteractiveVideo, "cam", nullptr));
  ASSERT_EQ(QelLocalSourceStart(&microphone), QEL_CLIENTMEDIASESSIONREGISTER_Ok);
  ASSERT_EQ(QelLocalSourceStart(&camera), QEL_CLIENTMEDIASESSIONREGISTER_Ok);
  for (RoomNatTurnUser* user : {&alice, &bob}) {
    ASSERT_TRUE(QelRoomEnableMedia(&user->room, nullptr, nullptr));
    ASSERT_TRUE(user->recorder->WaitFor("MediaEnabled"));
  }
  ASSERT_TRUE(bob.recorder->WaitFor("RemoteSourceAdded alice/1"));
  ASSERT_TRUE(alice.recorder->WaitFor("RemoteSourceAdded bob/1"));
  alice.ShowLocal("1");
  bob.ShowLocal("1");
  bool audio = false, video = false;
  for (int i = 0; i < 400 && !(audio && video); ++i) {
    qel::test::ConferenceMediaSendAudio(&microphone);
    qel::test::ConferenceMediaSendVideo(&camera);
    audio = bob.recorder->Count("MediaReceived alice/1") > 0;
    video = alice.recorder->Count("MediaReceived bob/1") > 0;
    if (!(audio && video)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(audio) << server_->Log();
  EXPECT_TRUE(video) << server_->Log();
  // A second more of media: the capture misses what passes while it starts.
  for (int i = 0; i < 50; ++i) {
    qel::test::ConferenceMediaSendAudio(&microphone);
    qel::test::ConferenceMediaSendVideo(&camera);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (QelInt line : {1, 2}) {
    // Both ends' paths run between the two relayed addresses on coturn.
    const auto alices = alice.PathOf(line);
    const auto bobs = bob.PathOf(line);
    EXPECT_TRUE(NatTurnConferenceIsRelayed(&alices.first)) << "line " << line;
    EXPECT_TRUE(NatTurnConferenceIsRelayed(&alices.second)) << "line " << line;
    EXPECT_TRUE(QelSocketAddressEqual(&bobs.first, &alices.second)) << "line " << line;
    EXPECT_TRUE(QelSocketAddressEqual(&bobs.second, &alices.first)) << "line " << line;
  }
  for (QelLocalSource* source : {&microphone, &camera}) {
    QelLocalSourceStop(source);
    QelSharedPtr_QelLocalSourceImplDestruct(source);
  }
  const std::string relayPorts =
      "{" + std::to_string(NatStunServer::kRelayMinPort) + ".." + std::to_string(NatStunServer::kRelayMaxPort) + "}";
  EXPECT_GT(capture.Count("rtp && stun.channel"), 0) << server_->Log();
  EXPECT_GT(capture.Count("rtp && udp.srcport in " + relayPorts + " && udp.dstport in " + relayPorts), 0);
  EXPECT_EQ(capture.Count("_ws.malformed || _ws.expert.severity >= \"Warning\""), 0);
}

}  // namespace
