// The streams that carry a socket's proxy messages: opening one to the proxy,
// dropping one, sending requests through the framing, and what the carrier
// transport reports about them.
#include "Net/QelTransportCalls.h"
#include "WebProxy/Private/QelCsZoketProxyUdpPrivate.h"
#include "WebProxy/Private/QelProxyCarrierTls.h"
#include "WebProxy/QelCsZoketProxyMessage.h"

using namespace qel::zoketproxy;

namespace {

QelBool SendThroughCurrent(void*, const QelTransportBuffer* buffers, QelSizeT count, void* userData) {
  Socket* socket = static_cast<Socket*>(userData);
  return QelTransportConnectionSendMsg(socket->current.connection, buffers, count);
}

bool ApplyTlsSettings(Transport* transport, QelTransportAddress* address) {
  return qel::webproxy::ApplyCarrierTlsSettings(address, {transport->caGiven != 0, &transport->caList, nullptr,
                                                          &transport->cipherList, transport->tls12Only != 0});
}

void OnMessage(void*, const void* data, QelSizeT length, QelUint8, QelInt, void* userData) {
  FramerRecv(static_cast<Socket*>(userData), data, length);
}

// Lock held. False when the framer is gone or in use.
bool EnterFramer(Socket* socket, const QelSocketPacketInfo* packetInfo) {
  if (!socket->framerConstructed) {
    QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Error,
                            "ZoketProxyUdpTransportSocketEnterFramer socket %p (base %p) failed, framer destroyed.",
                            Ptr(socket), Ptr(&socket->base));
    return false;
  }
  if (socket->inFramer) {
    QEL_CSZOKETPROXYUDP_LOG(
        QEL_LOGLEVEL_Error,
        "ZoketProxyUdpTransportSocketEnterFramer socket %p (base %p) failed, framer already in use.", Ptr(socket),
        Ptr(&socket->base));
    return false;
  }
  socket->inFramer = true;
  socket->framerThread = QelThreadGetCurrentId_();
  socket->framerPacketInfo = packetInfo;
  return true;
}

// Lock held once; released here. Carries out what waited for the framer.
void LeaveFramer(Socket* socket) {
  socket->inFramer = false;
  socket->framerThread = 0;
  socket->framerPacketInfo = nullptr;
  QelCsZoketProxyCarrier drops[2] = {};
  if (socket->switchDeferred && !socket->destroyDeferred) {
    socket->switchDeferred = false;
    SwitchToReplacement(socket, &drops[0]);
  }
  if (socket->previousConfirmed) {
    socket->previousConfirmed = false;
    drops[1] = socket->previous;
    socket->previous = {};
  }
  const bool destroy = socket->destroyDeferred;
  DropAndUnlock(socket, drops, 2);
  if (destroy) SocketFree(socket);
}

}  // namespace

namespace qel::zoketproxy {

bool CarrierAddressConstruct(Transport* transport, QelTransportAddress* address, QelInt* status) {
  if (QelTransportAddressConstruct(address, transport->carrier) == nullptr) {
    *status = QEL_CSZOKETPROXYUDP_STATUS_AddressFailed;
    return false;
  }
  if (transport->tls == nullptr || ApplyTlsSettings(transport, address)) return true;
  QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Error,
                          "ZoketProxyUdpTransportSocketInitiateAndWait: TlsTransportAddressSetTlsInfo or "
                          "TlsTransportAddressSetTlsCipherList failed.");
  QelTransportAddressDestruct(address);
  *status = QEL_CSZOKETPROXYUDP_STATUS_TlsSettingsFailed;
  return false;
}

