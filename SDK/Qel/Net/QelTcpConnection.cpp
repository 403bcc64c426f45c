// TCP connections: outgoing and accepted, their engine callbacks, the guard
// that lets a connection be destroyed from any thread or from inside its own
// callbacks, the watch on the local address, and the graceful close of
// destroyed connections, which are parked until it ends or for at most 10 s.
#include "Net/Private/QelNetLog.h"
#include "Net/Private/QelReceiverSlot.h"
#include "Net/Private/QelTcpTransportPrivate.h"
#include "Net/QelIpAddress.h"
#include "Os/QelElementTraits.h"
#include "Os/QelListDefine.h"
#include "Os/QelTimeInline.h"

#include <sys/socket.h>

#include <cstddef>

QEL_PLAIN_ELEMENT(QelTcpConnectionPtr)
QEL_LIST_DEFINE(QelTcpConnectionPtr)

namespace {

using qel::net::TcpAllocate;
using qel::net::TcpFree;

constexpr QelSizeT kReadSize = 1024;
// How long a destroyed connection may wait for its graceful close.
constexpr QelTime kParkedLifetime = 10000000000;
constexpr QelInt kAddressRemoved = QEL_SOCKETSTATUS_NetworkDown;

constexpr QelInt kAlive = QEL_TCPCONNECTION_DESTROYSTATE_Alive;
constexpr QelInt kBeingDestroyed = QEL_TCPCONNECTION_DESTROYSTATE_BeingDestroyed;
constexpr QelInt kParked = QEL_TCPCONNECTION_DESTROYSTATE_Parked;
constexpr QelInt kDeferred = QEL_TCPCONNECTION_DESTROYSTATE_Deferred;
constexpr QelInt kExpired = QEL_TCPCONNECTION_DESTROYSTATE_Expired;

constexpr QelUint kSenderClosed = QEL_TCPCONNECTION_WAIT_SenderClosed;
constexpr QelUint kNoEndOfStream = QEL_TCPCONNECTION_WAIT_NoEndOfStream;
constexpr QelUint kDestroyed = QEL_TCPCONNECTION_WAIT_Destroyed;
constexpr QelUint kNoConnectCompletion = QEL_TCPCONNECTION_WAIT_NoConnectCompletion;
constexpr QelUint kAllWaitFlags = QEL_TCPCONNECTION_WAIT_All;

QelTcpConnection* TcpConnectionOf(QelTransportConnection* connection) {
  return reinterpret_cast<QelTcpConnection*>(reinterpret_cast<char*>(connection) - offsetof(QelTcpConnection, base));
}

void* Id(QelTcpConnection* connection) { return &connection->base; }

// ---- Life and death ----

// Everything the connection holds, in reverse order of construction; also
// undoes a partial construction (the socket stays with the caller then).
void ReleaseParts(QelTcpConnection* connection) {
  qel::net::TcpCount(connection->transport, &connection->entry->connectionCount, -1);
  if (connection->interfaceListener != nullptr) QelNetworkInterfaceListenerStop(&connection->interfaceListener);
  QelSocketEngineRemoveListener(connection->entry->engine, &connection->listener);
  QelAsyncSenderDestruct(&connection->sender);
  QelSocketListenerDestruct(&connection->listener);
  if (connection->interfaceListener != nullptr) QelNetworkInterfaceListenerDestruct(&connection->interfaceListener);
  QelConditionDestruct(&connection->condition);
  QelMutexDestruct(&connection->lock);
}

void TeardownAndFree(QelTcpConnection* connection) {
  QelTcpTransport* transport = connection->transport;
  bool destroyed = false;
  {
    qel::MutexLock lock(&connection->lock);
    destroyed = connection->destroyState != kAlive;
  }
  ReleaseParts(connection);
  QelSocketDestruct(&connection->socket);
  TcpFree(transport->allocator, connection);
  if (!destroyed) return;
  // The transport's destruction may go on from here: nothing of it is used
  // after the lock is left.
  qel::MutexLock lock(&transport->lock);
  if (--transport->destroyedLive == 0) QelConditionNotifyAll(&transport->drained);
}

// Connection lock held. A parked connection that waits for nothing more
// leaves the destroyed list for its caller to free, unless its expiry took it.
bool TakeIfComplete(QelTcpConnection* connection) {
  if (connection->destroyState != kParked || connection->waitFlags != kAllWaitFlags) return false;
  QelTcpTransport* transport = connection->transport;
  qel::MutexLock lock(&transport->lock);
  if (connection->expired) return false;
  if (connection->destroyedNode != nullptr) {
    QelList_QelTcpConnectionPtrErase(&transport->destroyedConnections, connection->destroyedNode);
    connection->destroyedNode = nullptr;
  }
  return true;
}

// Connection lock held, destruction finished by the user. True when the
// caller frees the connection now; otherwise it is parked.
bool ParkOrTake(QelTcpConnection* connection) {
  if (connection->waitFlags == kAllWaitFlags) return true;
  QelTcpTransport* transport = connection->transport;
  qel::MutexLock lock(&transport->lock);
  // A transport on its way out waits for no peer any more.
  if (transport->closing) return true;
  connection->destroyState = kParked;
  connection->parkedTime = QelTimeGetCurrentMonotonicTime();
  QEL_NET_LOG(QEL_LOGLEVEL_Debug, TransportCategory,
              "TCP connection %p: waitFlags=%d, adding to destroyed connections list", Id(connection),
              static_cast<int>(connection->waitFlags));
  QelTcpConnectionPtr element = connection;
  // Without a node the connection is freed by its wait flags alone.
  connection->destroyedNode = QelList_QelTcpConnectionPtrInsert(
      &transport->destroyedConnections, QelList_QelTcpConnectionPtrEnd(&transport->destroyedConnections), &element);
  return false;
}

void SetWaitFlags(QelTcpConnection* connection, QelUint flags) {
  bool complete = false;
  {
    qel::MutexLock lock(&connection->lock);
    connection->waitFlags |= flags;
    if ((flags & kSenderClosed) != 0) connection->state = QEL_TCPCONNECTION_STATE_Closed;
    complete = TakeIfComplete(connection);
  }
  if (complete) TeardownAndFree(connection);
}

// The steps of a destroy that the peer notices: no connect completion any
// more, the sender closed (its queued data still goes out), no address watch.
void StopActivity(QelTcpConnection* connection, QelInt previousState) {
  QelSocketListenerSetCallback(&connection->listener, nullptr, QEL_SOCKETCONDITION_Connected, nullptr);
  if (previousState != QEL_TCPCONNECTION_STATE_Closed) QelAsyncSenderClose(&connection->sender);
  QelNetworkInterfaceListenerStop(&connection->interfaceListener);
}

// ---- Callback guard ----

// False, without entering, when the connection is being destroyed.
bool EnterGuard(QelTcpConnection* connection) {
  qel::MutexLock lock(&connection->lock);
  const QelThreadId self = QelThreadGetCurrentId_();
  while (connection->destroyState == kAlive && connection->guardActive && connection->guardOwner != self) {
    ++connection->guardWaiterCount;
    QelConditionWait(&connection->condition);
    --connection->guardWaiterCount;
  }
  if (connection->destroyState != kAlive) {
    QelConditionNotifyAll(&connection->condition);
    return false;
  }
  if (connection->guardEntryCount++ == 0) {
    connection->guardActive = true;
    connection->guardOwner = self;
  }
  return true;
}

// Leaves the guard and sets the wait flags the finished callback settles.
// False when the connection was destroyed from inside the callback: it is
// then parked or freed, and the caller must not touch it any more.
bool LeaveGuard(QelTcpConnection* connection, QelUint flags) {
  QelInt stateBeforeDestroy = QEL_TCPCONNECTION_STATE_Closed;
  {
    qel::MutexLock lock(&connection->lock);
    connection->waitFlags |= flags;
    if (--connection->guardEntryCount > 0) return connection->destroyState != kDeferred;
    connection->guardActive = false;
    connection->guardOwner = 0;
    QelConditionNotifyAll(&connection->condition);
    if (connection->destroyState != kDeferred) return true;
    stateBeforeDestroy = connection->stateBeforeDestroy;
  }
  // The destroy asked for inside the callback takes effect only now, so that
  // the peer sees nothing of it while the callback still runs.
  StopActivity(connection, stateBeforeDestroy);
  bool complete = false;
  {
    qel::MutexLock lock(&connection->lock);
    complete = ParkOrTake(connection);
  }
  if (complete) TeardownAndFree(connection);
  return false;
}

// Runs a call into the receiver inside the guard, then settles the flags
// either way. False when the connection is gone for the caller.
template <class Call>
bool Guarded(QelTcpConnection* connection, QelUint flags, Call call) {
  if (connection->receiver == nullptr || !EnterGuard(connection)) {
    SetWaitFlags(connection, flags);
    return false;
  }
  call(connection->receiver);
  return LeaveGuard(connection, flags);
}

// ---- Engine and interface callbacks ----

void OnSenderClose(QelAsyncSender* sender, QelInt status) {
  QelTcpConnection* connection = static_cast<QelTcpConnection*>(sender->owner);
  QEL_NET_LOG(QEL_LOGLEVEL_Info, TransportCategory, "TCP connection %p: Async sender closed: %s", Id(connection),
              QelSocketStatusToString(status));
  QelSocketShutdown(&connection->socket, SHUT_WR);
  SetWaitFlags(connection, kSenderClosed);
}

// Claims the one report of the connection's end; false when it was made.
bool ClaimClose(QelTcpConnection* connection) {
  qel::MutexLock lock(&connection->lock);
  if (connection->closed) return false;
  connection->closed = true;
  return true;
}

bool IsClosed(QelTcpConnection* connection) {
  qel::MutexLock lock(&connection->lock);
  return connection->closed;
}

void OnEof(QelTcpConnection* connection, QelInt status) {
  QEL_NET_LOG(QEL_LOGLEVEL_Info, TransportCategory, "TCP connection %p: Connection closed: %s", Id(connection),
              QelSocketStatusToString(status));
  // After an address loss the stream is not read any more, either way.
  QelSocketListenerSetCallback(&connection->listener, nullptr, QEL_SOCKETCONDITION_Readable, nullptr);
  if (!ClaimClose(connection)) return;
  QelNetworkInterfaceListenerStop(&connection->interfaceListener);
  Guarded(connection, kNoEndOfStream, [&](QelTransportReceiver* receiver) {
    receiver->table->ConnectionClosed(receiver, &connection->base, connection->userData, status);
  });
}

void OnData(QelSocketListener* listener, void* data) {
  QelTcpConnection* connection = static_cast<QelTcpConnection*>(data);
  QelUint8 buffer[kReadSize];
  QelSizeT received = 0;
  const QelInt status = QelSocketReceive(&connection->socket, buffer, sizeof buffer, 0, &received);
  if (status == QEL_SOCKETSTATUS_WouldBlock) return;
  if (status != QEL_SOCKETSTATUS_Ok || received == 0) {
    OnEof(connection, status);
    return;
  }
  if (IsClosed(connection)) {  // the local address went away: reported already
    QelSocketListenerSetCallback(listener, nullptr, QEL_SOCKETCONDITION_Readable, nullptr);
    return;
  }
  // Counted first: a destroy from inside the call may free the connection,
  // and the transport may go with it.
  qel::net::TcpCountTraffic(connection->transport, connection->entry, received);
  Guarded(connection, 0, [&](QelTransportReceiver* receiver) {
    receiver->table->ProcessData(receiver, &connection->base, connection->userData, buffer, received, 0, nullptr);
  });
}

// Decides the outcome under the lock; false when an address loss reported it.
bool SettleConnect(QelTcpConnection* connection, QelInt status) {
  qel::MutexLock lock(&connection->lock);
  if (connection->closed) return false;
  connection->waitFlags |= kNoConnectCompletion;  // from now on a loss reports a close
  if (status == QEL_SOCKETSTATUS_Ok) {
    if (connection->state == QEL_TCPCONNECTION_STATE_Connecting) connection->state = QEL_TCPCONNECTION_STATE_Connected;
    connection->waitFlags &= ~kNoEndOfStream;  // an end of stream must now be seen
  } else {
    connection->closed = true;
    connection->state = QEL_TCPCONNECTION_STATE_Closed;
  }
  return true;
}

// The connection is ready to read and write, or failed to become so.
bool StartStreaming(QelTcpConnection* connection, QelSocketListener* listener) {
  if (QelSocketListenerSetCallback(listener, OnData, QEL_SOCKETCONDITION_Readable, connection) &&
      QelAsyncSenderSetSocketListener(&connection->sender, listener)) {
    return true;
  }
  qel::MutexLock lock(&connection->lock);
  connection->closed = true;
  connection->state = QEL_TCPCONNECTION_STATE_Closed;
  connection->waitFlags |= kNoEndOfStream;
  return false;
}

void OnConnectComplete(QelSocketListener* listener, void* data) {
  QelTcpConnection* connection = static_cast<QelTcpConnection*>(data);
  QelInt status = QelSocketGetError(&connection->socket);
  QEL_NET_LOG(QEL_LOGLEVEL_Info, TransportCategory, "TCP connection %p: Connect completed: %s", Id(connection),
              QelSocketStatusToString(status));
  QelSocketListenerSetCallback(listener, nullptr, QEL_SOCKETCONDITION_Connected, nullptr);
  // Inside the guard from here on: an address loss that comes meanwhile is
  // reported after this completion.
  const bool guarded = connection->receiver != nullptr && EnterGuard(connection);
  if (!SettleConnect(connection, status)) {
    if (guarded) LeaveGuard(connection, 0);
    return;
  }
  const bool connected = status == QEL_SOCKETSTATUS_Ok && StartStreaming(connection, listener);
  if (!connected) {
    if (status == QEL_SOCKETSTATUS_Ok) status = QEL_SOCKETSTATUS_MiscError;
    QelAsyncSenderAbort(&connection->sender);
  }
  // The watch is stopped outside the guard: a removal callback may be
  // waiting to enter it. A destroy cannot overtake this callback, which it
  // waits for; one made from inside it stops the watch itself.
  if (!guarded) {
    if (!connected) QelNetworkInterfaceListenerStop(&connection->interfaceListener);
    SetWaitFlags(connection, kNoConnectCompletion);
    return;
  }
  QelTransportReceiver* receiver = connection->receiver;
  receiver->table->ConnectComplete(receiver, &connection->base, connection->userData, connected, status);
  if (LeaveGuard(connection, kNoConnectCompletion) && !connected) {
    QelNetworkInterfaceListenerStop(&connection->interfaceListener);
  }
}

// On the interface manager's thread. The engine's callbacks notice the
// closed flag and stop themselves: removing them from here could wait for a
// callback that itself waits for this one to end.
void OnAddressRemoved(QelNetworkInterfaceListener**, QelNetworkInterfaceListenerManager*, void* data) {
  QelTcpConnection* connection = static_cast<QelTcpConnection*>(data);
  QEL_NET_LOG(QEL_LOGLEVEL_Info, TransportCategory, "TCP connection %p: Address removed", Id(connection));
  bool connecting = false;
  {
    qel::MutexLock lock(&connection->lock);
    // A connection being destroyed still waits for its peer's close.
    if (connection->closed || connection->destroyState != kAlive) return;
    connection->closed = true;
    // Still owed its connect completion, even when shut down meanwhile.
    connecting = (connection->waitFlags & kNoConnectCompletion) == 0;
    if (connecting) connection->state = QEL_TCPCONNECTION_STATE_Closed;
  }
  QelNetworkInterfaceListenerStop(&connection->interfaceListener);
  if (connecting) {
    QelAsyncSenderAbort(&connection->sender);
    Guarded(connection, kNoConnectCompletion, [&](QelTransportReceiver* receiver) {
      receiver->table->ConnectComplete(receiver, &connection->base, connection->userData, false, kAddressRemoved);
    });
    return;
  }
  Guarded(connection, kNoEndOfStream, [&](QelTransportReceiver* receiver) {
    receiver->table->ConnectionClosed(receiver, &connection->base, connection->userData, kAddressRemoved);
  });
}

// Watches the connection's local address; nothing to watch when it is
// unspecified.
bool WatchLocalAddress(QelTcpConnection* connection) {
  QelSocketAddress local;
  if (QelSocketGetLocalAddress(&connection->socket, &local) != QEL_SOCKETSTATUS_Ok) return false;
  return QelIpAddressIsUnspecified(&local.address) ||
         QelNetworkInterfaceListenerStart(&connection->interfaceListener, &local);
}

// ---- Construction ----

extern const QelTransportConnectionPlugIn kTcpConnectionConnectionTable;

// Shared by outgoing and accepted connections; the socket is open. On failure
// the caller still owns the socket and the record.
bool ConstructConnection(QelTcpConnection* connection, QelTcpSocket* socket, bool accepted) {
  QelTcpTransport* transport = socket->transport;
  connection->entry = qel::net::TcpPickEngine(transport);
  connection->transport = transport;
  if (QelSocketSetNoDelay(&connection->socket, 1) != QEL_SOCKETSTATUS_Ok ||
      QelSocketSetNonBlocking(&connection->socket) != QEL_SOCKETSTATUS_Ok) {
    return false;
  }
  connection->base.table = &kTcpConnectionConnectionTable;
  if (QelMutexConstruct(&connection->lock) == nullptr) return false;
  if (QelConditionConstruct(&connection->condition, &connection->lock) == nullptr) {
    QelMutexDestruct(&connection->lock);
    return false;
  }
  QelSocketListenerConstruct(&connection->listener, &connection->socket);
  QelAsyncSenderConstruct(&connection->sender, accepted ? &connection->listener : nullptr, OnSenderClose, connection,
                          transport->allocator);
  qel::net::TcpCount(transport, &connection->entry->connectionCount, 1);
  const bool ready =
      QelNetworkInterfaceListenerConstruct(&connection->interfaceListener, &transport->interfaceListeners,
                                           OnAddressRemoved, connection, transport->allocator) != nullptr &&
      (transport->maxSendBuffer == 0 ||
       QelAsyncSenderSetMaxBufferSize(&connection->sender, transport->maxSendBuffer)) &&
      (accepted || QelSocketListenerSetCallback(&connection->listener, OnConnectComplete, QEL_SOCKETCONDITION_Connected,
                                                connection));
  if (!ready) {
    ReleaseParts(connection);
    return false;
  }
  connection->state = accepted ? QEL_TCPCONNECTION_STATE_Connected : QEL_TCPCONNECTION_STATE_Connecting;
  if (socket->precedence != -1) {
    const QelInt status = QelSocketSetPrecedence(&connection->socket, socket->precedence);
    if (status != QEL_SOCKETSTATUS_Ok) {
      QEL_NET_LOG(QEL_LOGLEVEL_Warning, TransportCategory, "Unable to set precedence %d on new %s socket: %s",
                  socket->precedence, accepted ? "inbound" : "outbound", QelSocketStatusToString(status));
    }
  }
  connection->destroyState = kAlive;
  connection->stateBeforeDestroy = QEL_TCPCONNECTION_STATE_Closed;
  connection->waitFlags = accepted ? kNoConnectCompletion : kNoEndOfStream;
  connection->userData = nullptr;
  connection->receiver = qel::net::LoadReceiver(socket->receiver);
  return true;
}

// ---- Connection table ----

QelInt GetState(QelTransportConnection* base) {
  QelTcpConnection* connection = TcpConnectionOf(base);
  qel::MutexLock lock(&connection->lock);
  return connection->state;
}

QelBool TcpConnectionSend(QelTransportConnection* base, const void* data, QelSizeT length) {
  const QelTransportBuffer buffer{data, length};
  return QelAsyncSenderSendMsg(&TcpConnectionOf(base)->sender, &buffer, 1);
}

QelBool TcpConnectionSendMsg(QelTransportConnection* base, const QelTransportBuffer* buffers, QelSizeT count) {
  return QelAsyncSenderSendMsg(&TcpConnectionOf(base)->sender, buffers, count);
}

QelBool TcpConnectionConnectionLocalAddress(QelTransportConnection* base, QelTransportAddress* address) {
  QelTcpConnection* connection = TcpConnectionOf(base);
  QelSocketAddress local;
  if (QelSocketGetLocalAddress(&connection->socket, &local) != QEL_SOCKETSTATUS_Ok) return false;
  return QelTransportAddressConstructFromSocketAddress(address, &connection->transport->base, &local) != nullptr;
}

QelBool TcpConnectionConnectionRemoteAddress(QelTransportConnection* base, QelTransportAddress* address) {
  QelTcpConnection* connection = TcpConnectionOf(base);
  return QelTransportAddressConstructFromSocketAddress(address, &connection->transport->base, &connection->remote) !=
         nullptr;
}

char* TcpConnectionConnectionRemoteAddressStr(QelTransportConnection* base, char* buffer, QelSizeT size) {
  return QelSocketAddressToString(&TcpConnectionOf(base)->remote, buffer, size);
}

#define QEL_TCP_OPTION_(Name, Call, Type)                                      \
  QelBool Name(QelTransportConnection* base, Type value) {                     \
    return Call(&TcpConnectionOf(base)->socket, value) == QEL_SOCKETSTATUS_Ok; \
  }
QEL_TCP_OPTION_(GetSendBufferSize, QelSocketGetSendBufferSize, QelInt*)
QEL_TCP_OPTION_(SetSendBufferSize, QelSocketSetSendBufferSize, QelInt)
QEL_TCP_OPTION_(GetReceiveBufferSize, QelSocketGetReceiveBufferSize, QelInt*)
QEL_TCP_OPTION_(SetReceiveBufferSize, QelSocketSetReceiveBufferSize, QelInt)
QEL_TCP_OPTION_(GetPrecedence, QelSocketGetPrecedence, QelInt*)
QEL_TCP_OPTION_(SetPrecedence, QelSocketSetPrecedence, QelInt)
QEL_TCP_OPTION_(GetOptionFlag, QelSocketGetOptionFlag, QelUint8*)
QEL_TCP_OPTION_(SetOptionFlag, QelSocketSetOptionFlag, QelUint8)
#undef QEL_TCP_OPTION_

const QelTransportConnectionPlugIn kTcpConnectionConnectionTable = {
    GetState,
    QelTcpConnectionShutDown,
    TcpConnectionSend,
    TcpConnectionSendMsg,
    TcpConnectionConnectionLocalAddress,
    TcpConnectionConnectionRemoteAddress,
    TcpConnectionConnectionRemoteAddressStr,
    GetSendBufferSize,
    SetSendBufferSize,
    GetReceiveBufferSize,
    SetReceiveBufferSize,
    GetPrecedence,
    SetPrecedence,
    GetOptionFlag,
    SetOptionFlag,
    nullptr,
    nullptr,
};

}  // namespace

