// Test doubles for the call signalling tables: a call listener that records
// every slot a signalling technology raises, with its arguments, in the
// order they arrived, so a technology's tests can state exactly what a call
// would have heard.
#pragma once

#include "Client/Conference/QelCallSignalingInterface.h"
#include "Protocol/QelShowParameters.h"
#include "Session/QelSessionReasons.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <string>
#include <vector>

namespace qel::test {

// Listener slot numbers, as the table orders them.
enum class CallListenerSlot : int {
  Accepted = 0,
  Terminated = 1,
  Ended = 2,
  RemoteUpdated = 3,
  UpdateAnswered = 4,
  ShowReceived = 5,
  HideReceived = 6,
  Reserved7 = 7,
  KickWatchdog = 8,
  GetWatchdogDuration = 9,
};

// One raised slot. Members a slot does not carry keep their defaults.
struct CallListenerEvent {
  CallListenerSlot slot = CallListenerSlot::Accepted;
  QelCallSignalingInterface* signaling = nullptr;
  QelInt reason = 0;     // Terminated
  bool flag = false;     // RemoteUpdated: the offer flag; UpdateAnswered: accepted
  std::string sourceId;  // ShowReceived, HideReceived
  bool hasParameters = false;
  QelShowParameters parameters{};  // ShowReceived, when hasParameters

  bool operator==(const CallListenerEvent& other) const;
};

void PrintTo(const CallListenerEvent& event, std::ostream* out);

// Safe to raise from any thread. Copies what it is given, so the technology
// may free its arguments as soon as the slot returns.
class RecordingCallListener {
 public:
  RecordingCallListener();
  RecordingCallListener(const RecordingCallListener&) = delete;
  RecordingCallListener& operator=(const RecordingCallListener&) = delete;

  // The address a technology receives through initiate or setListener.
  QelCallListener* Listener() { return &self_.listener; }

  std::vector<CallListenerEvent> Events() const;
  std::vector<CallListenerSlot> Slots() const;

  // For technologies that raise from their own threads: waits until `count`
  // events in all have been recorded; false when they have not after 10 s.
  bool WaitForEvents(std::size_t count) const;

  // What GetWatchdogDuration answers; a call's 30 s unless set.
  void SetWatchdogDuration(QelTime duration);

  // Runs after each event is recorded, on the raising thread and outside the
  // recorder's lock, so it may call back into the session the way a call
  // does (answer an update, stop the session).
  void SetReaction(std::function<void(const CallListenerEvent&)> reaction);

 private:
  // Standard-layout front whose first member is the listener, so a slot
  // recovers the recorder from the listener address it receives.
  struct Front {
    QelCallListener listener;
    RecordingCallListener* owner;
  };

  static RecordingCallListener* From(QelCallListener* listener);
  static const QelCallListenerFunctions kFunctions;

  static void Accepted(QelCallListener* listener, QelCallSignalingInterface* signaling);
  static void Terminated(QelCallListener* listener, QelCallSignalingInterface* signaling,
                         QelSessionTerminateReason reason);
  static void Ended(QelCallListener* listener, QelCallSignalingInterface* signaling);
  static void RemoteUpdated(QelCallListener* listener, QelCallSignalingInterface* signaling, QelBool offer);
  static void UpdateAnswered(QelCallListener* listener, QelCallSignalingInterface* signaling, QelBool accepted);
  static void ShowReceived(QelCallListener* listener, QelCallSignalingInterface* signaling, const QelString* sourceId,
                           const QelShowParameters* parameters);
  static void HideReceived(QelCallListener* listener, QelCallSignalingInterface* signaling, const QelString* sourceId);
  static void Reserved7(QelCallListener* listener, QelCallSignalingInterface* signaling);
  static void KickWatchdog(QelCallListener* listener, QelCallSignalingInterface* signaling);
  static QelTime GetWatchdogDuration(QelCallListener* listener, QelCallSignalingInterface* signaling);

  void Record(const CallListenerEvent& event);

  Front self_;
  mutable std::mutex lock_;
  mutable std::condition_variable recorded_;
  std::vector<CallListenerEvent> events_;
  QelTime watchdogDuration_;
  std::function<void(const CallListenerEvent&)> reaction_;
};

}  // namespace qel::test
