// The seeded impairment relay (a Python tool) between a client and one
// loopback target, dropping the first datagrams the client sends; stopped by
// its process id when the record goes.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace qel::test {

inline constexpr const char* kRelayPython = "/usr/bin/python3";

class DropFirstRelay {
 public:
  // `script` is the relay's path; `dropFirst` how many client datagrams it drops.
  DropFirstRelay(const char* script, std::uint16_t target, const char* dropFirst) {
    int output[2];
    if (pipe(output) != 0) return;
    const std::string targetText = "127.0.0.1:" + std::to_string(target);
    pid_ = fork();
    if (pid_ == 0) {
      dup2(output[1], STDOUT_FILENO);
      close(output[0]);
      execl(kRelayPython, kRelayPython, script, "--listen", "127.0.0.1:0", "--target", targetText.c_str(),
            "--drop-first", dropFirst, "--direction", "up", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(output[1]);
    FILE* lines = fdopen(output[0], "r");
    char line[64] = "";
    if (lines != nullptr && fgets(line, sizeof line, lines) != nullptr) {
      port_ = static_cast<std::uint16_t>(std::atoi(line + 6));  // "READY <port>"
    }
    if (lines != nullptr) fclose(lines);
  }
  ~DropFirstRelay() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  DropFirstRelay(const DropFirstRelay&) = delete;
  DropFirstRelay& operator=(const DropFirstRelay&) = delete;

  // 0 when the relay did not start.
  std::uint16_t port() const { return port_; }

 private:
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

// Whether the relay's interpreter is here (a missing one skips locally and
// fails in CI).
inline bool RelayPythonPresent() { return access(kRelayPython, X_OK) == 0; }

}  // namespace qel::test
