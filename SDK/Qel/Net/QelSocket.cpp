// Opening, binding, connecting, listening and accepting.
#include "Net/QelSocket.h"

#include "Net/Private/QelNetLog.h"
#include "Net/Private/QelSocketListening.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

void Reset(QelSocket* socket, int handle, QelUint family) {
  socket->handle = handle;
  socket->family = family;
  socket->precedence = -1;
}

QelSocket* ConstructBound(QelSocket* socket, const QelSocketAddress* address, int type, int protocol) {
  if (QelSocketConstruct(socket, address->address.family, type, protocol) == nullptr) return nullptr;
  if (QelSocketBind(socket, address) != QEL_SOCKETSTATUS_Ok) {
    QelSocketDestruct(socket);
    return nullptr;
  }
  return socket;
}

QelSocketAddress Wildcard(QelUint family) {
  QelSocketAddress address{};
  address.address.family = family;
  return address;
}

}  // namespace

QelSocket* QelSocketConstructInternal(QelSocket* socket, QelUint family, int type, int protocol) {
  const int systemFamily = QelAddressFamilyToSystem(family);
  const int handle = systemFamily == 0 ? -1 : ::socket(systemFamily, type | SOCK_CLOEXEC, protocol);
  if (handle < 0) {
    const QelSocketStatus status = systemFamily == 0 ? QEL_SOCKETSTATUS_FamilyNotSupported : QelSocketGetLastStatus();
    QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory, "Socket %p open (family=%u, type=%u, proto=%u) failed: %s",
                static_cast<void*>(socket), family, static_cast<QelUint>(type), static_cast<QelUint>(protocol),
                QelSocketStatusToString(status));
    Reset(socket, -1, family);
    return nullptr;
  }
  QEL_NET_LOG(QEL_LOGLEVEL_Debug, TransportCategory,
              "Socket %p open (family=%u, type=%u, proto=%u) succeeded, handle=%d", static_cast<void*>(socket), family,
              static_cast<QelUint>(type), static_cast<QelUint>(protocol), handle);
  if (family == QEL_ADDRESSFAMILY_IPv6) {
    const int on = 1;
    if (setsockopt(handle, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on) != 0) {
      const QelSocketStatus status = QelSocketGetLastStatus();
      if (status != QEL_SOCKETSTATUS_ProtocolOptionNotSupported) {
        QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory,
                    "Socket %p (family=%u, type=%u, proto=%u; handle %d) set IPV6_V6ONLY failed: %s",
                    static_cast<void*>(socket), family, static_cast<QelUint>(type), static_cast<QelUint>(protocol),
                    handle, QelSocketStatusToString(status));
        close(handle);
        Reset(socket, -1, family);
        return nullptr;
      }
    }
  }
  Reset(socket, handle, family);
  return socket;
}

// There is no quality-of-service library here: marking is the socket option
// set by QelSocketSetPrecedence, so the quality-of-service set-up only leaves
// the socket without a chosen precedence, as the plain one does.
void QelSocketConstructQos_(QelSocket* socket) { socket->precedence = -1; }

QelSocket* QelSocketConstruct(QelSocket* socket, QelUint family, int type, int protocol) {
  if (QelSocketConstructInternal(socket, family, type, protocol) == nullptr) return nullptr;
  QelSocketConstructQos_(socket);
  return socket;
}

QelSocket* QelSocketConstructWithoutQos(QelSocket* socket, QelUint family, int type, int protocol) {
  return QelSocketConstructInternal(socket, family, type, protocol);
}

void QelSocketDestruct(QelSocket* socket) {
  if (socket->handle >= 0) close(socket->handle);
  socket->handle = -1;
}

QelSocket* QelSocketConstructTcp(QelSocket* socket, QelUint family) {
  return QelSocketConstruct(socket, family, SOCK_STREAM, IPPROTO_TCP);
}

QelSocket* QelSocketConstructTcpBound(QelSocket* socket, const QelSocketAddress* address) {
  return ConstructBound(socket, address, SOCK_STREAM, IPPROTO_TCP);
}

