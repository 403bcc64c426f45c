// One stream socket on a transport (TCP or TLS) with the HTTP connections
// over it. As a client it opens connections and sends requests; as a server
// it accepts connections and receives requests. Every finished exchange goes
// to the owner's callback on the network thread.
#pragma once

#include "Http/QelHttpConnection.h"
#include "Net/QelTransportAddress.h"
#include "Net/QelTransportPlugIn.h"
#include "Os/QelMutex.h"
#include "Os/QelPointerList.h"

struct QelHttpEndpoint {
  QelAllocator* allocator;
  void* owner;                    // the client or server record that embeds the endpoint
  QelTransportReceiver receiver;  // what the socket reports to: this endpoint
  QelTransport* transport;
  QelTransportSocketBase* socket;
  QelMutex lock;                   // guards the connection list
  QelList_QelVoidPtr connections;  // of QelHttpConnection*
  QelHttpExchangeCallback callback;
};

// Makes and starts the socket: on `local`, or without one on a fresh address
// of the transport that only connects out. Null, nothing left, on failure.
QelHttpEndpoint* QelHttpEndpointConstruct(QelHttpEndpoint* endpoint, QelTransport* transport,
                                          const QelTransportAddress* local, QelAllocator* allocator, void* owner,
                                          QelHttpExchangeCallback callback);
// Closes every connection, stops and destroys the socket.
void QelHttpEndpointDestruct(QelHttpEndpoint* endpoint);

// Resolves host:port on the transport (synchronously) and starts connecting.
QelBool QelHttpEndpointOpenConnection(QelHttpEndpoint* endpoint, QelHttpConnectionHandle* handle, const char* host,
                                      QelInt port);
// Both records are required and stay the caller's; the response is filled in
// place. False when an exchange is in flight or the connection is closed.
QelBool QelHttpEndpointSendRequest(QelHttpEndpoint* endpoint, QelHttpConnectionHandle handle, QelHttpRequest* request,
                                   QelHttpResponse* response);
// May be called from inside the connection's own callback.
void QelHttpEndpointCloseConnection(QelHttpEndpoint* endpoint, QelHttpConnectionHandle handle);
void QelHttpEndpointCloseAll(QelHttpEndpoint* endpoint);