namespace qel::net {

void TcpAccept(QelSocketListener*, void* data) {
  QelTcpSocket* socket = static_cast<QelTcpSocket*>(data);
  QelTcpTransport* transport = socket->transport;
  QelTcpConnection* connection = TcpAllocate<QelTcpConnection>(transport->allocator);
  if (connection == nullptr) return;
  QelTcpTransportExpireConnections(transport, false);
  QelInt status = 0;
  if (QelSocketConstructAccept(&connection->socket, &socket->listening, &connection->remote, &status) == nullptr) {
    QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory, "Accept failed. %s", QelSocketStatusToString(status));
    TcpFree(transport->allocator, connection);
    return;
  }
  if (!ConstructConnection(connection, socket, true)) {
    QelSocketDestruct(&connection->socket);
    TcpFree(transport->allocator, connection);
    return;
  }
  // On its engine before the user sees it, so that a send from the user's
  // thread arms the listener under the engine's lock.
  if (connection->receiver == nullptr ||
      !QelSocketEngineAddListener(connection->entry->engine, &connection->listener)) {
    TeardownAndFree(connection);
    return;
  }
  // The user may destroy the connection from inside the call: it then stays
  // readable so that the peer's close ends it.
  EnterGuard(connection);
  QelTransportReceiver* receiver = connection->receiver;
  void* userData = receiver->table->NewConnection(receiver, &socket->base, &connection->base, &transport->base);
  bool destroyed = false;
  {
    qel::MutexLock lock(&connection->lock);
    connection->userData = userData;
    destroyed = connection->destroyState != kAlive;
  }
  bool refused = userData == nullptr && !destroyed;
  if (!refused) {
    const bool reading =
        QelSocketListenerSetCallback(&connection->listener, OnData, QEL_SOCKETCONDITION_Readable, connection);
    refused = !destroyed && (!reading || !WatchLocalAddress(connection));
  }
  if (!LeaveGuard(connection, 0)) return;
  if (refused) TeardownAndFree(connection);
}

}  // namespace qel::net

