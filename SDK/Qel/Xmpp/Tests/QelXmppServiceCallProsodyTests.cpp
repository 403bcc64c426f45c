// Calls between two of our XMPP services through prosody: alice's service
// offers a Jingle call to bob's full address, bob's incoming-call listener
// hears it and accepts or refuses, and either side ends it. Both calls are
// recording listeners, so each side's sequence of call events is stated
// exactly, and each side reads the description the other one set.
#include "Jingle/QelJingleSession.h"
#include "Jingle/QelJingleTranslation.h"
#include "Media/QelMediaDescription.h"
#include "Net/QelTransportManager.h"
#include "Net/QelUdpTransport.h"
#include "Support/QelLoopbackPeers.h"
#include "Support/QelPeerProcess.h"
#include "Support/QelProsodyFixture.h"
#include "Support/QelRequirePeer.h"
#include "Support/QelTestConferenceSignaling.h"
#include "Xmpp/QelXmppService.h"
#include "Xmpp/Tests/QelXmppLoopbackStack.h"
#include "Xmpp/Tests/QelXmppServiceHarness.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using qel::test::CallListenerSlot;
using qel::test::RecordingCallListener;

std::string ServiceCallCandidate(const std::string& component, const std::string& port) {
  return "<candidate component='" + component + "' foundation='1' generation='0' id='c" + component +
         "' ip='127.0.0.1' network='1' port='" + port + "' priority='2130706431' protocol='udp' type='host'/>";
}

// A content of `media` with its payload types, an SDES key, ICE
// credentials and one host candidate per component on `port`; the key is
// the 30 bytes of a 128-bit suite.
std::string ServiceCallContent(const std::string& name, const std::string& media, const std::string& payloadTypes,
                               const std::string& ufrag, const std::string& port) {
  return "<content creator='initiator' name='" + name + "'><description xmlns='urn:xmpp:jingle:apps:rtp:1' media='" +
         media + "'>" + payloadTypes +
         "<encryption required='1'><crypto crypto-suite='AES_CM_128_HMAC_SHA1_80' "
         "key-params='inline:PS1uQCVeeCFCanVmcjkpPywjNWhcYD0mXXtxaVBR' tag='1'/></encryption></description>"
         "<transport xmlns='urn:xmpp:jingle:transports:ice-udp:1' pwd='asd88fgpdd777uzjYhagZg' ufrag='" +
         ufrag + "'>" + ServiceCallCandidate("1", port) + ServiceCallCandidate("2", port) + "</transport></content>";
}

// The session description of an audio content and, with `video`, a video
// content on the next ports, as a call would set it.
bool ServiceCallDescription(QelSessionDescription* out, const std::string& ufrag, const std::string& port, bool video,
                            QelTransportManager* transports, QelAllocator* allocator) {
  std::string text = "<jingle xmlns='urn:xmpp:jingle:1' action='session-initiate' sid='x'>" +
                     ServiceCallContent("voice", "audio",
                                        "<payload-type id='96' name='speex' clockrate='16000'/>"
                                        "<payload-type id='0' name='PCMU' clockrate='8000'/>",
                                        ufrag, port);
  if (video) {
    text += ServiceCallContent("camera", "video", "<payload-type id='100' name='VP8' clockrate='90000'/>", ufrag,
                               std::to_string(std::stoi(port) + 1));
  }
  text += "</jingle>";
  QelJingle* jingle = QelJingleCreateFromXml(text.c_str(), allocator);
  if (jingle == nullptr) return false;
  const bool built =
      QelSessionDescriptionConstructFromJingle(out, QelJingleSequenceGetContent(QelJingleGetSequence(jingle)), nullptr,
                                               transports, false, allocator) != nullptr;
  QelJingleDelete(jingle);
  return built;
}

// Bob's incoming-call listener: keeps the offered call (with a reference of
// its own) and answers what the test chose.
struct ServiceCallIncoming {
  QelUserIncomingCallListener listener{&kFunctions};
  std::mutex lock;
  QelCallSignalingInterface* call = nullptr;
  int heard = 0;
  QelInt answer = QEL_SESSIONRESPONSE_Ok;

