#include "Client/Conference/QelCall.h"

#include "Client/Conference/Private/QelCallInternal.h"

#include "Client/Conference/Tests/QelConferenceTestUsers.h"
#include "Client/Conference/Tests/QelManualTimers.h"
#include "Media/QelPayloadFormat.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelTimer.h"
#include "Session/QelSessionDescription.h"
#include "Support/QelScriptedCall.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using qel::test::ConferenceTestUser;
using qel::test::FakeConferenceMedia;
using qel::test::ScriptedCallPair;
using qel::test::ScriptedConference;
using Lines = std::vector<std::string>;

namespace {

TEST(CallEndReasonTest, TechnologyReasonsMapToEndReasons) {
  const std::pair<QelSessionTerminateReason, QelCallEndReason> cases[] = {
      {QEL_SESSIONTERMINATEREASON_ConnectionFailure, QEL_CALLENDREASON_ConnectionFailed},
      {QEL_SESSIONTERMINATEREASON_NoResponse, QEL_CALLENDREASON_ConnectionLost},
      {QEL_SESSIONTERMINATEREASON_ProtocolViolation, QEL_CALLENDREASON_MiscError},
      {QEL_SESSIONTERMINATEREASON_Unauthorized, QEL_CALLENDREASON_MiscError},
      {QEL_SESSIONTERMINATEREASON_RemoteBusy, QEL_CALLENDREASON_ParticipantBusy},
      {QEL_SESSIONTERMINATEREASON_Glare, QEL_CALLENDREASON_ParticipantRejected},
      {QEL_SESSIONTERMINATEREASON_RemoteReject, QEL_CALLENDREASON_ParticipantRejected},
      {QEL_SESSIONTERMINATEREASON_RemoteTerminated, QEL_CALLENDREASON_ParticipantEnded},
      {QEL_SESSIONTERMINATEREASON_Expired, QEL_CALLENDREASON_MiscError},
      {QEL_SESSIONTERMINATEREASON_MiscellaneousLocalError, QEL_CALLENDREASON_MiscError},
      {QEL_SESSIONTERMINATEREASON_MiscellaneousRemoteError, QEL_CALLENDREASON_MiscError},
      {QEL_SESSIONTERMINATEREASON_TerminateCompleted, QEL_CALLENDREASON_Ended},
      {static_cast<QelSessionTerminateReason>(12), QEL_CALLENDREASON_MiscError},
      {static_cast<QelSessionTerminateReason>(-1), QEL_CALLENDREASON_MiscError},
  };
  for (const auto& [reason, expected] : cases) {
    EXPECT_EQ(QelCallEndReasonFromTerminateReason(reason), expected) << reason;
  }
}

QelConferenceMedia* CallTestMedia(void* context) { return static_cast<FakeConferenceMedia*>(context)->Media(); }

// Alice calls Bob through the scripted call pair; Bob's client user keeps
// the call it is invited to.
class CallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    alice_ = std::make_unique<ConferenceTestUser>(&conference_, "alice", allocator_);
    bob_ = std::make_unique<ConferenceTestUser>(&conference_, "bob", allocator_);
    for (ConferenceTestUser* u : {alice_.get(), bob_.get()}) {
      QelClientUserSetMediaProvider(&u->user, CallTestMedia, &u->media);
    }
    bob_->recorder->SetInviteHandler([this](const QelCall* call) {
      std::lock_guard<std::mutex> hold(lock_);
      QelSharedPtr_QelCallImplAssign(&incoming_, call);
    });
  }
  void TearDown() override {
    Drop();
    bob_.reset();
    alice_.reset();
    EXPECT_EQ(allocator_.liveBlocks(), 0u);
  }

  // Both handles go; the calls stop their sessions.
  void Drop() {
    QelSharedPtr_QelCallImplDestruct(&outgoing_);
    outgoing_ = QelCall{};
    std::lock_guard<std::mutex> hold(lock_);
    QelSharedPtr_QelCallImplDestruct(&incoming_);
    incoming_ = QelCall{};
  }

  void Place() {
    ASSERT_TRUE(QelCallCreate(&outgoing_, &alice_->user, "bob", allocator_));
    ASSERT_TRUE(QelCallStart(&outgoing_));
    ASSERT_NE(incoming_.ref, nullptr);
  }
  void Connect() {
    Place();
    ASSERT_TRUE(QelCallAccept(&incoming_));
  }
  ScriptedCallPair* Pair() { return conference_.Call(calls_++); }

  // The caller's end announces a description with these video sources, as
  // its call would: an update while the call is active.
  void AliceAnnounces(QelCallSignalingInterface* aliceEnd, const std::vector<QelUint>& ssrcs) {
    QelVector_QelSourceDescription sources;
    QelVector_QelSourceDescriptionConstructDefault(&sources, technology_);
    for (QelUint ssrc : ssrcs) {
      QelString id;
      QelStringConstructCStr(&id, std::to_string(ssrc).c_str(), technology_);
      QelSourceDescription description;
      QelSourceDescriptionConstruct(&description, QEL_SOURCETYPE_InteractiveVideo, &id, technology_);
      QelSourceDescriptionSetPrimarySsrc(&description, ssrc);
      QelVector_QelSourceDescriptionPushBack(&sources, &description);
      QelSourceDescriptionDestruct(&description);
      QelStringDestruct(&id);
    }
    QelSessionDescription local;
    QelSessionDescriptionConstructFromParts(&local, &sources, nullptr, 0, false, technology_);
    local.hasSources = true;
    aliceEnd->functions->setLocalCapabilities(aliceEnd, &local);
    QelSessionDescriptionDestruct(&local);
    QelVector_QelSourceDescriptionDestruct(&sources);
  }

  std::size_t Ends(ConferenceTestUser* user) { return user->recorder->LinesStartingWith("CallEnded").size(); }

  qel::test::CountingAllocator allocator_;
  // What the technology holds on to lives in its own memory.
  QelAllocator technologyRecord_{};
  QelAllocator* technology_ = QelMallocAllocatorConstruct(&technologyRecord_);
  ScriptedConference conference_;
  std::unique_ptr<ConferenceTestUser> alice_;
  std::unique_ptr<ConferenceTestUser> bob_;
  std::mutex lock_;
  QelCall outgoing_{};
  QelCall incoming_{};
  std::size_t calls_ = 0;
};

