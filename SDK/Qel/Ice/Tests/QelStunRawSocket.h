// A plain socket for the far end of endpoint tests: bytes exactly as the
// test writes them, and what comes back.
#pragma once

#include "Ice/Tests/QelStunTestSupport.h"
#include "Net/QelSocketAddress.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qel::test {

// The address a socket is bound to.
inline QelSocketAddress BoundAddress(int fd) {
  sockaddr_storage storage{};
  socklen_t length = sizeof storage;
  getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length);
  QelSocketAddress address{};
  QelSocketAddressConstructFromSockaddr(&address, reinterpret_cast<sockaddr*>(&storage));
  return address;
}

class RawSocket {
 public:
  // A UDP socket bound to loopback, or a TCP socket connected to `peer`.
  RawSocket(int type, const QelSocketAddress& peer) : type_(type) {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    QelSocketAddressToSockaddr(&peer, &storage, &length);
    peer_ = storage;
    peerLength_ = length;
    fd_ = socket(storage.ss_family, type, 0);
    if (type == SOCK_STREAM) {
      connected_ = connect(fd_, reinterpret_cast<const sockaddr*>(&peer_), peerLength_) == 0;
    } else {
      // Bound at once, so that the endpoint can be given its address.
      sockaddr_storage local = storage;
      if (local.ss_family == AF_INET) {
        reinterpret_cast<sockaddr_in*>(&local)->sin_port = 0;
      } else {
        reinterpret_cast<sockaddr_in6*>(&local)->sin6_port = 0;
      }
      connected_ = bind(fd_, reinterpret_cast<const sockaddr*>(&local), length) == 0;
    }
  }
  ~RawSocket() {
    if (fd_ >= 0) close(fd_);
  }
  RawSocket(const RawSocket&) = delete;
  RawSocket& operator=(const RawSocket&) = delete;

  bool connected() const { return connected_; }
  bool Send(const Bytes& bytes) {
    const ssize_t sent = type_ == SOCK_STREAM ? send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                                              : sendto(fd_, bytes.data(), bytes.size(), 0,
                                                       reinterpret_cast<const sockaddr*>(&peer_), peerLength_);
    return sent == static_cast<ssize_t>(bytes.size());
  }
  // A datagram to another address than the peer's.
  bool SendTo(const Bytes& bytes, const QelSocketAddress& to) {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    QelSocketAddressToSockaddr(&to, &storage, &length);
    return sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&storage), length) ==
           static_cast<ssize_t>(bytes.size());
  }
  // One datagram, or what one read gives; empty after 5 s without any.
  Bytes Receive() {
    pollfd entry{fd_, POLLIN, 0};
    if (poll(&entry, 1, 5000) != 1) return {};
    Bytes bytes(2048);
    const ssize_t n = recv(fd_, bytes.data(), bytes.size(), 0);
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return bytes;
  }
  // What one read gives without waiting; empty when nothing is there.
  Bytes TryReceive() {
    Bytes bytes(2048);
    const ssize_t n = recv(fd_, bytes.data(), bytes.size(), MSG_DONTWAIT);
    bytes.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return bytes;
  }
  QelSocketAddress Local() const { return BoundAddress(fd_); }

 private:
  int type_;
  int fd_ = -1;
  bool connected_ = false;
  sockaddr_storage peer_{};
  socklen_t peerLength_ = 0;
};

}  // namespace qel::test