QelTransportConnection* QelTcpSocketCreateConnection(QelTransportSocketBase* base, const QelTransportAddress* remote,
                                                     void* userData, QelInt* state, QelInt* status) {
  QelTcpSocket* socket = reinterpret_cast<QelTcpSocket*>(base);
  QelTcpTransport* transport = socket->transport;
  *state = QEL_TCPCONNECTION_STATE_Closed;
  const QelSocketAddress* address = QelTransportAddressGetSocketAddress(remote);
  if (address == nullptr) {
    *status = QEL_SOCKETSTATUS_MiscError;
    return nullptr;
  }
  QelTcpConnection* connection = TcpAllocate<QelTcpConnection>(transport->allocator);
  if (connection == nullptr) {
    *status = QEL_SOCKETSTATUS_NotEnoughMemory;
    return nullptr;
  }
  QelTcpTransportExpireConnections(transport, false);
  connection->remote = *address;
  const bool opened = socket->bound ? QelSocketConstructTcpBound(&connection->socket, &socket->localAddress) != nullptr
                                    : QelSocketConstructTcp(&connection->socket, address->address.family) != nullptr;
  if (!opened) {
    TcpFree(transport->allocator, connection);
    *status = QelSocketGetLastStatus();
    return nullptr;
  }
  if (!ConstructConnection(connection, socket, false)) {
    QelSocketDestruct(&connection->socket);
    TcpFree(transport->allocator, connection);
    *status = QEL_SOCKETSTATUS_MiscError;
    return nullptr;
  }
  connection->userData = userData;
  *status = QelSocketConnect(&connection->socket, address);
  QEL_NET_LOG(QEL_LOGLEVEL_Info, TransportCategory, "TCP connection %p: Connect initiated: %s", Id(connection),
              QelSocketStatusToString(*status));
  if (*status != QEL_SOCKETSTATUS_Ok && *status != QEL_SOCKETSTATUS_WouldBlock &&
      *status != QEL_SOCKETSTATUS_InProgress) {
    const QelInt pending = QelSocketGetError(&connection->socket);
    if (pending != QEL_SOCKETSTATUS_Ok) *status = pending;
    TeardownAndFree(connection);
    return nullptr;
  }
  // On the engine only now: an unconnected socket reports itself writable.
  // Even an immediate connect reports its completion through the engine, once.
  if (!WatchLocalAddress(connection) || !QelSocketEngineAddListener(connection->entry->engine, &connection->listener)) {
    TeardownAndFree(connection);
    *status = QEL_SOCKETSTATUS_MiscError;
    return nullptr;
  }
  *state = *status == QEL_SOCKETSTATUS_Ok ? QEL_TCPCONNECTION_STATE_Connected : QEL_TCPCONNECTION_STATE_Connecting;
  *status = QEL_SOCKETSTATUS_Ok;
  return &connection->base;
}