TEST_F(CallTest, PlacedAcceptedUpdatedAndHungUpReportsOnceInOrder) {
  Connect();
  ScriptedCallPair* pair = Pair();
  EXPECT_EQ(QelCallGetConnectState(&outgoing_), QEL_CALLCONNECTSTATE_Connected);
  EXPECT_EQ(QelCallGetConnectState(&incoming_), QEL_CALLCONNECTSTATE_Connected);
  EXPECT_EQ(pair->Calls(ScriptedCallPair::kCaller), (Lines{"setLocalCapabilities", "initiate"}));
  EXPECT_EQ(pair->Calls(ScriptedCallPair::kCallee), (Lines{"setListener", "setLocalCapabilities", "accept"}));
  EXPECT_EQ(alice_->recorder->Lines(), (Lines{"CallAnswered", "PeerCreated bob"}));
  EXPECT_EQ(bob_->recorder->Lines(), (Lines{"InviteToCall", "PeerCreated alice"}));

  QelCallSignalingInterface* aliceEnd = pair->End(ScriptedCallPair::kCaller);
  AliceAnnounces(aliceEnd, {7, 8});
  AliceAnnounces(aliceEnd, {8});
  EXPECT_EQ(bob_->media.Registered(), (std::vector<std::string>{"8"}));
  // Bob answered each update with its own description.
  EXPECT_EQ(pair->Calls(ScriptedCallPair::kCallee).back(), "answerUpdate accept");

  EXPECT_TRUE(QelCallHangUp(&outgoing_));
  EXPECT_EQ(bob_->recorder->Lines(),
            (Lines{"InviteToCall", "PeerCreated alice", "PeerSourceAdded alice/7", "PeerSourceAdded alice/8",
                   "PeerSourceUpdated alice/8", "PeerSourceRemoved alice/7", "PeerSourceRemoved alice/8",
                   "PeerDestroyed alice", "CallEnded 0"}));
  EXPECT_EQ(alice_->recorder->Lines(), (Lines{"CallAnswered", "PeerCreated bob", "PeerDestroyed bob", "CallEnded 0"}));
  EXPECT_TRUE(bob_->media.Registered().empty());
  Drop();
  EXPECT_EQ(pair->State(ScriptedCallPair::kCaller), 5);
  EXPECT_EQ(pair->State(ScriptedCallPair::kCallee), 5);
}

