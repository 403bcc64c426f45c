// Socket options: buffer sizes, precedence marking, no-delay, blocking mode.
#include "Net/QelSocket.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace {

QelSocketStatus SetInt(QelSocket* socket, int level, int name, int value) {
  return setsockopt(socket->handle, level, name, &value, sizeof value) == 0 ? QEL_SOCKETSTATUS_Ok
                                                                            : QelSocketGetLastStatus();
}

QelSocketStatus GetInt(QelSocket* socket, int level, int name, int* value) {
  socklen_t length = sizeof *value;
  return getsockopt(socket->handle, level, name, value, &length) == 0 ? QEL_SOCKETSTATUS_Ok : QelSocketGetLastStatus();
}

// Linux doubles a buffer size on set (room for its bookkeeping) and reports
// the doubled value.
QelSocketStatus GetHalved(QelSocket* socket, int name, QelInt* size) {
  int value = 0;
  const QelSocketStatus status = GetInt(socket, SOL_SOCKET, name, &value);
  if (status == QEL_SOCKETSTATUS_Ok) *size = value / 2;
  return status;
}

QelSocketStatus SetFileFlag(QelSocket* socket, int flag, bool on) {
  const int flags = fcntl(socket->handle, F_GETFL);
  if (flags < 0) return QelSocketGetLastStatus();
  const int wanted = on ? flags | flag : flags & ~flag;
  if (wanted == flags) return QEL_SOCKETSTATUS_Ok;
  return fcntl(socket->handle, F_SETFL, wanted) == 0 ? QEL_SOCKETSTATUS_Ok : QelSocketGetLastStatus();
}

}  // namespace

QelSocketStatus QelSocketSetSendBufferSize(QelSocket* socket, QelInt size) {
  return SetInt(socket, SOL_SOCKET, SO_SNDBUF, size);
}

QelSocketStatus QelSocketGetSendBufferSize(QelSocket* socket, QelInt* size) {
  return GetHalved(socket, SO_SNDBUF, size);
}

QelSocketStatus QelSocketSetReceiveBufferSize(QelSocket* socket, QelInt size) {
  return SetInt(socket, SOL_SOCKET, SO_RCVBUF, size);
}

QelSocketStatus QelSocketGetReceiveBufferSize(QelSocket* socket, QelInt* size) {
  return GetHalved(socket, SO_RCVBUF, size);
}

QelSocketStatus QelSocketSetPrecedence(QelSocket* socket, QelInt precedence) {
  if (precedence == socket->precedence) return QEL_SOCKETSTATUS_Ok;
  const int typeOfService = (precedence & 0x3F) << 2;
  QelSocketStatus status;
  if (socket->family == QEL_ADDRESSFAMILY_IPv4) {
    status = SetInt(socket, IPPROTO_IP, IP_TOS, typeOfService);
  } else if (socket->family == QEL_ADDRESSFAMILY_IPv6) {
    status = SetInt(socket, IPPROTO_IPV6, IPV6_TCLASS, typeOfService);
  } else {
    socket->precedence = precedence;
    return QEL_SOCKETSTATUS_FamilyNotSupported;
  }
  if (status == QEL_SOCKETSTATUS_Ok) socket->precedence = precedence;
  return status;
}

QelSocketStatus QelSocketGetPrecedence(QelSocket* socket, QelInt* typeOfService) {
  int value = 0;
  const QelSocketStatus status = socket->family == QEL_ADDRESSFAMILY_IPv6
                                     ? GetInt(socket, IPPROTO_IPV6, IPV6_TCLASS, &value)
                                     : GetInt(socket, IPPROTO_IP, IP_TOS, &value);
  if (status == QEL_SOCKETSTATUS_Ok) *typeOfService = value;
  return status;
}

QelSocketStatus QelSocketSetNoDelay(QelSocket* socket, QelUint8 noDelay) {
  return SetInt(socket, IPPROTO_TCP, TCP_NODELAY, noDelay != 0 ? 1 : 0);
}

QelSocketStatus QelSocketGetNoDelay(QelSocket* socket, QelUint8* noDelay) {
  int value = 0;
  const QelSocketStatus status = GetInt(socket, IPPROTO_TCP, TCP_NODELAY, &value);
  if (status == QEL_SOCKETSTATUS_Ok) *noDelay = value != 0;
  return status;
}

QelSocketStatus QelSocketSetNonBlocking(QelSocket* socket) { return SetFileFlag(socket, O_NONBLOCK, true); }

QelSocketStatus QelSocketSetBlocking(QelSocket* socket) { return SetFileFlag(socket, O_NONBLOCK, false); }

QelSocketStatus QelSocketGetType(QelSocket* socket, int* type) { return GetInt(socket, SOL_SOCKET, SO_TYPE, type); }

QelSocketStatus QelSocketGetOptionFlag(QelSocket*, QelUint8* value) {
  *value = 1;
  return QEL_SOCKETSTATUS_Ok;
}

QelSocketStatus QelSocketSetOptionFlag(QelSocket*, QelUint8) { return QEL_SOCKETSTATUS_Ok; }

QelSocketStatus QelSocketGetError(QelSocket* socket) {
  int error = 0;
  const QelSocketStatus status = GetInt(socket, SOL_SOCKET, SO_ERROR, &error);
  return status != QEL_SOCKETSTATUS_Ok ? status : QelSocketErrorCodeToStatus(error);
}