  static QelInt Incoming(QelUserIncomingCallListener* l, QelCallSignalingInterface* offered) {
    auto* self = reinterpret_cast<ServiceCallIncoming*>(l);
    std::lock_guard<std::mutex> hold(self->lock);
    ++self->heard;
    if (self->answer == QEL_SESSIONRESPONSE_Ok && self->call == nullptr) {
      QelRefCountIncrement(offered->refCount);
      self->call = offered;
    }
    return self->answer;
  }
  int Heard() {
    std::lock_guard<std::mutex> hold(lock);
    return heard;
  }
  QelCallSignalingInterface* Call() {
    std::lock_guard<std::mutex> hold(lock);
    return call;
  }
  static constexpr QelUserIncomingCallListenerFunctions kFunctions = {&Incoming};
};

struct ServiceCallLogin {
  QelUserLoginListener listener{&kFunctions};
  std::mutex lock;
  std::vector<QelInt> results;
  static void Login(QelUserLoginListener* l, QelUserLoginInterface*, QelInt r) {
    auto* self = reinterpret_cast<ServiceCallLogin*>(l);
    std::lock_guard<std::mutex> hold(self->lock);
    self->results.push_back(r);
  }
  static void Logout(QelUserLoginListener*, QelUserLoginInterface*, QelInt) {}
  static void Token(QelUserLoginListener*, QelUserLoginInterface*, const char*) {}
  static void Watchdog(QelUserLoginListener*, QelUserLoginInterface*) {}
  static void Status(QelUserLoginListener*, QelUserLoginInterface*, QelInt) {}
  std::vector<QelInt> Results() {
    std::lock_guard<std::mutex> hold(lock);
    return results;
  }
  static constexpr QelUserLoginListenerFunctions kFunctions = {&Login, &Logout, &Token, &Watchdog, &Status};
};

class XmppServiceCallProsody : public qel::test::XmppLoopbackStackTest {
 protected:
  void SetUp() override {
    QEL_REQUIRE_PEER(qel::test::ProsodyFixture::kProgram);
    XmppLoopbackStackTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(StartProsody(&prosody_, QEL_XMPP_WORK_DIR, {"alice", "bob"}));
    // Candidates are read and written through a UDP transport of the calls' own.
    ASSERT_NE(QelUdpTransportConstructSingle(&udp_, QelSocketTimerLoopGetSocketEngine(&loop_), allocator_), nullptr);
    QelTransportManagerConstruct(&transports_, allocator_);
    transportsBuilt_ = QelTransportManagerRegisterTransport(&transports_, QelUdpTransportGetBase(&udp_));
    ASSERT_TRUE(transportsBuilt_);
    alice_ = LogIn("alice", &aliceLogin_);
    ASSERT_NE(alice_, nullptr);
    bob_ = LogIn("bob", &bobLogin_);
    ASSERT_NE(bob_, nullptr);
    QelXmppServiceSetIncomingCallListener(bob_, &incoming_.listener);
  }
  void TearDown() override {
    for (QelCallSignalingInterface* call : {aliceCall_, incoming_.Call()}) {
      if (call == nullptr) continue;
      call->functions->stop(call);
      QelRefCountDecrement(call->refCount);
    }
    for (QelXmppService* service : {alice_, bob_}) {
      if (service != nullptr) QelXmppServiceSetIncomingCallListener(service, nullptr);
    }
    for (QelXmppService* service : {alice_, bob_}) {
      if (service == nullptr) continue;
      QelUserLoginInterface* login = QelXmppServiceGetUserSignalingInterface(service)->functions->getLoginInterface(
          QelXmppServiceGetUserSignalingInterface(service));
      login->functions->setListener(login, nullptr);
      QelXmppServiceStop(service);
      QelXmppServiceRelease(service);
    }
    if (transportsBuilt_) {
      QelTransportManagerUnregisterTransport(&transports_, QelUdpTransportGetBase(&udp_));
      QelTransportManagerDestruct(&transports_);
      QelUdpTransportDestruct(&udp_);
    }
    XmppLoopbackStackTest::TearDown();
  }

