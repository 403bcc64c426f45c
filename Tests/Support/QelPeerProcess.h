// Peer programs of the interop tests: a child process with its output in a
// log file, stopped by its process id when the record goes, whatever the
// test's outcome.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace qel::test {

// Whether the CI run asked for every peer (a missing one then fails).
inline bool RunningInCi() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

// Polls `condition` every 10 ms until it holds or `limit` passes.
template <class Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

class PeerProcess {
 public:
  // The program is looked up on PATH; its standard input is /dev/null. Its
  // error output goes to the log as well unless `errors` names a file.
  PeerProcess(const std::vector<std::string>& arguments, const std::filesystem::path& log,
              const std::filesystem::path& errors = {})
      : log_(log) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (errors.empty()) {
      posix_spawn_file_actions_adddup2(&actions, 1, 2);
    } else {
      posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~PeerProcess() { Stop(); }
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  bool started() const { return pid_ > 0; }

  // Freezes the process (SIGSTOP) or lets it run again (SIGCONT): a peer
  // that keeps its connections open yet answers nothing.
  void Freeze(bool frozen) {
    if (pid_ > 0) kill(pid_, frozen ? SIGSTOP : SIGCONT);
  }

  // The exit status, or -1 when the process is still running after `limit`.
  int Wait(std::chrono::milliseconds limit) {
    if (pid_ <= 0) return exitStatus_;
    WaitUntil([this] { return Reap(WNOHANG); }, limit);
    return pid_ > 0 ? -1 : exitStatus_;
  }

  // SIGINT first (GStreamer then ends its stream; servers and Python stop),
  // SIGKILL after two seconds.
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGCONT);  // a frozen process could not hear SIGINT
    kill(pid_, SIGINT);
    if (Wait(std::chrono::milliseconds(2000)) >= 0) return;
    kill(pid_, SIGKILL);
    Reap(0);
  }

  std::string Log() const {
    std::ifstream in(log_);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

 private:
  bool Reap(int options) {
    int status = 0;
    if (waitpid(pid_, &status, options) != pid_) return false;
    exitStatus_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    pid_ = -1;
    return true;
  }

  pid_t pid_ = -1;
  int exitStatus_ = -1;
  std::filesystem::path log_;
};

}  // namespace qel::test
