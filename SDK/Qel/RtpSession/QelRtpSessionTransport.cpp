// Local sockets, destinations and the events of the transport: which path
// RTCP takes (its own socket, or the RTP one when multiplexed), when RTCP
// starts, and the connections made or accepted on the sockets.
#include "Net/QelIpAddress.h"
#include "Net/QelSocketAddress.h"
#include "Net/QelTransportCalls.h"
#include "RtpSession/Private/QelRtpSessionLog.h"
#include "RtpSession/Private/QelRtpSessionPrivate.h"

using namespace qel::rtp;

namespace {

constexpr QelSizeT kRtpSessionTransportAddressText = 256;

bool MakeFramer(QelRtpSession* session, QelRtpStreamFramer** out) {
  *out = nullptr;
  if (!session->sockets.streamFraming) return true;
  void* block = QelAllocatorAllocate(session->allocator, sizeof(QelRtpStreamFramer));
  if (block == nullptr) return false;
  *out = static_cast<QelRtpStreamFramer*>(block);
  if (QelRtpStreamFramerConstruct(*out, true, session->allocator) != nullptr) return true;
  QelAllocatorDeallocate(session->allocator, block, sizeof(QelRtpStreamFramer));
  *out = nullptr;
  return false;
}

// A connection's parts other than the connection: its receive buffer and framer.
bool MakeParts(QelRtpSession* session, ConnectionParts* parts) {
  *parts = ConnectionParts{};
  void* block = QelAllocatorAllocate(session->allocator, sizeof(QelDataBuffer));
  if (block == nullptr) return false;
  parts->buffer = QelDataBufferConstruct(static_cast<QelDataBuffer*>(block), 0, session->allocator);
  if (parts->buffer == nullptr) {
    QelAllocatorDeallocate(session->allocator, block, sizeof(QelDataBuffer));
    return false;
  }
  if (MakeFramer(session, &parts->framer)) return true;
  DestroyConnection(session, nullptr, parts);
  return false;
}

void Install(QelRtpSession* session, bool rtcp, ConnectionParts* parts) {
  QelRtpSessionSockets* s = &session->sockets;
  if (rtcp) {
    s->rtcpConnection = parts->connection;
    s->rtcpReceiveBuffer = parts->buffer;
    s->rtcpFramer = parts->framer;
  } else {
    s->rtpConnection = parts->connection;
    s->rtpReceiveBuffer = parts->buffer;
    s->rtpFramer = parts->framer;
  }
  *parts = ConnectionParts{};
}

const char* LocalAddressText(QelRtpSessionSockets* s, QelTransportSocketBase* socket, char* buffer) {
  QelTransportAddress local;
  if (socket == nullptr || !QelTransportSocketGetLocalAddress(socket, &local)) return "unknown address";
  QelTransportAddressGetAddressAsStr(&local, buffer, kRtpSessionTransportAddressText);
  QelTransportAddressDestruct(&local);
  (void)s;
  return buffer;
}

QelInt StateOf(QelTransportConnection* connection) {
  return connection == nullptr ? 0 : QelTransportConnectionGetState(connection);
}

// Receiver slot 1.
void OnStartComplete(QelTransportReceiver* receiver, QelTransportSocketBase* socket, QelUint8 success, QelInt) {
  QelRtpSession* session = SessionOf(receiver);
  QelRtpSessionSockets* s = &session->sockets;
  QelMutexLock(&session->mutex);
  if (!session->started) {
    QelMutexUnlock(&session->mutex);
    return;
  }
  QelInt* state = socket == s->rtcpSocket && socket != nullptr ? &s->rtcpSocketState : &s->rtpSocketState;
  *state = success ? QEL_RTPSOCKETSTATE_Ready : QEL_RTPSOCKETSTATE_Closed;
  const bool pending =
      s->rtpSocketState == QEL_RTPSOCKETSTATE_Pending || s->rtcpSocketState == QEL_RTPSOCKETSTATE_Pending;
  const bool ok = success && s->rtpSocketState == QEL_RTPSOCKETSTATE_Ready &&
                  (s->rtcpSocket == nullptr || s->rtcpSocketState == QEL_RTPSOCKETSTATE_Ready);
  const QelRtpSessionAddressStateCallback addressState = session->addressState;
  QelMutexUnlock(&session->mutex);
  if (!pending && addressState != nullptr) addressState(session, nullptr, true, ok);
}

// Receiver slot 3.
void OnConnectComplete(QelTransportReceiver* receiver, QelTransportConnection* connection, void*, QelUint8 success,
                       QelInt) {
  QelRtpSession* session = SessionOf(receiver);
  QelRtpSessionSockets* s = &session->sockets;
  QelMutexLock(&session->mutex);
  if (!session->started) {
    QelMutexUnlock(&session->mutex);
    return;
  }
  const bool pending = StateOf(s->rtpConnection) == 2 || (!session->rtcpMux && StateOf(s->rtcpConnection) == 2);
  const bool rtcpPath = session->rtcpMux || connection == s->rtcpConnection;
  const bool ok = success && StateOf(s->rtpConnection) == 1 && (session->rtcpMux || StateOf(s->rtcpConnection) == 1);
  const bool startRtcp = pending ? success && rtcpPath : ok && rtcpPath;
  const QelRtpSessionConnectedCallback connected = session->connected;
  QelMutexUnlock(&session->mutex);
  if (startRtcp) QelRtcpSessionStartRtcp(&session->rtcp);
  if (!pending && connected != nullptr) connected(session, nullptr, ok);
}

// Receiver slot 4. All of it under the mutex, so that a stop or destruction
// on another thread waits until the session is done with the connection;
// destroying a connection inside its own event waits for nothing.
void OnConnectionClosed(QelTransportReceiver* receiver, QelTransportConnection* connection, void*, QelInt) {
  QelRtpSession* session = SessionOf(receiver);
  QelRtpSessionSockets* s = &session->sockets;
  QelMutexLock(&session->mutex);
  if (!s->accepted || (connection != s->rtpConnection && connection != s->rtcpConnection)) {
    QelMutexUnlock(&session->mutex);
    return;
  }
  const bool rtcp = connection == s->rtcpConnection;
  ConnectionParts parts = DetachConnection(session, rtcp);
  if (s->rtpConnection == nullptr && s->rtcpConnection == nullptr) s->accepted = false;
  DestroyConnection(session, rtcp ? s->rtcpSocket : s->rtpSocket, &parts);
  QelMutexUnlock(&session->mutex);
}

// The remote RTCP address: the one given, else the RTP one with port + 1.
bool RemoteRtcpAddress(const QelVector_QelTransportAddress* remoteRtcp, const QelTransportAddress* rtp,
                       QelTransportAddress* scratch, const QelTransportAddress** out) {
  const QelTransportAddress* given = remoteRtcp == nullptr ? nullptr : ChooseAddress(remoteRtcp);
  if (given != nullptr) {
    *out = given;
    return true;
  }
  const QelSocketAddress* socketAddress = QelTransportAddressGetSocketAddress(rtp);
  if (socketAddress == nullptr) return false;
  QelSocketAddress next;
  if (QelSocketAddressCopyWithPort(&next, socketAddress, static_cast<QelUint16>(socketAddress->port + 1)) == nullptr ||
      QelTransportAddressConstructFromSocketAddress(scratch, rtp->plugIn, &next) == nullptr) {
    return false;
  }
  *out = scratch;
  return true;
}

}  // namespace

