#include "Client/Conference/QelCallSignalingInterface.h"

#include "Os/QelRefCount.h"
#include "Os/QelString.h"
#include "Protocol/QelShowParameters.h"
#include "Session/QelSessionReasons.h"
#include "Support/QelTestAllocators.h"
#include "Support/QelTestConferenceSignaling.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using qel::test::CallListenerEvent;
using qel::test::CallListenerSlot;
using qel::test::RecordingCallListener;

namespace {

constexpr std::size_t kWord = sizeof(void (*)());

struct SlotPosition {
  const char* name;
  std::size_t offset;
  std::size_t slot;
};

TEST(CallSignalingInterfaceTest, InterfaceSlotsSitAtTheirNumbers) {
#define QEL_SLOT(member, number) \
  { #member, offsetof(QelCallSignalingInterfaceFunctions, member), number }
  const SlotPosition positions[] = {
      QEL_SLOT(getId, 0),
      QEL_SLOT(setLocalCapabilities, 1),
      QEL_SLOT(setLocalName, 2),
      QEL_SLOT(setLocalIdentities, 3),
      QEL_SLOT(getContact, 4),
      QEL_SLOT(getRemoteAddress, 5),
      QEL_SLOT(reserved6, 6),
      QEL_SLOT(getRemoteCapabilities, 7),
      QEL_SLOT(getRemoteName, 8),
      QEL_SLOT(getRemoteIdentities, 9),
      QEL_SLOT(hasRemoteIdentity, 10),
      QEL_SLOT(initiate, 11),
      QEL_SLOT(setListener, 12),
      QEL_SLOT(accept, 13),
      QEL_SLOT(terminate, 14),
      QEL_SLOT(stop, 15),
      QEL_SLOT(answerUpdate, 16),
      QEL_SLOT(show, 17),
      QEL_SLOT(hide, 18),
      QEL_SLOT(reserved19, 19),
      QEL_SLOT(reserved20, 20),
      QEL_SLOT(getUserSignalingInterface, 21),
  };
#undef QEL_SLOT
  for (const SlotPosition& position : positions) {
    EXPECT_EQ(position.offset, position.slot * kWord) << position.name;
  }
  EXPECT_EQ(sizeof(QelCallSignalingInterfaceFunctions), 22 * kWord);
}

TEST(CallSignalingInterfaceTest, ListenerSlotsSitAtTheirNumbers) {
#define QEL_SLOT(member, number) \
  { #member, offsetof(QelCallListenerFunctions, member), number }
  const SlotPosition positions[] = {
      QEL_SLOT(accepted, 0),       QEL_SLOT(terminated, 1),
      QEL_SLOT(ended, 2),          QEL_SLOT(remoteUpdated, 3),
      QEL_SLOT(updateAnswered, 4), QEL_SLOT(showReceived, 5),
      QEL_SLOT(hideReceived, 6),   QEL_SLOT(reserved7, 7),
      QEL_SLOT(kickWatchdog, 8),   QEL_SLOT(getWatchdogDuration, 9),
  };
#undef QEL_SLOT
  for (const SlotPosition& position : positions) {
    EXPECT_EQ(position.offset, position.slot * kWord) << position.name;
  }
  EXPECT_EQ(sizeof(QelCallListenerFunctions), 10 * kWord);
}

// The objects both sides hand over: the count then the table for the
// interface (the count's destroy function at its second word), the table
// alone for the listener; both names of the listener are one type.
TEST(CallSignalingInterfaceTest, ObjectsHoldTheirTablesWhereTheOtherSideLooks) {
  EXPECT_EQ(offsetof(QelCallSignalingInterface, refCount), 0u);
  EXPECT_EQ(offsetof(QelCallSignalingInterface, functions), kWord);
  EXPECT_EQ(offsetof(QelRefCount, destroy), kWord);
  EXPECT_EQ(offsetof(QelCallListener, functions), 0u);
  EXPECT_TRUE((std::is_same_v<QelCallSignalingListener, QelCallListener>));
}

class RecordingCallListenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QelStringConstructCStr(&sourceId_, "camera-1", allocator_);
    parameters_.presence = QEL_SHOWPARAMETERS_WindowSize | QEL_SHOWPARAMETERS_FramesPerSec;
    parameters_.windowSize = {640, 360};
    parameters_.framesPerSec = 30;
  }
  void TearDown() override { QelStringDestruct(&sourceId_); }

  static const QelCallListenerFunctions& Slots(QelCallListener* listener) { return *listener->functions; }

  static CallListenerEvent Expected(CallListenerSlot slot, QelCallSignalingInterface* signaling) {
    CallListenerEvent event;
    event.slot = slot;
    event.signaling = signaling;
    return event;
  }

  qel::test::CountingAllocator allocator_;
  RecordingCallListener recorder_;
  QelCallSignalingInterface first_{};
  QelCallSignalingInterface second_{};
  QelString sourceId_;
  QelShowParameters parameters_{};
};

TEST_F(RecordingCallListenerTest, RecordsEachSlotWithItsArguments) {
  struct Case {
    const char* name;
    std::function<void(QelCallListener*)> raise;
    CallListenerEvent expected;
  };
  CallListenerEvent terminated = Expected(CallListenerSlot::Terminated, &second_);
  terminated.reason = QEL_SESSIONTERMINATEREASON_RemoteBusy;
  CallListenerEvent offered = Expected(CallListenerSlot::RemoteUpdated, &first_);
  offered.flag = true;
  CallListenerEvent rejected = Expected(CallListenerSlot::UpdateAnswered, &first_);
  CallListenerEvent answered = Expected(CallListenerSlot::UpdateAnswered, &second_);
  answered.flag = true;
  CallListenerEvent shown = Expected(CallListenerSlot::ShowReceived, &first_);
  shown.sourceId = "camera-1";
  shown.hasParameters = true;
  shown.parameters = parameters_;
  CallListenerEvent shownBare = Expected(CallListenerSlot::ShowReceived, &second_);
  shownBare.sourceId = "camera-1";
  CallListenerEvent hidden = Expected(CallListenerSlot::HideReceived, &first_);
  hidden.sourceId = "camera-1";

  const Case cases[] = {
      {"accepted", [&](QelCallListener* l) { Slots(l).accepted(l, &first_); },
       Expected(CallListenerSlot::Accepted, &first_)},
      {"terminated",
       [&](QelCallListener* l) { Slots(l).terminated(l, &second_, QEL_SESSIONTERMINATEREASON_RemoteBusy); },
       terminated},
      {"ended", [&](QelCallListener* l) { Slots(l).ended(l, &first_); }, Expected(CallListenerSlot::Ended, &first_)},
      {"remote updated with an offer", [&](QelCallListener* l) { Slots(l).remoteUpdated(l, &first_, true); }, offered},
      {"update rejected", [&](QelCallListener* l) { Slots(l).updateAnswered(l, &first_, false); }, rejected},
      {"update accepted", [&](QelCallListener* l) { Slots(l).updateAnswered(l, &second_, true); }, answered},
      {"show with parameters", [&](QelCallListener* l) { Slots(l).showReceived(l, &first_, &sourceId_, &parameters_); },
       shown},
      {"show without parameters", [&](QelCallListener* l) { Slots(l).showReceived(l, &second_, &sourceId_, nullptr); },
       shownBare},
      {"hide", [&](QelCallListener* l) { Slots(l).hideReceived(l, &first_, &sourceId_); }, hidden},
      {"reserved", [&](QelCallListener* l) { Slots(l).reserved7(l, &second_); },
       Expected(CallListenerSlot::Reserved7, &second_)},
      {"kick watchdog", [&](QelCallListener* l) { Slots(l).kickWatchdog(l, &first_); },
       Expected(CallListenerSlot::KickWatchdog, &first_)},
      {"watchdog duration", [&](QelCallListener* l) { Slots(l).getWatchdogDuration(l, &second_); },
       Expected(CallListenerSlot::GetWatchdogDuration, &second_)},
  };
  for (const Case& c : cases) {
    RecordingCallListener recorder;
    c.raise(recorder.Listener());
    const std::vector<CallListenerEvent> events = recorder.Events();
    ASSERT_EQ(events.size(), 1u) << c.name;
    EXPECT_EQ(events[0], c.expected) << c.name;
  }
}

// A source id and parameters are the technology's to free once the slot
// returns.
TEST_F(RecordingCallListenerTest, KeepsItsOwnCopyOfTheArguments) {
  QelCallListener* listener = recorder_.Listener();
  QelShowParameters parameters = parameters_;
  Slots(listener).showReceived(listener, &first_, &sourceId_, &parameters);
  QelStringAssignCStr(&sourceId_, "overwritten");
  parameters.framesPerSec = 5;
  const std::vector<CallListenerEvent> events = recorder_.Events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].sourceId, "camera-1");
  EXPECT_EQ(events[0].parameters.framesPerSec, 30u);
}

