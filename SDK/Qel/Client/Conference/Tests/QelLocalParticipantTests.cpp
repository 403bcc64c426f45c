// Two local participants on loopback, paired through the scripted user and
// call doubles: log-in and its refusals, a call placed and answered with
// fake-codec media both ways (with and without ICE, SRTP-protected), the
// endings each side reports once, and a call whose far end is a
// conference, run through the scripted conference-control session.
#include "Client/Conference/QelLocalParticipant.h"

#include "Client/Conference/Tests/QelLocalParticipantTestUser.h"
#include "Client/Conference/Tests/QelManualTimers.h"
#include "Support/QelTestConferenceSignaling.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using qel::test::LocalParticipantTestUser;
using qel::test::ScriptedCallPair;
using qel::test::ScriptedConference;
using qel::test::ScriptedConferenceControl;

class LocalParticipantTest : public qel::test::SessionPairTest {
 protected:
  // The calls' descriptions carry SRTP keys, which go before the network.
  void TearDown() override {
    conference_.reset();
    qel::test::SessionPairTest::TearDown();
  }
  std::unique_ptr<LocalParticipantTestUser> User(const char* address, bool useIce = false) {
    auto user = std::make_unique<LocalParticipantTestUser>(conference_.get(), address, transport, srtp, timers, useIce);
    EXPECT_TRUE(user->Built());
    return user;
  }
  // Both logged in; Alice's call to Bob is waiting for Bob's answer.
  void Place(LocalParticipantTestUser* alice, LocalParticipantTestUser* bob, const char* target = nullptr) {
    ASSERT_EQ(alice->Login(), 0);
    ASSERT_EQ(bob->Login(), 0);
    ASSERT_EQ(QelLocalParticipantCall(&alice->participant, "bob", 0, 0, 0, target), 0);
    ASSERT_TRUE(bob->WaitFor("IncomingCall alice"));
    ASSERT_TRUE(bob->WaitGathered());
  }

  // One loopback address, as local transport addresses to set.
  void Loopback(QelVector_QelTransportAddress* addresses) {
    QelVector_QelTransportAddressConstructDefault(addresses, QelAllocatorGetDefault());
    QelTransportAddress loopback;
    ASSERT_NE(QelTransportAddressConstructFromString(&loopback, transport, "127.0.0.1:0", 11), nullptr);
    ASSERT_TRUE(QelVector_QelTransportAddressPushBack(addresses, &loopback));
    QelTransportAddressDestruct(&loopback);
  }

  std::unique_ptr<ScriptedConference> conference_ = std::make_unique<ScriptedConference>();
};

TEST_F(LocalParticipantTest, LogsInThroughTheBoundInterfaceAndRefusesWhatItCannotDo) {
  auto alice = User("alice");
  auto carol = User("carol");
  QelLocalParticipant* p = &alice->participant;
  EXPECT_EQ(QelLocalParticipantCall(p, "bob", 0, 0, 0, nullptr), 1);
  EXPECT_EQ(QelLocalParticipantLogout(p), 2);
  EXPECT_FALSE(QelLocalParticipantHangUp(p));
  EXPECT_FALSE(QelLocalParticipantReject(p));
  EXPECT_FALSE(QelLocalParticipantAnswer(p, nullptr));

  ASSERT_EQ(alice->Login(), 0);
  EXPECT_EQ(alice->Lines(), std::vector<std::string>{"LoginCompleted 0"});
  EXPECT_EQ(QelLocalParticipantGetLoginState(p), QEL_USERSTATE_LoggedIn);
  EXPECT_EQ(alice->Login(), 1);
  QelString own;
  QelStringConstructDefault(&own, QelAllocatorGetDefault());
  ASSERT_TRUE(QelLocalParticipantGetOwnAddress(p, &own));
  EXPECT_STREQ(QelStringCStr(&own), "alice");
  QelStringDestruct(&own);
  EXPECT_EQ(QelLocalParticipantLogout(p), 0);
  EXPECT_EQ(alice->Count("LogoutCompleted 0"), 1u);
  EXPECT_EQ(QelLocalParticipantGetLoginState(p), QEL_USERSTATE_Unbound);
  EXPECT_EQ(alice->Login(), 0);

  // A refused log-in drops the binding: the technology hears nothing more.
  carol->scripted.SetLoginOutcome(4);
  EXPECT_EQ(carol->Login(), 0);
  EXPECT_EQ(carol->Lines(), std::vector<std::string>{"LoginCompleted 4"});
  EXPECT_EQ(QelLocalParticipantGetLoginState(&carol->participant), QEL_USERSTATE_Unbound);
  const std::vector<std::string> calls = carol->scripted.Calls();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(calls.end() - 2, calls.end()),
            (std::vector<std::string>{"setIncomingCallListener null", "login.setListener null"}));

  struct Case {
    const char* name;
    const char* value;
    bool accepted;
  };
  for (const Case& c : {Case{"a_b.c+d-1", "2.0", true}, Case{"", "", true}, Case{"bad name", "v", false},
                        Case{"x", "v/1", false}, Case{"x=", "v", false}}) {
    EXPECT_EQ(QelLocalParticipantRegisterProperty(p, c.name, c.value), c.accepted) << c.name << " " << c.value;
  }
}

