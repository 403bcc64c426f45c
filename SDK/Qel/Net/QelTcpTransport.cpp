#include "Net/QelTcpTransport.h"

#include "Net/Private/QelIpTransportAddresses.h"
#include "Net/Private/QelNetLog.h"
#include "Os/QelAllocator.h"
#include "Os/QelRandom.h"
#include "Os/QelTimeInline.h"

#include <sys/socket.h>

#include <new>

namespace {

constexpr QelTime kHalvingPeriod = 5000000000;
constexpr QelSizeT kReadSize = 1024;
// Further fixed ports tried after a random listening port was taken.
constexpr QelUint kMaxPortRetries = 64;

QelTcpTransport* TransportOf(QelTransport* transport) { return reinterpret_cast<QelTcpTransport*>(transport); }
QelTcpSocket* SocketOf(QelTransportSocketBase* socket) { return reinterpret_cast<QelTcpSocket*>(socket); }
QelTcpConnection* ConnectionOf(QelTransportConnection* connection) {
  return reinterpret_cast<QelTcpConnection*>(reinterpret_cast<char*>(connection) - offsetof(QelTcpConnection, base));
}

template <class T>
T* Allocate(QelAllocator* allocator) {
  void* block = QelAllocatorAllocate(allocator, sizeof(T));
  return block != nullptr ? new (block) T{} : nullptr;
}

template <class T>
void Free(QelAllocator* allocator, T* object) {
  object->~T();
  QelAllocatorDeallocate(allocator, object, sizeof(T));
}

void Age(QelTcpEngineEntry* entry, QelTime now) {
  if (now <= entry->lastHalving) return;
  const QelTime periods = (now - entry->lastHalving) / kHalvingPeriod;
  entry->lastHalving += periods * kHalvingPeriod;
  entry->packetCount = periods >= 32 ? 0 : entry->packetCount >> periods;
  entry->byteCount = periods >= 32 ? 0 : entry->byteCount >> periods;
}

// The engine with the least recent traffic, then the fewest connections, then
// the fewest listeners.
QelTcpEngineEntry* PickEngine(QelTcpTransport* transport) {
  if (transport->entryCount == 1) return transport->entries;
  const QelTime now = QelTimeGetCurrentMonotonicTime();
  qel::MutexLock lock(&transport->lock);
  QelUint chosen = 0;
  for (QelUint i = 0; i < transport->entryCount; ++i) {
    QelTcpEngineEntry* entry = transport->entries + i;
    Age(entry, now);
    QEL_NET_LOG(QEL_LOGLEVEL_Debug, TransportCategory,
                "TCP Engine %u: Listeners: %2d. Connections: %3d. Packets: "
                "%5u. Bytes: %7u.",
                i, entry->listenerCount, entry->connectionCount, entry->packetCount, entry->byteCount);
    const QelTcpEngineEntry* best = transport->entries + chosen;
    if (entry->byteCount < best->byteCount ||
        (entry->byteCount == best->byteCount &&
         (entry->connectionCount < best->connectionCount ||
          (entry->connectionCount == best->connectionCount && entry->listenerCount < best->listenerCount)))) {
      chosen = i;
    }
  }
  QEL_NET_LOG(QEL_LOGLEVEL_Debug, TransportCategory, "Selected TCP engine %d", static_cast<int>(chosen));
  return transport->entries + chosen;
}

// Entry counters change on user and engine threads alike.
void Count(QelTcpTransport* transport, QelInt* counter, QelInt delta) {
  qel::MutexLock lock(&transport->lock);
  *counter += delta;
}

void CountTraffic(QelTcpTransport* transport, QelTcpEngineEntry* entry, QelSizeT bytes) {
  const QelTime now = QelTimeGetCurrentMonotonicTime();
  qel::MutexLock lock(&transport->lock);
  Age(entry, now);
  ++entry->packetCount;
  entry->byteCount += static_cast<QelUint>(bytes);
}

// ---- Connections ----

extern const QelTransportConnectionPlugIn kConnectionTable;

void SetState(QelTcpConnection* connection, QelInt state) {
  qel::MutexLock lock(&connection->lock);
  connection->state = state;
}

// Frees everything the connection holds; its listener is off the engine.
void Teardown(QelTcpConnection* connection) {
  QelSocketEngineRemoveListener(connection->entry->engine, &connection->listener);
  QelAsyncSenderDestruct(&connection->sender);
  QelSocketListenerDestruct(&connection->listener);
  QelSocketDestruct(&connection->socket);
  QelMutexDestruct(&connection->lock);
  Count(connection->transport, &connection->entry->connectionCount, -1);
  Free(connection->transport->allocator, connection);
}

void OnSenderClose(QelAsyncSender* sender, QelInt status) {
  QelTcpConnection* connection = static_cast<QelTcpConnection*>(sender->owner);
  QEL_NET_LOG(QEL_LOGLEVEL_Info, TransportCategory, "TCP connection %p: Async sender closed: %s",
              static_cast<void*>(&connection->base), QelSocketStatusToString(status));
  QelSocketShutdown(&connection->socket, SHUT_WR);
  SetState(connection, QEL_TCPCONNECTION_STATE_Closed);
}

// Runs a receiver call as this connection's callback, and finishes a
// destruction asked from inside it. False when the connection is gone.
template <class Call>
bool InCallback(QelTcpConnection* connection, Call call) {
  connection->callbackThread = QelThreadGetCurrentId_();
  call();
  connection->callbackThread = 0;
  if (!connection->destroyDeferred) return true;
  Teardown(connection);
  return false;
}

void OnEof(QelTcpConnection* connection, QelInt status) {
  QEL_NET_LOG(QEL_LOGLEVEL_Info, TransportCategory, "TCP connection %p: Connection closed: %s",
              static_cast<void*>(&connection->base), QelSocketStatusToString(status));
  if (connection->closed) return;
  connection->closed = true;
  QelSocketListenerSetCallback(&connection->listener, nullptr, QEL_SOCKETCONDITION_Readable, nullptr);
  QelTransportReceiver* receiver = connection->receiver;
  if (receiver == nullptr) return;
  InCallback(connection,
             [&] { receiver->table->ConnectionClosed(receiver, &connection->base, connection->userData, status); });
}

void OnData(QelSocketListener*, void* data) {
  QelTcpConnection* connection = static_cast<QelTcpConnection*>(data);
  QelUint8 buffer[kReadSize];
  QelSizeT received = 0;
  const QelInt status = QelSocketReceive(&connection->socket, buffer, sizeof buffer, 0, &received);
  if (status == QEL_SOCKETSTATUS_WouldBlock) return;
  if (status != QEL_SOCKETSTATUS_Ok || received == 0) {
    OnEof(connection, status);
    return;
  }
  QelTransportReceiver* receiver = connection->receiver;
  if (receiver == nullptr) return;
  QelTcpEngineEntry* entry = connection->entry;
  if (!InCallback(connection, [&] {
        receiver->table->ProcessData(receiver, &connection->base, connection->userData, buffer, received, 0, nullptr);
      })) {
    return;
  }
  CountTraffic(connection->transport, entry, received);
}

void OnConnectComplete(QelSocketListener*, void* data) {
  QelTcpConnection* connection = static_cast<QelTcpConnection*>(data);
  QelInt status = QelSocketGetError(&connection->socket);
  QEL_NET_LOG(QEL_LOGLEVEL_Info, TransportCategory, "TCP connection %p: Connect completed: %s",
              static_cast<void*>(&connection->base), QelSocketStatusToString(status));
  QelSocketListenerSetCallback(&connection->listener, nullptr, QEL_SOCKETCONDITION_Connected, nullptr);
  bool connected =
      status == QEL_SOCKETSTATUS_Ok &&
      QelSocketListenerSetCallback(&connection->listener, OnData, QEL_SOCKETCONDITION_Readable, connection) &&
      QelAsyncSenderSetSocketListener(&connection->sender, &connection->listener);
  if (connected) {
    SetState(connection, QEL_TCPCONNECTION_STATE_Connected);
  } else {
    if (status == QEL_SOCKETSTATUS_Ok) status = QEL_SOCKETSTATUS_MiscError;
    SetState(connection, QEL_TCPCONNECTION_STATE_Closed);
    connection->closed = true;
    QelAsyncSenderAbort(&connection->sender);
  }
  QelTransportReceiver* receiver = connection->receiver;
  if (receiver == nullptr) return;
  InCallback(connection, [&] {
    receiver->table->ConnectComplete(receiver, &connection->base, connection->userData, connected, status);
  });
}

// Shared by outgoing and accepted connections; the socket is open. On failure
// the caller still owns the socket and the record.
bool ConstructConnection(QelTcpConnection* connection, QelTcpSocket* socket, bool accepted) {
  QelTcpTransport* transport = socket->transport;
  connection->entry = PickEngine(transport);
  connection->transport = transport;
  if (QelSocketSetNoDelay(&connection->socket, 1) != QEL_SOCKETSTATUS_Ok ||
      QelSocketSetNonBlocking(&connection->socket) != QEL_SOCKETSTATUS_Ok) {
    return false;
  }
  connection->base.table = &kConnectionTable;
  if (QelMutexConstruct(&connection->lock) == nullptr) return false;
  QelSocketListenerConstruct(&connection->listener, &connection->socket);
  if (QelAsyncSenderConstruct(&connection->sender, accepted ? &connection->listener : nullptr, OnSenderClose,
                              connection, transport->allocator) == nullptr) {
    QelSocketListenerDestruct(&connection->listener);
    QelMutexDestruct(&connection->lock);
    return false;
  }
  // An accepted connection reads only once its user has taken it.
  const bool ready = (transport->maxSendBuffer == 0 ||
                      QelAsyncSenderSetMaxBufferSize(&connection->sender, transport->maxSendBuffer)) &&
                     (accepted || QelSocketListenerSetCallback(&connection->listener, OnConnectComplete,
                                                               QEL_SOCKETCONDITION_Connected, connection));
  if (!ready) {
    QelAsyncSenderDestruct(&connection->sender);
    QelSocketListenerDestruct(&connection->listener);
    QelMutexDestruct(&connection->lock);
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
  Count(transport, &connection->entry->connectionCount, 1);
  connection->receiver = socket->receiver;
  return true;
}

void OnAccept(QelSocketListener*, void* data) {
  QelTcpSocket* socket = static_cast<QelTcpSocket*>(data);
  QelAllocator* allocator = socket->transport->allocator;
  QelTcpConnection* connection = Allocate<QelTcpConnection>(allocator);
  if (connection == nullptr) return;
  QelInt status = 0;
  if (QelSocketConstructAccept(&connection->socket, &socket->listening, &connection->remote, &status) == nullptr) {
    QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory, "Accept failed. %s", QelSocketStatusToString(status));
    Free(allocator, connection);
    return;
  }
  if (!ConstructConnection(connection, socket, true)) {
    QelSocketDestruct(&connection->socket);
    Free(allocator, connection);
    return;
  }
  // On its engine before the user sees it, so that a send from the user's
  // thread changes the listener under the engine's lock.
  QelTransportReceiver* receiver = socket->receiver;
  if (receiver == nullptr || !QelSocketEngineAddListener(connection->entry->engine, &connection->listener)) {
    Teardown(connection);
    return;
  }
  connection->userData =
      receiver->table->NewConnection(receiver, &socket->base, &connection->base, &socket->transport->base);
  if (connection->userData == nullptr ||
      !QelSocketListenerSetCallback(&connection->listener, OnData, QEL_SOCKETCONDITION_Readable, connection)) {
    Teardown(connection);
  }
}

// ---- Sockets ----

extern const QelTransportSocketPlugIn kSocketTable;

// One listening try; status of the socket layer.
QelInt ListenOnce(QelSocket* listening, const QelSocketAddress* address, QelUint port, bool reuse) {
  QelSocketAddress local = *address;
  local.port = static_cast<QelUint16>(port);
  if (QelSocketConstructTcpListening(listening, &local, reuse) != nullptr) return QEL_SOCKETSTATUS_Ok;
  return QEL_SOCKETSTATUS_AddressInUse;
}

// The address's own port; else the single port of the range; else the
// system's choice for the whole range; else a random port of the range and,
// when it is taken, the following ones.
QelInt OpenListening(QelTcpSocket* socket, const QelTransportAddress* local, const QelSocketAddress* address) {
  const QelUint low = QelTransportAddressGetMinPort(local);
  const QelUint high = QelTransportAddressGetMaxPort(local);
  const bool reuse = socket->transport->reuse;
  if (address->port != 0) return ListenOnce(&socket->listening, address, address->port, reuse);
  if (low == high) return ListenOnce(&socket->listening, address, low, reuse);
  if (low == 0 && high == 65535) return ListenOnce(&socket->listening, address, 0, false);
  QelUint16 r = 0;
  if (!QelRandomGetBytes(&r, sizeof r)) {
    QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory, "Unable to get random local port");
    return QEL_SOCKETSTATUS_MiscError;
  }
  const QelUint first = low == 0 ? 1 : low;
  const QelUint span = high >= first ? high - first + 1 : 1;
  QelUint port = first + r % span;
  QelInt status = ListenOnce(&socket->listening, address, port, false);
  const QelUint retries = span - 1 < kMaxPortRetries ? span - 1 : kMaxPortRetries;
  for (QelUint i = 0; i < retries && status != QEL_SOCKETSTATUS_Ok; ++i) {
    port = port >= high ? first : port + 1;
    status = ListenOnce(&socket->listening, address, port, false);
  }
  return status;
}

