// The stream transport: TCP sockets that listen on a local address and port
// range or only make outgoing connections, spread over the socket engines of
// one or more network threads by recent traffic. Each connection writes
// through an asynchronous sender and reports its events on its engine's
// thread. Registered as "TCP".
#pragma once

#include "Net/QelAsyncSender.h"
#include "Net/QelSocket.h"
#include "Net/QelSocketEngine.h"
#include "Net/QelSocketListener.h"
#include "Net/QelTransportPlugIn.h"
#include "Os/QelMutex.h"
#include "Os/QelThreadId.h"
#include "Os/QelTime.h"
#include "Os/QelTypes.h"

#include <atomic>

// One engine's sockets and connections and its decaying traffic counters.
struct QelTcpEngineEntry {
  QelSocketEngine* engine;
  QelInt listenerCount;
  QelInt connectionCount;
  QelUint packetCount;
  QelUint byteCount;
  QelTime lastHalving;
};

struct QelTcpTransport {
  QelTransport base;  // the TCP table
  QelTcpEngineEntry* entries;
  QelUint entryCount;
  QelMutex lock;          // guards the entries' counters
  QelUint maxSendBuffer;  // 0: the sender's default
  QelUint8 reuse;         // address reuse on listening sockets with a fixed port
  QelAllocator* allocator;
};

struct QelTcpSocket {
  QelTransportSocketBase base;
  QelSocketAddress localAddress;  // port 0; kept when bound
  QelSocket listening;            // unless client-only
  QelSocketListener acceptListener;
  QelTransportReceiver* receiver;  // null until started
  QelTcpEngineEntry* entry;
  QelTcpTransport* transport;
  QelInt precedence;  // -1: not set
  QelUint8 clientOnly;
  QelUint8 bound;
};

enum QelTcpConnectionState : QelInt {
  QEL_TCPCONNECTION_STATE_Closed = 0,
  QEL_TCPCONNECTION_STATE_Connected = 1,
  QEL_TCPCONNECTION_STATE_Connecting = 2,
};

struct QelTcpConnection {
  QelSocketAddress remote;
  QelSocket socket;
  QelTransportConnection base;  // what users hold
  QelMutex lock;                // guards state
  QelSocketListener listener;
  QelAsyncSender sender;
  QelInt state;     // a QelTcpConnectionState
  QelUint8 closed;  // end of stream already reported
  // The engine thread while it runs one of this connection's callbacks (0
  // otherwise); a destruction from inside it is finished when it returns.
  std::atomic<QelThreadId> callbackThread;
  std::atomic<QelUint8> destroyDeferred;
  void* userData;
  QelTransportReceiver* receiver;
  QelTcpEngineEntry* entry;
  QelTcpTransport* transport;
};

// Count 0 fails.
QelTcpTransport* QelTcpTransportConstruct(QelTcpTransport* transport, QelSocketEngine** engines, QelUint count,
                                          QelAllocator* allocator);
QelTcpTransport* QelTcpTransportConstructSingle(QelTcpTransport* transport, QelSocketEngine* engine,
                                                QelAllocator* allocator);
// Its sockets and connections must have been destroyed before.
void QelTcpTransportDestruct(QelTcpTransport* transport);
QelTransport* QelTcpTransportGetBase(QelTcpTransport* transport);
void QelTcpTransportSetReuse(QelTcpTransport* transport, QelBool reuse);
void QelTcpTransportSetMaxSendBuffer(QelTcpTransport* transport, QelUint bytes);

// The socket table's connection calls, for transports layered over TCP.
QelTransportConnection* QelTcpSocketCreateConnection(QelTransportSocketBase* socket, const QelTransportAddress* remote,
                                                     void* userData, QelInt* state, QelInt* status);
// Any thread, also from inside the connection's own callbacks. Data still
// queued are discarded: shut down first and wait for the close to keep them.
void QelTcpSocketDestroyConnection(QelTransportSocketBase* socket, QelTransportConnection* connection);
// Graceful: the queued data are sent, then the sending side is closed.
void QelTcpConnectionShutDown(QelTransportConnection* connection);