  // The user's service bound to resource "desk", logged in.
  QelXmppService* LogIn(const std::string& user, ServiceCallLogin* heard) {
    QelTransportAddress local;
    QelTransportAddress agent;
    MakeAddresses(&local, &agent, QelUint16(prosody_->clientPort()));
    QelXmppService* service =
        qel::test::XmppLocalhostClientService((user + "@localhost").c_str(), &local, &agent, &timers_, allocator_);
    if (service == nullptr) return nullptr;
    QelXmppServiceSetTransportManager(service, &transports_);
    QelString resource;
    QelStringConstructCStr(&resource, "desk", allocator_);
    QelXmppServiceSetResource(service, &resource);
    QelStringDestruct(&resource);
    QelUserSignalingInterface* signaling = QelXmppServiceGetUserSignalingInterface(service);
    QelUserLoginInterface* login = signaling->functions->getLoginInterface(signaling);
    login->functions->setListener(login, &heard->listener);
    const bool in = QelXmppServiceStart(service) && login->functions->startLogin(login) == 0 &&
                    qel::test::WaitFor([&] { return !heard->Results().empty(); }) && heard->Results().front() == 0;
    EXPECT_TRUE(in) << user << prosody_->Log();
    return service;
  }

  // Alice's call to `address`, offered with her description.
  QelCallSignalingInterface* Offer(const char* address) {
    QelCallSignalingInterface* call = QelXmppServiceCreateCall(alice_, address);
    if (call == nullptr) return nullptr;
    aliceCall_ = call;
    SetDescription(call, "alic", "40000");
    EXPECT_TRUE(call->functions->initiate(call, aliceHeard_.Listener()));
    return call;
  }
  // Alice's call to bob, accepted; bob's side of it into `answer`.
  void Establish(QelCallSignalingInterface** answer) {
    ASSERT_NE(Offer("bob@localhost/desk"), nullptr);
    ASSERT_TRUE(qel::test::WaitFor([&] { return incoming_.Call() != nullptr; })) << prosody_->Log();
    *answer = incoming_.Call();
    ASSERT_TRUE(Accept(*answer, "bobb", "40002"));
    ASSERT_TRUE(aliceHeard_.WaitForEvents(1)) << prosody_->Log();
  }
  // The answering side's listener, description and accept.
  bool Accept(QelCallSignalingInterface* answer, const std::string& ufrag, const std::string& port) {
    if (!answer->functions->setListener(answer, bobHeard_.Listener())) return false;
    SetDescription(answer, ufrag, port);
    return answer->functions->accept(answer);
  }
  void SetDescription(QelCallSignalingInterface* call, const std::string& ufrag, const std::string& port,
                      bool video = false) {
    QelSessionDescription description;
    ASSERT_TRUE(ServiceCallDescription(&description, ufrag, port, video, &transports_, allocator_));
    call->functions->setLocalCapabilities(call, &description);
    QelSessionDescriptionDestruct(&description);
  }
  // What one side read of the other's description: "<payload types> <ufrag>
  // <srtp or clear> <candidates of each component>".
  std::string RemoteOf(QelCallSignalingInterface* call) {
    QelSessionDescription remote;
    QelSessionDescriptionConstruct(&remote, allocator_);
    std::string seen = "none";
    if (call->functions->getRemoteCapabilities(call, &remote) && remote.media.begin != remote.media.end) {
      const QelMediaDescription& media = *remote.media.begin;
      seen.clear();
      for (const QelPayloadFormat* format = media.payloadFormats.begin; format != media.payloadFormats.end; ++format)
        seen += std::to_string(format->payloadType) + ",";
      const char* ufrag = QelMediaDescriptionGetIceUfrag(&media);
      seen += std::string(" ") + (ufrag != nullptr ? ufrag : "") + (media.srtp != nullptr ? " srtp" : " clear");
      for (const QelMediaComponent* component = media.components.begin; component != media.components.end;
           ++component) {
        seen += " ";
        for (const QelTransportAddress* address = component->addresses.begin; address != component->addresses.end;
             ++address) {
          char text[64];
          if (address != component->addresses.begin) seen += ",";
          if (QelTransportAddressGetAddressAsStr(address, text, sizeof text) != nullptr) seen += text;
        }
      }
    }
    QelSessionDescriptionDestruct(&remote);
    return seen;
  }
  // The raw slixmpp Jingle peer as bob's resource "jingle", in `mode`
  // ("call" or "answer") with alice's full address as its target.
  std::unique_ptr<qel::test::PeerProcess> JinglePeer(const std::string& mode) {
    return std::make_unique<qel::test::PeerProcess>(
        std::vector<std::string>{"/usr/bin/python3", QEL_XMPP_TEST_DIR "/QelXmppSlixmppJinglePeer.py", mode,
                                 "bob@localhost/jingle", "secret", "alice@localhost/desk",
                                 std::to_string(prosody_->clientPort()), prosody_->folder() + "/certificate.pem"},
        prosody_->folder() + "/jingle-" + mode + ".out");
  }

