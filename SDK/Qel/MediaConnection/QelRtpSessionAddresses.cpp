// The addresses an RTP session runs over, copied out under its mutex so
// that callers never hold references into transport state.
#include "MediaConnection/QelMediaConnection.h"
#include "Net/QelTransportCalls.h"

namespace {

enum class Side { Local, Remote };

// ICE component ids: 1 RTP, 2 RTCP.
QelUint IceComponent(bool rtcp) { return rtcp ? 2 : 1; }

// Over ICE: the selected pair's local and remote addresses, or (second) its
// local candidate and its remote candidate.
QelBool GetIceAddress(QelRtpSession* session, bool rtcp, Side side, bool second, QelTransportAddress* address) {
  QelIceMediaStream* stream = &session->iceStream;
  // The stream assigns over a constructed record.
  if (stream->interfaces.begin == stream->interfaces.end ||
      QelTransportAddressConstruct(address, stream->interfaces.begin->plugIn) == nullptr) {
    return false;
  }
  const QelUint component = IceComponent(rtcp);
  QelBool found;
  if (side == Side::Local) {
    found = second ? QelIceMediaStreamGetSelectedLocalCandidate(stream, component, nullptr, address)
                   : QelIceMediaStreamGetSelectedLocalBase(stream, component, nullptr, address);
  } else {
    found = second ? QelIceMediaStreamGetSelectedRemoteCandidate(stream, component, nullptr, address)
                   : QelIceMediaStreamGetSelectedPairRemote(stream, component, nullptr, address);
  }
  if (!found) QelTransportAddressDestruct(address);
  return found;
}

// RTCP shares the RTP path when multiplexed.
QelTransportSocketBase* SocketOf(QelRtpSession* session, bool rtcp) {
  return rtcp && !session->rtcpMux ? session->sockets.rtcpSocket : session->sockets.rtpSocket;
}

QelTransportConnection* ConnectionOf(QelRtpSession* session, bool rtcp) {
  return rtcp && !session->rtcpMux ? session->sockets.rtcpConnection : session->sockets.rtpConnection;
}

QelBool GetAddress(QelRtpSession* session, bool rtcp, Side side, bool second, QelTransportAddress* address) {
  qel::MutexLock lock(&session->mutex);
  if (session->usesIce) return GetIceAddress(session, rtcp, side, second, address);
  if (side == Side::Local) {
    QelTransportSocketBase* socket = SocketOf(session, rtcp);
    return socket != nullptr && QelTransportSocketGetLocalAddress(socket, address);
  }
  QelTransportConnection* connection = ConnectionOf(session, rtcp);
  return connection != nullptr && QelTransportConnectionGetRemoteAddress(connection, address);
}

// The ICE stream's valid local candidates of the component; relayed ones
// are marked so by the stream. A candidate on a relaying transport's socket
// is that socket's host candidate, only marked relayed: host-only keeps it,
// or a session gathering on relays alone would announce no candidate at all.
QelBool GetIceCandidates(QelRtpSession* session, bool rtcp, QelIceInstanceReference* instance,
                         QelVector_QelTransportAddress* candidates, QelBool hostOnly) {
  if (!QelIceMediaStreamGetLocalCandidates(&session->iceStream, IceComponent(rtcp), instance, candidates, true)) {
    return false;
  }
  if (!hostOnly) return true;
  QelTransportAddress* kept = candidates->begin;
  for (QelTransportAddress* candidate = candidates->begin; candidate != candidates->end; ++candidate) {
    const QelUint* type = QelTransportAddressGetType(candidate);
    const bool hostOfItsSocket =
        type != nullptr && (*type == QEL_TRANSPORTADDRESSTYPE_Host ||
                            (*type == QEL_TRANSPORTADDRESSTYPE_Relay && QelTransportIsRelayed(candidate->plugIn)));
    if (!hostOfItsSocket) continue;
    if (kept != candidate) QelTransportAddressAssign(kept, candidate);
    ++kept;
  }
  while (candidates->end != kept) QelVector_QelTransportAddressPopBack(candidates);
  return true;
}

// The component's own socket (none for RTCP when multiplexed). A socket's
// own address is a host candidate, whether or not its transport marks it so.
QelBool GetLocalCandidates(QelRtpSession* session, bool rtcp, QelIceInstanceReference* instance,
                           QelVector_QelTransportAddress* candidates, QelBool hostOnly) {
  if (session->usesIce) return GetIceCandidates(session, rtcp, instance, candidates, hostOnly);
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
  return GetAddress(session, false, Side::Local, false, address);
}
QelBool QelRtpSessionGetRtpRemoteAddress(QelRtpSession* session, QelTransportAddress* address) {
  return GetAddress(session, false, Side::Remote, false, address);
}
QelBool QelRtpSessionGetRtpSecondLocalAddress(QelRtpSession* session, QelTransportAddress* address) {
  return GetAddress(session, false, Side::Local, true, address);
}
QelBool QelRtpSessionGetRtpSecondRemoteAddress(QelRtpSession* session, QelTransportAddress* address) {
  return GetAddress(session, false, Side::Remote, true, address);
}
QelBool QelRtpSessionGetRtcpLocalAddress(QelRtpSession* session, QelTransportAddress* address) {
  return GetAddress(session, true, Side::Local, false, address);
}
QelBool QelRtpSessionGetRtcpRemoteAddress(QelRtpSession* session, QelTransportAddress* address) {
  return GetAddress(session, true, Side::Remote, false, address);
}
QelBool QelRtpSessionGetRtcpSecondLocalAddress(QelRtpSession* session, QelTransportAddress* address) {
  return GetAddress(session, true, Side::Local, true, address);
}
QelBool QelRtpSessionGetRtcpSecondRemoteAddress(QelRtpSession* session, QelTransportAddress* address) {
  return GetAddress(session, true, Side::Remote, true, address);
}

QelBool QelRtpSessionGetRtpLocalCandidates(QelRtpSession* session, QelIceInstanceReference* instance,
                                           QelVector_QelTransportAddress* candidates, QelBool hostOnly) {
  return GetLocalCandidates(session, false, instance, candidates, hostOnly);
}
QelBool QelRtpSessionGetRtcpLocalCandidates(QelRtpSession* session, QelIceInstanceReference* instance,
                                            QelVector_QelTransportAddress* candidates, QelBool hostOnly) {
  return GetLocalCandidates(session, true, instance, candidates, hostOnly);
}

QelBool QelRtpSessionGetIceLocalCredentials(QelRtpSession* session, QelIceInstanceReference* instance, QelString* ufrag,
                                            QelString* password, QelBool* lite) {
  if (!session->usesIce) return false;
  *lite = false;
  QelBool streamLite = false;
  return QelIceMediaStreamGetLocalCredentials(&session->iceStream, instance, ufrag, password, &streamLite);
}