void QelTcpSocketDestroyConnection(QelTransportSocketBase*, QelTransportConnection* base) {
  QelTcpConnection* connection = TcpConnectionOf(base);
  QEL_NET_LOG(QEL_LOGLEVEL_Info, TransportCategory, "TCP connection %p: destroying", static_cast<void*>(base));
  qel::net::TcpCount(connection->transport, &connection->transport->destroyedLive, 1);
  QelInt previousState = QEL_TCPCONNECTION_STATE_Closed;
  bool inside = false;
  {
    qel::MutexLock lock(&connection->lock);
    previousState = connection->state;
    inside = connection->guardActive && QelThreadIdIsCurrent(connection->guardOwner);
    connection->state = QEL_TCPCONNECTION_STATE_Closed;
    connection->destroyState = kBeingDestroyed;
    if (!inside) connection->waitFlags |= kNoConnectCompletion;
    QelConditionNotifyAll(&connection->condition);
  }
  if (inside) {
    qel::MutexLock lock(&connection->lock);
    connection->waitFlags |= kDestroyed;
    connection->stateBeforeDestroy = previousState;
    connection->destroyState = kDeferred;  // the guard's leave finishes
    return;
  }
  // Only now: a connect completion waiting for the guard must be refused
  // before its end is awaited here. One that still runs reports nothing.
  StopActivity(connection, previousState);
  bool complete = false;
  {
    qel::MutexLock lock(&connection->lock);
    while (connection->guardActive || connection->guardWaiterCount > 0) QelConditionWait(&connection->condition);
    connection->waitFlags |= kDestroyed;
    complete = ParkOrTake(connection);
  }
  if (complete) TeardownAndFree(connection);
}

