// The Jingle session between a call (a recording listener) and the XMPP
// service (a fake host): what each call-interface slot sends, what each
// incoming action and result does in each state, and the requests refused
// because they do not come from the session's peer.
#include "Jingle/QelJingleSession.h"
#include "Jingle/Tests/QelJingleTestTransports.h"
#include "Support/QelFakeJingleHost.h"
#include "Support/QelTestAllocators.h"
#include "Support/QelTestConferenceSignaling.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

using qel::test::CallListenerSlot;
using qel::test::CountingAllocator;
using qel::test::FakeJingleHost;
using qel::test::JingleTestTransports;
using qel::test::RecordingCallListener;

const char* const kSessionPeer = "juliet@capulet.lit/balcony";
const char* const kSessionSelf = "romeo@montague.lit/orchard";

const std::string kSessionContent =
    "<content creator='initiator' name='voice'><description xmlns='urn:xmpp:jingle:apps:rtp:1' media='audio'>"
    "<payload-type id='96' name='speex' clockrate='16000'/></description>"
    "<transport xmlns='urn:xmpp:jingle:transports:ice-udp:1' pwd='asd88fgpdd777uzjYhagZg' ufrag='8hhy'>"
    "<candidate component='1' foundation='1' generation='0' id='c1' ip='10.0.1.1' network='1' port='8998' "
    "priority='2130706431' protocol='udp' type='host'/></transport></content>";

std::string SessionJingle(const std::string& action, const std::string& inner = "") {
  return "<jingle xmlns='urn:xmpp:jingle:1' action='" + action + "' sid='a73sjjvkla37jfea'>" + inner + "</jingle>";
}

// One session between the recording call and the fake service.
class JingleSessionRig {
 public:
  JingleSessionRig() : transports_(allocator_) {
    QelString remote;
    QelStringConstructCStr(&remote, kSessionPeer, allocator_);
    session_ =
        QelJingleSessionCreate("a73sjjvkla37jfea", nullptr, &remote, host_.Host(), transports_.manager(), allocator_);
    QelStringDestruct(&remote);
  }
  ~JingleSessionRig() {
    if (session_ != nullptr) {
      Call()->functions->stop(Call());
      QelJingleSessionRelease(session_);
    }
  }

  QelCallSignalingInterface* Call() { return QelJingleSessionGetCallInterface(session_); }

  // Hands the session a request; the reply's conditions as "stanza/jingle".
  std::string Receive(const std::string& text, const char* from = kSessionPeer, const char* to = kSessionSelf) {
    QelJingle* jingle = QelJingleCreateFromXml(text.c_str(), allocator_);
    EXPECT_NE(jingle, nullptr) << text;
    if (jingle == nullptr) return "unread";
    QelJingleSessionReply reply;
    QelJingleSessionProcessRequest(session_, from, to, jingle, &reply);
    QelJingleDelete(jingle);
    if (reply.condition == nullptr) return "";
    return std::string(reply.condition) +
           (reply.jingleCondition != nullptr ? "/" + std::string(reply.jingleCondition) : "");
  }

  // Local capabilities of one audio line.
  void SetAudio(QelInt mediaId = 0) { SetAudioLines({{mediaId, "ours"}}); }
  // Local capabilities of audio lines (media id, ICE user fragment).
  void SetAudioLines(const std::vector<std::pair<QelInt, std::string>>& lines) {
    QelSessionDescription local;
    QelSessionDescriptionConstruct(&local, allocator_);
    for (const auto& [id, ufrag] : lines) {
      QelMediaDescription media;
      QelMediaDescriptionConstruct(&media, id, QEL_MEDIATYPE_Audio, QEL_MEDIAPROFILE_Avpf, allocator_);
      QelMediaDescriptionSetIceUfrag(&media, ufrag.c_str());
      QelVector_QelMediaDescriptionPushBack(&local.media, &media);
      QelMediaDescriptionDestruct(&media);
    }
    local.hasMedia = true;
    Call()->functions->setLocalCapabilities(Call(), &local);
    QelSessionDescriptionDestruct(&local);
  }

