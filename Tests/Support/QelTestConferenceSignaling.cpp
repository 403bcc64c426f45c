#include "Support/QelTestConferenceSignaling.h"

#include "Os/QelString.h"

#include <chrono>
#include <cstring>
#include <ostream>
#include <type_traits>

namespace qel::test {
namespace {

constexpr QelTime kCallWatchdogDuration = 30'000'000'000;

CallListenerEvent EventOf(CallListenerSlot slot, QelCallSignalingInterface* signaling) {
  CallListenerEvent event;
  event.slot = slot;
  event.signaling = signaling;
  return event;
}

}  // namespace

bool CallListenerEvent::operator==(const CallListenerEvent& other) const {
  return slot == other.slot && signaling == other.signaling && reason == other.reason && flag == other.flag &&
         sourceId == other.sourceId && hasParameters == other.hasParameters &&
         (!hasParameters || std::memcmp(&parameters, &other.parameters, sizeof parameters) == 0);
}

void PrintTo(const CallListenerEvent& event, std::ostream* out) {
  *out << "{slot " << static_cast<int>(event.slot) << ", signaling " << event.signaling << ", reason " << event.reason
       << ", flag " << event.flag << ", source \"" << event.sourceId << "\"";
  if (event.hasParameters) {
    *out << ", parameters presence 0x" << std::hex << event.parameters.presence << std::dec;
  }
  *out << "}";
}

const QelCallListenerFunctions RecordingCallListener::kFunctions = {
    Accepted,     Terminated,   Ended,     RemoteUpdated, UpdateAnswered,
    ShowReceived, HideReceived, Reserved7, KickWatchdog,  GetWatchdogDuration,
};

RecordingCallListener::RecordingCallListener() : self_{{&kFunctions}, this}, watchdogDuration_(kCallWatchdogDuration) {}

RecordingCallListener* RecordingCallListener::From(QelCallListener* listener) {
  static_assert(std::is_standard_layout_v<Front>);
  return reinterpret_cast<Front*>(listener)->owner;
}

std::vector<CallListenerEvent> RecordingCallListener::Events() const {
  std::lock_guard<std::mutex> hold(lock_);
  return events_;
}

std::vector<CallListenerSlot> RecordingCallListener::Slots() const {
  std::vector<CallListenerSlot> slots;
  for (const CallListenerEvent& event : Events()) slots.push_back(event.slot);
  return slots;
}

bool RecordingCallListener::WaitForEvents(std::size_t count) const {
  std::unique_lock<std::mutex> hold(lock_);
  return recorded_.wait_for(hold, std::chrono::seconds(10), [&] { return events_.size() >= count; });
}

void RecordingCallListener::SetWatchdogDuration(QelTime duration) {
  std::lock_guard<std::mutex> hold(lock_);
  watchdogDuration_ = duration;
}

void RecordingCallListener::SetReaction(std::function<void(const CallListenerEvent&)> reaction) {
  std::lock_guard<std::mutex> hold(lock_);
  reaction_ = std::move(reaction);
}

void RecordingCallListener::Record(const CallListenerEvent& event) {
  std::function<void(const CallListenerEvent&)> reaction;
  {
    std::lock_guard<std::mutex> hold(lock_);
    events_.push_back(event);
    reaction = reaction_;
  }
  recorded_.notify_all();
  if (reaction) reaction(event);
}

void RecordingCallListener::Accepted(QelCallListener* listener, QelCallSignalingInterface* signaling) {
  From(listener)->Record(EventOf(CallListenerSlot::Accepted, signaling));
}

void RecordingCallListener::Terminated(QelCallListener* listener, QelCallSignalingInterface* signaling,
                                       QelSessionTerminateReason reason) {
  CallListenerEvent event = EventOf(CallListenerSlot::Terminated, signaling);
  event.reason = reason;
  From(listener)->Record(event);
}

void RecordingCallListener::Ended(QelCallListener* listener, QelCallSignalingInterface* signaling) {
  From(listener)->Record(EventOf(CallListenerSlot::Ended, signaling));
}

void RecordingCallListener::RemoteUpdated(QelCallListener* listener, QelCallSignalingInterface* signaling,
                                          QelBool offer) {
  CallListenerEvent event = EventOf(CallListenerSlot::RemoteUpdated, signaling);
  event.flag = offer;
  From(listener)->Record(event);
}

void RecordingCallListener::UpdateAnswered(QelCallListener* listener, QelCallSignalingInterface* signaling,
                                           QelBool accepted) {
  CallListenerEvent event = EventOf(CallListenerSlot::UpdateAnswered, signaling);
  event.flag = accepted;
  From(listener)->Record(event);
}

void RecordingCallListener::ShowReceived(QelCallListener* listener, QelCallSignalingInterface* signaling,
                                         const QelString* sourceId, const QelShowParameters* parameters) {
  CallListenerEvent event = EventOf(CallListenerSlot::ShowReceived, signaling);
  event.sourceId = QelStringCStr(sourceId);
  if (parameters) {
    event.hasParameters = true;
    event.parameters = *parameters;
  }
  From(listener)->Record(event);
}

void RecordingCallListener::HideReceived(QelCallListener* listener, QelCallSignalingInterface* signaling,
                                         const QelString* sourceId) {
  CallListenerEvent event = EventOf(CallListenerSlot::HideReceived, signaling);
  event.sourceId = QelStringCStr(sourceId);
  From(listener)->Record(event);
}

void RecordingCallListener::Reserved7(QelCallListener* listener, QelCallSignalingInterface* signaling) {
  From(listener)->Record(EventOf(CallListenerSlot::Reserved7, signaling));
}

void RecordingCallListener::KickWatchdog(QelCallListener* listener, QelCallSignalingInterface* signaling) {
  From(listener)->Record(EventOf(CallListenerSlot::KickWatchdog, signaling));
}

QelTime RecordingCallListener::GetWatchdogDuration(QelCallListener* listener, QelCallSignalingInterface* signaling) {
  RecordingCallListener* self = From(listener);
  self->Record(EventOf(CallListenerSlot::GetWatchdogDuration, signaling));
  std::lock_guard<std::mutex> hold(self->lock_);
  return self->watchdogDuration_;
}

}  // namespace qel::test
