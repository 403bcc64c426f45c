#include "Support/QelConferenceEventLog.h"

#include "Os/QelString.h"

#include <chrono>
#include <ostream>

namespace qel::test {

void PrintTo(const ConferenceEvent& event, std::ostream* out) {
  *out << "{table " << static_cast<int>(event.table) << ", slot " << event.slot << ", from " << event.from
       << ", texts [";
  for (const std::string& text : event.texts) *out << "\"" << text << "\" ";
  *out << "], values [";
  for (QelInt64 value : event.values) *out << value << " ";
  *out << "]}";
}

std::string ConferenceText(const QelString* text) { return text ? QelStringCStr(text) : "(null)"; }

std::string ConferenceText(const char* text) { return text ? text : "(null)"; }

void ConferenceEventLog::Record(const ConferenceEvent& event) {
  std::function<void(const ConferenceEvent&)> reaction;
  {
    std::lock_guard<std::mutex> hold(lock_);
    events_.push_back(event);
    reaction = reaction_;
  }
  recorded_.notify_all();
  if (reaction) reaction(event);
}

std::vector<ConferenceEvent> ConferenceEventLog::Events() const {
  std::lock_guard<std::mutex> hold(lock_);
  return events_;
}

std::vector<ConferenceEvent> ConferenceEventLog::EventsOf(ConferenceTable table) const {
  std::vector<ConferenceEvent> selected;
  for (const ConferenceEvent& event : Events()) {
    if (event.table == table) selected.push_back(event);
  }
  return selected;
}

std::vector<int> ConferenceEventLog::SlotsOf(ConferenceTable table) const {
  std::vector<int> slots;
  for (const ConferenceEvent& event : EventsOf(table)) slots.push_back(event.slot);
  return slots;
}

bool ConferenceEventLog::WaitForEvents(std::size_t count) const {
  std::unique_lock<std::mutex> hold(lock_);
  return recorded_.wait_for(hold, std::chrono::seconds(10), [&] { return events_.size() >= count; });
}

void ConferenceEventLog::SetReaction(std::function<void(const ConferenceEvent&)> reaction) {
  std::lock_guard<std::mutex> hold(lock_);
  reaction_ = std::move(reaction);
}

}  // namespace qel::test
