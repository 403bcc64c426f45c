// A WebSocket client: one socket on a stream transport (TCP or TLS) and the
// WebSocket connections opened over it. The socket only connects out.
#pragma once

#include "Http/QelHttpRequest.h"
#include "Http/QelWebsocketConnection.h"
#include "Net/QelTransportAddress.h"
#include "Net/QelTransportPlugIn.h"
#include "Os/QelMutex.h"
#include "Os/QelPointerList.h"

struct QelWebsocketClient {
  QelAllocator* allocator;
  QelTransportReceiver receiver;  // what the socket reports to: this client
  QelTransport* transport;
  QelTransportSocketBase* socket;
  QelMutex lock;                   // guards the list
  QelList_QelVoidPtr connections;  // of QelWebsocketConnection*, each holding its listHold
};

// Makes and starts the socket on `local`, or on a fresh address of the
// transport that only connects out. Null, nothing left, on failure.
QelWebsocketClient* QelWebsocketClientConstruct(QelWebsocketClient* client, QelTransport* transport,
                                                const QelTransportAddress* local, QelAllocator* allocator);
// Stops the socket, detaches every connection and destroys the socket.
void QelWebsocketClientDestruct(QelWebsocketClient* client);

// Opens a connection for a "ws" or "wss" request (port 80 or 443 unless the
// URI names one) and sends the upgrade as soon as the transport connects.
// The handle is written before any callback can run. Null on failure.
QelSharedPtr_QelWebsocketConnection* QelWebsocketClientConnect(QelSharedPtr_QelWebsocketConnection* handle,
                                                               QelWebsocketClient* client,
                                                               const QelHttpRequest* request,
                                                               QelWebsocketConnectCompleteCallback connectComplete,
                                                               QelWebsocketDataCallback data,
                                                               QelWebsocketCloseCallback closed, void* userData);

// Receiver callbacks that concern the socket rather than a connection.
void* QelWebsocketClientNewConnection(QelTransportReceiver* receiver, QelTransportSocketBase* socket,
                                      QelTransportConnection* connection, QelTransport* transport);
void QelWebsocketClientProcessPacket(QelTransportReceiver* receiver, QelTransportSocketBase* socket, const void* data,
                                     QelSizeT length, QelTransport* transport, const QelTransportAddress* source,
                                     const QelSocketPacketInfo* packetInfo);