namespace qel::rtp {

const QelTransportReceiverPlugIn* ReceiverTable() {
  static const QelTransportReceiverPlugIn table = [] {
    QelTransportReceiverPlugIn t{};
    QelTransportReceiverPlugInConstruct(&t, QelRtpSessionOnNewConnection, OnStartComplete, nullptr, OnConnectComplete,
                                        OnConnectionClosed, QelRtpSessionProcessData, QelRtpSessionProcessPacket);
    return t;
  }();
  return &table;
}

const QelTransportAddress* ChooseAddress(const QelVector_QelTransportAddress* addresses) {
  if (addresses == nullptr || addresses->begin == addresses->end) return nullptr;
  for (const QelTransportAddress* a = addresses->begin; a != addresses->end; ++a) {
    if (QelTransportAddressGetDefaultCandidate(a)) return a;
  }
  return addresses->begin;
}

QelBool OpenReceiveSockets(QelRtpSession* session, const QelVector_QelTransportAddress* localRtp,
                           const QelVector_QelTransportAddress* localRtcp, QelBool rtcpMux) {
  const QelTransportAddress* rtp = ChooseAddress(localRtp);
  if (rtp == nullptr) return false;
  const QelTransportAddress* rtcp = rtcpMux ? nullptr : ChooseAddress(localRtcp);
  QelRtpSessionSockets* s = &session->sockets;
  s->transport = rtp->plugIn;
  s->streamFraming = !QelTransportIsDatagram(s->transport) && !QelTransportIsMessageOriented(s->transport);
  s->rtpSocket = nullptr;
  s->rtcpSocket = nullptr;
  s->rtpConnection = nullptr;
  s->rtcpConnection = nullptr;
  s->accepted = false;
  QelTransportAddress scratch;
  bool scratchMade = false;
  const QelSocketAddress* rtpSocketAddress = QelTransportAddressGetSocketAddress(rtp);
  if (!rtcpMux && rtcp == nullptr) {
    if (rtpSocketAddress != nullptr && rtpSocketAddress->port != 0) {
      QelSocketAddress next;
      if (QelSocketAddressCopyWithPort(&next, rtpSocketAddress, static_cast<QelUint16>(rtpSocketAddress->port + 1)) ==
          nullptr) {
        QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtp, "Unable to construct local RTCP address.");
        return false;
      }
      if (QelTransportAddressConstructFromSocketAddress(&scratch, s->transport, &next) == nullptr) {
        QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtp, "Unable to construct local RTCP transport address.");
        return false;
      }
      scratchMade = true;
      rtcp = &scratch;
    } else {
      rtcp = rtp;
    }
  }
  bool ok = true;
  if (rtcpMux) {
    QelInt status = 0;
    s->rtpSocket = QelTransportCreateSocket(s->transport, rtp, &status);
    if (s->rtpSocket == nullptr) {
      QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtp, "Unable to open local mux'ed RTP/RTCP socket: status code %d.", status);
      ok = false;
    }
  } else {
    QelInt rtpStatus = -1;
    QelInt rtcpStatus = -1;
    if (s->transport->table->CreateSocketPair != nullptr) {
      ok =
          QelTransportCreateSocketPair(s->transport, rtp, rtcp, &s->rtpSocket, &s->rtcpSocket, &rtpStatus, &rtcpStatus);
    } else {
      s->rtpSocket = QelTransportCreateSocket(s->transport, rtp, &rtpStatus);
      if (s->rtpSocket != nullptr) {
        s->rtcpSocket = QelTransportCreateSocket(s->transport, rtcp, &rtcpStatus);
        if (s->rtcpSocket == nullptr) {
          QelTransportDestroySocket(s->transport, s->rtpSocket);
          s->rtpSocket = nullptr;
        }
      }
      ok = s->rtpSocket != nullptr;
    }
    if (!ok) {
      QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtp, "Unable to open local RTP and RTCP sockets: status codes %d / %d",
                  rtpStatus, rtcpStatus);
      s->rtpSocket = nullptr;
      s->rtcpSocket = nullptr;
    }
  }
  if (scratchMade) QelTransportAddressDestruct(&scratch);
  if (!ok) return false;
  session->rtcp.overhead = rtpSocketAddress != nullptr && rtpSocketAddress->address.family == QEL_ADDRESSFAMILY_IPv6
                               ? kIpv6RtcpOverhead
                               : 28;
  if (QelLogIsEnabled(QEL_LOGLEVEL_Debug, LogRtp())) {
    char rtpText[kRtpSessionTransportAddressText];
    char rtcpText[kRtpSessionTransportAddressText];
    QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtp, "Opened RTP ports: RTP=%s, RTCP=%s",
                LocalAddressText(s, s->rtpSocket, rtpText),
                rtcpMux ? "(muxed)" : LocalAddressText(s, s->rtcpSocket, rtcpText));
  }
  return true;
}

