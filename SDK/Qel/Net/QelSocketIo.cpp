// Sending and receiving. Buffers go straight to the system; sends never raise
// SIGPIPE on a closed peer.
#include "Net/QelSocket.h"

#include "Net/Private/QelNetLog.h"
#include "Os/QelTimeInline.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstring>

static_assert(sizeof(QelTransportBuffer) == sizeof(iovec) &&
              offsetof(QelTransportBuffer, data) == offsetof(iovec, iov_base) &&
              offsetof(QelTransportBuffer, length) == offsetof(iovec, iov_len));

namespace {

constexpr QelTime kSlowSend = 50000000;  // ns

// Sends that took long are reported when INFO is on; the clock is read only then.
class SlowSendReport {
 public:
  SlowSendReport()
      : start_(QelLogIsEnabled(QEL_LOGLEVEL_Info, qel::net::TransportCategory()) ? QelTimeGetCurrentMonotonicTime()
                                                                                 : -1) {}
  // What was sent: bytes of one buffer, or the count of gathered pieces.
  void Report(bool pieces, QelSizeT amount, const QelSocketAddress* destination, long result) const {
    if (start_ < 0) return;
    const QelTime took = QelTimeGetCurrentMonotonicTime() - start_;
    if (took <= kSlowSend) return;
    char text[48] = "";
    if (destination != nullptr) QelSocketAddressToString(destination, text, sizeof text);
    const long long milliseconds = took / 1000000;
    const long remainder = static_cast<long>(took % 1000000);
    if (pieces) {
      QEL_NET_LOG(QEL_LOGLEVEL_Info, TransportCategory, "SendMsg of %zu bufs to %s (status %ld) took %lld.%06ld ms",
                  amount, text, result, milliseconds, remainder);
    } else {
      QEL_NET_LOG(QEL_LOGLEVEL_Info, TransportCategory, "SendMsg of %zu bytes to %s (status %ld) took %lld.%06ld ms",
                  amount, text, result, milliseconds, remainder);
    }
  }

 private:
  QelTime start_;
};

}  // namespace

QelSocketStatus QelSocketSend(QelSocket* socket, const void* data, QelSizeT length, int flags, QelSizeT* sent) {
  const ssize_t result = send(socket->handle, data, length, flags | MSG_NOSIGNAL);
  if (result < 0) {
    *sent = 0;
    return QelSocketGetLastStatus();
  }
  *sent = static_cast<QelSizeT>(result);
  return QEL_SOCKETSTATUS_Ok;
}

QelSocketStatus QelSocketReceive(QelSocket* socket, void* buffer, QelSizeT size, int flags, QelSizeT* received) {
  const ssize_t result = recv(socket->handle, buffer, size, flags);
  if (result < 0) {
    *received = 0;
    return QelSocketGetLastStatus();
  }
  *received = static_cast<QelSizeT>(result);
  return QEL_SOCKETSTATUS_Ok;
}

QelSocketStatus QelSocketReceiveFrom(QelSocket* socket, void* buffer, QelSizeT size, int flags, QelSizeT* received,
                                     QelSocketAddress* source) {
  sockaddr_storage from;
  socklen_t fromLength = sizeof from;
  const ssize_t result = recvfrom(socket->handle, buffer, size, flags, reinterpret_cast<sockaddr*>(&from), &fromLength);
  if (result < 0) {
    *received = 0;
    return QelSocketGetLastStatus();
  }
  *received = static_cast<QelSizeT>(result);
  return QelSocketAddressConstructFromSockaddr(source, reinterpret_cast<sockaddr*>(&from))
             ? QEL_SOCKETSTATUS_Ok
             : QEL_SOCKETSTATUS_FamilyNotSupported;
}