TEST_F(RecordingCallListenerTest, AnswersTheWatchdogDurationItIsGiven) {
  QelCallListener* listener = recorder_.Listener();
  EXPECT_EQ(Slots(listener).getWatchdogDuration(listener, &first_), 30'000'000'000);
  recorder_.SetWatchdogDuration(2'000'000'000);
  EXPECT_EQ(Slots(listener).getWatchdogDuration(listener, &first_), 2'000'000'000);
}

// The order of an outgoing call as a technology reports it.
TEST_F(RecordingCallListenerTest, KeepsTheOrderTheSlotsWereRaisedIn) {
  QelCallListener* listener = recorder_.Listener();
  Slots(listener).accepted(listener, &first_);
  Slots(listener).remoteUpdated(listener, &first_, true);
  Slots(listener).showReceived(listener, &first_, &sourceId_, nullptr);
  Slots(listener).updateAnswered(listener, &first_, true);
  Slots(listener).hideReceived(listener, &first_, &sourceId_);
  Slots(listener).ended(listener, &first_);
  EXPECT_EQ(recorder_.Slots(),
            (std::vector<CallListenerSlot>{CallListenerSlot::Accepted, CallListenerSlot::RemoteUpdated,
                                           CallListenerSlot::ShowReceived, CallListenerSlot::UpdateAnswered,
                                           CallListenerSlot::HideReceived, CallListenerSlot::Ended}));
}

// A technology that answers an offer by raising the listener again from
// inside its own slot: the call's way of answering (local description, then
// the answer) runs from the reaction, and the nested raise is recorded after
// the one that caused it.
struct AnsweringSession {
  struct Front {
    QelCallSignalingInterface signaling;
    AnsweringSession* owner;
  };
  static AnsweringSession* From(QelCallSignalingInterface* signaling) {
    return reinterpret_cast<Front*>(signaling)->owner;
  }
  static void SetLocalCapabilities(QelCallSignalingInterface* signaling, const QelSessionDescription*) {
    From(signaling)->calls.push_back("set local capabilities");
  }
  static QelBool AnswerUpdate(QelCallSignalingInterface* signaling, QelBool accept) {
    AnsweringSession* self = From(signaling);
    self->calls.push_back(accept ? "answer update: accept" : "answer update: reject");
    self->listener->functions->kickWatchdog(self->listener, signaling);
    return true;
  }
  // Only the slots a call uses to answer an offer; the others stay null.
  static const QelCallSignalingInterfaceFunctions* Functions() {
    static const QelCallSignalingInterfaceFunctions functions = [] {
      QelCallSignalingInterfaceFunctions table{};
      table.setLocalCapabilities = SetLocalCapabilities;
      table.answerUpdate = AnswerUpdate;
      return table;
    }();
    return &functions;
  }

  explicit AnsweringSession(QelCallListener* listener) : front{{nullptr, Functions()}, this}, listener(listener) {}

  Front front;
  QelCallListener* listener;
  std::vector<std::string> calls;
};

TEST_F(RecordingCallListenerTest, ReactionMayCallBackIntoTheSessionFromInsideASlot) {
  AnsweringSession session(recorder_.Listener());
  QelCallSignalingInterface* signaling = &session.front.signaling;
  recorder_.SetReaction([](const CallListenerEvent& event) {
    if (event.slot != CallListenerSlot::RemoteUpdated || !event.flag) return;
    event.signaling->functions->setLocalCapabilities(event.signaling, nullptr);
    event.signaling->functions->answerUpdate(event.signaling, true);
  });
  QelCallListener* listener = recorder_.Listener();
  Slots(listener).remoteUpdated(listener, signaling, true);
  EXPECT_EQ(session.calls, (std::vector<std::string>{"set local capabilities", "answer update: accept"}));
  EXPECT_EQ(recorder_.Slots(),
            (std::vector<CallListenerSlot>{CallListenerSlot::RemoteUpdated, CallListenerSlot::KickWatchdog}));
}

// Technologies raise from their network threads: nothing is lost and each
// thread's events keep their order.
TEST_F(RecordingCallListenerTest, RecordsRaisesFromSeveralThreads) {
  constexpr int kThreads = 4;
  constexpr int kRaises = 200;
  QelCallSignalingInterface sessions[kThreads] = {};
  QelCallListener* listener = recorder_.Listener();
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRaises; ++i) {
        Slots(listener).terminated(listener, &sessions[t], static_cast<QelSessionTerminateReason>(i));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  const std::vector<CallListenerEvent> events = recorder_.Events();
  ASSERT_EQ(events.size(), static_cast<std::size_t>(kThreads * kRaises));
  int next[kThreads] = {};
  for (const CallListenerEvent& event : events) {
    const int t = static_cast<int>(event.signaling - sessions);
    ASSERT_GE(t, 0);
    ASSERT_LT(t, kThreads);
    EXPECT_EQ(event.reason, next[t]++);
  }
}

// A test waits for what a network thread raises instead of sleeping.
TEST_F(RecordingCallListenerTest, WaitsForEventsRaisedOnAnotherThread) {
  QelCallListener* listener = recorder_.Listener();
  std::thread network([&] {
    Slots(listener).accepted(listener, &first_);
    Slots(listener).ended(listener, &first_);
  });
  EXPECT_TRUE(recorder_.WaitForEvents(2));
  network.join();
  EXPECT_EQ(recorder_.Slots(), (std::vector<CallListenerSlot>{CallListenerSlot::Accepted, CallListenerSlot::Ended}));
}

}  // namespace