  // The media types of the peer's description by media id ("audio,video").
  std::string RemoteMediaOf(QelCallSignalingInterface* call) {
    QelSessionDescription remote;
    QelSessionDescriptionConstruct(&remote, allocator_);
    std::map<QelInt, std::string> byId;
    if (call->functions->getRemoteCapabilities(call, &remote)) {
      for (const QelMediaDescription* media = remote.media.begin; media != remote.media.end; ++media)
        byId[media->id] = media->mediaType == QEL_MEDIATYPE_Audio ? "audio" : "video";
    }
    QelSessionDescriptionDestruct(&remote);
    std::string seen;
    for (const auto& [id, type] : byId) seen += (seen.empty() ? "" : ",") + type;
    return seen;
  }

  std::string RemoteAddressOf(QelCallSignalingInterface* call) {
    QelString address;
    QelStringConstructDefault(&address, allocator_);
    const std::string text = call->functions->getRemoteAddress(call, &address) ? QelStringCStr(&address) : "";
    QelStringDestruct(&address);
    return text;
  }

  std::unique_ptr<qel::test::ProsodyFixture> prosody_;
  QelXmppService* alice_ = nullptr;
  QelXmppService* bob_ = nullptr;
  ServiceCallLogin aliceLogin_;
  ServiceCallLogin bobLogin_;
  ServiceCallIncoming incoming_;
  QelCallSignalingInterface* aliceCall_ = nullptr;
  RecordingCallListener aliceHeard_;
  RecordingCallListener bobHeard_;
  QelUdpTransport udp_{};
  QelTransportManager transports_{};
  bool transportsBuilt_ = false;
};

