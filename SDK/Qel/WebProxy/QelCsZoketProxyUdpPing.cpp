// Keeping a socket's stream to the proxy alive: a ping every second, and a
// fresh stream that takes over the proxy-side UDP socket when pings go
// unanswered or get slow. Times come from the timer manager's clock.
#include "WebProxy/Private/QelCsZoketProxyUdpPrivate.h"
#include "WebProxy/QelCsZoketProxyMessage.h"

using namespace qel::zoketproxy;

namespace {

constexpr QelTime kNanosecondsPerMillisecond = 1000000;

long long Milliseconds(QelTime time) { return static_cast<long long>(time / kNanosecondsPerMillisecond); }

QelTime Now(Socket* socket) { return QelTimerManagerGetTime(socket->timerManager); }

void SendPing(Socket* socket) {
  if (socket->pingState == QEL_CSZOKETPROXYUDP_PING_Fresh) socket->lastGoodRoundTrip = QEL_CSZOKETPROXYUDP_PING_LIMIT;
  ++socket->pingSequence;
  socket->pingState = QEL_CSZOKETPROXYUDP_PING_Outstanding;
  QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Debug, "Zoket Proxy UDP Client socket %p (base %p) sending ping request %u.",
                          Ptr(socket), Ptr(&socket->base), socket->pingSequence);
  socket->pingSendTime = Now(socket);
  QelString message;
  QelStringConstructDefault(&message, socket->allocator);
  if (!QelCsZoketProxyMessageBuildPing(&message, socket->pingSequence)) {
    QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Error,
                            "ZoketProxyUdpTransportSendPingRequest: Can not construct Ping command.");
  } else {
    // An unsent ping stays outstanding: the next tick replaces the stream.
    SendRequest(socket, &message);
  }
  QelStringDestruct(&message);
}

// A new stream to the proxy; switched to at once when it connected at once.
bool InitiateReplacement(Socket* socket, QelCsZoketProxyCarrier* drop) {
  QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Info,
                          "Zoket Proxy UDP Client socket %p (base %p) initiating replacement TCP connection.",
                          Ptr(socket), Ptr(&socket->base));
  socket->replacementStart = Now(socket);
  bool connected = false;
  QelInt status = 0;
  if (!CarrierOpen(socket, &socket->replacement, &connected, &status,
                   "ZoketProxyUdpTransportSocketInitiateReplacement"))
    return false;
  if (connected) SwitchToReplacement(socket, drop);
  return true;
}

void CheckReplacement(Socket* socket, QelCsZoketProxyCarrier drops[2]) {
  if (socket->switchDeferred) return;
  if (socket->replacement.connection != nullptr) {
    if (Now(socket) - socket->replacementStart < QEL_CSZOKETPROXYUDP_REPLACEMENT_TIMEOUT) return;
    QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Warning,
                            "Zoket Proxy UDP Client socket %p (base %p) replacement TCP connect took too long, "
                            "aborting.",
                            Ptr(socket), Ptr(&socket->base));
    drops[0] = socket->replacement;
    socket->replacement = {};
    if (socket->proxyState == QEL_CSZOKETPROXYUDP_PROXY_Failed) return;
  }
  if (!InitiateReplacement(socket, &drops[1]))
    QEL_CSZOKETPROXYUDP_LOG(
        QEL_LOGLEVEL_Warning,
        "ZoketProxyUdpTransportSocketCheckReplacement: Zoket Proxy UDP socket %p (base %p) couldn't "
        "initiate replacement TCP connection.",
        Ptr(socket), Ptr(&socket->base));
}

void PingTimer(QelTimer* timer, void* data) {
  Socket* socket = static_cast<Socket*>(data);
  QelCsZoketProxyCarrier drops[2] = {};
  QelMutexLock(&socket->lock);
  if (socket->proxyState != QEL_CSZOKETPROXYUDP_PROXY_Failed) {
    if (socket->current.connection == nullptr || socket->pingState == QEL_CSZOKETPROXYUDP_PING_Outstanding) {
      QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Warning,
                              "Zoket Proxy UDP Client socket %p (base %p) will initiate a TCP replacement (TCP conn = "
                              "%p).",
                              Ptr(socket), Ptr(&socket->base), Ptr(socket->current.connection));
      socket->pingState = QEL_CSZOKETPROXYUDP_PING_ReplacementWanted;
    }
    if (socket->pingState == QEL_CSZOKETPROXYUDP_PING_ReplacementWanted) {
      CheckReplacement(socket, drops);
    } else {
      SendPing(socket);
    }
    if (socket->proxyState != QEL_CSZOKETPROXYUDP_PROXY_Failed &&
        !QelTimerStart(timer, QEL_CSZOKETPROXYUDP_PING_INTERVAL))
      QEL_CSZOKETPROXYUDP_LOG(
          QEL_LOGLEVEL_Error,
          "ZoketProxyUdpTransportSocketStartPingTimer: Zoket Proxy UDP socket %p (base %p) pingTimer "
          "start failed.",
          Ptr(socket), Ptr(&socket->base));
  }
  DropAndUnlock(socket, drops, sizeof drops / sizeof drops[0]);
}

}  // namespace