  // An outgoing call the peer has accepted.
  void Establish() {
    SetAudio();
    ASSERT_TRUE(Call()->functions->initiate(Call(), listener_.Listener()));
    ASSERT_TRUE(host_.AnswerNext(QEL_JINGLERESULTKIND_Ack));
    ASSERT_EQ(Receive(SessionJingle("session-accept", kSessionContent)), "");
  }

  std::vector<CallListenerSlot> Slots() { return listener_.Slots(); }
  JingleSessionRig(const JingleSessionRig&) = delete;
  JingleSessionRig& operator=(const JingleSessionRig&) = delete;

  CountingAllocator allocator_;
  JingleTestTransports transports_;
  FakeJingleHost host_;
  RecordingCallListener listener_;
  QelJingleSession* session_ = nullptr;
};

class JingleSessionTest : public ::testing::Test, protected JingleSessionRig {};

TEST_F(JingleSessionTest, AnOutgoingCallIsOfferedAcceptedAndEnded) {
  Establish();
  ASSERT_EQ(host_.SentActions(), std::vector<std::string>{"session-initiate"});
  EXPECT_NE(host_.Sent()[0].jingle.find(std::string("initiator=\"") + kSessionSelf + "\""), std::string::npos)
      << host_.Sent()[0].jingle;
  EXPECT_EQ(host_.Sent()[0].to, kSessionPeer);
  EXPECT_EQ(Slots(), std::vector<CallListenerSlot>{CallListenerSlot::Accepted});
  QelSessionDescription remote;
  QelSessionDescriptionConstruct(&remote, allocator_);
  ASSERT_TRUE(Call()->functions->getRemoteCapabilities(Call(), &remote));
  EXPECT_EQ(QelVector_QelMediaDescriptionSize(&remote.media), 1u);
  QelSessionDescriptionDestruct(&remote);

  EXPECT_TRUE(Call()->functions->terminate(Call()));
  EXPECT_EQ(host_.SentActions().back(), "session-terminate");
  EXPECT_NE(host_.Sent().back().jingle.find("<success"), std::string::npos) << host_.Sent().back().jingle;
  ASSERT_TRUE(host_.AnswerNext(QEL_JINGLERESULTKIND_Ack));
  EXPECT_EQ(Slots(), (std::vector<CallListenerSlot>{CallListenerSlot::Accepted, CallListenerSlot::Ended}));
  EXPECT_EQ(host_.Unregistered(), 1);
}

TEST_F(JingleSessionTest, OnlyThePeerSpeaksForTheSession) {
  Establish();
  EXPECT_EQ(Receive(SessionJingle("session-terminate"), "mallory@evil.lit/x"), "item-not-found/unknown-session");
  EXPECT_EQ(Receive(SessionJingle("session-terminate"), nullptr), "item-not-found/unknown-session");
  EXPECT_EQ(Slots(), std::vector<CallListenerSlot>{CallListenerSlot::Accepted});
  EXPECT_EQ(Receive(SessionJingle("session-terminate")), "");
  ASSERT_EQ(listener_.Events().size(), 2u);
  EXPECT_EQ(listener_.Events()[1].reason, QEL_SESSIONTERMINATEREASON_RemoteTerminated);
}

TEST_F(JingleSessionTest, TheXmppClientsNamesReachTheSameSlots) {
  QelString id;
  QelStringConstructDefault(&id, allocator_);
  ASSERT_TRUE(QelJingleSessionGetAddress(Call(), &id));
  EXPECT_STREQ(QelStringCStr(&id), "a73sjjvkla37jfea");
  QelStringDestruct(&id);
  QelJingleSessionSetDisplayName(Call(), "Romeo");
  QelSessionDescription remote;
  QelSessionDescriptionConstruct(&remote, allocator_);
  EXPECT_FALSE(QelJingleSessionGetRemoteDescription(Call(), &remote));  // nothing from the peer yet
  Establish();
  EXPECT_TRUE(QelJingleSessionGetRemoteDescription(Call(), &remote));
  QelSessionDescriptionDestruct(&remote);
  EXPECT_NE(host_.Sent()[0].jingle.find("<name>Romeo</name>"), std::string::npos) << host_.Sent()[0].jingle;
}