QelTransportSocketBase* CreateSocket(QelTransport* base, const QelTransportAddress* local, QelInt* status) {
  QelTcpTransport* transport = TransportOf(base);
  QelTcpSocket* socket = Allocate<QelTcpSocket>(transport->allocator);
  if (socket == nullptr || QelTransportSocketBaseConstruct(&socket->base, &kSocketTable) == nullptr) {
    if (socket != nullptr) Free(transport->allocator, socket);
    *status = QEL_SOCKETSTATUS_NotEnoughMemory;
    return nullptr;
  }
  socket->transport = transport;
  socket->precedence = -1;
  const QelSocketAddress* address = local != nullptr ? QelTransportAddressGetSocketAddress(local) : nullptr;
  const QelUint* mode = address != nullptr ? QelTransportAddressGetConnectionMode(local) : nullptr;
  socket->bound = address != nullptr;
  socket->clientOnly = address == nullptr || (mode != nullptr && *mode == QEL_TRANSPORTCONNECTIONMODE_Act);
  if (socket->bound) {
    socket->localAddress = *address;
    socket->localAddress.port = 0;
  }
  if (!socket->clientOnly) {
    *status = OpenListening(socket, local, address);
    if (*status != QEL_SOCKETSTATUS_Ok) {
      QelTransportSocketBaseDestruct(&socket->base);
      Free(transport->allocator, socket);
      return nullptr;
    }
    QelSocketListenerConstruct(&socket->acceptListener, &socket->listening);
    QelSocketListenerSetCallback(&socket->acceptListener, OnAccept, QEL_SOCKETCONDITION_Accepting, socket);
  }
  socket->entry = PickEngine(transport);
  Count(transport, &socket->entry->listenerCount, 1);
  *status = QEL_SOCKETSTATUS_Ok;
  return &socket->base;
}

