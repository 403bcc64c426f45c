// Messages from the proxy, one whole message at a time from the framer, by
// the socket's state.
#include "WebProxy/Private/QelCsZoketProxyUdpPrivate.h"
#include "WebProxy/QelCsZoketProxyMessage.h"

using namespace qel::zoketproxy;

namespace {

void OnCreateAnswer(Socket* socket, const QelCsZoketProxyMessage* message) {
  switch (message->type) {
    case QEL_CSZOKETPROXY_MESSAGE_UdpCreated:
      if (message->bodyLength == 0 ||
          QelStringAssignCStrLen(&socket->proxySideAddress, reinterpret_cast<const char*>(message->body),
                                 message->bodyLength) == nullptr) {
        QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Error,
                                "ZoketProxyUdpTransportFramerRecv: ZoketProxyGetUdpCreateSuccess failed.");
        MarkFailed(socket, 0);
        return;
      }
      socket->proxySideAddressValid = true;
      socket->proxyState = QEL_CSZOKETPROXYUDP_PROXY_Open;
      QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Info,
                              "ZoketProxyUdpTransportFramerRecv: Zoket Proxy UDP socket %p (base %p) created through "
                              "proxy server",
                              Ptr(socket), Ptr(&socket->base));
      PingTimerStart(socket);
      QelSemaphorePost(&socket->createWait);
      return;
    case QEL_CSZOKETPROXY_MESSAGE_UdpNotCreated:
      QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Error, "Zoket Proxy UDP socket %p (base %p) failed through proxy server",
                              Ptr(socket), Ptr(&socket->base));
      MarkFailed(socket, QEL_CSZOKETPROXYUDP_STATUS_CreateRefused);
      return;
    default:
      QEL_CSZOKETPROXYUDP_LOG(
          QEL_LOGLEVEL_Warning,
          "ZoketProxyUdpTransportFramerRecv: Unexpected message (type %u) received from Zoket Proxy "
          "while waiting for Create UDP result.",
          message->type);
      MarkFailed(socket, QEL_CSZOKETPROXYUDP_STATUS_UnexpectedAnswer);
      return;
  }
}

// Lock held once; released while the user has the datagram.
void OnDatagram(Socket* socket, const QelCsZoketProxyMessage* message) {
  QelCsZoketProxyUdpData data;
  if (!QelCsZoketProxyMessageParseUdpData(message, &data)) {
    QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Warning,
                            "ZoketProxyUdpTransportFramerRecv: Empty or bad UdpData Message received from ZoketProxy "
                            "for socket %p (base %p)",
                            Ptr(socket), Ptr(&socket->base));
    return;
  }
  QelTransport* transport = &socket->transport->base;
  QelTransportAddress source;
  if (QelTransportAddressConstructFromString(&source, transport, data.address, data.addressLength) == nullptr) {
    QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Warning,
                            "ZoketProxyUdpTransportFramerRecv: TransportAddressConstructFromString failed on message "
                            "from ZoketProxy socket %p (base %p), ignoring message",
                            Ptr(socket), Ptr(&socket->base));
    return;
  }
  QelTransportReceiver* receiver = socket->receiver;
  const QelSocketPacketInfo* packetInfo = socket->framerPacketInfo;
  if (receiver != nullptr) {
    QelMutexUnlock(&socket->lock);
    receiver->table->ProcessPacket(receiver, &socket->base, data.datagram, data.datagramLength, transport, &source,
                                   packetInfo);
    QelMutexLock(&socket->lock);
  }
  QelTransportAddressDestruct(&source);
}

