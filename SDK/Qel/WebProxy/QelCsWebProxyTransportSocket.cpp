// Sockets of the web-proxy transport: each owns a socket of the carrier
// transport, whose events reach this transport through its receiver table.
#include "Net/QelTransportCalls.h"
#include "WebProxy/Private/QelCsWebProxyTransportPrivate.h"

#include <cstring>

using namespace qel::webproxy;

QelTransportSocketBase* QelCsWebProxyTransportCreateSocket(QelTransport* base, const QelTransportAddress* local,
                                                           QelInt* status) {
  QelCsWebProxyTransport* transport = TransportOf(base);
  QelCsWebProxyAddressData* data = OwnData(transport, local);
  if (data == nullptr) {
    QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Error, "ProxyTransportCreateSocket: Address not created by this transport.");
    *status = QEL_CSWEBPROXY_STATUS_ForeignAddress;
    return nullptr;
  }
  if (!BuildDestination(transport, data)) {
    *status = QEL_CSWEBPROXY_STATUS_AddressCopyFailed;
    return nullptr;
  }
  auto* socket = static_cast<QelCsWebProxyTransportSocket*>(
      QelAllocatorAllocate(transport->allocator, sizeof(QelCsWebProxyTransportSocket)));
  if (socket == nullptr) {
    QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Error, "ProxyTransportCreateSocket: QelAllocatorAllocate failed.");
    *status = QEL_CSWEBPROXY_STATUS_AllocationFailed;
    return nullptr;
  }
  std::memset(static_cast<void*>(socket), 0, sizeof *socket);
  if (QelTransportSocketBaseConstruct(&socket->base, &transport->socketTable) == nullptr) {
    QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Error, "ProxyTransportCreateSocket: SocketConstructBase failed.");
    QelAllocatorDeallocate(transport->allocator, socket, sizeof *socket);
    *status = QEL_CSWEBPROXY_STATUS_SocketBaseFailed;
    return nullptr;
  }
  socket->transport = transport;
  socket->carrierReceiver = {&transport->receiverTable, socket};
  socket->carrierSocket = QelTransportCreateSocket(transport->carrier, &data->destination, status);
  if (socket->carrierSocket == nullptr) {
    QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Error, "ProxyTransportCreateSocket: TransportCreateSocket failed (statusCode=%d).",
                       *status);
  } else if (socket->carrierSocket->table->IsAddressCompatible != nullptr &&
             !socket->carrierSocket->table->IsAddressCompatible(socket->carrierSocket, &data->proxyAddress)) {
    QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Error,
                       "ProxyTransportCreateSocket: Socket address not compatible with web proxy address.");
    QelTransportDestroySocket(transport->carrier, socket->carrierSocket);
    socket->carrierSocket = nullptr;
    *status = QEL_CSWEBPROXY_STATUS_AddressMismatch;
  }
  if (socket->carrierSocket == nullptr) {
    QelTransportSocketBaseDestruct(&socket->base);
    QelAllocatorDeallocate(transport->allocator, socket, sizeof *socket);
    return nullptr;
  }
  QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Info, "Web Proxy socket %p (base %p) created", static_cast<void*>(socket),
                     static_cast<void*>(socket->carrierSocket));
  return &socket->base;
}

QelTransportConnection* QelCsWebProxyTransportSocketCreateConnection(QelTransportSocketBase* socketBase,
                                                                     const QelTransportAddress* remote, void* userData,
                                                                     QelInt* state, QelInt* status) {
  QelCsWebProxyTransportConnection* connection = ConnectionCreate(SocketOf(socketBase), remote, userData, status);
  if (connection == nullptr) {
    QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Error,
                       "ProxyTransportSocketCreateConnection: ProxyTransportConnectionCreate failed (statusCode=%d).",
                       *status);
    return nullptr;
  }
  if (!ConnectionConnect(connection, status)) {
    QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Error,
                       "ProxyTransportSocketCreateConnection: ProxyTransportConnectionConnect failed (statusCode=%d).",
                       *status);
    ConnectionDestroy(connection);
    return nullptr;
  }
  *state = 2;  // connecting, whatever the carrier did
  return &connection->base;
}

namespace qel::webproxy {

void DestroySocket(QelTransport* base, QelTransportSocketBase* socketBase) {
  QelCsWebProxyTransport* transport = TransportOf(base);
  if (socketBase == nullptr || socketBase->table != &transport->socketTable) return;
  QelCsWebProxyTransportSocket* socket = SocketOf(socketBase);
  QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Info, "Destroying Web Proxy socket %p (base %p)", static_cast<void*>(socket),
                     static_cast<void*>(socket->carrierSocket));
  QelTransportDestroySocket(transport->carrier, socket->carrierSocket);
  QelTransportSocketBaseDestruct(&socket->base);
  QelAllocatorDeallocate(transport->allocator, socket, sizeof *socket);
}

QelBool SocketStart(QelTransportSocketBase* socketBase, QelTransportReceiver* receiver, QelInt* status) {
  QelCsWebProxyTransportSocket* socket = SocketOf(socketBase);
  QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Info, "Web Proxy socket %p (base %p) starting", static_cast<void*>(socket),
                     static_cast<void*>(socket->carrierSocket));
  socket->receiver = receiver;
  return QelTransportSocketStart(socket->carrierSocket,
                                 reinterpret_cast<QelTransportReceiver*>(&socket->carrierReceiver), status);
}

QelBool SocketStop(QelTransportSocketBase* socketBase) {
  QelCsWebProxyTransportSocket* socket = SocketOf(socketBase);
  QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Info, "Web Proxy socket %p (base %p) stopping", static_cast<void*>(socket),
                     static_cast<void*>(socket->carrierSocket));
  return QelTransportSocketStop(socket->carrierSocket);
}

void SocketDestroyConnection(QelTransportSocketBase* socketBase, QelTransportConnection* connection) {
  QEL_CSWEBPROXY_LOG(QEL_LOGLEVEL_Info, "Web Proxy socket %p (base %p) destroying connection %p",
                     static_cast<void*>(socketBase), static_cast<void*>(SocketOf(socketBase)->carrierSocket),
                     static_cast<void*>(connection));
  ConnectionDestroy(ConnectionOf(connection));
}

QelBool SocketGetLocalAddress(QelTransportSocketBase* socketBase, QelTransportAddress* address) {
  QelCsWebProxyTransportSocket* socket = SocketOf(socketBase);
  QelTransportAddress carrierAddress;
  if (!QelTransportSocketGetLocalAddress(socket->carrierSocket, &carrierAddress)) return false;
  const QelBool wrapped = WrapCarrierAddress(socket->transport, address, &carrierAddress);
  QelTransportAddressDestruct(&carrierAddress);
  return wrapped;
}

QelBool SocketGetPrecedence(QelTransportSocketBase* socketBase, QelInt* value) {
  QelTransportSocketBase* carrier = SocketOf(socketBase)->carrierSocket;
  return carrier->table->GetPrecedence != nullptr && carrier->table->GetPrecedence(carrier, value);
}

QelBool SocketSetPrecedence(QelTransportSocketBase* socketBase, QelInt value) {
  QelTransportSocketBase* carrier = SocketOf(socketBase)->carrierSocket;
  return carrier->table->SetPrecedence != nullptr && carrier->table->SetPrecedence(carrier, value);
}

QelBool SocketMatchesAddress(QelTransportSocketBase*, const QelTransportAddress*) { return true; }

}  // namespace qel::webproxy