QelSocketStatus QelSocketEnablePacketInfo(QelSocket* socket) {
  const int on = 1;
  const int result = socket->family == QEL_ADDRESSFAMILY_IPv6
                         ? setsockopt(socket->handle, IPPROTO_IPV6, IPV6_RECVPKTINFO, &on, sizeof on)
                         : setsockopt(socket->handle, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
  return result == 0 ? QEL_SOCKETSTATUS_Ok : QelSocketGetLastStatus();
}

QelSocketStatus QelSocketReceiveMsg(QelSocket* socket, void* buffer, QelSizeT size, int flags, QelSizeT* received,
                                    QelSocketAddress* source, QelIpAddress* destination) {
  sockaddr_storage from;
  iovec piece{buffer, size};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in6_pktinfo))];
  msghdr message{};
  message.msg_name = &from;
  message.msg_namelen = sizeof from;
  message.msg_iov = &piece;
  message.msg_iovlen = 1;
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  std::memset(destination, 0, sizeof *destination);
  const ssize_t result = recvmsg(socket->handle, &message, flags);
  if (result < 0) {
    *received = 0;
    return QelSocketGetLastStatus();
  }
  *received = static_cast<QelSizeT>(result);
  for (cmsghdr* header = CMSG_FIRSTHDR(&message); header != nullptr; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level == IPPROTO_IP && header->cmsg_type == IP_PKTINFO) {
      in_pktinfo info;
      std::memcpy(&info, CMSG_DATA(header), sizeof info);
      destination->family = QEL_ADDRESSFAMILY_IPv4;
      std::memcpy(destination->address, &info.ipi_addr, 4);
    } else if (header->cmsg_level == IPPROTO_IPV6 && header->cmsg_type == IPV6_PKTINFO) {
      in6_pktinfo info;
      std::memcpy(&info, CMSG_DATA(header), sizeof info);
      destination->family = QEL_ADDRESSFAMILY_IPv6;
      std::memcpy(destination->address, &info.ipi6_addr, 16);
    }
  }
  return QelSocketAddressConstructFromSockaddr(source, reinterpret_cast<sockaddr*>(&from))
             ? QEL_SOCKETSTATUS_Ok
             : QEL_SOCKETSTATUS_FamilyNotSupported;
}

QelSocketStatus QelSocketSendTo(QelSocket* socket, const void* data, QelSizeT length, int flags, QelSizeT* sent,
                                const QelSocketAddress* destination) {
  const SlowSendReport report;
  sockaddr_storage to;
  socklen_t toLength = 0;
  if (QelSocketAddressToSockaddr(destination, &to, &toLength) == nullptr) {
    *sent = 0;
    return QEL_SOCKETSTATUS_FamilyNotSupported;
  }
  const ssize_t result =
      sendto(socket->handle, data, length, flags | MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to), toLength);
  const QelSocketStatus status = result < 0 ? QelSocketGetLastStatus() : QEL_SOCKETSTATUS_Ok;
  *sent = result < 0 ? 0 : static_cast<QelSizeT>(result);
  report.Report(false, length, destination, result);
  return status;
}

QelSocketStatus QelSocketSendMsg(QelSocket* socket, const QelTransportBuffer* buffers, QelSizeT count, int flags,
                                 QelSizeT* sent, const QelSocketAddress* destination) {
  const SlowSendReport report;
  *sent = 0;
  msghdr message{};
  sockaddr_storage to;
  if (destination != nullptr) {
    socklen_t toLength = 0;
    if (QelSocketAddressToSockaddr(destination, &to, &toLength) == nullptr) return QEL_SOCKETSTATUS_FamilyNotSupported;
    message.msg_name = &to;
    message.msg_namelen = toLength;
  }
  if (count > QEL_SOCKET_MAX_SEND_BUFFERS) return QEL_SOCKETSTATUS_MessageTooBig;
  // The pieces are read only; iovec merely lacks the const.
  message.msg_iov = reinterpret_cast<iovec*>(const_cast<QelTransportBuffer*>(buffers));
  message.msg_iovlen = count;
  const ssize_t result = sendmsg(socket->handle, &message, flags | MSG_NOSIGNAL);
  const QelSocketStatus status = result < 0 ? QelSocketGetLastStatus() : QEL_SOCKETSTATUS_Ok;
  if (result >= 0) *sent = static_cast<QelSizeT>(result);
  report.Report(true, count, destination, result);
  return status;
}