TEST_F(CallTest, RejectingSendsTheTerminateAndStillAnswersFalse) {
  Place();
  EXPECT_FALSE(QelCallReject(&incoming_));
  EXPECT_EQ(alice_->recorder->Lines(), (Lines{"CallEnded 4"}));
  EXPECT_FALSE(QelCallAccept(&incoming_));
  EXPECT_EQ(bob_->recorder->Lines(), (Lines{"InviteToCall"}));
}

TEST_F(CallTest, SecondAcceptAndLateAcceptedChangeNothing) {
  Connect();
  ScriptedCallPair* pair = Pair();
  EXPECT_FALSE(QelCallAccept(&incoming_));
  pair->Raise(ScriptedCallPair::kCaller,
              [](QelCallListener* l, QelCallSignalingInterface* s) { l->functions->accepted(l, s); });
  EXPECT_EQ(alice_->recorder->Lines(), (Lines{"CallAnswered", "PeerCreated bob"}));
  EXPECT_EQ(bob_->recorder->Lines(), (Lines{"InviteToCall", "PeerCreated alice"}));
}

TEST_F(CallTest, TechnologyTerminationEndsWithTheMappedReasonOnce) {
  Place();
  ScriptedCallPair* pair = Pair();
  for (int i = 0; i < 2; ++i) {
    pair->Raise(ScriptedCallPair::kCaller, [](QelCallListener* l, QelCallSignalingInterface* s) {
      l->functions->terminated(l, s, QEL_SESSIONTERMINATEREASON_TerminateCompleted);
    });
  }
  EXPECT_EQ(alice_->recorder->Lines(), (Lines{"CallEnded 0"}));
}

// Ending while Connect is still between its start and the peer's
// announcement: Connect tears the peer down itself and the end comes once.
TEST_F(CallTest, HangingUpWhileConnectingReportsTheEndOnce) {
  alice_->recorder->SetReaction([this](const std::string& line) {
    if (line == "CallAnswered") EXPECT_TRUE(QelCallHangUp(&outgoing_));
  });
  Place();
  // Bob's accept reaches Alice before Bob connects, so the hang-up ends Bob
  // before it connected, and his own connect then refuses.
  EXPECT_FALSE(QelCallAccept(&incoming_));
  EXPECT_EQ(alice_->recorder->Lines(), (Lines{"CallAnswered", "PeerCreated bob", "PeerDestroyed bob", "CallEnded 0"}));
  EXPECT_EQ(QelCallGetConnectState(&outgoing_), QEL_CALLCONNECTSTATE_Ended);
  QelRemoteParticipant peer{};
  EXPECT_FALSE(QelCallGetPeer(&outgoing_, &peer));
  EXPECT_EQ(Ends(bob_.get()), 1u);
}

TEST_F(CallTest, LocalSourceNumbersSkipZeroAndCodecChoiceTakesTheFirst) {
  Place();
  QelCallImpl* call = incoming_.object;
  QelLocalSourceListener* listener = &call->localSourceListener;
  call->nextLocalSourceNumber = 0xFFFFFFFFu;
  EXPECT_EQ(listener->functions->nextSourceNumber(listener), 0xFFFFFFFFu);
  EXPECT_EQ(listener->functions->nextSourceNumber(listener), 1u);
  call->nextLocalSourceNumber = 0;
  EXPECT_EQ(listener->functions->nextSourceNumber(listener), 1u);
  EXPECT_EQ(listener->functions->nextSourceNumber(listener), 2u);
  QelVector_QelPayloadFormat offered;
  QelVector_QelPayloadFormatConstructDefault(&offered, allocator_);
  const QelPayloadFormat blank{};
  QelVector_QelPayloadFormatResize(&offered, 3, &blank);
  EXPECT_EQ(listener->functions->chooseCodec(listener, nullptr, &offered), 3u);
  QelVector_QelPayloadFormatDestruct(&offered);
}