void DestroySocket(QelTransport*, QelTransportSocketBase* base) {
  QelTcpSocket* socket = SocketOf(base);
  Count(socket->transport, &socket->entry->listenerCount, -1);
  if (!socket->clientOnly) {
    QelSocketEngineRemoveListener(socket->entry->engine, &socket->acceptListener);
    QelSocketListenerDestruct(&socket->acceptListener);
    QelSocketDestruct(&socket->listening);
  }
  QelTransportSocketBaseDestruct(&socket->base);
  Free(socket->transport->allocator, socket);
}

QelBool AddressFromString(QelTransport* base, QelTransportAddress* address, const char* text, QelSizeT) {
  return qel::net::IpTransportAddressFromString(base, address, text, TransportOf(base)->allocator);
}

const char* AddressType(QelTransport*) { return "TCP"; }
QelBool Yes(QelTransport*) { return true; }
QelBool No(QelTransport*) { return false; }

const QelTransportPlugIn kTransportTable = {
    CreateSocket,
    nullptr,
    DestroySocket,
    qel::net::IpTransportInitAddress,
    qel::net::IpTransportMakeAddress,
    AddressFromString,
    nullptr,
    nullptr,
    nullptr,
    AddressType,
    AddressType,
    Yes,
    No,
    No,
    No,
};

