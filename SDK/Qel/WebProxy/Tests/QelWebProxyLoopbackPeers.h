// What the real-proxy suites run beside the proxy: a TCP echo server as the
// tunnel's far end, a scratch folder, and a proxy daemon waited for on its
// port.
#pragma once

#include "Support/QelPeerProcess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace qel::test {

inline sockaddr_in LoopbackAddress(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

// A port on 127.0.0.1 nobody listens on right now.
inline int FreeLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = LoopbackAddress(0);
  socklen_t length = sizeof address;
  int port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  close(fd);
  return port;
}

inline bool AcceptsConnections(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  const sockaddr_in address = LoopbackAddress(port);
  const bool accepted = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return accepted;
}

// Sends back whatever each of its connections receives, until destroyed.
class EchoServer {
 public:
  EchoServer() {
    listening_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = LoopbackAddress(0);
    socklen_t length = sizeof address;
    if (bind(listening_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listening_, 8) != 0 ||
        getsockname(listening_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Run(); });
  }
  ~EchoServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (const pollfd& entry : fds_) close(entry.fd);
    if (fds_.empty()) close(listening_);
  }
  EchoServer(const EchoServer&) = delete;
  EchoServer& operator=(const EchoServer&) = delete;

  int port() const { return port_; }

 private:
  void Run() {
    fds_.push_back({listening_, POLLIN, 0});
    while (!stop_) {
      if (poll(fds_.data(), fds_.size(), 50) <= 0) continue;
      if (fds_[0].revents & POLLIN) {
        const int accepted = accept(listening_, nullptr, nullptr);
        if (accepted >= 0) fds_.push_back({accepted, POLLIN, 0});
      }
      for (std::size_t i = fds_.size() - 1; i >= 1; --i) {
        if (fds_[i].revents == 0) continue;
        if (!Echo(fds_[i].fd)) {
          close(fds_[i].fd);
          fds_.erase(fds_.begin() + static_cast<std::ptrdiff_t>(i));
        }
      }
    }
  }
  // False once the peer has closed or failed.
  static bool Echo(int fd) {
    char buffer[16384];
    const ssize_t received = recv(fd, buffer, sizeof buffer, 0);
    if (received <= 0) return false;
    for (ssize_t sent = 0; sent < received;) {
      const ssize_t n = send(fd, buffer + sent, static_cast<std::size_t>(received - sent), MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += n;
    }
    return true;
  }

  int listening_ = -1;
  int port_ = 0;
  std::vector<pollfd> fds_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A folder under /tmp removed with the record. Readable and writable by all:
// a daemon started as root drops to its own unprivileged user.
class ScratchFolder {
 public:
  ScratchFolder() {
    char path[] = "/tmp/qel-proxy-XXXXXX";
    path_ = mkdtemp(path);
    chmod(path_.c_str(), 0777);
  }
  ~ScratchFolder() { std::filesystem::remove_all(path_); }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// A proxy daemon in the foreground, ready once its port accepts connections.
class ProxyDaemon {
 public:
  ProxyDaemon(const std::vector<std::string>& arguments, const std::string& log, int port)
      : process_(arguments, log), port_(port) {
    const auto exited = [&] { return process_.Wait(std::chrono::milliseconds(0)) >= 0; };
    ready_ = process_.started() &&
             WaitUntil([&] { return exited() || AcceptsConnections(port_); }, std::chrono::seconds(5)) && !exited();
  }
  bool ready() const { return ready_; }
  int port() const { return port_; }
  std::string Log() const { return process_.Log(); }

 private:
  PeerProcess process_;
  int port_;
  bool ready_ = false;
};

}  // namespace qel::test