void QelTcpConnectionShutDown(QelTransportConnection* base) {
  QelTcpConnection* connection = TcpConnectionOf(base);
  QEL_NET_LOG(QEL_LOGLEVEL_Info, TransportCategory, "TCP connection %p: Shutting down.", static_cast<void*>(base));
  {
    qel::MutexLock lock(&connection->lock);
    connection->state = QEL_TCPCONNECTION_STATE_Closed;
  }
  QelAsyncSenderClose(&connection->sender);
}

void QelTcpTransportExpireConnections(QelTcpTransport* transport, QelBool force) {
  const QelTime now = QelTimeGetCurrentMonotonicTime();
  QelList_QelTcpConnectionPtr expired;
  QelList_QelTcpConnectionPtrConstruct(&expired, transport->allocator);
  {
    qel::MutexLock lock(&transport->lock);
    QelList_QelTcpConnectionPtr* parked = &transport->destroyedConnections;
    QelListNode_QelTcpConnectionPtr* node = QelList_QelTcpConnectionPtrBegin(parked);
    while (node != QelList_QelTcpConnectionPtrEnd(parked) &&
           (force || now - node->element->parkedTime > kParkedLifetime)) {
      node->element->expired = true;
      node->element->destroyedNode = nullptr;
      node = QelList_QelTcpConnectionPtrNext(node);
    }
    QelList_QelTcpConnectionPtrSplice(&expired, QelList_QelTcpConnectionPtrEnd(&expired), parked,
                                      QelList_QelTcpConnectionPtrBegin(parked), node);
  }
  for (QelListNode_QelTcpConnectionPtr* node = QelList_QelTcpConnectionPtrBegin(&expired);
       node != QelList_QelTcpConnectionPtrEnd(&expired); node = QelList_QelTcpConnectionPtrNext(node)) {
    QelTcpConnection* connection = node->element;
    {
      qel::MutexLock lock(&connection->lock);
      if (!force) {
        char remote[QEL_SOCKETADDRESS_STRING_SIZE];
        QEL_NET_LOG(
            QEL_LOGLEVEL_Warning, TransportCategory, "Graceful shutdown with %s failed. %s. Closing connection %p.",
            QelSocketAddressToString(&connection->remote, remote, sizeof remote),
            (connection->waitFlags & kSenderClosed) != 0 ? "Remote end left open" : "Send blocked", Id(connection));
      }
      connection->destroyState = kExpired;
    }
    TeardownAndFree(connection);
  }
  QelList_QelTcpConnectionPtrDestruct(&expired);
}