// Offered, accepted and ended by the caller: each side reads the other's
// payload types, ICE credentials and key, and both hear the call end.
TEST_F(XmppServiceCallProsody, ACallIsOfferedAcceptedAndEndedByTheCaller) {
  QelCallSignalingInterface* call = Offer("bob@localhost/desk");
  ASSERT_NE(call, nullptr);
  ASSERT_TRUE(qel::test::WaitFor([&] { return incoming_.Call() != nullptr; })) << prosody_->Log();
  QelCallSignalingInterface* answer = incoming_.Call();
  EXPECT_EQ(RemoteAddressOf(answer), "alice@localhost/desk");
  EXPECT_EQ(RemoteOf(answer), "96,0, alic srtp 127.0.0.1:40000 127.0.0.1:40000");
  ASSERT_TRUE(Accept(answer, "bobb", "40002"));
  ASSERT_TRUE(aliceHeard_.WaitForEvents(1)) << prosody_->Log();
  EXPECT_EQ(aliceHeard_.Slots(), std::vector<CallListenerSlot>{CallListenerSlot::Accepted});
  EXPECT_EQ(RemoteOf(call), "96,0, bobb srtp 127.0.0.1:40002 127.0.0.1:40002");

  EXPECT_TRUE(call->functions->terminate(call));
  ASSERT_TRUE(aliceHeard_.WaitForEvents(2)) << prosody_->Log();
  ASSERT_TRUE(bobHeard_.WaitForEvents(1)) << prosody_->Log();
  EXPECT_EQ(aliceHeard_.Slots(), (std::vector<CallListenerSlot>{CallListenerSlot::Accepted, CallListenerSlot::Ended}));
  // The side that did not end the call hears it terminated by its peer.
  EXPECT_EQ(bobHeard_.Slots(), std::vector<CallListenerSlot>{CallListenerSlot::Terminated});
  EXPECT_EQ(bobHeard_.Events()[0].reason, QEL_SESSIONTERMINATEREASON_RemoteTerminated);
  EXPECT_EQ(incoming_.Heard(), 1);
  // Both sessions left their services: a later request of that sid is unknown.
  QelString sid;
  QelStringConstructDefault(&sid, allocator_);
  ASSERT_TRUE(call->functions->getId(call, &sid));
  for (QelXmppService* service : {alice_, bob_}) {
    EXPECT_TRUE(qel::test::WaitFor([&] {
      QelJingleSession* left = QelXmppServiceFindCall(service, QelStringCStr(&sid));
      if (left != nullptr) QelJingleSessionRelease(left);
      return left == nullptr;
    }));
  }
  QelStringDestruct(&sid);
}

// During the call the caller adds a video content and later removes it;
// each time the callee hears the offer, answers it with its own
// description, and the caller hears the answer.
TEST_F(XmppServiceCallProsody, AContentIsAddedAndRemovedDuringTheCall) {
  QelCallSignalingInterface* answer = nullptr;
  ASSERT_NO_FATAL_FAILURE(Establish(&answer));
  QelCallSignalingInterface* call = aliceCall_;
  struct Step {
    bool video;
    const char* media;
  };
  const Step steps[] = {{true, "audio,video"}, {false, "audio"}};
  std::size_t heard = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.media);
    SetDescription(call, "alic", "40000", step.video);
    ASSERT_TRUE(bobHeard_.WaitForEvents(++heard)) << prosody_->Log();
    EXPECT_EQ(bobHeard_.Events().back().slot, CallListenerSlot::RemoteUpdated);
    EXPECT_TRUE(bobHeard_.Events().back().flag);
    EXPECT_EQ(RemoteMediaOf(answer), step.media);
    SetDescription(answer, "bobb", "40002", step.video);
    EXPECT_TRUE(answer->functions->answerUpdate(answer, true));
    ASSERT_TRUE(aliceHeard_.WaitForEvents(1 + heard)) << prosody_->Log();
    EXPECT_EQ(aliceHeard_.Events().back().slot, CallListenerSlot::UpdateAnswered);
    EXPECT_TRUE(aliceHeard_.Events().back().flag);
    EXPECT_EQ(RemoteMediaOf(call), step.media);
  }
  EXPECT_EQ(bobHeard_.Events().size(), heard);
  EXPECT_EQ(aliceHeard_.Events().size(), 1 + heard);
}

// The callee ends the call: the caller hears it terminated by its peer.
TEST_F(XmppServiceCallProsody, TheCalleeEndsTheCall) {
  QelCallSignalingInterface* answer = nullptr;
  ASSERT_NO_FATAL_FAILURE(Establish(&answer));
  EXPECT_TRUE(answer->functions->terminate(answer));
  ASSERT_TRUE(bobHeard_.WaitForEvents(1)) << prosody_->Log();
  ASSERT_TRUE(aliceHeard_.WaitForEvents(2)) << prosody_->Log();
  EXPECT_EQ(bobHeard_.Slots(), std::vector<CallListenerSlot>{CallListenerSlot::Ended});
  EXPECT_EQ(aliceHeard_.Slots(),
            (std::vector<CallListenerSlot>{CallListenerSlot::Accepted, CallListenerSlot::Terminated}));
  EXPECT_EQ(aliceHeard_.Events()[1].reason, QEL_SESSIONTERMINATEREASON_RemoteTerminated);
}