// The network-interface subscription runs only while the application's
// callback is set; a change (a check woken early here) reaches it.
TEST_F(LocalParticipantTest, InterfaceChangesAreWatchedOnlyWhileTheCallbackIsSet) {
  static std::atomic<int> reports{0};
  reports = 0;
  auto alice = User("alice");
  QelLocalParticipant* p = &alice->participant;
  QelNetworkInterfaceMonitor* monitor = &p->networkInterfaces.monitor;
  EXPECT_FALSE(QelNetworkInterfaceMonitorIsStarted(monitor));
  ASSERT_TRUE(QelLocalParticipantSetNetworkInterfacesChangedCallback(
      p, [](QelLocalParticipant*, const QelVector_QelNetworkInterface* interfaces, void*) {
        if (interfaces != nullptr) ++reports;
      }));
  EXPECT_TRUE(QelNetworkInterfaceMonitorIsStarted(monitor));
  ASSERT_TRUE(QelNetworkInterfaceMonitorCheckNow(monitor));
  for (int waited = 0; reports == 0 && waited < 1000; ++waited) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GE(reports.load(), 1);
  QelVector_QelNetworkInterface interfaces;
  QelVector_QelNetworkInterfaceConstructDefault(&interfaces, QelAllocatorGetDefault());
  EXPECT_TRUE(QelLocalParticipantGetNetworkInterfaces(p, &interfaces));
  QelVector_QelNetworkInterfaceDestruct(&interfaces);
  ASSERT_TRUE(QelLocalParticipantSetNetworkInterfacesChangedCallback(p, nullptr));
  EXPECT_FALSE(QelNetworkInterfaceMonitorIsStarted(monitor));
}

class LocalParticipantMediaTest : public LocalParticipantTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LocalParticipantMediaTest, PlacesAndAnswersACallWithMediaBothWaysAndEachSideReportsItsEndOnce) {
  auto alice = User("alice", GetParam());
  auto bob = User("bob", GetParam());
  QelLocalSource microphone{}, camera{};
  ASSERT_TRUE(QelLocalParticipantCreateLocalSource(&alice->participant, &microphone, QEL_SOURCETYPE_InteractiveAudio,
                                                   "mic", nullptr));
  ASSERT_EQ(QelLocalSourceStart(&microphone), QEL_CLIENTMEDIASESSIONREGISTER_Ok);
  ASSERT_TRUE(QelLocalParticipantCreateLocalSource(&bob->participant, &camera, QEL_SOURCETYPE_InteractiveVideo, "cam",
                                                   nullptr));
  ASSERT_EQ(QelLocalSourceStart(&camera), QEL_CLIENTMEDIASESSIONREGISTER_Ok);

  ASSERT_NO_FATAL_FAILURE(Place(alice.get(), bob.get()));
  EXPECT_EQ(QelLocalParticipantCall(&alice->participant, "bob", 0, 0, 0, nullptr), 2);
  EXPECT_EQ(QelLocalParticipantGetState(&bob->participant), QEL_LOCALPARTICIPANTSTATE_WaitLocalAnswer);
  {
    // A record of another call answers nothing.
    ScriptedCallPair other("carol", "bob");
    qel::test::RecordingCallListener listener;
    QelCallSignalingInterface* carol = other.End(ScriptedCallPair::kCaller);
    ASSERT_TRUE(carol->functions->initiate(carol, listener.Listener()));
    QelLocalParticipantCaller foreign;
    ASSERT_NE(
        QelLocalParticipantCallerConstruct(&foreign, other.End(ScriptedCallPair::kCallee), QelAllocatorGetDefault()),
        nullptr);
    EXPECT_FALSE(QelLocalParticipantAnswer(&bob->participant, &foreign));
    QelLocalParticipantCallerDestruct(&foreign);
    EXPECT_EQ(QelLocalParticipantGetState(&bob->participant), QEL_LOCALPARTICIPANTSTATE_WaitLocalAnswer);
  }
  ASSERT_TRUE(QelLocalParticipantAnswer(&bob->participant, bob->Caller()));
  ASSERT_TRUE(alice->WaitFor("CallConnected 0"));
  EXPECT_EQ(QelLocalParticipantGetState(&alice->participant), QEL_LOCALPARTICIPANTSTATE_Connected);
  EXPECT_EQ(QelLocalParticipantGetState(&bob->participant), QEL_LOCALPARTICIPANTSTATE_Connected);
  EXPECT_EQ(alice->Count("ParticipantAdded bob"), 1u);
  EXPECT_EQ(bob->Count("ParticipantAdded alice"), 1u);
  EXPECT_EQ(alice->Count(std::string("RemoteSourceAdded ") + QelLocalSourceGetId(&camera)), 1u);
  EXPECT_EQ(bob->Count(std::string("RemoteSourceAdded ") + QelLocalSourceGetId(&microphone)), 1u);
  // Each side announces that it asks for sources itself, so nothing is sent
  // until the other side's request arrives.
  EXPECT_EQ(alice->Count("LocalSourceShow mic"), 0u);
  EXPECT_EQ(bob->Count("LocalSourceShow cam"), 0u);
  ASSERT_TRUE(qel::test::LocalParticipantShowPeerSources(alice.get(), "bob"));
  ASSERT_TRUE(qel::test::LocalParticipantShowPeerSources(bob.get(), "alice"));
  EXPECT_EQ(alice->Count("LocalSourceShow mic"), 1u);
  EXPECT_EQ(bob->Count("LocalSourceShow cam"), 1u);
  EXPECT_TRUE(qel::test::LocalParticipantMediaFlows(alice.get(), bob.get(), &microphone, &camera));

  // Answering again changes nothing; the peer is what the queries find,
  // and asking for one of its sources reaches the far end's application.
  EXPECT_TRUE(QelLocalParticipantAnswer(&bob->participant, bob->Caller()));
  QelRemoteParticipant found{};
  ASSERT_NE(QelLocalParticipantFindParticipant(&alice->participant, "bob", &found), nullptr);
  QelVector_QelRemoteSource sources;
  QelVector_QelRemoteSourceConstructDefault(&sources, QelAllocatorGetDefault());
  ASSERT_TRUE(QelRemoteParticipantGetSources(&found, &sources));
  ASSERT_EQ(sources.end - sources.begin, 1);
  EXPECT_TRUE(QelRemoteSourceShow(sources.begin, nullptr));
  EXPECT_EQ(bob->Count("LocalSourceShow cam"), 2u);
  QelVector_QelRemoteSourceDestruct(&sources);
  QelSharedPtr_QelRemoteParticipantImplDestruct(&found);
  EXPECT_EQ(QelLocalParticipantFindParticipant(&alice->participant, "carol", &found), nullptr);
  QelBool offered = true;
  ASSERT_TRUE(QelLocalParticipantIsConference(&alice->participant, &offered));
  EXPECT_FALSE(offered);
  EXPECT_EQ(QelLocalParticipantSendChatMessage(&alice->participant, nullptr, 0, "hi"), 2);