QelBool StartAsync(QelTransportSocketBase* base, QelTransportReceiver* receiver, QelInt* state, QelInt* status) {
  QelTcpSocket* socket = SocketOf(base);
  socket->receiver = receiver;
  if (!socket->clientOnly && !QelSocketEngineAddListener(socket->entry->engine, &socket->acceptListener)) {
    socket->receiver = nullptr;
    *status = QEL_SOCKETSTATUS_MiscError;
    return false;
  }
  *state = 1;
  *status = QEL_SOCKETSTATUS_Ok;
  return true;
}

QelBool Stop(QelTransportSocketBase* base) {
  QelTcpSocket* socket = SocketOf(base);
  if (!socket->clientOnly) QelSocketEngineRemoveListener(socket->entry->engine, &socket->acceptListener);
  socket->receiver = nullptr;
  return true;
}

QelBool SocketLocalAddress(QelTransportSocketBase* base, QelTransportAddress* address) {
  QelTcpSocket* socket = SocketOf(base);
  QelTransport* transport = &socket->transport->base;
  if (!socket->clientOnly) {
    QelSocketAddress local;
    if (QelSocketGetLocalAddress(&socket->listening, &local) != QEL_SOCKETSTATUS_Ok) return false;
    return QelTransportAddressConstructFromSocketAddress(address, transport, &local) != nullptr;
  }
  const bool made = socket->bound
                        ? QelTransportAddressConstructFromSocketAddress(address, transport, &socket->localAddress)
                        : QelTransportAddressConstruct(address, transport);
  if (made) QelTransportAddressSetConnectionMode(address, QEL_TRANSPORTCONNECTIONMODE_Act);
  return made;
}