TEST_F(JingleSessionTest, InitiatingTwiceSendsOnce) {
  SetAudio();
  EXPECT_TRUE(Call()->functions->initiate(Call(), listener_.Listener()));
  EXPECT_FALSE(Call()->functions->initiate(Call(), listener_.Listener()));
  EXPECT_EQ(host_.SentActions(), std::vector<std::string>{"session-initiate"});
}

struct InitiateResultCase {
  QelJingleResultKind kind;
  const char* condition;
  QelSessionTerminateReason reason;
};

TEST(JingleSessionResults, AFailedInitiateEndsTheCallWithTheMappedReason) {
  const InitiateResultCase cases[] = {
      {QEL_JINGLERESULTKIND_Error, "forbidden", QEL_SESSIONTERMINATEREASON_Unauthorized},
      {QEL_JINGLERESULTKIND_Error, "service-unavailable", QEL_SESSIONTERMINATEREASON_ConnectionFailure},
      {QEL_JINGLERESULTKIND_Error, "internal-server-error", QEL_SESSIONTERMINATEREASON_MiscellaneousRemoteError},
      {QEL_JINGLERESULTKIND_Error, "bad-request", QEL_SESSIONTERMINATEREASON_MiscellaneousLocalError},
      {QEL_JINGLERESULTKIND_NoResponse, nullptr, QEL_SESSIONTERMINATEREASON_NoResponse},
  };
  for (const InitiateResultCase& c : cases) {
    SCOPED_TRACE(c.condition != nullptr ? c.condition : "no response");
    JingleSessionRig rig;
    ASSERT_TRUE(rig.Call()->functions->initiate(rig.Call(), rig.listener_.Listener()));
    ASSERT_TRUE(rig.host_.AnswerNext(c.kind, c.condition));
    ASSERT_EQ(rig.listener_.Events().size(), 1u);
    EXPECT_EQ(rig.listener_.Events()[0].slot, CallListenerSlot::Terminated);
    EXPECT_EQ(rig.listener_.Events()[0].reason, c.reason);
    EXPECT_EQ(rig.host_.Unregistered(), 1);
  }
}

TEST_F(JingleSessionTest, AnUnconnectedStackEndsTheInitiateUnreported) {
  host_.SetConnected(false);
  EXPECT_FALSE(Call()->functions->initiate(Call(), listener_.Listener()));
  EXPECT_TRUE(Slots().empty());
  EXPECT_EQ(host_.Unregistered(), 1);
}

TEST_F(JingleSessionTest, AnIncomingCallIsOfferedToTheUserAndAnsweredWithItsNames) {
  EXPECT_EQ(Receive(SessionJingle("session-initiate", kSessionContent)), "");
  EXPECT_EQ(host_.Initiated(), 1);
  EXPECT_EQ(host_.LastInitiatedCall(), Call());
  EXPECT_EQ(Receive(SessionJingle("session-initiate", kSessionContent)), "unexpected-request");
  ASSERT_TRUE(Call()->functions->setListener(Call(), listener_.Listener()));
  SetAudio();
  ASSERT_TRUE(Call()->functions->accept(Call()));
  ASSERT_EQ(host_.SentActions(), std::vector<std::string>{"session-accept"});
  const std::string& accept = host_.Sent()[0].jingle;
  EXPECT_NE(accept.find(std::string("responder=\"") + kSessionSelf + "\""), std::string::npos) << accept;
  EXPECT_NE(accept.find("name=\"voice\""), std::string::npos) << accept;
  EXPECT_EQ(host_.Sent()[0].from, kSessionSelf);
  QelString name;
  QelStringConstructDefault(&name, allocator_);
  ASSERT_TRUE(Call()->functions->getRemoteName(Call(), &name));
  EXPECT_STREQ(QelStringCStr(&name), kSessionPeer);
  QelStringDestruct(&name);
}

