// Sockets of the TLS transport: each owns an OpenSSL context and a socket of
// the base transport, whose events it receives through the transport's
// receiver table.
#include "Net/Private/QelCsTlsTransportOpenSslPrivate.h"
#include "Net/Private/QelCsTlsTransportSlots.h"
#include "Net/Private/QelReceiverSlot.h"
#include "Net/QelCsTlsTransport.h"
#include "Net/QelCsTlsTransportConnection.h"
#include "Net/QelCsTlsTransportOpenSsl.h"
#include "Net/QelTransportCalls.h"

#include <atomic>
#include <cstring>

namespace {

QelCsTlsTransportSocket* SocketOf(QelTransportSocketBase* socket) {
  return reinterpret_cast<QelCsTlsTransportSocket*>(socket);
}

// The settings of an address of this very transport; null for any other.
const QelCsTlsTransportAddressData* OwnSettings(QelCsTlsTransport* transport, const QelTransportAddress* address) {
  if (address == nullptr || address->plugIn != &transport->base) return nullptr;
  return static_cast<const QelCsTlsTransportAddressData*>(QelTransportAddressGetPlugInData(address));
}

void FreeSocket(QelCsTlsTransportSocket* socket) {
  QelTransportSocketBaseDestruct(&socket->base);
  QelAllocatorDeallocate(socket->allocator, socket, sizeof *socket);
}

}  // namespace

QelTransportSocketBase* QelCsTlsTransportCreateSocket(QelTransport* base, const QelTransportAddress* local,
                                                      QelInt* status) {
  QelCsTlsTransport* transport = qel::cstls::TransportOf(base);
  const QelCsTlsTransportAddressData* settings = OwnSettings(transport, local);
  if (settings == nullptr) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Error, "TlsTransportCreateSocket: Address not created by this transport.");
    *status = QEL_CSTLS_STATUS_ForeignAddress;
    return nullptr;
  }
  auto* socket = static_cast<QelCsTlsTransportSocket*>(
      QelAllocatorAllocate(transport->allocator, sizeof(QelCsTlsTransportSocket)));
  if (socket == nullptr) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Error, "TlsTransportCreateSocket: QelAllocatorAllocate failed.");
    *status = QEL_CSTLS_STATUS_AllocationFailed;
    return nullptr;
  }
  std::memset(static_cast<void*>(socket), 0, sizeof *socket);
  socket->allocator = transport->allocator;
  if (QelTransportSocketBaseConstruct(&socket->base, &transport->socketTable) == nullptr) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Error, "TlsTransportCreateSocket: SocketConstructBase failed.");
    QelAllocatorDeallocate(socket->allocator, socket, sizeof *socket);
    *status = QEL_CSTLS_STATUS_SocketBaseFailed;
    return nullptr;
  }
  socket->references = 1;
  socket->transport = &transport->base;
  socket->baseReceiver = {&transport->receiverTable, transport};
  socket->dhParameters = transport->dhParameters;
  socket->acceptList = &transport->acceptList;
  if (!QelCsTlsTransportOpenSslSocketCreate(socket, settings, status)) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Error, "TlsTransportCreateSocket: OpenSslSocketCreate failed (statusCode=%d).", *status);
    FreeSocket(socket);
    return nullptr;
  }
  socket->baseSocket = QelTransportCreateSocket(transport->baseTransport, &settings->baseAddress, status);
  if (socket->baseSocket == nullptr) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Error, "TlsTransportCreateSocket: TransportCreateSocket failed (statusCode=%d).",
                  *status);
    QelCsTlsTransportOpenSslSocketDestroy(socket);
    FreeSocket(socket);
    return nullptr;
  }
  QEL_CSTLS_LOG(QEL_LOGLEVEL_Info, "TLS Socket %p (base %p) created", static_cast<void*>(socket),
                static_cast<void*>(socket->baseSocket));
  return &socket->base;
}

void QelCsTlsTransportDestroySocket(QelTransport* base, QelTransportSocketBase* socketBase) {
  QelCsTlsTransport* transport = qel::cstls::TransportOf(base);
  if (socketBase == nullptr || socketBase->table != &transport->socketTable) return;
  QelCsTlsTransportSocket* socket = SocketOf(socketBase);
  QEL_CSTLS_LOG(QEL_LOGLEVEL_Info, "Destroying TLS socket %p (base %p)", static_cast<void*>(socket),
                static_cast<void*>(socket->baseSocket));
  QelCsTlsAcceptListDestroySocketConnections(socket->acceptList, socket);
  QelCsTlsTransportSocketRelease(socket);
}

void QelCsTlsTransportSocketRelease(QelCsTlsTransportSocket* socket) {
  if (std::atomic_ref<QelInt>(socket->references).fetch_sub(1) != 1) return;
  QelTransportDestroySocket(qel::cstls::TransportOf(socket->transport)->baseTransport, socket->baseSocket);
  QelCsTlsTransportOpenSslSocketDestroy(socket);
  FreeSocket(socket);
}