QelBool SocketGetPrecedence(QelTransportSocketBase* base, QelInt* value) {
  QelTcpSocket* socket = SocketOf(base);
  if (socket->precedence != -1) {
    *value = socket->precedence;
    return true;
  }
  return !socket->clientOnly && QelSocketGetPrecedence(&socket->listening, value) == QEL_SOCKETSTATUS_Ok;
}

QelBool SocketSetPrecedence(QelTransportSocketBase* base, QelInt value) {
  QelTcpSocket* socket = SocketOf(base);
  if (!socket->clientOnly && QelSocketSetPrecedence(&socket->listening, value) != QEL_SOCKETSTATUS_Ok) return false;
  socket->precedence = value;
  return true;
}

QelBool MatchesAddress(QelTransportSocketBase* base, const QelTransportAddress* address) {
  QelTcpSocket* socket = SocketOf(base);
  if (!socket->bound) return true;
  const QelSocketAddress* other = QelTransportAddressGetSocketAddress(address);
  return other != nullptr && other->address.family == socket->localAddress.address.family;
}

const QelTransportSocketPlugIn kSocketTable = {
    nullptr,
    StartAsync,
    Stop,
    QelTcpSocketCreateConnection,
    QelTcpSocketDestroyConnection,
    SocketLocalAddress,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    SocketGetPrecedence,
    SocketSetPrecedence,
    MatchesAddress,
};