TEST_F(JingleSessionTest, ARefusedIncomingCallIsAnsweredWithTheMappedCondition) {
  host_.SetInitiatedResponse(QEL_SESSIONRESPONSE_Busy);
  EXPECT_EQ(Receive(SessionJingle("session-initiate", kSessionContent)), "recipient-unavailable");
  EXPECT_EQ(host_.Unregistered(), 1);
  EXPECT_FALSE(Call()->functions->accept(Call()));
}

struct TerminateCase {
  const char* what;
  bool establish;
  bool terminating;
  std::vector<CallListenerSlot> slots;
  QelInt reason;
};

TEST(JingleSessionTerminate, ThePeersTerminateEndsTheCallByState) {
  const TerminateCase cases[] = {
      {"initiating", false, false, {CallListenerSlot::Terminated}, QEL_SESSIONTERMINATEREASON_RemoteReject},
      {"active",
       true,
       false,
       {CallListenerSlot::Accepted, CallListenerSlot::Terminated},
       QEL_SESSIONTERMINATEREASON_RemoteTerminated},
      {"terminating", true, true, {CallListenerSlot::Accepted}, 0},
  };
  for (const TerminateCase& c : cases) {
    SCOPED_TRACE(c.what);
    JingleSessionRig rig;
    ASSERT_TRUE(rig.Call()->functions->initiate(rig.Call(), rig.listener_.Listener()));
    if (c.establish) EXPECT_EQ(rig.Receive(SessionJingle("session-accept", kSessionContent)), "");
    if (c.terminating) rig.Call()->functions->terminate(rig.Call());
    EXPECT_EQ(rig.Receive(SessionJingle("session-terminate")), "");
    EXPECT_EQ(rig.Slots(), c.slots);
    if (c.reason != 0) EXPECT_EQ(rig.listener_.Events().back().reason, c.reason);
  }
}

// The media types and ids of the peer's description ("audio:0,video:1").
std::string SessionRemoteMedia(QelCallSignalingInterface* call, QelAllocator* allocator) {
  QelSessionDescription remote;
  QelSessionDescriptionConstruct(&remote, allocator);
  std::string seen;
  if (call->functions->getRemoteCapabilities(call, &remote)) {
    for (const QelMediaDescription* media = remote.media.begin; media != remote.media.end; ++media) {
      seen += std::string(seen.empty() ? "" : ",") + (media->mediaType == QEL_MEDIATYPE_Audio ? "audio:" : "video:") +
              std::to_string(media->id);
    }
  }
  QelSessionDescriptionDestruct(&remote);
  return seen;
}

// A peer sends one change as several content requests before the call
// answers (content-add, then content-modify): they join the one update the
// call hears. Contents are told apart by name, so an added content gets an
// id of its own and a removed one leaves by its name. Once the call has set
// its answer, another update waits until that answer is sent.
TEST_F(JingleSessionTest, ARemoteUpdateWaitsForTheCallsAnswer) {
  Establish();
  const std::string camera =
      "<content creator='initiator' name='camera'><description xmlns='urn:xmpp:jingle:apps:rtp:1' media='video'>"
      "<payload-type id='100' name='VP8' clockrate='90000'/></description>"
      "<transport xmlns='urn:xmpp:jingle:transports:ice-udp:1' pwd='asd88fgpdd777uzjYhagZg' ufrag='8hhy'/></content>";
  EXPECT_EQ(Receive(SessionJingle("content-add", camera)), "");
  EXPECT_EQ(Slots().back(), CallListenerSlot::RemoteUpdated);
  EXPECT_TRUE(listener_.Events().back().flag);
  EXPECT_EQ(Receive(SessionJingle("content-modify", kSessionContent)), "");
  EXPECT_EQ(Slots(), (std::vector<CallListenerSlot>{CallListenerSlot::Accepted, CallListenerSlot::RemoteUpdated}));
  EXPECT_EQ(SessionRemoteMedia(Call(), allocator_), "audio:0,video:1");
  SetAudio();  // the answer: stored, nothing sent yet
  EXPECT_EQ(Receive(SessionJingle("content-add", camera)), "bad-request");
  EXPECT_EQ(host_.SentActions().size(), 1u);
  EXPECT_TRUE(Call()->functions->answerUpdate(Call(), true));
  EXPECT_EQ(host_.SentActions().back(), "content-accept");
  EXPECT_EQ(Receive(SessionJingle("content-remove", camera)), "");
  EXPECT_EQ(SessionRemoteMedia(Call(), allocator_), "audio:0");
}