  EXPECT_TRUE(QelLocalParticipantHangUp(&alice->participant));
  ASSERT_TRUE(bob->WaitState(QEL_LOCALPARTICIPANTSTATE_Idle));
  EXPECT_EQ(QelLocalParticipantGetState(&alice->participant), QEL_LOCALPARTICIPANTSTATE_Idle);
  EXPECT_EQ(alice->Count("CallEnded 0 0"), 1u);
  EXPECT_EQ(bob->Count("CallEnded 0 5"), 1u);
  EXPECT_EQ(alice->Count("ParticipantRemoved bob"), 1u);
  EXPECT_EQ(bob->Count("ParticipantRemoved alice"), 1u);
  EXPECT_FALSE(QelLocalParticipantHangUp(&alice->participant));
  // Every media-session notice of the call reached each side's application;
  // the codecs went with the call's end.
  const struct {
    int slot;
    const char* name;
  } notices[] = {{19, "encoder created"},   {20, "encoder destroyed"}, {21, "decoder created"},
                 {22, "decoder destroyed"}, {23, "media received"},    {26, "RTP received"}};
  for (const auto& notice : notices) {
    EXPECT_GT(alice->Raised(notice.slot), 0u) << "alice " << notice.name;
    EXPECT_GT(bob->Raised(notice.slot), 0u) << "bob " << notice.name;
  }

  // The other way round, answered from inside IncomingCall: the answer
  // waits until the far end's session was read.
  alice->AnswerInCallback();
  ASSERT_EQ(QelLocalParticipantCall(&bob->participant, "alice", 0, 0, 0, nullptr), 0);
  ASSERT_TRUE(bob->WaitFor("CallConnected 0"));
  EXPECT_EQ(QelLocalParticipantGetState(&alice->participant), QEL_LOCALPARTICIPANTSTATE_Connected);
  EXPECT_TRUE(QelLocalParticipantHangUp(&bob->participant));
  ASSERT_TRUE(alice->WaitState(QEL_LOCALPARTICIPANTSTATE_Idle));
  EXPECT_EQ(bob->Count("CallEnded 0 0"), 1u);
  EXPECT_EQ(alice->Count("CallEnded 0 5"), 1u);

  for (QelLocalSource* source : {&microphone, &camera}) {
    QelLocalSourceStop(source);
    QelSharedPtr_QelLocalSourceImplDestruct(source);
  }
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutIce, LocalParticipantMediaTest, ::testing::Values(false, true));

// Only feedback-profile lines (the ones ICE calls run) are taken; one line
// of another profile refuses the whole set.
TEST_F(LocalParticipantTest, MediaConnectionsTakeOnlyFeedbackProfileLines) {
  auto alice = User("alice");
  const struct {
    const char* name;
    QelMediaProfile video;
    QelInt result;
  } cases[] = {
      {"both with feedback", QEL_MEDIAPROFILE_Avpf, 0},
      {"video without", QEL_MEDIAPROFILE_Avp, 2},
  };
  for (const auto& c : cases) {
    QelVector_QelMediaDescription lines;
    QelVector_QelMediaDescriptionConstructDefault(&lines, QelAllocatorGetDefault());
    QelInt id = 1;
    for (QelMediaType type : {QEL_MEDIATYPE_Audio, QEL_MEDIATYPE_Video}) {
      QelMediaDescription line;
      qel::test::BuildSessionLine(&line, transport, type, id++, QelAllocatorGetDefault(), true);
      if (type == QEL_MEDIATYPE_Video) line.profile = c.video;
      ASSERT_TRUE(QelVector_QelMediaDescriptionPushBack(&lines, &line));
      QelMediaDescriptionDestruct(&line);
    }
    EXPECT_EQ(QelLocalParticipantSetMediaConnections(&alice->participant, &lines), c.result) << c.name;
    QelVector_QelMediaDescriptionDestruct(&lines);
  }
}

// A healthy call raises no socket status and never consumes its packets:
// the session's own notices show that the status reaches the application
// with its values and that the interception's answer goes back.
TEST_F(LocalParticipantTest, SocketStatusAndRtpInterceptionPassThroughWithTheirAnswers) {
  auto alice = User("alice");
  QelClientMediaSession* session = &alice->participant.session;
  const QelClientMediaSessionCallbacks& notices = session->callbacks;
  notices.transportStatus(session, "Connection reset", 1, 2, session->userData);
  EXPECT_EQ(alice->Count("TransportStatus Connection reset 1 2"), 1u);
  const struct {
    const char* name;
    bool callback;
    bool consume;
    QelBool answer;
  } cases[] = {
      {"consumed", true, true, true},
      {"left to the receiver", true, false, false},
      {"no callback", false, false, false},
  };
  for (const auto& c : cases) {
    if (!c.callback) {
      const QelLocalParticipantCallbacks none{};
      QelLocalParticipantSetCallbacks(&alice->participant, &none);
    }
    alice->ConsumeRtp(c.consume);
    EXPECT_EQ(notices.rtpReceived(session, nullptr, nullptr, 1, session->userData), c.answer) << c.name;
  }
  EXPECT_EQ(alice->Raised(26), 2u);
}