// ---- Connection table ----

QelInt GetState(QelTransportConnection* base) {
  QelTcpConnection* connection = ConnectionOf(base);
  qel::MutexLock lock(&connection->lock);
  return connection->state;
}

QelBool Send(QelTransportConnection* base, const void* data, QelSizeT length) {
  const QelTransportBuffer buffer{data, length};
  return QelAsyncSenderSendMsg(&ConnectionOf(base)->sender, &buffer, 1);
}

QelBool SendMsg(QelTransportConnection* base, const QelTransportBuffer* buffers, QelSizeT count) {
  return QelAsyncSenderSendMsg(&ConnectionOf(base)->sender, buffers, count);
}

QelBool ConnectionLocalAddress(QelTransportConnection* base, QelTransportAddress* address) {
  QelTcpConnection* connection = ConnectionOf(base);
  QelSocketAddress local;
  if (QelSocketGetLocalAddress(&connection->socket, &local) != QEL_SOCKETSTATUS_Ok) return false;
  return QelTransportAddressConstructFromSocketAddress(address, &connection->transport->base, &local) != nullptr;
}

QelBool ConnectionRemoteAddress(QelTransportConnection* base, QelTransportAddress* address) {
  QelTcpConnection* connection = ConnectionOf(base);
  return QelTransportAddressConstructFromSocketAddress(address, &connection->transport->base, &connection->remote) !=
         nullptr;
}

char* ConnectionRemoteAddressStr(QelTransportConnection* base, char* buffer, QelSizeT size) {
  return QelSocketAddressToString(&ConnectionOf(base)->remote, buffer, size);
}