QelBool StartSockets(QelRtpSession* session, QelBool* finishedAtOnce) {
  QelRtpSessionSockets* s = &session->sockets;
  auto start = [&](QelTransportSocketBase* socket, QelInt* state) {
    QelInt status = 0;
    if (socket->table->StartAsync != nullptr) {
      *state = QEL_RTPSOCKETSTATE_Closed;
      if (!socket->table->StartAsync(socket, &s->receiver, state, &status)) *state = QEL_RTPSOCKETSTATE_Closed;
    } else {
      *state =
          socket->table->Start(socket, &s->receiver, &status) ? QEL_RTPSOCKETSTATE_Ready : QEL_RTPSOCKETSTATE_Closed;
    }
    return *state != QEL_RTPSOCKETSTATE_Closed;
  };
  bool finished = false;
  if (!start(s->rtpSocket, &s->rtpSocketState)) {
    if (finishedAtOnce != nullptr) *finishedAtOnce = false;
    return false;
  }
  finished = s->rtpSocketState == QEL_RTPSOCKETSTATE_Ready;
  if (s->rtcpSocket != nullptr) {
    if (!start(s->rtcpSocket, &s->rtcpSocketState)) {
      QelTransportSocketStop(s->rtpSocket);
      s->rtpSocketState = QEL_RTPSOCKETSTATE_Closed;
      s->rtcpSocketState = QEL_RTPSOCKETSTATE_Closed;
      if (finishedAtOnce != nullptr) *finishedAtOnce = false;
      return false;
    }
    finished = finished && s->rtcpSocketState == QEL_RTPSOCKETSTATE_Ready;
  }
  if (finishedAtOnce != nullptr) *finishedAtOnce = finished;
  return true;
}

}  // namespace qel::rtp

