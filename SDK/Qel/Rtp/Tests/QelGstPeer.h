// A GStreamer pipeline run as a peer on loopback, and the UDP sockets of the
// test's own side. A missing peer program skips the test, except under
// CI=true, where it fails.
#pragma once

#include "Support/QelLoopbackPeers.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace qel::test {

// Runs a program with arguments, its output discarded; the exit status, or -1.
inline int RunQuietly(const std::vector<std::string>& command) {
  const pid_t pid = fork();
  if (pid == 0) {
    std::freopen("/dev/null", "w", stdout);
    std::freopen("/dev/null", "w", stderr);
    std::vector<char*> argv;
    for (const std::string& argument : command) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Skips (or, under CI=true, fails) unless every element exists.
#define QEL_REQUIRE_GST_ELEMENTS(...)                                                                       \
  do {                                                                                                      \
    for (const char* element : {__VA_ARGS__}) {                                                             \
      if (::qel::test::RunQuietly({"gst-inspect-1.0", element}) != 0) {                                     \
        const char* ci = std::getenv("CI");                                                                 \
        if (ci != nullptr && std::string(ci) == "true") FAIL() << "GStreamer element missing: " << element; \
        GTEST_SKIP() << "GStreamer element missing: " << element;                                           \
      }                                                                                                     \
    }                                                                                                       \
  } while (false)

// A UDP socket on 127.0.0.1 at a port the kernel picks.
class UdpSocket {
 public:
  UdpSocket() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~UdpSocket() { close(fd_); }
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;
  int port() const { return port_; }
  // One datagram, or empty after `milliseconds` without one.
  std::vector<std::uint8_t> Receive(int milliseconds) {
    pollfd entry{fd_, POLLIN, 0};
    if (poll(&entry, 1, milliseconds) != 1) return {};
    std::vector<std::uint8_t> bytes(65536);
    const ssize_t n = recv(fd_, bytes.data(), bytes.size(), 0);
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return bytes;
  }
  void SendTo(int port, const std::vector<std::uint8_t>& bytes) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }

 private:
  int fd_;
  int port_ = 0;
};

// A port free at the moment of asking, for a peer to bind.
inline int FreeUdpPort() { return static_cast<int>(qel::test::FreePort()); }

// Whether a UDP socket is bound to 127.0.0.1 or any address at the port.
inline bool UdpPortBound(int port) {
  std::ifstream table("/proc/net/udp");
  std::string line;
  char wanted[8];
  std::snprintf(wanted, sizeof wanted, ":%04X ", port);
  while (std::getline(table, line)) {
    if (line.find(wanted) != std::string::npos && line.find(wanted) < 20) return true;
  }
  return false;
}

// A gst-launch-1.0 pipeline in the foreground of a child process, stopped
// (and reaped) when the object goes.
class GstPipeline {
 public:
  explicit GstPipeline(const std::string& description) {
    pid_ = fork();
    if (pid_ == 0) {
      std::freopen("/dev/null", "w", stdout);
      execl("/bin/sh", "sh", "-c", ("exec gst-launch-1.0 -q " + description).c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~GstPipeline() { Stop(); }
  GstPipeline(const GstPipeline&) = delete;
  GstPipeline& operator=(const GstPipeline&) = delete;
  // Waits up to ten seconds for the pipeline to end by itself; true when it did with status 0.
  bool Wait() {
    for (int i = 0; i < 1000 && pid_ > 0; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  void Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGINT);
    for (int i = 0; i < 200; ++i) {
      if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
        pid_ = -1;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// Waits up to five seconds for a receiving pipeline to bind its port.
inline bool WaitForUdpPort(int port) {
  for (int i = 0; i < 500; ++i) {
    if (UdpPortBound(port)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// A folder in the working directory, removed with the object.
class ScratchFolder {
 public:
  ScratchFolder() {
    char name[] = "rtp-interop-XXXXXX";
    path_ = std::filesystem::absolute(mkdtemp(name));
  }
  ~ScratchFolder() { std::filesystem::remove_all(path_); }
  const std::filesystem::path& path() const { return path_; }
  // The files in it, in name order.
  std::vector<std::vector<std::uint8_t>> Files() const {
    std::vector<std::filesystem::path> names;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) names.push_back(entry.path());
    std::sort(names.begin(), names.end());
    std::vector<std::vector<std::uint8_t>> files;
    for (const auto& name : names) {
      std::ifstream in(name, std::ios::binary);
      files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace qel::test
