// Fills a client user's owner callback table with recorders: every report
// of the user, its rooms and their participants and sources becomes one line
// naming the slot and what it is about ("RoomEntered", "ParticipantAdded bob",
// "RemoteSourceAdded bob/1", "SelectedParticipantsChanged A:1<-1 B:0<-1 /2"),
// so tests state the exact order of reports.
#pragma once

#include "Client/Conference/QelClientUser.h"

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace qel::test {

class RecordingUserCallbacks {
 public:
  // Installs itself as `user`'s callbacks and owner data.
  explicit RecordingUserCallbacks(QelClientUser* user);
  RecordingUserCallbacks(const RecordingUserCallbacks&) = delete;
  RecordingUserCallbacks& operator=(const RecordingUserCallbacks&) = delete;

  std::vector<std::string> Lines() const;
  // The lines that start with `prefix`.
  std::vector<std::string> LinesStartingWith(const std::string& prefix) const;
  std::size_t Count(const std::string& line) const;
  void Clear();
  // Waits until `line` was recorded; false after 10 s.
  bool WaitFor(const std::string& line) const;
  // Runs after each line is recorded, outside the recorder's lock.
  void SetReaction(std::function<void(const std::string&)> reaction);

  // Runs with each invited call, after its line, outside the lock: a test
  // keeps or accepts the call there.
  void SetInviteHandler(std::function<void(const QelCall*)> handler);

  void Add(const std::string& line);
  void Invited(const QelCall* call);

 private:
  mutable std::mutex lock_;
  mutable std::condition_variable recorded_;
  std::vector<std::string> lines_;
  std::function<void(const std::string&)> reaction_;
  std::function<void(const QelCall*)> inviteHandler_;
};

}  // namespace qel::test