QelSocketStatus qel::net::OpenTcpListening(QelSocket* socket, const QelSocketAddress* address) {
  // The opening failure was logged with its cause; what callers tell apart
  // is the bind's and the listen's.
  if (QelSocketConstructWithoutQos(socket, address->address.family, SOCK_STREAM, IPPROTO_TCP) == nullptr) {
    return QEL_SOCKETSTATUS_MiscError;
  }
  QelSocketStatus status = QelSocketBind(socket, address);
  if (status == QEL_SOCKETSTATUS_Ok) status = QelSocketListen(socket, QEL_SOCKET_LISTEN_BACKLOG);
  if (status != QEL_SOCKETSTATUS_Ok) QelSocketDestruct(socket);
  return status;
}

// The reuse flag is not used: a listening socket never shares its port.
QelSocket* QelSocketConstructTcpListening(QelSocket* socket, const QelSocketAddress* address, QelBool) {
  return qel::net::OpenTcpListening(socket, address) == QEL_SOCKETSTATUS_Ok ? socket : nullptr;
}

QelSocket* QelSocketConstructUdpBound(QelSocket* socket, const QelSocketAddress* address) {
  return ConstructBound(socket, address, SOCK_DGRAM, IPPROTO_UDP);
}

QelSocket* QelSocketConstructUdp(QelSocket* socket, QelUint family) {
  const QelSocketAddress any = Wildcard(family);
  return QelSocketConstructUdpBound(socket, &any);
}

QelSocket* QelSocketConstructAcceptInternal_(QelSocket* socket, QelSocket* listening, QelSocketAddress* peer,
                                             QelInt* status, QelBool withQos) {
  sockaddr_storage from;
  socklen_t fromLength = sizeof from;
  const int handle = accept4(listening->handle, reinterpret_cast<sockaddr*>(&from), &fromLength, SOCK_CLOEXEC);
  if (handle < 0) {
    *status = QelSocketGetLastStatus();
    Reset(socket, -1, listening->family);
    return nullptr;
  }
  Reset(socket, handle, listening->family);
  if (withQos) QelSocketConstructQos_(socket);
  if (!QelSocketAddressConstructFromSockaddr(peer, reinterpret_cast<sockaddr*>(&from))) {
    *status = QEL_SOCKETSTATUS_FamilyNotSupported;
    QelSocketDestruct(socket);
    return nullptr;
  }
  if (QelLogIsEnabled(QEL_LOGLEVEL_Info, qel::net::TransportCategory())) {
    char text[QEL_SOCKETADDRESS_STRING_SIZE];
    QEL_NET_LOG(QEL_LOGLEVEL_Info, TransportCategory, "Socket %p received connection from %s. New socket:%p",
                static_cast<void*>(listening), QelSocketAddressToString(peer, text, sizeof text),
                static_cast<void*>(socket));
  }
  *status = QEL_SOCKETSTATUS_Ok;
  return socket;
}

QelSocket* QelSocketConstructAccept(QelSocket* socket, QelSocket* listening, QelSocketAddress* peer, QelInt* status) {
  return QelSocketConstructAcceptInternal_(socket, listening, peer, status, true);
}

// A socketpair: no listener that another local process could reach first.
QelSocketStatus QelSocketConstructPair(QelSocket* first, QelSocket* second) {
  int handles[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, handles) != 0) {
    const QelSocketStatus status = QelSocketGetLastStatus();
    QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory, "Couldn't construct socket pair: %s",
                QelSocketStatusToString(status));
    return status;
  }
  Reset(first, handles[0], QEL_ADDRESSFAMILY_Unspecified);
  Reset(second, handles[1], QEL_ADDRESSFAMILY_Unspecified);
  return QEL_SOCKETSTATUS_Ok;
}

