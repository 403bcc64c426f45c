// Two calls whose ends sit on hosts behind symmetric NATs of their own
// (network namespaces of the test's own), with coturn as TURN server on the
// public network between them and the test's long-term credentials; each
// session gathers on its TURN transport alone (relay only). A symmetric NAT
// gives no mapping a peer could reach unasked, and a relay forwards only from
// addresses its client permitted: the one path is relay to relay. The call
// must find it, and SRTP-protected fake audio and video must cross it both
// ways; tshark reads a capture of the public network without complaint.
#include "Client/Conference/QelCall.h"

#include "Client/Conference/Tests/QelCallMediaUser.h"
#include "Client/Conference/Tests/QelNatTurnConferenceFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

using qel::test::CallMediaUser;
using qel::test::NatStunServer;
using qel::test::NatTopology;
using qel::test::NatTurnConferenceAddresses;
using qel::test::NatTurnConferenceCapture;
using qel::test::NatTurnConferenceIsRelayed;

class CallNatTurnInteropTest : public qel::test::NatTurnConferenceTest {};

// Every line `user` learnt from the peer carries SRTP keys and only relayed
// addresses on coturn; how many addresses there were.
std::size_t CallNatTurnLearntRelayed(CallMediaUser* user) {
  QelVector_QelMediaDescription lines;
  QelVector_QelMediaDescriptionConstructDefault(&lines, QelAllocatorGetDefault());
  EXPECT_TRUE(QelCallGetRemoteMediaDescriptions(&user->call, &lines));
  std::size_t relayed = 0;
  for (const QelMediaDescription* d = lines.begin; d != lines.end; ++d) {
    EXPECT_NE(d->srtp, nullptr) << "line " << d->id;
    for (const QelMediaComponent* c = d->components.begin; c != d->components.end; ++c) {
      for (const QelTransportAddress* a = c->addresses.begin; a != c->addresses.end; ++a) {
        const QelUint* type = QelTransportAddressGetType(a);
        EXPECT_TRUE(type != nullptr && *type == static_cast<QelUint>(QEL_TRANSPORTADDRESSTYPE_Relay));
        EXPECT_TRUE(NatTurnConferenceIsRelayed(QelTransportAddressGetSocketAddress(a)));
        ++relayed;
      }
    }
  }
  QelVector_QelMediaDescriptionDestruct(&lines);
  return relayed;
}

TEST_F(CallNatTurnInteropTest, RelayOnlyCallsBehindSymmetricNatsCarryMediaThroughTheRelay) {
  ASSERT_NO_FATAL_FAILURE(StartNetwork());
  if (IsSkipped()) return;
  NatTurnConferenceCapture capture(*topology_,
                                   ::testing::TempDir() + "call-nat-turn-" + std::to_string(getpid()) + ".pcapng");
  ASSERT_TRUE(capture.started());
  const std::string hostA = std::string(NatTopology::kHostA) + ":0";
  const std::string hostB = std::string(NatTopology::kHostB) + ":0";
  qel::test::ScriptedConference conference;
  CallMediaUser alice(&conference, "alice", transport, srtp, timers, true, true, hostA.c_str());
  CallMediaUser bob(&conference, "bob", transport, srtp, timers, true, true, hostB.c_str());

  // Each gathers on a relay alone. Bob's host sockets would gain nothing
  // behind his symmetric NAT, and the UDP transport watches the address a
  // socket binds in the interface list of the process's own namespace, where
  // a host's address is missing: it would close them as lost.
  const NatTurnConferenceAddresses aliceRelay(Turn(0), hostA);
  const NatTurnConferenceAddresses bobRelay(Turn(1), hostB);
  ASSERT_EQ(QelVector_QelTransportAddressSize(&aliceRelay.vector), 1u);
  ASSERT_EQ(QelVector_QelTransportAddressSize(&bobRelay.vector), 1u);
  alice.prepareSession = [&aliceRelay](QelClientMediaSession* session) {
    EXPECT_TRUE(QelClientMediaSessionSetTurnAddresses(session, &aliceRelay.vector, true));
  };
  bob.prepareSession = [&bobRelay](QelClientMediaSession* session) {
    EXPECT_TRUE(QelClientMediaSessionSetTurnAddresses(session, &bobRelay.vector, true));
  };

  // Sockets belong to the namespace they are opened in: Alice gathers on
  // host A; Bob's user takes the call, and gathers, inside the caller's
  // start, which therefore runs on host B.
  bool placed = false;
  topology_->hostA.Run([&] { placed = qel::test::CallMediaPlace(&alice, &bob); });
  ASSERT_TRUE(placed);
  QelLocalSource microphone{}, camera{};
  ASSERT_TRUE(alice.Start(&microphone, QEL_SOURCETYPE_InteractiveAudio, "mic"));
  bool started = false;
  topology_->hostB.Run([&] { started = QelCallStart(&alice.call); });
  ASSERT_TRUE(started);
  ASSERT_NE(bob.call.ref, nullptr);
  ASSERT_TRUE(bob.WaitGathered());
  ASSERT_TRUE(bob.Start(&camera, QEL_SOURCETYPE_InteractiveVideo, "cam"));
  bool accepted = false;
  topology_->hostB.Run([&] { accepted = QelCallAccept(&bob.call); });
  ASSERT_TRUE(accepted);
  bool shown = false;
  topology_->hostB.Run(
      [&] { shown = qel::test::CallMediaShowPeerSources(&alice) && qel::test::CallMediaShowPeerSources(&bob); });
  ASSERT_TRUE(shown);
  for (CallMediaUser* user : {&alice, &bob}) EXPECT_GT(CallNatTurnLearntRelayed(user), 0u);
  EXPECT_TRUE(qel::test::CallMediaFlow(&alice, &bob, &microphone, &camera, "PeerMediaReceived alice/1",
                                       "PeerMediaReceived bob/1"))
      << server_->Log();
  qel::test::CallMediaExpectLinesAgree(&alice, &bob, &microphone, &camera);
  for (QelInt line : {1, 2}) {
    // Each end's path runs between the two relayed addresses on coturn:
    // Alice's from hers, Bob's to hers.
    const qel::test::CallMediaPath alices = qel::test::CallMediaPathOf(&alice, line);
    const qel::test::CallMediaPath bobs = qel::test::CallMediaPathOf(&bob, line);
    EXPECT_TRUE(NatTurnConferenceIsRelayed(&alices.localAddress)) << alices.local;
    EXPECT_TRUE(NatTurnConferenceIsRelayed(&alices.remoteAddress)) << alices.remote;
    EXPECT_EQ(bobs.remote, alices.local);
    EXPECT_EQ(bobs.local, alices.remote);
  }
  EXPECT_TRUE(QelCallHangUp(&alice.call));
  for (CallMediaUser* user : {&alice, &bob}) EXPECT_EQ(user->recorder->Count("CallEnded 0"), 1u);
  qel::test::CallMediaRelease({&microphone, &camera});

  // tshark reads the media in ChannelData on Alice's leg and between the
  // relayed addresses on coturn's own, and finds nothing malformed or amiss.
  const std::string relayPorts =
      "{" + std::to_string(NatStunServer::kRelayMinPort) + ".." + std::to_string(NatStunServer::kRelayMaxPort) + "}";
  EXPECT_GT(capture.Count("rtp && stun.channel"), 0);
  EXPECT_GT(capture.Count("rtp && udp.srcport in " + relayPorts + " && udp.dstport in " + relayPorts), 0);
  EXPECT_EQ(capture.Count("_ws.malformed || _ws.expert.severity >= \"Warning\""), 0);
}

}  // namespace