// A refused offer and offers nobody can take end the caller's call with
// the reason its error names; the callee's listener is asked only when
// the call reaches it.
TEST_F(XmppServiceCallProsody, RefusedAndUnreachableCallsEndWithTheirReason) {
  struct Case {
    const char* address;
    QelInt answer;
    int heard;
    QelSessionTerminateReason reason;
  };
  const Case cases[] = {
      {"bob@localhost/desk", QEL_SESSIONRESPONSE_Busy, 1, QEL_SESSIONTERMINATEREASON_ConnectionFailure},
      {"bob@localhost/desk", QEL_SESSIONRESPONSE_Unauthorized, 2, QEL_SESSIONTERMINATEREASON_Unauthorized},
      {"bob@localhost/desk", QEL_SESSIONRESPONSE_OutOfResources, 3, QEL_SESSIONTERMINATEREASON_MiscellaneousLocalError},
      {"bob@localhost/gone", QEL_SESSIONRESPONSE_Ok, 3, QEL_SESSIONTERMINATEREASON_ConnectionFailure},
      {"nobody@localhost/desk", QEL_SESSIONRESPONSE_Ok, 3, QEL_SESSIONTERMINATEREASON_ConnectionFailure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.address) + " answer " + std::to_string(c.answer));
    {
      std::lock_guard<std::mutex> hold(incoming_.lock);
      incoming_.answer = c.answer;
    }
    RecordingCallListener heard;
    QelCallSignalingInterface* call = QelXmppServiceCreateCall(alice_, c.address);
    ASSERT_NE(call, nullptr);
    SetDescription(call, "alic", "40000");
    ASSERT_TRUE(call->functions->initiate(call, heard.Listener()));
    ASSERT_TRUE(heard.WaitForEvents(1)) << prosody_->Log();
    EXPECT_EQ(heard.Slots(), std::vector<CallListenerSlot>{CallListenerSlot::Terminated});
    EXPECT_EQ(heard.Events()[0].reason, c.reason);
    EXPECT_EQ(incoming_.Heard(), c.heard);
    call->functions->stop(call);
    QelRefCountDecrement(call->refCount);
  }
  EXPECT_EQ(incoming_.Call(), nullptr);
}

// ---------------------------------------------------------------------------
// Against a raw-XML Jingle peer (slixmpp)