void OnOpenMessage(Socket* socket, const QelCsZoketProxyMessage* message) {
  switch (message->type) {
    case QEL_CSZOKETPROXY_MESSAGE_UdpData: OnDatagram(socket, message); return;
    case QEL_CSZOKETPROXY_MESSAGE_UdpSendFailed:
      QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Warning,
                              "ZoketProxyUdpTransportFramerRecv: UDP data send on socket %p (base %p) failed.",
                              Ptr(socket), Ptr(&socket->base));
      return;
    case QEL_CSZOKETPROXY_MESSAGE_StartSucceeded:
      QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Info,
                              "ZoketProxyUdpTransportFramerRecv: Start UDP socket %p (base %p) succeeded.", Ptr(socket),
                              Ptr(&socket->base));
      return;
    case QEL_CSZOKETPROXY_MESSAGE_StartFailed:
      QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Warning,
                              "ZoketProxyUdpTransportFramerRecv: Start UDP socket %p (base %p) failed, no data will be "
                              "received.",
                              Ptr(socket), Ptr(&socket->base));
      return;
    case QEL_CSZOKETPROXY_MESSAGE_ReplaceSucceeded:
      QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Info,
                              "ZoketProxyUdpTransportFramerRecv: Replace UDP socket %p (base %p) succeeded.",
                              Ptr(socket), Ptr(&socket->base));
      socket->previousConfirmed = true;  // dropped once the framer is left
      return;
    case QEL_CSZOKETPROXY_MESSAGE_ReplaceFailed:
      QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Warning,
                              "ZoketProxyUdpTransportFramerRecv: Replace UDP socket %p (base %p) failed, marking UDP "
                              "socket as bad.",
                              Ptr(socket), Ptr(&socket->base));
      MarkFailed(socket, 0);
      return;
    case QEL_CSZOKETPROXY_MESSAGE_PingResponse:
      QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Debug,
                              "ZoketProxyUdpTransportFramerRecv: Ping response %u on UDP socket %p (base %p) received.",
                              message->value, Ptr(socket), Ptr(&socket->base));
      PingResponse(socket, message->value);
      return;
    default:
      QEL_CSZOKETPROXYUDP_LOG(
          QEL_LOGLEVEL_Warning,
          "ZoketProxyUdpTransportFramerRecv: Unexpected Message Type (%u) received from ZoketProxy, "
          "marking UDP socket %p (base %p) as bad.",
          message->type, Ptr(socket), Ptr(&socket->base));
      MarkFailed(socket, 0);
      return;
  }
}

}  // namespace

namespace qel::zoketproxy {

void MarkFailed(Socket* socket, QelInt status) {
  const QelInt previous = socket->proxyState;
  socket->proxyState = QEL_CSZOKETPROXYUDP_PROXY_Failed;
  if (status != 0 && socket->failureStatus == 0) socket->failureStatus = status;
  // The creator waits for either outcome.
  if (previous == QEL_CSZOKETPROXYUDP_PROXY_Connecting || previous == QEL_CSZOKETPROXYUDP_PROXY_Creating)
    QelSemaphorePost(&socket->createWait);
}

void FramerRecv(Socket* socket, const void* data, QelSizeT length) {
  if (length == 0) {
    QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Warning, "FramerRecv on UDP socket %p (base %p) provided zero length message.",
                            Ptr(socket), Ptr(&socket->base));
    return;
  }
  QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Info,
                          "FramerRecv on UDP socket %p (base %p) complete message received (len=%lu).", Ptr(socket),
                          Ptr(&socket->base), static_cast<unsigned long>(length));
  QelCsZoketProxyMessage message;
  QelCsZoketProxyMessageParse(&message, data, length);
  switch (socket->proxyState) {
    case QEL_CSZOKETPROXYUDP_PROXY_Connecting:
      QEL_CSZOKETPROXYUDP_LOG(QEL_LOGLEVEL_Warning,
                              "FramerRecv: Unexpected message (type %u) received from ZoketProxy while opening TCP "
                              "connection for UDP.",
                              message.type);
      return;
    case QEL_CSZOKETPROXYUDP_PROXY_Creating: OnCreateAnswer(socket, &message); return;
    case QEL_CSZOKETPROXYUDP_PROXY_Open: OnOpenMessage(socket, &message); return;
    default: return;
  }
}

}  // namespace qel::zoketproxy
