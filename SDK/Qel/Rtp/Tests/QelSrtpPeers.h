// Real SRTP peers for the interop tests: a loopback UDP socket, a peer
// program run as a child process and stopped by its id, and the rule that a
// missing peer skips the test locally but fails it in CI.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace qel::srtp::test {

inline bool ProgramExists(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (access((folder + "/" + name).c_str(), X_OK) == 0) return true;
  }
  return false;
}

inline bool PeersRequired() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

// In a test body: skips (locally) or fails (CI=true) when the peer is missing.
#define QEL_REQUIRE_PEER(available, what)                                      \
  do {                                                                         \
    if (!(available)) {                                                        \
      if (::qel::srtp::test::PeersRequired()) FAIL() << what << " is missing"; \
      GTEST_SKIP() << what << " is missing";                                   \
    }                                                                          \
  } while (false)

// A UDP socket bound to a free loopback port.
class UdpSocket {
 public:
  UdpSocket() : UdpSocket(0) {}
  explicit UdpSocket(std::uint16_t port) {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address = Loopback(port);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      close(fd_);
      fd_ = -1;
      return;
    }
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~UdpSocket() {
    if (fd_ >= 0) close(fd_);
  }
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  bool valid() const { return fd_ >= 0; }
  std::uint16_t port() const { return port_; }

  // One datagram, or nothing once `timeout` passes without one.
  bool Receive(std::vector<std::uint8_t>* datagram, std::chrono::milliseconds timeout) {
    pollfd entry{fd_, POLLIN, 0};
    if (poll(&entry, 1, static_cast<int>(timeout.count())) != 1) return false;
    datagram->resize(65536);
    const ssize_t length = recv(fd_, datagram->data(), datagram->size(), 0);
    if (length < 0) return false;
    datagram->resize(static_cast<std::size_t>(length));
    return true;
  }

  bool SendTo(std::uint16_t port, const std::uint8_t* bytes, std::size_t length) {
    const sockaddr_in address = Loopback(port);
    return sendto(fd_, bytes, length, 0, reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
           static_cast<ssize_t>(length);
  }

  static sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
  }

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

// Whether some process holds the loopback UDP port.
inline bool UdpPortTaken(std::uint16_t port) { return !UdpSocket(port).valid(); }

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

// A peer program with its output in a log file; stopped (by its process id)
// when the record goes, whatever the test's outcome.
class PeerProcess {
 public:
  PeerProcess(const std::vector<std::string>& arguments, const std::filesystem::path& log) : log_(log) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  ~PeerProcess() { Stop(); }
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  bool started() const { return pid_ > 0; }

  // The exit status, or -1 when the process is still running after `limit`.
  int Wait(std::chrono::milliseconds limit) {
    if (pid_ <= 0) return exitStatus_;
    WaitUntil([this] { return Reap(WNOHANG); }, limit);
    return pid_ > 0 ? -1 : exitStatus_;
  }

  // SIGINT first (GStreamer then ends its stream), SIGKILL after two seconds.
  void Stop() {
    if (pid_ <= 0) return;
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

// Whether every GStreamer element named is installed.
inline bool GStreamerHas(const std::vector<std::string>& elements) {
  if (!ProgramExists("gst-launch-1.0") || !ProgramExists("gst-inspect-1.0")) return false;
  for (const std::string& element : elements) {
    PeerProcess inspect({"gst-inspect-1.0", "--exists", element}, "/dev/null");
    if (!inspect.started() || inspect.Wait(std::chrono::milliseconds(10000)) != 0) return false;
  }
  return true;
}

}  // namespace qel::srtp::test
