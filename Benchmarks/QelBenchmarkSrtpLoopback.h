// The bare side of the media path benchmarks: libsrtp2 sessions on the
// default AES-128 counter mode and HMAC-SHA1-80 policy, and loopback UDP
// sockets sent to with sendmsg.
#pragma once

#include "Types/QelTypes.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <srtp2/srtp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

[[noreturn]] inline void QelBenchmarkSetUpFailed(const char* what) {
  std::fprintf(stderr, "set-up failed: %s\n", what);
  std::abort();
}

// `key` holds the 16 key and 14 salt bytes; direction is ssrc_any_outbound
// to protect or ssrc_any_inbound to unprotect.
inline srtp_t QelBenchmarkMakeSrtp(const std::string& key, srtp_ssrc_type_t direction) {
  srtp_policy_t policy;
  std::memset(&policy, 0, sizeof policy);
  srtp_crypto_policy_set_rtp_default(&policy.rtp);
  srtp_crypto_policy_set_rtcp_default(&policy.rtcp);
  policy.ssrc.type = direction;
  policy.key = reinterpret_cast<unsigned char*>(const_cast<char*>(key.data()));
  policy.window_size = 1024;
  srtp_t session = nullptr;
  if (srtp_create(&session, &policy) != srtp_err_status_ok) QelBenchmarkSetUpFailed("libsrtp session");
  return session;
}

// A UDP socket bound to a free loopback port, connected to another when asked.
struct QelBenchmarkUdpSocket {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  int port = 0;
  QelBenchmarkUdpSocket() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int room = 8 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) QelBenchmarkSetUpFailed("bind");
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  ~QelBenchmarkUdpSocket() { close(fd); }
  QelBenchmarkUdpSocket(const QelBenchmarkUdpSocket&) = delete;
  QelBenchmarkUdpSocket& operator=(const QelBenchmarkUdpSocket&) = delete;
  void ConnectTo(int to) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(to));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) QelBenchmarkSetUpFailed("connect");
  }
  void Send(const QelUint8* data, int length) {
    iovec part{const_cast<QelUint8*>(data), static_cast<size_t>(length)};
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    sendmsg(fd, &message, 0);
  }
  // Whatever waits in the receive buffer, dropped.
  void Drain() {
    QelUint8 drain[2048];
    while (recv(fd, drain, sizeof drain, MSG_DONTWAIT) > 0) {
    }
  }
};

// The bare side's work for one clear RTP packet: copied into `room` under
// the next sequence number, protected, and sent.
template <class Socket>
void QelBenchmarkProtectAndSend(srtp_t srtp, Socket& socket, const std::vector<QelUint8>& packet, QelUint16* sequence,
                                std::vector<QelUint8>* room) {
  std::memcpy(room->data(), packet.data(), packet.size());
  (*room)[2] = static_cast<QelUint8>(*sequence >> 8);
  (*room)[3] = static_cast<QelUint8>(*sequence);
  ++*sequence;
  int length = static_cast<int>(packet.size());
  if (srtp_protect(srtp, room->data(), &length) != srtp_err_status_ok) QelBenchmarkSetUpFailed("peer protect");
  socket.Send(room->data(), length);
}