// What the far end's session says decides for this side: a far end that
// asks for sources itself gets none at connect, one that does not gets
// every local source; a far end that takes no address updates makes this
// side refuse new local addresses for the rest of the call.
TEST_F(LocalParticipantTest, TheFarEndsSessionFlagsDecideShowingAndAddressUpdates) {
  const struct {
    const char* name;
    QelBool showRequests;
    QelBool addressUpdates;
    std::size_t shown;
    bool addressesTaken;
  } cases[] = {
      {"requests, updates", true, true, 0, true},
      {"no requests", false, true, 1, true},
      {"no updates", true, false, 0, false},
  };
  QelVector_QelTransportAddress addresses;
  ASSERT_NO_FATAL_FAILURE(Loopback(&addresses));
  for (const auto& c : cases) {
    ScriptedConference conference;
    LocalParticipantTestUser alice(&conference, "alice", transport, srtp, timers, false);
    LocalParticipantTestUser bob(&conference, "bob", transport, srtp, timers, false);
    QelLocalSource microphone{};
    ASSERT_TRUE(QelLocalParticipantCreateLocalSource(&alice.participant, &microphone, QEL_SOURCETYPE_InteractiveAudio,
                                                     "mic", nullptr));
    ASSERT_EQ(QelLocalSourceStart(&microphone), QEL_CLIENTMEDIASESSIONREGISTER_Ok);
    ASSERT_NO_FATAL_FAILURE(Place(&alice, &bob));
    conference.Call(0)->SetReadFilter(ScriptedCallPair::kCaller, [&c](QelSessionDescription* d) {
      d->complete = c.showRequests;
      d->iceRestartSupported = c.addressUpdates;
    });
    ASSERT_TRUE(QelLocalParticipantAnswer(&bob.participant, bob.Caller())) << c.name;
    ASSERT_TRUE(alice.WaitFor("CallConnected 0")) << c.name;
    EXPECT_EQ(alice.Count("LocalSourceShow mic"), c.shown) << c.name;
    EXPECT_EQ(QelLocalParticipantSetLocalTransportAddresses(&alice.participant, &addresses), c.addressesTaken)
        << c.name;
    EXPECT_TRUE(QelLocalParticipantHangUp(&alice.participant)) << c.name;
    EXPECT_TRUE(bob.WaitState(QEL_LOCALPARTICIPANTSTATE_Idle)) << c.name;
    QelLocalSourceStop(&microphone);
    QelSharedPtr_QelLocalSourceImplDestruct(&microphone);
  }
  QelVector_QelTransportAddressDestruct(&addresses);
}

// Application messages go only to handler names the far end listed in its
// session, and only while the call is connected; the far end's list goes
// with the call.
TEST_F(LocalParticipantTest, AppMessagesReachOnlyHandlersTheFarEndListed) {
  auto alice = User("alice");
  auto bob = User("bob");
  auto handler = [](const char*, QelUint, QelUint, void*, void*) -> QelBool { return true; };
  ASSERT_TRUE(QelLocalParticipantRegisterMessageHandler(&bob->participant, "volume", handler, nullptr));
  ASSERT_TRUE(QelLocalParticipantRegisterMessageHandler(&bob->participant, "mute", handler, nullptr));
  EXPECT_EQ(QelLocalParticipantSendAppMessage(&alice->participant, "volume", 1, 2), 2);

  std::vector<std::string> listed;
  ASSERT_NO_FATAL_FAILURE(Place(alice.get(), bob.get()));
  conference_->Call(0)->SetReadFilter(ScriptedCallPair::kCaller, [&listed](QelSessionDescription* d) {
    listed.clear();
    for (const QelString* name = d->infos.begin; d->hasInfos && name != d->infos.end; ++name) {
      listed.emplace_back(QelStringCStr(name));
    }
  });
  EXPECT_EQ(QelLocalParticipantSendAppMessage(&alice->participant, "volume", 1, 2), 2);
  ASSERT_TRUE(QelLocalParticipantAnswer(&bob->participant, bob->Caller()));
  ASSERT_TRUE(alice->WaitFor("CallConnected 0"));
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"mute", "volume"}));
  const struct {
    QelLocalParticipant* from;
    const char* name;
    QelInt result;
  } sends[] = {
      {&alice->participant, "volume", 0},
      {&alice->participant, "mute", 0},
      {&alice->participant, "brightness", 1},
      {&bob->participant, "volume", 1},  // alice listed nothing
  };
  for (const auto& send : sends) {
    EXPECT_EQ(QelLocalParticipantSendAppMessage(send.from, send.name, 1, 2), send.result) << send.name;
  }
  // Only the listed names reached the technology, which may refuse.
  ScriptedCallPair* pair = conference_->Call(0);
  const std::vector<std::string> calls = pair->Calls(ScriptedCallPair::kCaller);
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "message"), 2);
  pair->SetMessageRefused(true);
  EXPECT_EQ(QelLocalParticipantSendAppMessage(&alice->participant, "volume", 1, 2), 3);
  EXPECT_TRUE(QelLocalParticipantHangUp(&alice->participant));
  ASSERT_TRUE(bob->WaitState(QEL_LOCALPARTICIPANTSTATE_Idle));

  // The next call's far end lists nothing: no earlier name is reachable.
  ASSERT_EQ(QelLocalParticipantCall(&bob->participant, "alice", 0, 0, 0, nullptr), 0);
  ASSERT_TRUE(alice->WaitFor("IncomingCall bob"));
  ASSERT_TRUE(QelLocalParticipantAnswer(&alice->participant, alice->Caller()));
  ASSERT_TRUE(bob->WaitFor("CallConnected 0"));
  EXPECT_EQ(QelLocalParticipantSendAppMessage(&bob->participant, "volume", 1, 2), 1);
  EXPECT_TRUE(QelLocalParticipantHangUp(&bob->participant));
  ASSERT_TRUE(alice->WaitState(QEL_LOCALPARTICIPANTSTATE_Idle));
}