// A change asks the peer only about what changed: a line kept as it was
// is not announced again, a line that changed is.
TEST_F(JingleSessionTest, AChangeAnnouncesOnlyWhatChanged) {
  Establish();
  SetAudioLines({{0, "ours"}, {1, "more"}});
  EXPECT_EQ(host_.SentActions(), (std::vector<std::string>{"session-initiate", "content-add"}));
  EXPECT_EQ(Receive(SessionJingle("content-accept")), "");
  SetAudioLines({{0, "new"}, {1, "more"}});
  EXPECT_EQ(host_.SentActions(), (std::vector<std::string>{"session-initiate", "content-add", "content-modify"}));
  EXPECT_EQ(host_.Sent().back().jingle.find("more"), std::string::npos) << host_.Sent().back().jingle;
}

// A content we remove leaves our view of the peer too: the peer's answer
// names only what is left.
TEST_F(JingleSessionTest, ARemovedContentLeavesBothSides) {
  Establish();
  SetAudioLines({{0, "ours"}, {1, "more"}});
  const std::string more =
      "<content creator='initiator' name='audio'>" + kSessionContent.substr(kSessionContent.find("<description"));
  EXPECT_EQ(Receive(SessionJingle("content-accept", kSessionContent + more)), "");
  EXPECT_EQ(SessionRemoteMedia(Call(), allocator_), "audio:0,audio:1");
  SetAudio();
  EXPECT_EQ(host_.SentActions().back(), "content-remove");
  EXPECT_EQ(Receive(SessionJingle("content-accept", kSessionContent)), "");
  EXPECT_EQ(SessionRemoteMedia(Call(), allocator_), "audio:0");
}

TEST_F(JingleSessionTest, ChangesWhileInitiatingGoOutAfterTheAccept) {
  SetAudio();
  ASSERT_TRUE(Call()->functions->initiate(Call(), listener_.Listener()));
  SetAudio(1);  // postponed: the session is being set up
  EXPECT_EQ(host_.SentActions(), std::vector<std::string>{"session-initiate"});
  ASSERT_EQ(Receive(SessionJingle("session-accept", kSessionContent)), "");
  EXPECT_EQ(Slots(), std::vector<CallListenerSlot>{CallListenerSlot::Accepted});
  // Media 0 left, media 1 came.
  EXPECT_EQ(host_.SentActions(), (std::vector<std::string>{"session-initiate", "content-add", "content-remove"}));
  SetAudio(2);  // postponed again: our update is unanswered
  EXPECT_EQ(host_.SentActions().size(), 3u);
  EXPECT_EQ(Receive(SessionJingle("content-accept")), "");
  EXPECT_EQ(Slots().back(), CallListenerSlot::UpdateAnswered);
  EXPECT_EQ(host_.SentActions().size(), 5u);
}

