// The call's whole road with no double on it: two client users log in to
// one prosody through XMPP services of their own, Alice's call object
// offers a Jingle call to Bob's full address, Bob's user is invited and
// accepts, and the two media sessions connect over ICE with SRTP on the
// addresses the Jingle contents carried. Fake-codec audio and video flow
// both ways, each side receives on a line what the other sent on it, and
// the hang-up ends both calls once.
#include "Client/Conference/QelCall.h"
#include "Client/Conference/Tests/QelCallMediaUser.h"
#include "Net/QelTransportManager.h"
#include "RtpSession/Tests/QelMediaTestNetwork.h"
#include "Support/QelLoopbackPeers.h"
#include "Support/QelPeerProcess.h"
#include "Support/QelProsodyFixture.h"
#include "Xmpp/QelXmppService.h"
#include "Xmpp/Tests/QelXmppLoopbackStack.h"
#include "Xmpp/Tests/QelXmppServiceHarness.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>

namespace {

using qel::test::CallMediaEnd;

// One side of the road: its XMPP service bound to resource "desk" and the
// call end whose client user logs in through it.
struct EndToEndCallSide {
  QelXmppService* service = nullptr;
  std::unique_ptr<CallMediaEnd> end;
};

class EndToEndCallInterop : public qel::test::XmppLoopbackStackTest {
 protected:
  void SetUp() override {
    // The road is the point of this test: without prosody it fails.
    ASSERT_EQ(access(qel::test::ProsodyFixture::kProgram, X_OK), 0) << qel::test::ProsodyFixture::kProgram;
    XmppLoopbackStackTest::SetUp();
    ASSERT_TRUE(QelClientInitialize());
    ASSERT_TRUE(QelIceInitialize());
    clientStarted_ = true;
    ASSERT_NO_FATAL_FAILURE(network_.Start("EndToEndCall", false));
    networkStarted_ = true;
    prosody_ = std::make_unique<qel::test::ProsodyFixture>(QEL_XMPP_WORK_DIR);
    ASSERT_TRUE(prosody_->Configure(qel::test::ProsodyOptions{}));
    ASSERT_TRUE(prosody_->Register("alice", "secret")) << prosody_->Log();
    ASSERT_TRUE(prosody_->Register("bob", "secret")) << prosody_->Log();
    ASSERT_TRUE(prosody_->Start()) << prosody_->Log();
    UseStartTls(prosody_->folder() + "/certificate.pem", "localhost");
    // The Jingle contents' candidates are read into addresses of the media
    // sessions' own UDP transport.
    QelTransportManagerConstruct(&transports_, allocator_);
    transportsBuilt_ = QelTransportManagerRegisterTransport(&transports_, network_.udp);
    ASSERT_TRUE(transportsBuilt_);
  }
  void TearDown() override {
    for (EndToEndCallSide* side : {&alice_, &bob_}) {
      if (side->end != nullptr) side->end->Release();
    }
    for (EndToEndCallSide* side : {&alice_, &bob_}) {
      if (side->service == nullptr) continue;
      QelXmppServiceStop(side->service);
      QelXmppServiceRelease(side->service);
    }
    for (EndToEndCallSide* side : {&alice_, &bob_}) side->end.reset();
    if (transportsBuilt_) {
      QelTransportManagerUnregisterTransport(&transports_, network_.udp);
      QelTransportManagerDestruct(&transports_);
    }
    if (networkStarted_) network_.Stop();
    if (clientStarted_) {
      QelIceUninitialize();
      QelClientUninitialize();
    }
    prosody_.reset();
    XmppLoopbackStackTest::TearDown();
  }