// Calls that end before they connect: each side reports the end it saw,
// once, and is IDLE again; a rejection reports nothing on its own side.
TEST_F(LocalParticipantTest, CallsEndedBeforeTheyConnectReportOnceAndReturnToIdle) {
  struct Case {
    const char* name;
    bool callerHangsUp;
    std::vector<std::string> alice;
    std::vector<std::string> bob;
  };
  const Case cases[] = {
      {"cancelled", true, {"CallEnded 0 0"}, {"CallEnded 0 5"}},
      {"rejected", false, {"CallEnded 0 4"}, {}},
  };
  for (const Case& c : cases) {
    ScriptedConference conference;
    LocalParticipantTestUser alice(&conference, "alice", transport, srtp, timers, false);
    LocalParticipantTestUser bob(&conference, "bob", transport, srtp, timers, false);
    ASSERT_NO_FATAL_FAILURE(Place(&alice, &bob));
    if (c.callerHangsUp) {
      EXPECT_TRUE(QelLocalParticipantHangUp(&alice.participant)) << c.name;
    } else {
      EXPECT_TRUE(QelLocalParticipantReject(&bob.participant)) << c.name;
    }
    for (LocalParticipantTestUser* user : {&alice, &bob}) {
      EXPECT_TRUE(user->WaitState(QEL_LOCALPARTICIPANTSTATE_Idle)) << c.name;
    }
    auto ends = [](const LocalParticipantTestUser& user) {
      std::vector<std::string> lines;
      for (const std::string& line : user.Lines()) {
        if (line.rfind("CallEnded", 0) == 0) lines.push_back(line);
      }
      return lines;
    };
    EXPECT_EQ(ends(alice), c.alice) << c.name;
    EXPECT_EQ(ends(bob), c.bob) << c.name;
  }
}

// Local addresses given while a call runs and before the far end's session
// was read wait for it (its acceptance hands them over), or for the return
// to IDLE when the call ends first; in IDLE they go over at once.
TEST_F(LocalParticipantTest, AddressesWaitForTheFarEndsSessionOrTheEndOfTheCall) {
  auto alice = User("alice");
  auto bob = User("bob");
  QelVector_QelTransportAddress addresses;
  ASSERT_NO_FATAL_FAILURE(Loopback(&addresses));
  QelLocalParticipant* p = &alice->participant;
  auto pending = [p] {
    QelMutexLock(&p->lock);
    const auto count = p->pendingAddresses.end - p->pendingAddresses.begin;
    QelMutexUnlock(&p->lock);
    return count;
  };

  ASSERT_NO_FATAL_FAILURE(Place(alice.get(), bob.get()));
  ASSERT_TRUE(QelLocalParticipantSetLocalTransportAddresses(p, &addresses));
  EXPECT_EQ(pending(), 1);
  ASSERT_TRUE(QelLocalParticipantAnswer(&bob->participant, bob->Caller()));
  ASSERT_TRUE(alice->WaitFor("CallConnected 0"));
  EXPECT_EQ(pending(), 0);
  QelLocalParticipantHangUp(p);
  ASSERT_TRUE(bob->WaitState(QEL_LOCALPARTICIPANTSTATE_Idle));

  ASSERT_EQ(QelLocalParticipantCall(p, "bob", 0, 0, 0, nullptr), 0);
  ASSERT_TRUE(alice->WaitState(QEL_LOCALPARTICIPANTSTATE_Connecting));
  ASSERT_TRUE(QelLocalParticipantSetLocalTransportAddresses(p, &addresses));
  EXPECT_EQ(pending(), 1);
  QelLocalParticipantHangUp(p);
  EXPECT_EQ(QelLocalParticipantGetState(p), QEL_LOCALPARTICIPANTSTATE_Idle);
  EXPECT_EQ(pending(), 0);
  ASSERT_TRUE(QelLocalParticipantSetLocalTransportAddresses(p, &addresses));
  EXPECT_EQ(pending(), 0);
  QelVector_QelTransportAddressDestruct(&addresses);
}

// Both sides hang up at once, many times over: each reports its end once
// and is IDLE again before the next call.
TEST_F(LocalParticipantTest, HangUpsCrossingEachOtherEndEachSideOnce) {
  auto alice = User("alice");
  auto bob = User("bob");
  ASSERT_EQ(alice->Login(), 0);
  ASSERT_EQ(bob->Login(), 0);
  bob->AnswerInCallback();
  for (int round = 1; round <= 20; ++round) {
    ASSERT_EQ(QelLocalParticipantCall(&alice->participant, "bob", 0, 0, 0, nullptr), 0) << round;
    ASSERT_TRUE(alice->WaitState(QEL_LOCALPARTICIPANTSTATE_Connected)) << round;
    ASSERT_TRUE(bob->WaitState(QEL_LOCALPARTICIPANTSTATE_Connected)) << round;
    std::thread other([&] { QelLocalParticipantHangUp(&bob->participant); });
    QelLocalParticipantHangUp(&alice->participant);
    other.join();
    for (LocalParticipantTestUser* user : {alice.get(), bob.get()}) {
      ASSERT_TRUE(user->WaitState(QEL_LOCALPARTICIPANTSTATE_Idle)) << round;
      EXPECT_EQ(user->Count("CallEnded 0 0") + user->Count("CallEnded 0 5"), static_cast<std::size_t>(round));
    }
  }
}

// The watchdog on a test clock: it runs only once the call is connected,
// a keep-alive from the technology restarts it, and 30 s without one end
// the call as lost on the side that expired first (the other hears the
// terminate).
class LocalParticipantWatchdogTest : public LocalParticipantTest {
 protected:
  // The timers need the client library, which the base starts.
  void SetUp() override {
    LocalParticipantTest::SetUp();
    timers_ = std::make_unique<qel::test::ManualTimers>(QelAllocatorGetDefault(), 64);
  }
  void TearDown() override {
    timers_.reset();
    LocalParticipantTest::TearDown();
  }
  void Advance(QelTime seconds) { timers_->Advance(seconds); }

  std::unique_ptr<qel::test::ManualTimers> timers_;
};