QelBool QelCsZoketProxyUdpPingIsGood(QelTime roundTrip, QelTime lastGoodRoundTrip) {
  return roundTrip < QEL_CSZOKETPROXYUDP_PING_LIMIT && roundTrip < lastGoodRoundTrip + QEL_CSZOKETPROXYUDP_PING_SLACK;
}

namespace qel::zoketproxy {

bool PingTimerStart(Socket* socket) {
  if (!socket->pingTimerConstructed) {
    QelTimerConstruct(&socket->pingTimer, &PingTimer, socket, socket->timerManager);
    socket->pingTimerConstructed = true;
  }
  if (QelTimerStart(&socket->pingTimer, QEL_CSZOKETPROXYUDP_PING_INTERVAL)) return true;
  QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Error,
                          "ZoketProxyUdpTransportSocketStartPingTimer: Zoket Proxy UDP socket %p (base %p) pingTimer "
                          "start failed.",
                          Ptr(socket), Ptr(&socket->base));
  return false;
}

void PingResponse(Socket* socket, QelUint sequence) {
  if (socket->pingState != QEL_CSZOKETPROXYUDP_PING_Outstanding || sequence != socket->pingSequence) {
    QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Info, "Zoket Proxy UDP Client socket %p (base %p) old ping response received.",
                            Ptr(socket), Ptr(&socket->base));
    return;
  }
  const QelTime roundTrip = Now(socket) - socket->pingSendTime;
  if (QelCsZoketProxyUdpPingIsGood(roundTrip, socket->lastGoodRoundTrip)) {
    QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Debug,
                            "Zoket Proxy UDP Client socket %p (base %p) ping response OK (%lld ms).", Ptr(socket),
                            Ptr(&socket->base), Milliseconds(roundTrip));
    socket->lastGoodRoundTrip = roundTrip;
    socket->pingState = QEL_CSZOKETPROXYUDP_PING_Answered;
    return;
  }
  QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Warning,
                          "Zoket Proxy UDP Client socket %p (base %p) ping response took too long (%lld ms), will "
                          "initiate a TCP replacement.",
                          Ptr(socket), Ptr(&socket->base), Milliseconds(roundTrip));
  socket->pingState = QEL_CSZOKETPROXYUDP_PING_ReplacementWanted;
}

void SwitchToReplacement(Socket* socket, QelCsZoketProxyCarrier* drop) {
  // A deferred switch finds nothing when the replacement was lost meanwhile.
  if (socket->replacement.connection == nullptr) return;
  if (socket->inFramer) {
    socket->switchDeferred = true;
    return;
  }
  // The new stream starts framing afresh.
  if (socket->framerConstructed) QelPacketStreamFramerDestruct(&socket->framer);
  socket->framerConstructed = QelPacketStreamFramerConstruct(&socket->framer, true, socket->allocator) != nullptr;
  if (!socket->framerConstructed) {
    QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Error,
                            "ZoketProxyUdpTransportSocketSwitchToReplacement: PacketStreamFramerConstruct failed.");
    MarkFailed(socket, 0);
    *drop = socket->replacement;
    socket->replacement = {};
    return;
  }
  QelPacketStreamFramerSetMaxMessageSize(&socket->framer, QEL_CSZOKETPROXY_MAX_UDP_MESSAGE_SIZE);
  // A previous stream the proxy never confirmed goes now; it would be lost otherwise.
  const QelCsZoketProxyCarrier unconfirmed = socket->previous;
  socket->previous = socket->current;
  socket->current = socket->replacement;
  socket->replacement = {};
  socket->previousConfirmed = false;
  QelSizeT hostLength = 0;
  QelUint16 port = 0;
  QelString message;
  QelStringConstructDefault(&message, socket->allocator);
  const bool sent = socket->proxySideAddressValid &&
                    SplitPort(QelStringCStr(&socket->proxySideAddress), QelStringLength(&socket->proxySideAddress),
                              &hostLength, &port) &&
                    QelCsZoketProxyMessageBuildReplaceUdp(&message, port) && SendRequest(socket, &message);
  QelStringDestruct(&message);
  if (sent) {
    *drop = unconfirmed;
    socket->pingState = QEL_CSZOKETPROXYUDP_PING_Fresh;
    QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Info,
                            "Zoket Proxy UDP Client socket %p (base %p) switching to new TCP connection.", Ptr(socket),
                            Ptr(&socket->base));
    return;
  }
  socket->replacement = socket->current;
  socket->current = socket->previous;
  socket->previous = unconfirmed;
  QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Warning,
                          "Zoket Proxy UDP Client socket %p (base %p) SendReplaceUdpRequest failed, will have to retry "
                          "the TCP connection.",
                          Ptr(socket), Ptr(&socket->base));
}

}  // namespace qel::zoketproxy
