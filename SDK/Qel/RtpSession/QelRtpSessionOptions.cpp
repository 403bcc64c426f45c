// Buffer sizes and precedence of the RTP and RTCP paths: the socket's
// option when it has one that works, else the connection's (over ICE, those
// of the component's selected pair).
#include "Net/QelTransportCalls.h"
#include "RtpSession/Private/QelRtpSessionPrivate.h"

namespace {

struct Path {
  QelTransportSocketBase* socket;
  QelTransportConnection* connection;
};

// Over ICE the socket and connection of the component's selected pair.
Path PathOf(QelRtpSession* session, bool rtcp) {
  if (session->usesIce) {
    const QelUint component = rtcp ? 2 : 1;
    return Path{QelIceMediaStreamGetSelectedSocket(&session->iceStream, component),
                QelIceMediaStreamGetSelectedConnection(&session->iceStream, component)};
  }
  const QelRtpSessionSockets* s = &session->sockets;
  return rtcp ? Path{s->rtcpSocket, s->rtcpConnection} : Path{s->rtpSocket, s->rtpConnection};
}

using SocketGet = QelTransportSocketGetValueFunction QelTransportSocketPlugIn::*;
using SocketSet = QelTransportSocketSetValueFunction QelTransportSocketPlugIn::*;
using ConnectionGet = QelBool (*)(QelTransportConnection*, QelInt*);
using ConnectionSet = QelBool (*)(QelTransportConnection*, QelInt);

QelBool Get(QelRtpSession* session, bool rtcp, SocketGet socketSlot, ConnectionGet connectionCall, QelInt* value) {
  QelMutexLock(&session->mutex);
  const Path path = PathOf(session, rtcp);
  QelBool ok = path.socket != nullptr && path.socket->table->*socketSlot != nullptr &&
               (path.socket->table->*socketSlot)(path.socket, value);
  if (!ok && path.connection != nullptr) ok = connectionCall(path.connection, value);
  QelMutexUnlock(&session->mutex);
  return ok;
}

QelBool Set(QelRtpSession* session, bool rtcp, SocketSet socketSlot, ConnectionSet connectionCall, QelInt value) {
  QelMutexLock(&session->mutex);
  const Path path = PathOf(session, rtcp);
  QelBool ok = path.socket != nullptr && path.socket->table->*socketSlot != nullptr &&
               (path.socket->table->*socketSlot)(path.socket, value);
  if (!ok && path.connection != nullptr) ok = connectionCall(path.connection, value);
  QelMutexUnlock(&session->mutex);
  return ok;
}

// Precedence goes to the socket and also to the connection; over ICE to the
// stream's component.
QelBool SetPrecedence(QelRtpSession* session, bool rtcp, QelInt value) {
  QelMutexLock(&session->mutex);
  if (session->usesIce) {
    const QelBool ok =
        QelIceMediaStreamSetComponentPrecedence(&session->iceStream, rtcp ? 2 : 1, static_cast<QelUint>(value));
    QelMutexUnlock(&session->mutex);
    return ok;
  }
  const Path path = PathOf(session, rtcp);
  bool ok = false;
  if (path.socket != nullptr && path.socket->table->SetPrecedence != nullptr) {
    ok = path.socket->table->SetPrecedence(path.socket, value);
  }
  if (path.connection != nullptr) ok = QelTransportConnectionSetPrecedence(path.connection, value) || ok;
  QelMutexUnlock(&session->mutex);
  return ok;
}

}  // namespace

QelBool QelRtpSessionGetRtpSendBufferSize(QelRtpSession* session, QelInt* size) {
  return Get(session, false, &QelTransportSocketPlugIn::GetSendBufferSize, QelTransportConnectionGetSendBufferSize,
             size);
}

QelBool QelRtpSessionSetRtpSendBufferSize(QelRtpSession* session, QelInt size) {
  return Set(session, false, &QelTransportSocketPlugIn::SetSendBufferSize, QelTransportConnectionSetSendBufferSize,
             size);
}

QelBool QelRtpSessionGetRtpReceiveBufferSize(QelRtpSession* session, QelInt* size) {
  return Get(session, false, &QelTransportSocketPlugIn::GetReceiveBufferSize,
             QelTransportConnectionGetReceiveBufferSize, size);
}

QelBool QelRtpSessionSetRtpReceiveBufferSize(QelRtpSession* session, QelInt size) {
  return Set(session, false, &QelTransportSocketPlugIn::SetReceiveBufferSize,
             QelTransportConnectionSetReceiveBufferSize, size);
}

QelBool QelRtpSessionGetRtcpSendBufferSize(QelRtpSession* session, QelInt* size) {
  return Get(session, true, &QelTransportSocketPlugIn::GetSendBufferSize, QelTransportConnectionGetSendBufferSize,
             size);
}

QelBool QelRtpSessionSetRtcpSendBufferSize(QelRtpSession* session, QelInt size) {
  return Set(session, true, &QelTransportSocketPlugIn::SetSendBufferSize, QelTransportConnectionSetSendBufferSize,
             size);
}

QelBool QelRtpSessionGetRtcpReceiveBufferSize(QelRtpSession* session, QelInt* size) {
  return Get(session, true, &QelTransportSocketPlugIn::GetReceiveBufferSize, QelTransportConnectionGetReceiveBufferSize,
             size);
}

QelBool QelRtpSessionSetRtcpReceiveBufferSize(QelRtpSession* session, QelInt size) {
  return Set(session, true, &QelTransportSocketPlugIn::SetReceiveBufferSize, QelTransportConnectionSetReceiveBufferSize,
             size);
}

QelBool QelRtpSessionSetRtpPrecedence(QelRtpSession* session, QelInt value) {
  return value == -1 || SetPrecedence(session, false, value);
}

QelBool QelRtpSessionSetRtcpPrecedence(QelRtpSession* session, QelInt value) {
  return SetPrecedence(session, true, value);
}
