// The transport's socket slots, for its table.
#pragma once

#include "Net/QelTransportPlugIn.h"

namespace qel::http {

QelTransportSocketBase* WsTransportCreateSocket(QelTransport* transport, const QelTransportAddress* local,
                                                QelInt* status);
void WsTransportDestroySocket(QelTransport* transport, QelTransportSocketBase* socket);

}  // namespace qel::http

struct QelWsTransportConnection;
struct QelWsTransportSocket;

namespace qel::http {

// A connection to the remote WebSocket address, connecting; null when the
// address names no subprotocol and neither does the socket, or on failure.
QelWsTransportConnection* WsConnectionCreate(QelWsTransportSocket* socket, const QelTransportAddress* remote,
                                             void* userData);
// Safe from any thread, and from inside the connection's own callbacks.
void WsConnectionDestroy(QelWsTransportConnection* connection);

}  // namespace qel::http