bool CarrierOpen(Socket* socket, QelCsZoketProxyCarrier* carrier, bool* connected, QelInt* status,
                 const char* logPrefix) {
  Transport* transport = socket->transport;
  QelTransportAddress local;
  if (!CarrierAddressConstruct(transport, &local, status)) {
    QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Error, "%s: Could not construct default transport address.", logPrefix);
    return false;
  }
  QelTransportSocketBase* carrierSocket = QelTransportCreateSocket(transport->carrier, &local, status);
  QelTransportAddressDestruct(&local);
  if (carrierSocket == nullptr || !QelTransportSocketStart(carrierSocket, &transport->carrierReceiver, status)) {
    QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Error, "%s: Could not create transport socket (statusCode=%d).", logPrefix,
                            *status);
    if (carrierSocket != nullptr) QelTransportDestroySocket(transport->carrier, carrierSocket);
    return false;
  }
  QelInt state = 0;
  QelTransportConnection* connection =
      QelTransportSocketCreateConnection(carrierSocket, &transport->proxyAddress, socket, &state, status);
  if (connection == nullptr) {
    QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Error, "%s: TransportCreateConnection failed (statusCode=%d).", logPrefix,
                            *status);
    QelTransportDestroySocket(transport->carrier, carrierSocket);
    return false;
  }
  *carrier = {carrierSocket, connection};
  *connected = state == 1;
  return true;
}

void CarrierDrop(Transport* transport, QelCsZoketProxyCarrier* carrier) {
  if (carrier->connection != nullptr) QelTransportSocketDestroyConnection(carrier->socket, carrier->connection);
  if (carrier->socket != nullptr) QelTransportDestroySocket(transport->carrier, carrier->socket);
  *carrier = {};
}

void DropAndUnlock(Socket* socket, QelCsZoketProxyCarrier* drops, QelSizeT count) {
  bool any = false;
  for (QelSizeT i = 0; i < count; ++i) any = any || drops[i].socket != nullptr || drops[i].connection != nullptr;
  Transport* transport = socket->transport;
  if (any) ++socket->dropsInFlight;
  QelMutexUnlock(&socket->lock);
  if (!any) return;
  for (QelSizeT i = 0; i < count; ++i) CarrierDrop(transport, &drops[i]);
  QelMutexLock(&socket->lock);
  if (--socket->dropsInFlight == 0) QelConditionNotifyAll(&socket->dropsDone);
  QelMutexUnlock(&socket->lock);
}

bool SendRequest(Socket* socket, const QelString* message) {
  if (socket->current.connection == nullptr || !socket->framerConstructed) return false;
  const QelTransportBuffer buffer = {QelStringCStr(message), QelStringLength(message)};
  return socket->framer.base.output(&socket->framer.base, socket->framer.base.framer, &buffer, 1, true,
                                    &SendThroughCurrent, socket);
}

bool SendCreateUdpRequest(Socket* socket) {
  // The port of the local address text; 0 (any) when it has none.
  QelSizeT hostLength = 0;
  QelUint16 port = 0;
  const QelString* text = OwnText(socket->transport, &socket->localAddress);
  if (!SplitPort(QelStringCStr(text), QelStringLength(text), &hostLength, &port)) port = 0;
  QelString message;
  QelStringConstructDefault(&message, socket->allocator);
  const bool sent = QelCsZoketProxyMessageBuildCreateUdp(&message, port) && SendRequest(socket, &message);
  QelStringDestruct(&message);
  return sent;
}

}  // namespace qel::zoketproxy

void QelCsZoketProxyReceiverConnectComplete(QelTransportReceiver*, QelTransportConnection* connection, void* userData,
                                            QelUint8 success, QelInt status) {
  Socket* socket = static_cast<Socket*>(userData);
  QelCsZoketProxyCarrier drop = {};
  QelMutexLock(&socket->lock);
  if (connection == socket->current.connection) {
    if (socket->proxyState != QEL_CSZOKETPROXYUDP_PROXY_Connecting) {
      MarkFailed(socket, 0);
    } else if (!success) {
      QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Error,
                              "Zoket Proxy UDP socket %p (base %p) connection to ZoketProxy server failed "
                              "(statusCode=%d).",
                              Ptr(socket), Ptr(&socket->base), status);
      MarkFailed(socket, status);
    } else {
      QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Info,
                              "Zoket Proxy UDP socket %p (base %p) connection complete, sending Create Socket request.",
                              Ptr(socket), Ptr(&socket->base));
      socket->proxyState = QEL_CSZOKETPROXYUDP_PROXY_Creating;
      if (!SendCreateUdpRequest(socket)) {
        QEL_CSZOKETPROXYUDP_LOG(
            QEL_LOGLEVEL_Error,
            "ZoketProxyReceiverConnectComplete: ZoketProxyUdpTransportSendCreateUdpRequest failed.");
        MarkFailed(socket, QEL_CSZOKETPROXYUDP_STATUS_RequestNotSent);
      }
    }
  } else if (connection == socket->replacement.connection && socket->proxyState != QEL_CSZOKETPROXYUDP_PROXY_Failed) {
    if (success) {
      SwitchToReplacement(socket, &drop);
    } else {
      QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Warning,
                              "Zoket Proxy UDP socket %p (base %p) replacement connection attempt to ZoketProxy server "
                              "failed (statusCode=%d)",
                              Ptr(socket), Ptr(&socket->base), status);
      drop = socket->replacement;
      socket->replacement = {};
    }
  } else {
    QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Info,
                            "Zoket Proxy UDP Socket %p (base %p) connection complete on unassociated connection",
                            Ptr(socket), Ptr(&socket->base));
  }
  DropAndUnlock(socket, &drop, 1);
}

