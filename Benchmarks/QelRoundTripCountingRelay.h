// A loopback TCP relay in front of one server port that counts the round
// trips of the connections through it: each time the server speaks after the
// client has spoken since the server last did, the client waited for an
// answer once. What the bytes are (TLS records, HTTP, XMPP) does not matter,
// so both our client and another program's can be counted the same way. The
// TCP handshake with the relay is not counted.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace qel::bench {

class RoundTripCountingRelay {
 public:
  explicit RoundTripCountingRelay(std::uint16_t target) : target_(target) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener_, 4) != 0 || getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    if (pipe(wake_) != 0) {
      port_ = 0;
      return;
    }
    thread_ = std::thread([this] { Run(); });
  }
  ~RoundTripCountingRelay() {
    if (thread_.joinable()) {
      const char stop = 0;
      (void)!write(wake_[1], &stop, 1);
      thread_.join();
    }
    if (wake_[0] >= 0) close(wake_[0]);
    if (wake_[1] >= 0) close(wake_[1]);
    if (listener_ >= 0) close(listener_);
  }
  RoundTripCountingRelay(const RoundTripCountingRelay&) = delete;
  RoundTripCountingRelay& operator=(const RoundTripCountingRelay&) = delete;

  // 0 when the relay did not start.
  std::uint16_t port() const { return port_; }
  // Round trips of the latest connection so far (a new connection starts at 0).
  int roundTrips() const { return roundTrips_.load(); }

 private:
  static sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
  }

  // One connection after another until told to stop.
  void Run() {
    for (;;) {
      pollfd waiting[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (poll(waiting, 2, -1) < 0 || (waiting[1].revents & POLLIN) != 0) return;
      const int client = accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      const int server = socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address = Loopback(target_);
      const bool connected = server >= 0 && connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      roundTrips_ = 0;
      const bool stopped = connected && Relay(client, server);
      if (server >= 0) close(server);
      close(client);
      if (stopped) return;
    }
  }

  // Passes bytes both ways until either side closes; true when told to stop.
  bool Relay(int client, int server) {
    bool clientSpoke = false;
    char buffer[16384];
    for (;;) {
      pollfd waiting[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {wake_[0], POLLIN, 0}};
      if (poll(waiting, 3, -1) < 0 || (waiting[2].revents & POLLIN) != 0) return true;
      for (int side = 0; side < 2; ++side) {
        if (waiting[side].revents == 0) continue;
        const ssize_t got = read(waiting[side].fd, buffer, sizeof buffer);
        if (got <= 0) return false;
        if (side == 0) {
          clientSpoke = true;
        } else if (clientSpoke) {
          clientSpoke = false;
          ++roundTrips_;
        }
        if (!WriteAll(waiting[1 - side].fd, buffer, static_cast<size_t>(got))) return false;
      }
    }
  }

  static bool WriteAll(int fd, const char* bytes, size_t size) {
    while (size > 0) {
      const ssize_t put = write(fd, bytes, size);
      if (put <= 0) return false;
      bytes += put;
      size -= static_cast<size_t>(put);
    }
    return true;
  }

  std::uint16_t target_;
  std::uint16_t port_ = 0;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  std::atomic<int> roundTrips_{0};
  std::thread thread_;
};

}  // namespace qel::bench
