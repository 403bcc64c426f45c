// The stream transport: TCP sockets that listen on a local address and port
// range or only make outgoing connections, spread over the socket engines of
// one or more network threads by recent traffic. Each connection writes
// through an asynchronous sender and reports its events on its engine's
// thread. Registered as "TCP".
#pragma once

#include "Net/QelAsyncSender.h"
#include "Net/QelNetworkInterfaceListener.h"
#include "Net/QelSocket.h"
#include "Net/QelSocketEngine.h"
#include "Net/QelSocketListener.h"
#include "Net/QelTransportPlugIn.h"
#include "Os/QelConditionInline.h"
#include "Os/QelList.h"
#include "Os/QelMutex.h"
#include "Os/QelThreadId.h"
#include "Os/QelTime.h"
#include "Types/QelTypes.h"

struct QelTcpConnection;
typedef QelTcpConnection* QelTcpConnectionPtr;
QEL_LIST_DECLARE(QelTcpConnectionPtr)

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
  QelMutex lock;  // guards the entries' counters, the destroyed list and what follows it
  // Destroyed connections still closing gracefully, oldest first.
  QelList_QelTcpConnectionPtr destroyedConnections;
  // Destroyed by their users and not freed yet, wherever they are: a network
  // thread may be freeing one that has left the list.
  QelInt destroyedLive;
  QelCondition drained;  // the last of them was freed
  QelUint8 closing;      // destruction under way: nothing is parked any more
  QelNetworkInterfaceListenerManager interfaceListeners;
  QelUint maxSendBuffer;  // 0: the sender's default
  QelUint8 reuse;         // address reuse on listening sockets with a fixed port
  QelAllocator* allocator;
};

struct QelTcpSocket {
  QelTransportSocketBase base;
  QelSocketAddress localAddress;  // port 0; kept when bound
  QelSocket listening;            // unless client-only
  QelSocketListener acceptListener;
  QelNetworkInterfaceListener* interfaceListener;  // when bound
  QelTransportReceiver* receiver;                  // null until started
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

enum QelTcpConnectionDestroyState : QelInt {
  QEL_TCPCONNECTION_DESTROYSTATE_Alive = 0,
  QEL_TCPCONNECTION_DESTROYSTATE_BeingDestroyed = 1,
  QEL_TCPCONNECTION_DESTROYSTATE_Parked = 2,    // waiting for its graceful close
  QEL_TCPCONNECTION_DESTROYSTATE_Deferred = 3,  // destroyed from inside its running callback
  QEL_TCPCONNECTION_DESTROYSTATE_Expired = 4,
};

// What a destroyed connection still waits for; it is freed once all are set.
enum QelTcpConnectionWaitFlag : QelUint {
  QEL_TCPCONNECTION_WAIT_SenderClosed = 0x1,
  QEL_TCPCONNECTION_WAIT_NoEndOfStream = 0x2,  // seen, or never connected
  QEL_TCPCONNECTION_WAIT_Destroyed = 0x4,
  QEL_TCPCONNECTION_WAIT_NoConnectCompletion = 0x8,
  QEL_TCPCONNECTION_WAIT_All = 0xF,
};

struct QelTcpConnection {
  QelSocketAddress remote;
  QelSocket socket;
  QelTransportConnection base;  // what users hold
  QelMutex lock;                // guards everything below up to the user data
  QelCondition condition;       // guard waiters and destroyers
  QelSocketListener listener;
  QelNetworkInterfaceListener* interfaceListener;  // the local address's watch
  QelAsyncSender sender;
  // The callback guard: every call into the receiver runs inside it.
  QelInt guardEntryCount;
  QelInt guardWaiterCount;
  QelThreadId guardOwner;
  QelUint8 guardActive;
  QelUint8 closed;  // end of stream or address loss already reported
  QelInt state;     // a QelTcpConnectionState
  QelInt destroyState;
  QelInt stateBeforeDestroy;  // for a destroy deferred to the guard's leave
  QelUint waitFlags;
  QelTime parkedTime;
  QelListNode_QelTcpConnectionPtr* destroyedNode;  // null when not listed
  QelUint8 expired;                                // under the transport's lock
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
// Its sockets and connections must have been destroyed before; connections
// still closing are closed at once, and those a network thread is freeing are
// waited for.
void QelTcpTransportDestruct(QelTcpTransport* transport);
QelTransport* QelTcpTransportGetBase(QelTcpTransport* transport);
void QelTcpTransportSetReuse(QelTcpTransport* transport, QelBool reuse);
void QelTcpTransportSetMaxSendBuffer(QelTcpTransport* transport, QelUint bytes);
// Closes destroyed connections still waiting for their graceful close: all of
// them when forced, else those parked for more than 10 s.
void QelTcpTransportExpireConnections(QelTcpTransport* transport, QelBool force);

// The socket table's connection calls, for transports layered over TCP.
QelTransportConnection* QelTcpSocketCreateConnection(QelTransportSocketBase* socket, const QelTransportAddress* remote,
                                                     void* userData, QelInt* state, QelInt* status);
// Any thread, also from inside the connection's own callbacks. Queued data are
// still sent and the peer's close awaited, for at most 10 s.
void QelTcpSocketDestroyConnection(QelTransportSocketBase* socket, QelTransportConnection* connection);
// Graceful: the queued data are sent, then the sending side is closed.
void QelTcpConnectionShutDown(QelTransportConnection* connection);
