// What the parts of the web-proxy transport share.
#pragma once

#include "Os/QelLog.h"
#include "WebProxy/Private/QelWebProxyLog.h"
#include "WebProxy/QelCsWebProxyTransport.h"

#define QEL_CSWEBPROXY_LOG(level, ...) QEL_LOG((level), qel::webproxy::ClientCategory(), __VA_ARGS__)

// An address's plug-in data: where the proxy is and where to go through it.
struct QelCsWebProxyAddressData {
  QelTransportAddress proxyAddress;  // a copy of the transport's
  QelTransportAddress destination;   // an address of the carrier, once built
  QelUint8 destinationBuilt;
  QelString destinationText;  // host ":" port, the CONNECT target
  QelAllocator* allocator;
};

namespace qel::webproxy {

inline QelCsWebProxyTransport* TransportOf(QelTransport* transport) {
  return reinterpret_cast<QelCsWebProxyTransport*>(transport);
}
inline QelCsWebProxyTransportSocket* SocketOf(QelTransportSocketBase* socket) {
  return reinterpret_cast<QelCsWebProxyTransportSocket*>(socket);
}
inline QelCsWebProxyTransportConnection* ConnectionOf(QelTransportConnection* connection) {
  return reinterpret_cast<QelCsWebProxyTransportConnection*>(connection);
}

// The address data of an address of this very transport; null for any other.
QelCsWebProxyAddressData* OwnData(QelCsWebProxyTransport* transport, const QelTransportAddress* address);
// Builds the destination as a carrier address from its text when not yet done.
QelBool BuildDestination(QelCsWebProxyTransport* transport, QelCsWebProxyAddressData* data);
// A carrier address as an address of this transport.
QelBool WrapCarrierAddress(QelCsWebProxyTransport* transport, QelTransportAddress* address,
                           const QelTransportAddress* carrierAddress);

// Socket and connection slots.
void DestroySocket(QelTransport* transport, QelTransportSocketBase* socket);
QelBool SocketStart(QelTransportSocketBase* socket, QelTransportReceiver* receiver, QelInt* status);
QelBool SocketStop(QelTransportSocketBase* socket);
void SocketDestroyConnection(QelTransportSocketBase* socket, QelTransportConnection* connection);
QelBool SocketGetLocalAddress(QelTransportSocketBase* socket, QelTransportAddress* address);
QelBool SocketGetPrecedence(QelTransportSocketBase* socket, QelInt* value);
QelBool SocketSetPrecedence(QelTransportSocketBase* socket, QelInt value);
QelBool SocketMatchesAddress(QelTransportSocketBase* socket, const QelTransportAddress* address);
void ConnectionTableConstruct(QelTransportConnectionPlugIn* table);

// Connections.
QelCsWebProxyTransportConnection* ConnectionCreate(QelCsWebProxyTransportSocket* socket,
                                                   const QelTransportAddress* remote, void* userData, QelInt* status);
QelBool ConnectionConnect(QelCsWebProxyTransportConnection* connection, QelInt* status);
void ConnectionDestroy(QelCsWebProxyTransportConnection* connection);

}  // namespace qel::webproxy
