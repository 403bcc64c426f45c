// Two calls with real media sessions on loopback, paired through the
// scripted call double: Alice places the call, Bob's client user is invited
// and accepts, the sessions connect (over ICE or plain sockets, SRTP-
// protected) and fake-codec audio and video flow both ways, each side
// receiving on a line what the other sent on it; a source added and removed
// mid-call reaches the peer as an update; the hang-up ends both calls once.
#include "Client/Conference/QelCall.h"

#include "Client/Conference/Tests/QelCallMediaUser.h"
#include "Os/QelRefCount.h"
#include "Support/QelImpairmentRelay.h"
#include "Support/QelRecordingUserCallbacks.h"
#include "Support/QelScriptedSignaling.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

using qel::test::CallMediaUser;
using qel::test::ScriptedConference;
using qel::test::ScriptedUser;

class CallMediaTest : public qel::test::SessionPairTest, public ::testing::WithParamInterface<bool> {};

TEST_P(CallMediaTest, TwoCallsCarryFakeAudioAndVideoBothWaysAndEndOnce) {
  ScriptedConference conference;
  CallMediaUser alice(&conference, "alice", transport, srtp, timers, GetParam());
  CallMediaUser bob(&conference, "bob", transport, srtp, timers, GetParam());
  ASSERT_TRUE(qel::test::CallMediaPlace(&alice, &bob));
  QelLocalSource microphone{}, camera{}, second{};
  ASSERT_TRUE(alice.Start(&microphone, QEL_SOURCETYPE_InteractiveAudio, "mic"));

  ASSERT_TRUE(QelCallStart(&alice.call));
  ASSERT_NE(bob.call.ref, nullptr);
  ASSERT_TRUE(bob.WaitGathered());
  ASSERT_TRUE(bob.Start(&camera, QEL_SOURCETYPE_InteractiveVideo, "cam"));
  ASSERT_TRUE(QelCallAccept(&bob.call));
  EXPECT_EQ(alice.recorder->LinesStartingWith("Call"), (std::vector<std::string>{"CallAnswered"}));
  ASSERT_TRUE(qel::test::CallMediaShowPeerSources(&bob));
  ASSERT_TRUE(qel::test::CallMediaShowPeerSources(&alice));
  EXPECT_EQ(alice.recorder->LinesStartingWith("Call"),
            (std::vector<std::string>{"CallAnswered", "CallLocalSourceShow mic"}));
  EXPECT_EQ(alice.recorder->LinesStartingWith("Peer"),
            (std::vector<std::string>{"PeerCreated bob", "PeerSourceAdded bob/1"}));
  EXPECT_EQ(bob.recorder->Count("PeerSourceAdded alice/1"), 1u);
  EXPECT_TRUE(qel::test::CallMediaFlow(&alice, &bob, &microphone, &camera, "PeerMediaReceived alice/1",
                                       "PeerMediaReceived bob/1"));

  // A second source of Bob's comes and goes as updates of the call.
  ASSERT_TRUE(bob.Start(&second, QEL_SOURCETYPE_InteractiveAudio, "mic2"));
  const std::string secondId = std::string("bob/") + QelLocalSourceGetId(&second);
  EXPECT_TRUE(alice.recorder->WaitFor("PeerSourceAdded " + secondId));
  QelLocalSourceStop(&second);
  EXPECT_TRUE(alice.recorder->WaitFor("PeerSourceRemoved " + secondId));

  // Loopback loses nothing.
  qel::test::CallMediaExpectLinesAgree(&alice, &bob, &microphone, &camera);
  QelClientSenderStatistics sent{};
  ASSERT_TRUE(QelLocalSourceGetStats(&microphone, &sent));
  EXPECT_GT(sent.packetsSent, 0u);
  EXPECT_GT(sent.bytesSent, sent.payloadBytesSent);

  EXPECT_TRUE(QelCallHangUp(&alice.call));
  for (CallMediaUser* user : {&alice, &bob}) {
    EXPECT_EQ(user->recorder->Count("CallEnded 0"), 1u);
    EXPECT_EQ(QelCallGetConnectState(&user->call), QEL_CALLCONNECTSTATE_Ended);
  }
  qel::test::CallMediaRelease({&microphone, &camera, &second});
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutIce, CallMediaTest, ::testing::Values(false, true));

class CallMediaNumberingTest : public qel::test::SessionPairTest {};

// Each side reads the other's lines numbered as a Jingle peer numbers its
// contents (by position from 0, video first): the calls still pair the
// lines by what they carry, and audio and video cross both ways.
TEST_F(CallMediaNumberingTest, LinesNumberedByThePeersTechnologyStillPair) {
  ScriptedConference conference;
  CallMediaUser alice(&conference, "alice", transport, srtp, timers, true);
  CallMediaUser bob(&conference, "bob", transport, srtp, timers, true);
  ASSERT_TRUE(qel::test::CallMediaPlace(&alice, &bob));
  const auto byPosition = [](QelSessionDescription* d) {
    for (QelMediaDescription* m = d->media.begin; m != d->media.end; ++m) {
      m->id = m->mediaType == QEL_MEDIATYPE_Video ? 0 : 1;
    }
  };
  for (auto side : {qel::test::ScriptedCallPair::kCaller, qel::test::ScriptedCallPair::kCallee}) {
    conference.Call(0)->SetReadFilter(side, byPosition);
  }
  QelLocalSource microphone{}, camera{};
  ASSERT_TRUE(qel::test::CallMediaAnswer(&alice, &bob, &microphone, &camera));
  ASSERT_TRUE(qel::test::CallMediaShowPeerSources(&alice));
  ASSERT_TRUE(qel::test::CallMediaShowPeerSources(&bob));
  EXPECT_TRUE(qel::test::CallMediaFlow(&alice, &bob, &microphone, &camera, "PeerMediaReceived alice/1",
                                       "PeerMediaReceived bob/1"));
  qel::test::CallMediaExpectLinesAgree(&alice, &bob, &microphone, &camera);
  EXPECT_TRUE(QelCallHangUp(&alice.call));
  qel::test::CallMediaRelease({&microphone, &camera});
}