// The address-update flag of the peer's next description sends addresses
// held back meanwhile to the session, or drops them and refuses later ones.
TEST_F(CallTest, ThePeersAddressFlagDecidesWhatBecomesOfHeldBackAddresses) {
  const struct {
    const char* name;
    QelBool takesAddresses;
    QelInt addressMode;
  } cases[] = {
      {"takes updates", true, 1},
      {"takes none", false, 0},
  };
  QelVector_QelTransportAddress none;
  QelVector_QelTransportAddressConstructDefault(&none, allocator_);
  for (const auto& c : cases) {
    ASSERT_NO_FATAL_FAILURE(Connect());
    ScriptedCallPair* pair = Pair();
    pair->SetReadFilter(ScriptedCallPair::kCaller,
                        [&c](QelSessionDescription* d) { d->iceRestartSupported = c.takesAddresses; });
    EXPECT_TRUE(QelCallSetLocalTransportAddresses(&outgoing_, &none)) << c.name;
    EXPECT_EQ(outgoing_.object->addressMode, -1) << c.name;
    pair->Raise(ScriptedCallPair::kCaller,
                [](QelCallListener* l, QelCallSignalingInterface* e) { l->functions->updateAnswered(l, e, true); });
    EXPECT_EQ(outgoing_.object->addressMode, c.addressMode) << c.name;
    if (c.addressMode == 0) EXPECT_FALSE(QelCallSetLocalTransportAddresses(&outgoing_, &none)) << c.name;
    EXPECT_TRUE(QelCallHangUp(&outgoing_)) << c.name;
    Drop();
  }
  QelVector_QelTransportAddressDestruct(&none);
}

// A call without a media session of its own has no resource manager: what
// would go to it answers false.
TEST_F(CallTest, SinkConstraintsNeedTheCallsOwnSession) {
  ASSERT_NO_FATAL_FAILURE(Connect());
  const QelVideoSinkKey key{};
  const struct {
    const char* name;
    std::function<QelBool()> forward;
  } forwards[] = {
      {"update", [&] { return QelCallUpdateVideoSinkConstraints(&outgoing_, nullptr); }},
      {"remove", [&] { return QelCallRemoveVideoSinkConstraints(&outgoing_, &key); }},
      {"process", [&] { return QelCallProcessVideoSinkConstraints(&outgoing_); }},
      {"set maximum", [&] { return QelCallSetMaxSinkCount(&outgoing_, 2); }},
      {"clear maximum", [&] { return QelCallClearMaxSinkCount(&outgoing_); }},
  };
  for (const auto& f : forwards) EXPECT_FALSE(f.forward()) << f.name;
  EXPECT_TRUE(QelCallHangUp(&outgoing_));
}

TEST_F(CallTest, ShowingAPeerSourceNeedsAnActiveSession) {
  Place();
  ScriptedCallPair* pair = Pair();
  QelString id;
  QelStringConstructCStr(&id, "7", allocator_);
  QelCallSignalingInterface* callee = pair->End(ScriptedCallPair::kCallee);
  EXPECT_FALSE(callee->functions->show(callee, &id, nullptr));
  EXPECT_EQ(alice_->recorder->Lines(), Lines{});
  QelStringDestruct(&id);
}

// The watchdog on a test clock: 30 s without a sign of life expire it once
// the call is connected, a kick restarts it, and without ICE it never runs.
class CallWatchdogTest : public CallTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    CallTest::SetUp();
    timers_ = std::make_unique<qel::test::ManualTimers>(allocator_, 4);
    for (ConferenceTestUser* u : {alice_.get(), bob_.get()}) {
      u->user.timerManager = timers_->Manager();
      QelClientUserSetIceEnabled(&u->user, GetParam());
    }
  }
  void TearDown() override {
    Drop();
    for (ConferenceTestUser* u : {alice_.get(), bob_.get()}) u->user.timerManager = nullptr;
    timers_.reset();
    CallTest::TearDown();
  }
  void Advance(QelTime seconds) { timers_->Advance(seconds); }

  std::unique_ptr<qel::test::ManualTimers> timers_;
};