// The peer calls alice with the XEP examples' offer; she accepts with her
// own description, and the peer ends the call.
TEST_F(XmppServiceCallProsody, ASlixmppCallIsAcceptedAndEndedByThePeer) {
  QEL_REQUIRE_PEER("/usr/bin/python3");
  QelXmppServiceSetIncomingCallListener(alice_, &incoming_.listener);
  std::unique_ptr<qel::test::PeerProcess> peer = JinglePeer("call");
  ASSERT_TRUE(peer->started());
  ASSERT_TRUE(qel::test::WaitUntil([&] { return incoming_.Call() != nullptr; }, std::chrono::seconds(30)))
      << peer->Log() << prosody_->Log();
  QelCallSignalingInterface* answer = incoming_.Call();
  EXPECT_EQ(RemoteAddressOf(answer), "bob@localhost/jingle");
  EXPECT_EQ(RemoteOf(answer), "96,97,0, 8hhy clear 127.0.0.1:8998");
  ASSERT_TRUE(Accept(answer, "alic", "40000"));
  EXPECT_EQ(peer->Wait(std::chrono::seconds(30)), 0) << peer->Log();
  ASSERT_TRUE(bobHeard_.WaitForEvents(1)) << peer->Log();
  EXPECT_EQ(bobHeard_.Slots(), std::vector<CallListenerSlot>{CallListenerSlot::Terminated});
  EXPECT_EQ(bobHeard_.Events()[0].reason, QEL_SESSIONTERMINATEREASON_RemoteTerminated);
  // The answer names its responder and echoes the content's name and creator.
  // The initiate's result and the accept leave on different threads, so
  // either may reach the peer first.
  const std::string log = peer->Log();
  EXPECT_NE(log.find("session-initiate result\n"), std::string::npos) << log;
  EXPECT_NE(log.find("session-accept responder=alice@localhost/desk content=voice creator=initiator "
                     "payloads=96,0 crypto=1 candidates=2 protocols=udp ufrag=alic\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("session-terminate result\n"), std::string::npos) << log;
}

// A busy callee refuses the peer's offer with the mapped condition.
TEST_F(XmppServiceCallProsody, ASlixmppCallRefusedByTheListenerIsAnsweredWithAnError) {
  QEL_REQUIRE_PEER("/usr/bin/python3");
  incoming_.answer = QEL_SESSIONRESPONSE_Busy;
  QelXmppServiceSetIncomingCallListener(alice_, &incoming_.listener);
  std::unique_ptr<qel::test::PeerProcess> peer = JinglePeer("call");
  ASSERT_TRUE(peer->started());
  EXPECT_EQ(peer->Wait(std::chrono::seconds(30)), 0) << peer->Log();
  EXPECT_NE(peer->Log().find("session-initiate error recipient-unavailable\n"), std::string::npos) << peer->Log();
  EXPECT_EQ(incoming_.Heard(), 1);
}

// Alice calls the peer: it reads her offer, accepts, trickles one more
// candidate, which joins the content's remote candidates, and ends the call.
TEST_F(XmppServiceCallProsody, ASlixmppPeerAcceptsTricklesAndEndsOurCall) {
  QEL_REQUIRE_PEER("/usr/bin/python3");
  std::unique_ptr<qel::test::PeerProcess> peer = JinglePeer("answer");
  ASSERT_TRUE(peer->started());
  ASSERT_TRUE(
      qel::test::WaitUntil([&] { return peer->Log().find("ready") != std::string::npos; }, std::chrono::seconds(30)))
      << peer->Log();
  std::string trickled;
  aliceHeard_.SetReaction([&](const qel::test::CallListenerEvent& event) {
    if (event.slot == CallListenerSlot::RemoteUpdated) trickled = RemoteOf(event.signaling);
  });
  QelCallSignalingInterface* call = Offer("bob@localhost/jingle");
  ASSERT_NE(call, nullptr);
  ASSERT_TRUE(aliceHeard_.WaitForEvents(3)) << peer->Log() << ::testing::PrintToString(aliceHeard_.Events());
  ASSERT_EQ(aliceHeard_.Slots(),
            (std::vector<CallListenerSlot>{CallListenerSlot::Accepted, CallListenerSlot::RemoteUpdated,
                                           CallListenerSlot::Terminated}));
  EXPECT_FALSE(aliceHeard_.Events()[1].flag);
  EXPECT_EQ(aliceHeard_.Events()[2].reason, QEL_SESSIONTERMINATEREASON_RemoteTerminated);
  EXPECT_EQ(trickled, "96,97,0, 8hhy clear 127.0.0.1:8998,127.0.0.1:9000");
  EXPECT_EQ(peer->Wait(std::chrono::seconds(30)), 0) << peer->Log();
  // Our own contents are named after their media.
  EXPECT_NE(peer->Log().find("session-initiate initiator=alice@localhost/desk content=audio creator=initiator "
                             "payloads=96,0 crypto=1 candidates=2 protocols=udp ufrag=alic\n"
                             "session-accept result\ntransport-info result\nsession-terminate result\n"),
            std::string::npos)
      << peer->Log();
}

}  // namespace