QelBool QelRtpSessionSetDestinations(QelRtpSession* session, const QelVector_QelTransportAddress* remoteRtp,
                                     const QelVector_QelTransportAddress* remoteRtcp,
                                     const QelMediaDescription* remoteDescription, QelBool localOfferer,
                                     QelIceInstanceReference* iceInstance, QelBool* gatheringFinished,
                                     QelBool* connectedNow) {
  QelBool scratchFlag = false;
  if (gatheringFinished == nullptr) gatheringFinished = &scratchFlag;
  QelMutexLock(&session->mutex);
  QelRtpSessionSockets* s = &session->sockets;
  if (!session->started) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtp, "SetDestinations called for stopped RTP session %p",
                static_cast<void*>(session));
    QelMutexUnlock(&session->mutex);
    return false;
  }
  if (!session->usesIce && s->accepted) {
    QelMutexUnlock(&session->mutex);
    return true;
  }
  if (session->rtcpMux && !remoteDescription->rtcpMux) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtp, "Remote is not using RTCP mux when it is required locally.");
    QelMutexUnlock(&session->mutex);
    return false;
  }
  if (session->rtcpMuxOffered) session->rtcpMux = remoteDescription->rtcpMux != 0;
  auto* remote = const_cast<QelMediaDescription*>(remoteDescription);
  if (session->srtp != nullptr) {
    SrtpDescription srtp;
    if (!DescribeSrtp(remote, &srtp) ||
        !session->srtp->ops->setRemoteCryptoData(session->srtp, &srtp.key, srtp.rtpCipherPtr, srtp.rtpAuthPtr,
                                                 srtp.rtcpCipherPtr, srtp.rtcpAuthPtr)) {
      QelMutexUnlock(&session->mutex);
      return false;
    }
  }
  if (!QelRtpSessionBuildSampleRateMap(&session->sendClockRates, remoteDescription)) {
    QelMutexUnlock(&session->mutex);
    return false;
  }
  if (session->usesIce) {
    return SetIceDestinations(session, remoteRtp, remoteRtcp, remoteDescription, localOfferer, iceInstance,
                              gatheringFinished, connectedNow);
  }
  const QelTransportAddress* rtp = ChooseAddress(remoteRtp);
  ConnectionParts oldRtp = DetachConnection(session, false);
  ConnectionParts oldRtcp = DetachConnection(session, true);
  ConnectionParts newRtp{};
  ConnectionParts newRtcp{};
  QelTransportAddress scratch;
  const QelTransportAddress* rtcpAddress = nullptr;
  bool scratchMade = false;
  bool ok = rtp != nullptr && MakeParts(session, &newRtp);
  QelInt rtpState = 0;
  QelInt rtcpState = 0;
  if (ok) {
    newRtp.connection = QelTransportSocketCreateConnection(s->rtpSocket, rtp, nullptr, &rtpState, nullptr);
    ok = newRtp.connection != nullptr;
  }
  bool startRtcp = false;
  if (ok && session->rtcpMux) {
    if (connectedNow != nullptr) *connectedNow = rtpState == 1;
    startRtcp = oldRtp.connection == nullptr && rtpState == 1;
  } else if (ok) {
    ok = RemoteRtcpAddress(remoteRtcp, rtp, &scratch, &rtcpAddress) && MakeParts(session, &newRtcp);
    scratchMade = rtcpAddress == &scratch;
    if (ok) {
      newRtcp.connection = QelTransportSocketCreateConnection(s->rtcpSocket, rtcpAddress, nullptr, &rtcpState, nullptr);
      ok = newRtcp.connection != nullptr;
    }
    *gatheringFinished = true;
    if (connectedNow != nullptr) *connectedNow = rtpState == 1 && rtcpState == 1;
    startRtcp = rtcpState == 1;
  }
  if (scratchMade) QelTransportAddressDestruct(&scratch);
  if (ok) {
    Install(session, false, &newRtp);
    Install(session, true, &newRtcp);
  }
  QelMutexUnlock(&session->mutex);
  if (!ok) {
    DestroyConnection(session, s->rtpSocket, &newRtp);
    DestroyConnection(session, s->rtcpSocket, &newRtcp);
  } else if (startRtcp) {
    QelRtcpSessionStartRtcp(&session->rtcp);
  }
  DestroyConnection(session, s->rtpSocket, &oldRtp);
  DestroyConnection(session, s->rtcpSocket != nullptr ? s->rtcpSocket : s->rtpSocket, &oldRtcp);
  return ok;
}