QelBool QelCsTlsTransportSocketStart(QelTransportSocketBase* socketBase, QelTransportReceiver* receiver,
                                     QelInt* status) {
  QelCsTlsTransportSocket* socket = SocketOf(socketBase);
  QEL_CSTLS_LOG(QEL_LOGLEVEL_Info, "TLS socket %p (base %p) starting", static_cast<void*>(socket),
                static_cast<void*>(socket->baseSocket));
  qel::net::StoreReceiver(socket->receiver, receiver);
  if (QelTransportSocketStart(socket->baseSocket, reinterpret_cast<QelTransportReceiver*>(&socket->baseReceiver),
                              status)) {
    return true;
  }
  qel::net::StoreReceiver(socket->receiver, nullptr);
  return false;
}

QelBool QelCsTlsTransportSocketStop(QelTransportSocketBase* socketBase) {
  QelCsTlsTransportSocket* socket = SocketOf(socketBase);
  QEL_CSTLS_LOG(QEL_LOGLEVEL_Info, "TLS socket %p (base %p) stopping", static_cast<void*>(socket),
                static_cast<void*>(socket->baseSocket));
  const QelBool stopped = QelTransportSocketStop(socket->baseSocket);
  // The network thread reads the receiver for each event meanwhile.
  qel::net::StoreReceiver(socket->receiver, nullptr);
  return stopped;
}

QelTransportConnection* QelCsTlsTransportSocketCreateConnection(QelTransportSocketBase* socketBase,
                                                                const QelTransportAddress* remote, void* userData,
                                                                QelInt* state, QelInt* status) {
  QelCsTlsTransportSocket* socket = SocketOf(socketBase);
  *state = 0;
  // Only our own addresses carry the settings (and base address) to connect with.
  if (OwnSettings(socket->baseReceiver.transport, remote) == nullptr) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Error, "TlsTransportSocketCreateConnection: Address not created by this transport.");
    *status = QEL_CSTLS_STATUS_ForeignAddress;
    return nullptr;
  }
  QelCsTlsTransportConnection* connection = QelCsTlsTransportConnectionCreate(socket, nullptr, userData, status);
  if (connection == nullptr) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Error,
                  "TlsTransportSocketCreateConnection: TlsTransportConnectionCreate failed (statusCode=%d).", *status);
    return nullptr;
  }
  QEL_CSTLS_LOG(QEL_LOGLEVEL_Info, "TLS socket %p (base %p) creating outgoing connection %p",
                static_cast<void*>(socket), static_cast<void*>(socket->baseSocket), static_cast<void*>(connection));
  if (!QelCsTlsTransportConnectionConnect(connection, remote, state, status)) {
    QEL_CSTLS_LOG(QEL_LOGLEVEL_Error,
                  "TlsTransportSocketCreateConnection: TlsTransportConnectionConnect failed (statusCode=%d).", *status);
    QelCsTlsTransportConnectionDestroy(connection);
    return nullptr;
  }
  return &connection->base;
}

void QelCsTlsTransportSocketDestroyConnection(QelTransportSocketBase* socketBase, QelTransportConnection* connection) {
  QEL_CSTLS_LOG(QEL_LOGLEVEL_Info, "TLS socket %p (base %p) destroying connection %p", static_cast<void*>(socketBase),
                static_cast<void*>(SocketOf(socketBase)->baseSocket), static_cast<void*>(connection));
  QelCsTlsTransportConnectionDestroy(reinterpret_cast<QelCsTlsTransportConnection*>(connection));
}

namespace qel::cstls {

QelBool SocketGetLocalAddress(QelTransportSocketBase* socketBase, QelTransportAddress* address) {
  QelCsTlsTransportSocket* socket = SocketOf(socketBase);
  QelTransportAddress baseAddress;
  if (!QelTransportSocketGetLocalAddress(socket->baseSocket, &baseAddress)) return false;
  const QelBool made = MakeAddress(socket->baseReceiver.transport, address, &baseAddress);
  QelTransportAddressDestruct(&baseAddress);
  return made;
}

QelBool SocketGetPrecedence(QelTransportSocketBase* socketBase, QelInt* value) {
  QelTransportSocketBase* base = SocketOf(socketBase)->baseSocket;
  return base->table->GetPrecedence != nullptr && base->table->GetPrecedence(base, value);
}

QelBool SocketSetPrecedence(QelTransportSocketBase* socketBase, QelInt value) {
  QelTransportSocketBase* base = SocketOf(socketBase)->baseSocket;
  return base->table->SetPrecedence != nullptr && base->table->SetPrecedence(base, value);
}

QelBool SocketMatchesAddress(QelTransportSocketBase* socketBase, const QelTransportAddress* address) {
  QelCsTlsTransportSocket* socket = SocketOf(socketBase);
  const QelCsTlsTransportAddressData* settings = OwnSettings(socket->baseReceiver.transport, address);
  if (settings == nullptr) return false;
  QelTransportSocketBase* base = socket->baseSocket;
  return base->table->IsAddressCompatible == nullptr || base->table->IsAddressCompatible(base, &settings->baseAddress);
}

}  // namespace qel::cstls