TEST_F(LocalParticipantWatchdogTest, ThirtySilentSecondsEndTheConnectedCallAsLost) {
  {
    LocalParticipantTestUser alice(conference_.get(), "alice", transport, srtp, timers_->Manager(), false);
    LocalParticipantTestUser bob(conference_.get(), "bob", transport, srtp, timers_->Manager(), false);
    ASSERT_NO_FATAL_FAILURE(Place(&alice, &bob));
    Advance(40);
    EXPECT_EQ(QelLocalParticipantGetState(&alice.participant), QEL_LOCALPARTICIPANTSTATE_Connecting);
    ASSERT_TRUE(QelLocalParticipantAnswer(&bob.participant, bob.Caller()));
    ASSERT_TRUE(alice.WaitFor("CallConnected 0"));
    ScriptedCallPair* pair = conference_->Call(0);
    QelCallListener* listener = &alice.participant.callListener;
    EXPECT_EQ(listener->functions->getWatchdogDuration(listener, pair->End(ScriptedCallPair::kCaller)), 30'000'000'000);
    Advance(20);
    for (ScriptedCallPair::Side side : {ScriptedCallPair::kCaller, ScriptedCallPair::kCallee}) {
      pair->Raise(side, [](QelCallListener* l, QelCallSignalingInterface* e) { l->functions->kickWatchdog(l, e); });
    }
    Advance(20);
    EXPECT_EQ(QelLocalParticipantGetState(&alice.participant), QEL_LOCALPARTICIPANTSTATE_Connected);
    EXPECT_EQ(QelLocalParticipantGetState(&bob.participant), QEL_LOCALPARTICIPANTSTATE_Connected);
    Advance(11);
    // The first to expire ends its side as lost; the other hears the end.
    auto ends = [](const LocalParticipantTestUser& user) {
      return user.Count("CallEnded 0 2") + user.Count("CallEnded 0 5");
    };
    EXPECT_EQ(ends(alice), 1u);
    EXPECT_EQ(ends(bob), 1u);
    EXPECT_EQ(alice.Count("CallEnded 0 2") + bob.Count("CallEnded 0 2"), 1u);
    Advance(100);
    EXPECT_EQ(ends(alice), 1u);
    EXPECT_EQ(ends(bob), 1u);
    EXPECT_EQ(QelLocalParticipantGetState(&alice.participant), QEL_LOCALPARTICIPANTSTATE_Idle);
    EXPECT_EQ(QelLocalParticipantGetState(&bob.participant), QEL_LOCALPARTICIPANTSTATE_Idle);
  }
  // The media sessions' timers went with the participants.
  Advance(1);
}

// ---- A conference at the far end ----

ScriptedConferenceControl* gLocalParticipantControl = nullptr;

// Alice's technology hands out the scripted conference-control session.
void LocalParticipantOfferControl(qel::test::ScriptedUser* user, QelUserSignalingInterfaceFunctions* table) {
  QelUserSignalingInterface* front = user->Interface();
  *table = *front->functions;
  table->createConferenceControl = [](QelUserSignalingInterface*, QelCallSignalingInterface*, QelInt, QelInt,
                                      const char*, QelInt) { return gLocalParticipantControl->Take(); };
  front->functions = table;
}

class LocalParticipantConferenceTest : public LocalParticipantTest {
 protected:
  void SetUp() override {
    LocalParticipantTest::SetUp();
    gLocalParticipantControl = &control_;
  }
  // Alice calls Bob, whose answer says he runs a conference; Alice's view
  // joins "room" through the control session.
  void Join(LocalParticipantTestUser* alice, LocalParticipantTestUser* bob) {
    LocalParticipantOfferControl(&alice->scripted, &table_);
    ASSERT_NO_FATAL_FAILURE(Place(alice, bob, "room"));
    conference_->Call(0)->SetReadFilter(ScriptedCallPair::kCaller, [](QelSessionDescription* d) { d->focus = true; });
    ASSERT_TRUE(QelLocalParticipantAnswer(&bob->participant, bob->Caller()));
    ASSERT_TRUE(alice->WaitState(QEL_LOCALPARTICIPANTSTATE_Connected));
    ASSERT_NE(control_.Listener(), nullptr);
  }
  QelConferenceSessionListener* Listener() { return control_.Listener(); }

  ScriptedConferenceControl control_;
  QelUserSignalingInterfaceFunctions table_{};
};

TEST_F(LocalParticipantConferenceTest, JoinsReportsTheConferenceAndLeavesBeforeTheCallEnds) {
  auto alice = User("alice");
  auto bob = User("bob");
  ASSERT_NO_FATAL_FAILURE(Join(alice.get(), bob.get()));
  EXPECT_EQ(alice->Count("CallConnected 0"), 0u);
  EXPECT_EQ(alice->Count("ParticipantAdded bob"), 0u);
  const std::vector<std::string> opened = control_.Calls();
  ASSERT_GE(opened.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(opened.begin(), opened.begin() + 3),
            (std::vector<std::string>{"setMode 2", "mediaState", "join"}));

  QelConferenceSessionListener* l = Listener();
  l->functions->joinFinished(l, false);
  EXPECT_EQ(alice->Lines().back(), "ConferenceJoined");
  EXPECT_EQ(alice->Count("CallConnected 1"), 1u);
  const QelConferenceMember carol{"carol", "Carol", nullptr, false, false, false, true};
  l->functions->participants(l, &carol, 1);
  EXPECT_EQ(alice->Count("ParticipantAdded carol"), 1u);
  l->functions->notice(l, 1, 2, 3, 4);
  EXPECT_EQ(alice->Count("ConferenceNotice 1 3 4"), 1u);
  char name[8];
  ASSERT_TRUE(QelLocalParticipantGetConferenceName(&alice->participant, name, sizeof name));
  EXPECT_STREQ(name, "room");
  char shortName[3];
  ASSERT_TRUE(QelLocalParticipantGetConferenceName(&alice->participant, shortName, sizeof shortName));
  EXPECT_STREQ(shortName, "ro");
  QelLocalParticipantSetMediaState1(&alice->participant, 5);
  EXPECT_EQ(QelLocalParticipantSendChatMessage(&alice->participant, nullptr, 0, "hello"), 0);
  EXPECT_TRUE(QelLocalParticipantConferenceRequestWithResult(&alice->participant, 7));
  const std::vector<std::string> requests = control_.Calls();
  EXPECT_EQ(std::vector<std::string>(requests.end() - 3, requests.end()),
            (std::vector<std::string>{"mediaState", "sendMessage", "requestWithResult 7"}));

  // The hang-up waits for the conference's leave before it lets the call go.
  EXPECT_TRUE(QelLocalParticipantHangUp(&alice->participant));
  EXPECT_EQ(alice->Count("ParticipantRemoved carol"), 1u);
  EXPECT_EQ(QelLocalParticipantGetState(&alice->participant), QEL_LOCALPARTICIPANTSTATE_Disconnecting);
  EXPECT_EQ(alice->Count("CallEnded 0 0"), 0u);
  EXPECT_EQ(bob->Count("CallEnded 0 5"), 0u);
  l->functions->left(l, 0);
  EXPECT_EQ(QelLocalParticipantGetState(&alice->participant), QEL_LOCALPARTICIPANTSTATE_Idle);
  EXPECT_EQ(alice->Count("CallEnded 0 0"), 1u);
  EXPECT_TRUE(bob->WaitFor("CallEnded 0 5"));
  EXPECT_EQ(QelLocalParticipantSendChatMessage(&alice->participant, nullptr, 0, "late"), 2);
}

// Bob answers a call whose far end runs a conference: with a conference
// named in the caller record he joins it, without one he is connected with
// neither a view nor a peer.
TEST_F(LocalParticipantConferenceTest, AnsweringAConferenceCallJoinsTheNamedConferenceOrNone) {
  struct Case {
    const char* name;
    const char* conference;
    bool joins;
  };
  for (const Case& c : {Case{"named", "room", true}, Case{"unnamed", "", false}}) {
    ScriptedConferenceControl control;
    gLocalParticipantControl = &control;
    ScriptedConference conference;
    LocalParticipantTestUser bob(&conference, "bob", transport, srtp, timers, false);
    LocalParticipantOfferControl(&bob.scripted, &table_);
    ASSERT_EQ(bob.Login(), 0);
    bob.AnswerInCallback(c.conference);
    ScriptedCallPair pair("alice", "bob");
    pair.SetReadFilter(ScriptedCallPair::kCallee, [](QelSessionDescription* d) { d->focus = true; });
    pair.SetIncomingHandler([&bob](QelCallSignalingInterface* callee) {
      QelUserIncomingCallListener* l = &bob.participant.incomingCallListener;
      return l->functions->incomingCall(l, callee);
    });
    qel::test::RecordingCallListener caller;
    QelCallSignalingInterface* end = pair.End(ScriptedCallPair::kCaller);
    ASSERT_TRUE(end->functions->initiate(end, caller.Listener())) << c.name;
    ASSERT_EQ(QelLocalParticipantGetState(&bob.participant), QEL_LOCALPARTICIPANTSTATE_Connected) << c.name;
    QelBool offered = false;
    ASSERT_TRUE(QelLocalParticipantIsConference(&bob.participant, &offered));
    EXPECT_TRUE(offered) << c.name;
    EXPECT_EQ(bob.Count("ParticipantAdded alice"), 0u) << c.name;
    char name[8];
    EXPECT_EQ(QelLocalParticipantGetConferenceName(&bob.participant, name, sizeof name), c.joins) << c.name;
    ASSERT_EQ(control.Listener() != nullptr, c.joins) << c.name;
    if (c.joins) {
      EXPECT_STREQ(name, "room");
      control.Listener()->functions->joinFinished(control.Listener(), false);
      EXPECT_EQ(bob.Lines().back(), "ConferenceJoined") << c.name;
    }
    EXPECT_TRUE(QelLocalParticipantHangUp(&bob.participant)) << c.name;
    if (c.joins) control.Listener()->functions->left(control.Listener(), 0);
    EXPECT_EQ(QelLocalParticipantGetState(&bob.participant), QEL_LOCALPARTICIPANTSTATE_Idle) << c.name;
    EXPECT_EQ(bob.Count("CallEnded 0 0"), 1u) << c.name;
    // Only a placed call reports CallConnected.
    EXPECT_EQ(bob.Count("CallConnected 1") + bob.Count("CallConnected 0"), 0u) << c.name;
  }
}

ScriptedConference* gLocalParticipantFocusConference = nullptr;
QelCallSignalingInterface* (*gLocalParticipantCreateCall)(QelUserSignalingInterface*, const char*, QelInt, QelInt,
                                                          QelInt, QelInt) = nullptr;

// The first call the user places reaches its callee as a conference
// focus's: the callee reads the caller's session with the focus flag set.
void LocalParticipantCallAsFocus(qel::test::ScriptedUser* user, QelUserSignalingInterfaceFunctions* table,
                                 ScriptedConference* conference) {
  QelUserSignalingInterface* front = user->Interface();
  *table = *front->functions;
  gLocalParticipantCreateCall = table->createCall;
  gLocalParticipantFocusConference = conference;
  table->createCall = [](QelUserSignalingInterface* s, const char* peer, QelInt a, QelInt b, QelInt c, QelInt d) {
    QelCallSignalingInterface* call = gLocalParticipantCreateCall(s, peer, a, b, c, d);
    if (call != nullptr) {
      gLocalParticipantFocusConference->Call(0)->SetReadFilter(ScriptedCallPair::kCallee,
                                                               [](QelSessionDescription* d) { d->focus = true; });
    }
    return call;
  };
  front->functions = table;
}

// Both ends are local participants of one scripted conference: the callee
// answers the focus's call naming a conference, joins it, sees its
// participants instead of a peer, and leaves it before its side of the call
// ends when the focus hangs up.
TEST_F(LocalParticipantConferenceTest, TheAnsweringSideJoinsTheNamedConferenceAndLeavesItWhenTheFocusHangsUp) {
  QelUserSignalingInterfaceFunctions focusTable{};
  auto alice = User("alice");
  auto bob = User("bob");
  LocalParticipantCallAsFocus(&alice->scripted, &focusTable, conference_.get());
  LocalParticipantOfferControl(&bob->scripted, &table_);
  ASSERT_NO_FATAL_FAILURE(Place(alice.get(), bob.get()));
  ASSERT_TRUE(QelLocalParticipantCallerAddConference(bob->Caller(), "room"));
  ASSERT_TRUE(QelLocalParticipantAnswer(&bob->participant, bob->Caller()));
  ASSERT_TRUE(alice->WaitFor("CallConnected 0"));
  EXPECT_EQ(alice->Count("ParticipantAdded bob"), 1u);
  EXPECT_EQ(QelLocalParticipantGetState(&bob->participant), QEL_LOCALPARTICIPANTSTATE_Connected);
  QelBool offered = false;
  ASSERT_TRUE(QelLocalParticipantIsConference(&bob->participant, &offered));
  EXPECT_TRUE(offered);
  QelConferenceSessionListener* l = Listener();
  ASSERT_NE(l, nullptr);
  const std::vector<std::string> opened = control_.Calls();
  ASSERT_GE(opened.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(opened.begin(), opened.begin() + 3),
            (std::vector<std::string>{"setMode 2", "mediaState", "join"}));

  l->functions->joinFinished(l, false);
  EXPECT_EQ(bob->Lines().back(), "ConferenceJoined");
  const QelConferenceMember carol{"carol", "Carol", nullptr, false, false, false, true};
  l->functions->participants(l, &carol, 1);
  EXPECT_EQ(bob->Count("ParticipantAdded carol"), 1u);
  EXPECT_EQ(bob->Count("ParticipantAdded alice"), 0u);
  EXPECT_EQ(bob->Count("CallConnected 0") + bob->Count("CallConnected 1"), 0u);

  EXPECT_TRUE(QelLocalParticipantHangUp(&alice->participant));
  ASSERT_TRUE(alice->WaitState(QEL_LOCALPARTICIPANTSTATE_Idle));
  EXPECT_EQ(QelLocalParticipantGetState(&bob->participant), QEL_LOCALPARTICIPANTSTATE_Disconnecting);
  EXPECT_EQ(bob->Count("ParticipantRemoved carol"), 1u);
  EXPECT_EQ(control_.Calls().back(), "leave");
  EXPECT_EQ(bob->Count("CallEnded 0 5"), 0u);
  l->functions->left(l, 0);
  EXPECT_EQ(QelLocalParticipantGetState(&bob->participant), QEL_LOCALPARTICIPANTSTATE_Idle);
  EXPECT_EQ(bob->Count("CallEnded 0 5"), 1u);
  EXPECT_EQ(alice->Count("CallEnded 0 0"), 1u);
}

// How the conference side can end the call, and what the application sees.
TEST_F(LocalParticipantConferenceTest, ConferenceFailuresEndTheCallWithTheirReasons) {
  struct Case {
    const char* name;
    std::function<void(ScriptedConferenceControl*, QelConferenceSessionListener*, QelLocalParticipant*)> end;
    const char* ended;
  };
  const Case cases[] = {
      {"join failed",
       [](ScriptedConferenceControl*, QelConferenceSessionListener* l, QelLocalParticipant*) {
         l->functions->joinFinished(l, true);
       },
       "CallEnded 0 2"},
      {"conference ended",
       [](ScriptedConferenceControl*, QelConferenceSessionListener* l, QelLocalParticipant*) {
         l->functions->joinFinished(l, false);
         l->functions->ended(l, 2);
       },
       "CallEnded 0 5"},
      // A leave the session refuses never reports its end: the hang-up
      // lets the call go at once instead of waiting forever.
      {"leave refused",
       [](ScriptedConferenceControl* control, QelConferenceSessionListener* l, QelLocalParticipant* p) {
         l->functions->joinFinished(l, false);
         control->SetAnswers(true, false);
         QelLocalParticipantHangUp(p);
       },
       "CallEnded 0 0"},
  };
  for (const Case& c : cases) {
    ScriptedConferenceControl control;
    gLocalParticipantControl = &control;
    ScriptedConference conference;
    LocalParticipantTestUser alice(&conference, "alice", transport, srtp, timers, false);
    LocalParticipantTestUser bob(&conference, "bob", transport, srtp, timers, false);
    LocalParticipantOfferControl(&alice.scripted, &table_);
    ASSERT_EQ(alice.Login(), 0);
    ASSERT_EQ(bob.Login(), 0);
    ASSERT_EQ(QelLocalParticipantCall(&alice.participant, "bob", 0, 0, 0, "room"), 0);
    ASSERT_TRUE(bob.WaitFor("IncomingCall alice"));
    conference.Call(0)->SetReadFilter(ScriptedCallPair::kCaller, [](QelSessionDescription* d) { d->focus = true; });
    ASSERT_TRUE(QelLocalParticipantAnswer(&bob.participant, bob.Caller()));
    ASSERT_TRUE(alice.WaitState(QEL_LOCALPARTICIPANTSTATE_Connected)) << c.name;
    ASSERT_NE(control.Listener(), nullptr) << c.name;
    c.end(&control, control.Listener(), &alice.participant);
    EXPECT_TRUE(alice.WaitState(QEL_LOCALPARTICIPANTSTATE_Idle)) << c.name;
    EXPECT_EQ(alice.Count(c.ended), 1u) << c.name;
    EXPECT_TRUE(bob.WaitFor("CallEnded 0 5")) << c.name;
  }
}

// Destruction while the conference's leave is still awaited finishes the
// ending itself rather than waiting for a report that may never come.
TEST_F(LocalParticipantConferenceTest, DestructionWhileLeavingEndsTheCallOnce) {
  auto bob = User("bob");
  {
    auto alice = User("alice");
    ASSERT_NO_FATAL_FAILURE(Join(alice.get(), bob.get()));
    Listener()->functions->joinFinished(Listener(), false);
    EXPECT_TRUE(QelLocalParticipantHangUp(&alice->participant));
    EXPECT_EQ(QelLocalParticipantGetState(&alice->participant), QEL_LOCALPARTICIPANTSTATE_Disconnecting);
    alice.reset();
  }
  EXPECT_TRUE(bob->WaitFor("CallEnded 0 5"));
  EXPECT_EQ(control_.Listener(), nullptr);
}

}  // namespace