  // `user`'s service and call end, logged in through the end's client user.
  void LogIn(const std::string& user, EndToEndCallSide* side, bool useIce) {
    QelTransportAddress local;
    QelTransportAddress agent;
    MakeAddresses(&local, &agent, QelUint16(prosody_->clientPort()));
    side->service =
        qel::test::XmppLocalhostClientService((user + "@localhost").c_str(), &local, &agent, &timers_, allocator_);
    ASSERT_NE(side->service, nullptr);
    QelXmppServiceSetTransportManager(side->service, &transports_);
    QelString resource;
    QelStringConstructCStr(&resource, "desk", allocator_);
    QelXmppServiceSetResource(side->service, &resource);
    QelStringDestruct(&resource);
    ASSERT_TRUE(QelXmppServiceStart(side->service));
    side->end =
        std::make_unique<CallMediaEnd>(network_.udp, network_.srtpFactory, network_.timers, useIce, true, nullptr);
    ASSERT_EQ(
        QelClientUserBindSignalingInterface(&side->end->user, QelXmppServiceGetUserSignalingInterface(side->service)),
        0);
    ASSERT_TRUE(qel::test::WaitFor([&] { return QelClientUserGetState(&side->end->user) == QEL_USERSTATE_LoggedIn; }))
        << user << prosody_->Log();
    side->end->recorder->Clear();
  }

  std::unique_ptr<qel::test::ProsodyFixture> prosody_;
  qel::test::MediaTestNetwork network_;
  QelTransportManager transports_{};
  EndToEndCallSide alice_;
  EndToEndCallSide bob_;
  bool transportsBuilt_ = false;
  bool networkStarted_ = false;
  bool clientStarted_ = false;
};

TEST_F(EndToEndCallInterop, TwoClientsCallOverJingleWithIceAndSrtpAndEndOnce) {
  ASSERT_NO_FATAL_FAILURE(LogIn("alice", &alice_, true));
  ASSERT_NO_FATAL_FAILURE(LogIn("bob", &bob_, true));
  CallMediaEnd& alice = *alice_.end;
  CallMediaEnd& bob = *bob_.end;
  ASSERT_TRUE(qel::test::CallMediaPlace(&alice, &bob, "bob@localhost/desk"));
  QelLocalSource microphone{}, camera{};
  ASSERT_TRUE(alice.Start(&microphone, QEL_SOURCETYPE_InteractiveAudio, "mic"));
  ASSERT_TRUE(QelCallStart(&alice.call));
  ASSERT_TRUE(qel::test::WaitFor([&] { return bob.call.ref != nullptr; })) << prosody_->Log();
  ASSERT_TRUE(bob.WaitGathered());
  ASSERT_TRUE(bob.Start(&camera, QEL_SOURCETYPE_InteractiveVideo, "cam"));
  ASSERT_TRUE(QelCallAccept(&bob.call));
  EXPECT_TRUE(alice.recorder->WaitFor("CallAnswered")) << prosody_->Log();
  EXPECT_TRUE(qel::test::CallMediaFlow(&alice, &bob, &microphone, &camera, "PeerMediaReceived alice@localhost/desk/1",
                                       "PeerMediaReceived bob@localhost/desk/1"))
      << ::testing::PrintToString(alice.recorder->Lines()) << ::testing::PrintToString(bob.recorder->Lines());
  qel::test::CallMediaExpectLinesAgree(&alice, &bob, &microphone, &camera);

  // Alice ends the call; Bob hears that his peer ended it.
  EXPECT_TRUE(QelCallHangUp(&alice.call));
  const std::pair<CallMediaEnd*, std::string> ends[] = {
      {&alice, "CallEnded " + std::to_string(QEL_CALLENDREASON_Ended)},
      {&bob, "CallEnded " + std::to_string(QEL_CALLENDREASON_ParticipantEnded)}};
  for (const auto& [end, line] : ends) {
    EXPECT_TRUE(end->recorder->WaitFor(line)) << prosody_->Log();
    EXPECT_EQ(end->recorder->LinesStartingWith("CallEnded"), std::vector<std::string>{line});
    EXPECT_EQ(QelCallGetConnectState(&end->call), QEL_CALLCONNECTSTATE_Ended);
  }
  qel::test::CallMediaRelease({&microphone, &camera});
}

}  // namespace
