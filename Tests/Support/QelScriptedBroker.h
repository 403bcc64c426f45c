// The meeting point of scripted conferences in several processes: a Unix
// socket server that hands every frame one link sends to every other link.
// It keeps no state of its own; the links tell each other what their
// members did (QelScriptedBrokerLink.h). A frame is a 4-byte big-endian
// length followed by that many bytes.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qel::test {

class ScriptedBroker {
 public:
  // Listens on `path` (a stale socket file there is replaced); Listening()
  // says whether that worked.
  explicit ScriptedBroker(std::string path);
  // Closes every link and removes the socket file.
  ~ScriptedBroker();
  ScriptedBroker(const ScriptedBroker&) = delete;
  ScriptedBroker& operator=(const ScriptedBroker&) = delete;

  bool Listening() const { return listener_ >= 0; }
  const std::string& Path() const { return path_; }
  // How many links are connected now.
  std::size_t Links() const;

 private:
  void Run();

  std::string path_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  mutable std::mutex lock_;
  std::size_t links_ = 0;
  std::thread thread_;
};

// Frames on a stream socket, shared by the broker and its links.
// The whole frame, or false when the socket failed.
bool ScriptedBrokerSendFrame(int socket, const std::string& payload);
// Appends what `socket` had to `buffer`; false at its end or on an error.
bool ScriptedBrokerReceive(int socket, std::string* buffer);
// Takes the first whole frame out of `buffer`; false while there is none.
bool ScriptedBrokerTakeFrame(std::string* buffer, std::string* payload);

}  // namespace qel::test
