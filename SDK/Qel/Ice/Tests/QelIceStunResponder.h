// A far end of the test's own on one UDP socket: it answers every Binding
// request with a success response naming the request's source and keyed
// with the peer's password (or stays silent), and notes what arrived. The
// test serves it from its clock loop, so every arrival carries the clock.
#pragma once

#include "Ice/Tests/QelStunRawSocket.h"
#include "Ice/Tests/QelStunTestSupport.h"
#include "Net/QelSocketAddress.h"
#include "Os/QelTime.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace qel::test {

class StunResponder {
 public:
  struct Request {
    QelTime at;
    bool useCandidate;
  };

  // Bound to `local` (port 0 picks one); `password` keys the answers.
  StunResponder(const QelSocketAddress& local, std::string password, QelAllocator* allocator, bool answers = true)
      : password_(std::move(password)), allocator_(allocator), answers_(answers) {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    QelSocketAddressToSockaddr(&local, &storage, &length);
    fd_ = socket(storage.ss_family, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    bound_ = fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&storage), length) == 0;
  }
  ~StunResponder() {
    if (fd_ >= 0) close(fd_);
  }
  StunResponder(const StunResponder&) = delete;
  StunResponder& operator=(const StunResponder&) = delete;

  bool bound() const { return bound_; }
  QelSocketAddress Local() const { return BoundAddress(fd_); }

  // Reads whatever arrived, answering requests; `now` stamps each arrival.
  void Serve(QelTime now) {
    for (;;) {
      Bytes bytes(2048);
      sockaddr_storage from{};
      socklen_t length = sizeof from;
      const ssize_t n = recvfrom(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (n <= 0) return;
      bytes.resize(static_cast<std::size_t>(n));
      QelSocketAddressConstructFromSockaddr(&source_, reinterpret_cast<sockaddr*>(&from));
      Packet packet(bytes, allocator_);
      Parsed parsed(&packet, allocator_);
      if (parsed.message == nullptr) {
        data_.emplace_back(bytes.begin(), bytes.end());
      } else if ((parsed.message->type & QEL_STUN_CLASS_MASK) == QEL_STUN_CLASS_REQUEST) {
        requests_.push_back({now, parsed.Find(QEL_STUN_ATTRIBUTE_USE_CANDIDATE) != nullptr});
        if (answers_) Answer(parsed.message, source_);
      }
    }
  }

  const std::vector<Request>& requests() const { return requests_; }
  // The arrival time of the first request with (or without) USE-CANDIDATE;
  // QEL_TIME_INFINITE when none came.
  QelTime FirstRequest(bool useCandidate) const {
    for (const Request& request : requests_) {
      if (request.useCandidate == useCandidate) return request.at;
    }
    return QEL_TIME_INFINITE;
  }
  // Datagrams that were not STUN.
  const std::vector<std::string>& data() const { return data_; }
  // Where the last datagram came from.
  const QelSocketAddress& source() const { return source_; }
  bool SendTo(const std::string& bytes, const QelSocketAddress& to) {
    sockaddr_storage storage{};
    socklen_t length = sizeof storage;
    QelSocketAddressToSockaddr(&to, &storage, &length);
    return sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&storage), length) ==
           static_cast<ssize_t>(bytes.size());
  }

 private:
  void Answer(const QelStunMessage* request, const QelSocketAddress& to) {
    QelStunMessage response;
    if (QelStunMessageConstructResponse(&response, QEL_STUN_CLASS_SUCCESS_RESPONSE, request, allocator_) == nullptr) {
      return;
    }
    QelStunAttribute mapped;
    if (QelStunAttributeConstructXorAddress(&mapped, QEL_STUN_ATTRIBUTE_XOR_MAPPED_ADDRESS, &to,
                                            &response.transactionBuffer, allocator_) != nullptr) {
      QelVector_QelStunAttributePushBack(&response.attributes, &mapped);
      QelStunAttributeDestruct(&mapped);
    }
    QelStunMessageAddMessageIntegrity(&response, reinterpret_cast<const QelUint8*>(password_.data()), password_.size(),
                                      allocator_);
    QelDataBuffer out;
    QelDataBufferConstruct(&out, 0, allocator_);
    if (QelStunMessageSerialize(&response, &out, allocator_)) {
      const Bytes bytes = Content(&out);
      SendTo(std::string(bytes.begin(), bytes.end()), to);
    }
    QelDataBufferDestruct(&out);
    QelStunMessageDestruct(&response);
  }

  std::string password_;
  QelAllocator* allocator_;
  bool answers_;
  int fd_ = -1;
  bool bound_ = false;
  QelSocketAddress source_{};
  std::vector<Request> requests_;
  std::vector<std::string> data_;
};

}  // namespace qel::test
