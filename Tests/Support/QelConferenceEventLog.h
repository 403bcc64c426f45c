// What the recording conference listeners share: an ordered, thread-safe log
// of raised slots, each reduced to the texts and numbers a test compares,
// with a wait for events raised on a technology's own threads and a reaction
// that runs outside the log's lock (so it may call back into the technology
// the way the real listener would).
#pragma once

#include "Types/QelTypes.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <string>
#include <vector>

struct QelString;

namespace qel::test {

// Which listener table a slot belongs to.
enum class ConferenceTable : int {
  Login,
  Roster,
  Chat,
  ChatNotice,
  IncomingCall,
  RoomInvitation,
  Room,
  LocalSource,
  RemoteSourceOwner,
};

// One raised slot: the table, its slot number, the object the technology
// raised it for (its interface, or the source), then the slot's texts and
// numbers in argument order (vectors flattened element by element).
struct ConferenceEvent {
  ConferenceTable table = ConferenceTable::Room;
  int slot = 0;
  const void* from = nullptr;
  std::vector<std::string> texts;
  std::vector<QelInt64> values;

  bool operator==(const ConferenceEvent& other) const = default;
};

void PrintTo(const ConferenceEvent& event, std::ostream* out);

// The text of a string argument; "(null)" for a null pointer.
std::string ConferenceText(const QelString* text);
std::string ConferenceText(const char* text);

class ConferenceEventLog {
 public:
  void Record(const ConferenceEvent& event);

  std::vector<ConferenceEvent> Events() const;
  // The events of one table, in order.
  std::vector<ConferenceEvent> EventsOf(ConferenceTable table) const;
  // The slot numbers of one table, in order.
  std::vector<int> SlotsOf(ConferenceTable table) const;

  // Waits until `count` events in all were recorded; false after 10 s.
  bool WaitForEvents(std::size_t count) const;

  void SetReaction(std::function<void(const ConferenceEvent&)> reaction);

 private:
  mutable std::mutex lock_;
  mutable std::condition_variable recorded_;
  std::vector<ConferenceEvent> events_;
  std::function<void(const ConferenceEvent&)> reaction_;
};

}  // namespace qel::test