QelSocketStatus QelSocketBind(QelSocket* socket, const QelSocketAddress* address) {
  sockaddr_storage system;
  socklen_t length = 0;
  if (QelSocketAddressToSockaddr(address, &system, &length) == nullptr) return QEL_SOCKETSTATUS_FamilyNotSupported;
  if (bind(socket->handle, reinterpret_cast<sockaddr*>(&system), length) != 0) {
    const QelSocketStatus status = QelSocketGetLastStatus();
    char text[QEL_SOCKETADDRESS_STRING_SIZE];
    QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory, "Bind error on socket %p for addr %s: %s",
                static_cast<void*>(socket), QelSocketAddressToString(address, text, sizeof text),
                QelSocketStatusToString(status));
    return status;
  }
  QEL_NET_LOG(QEL_LOGLEVEL_Debug, TransportCategory, "Socket %p (handle %d) bind complete", static_cast<void*>(socket),
              socket->handle);
  if (QelLogIsEnabled(QEL_LOGLEVEL_Info, qel::net::TransportCategory())) {
    QelSocketAddress bound;
    if (QelSocketGetLocalAddress(socket, &bound) == QEL_SOCKETSTATUS_Ok) {
      char text[QEL_SOCKETADDRESS_STRING_SIZE];
      QEL_NET_LOG(QEL_LOGLEVEL_Info, TransportCategory, "Socket %p (handle %d) bound to %s", static_cast<void*>(socket),
                  socket->handle, QelSocketAddressToString(&bound, text, sizeof text));
    }
  }
  return QEL_SOCKETSTATUS_Ok;
}

QelSocketStatus QelSocketConnect(QelSocket* socket, const QelSocketAddress* address) {
  sockaddr_storage system;
  socklen_t length = 0;
  if (QelSocketAddressToSockaddr(address, &system, &length) == nullptr) return QEL_SOCKETSTATUS_FamilyNotSupported;
  const QelSocketStatus status = connect(socket->handle, reinterpret_cast<sockaddr*>(&system), length) == 0
                                     ? QEL_SOCKETSTATUS_Ok
                                     : QelSocketGetLastStatus();
  if (QelLogIsEnabled(QEL_LOGLEVEL_Info, qel::net::TransportCategory())) {
    char text[QEL_SOCKETADDRESS_STRING_SIZE];
    QEL_NET_LOG(QEL_LOGLEVEL_Info, TransportCategory, "Socket %p connecting to %s. (%s)", static_cast<void*>(socket),
                QelSocketAddressToString(address, text, sizeof text), QelSocketStatusToString(status));
  }
  return status;
}

QelSocketStatus QelSocketListen(QelSocket* socket, int backlog) {
  return listen(socket->handle, backlog) == 0 ? QEL_SOCKETSTATUS_Ok : QelSocketGetLastStatus();
}

QelSocketStatus QelSocketShutdown(QelSocket* socket, int how) {
  return shutdown(socket->handle, how) == 0 ? QEL_SOCKETSTATUS_Ok : QelSocketGetLastStatus();
}

QelSocketStatus QelSocketGetLocalAddress(QelSocket* socket, QelSocketAddress* address) {
  sockaddr_storage system;
  socklen_t length = sizeof system;
  if (getsockname(socket->handle, reinterpret_cast<sockaddr*>(&system), &length) != 0) return QelSocketGetLastStatus();
  return QelSocketAddressConstructFromSockaddr(address, reinterpret_cast<sockaddr*>(&system))
             ? QEL_SOCKETSTATUS_Ok
             : QEL_SOCKETSTATUS_FamilyNotSupported;
}

QelSocketStatus QelSocketGetRemoteAddress(QelSocket* socket, QelSocketAddress* address) {
  sockaddr_storage system;
  socklen_t length = sizeof system;
  if (getpeername(socket->handle, reinterpret_cast<sockaddr*>(&system), &length) != 0) return QelSocketGetLastStatus();
  return QelSocketAddressConstructFromSockaddr(address, reinterpret_cast<sockaddr*>(&system))
             ? QEL_SOCKETSTATUS_Ok
             : QEL_SOCKETSTATUS_FamilyNotSupported;
}