#define QEL_TCP_OPTION_(Name, Call, Type)                                   \
  QelBool Name(QelTransportConnection* base, Type value) {                  \
    return Call(&ConnectionOf(base)->socket, value) == QEL_SOCKETSTATUS_Ok; \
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

const QelTransportConnectionPlugIn kConnectionTable = {
    GetState,
    QelTcpConnectionShutDown,
    Send,
    SendMsg,
    ConnectionLocalAddress,
    ConnectionRemoteAddress,
    ConnectionRemoteAddressStr,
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

QelTransportConnection* QelTcpSocketCreateConnection(QelTransportSocketBase* base, const QelTransportAddress* remote,
                                                     void* userData, QelInt* state, QelInt* status) {
  QelTcpSocket* socket = SocketOf(base);
  QelAllocator* allocator = socket->transport->allocator;
  *state = QEL_TCPCONNECTION_STATE_Closed;
  const QelSocketAddress* address = QelTransportAddressGetSocketAddress(remote);
  if (address == nullptr) {
    *status = QEL_SOCKETSTATUS_MiscError;
    return nullptr;
  }
  QelTcpConnection* connection = Allocate<QelTcpConnection>(allocator);
  if (connection == nullptr) {
    *status = QEL_SOCKETSTATUS_NotEnoughMemory;
    return nullptr;
  }
  connection->remote = *address;
  const bool opened = socket->bound ? QelSocketConstructTcpBound(&connection->socket, &socket->localAddress) != nullptr
                                    : QelSocketConstructTcp(&connection->socket, address->address.family) != nullptr;
  if (!opened) {
    Free(allocator, connection);
    *status = QEL_SOCKETSTATUS_MiscError;
    return nullptr;
  }
  if (!ConstructConnection(connection, socket, false)) {
    QelSocketDestruct(&connection->socket);
    Free(allocator, connection);
    *status = QEL_SOCKETSTATUS_MiscError;
    return nullptr;
  }
  connection->userData = userData;
  *status = QelSocketConnect(&connection->socket, address);
  QEL_NET_LOG(QEL_LOGLEVEL_Info, TransportCategory, "TCP connection %p: Connect initiated: %s",
              static_cast<void*>(&connection->base), QelSocketStatusToString(*status));
  if (*status != QEL_SOCKETSTATUS_Ok && *status != QEL_SOCKETSTATUS_WouldBlock &&
      *status != QEL_SOCKETSTATUS_InProgress) {
    const QelInt pending = QelSocketGetError(&connection->socket);
    if (pending != QEL_SOCKETSTATUS_Ok) *status = pending;
    Teardown(connection);
    return nullptr;
  }
  // Even an immediate connect reports its completion through the engine, once.
  if (!QelSocketEngineAddListener(connection->entry->engine, &connection->listener)) {
    Teardown(connection);
    *status = QEL_SOCKETSTATUS_MiscError;
    return nullptr;
  }
  *state = *status == QEL_SOCKETSTATUS_Ok ? QEL_TCPCONNECTION_STATE_Connected : QEL_TCPCONNECTION_STATE_Connecting;
  *status = QEL_SOCKETSTATUS_Ok;
  return &connection->base;
}

void QelTcpSocketDestroyConnection(QelTransportSocketBase*, QelTransportConnection* base) {
  QelTcpConnection* connection = ConnectionOf(base);
  QEL_NET_LOG(QEL_LOGLEVEL_Info, TransportCategory, "TCP connection %p: destroying", static_cast<void*>(base));
  SetState(connection, QEL_TCPCONNECTION_STATE_Closed);
  // From another thread this waits for a running callback to return.
  QelSocketEngineRemoveListener(connection->entry->engine, &connection->listener);
  if (QelThreadIdIsCurrent(connection->callbackThread)) {
    connection->destroyDeferred = true;
    return;
  }
  Teardown(connection);
}

void QelTcpConnectionShutDown(QelTransportConnection* base) {
  QelTcpConnection* connection = ConnectionOf(base);
  QEL_NET_LOG(QEL_LOGLEVEL_Info, TransportCategory, "TCP connection %p: Shutting down.", static_cast<void*>(base));
  SetState(connection, QEL_TCPCONNECTION_STATE_Closed);
  QelAsyncSenderClose(&connection->sender);
}

QelTcpTransport* QelTcpTransportConstruct(QelTcpTransport* transport, QelSocketEngine** engines, QelUint count,
                                          QelAllocator* allocator) {
  if (count == 0) return nullptr;
  const QelSizeT size = sizeof(QelTcpEngineEntry) * count;
  transport->entries = static_cast<QelTcpEngineEntry*>(QelAllocatorAllocate(allocator, size));
  if (transport->entries == nullptr) return nullptr;
  if (QelMutexConstruct(&transport->lock) == nullptr) {
    QelAllocatorDeallocate(allocator, transport->entries, size);
    return nullptr;
  }
  const QelTime now = QelTimeGetCurrentMonotonicTime();
  for (QelUint i = 0; i < count; ++i) transport->entries[i] = QelTcpEngineEntry{engines[i], 0, 0, 0, 0, now};
  transport->base.table = &kTransportTable;
  transport->entryCount = count;
  transport->maxSendBuffer = 0;
  transport->reuse = false;
  transport->allocator = allocator;
  return transport;
}

QelTcpTransport* QelTcpTransportConstructSingle(QelTcpTransport* transport, QelSocketEngine* engine,
                                                QelAllocator* allocator) {
  return QelTcpTransportConstruct(transport, &engine, 1, allocator);
}

void QelTcpTransportDestruct(QelTcpTransport* transport) {
  QelMutexDestruct(&transport->lock);
  QelAllocatorDeallocate(transport->allocator, transport->entries, sizeof(QelTcpEngineEntry) * transport->entryCount);
}

QelTransport* QelTcpTransportGetBase(QelTcpTransport* transport) { return &transport->base; }
void QelTcpTransportSetReuse(QelTcpTransport* transport, QelBool reuse) { transport->reuse = reuse; }
void QelTcpTransportSetMaxSendBuffer(QelTcpTransport* transport, QelUint bytes) { transport->maxSendBuffer = bytes; }
