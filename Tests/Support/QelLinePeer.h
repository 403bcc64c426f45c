// Peer programs driven by lines: a child whose standard input and output are
// pipes to the test, which writes lines to it and reads its answers, and the
// few JSON fields such harnesses send, read without a JSON library (their
// values are plain strings, booleans and arrays of strings without escapes).
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace qel::test {

// The child is killed by its process id when the record goes.
class LinePeer {
 public:
  explicit LinePeer(const std::vector<std::string>& arguments) {
    int in[2], out[2];
    if (pipe(in) != 0) return;
    if (pipe(out) != 0) {
      close(in[0]);
      close(in[1]);
      return;
    }
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    toPeer_ = in[1];
    fromPeer_ = out[0];
  }
  ~LinePeer() {
    if (toPeer_ >= 0) close(toPeer_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (fromPeer_ >= 0) close(fromPeer_);
  }
  LinePeer(const LinePeer&) = delete;
  LinePeer& operator=(const LinePeer&) = delete;

  bool started() const { return pid_ > 0; }
  void Write(const std::string& line) {
    const std::string text = line + "\n";
    ASSERT_EQ(write(toPeer_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }
  // The next line, or "" after about `limitMs` of waiting or once the child
  // closed its output; `idle` runs between polls.
  std::string Read(int limitMs, const std::function<void()>& idle) {
    for (int waited = 0; waited < limitMs; waited += 5) {
      const std::size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 1);
        return line;
      }
      pollfd p{fromPeer_, POLLIN, 0};
      if (poll(&p, 1, 5) > 0) {
        char chunk[4096];
        const ssize_t n = read(fromPeer_, chunk, sizeof chunk);
        if (n <= 0) return "";
        buffer_.append(chunk, static_cast<std::size_t>(n));
      }
      if (idle) idle();
    }
    return "";
  }

 private:
  pid_t pid_ = -1;
  int toPeer_ = -1;
  int fromPeer_ = -1;
  std::string buffer_;
};

// The value of a string, boolean or number field, "" when absent.
inline std::string JsonField(const std::string& json, const std::string& name) {
  const std::string key = "\"" + name + "\": ";
  std::size_t at = json.find(key);
  if (at == std::string::npos) return "";
  at += key.size();
  if (json[at] == '"') return json.substr(at + 1, json.find('"', at + 1) - at - 1);
  const std::size_t end = json.find_first_of(",}", at);
  return json.substr(at, end - at);
}

// The strings of an array field.
inline std::vector<std::string> JsonStrings(const std::string& json, const std::string& name) {
  std::vector<std::string> values;
  std::size_t at = json.find("\"" + name + "\": [");
  if (at == std::string::npos) return values;
  const std::size_t end = json.find(']', at);
  for (at = json.find('"', json.find('[', at)); at != std::string::npos && at < end; at = json.find('"', at + 1)) {
    const std::size_t close = json.find('"', at + 1);
    values.push_back(json.substr(at + 1, close - at - 1));
    at = close;
  }
  return values;
}

}  // namespace qel::test