TEST_F(JingleSessionTest, AnEmptyChangeIsNoUpdateAndLeavesLaterOnesFree) {
  Establish();
  QelSessionDescription empty;
  QelSessionDescriptionConstruct(&empty, allocator_);
  Call()->functions->setLocalCapabilities(Call(), &empty);  // the audio line goes: content-remove
  EXPECT_EQ(host_.SentActions().back(), "content-remove");
  EXPECT_EQ(Receive(SessionJingle("content-accept")), "");
  Call()->functions->setLocalCapabilities(Call(), &empty);  // nothing differs: nothing sent, nothing pending
  QelSessionDescriptionDestruct(&empty);
  EXPECT_EQ(host_.SentActions().size(), 2u);
  SetAudio();
  EXPECT_EQ(host_.SentActions().back(), "content-add");
}

// Trickled contents carry their transport, with or without a description
// (XEP-0176's transport-info has none); either way the candidate joins the
// content of that name.
TEST(JingleSessionTrickle, TrickledCandidatesJoinTheirContent) {
  const char* const descriptions[] = {"<description xmlns='urn:xmpp:jingle:apps:rtp:1' media='audio'/>", ""};
  for (const char* description : descriptions) {
    SCOPED_TRACE(description);
    JingleSessionRig rig;
    rig.Establish();
    const std::string trickle =
        std::string("<content creator='initiator' name='voice'>") + description +
        "<transport xmlns='urn:xmpp:jingle:transports:ice-udp:1' ufrag='8hhy' pwd='asd88fgpdd777uzjYhagZg'>"
        "<candidate component='1' foundation='2' generation='0' id='c2' ip='192.0.2.3' network='1' port='45664' "
        "priority='1694498815' protocol='udp' type='srflx'/></transport></content>";
    EXPECT_EQ(rig.Receive(SessionJingle("transport-info", trickle)), "");
    ASSERT_EQ(rig.Slots().back(), CallListenerSlot::RemoteUpdated);
    EXPECT_FALSE(rig.listener_.Events().back().flag);
    QelSessionDescription remote;
    QelSessionDescriptionConstruct(&remote, rig.allocator_);
    ASSERT_TRUE(rig.Call()->functions->getRemoteCapabilities(rig.Call(), &remote));
    EXPECT_EQ(QelVector_QelTransportAddressSize(&remote.media.begin[0].components.begin[0].addresses), 2u);
    QelSessionDescriptionDestruct(&remote);
  }
}

TEST_F(JingleSessionTest, ViewCommandsGoBothWays) {
  EXPECT_FALSE(Call()->functions->hide(Call(), nullptr));  // not active: nothing sent
  Establish();
  QelString source;
  QelStringConstructCStr(&source, "cam", allocator_);
  QelShowParameters parameters{};
  parameters.presence = QEL_SHOWPARAMETERS_WindowSize;
  parameters.windowSize = {640, 360};
  EXPECT_TRUE(Call()->functions->show(Call(), &source, &parameters));
  QelStringDestruct(&source);
  EXPECT_EQ(host_.SentActions().back(), "session-info");
  EXPECT_NE(host_.Sent().back().jingle.find("width=\"640\""), std::string::npos) << host_.Sent().back().jingle;
  EXPECT_EQ(Receive(SessionJingle("session-info",
                                  "<view xmlns='http://www.zoket.com/ns/QelJingleSource.xsd'>"
                                  "<source id='a' enable='true'/><source id='b' enable='false'/>"
                                  "<source id='c'/></view>")),
            "");
  EXPECT_EQ(Slots(), (std::vector<CallListenerSlot>{CallListenerSlot::Accepted, CallListenerSlot::ShowReceived,
                                                    CallListenerSlot::HideReceived}));
}

TEST_F(JingleSessionTest, StopSendsNothingAndLaterResultsChangeOnlyTheState) {
  Establish();
  EXPECT_TRUE(Call()->functions->terminate(Call()));
  Call()->functions->stop(Call());
  EXPECT_EQ(host_.Unregistered(), 1);
  ASSERT_TRUE(host_.AnswerNext(QEL_JINGLERESULTKIND_Ack));
  EXPECT_EQ(Slots(), std::vector<CallListenerSlot>{CallListenerSlot::Accepted});
  EXPECT_EQ(host_.Unregistered(), 1);
}

}  // namespace