TEST_P(CallWatchdogTest, ExpiresAfterThirtySilentSecondsOnlyWithIce) {
  const bool ice = GetParam();
  Place();
  ScriptedCallPair* pair = Pair();
  Advance(40);  // not connected yet: not running
  ASSERT_TRUE(QelCallAccept(&incoming_));
  QelCallListener* listener = &outgoing_.object->callListener;
  QelCallSignalingInterface* callerEnd = pair->End(ScriptedCallPair::kCaller);
  EXPECT_EQ(listener->functions->getWatchdogDuration(listener, callerEnd), 30'000'000'000);
  Advance(20);
  pair->Raise(ScriptedCallPair::kCaller,
              [](QelCallListener* l, QelCallSignalingInterface* s) { l->functions->kickWatchdog(l, s); });
  Advance(20);
  EXPECT_EQ(alice_->recorder->Count("CallWatchdogExpired 1"), 0u);
  Advance(11);
  EXPECT_EQ(alice_->recorder->Count("CallWatchdogExpired 1"), ice ? 1u : 0u);
  EXPECT_EQ(bob_->recorder->Count("CallWatchdogExpired 1"), ice ? 1u : 0u);
  Advance(100);
  EXPECT_EQ(alice_->recorder->Count("CallWatchdogExpired 1"), ice ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(IceOrNot, CallWatchdogTest, ::testing::Bool());

class CallMediaWatchdogTest : public CallWatchdogTest {};

// Media every 100 ms keeps the watchdog from expiring for a minute; 30 s
// after the last of it the watchdog expires once.
TEST_P(CallMediaWatchdogTest, MediaKeepsItAliveAndItsEndStartsTheCount) {
  Connect();
  QelCallImpl* call = outgoing_.object;
  for (int i = 0; i < 600; ++i) {
    timers_->AdvanceNanoseconds(100'000'000);
    QelCallImplMediaActivity(call, timers_->Now());
  }
  EXPECT_EQ(alice_->recorder->Count("CallWatchdogExpired 1"), 0u);
  Advance(29);
  EXPECT_EQ(alice_->recorder->Count("CallWatchdogExpired 1"), 0u);
  Advance(3);
  EXPECT_EQ(alice_->recorder->Count("CallWatchdogExpired 1"), 1u);
  // Late or repeated arrival times restart nothing.
  QelCallImplMediaActivity(call, timers_->Now() - 1'000'000'000);
  Advance(40);
  EXPECT_EQ(alice_->recorder->Count("CallWatchdogExpired 1"), 1u);
}

INSTANTIATE_TEST_SUITE_P(WithIce, CallMediaWatchdogTest, ::testing::Values(true));

// The teardown races, each many times over: every side reports its end at
// most once, and only a side whose call saw the session reports it.
class CallRaceTest : public CallTest {
 protected:
  static constexpr int kRounds = 60;

  void Round(const std::function<void()>& first, const std::function<void()>& second) {
    std::thread a(first);
    std::thread b(second);
    a.join();
    b.join();
    Drop();
    EXPECT_EQ(Ends(alice_.get()), 1u);
    EXPECT_LE(Ends(bob_.get()), 1u);
    alice_->recorder->Clear();
    bob_->recorder->Clear();
  }
};

TEST_F(CallRaceTest, TerminateCrossingAnAccept) {
  for (int i = 0; i < kRounds; ++i) {
    Place();
    Round([this] { QelCallAccept(&incoming_); }, [this] { QelCallHangUp(&outgoing_); });
  }
}

TEST_F(CallRaceTest, HangUpWhileTheCallerConnects) {
  for (int i = 0; i < kRounds; ++i) {
    Place();
    Round([this] { QelCallAccept(&incoming_); },
          [this] {
            std::this_thread::yield();
            QelCallHangUp(&outgoing_);
          });
  }
}

TEST_F(CallRaceTest, RemoteUpdateDuringTeardown) {
  for (int i = 0; i < kRounds; ++i) {
    Connect();
    ScriptedCallPair* pair = Pair();
    QelCallSignalingInterface* aliceEnd = pair->End(ScriptedCallPair::kCaller);
    Round(
        [this, aliceEnd] {
          for (QelUint ssrc = 1; ssrc < 4; ++ssrc) AliceAnnounces(aliceEnd, {ssrc});
        },
        [this] {
          QelCallHangUp(&incoming_);
          std::lock_guard<std::mutex> hold(lock_);
          QelSharedPtr_QelCallImplDestruct(&incoming_);
          incoming_ = QelCall{};
        });
    EXPECT_TRUE(bob_->media.Registered().empty());
  }
}

}  // namespace
