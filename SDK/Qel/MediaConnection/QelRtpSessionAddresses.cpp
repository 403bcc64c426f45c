// The addresses an RTP session runs over, copied out under its mutex so
// that callers never hold references into transport state.
#include "MediaConnection/QelMediaConnection.h"
#include "Net/QelTransportCalls.h"

namespace {

enum class Side { Local, Remote };

// RTCP shares the RTP path when multiplexed.
QelTransportSocketBase* SocketOf(QelRtpSession* session, bool rtcp) {
  return rtcp && !session->rtcpMux ? session->sockets.rtcpSocket : session->sockets.rtpSocket;
}

QelTransportConnection* ConnectionOf(QelRtpSession* session, bool rtcp) {
  return rtcp && !session->rtcpMux ? session->sockets.rtcpConnection : session->sockets.rtpConnection;
}

QelBool GetAddress(QelRtpSession* session, bool rtcp, Side side, QelTransportAddress* address) {
  qel::MutexLock lock(&session->mutex);
  if (side == Side::Local) {
    QelTransportSocketBase* socket = SocketOf(session, rtcp);
    return socket != nullptr && QelTransportSocketGetLocalAddress(socket, address);
  }
  QelTransportConnection* connection = ConnectionOf(session, rtcp);
  return connection != nullptr && QelTransportConnectionGetRemoteAddress(connection, address);
}

// The component's own socket (none for RTCP when multiplexed). A socket's
// own address is a host candidate, whether or not its transport marks it so.
QelBool GetLocalCandidates(QelRtpSession* session, bool rtcp, QelVector_QelTransportAddress* candidates,
                           QelBool hostOnly) {
  QelVector_QelTransportAddressClear(candidates);
  QelTransportAddress local;
  {
    qel::MutexLock lock(&session->mutex);
    QelTransportSocketBase* socket = rtcp ? session->sockets.rtcpSocket : session->sockets.rtpSocket;
    if (socket == nullptr || !QelTransportSocketGetLocalAddress(socket, &local)) return false;
  }
  const QelUint* type = QelTransportAddressGetType(&local);
  if (type == nullptr) QelTransportAddressSetType(&local, QEL_TRANSPORTADDRESSTYPE_Host);
  const bool keep = !hostOnly || type == nullptr || *type == QEL_TRANSPORTADDRESSTYPE_Host;
  const QelBool ok = !keep || QelVector_QelTransportAddressPushBack(candidates, &local);
  QelTransportAddressDestruct(&local);
  return ok;
}

}  // namespace

QelBool QelRtpSessionGetRtpLocalAddress(QelRtpSession* session, QelTransportAddress* address) {
  return GetAddress(session, false, Side::Local, address);
}
QelBool QelRtpSessionGetRtpRemoteAddress(QelRtpSession* session, QelTransportAddress* address) {
  return GetAddress(session, false, Side::Remote, address);
}
QelBool QelRtpSessionGetRtpSecondLocalAddress(QelRtpSession* session, QelTransportAddress* address) {
  return GetAddress(session, false, Side::Local, address);
}
QelBool QelRtpSessionGetRtpSecondRemoteAddress(QelRtpSession* session, QelTransportAddress* address) {
  return GetAddress(session, false, Side::Remote, address);
}
QelBool QelRtpSessionGetRtcpLocalAddress(QelRtpSession* session, QelTransportAddress* address) {
  return GetAddress(session, true, Side::Local, address);
}
QelBool QelRtpSessionGetRtcpRemoteAddress(QelRtpSession* session, QelTransportAddress* address) {
  return GetAddress(session, true, Side::Remote, address);
}
QelBool QelRtpSessionGetRtcpSecondLocalAddress(QelRtpSession* session, QelTransportAddress* address) {
  return GetAddress(session, true, Side::Local, address);
}
QelBool QelRtpSessionGetRtcpSecondRemoteAddress(QelRtpSession* session, QelTransportAddress* address) {
  return GetAddress(session, true, Side::Remote, address);
}

QelBool QelRtpSessionGetRtpLocalCandidates(QelRtpSession* session, QelIceInstanceReference*,
                                           QelVector_QelTransportAddress* candidates, QelBool hostOnly) {
  return GetLocalCandidates(session, false, candidates, hostOnly);
}
QelBool QelRtpSessionGetRtcpLocalCandidates(QelRtpSession* session, QelIceInstanceReference*,
                                            QelVector_QelTransportAddress* candidates, QelBool hostOnly) {
  return GetLocalCandidates(session, true, candidates, hostOnly);
}

QelBool QelRtpSessionGetIceLocalCredentials(QelRtpSession*, QelIceInstanceReference*, QelString*, QelString*,
                                            QelBool*) {
  return false;
}