// A peer whose description does not say that it asks for sources itself
// gets every local source as soon as the call connects.
class CallMediaShowTest : public qel::test::SessionPairTest {};

TEST_F(CallMediaShowTest, APeerThatDoesNotAskGetsEveryLocalSourceAtConnect) {
  ScriptedConference conference;
  CallMediaUser alice(&conference, "alice", transport, srtp, timers, false);
  CallMediaUser bob(&conference, "bob", transport, srtp, timers, false);
  ASSERT_TRUE(qel::test::CallMediaPlace(&alice, &bob));
  conference.Call(0)->SetReadFilter(qel::test::ScriptedCallPair::kCaller,
                                    [](QelSessionDescription* d) { d->complete = false; });
  QelLocalSource microphone{};
  ASSERT_TRUE(alice.Start(&microphone, QEL_SOURCETYPE_InteractiveAudio, "mic"));
  ASSERT_TRUE(QelCallStart(&alice.call));
  ASSERT_TRUE(bob.WaitGathered());
  ASSERT_TRUE(QelCallAccept(&bob.call));
  EXPECT_EQ(alice.recorder->LinesStartingWith("Call"),
            (std::vector<std::string>{"CallAnswered", "CallLocalSourceShow mic"}));
  bool received = false;
  for (int i = 0; i < 300 && !received; ++i) {
    qel::test::ConferenceMediaSendAudio(&microphone);
    received = bob.recorder->Count("PeerMediaReceived alice/1") > 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(received);
  EXPECT_TRUE(QelCallHangUp(&alice.call));
  qel::test::CallMediaRelease({&microphone});
}

class CallMediaImpairedTest : public qel::test::SessionPairTest {};

// The seeded impairment relay drops a share of Bob's video on its way to
// Alice (Bob reads Alice's video address as the relay's); the repair keeps
// the pictures coming.
TEST_F(CallMediaImpairedTest, VideoThroughALossyRelayKeepsComing) {
  ScriptedConference conference;
  CallMediaUser alice(&conference, "alice", transport, srtp, timers, false);
  CallMediaUser bob(&conference, "bob", transport, srtp, timers, false);
  ASSERT_TRUE(qel::test::CallMediaPlace(&alice, &bob));

  QelVector_QelMediaDescription lines;
  QelVector_QelMediaDescriptionConstructDefault(&lines, QelAllocatorGetDefault());
  ASSERT_TRUE(QelCallGetMediaDescriptions(&alice.call, &lines));
  QelUint16 videoPort = 0;
  for (const QelMediaDescription* d = lines.begin; d != lines.end; ++d) {
    if (d->mediaType == QEL_MEDIATYPE_Video) {
      videoPort = QelTransportAddressGetSocketAddress(d->components.begin->addresses.begin)->port;
    }
  }
  QelVector_QelMediaDescriptionDestruct(&lines);
  ASSERT_NE(videoPort, 0);
  qel::test::ImpairmentRelay relay(videoPort, 0.05, 5, "call-relay");
  ASSERT_NE(relay.port(), 0);
  QelTransport* udp = transport;
  const QelUint16 relayPort = relay.port();
  conference.Call(0)->SetReadFilter(qel::test::ScriptedCallPair::kCallee, [udp, relayPort](QelSessionDescription* d) {
    for (QelMediaDescription* m = d->media.begin; m != d->media.end; ++m) {
      if (m->mediaType != QEL_MEDIATYPE_Video) continue;
      const std::string text = "127.0.0.1:" + std::to_string(relayPort);
      QelTransportAddress via;
      if (QelTransportAddressConstructFromString(&via, udp, text.c_str(), text.size()) == nullptr) return;
      QelTransportAddressAssign(m->components.begin->addresses.begin, &via);
      QelTransportAddressDestruct(&via);
    }
  });

  QelLocalSource microphone{}, camera{};
  ASSERT_TRUE(qel::test::CallMediaAnswer(&alice, &bob, &microphone, &camera));
  ASSERT_TRUE(qel::test::CallMediaShowPeerSources(&alice));
  ASSERT_TRUE(qel::test::CallMediaShowPeerSources(&bob));
  for (int i = 0; i < 100; ++i) {
    qel::test::ConferenceMediaSendAudio(&microphone);
    qel::test::ConferenceMediaSendVideo(&camera);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_GE(alice.recorder->Count("PeerMediaReceived bob/1"), 50u);
  EXPECT_GT(bob.recorder->Count("PeerMediaReceived alice/1"), 0u);
  const std::string counts = relay.Stop();
  EXPECT_EQ(std::string::npos, counts.find("'dropped': 0,")) << counts;
  EXPECT_TRUE(QelCallHangUp(&alice.call));
  qel::test::CallMediaRelease({&microphone, &camera});
}

}  // namespace