void QelCsZoketProxyReceiverConnectionClosed(QelTransportReceiver*, QelTransportConnection* connection, void* userData,
                                             QelInt status) {
  Socket* socket = static_cast<Socket*>(userData);
  QelCsZoketProxyCarrier drop = {};
  QelMutexLock(&socket->lock);
  if (connection == socket->replacement.connection) {
    QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Warning,
                            "Zoket Proxy UDP Socket %p (base %p) lost replacement TCP connection (statusCode=%d).",
                            Ptr(socket), Ptr(&socket->base), status);
    drop = socket->replacement;
    socket->replacement = {};
  } else if (connection == socket->previous.connection) {
    QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Info,
                            "Zoket Proxy UDP Socket %p (base %p) replaced TCP connection closed (statusCode=%d).",
                            Ptr(socket), Ptr(&socket->base), status);
    drop = socket->previous;
    socket->previous = {};
  } else if (connection == socket->current.connection) {
    QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Warning,
                            "Zoket Proxy UDP Socket %p (base %p) lost TCP connection (statusCode=%d).", Ptr(socket),
                            Ptr(&socket->base), status);
    drop = socket->current;
    socket->current = {};
    // An open socket waits for the ping timer to replace the stream.
    if (socket->proxyState == QEL_CSZOKETPROXYUDP_PROXY_Connecting ||
        socket->proxyState == QEL_CSZOKETPROXYUDP_PROXY_Creating) {
      QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Error,
                              "Zoket Proxy UDP Socket %p (base %p) lost TCP connection while creating the socket.",
                              Ptr(socket), Ptr(&socket->base));
      MarkFailed(socket, status);
    }
  } else {
    QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Info,
                            "Zoket Proxy UDP Socket %p (base %p) lost unassociated connection (statusCode=%d).",
                            Ptr(socket), Ptr(&socket->base), status);
  }
  DropAndUnlock(socket, &drop, 1);
}

void QelCsZoketProxyReceiverProcessData(QelTransportReceiver*, QelTransportConnection* connection, void* userData,
                                        const void* data, QelSizeT length, QelUint8,
                                        const QelSocketPacketInfo* packetInfo) {
  Socket* socket = static_cast<Socket*>(userData);
  QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Debug, "Zoket Proxy UDP socket %p (base %p) received data", Ptr(socket),
                          Ptr(&socket->base));
  QelMutexLock(&socket->lock);
  const bool taken =
      connection == socket->current.connection && (socket->proxyState == QEL_CSZOKETPROXYUDP_PROXY_Creating ||
                                                   socket->proxyState == QEL_CSZOKETPROXYUDP_PROXY_Open);
  if (!taken || !EnterFramer(socket, packetInfo)) {
    QelMutexUnlock(&socket->lock);
    return;
  }
  if (!socket->framer.base.input(&socket->framer.base, socket->framer.base.framer, data, length, packetInfo, &OnMessage,
                                 socket))
    QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Warning,
                            "ZoketProxyReceiverProcessData socket %p (base %p) StreamFramer error, data probably "
                            "invalid or corrupted.",
                            Ptr(socket), Ptr(&socket->base));
  LeaveFramer(socket);
}