QelBool QelRtpSessionSetLocalTransportAddresses(QelRtpSession* session, const QelVector_QelTransportAddress* localRtp,
                                                const QelVector_QelTransportAddress* localRtcp,
                                                QelIceInstanceReference* iceInstance, QelBool* gatheringFinished) {
  QelMutexLock(&session->mutex);
  if (session->usesIce) return SetIceLocalAddresses(session, localRtp, iceInstance, gatheringFinished);
  QelRtpSessionSockets* s = &session->sockets;
  const QelRtpSessionSockets old = *s;
  if (!OpenReceiveSockets(session, localRtp, localRtcp, session->rtcpMux)) {
    *s = old;
    QelMutexUnlock(&session->mutex);
    return false;
  }
  s->rtpReceiveBuffer = nullptr;
  s->rtcpReceiveBuffer = nullptr;
  s->rtpFramer = nullptr;
  s->rtcpFramer = nullptr;
  QelBool result = true;
  if (session->started) {
    result = StartSockets(session, gatheringFinished);
  } else if (gatheringFinished != nullptr) {
    *gatheringFinished = true;
  }
  QelMutexUnlock(&session->mutex);
  ConnectionParts oldRtp{old.rtpConnection, old.rtpReceiveBuffer, old.rtpFramer};
  ConnectionParts oldRtcp{old.rtcpConnection, old.rtcpReceiveBuffer, old.rtcpFramer};
  DestroyConnection(session, old.rtpSocket, &oldRtp);
  DestroyConnection(session, old.rtcpSocket != nullptr ? old.rtcpSocket : old.rtpSocket, &oldRtcp);
  if (session->started) {
    if (old.rtcpSocket != nullptr) QelTransportSocketStop(old.rtcpSocket);
    if (old.rtpSocket != nullptr) QelTransportSocketStop(old.rtpSocket);
  }
  if (old.rtcpSocket != nullptr) QelTransportDestroySocket(old.transport, old.rtcpSocket);
  if (old.rtpSocket != nullptr) QelTransportDestroySocket(old.transport, old.rtpSocket);
  return result;
}

void* QelRtpSessionOnNewConnection(QelTransportReceiver* receiver, QelTransportSocketBase* socket,
                                   QelTransportConnection* connection, QelTransport*) {
  QelRtpSession* session = SessionOf(receiver);
  QelRtpSessionSockets* s = &session->sockets;
  QelMutexLock(&session->mutex);
  // A stop has let go of the connections and is about to stop the sockets:
  // one accepted now would stay on past the stop.
  if (!session->started) {
    QelMutexUnlock(&session->mutex);
    return nullptr;
  }
  const bool rtcp = socket == s->rtcpSocket && socket != nullptr;
  if ((rtcp ? s->rtcpConnection : s->rtpConnection) != nullptr) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtp,
                rtcp ? "New connection for RTCP ignored, already connected"
                     : "New connection for RTP ignored, already connected");
    QelMutexUnlock(&session->mutex);
    return nullptr;
  }
  ConnectionParts parts;
  if (!MakeParts(session, &parts)) {
    QelMutexUnlock(&session->mutex);
    return nullptr;
  }
  parts.connection = connection;
  Install(session, rtcp, &parts);
  s->accepted = true;
  void* buffer = rtcp ? s->rtcpReceiveBuffer : s->rtpReceiveBuffer;
  const bool startRtcp = rtcp || session->rtcpMux;
  QelMutexUnlock(&session->mutex);
  if (startRtcp) QelRtcpSessionStartRtcp(&session->rtcp);
  return buffer;
}
