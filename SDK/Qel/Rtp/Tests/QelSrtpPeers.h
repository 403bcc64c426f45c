// Real SRTP peers for the interop tests: a loopback UDP socket, a peer
// program run as a child process and stopped by its id, and the rule that a
// missing peer skips the test locally but fails it in CI.
#pragma once

#include "Support/QelPeerProcess.h"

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

using qel::test::PeerProcess;
using qel::test::WaitUntil;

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
