#include "Net/QelUdpTransport.h"

#include "Net/Private/QelIpTransportAddresses.h"
#include "Net/Private/QelNetLog.h"
#include "Net/Private/QelReceiverSlot.h"
#include "Net/Private/QelUdpPorts.h"
#include "Os/QelAllocator.h"
#include "Os/QelTimeInline.h"

#include <netinet/in.h>

#include <new>

namespace {

constexpr QelTime kHalvingPeriod = 5000000000;
constexpr QelInt kLocalAddressLost = QEL_SOCKETSTATUS_NetworkDown;
// Datagrams taken per readable callback at most, so that one busy socket
// cannot hold its engine.
constexpr QelUint kReceiveBurst = 16;

QelUdpTransport* UdpTransportOf(QelTransport* transport) { return reinterpret_cast<QelUdpTransport*>(transport); }
QelUdpSocket* UdpSocketOf(QelTransportSocketBase* socket) { return reinterpret_cast<QelUdpSocket*>(socket); }
QelUdpConnection* UdpConnectionOf(QelTransportConnection* connection) {
  return reinterpret_cast<QelUdpConnection*>(connection);
}

template <class T>
T* Allocate(QelAllocator* allocator) {
  void* block = QelAllocatorAllocate(allocator, sizeof(T));
  return block != nullptr ? new (block) T{} : nullptr;
}

template <class T>
void Free(QelAllocator* allocator, T* object) {
  QelAllocatorDeallocate(allocator, object, sizeof(T));
}

// Halves the counters once per period passed since the last halving.
void Age(QelUdpEngineEntry* entry, QelTime now) {
  if (now <= entry->lastHalving) return;
  const QelTime periods = (now - entry->lastHalving) / kHalvingPeriod;
  entry->lastHalving += periods * kHalvingPeriod;
  entry->packetCount = periods >= 32 ? 0 : entry->packetCount >> periods;
  entry->byteCount = periods >= 32 ? 0 : entry->byteCount >> periods;
}

// The engine with the least recent traffic, then the fewest sockets.
QelUdpEngineEntry* PickEngine(QelUdpTransport* transport) {
  if (transport->entryCount == 1) return transport->entries;
  const QelTime now = QelTimeGetCurrentMonotonicTime();
  qel::MutexLock lock(&transport->lock);
  QelUint chosen = 0;
  for (QelUint i = 0; i < transport->entryCount; ++i) {
    QelUdpEngineEntry* entry = transport->entries + i;
    Age(entry, now);
    QEL_NET_LOG(QEL_LOGLEVEL_Debug, TransportCategory, "UDP Engine %u: Sockets: %3d. Packets: %5u. Bytes: %7u.", i,
                entry->socketCount, entry->packetCount, entry->byteCount);
    const QelUdpEngineEntry* best = transport->entries + chosen;
    if (entry->byteCount < best->byteCount ||
        (entry->byteCount == best->byteCount && entry->socketCount < best->socketCount)) {
      chosen = i;
    }
  }
  QEL_NET_LOG(QEL_LOGLEVEL_Debug, TransportCategory, "Selected UDP engine %d", static_cast<int>(chosen));
  return transport->entries + chosen;
}

void CountSockets(QelUdpTransport* transport, QelUdpEngineEntry* entry, QelInt delta) {
  qel::MutexLock lock(&transport->lock);
  entry->socketCount += delta;
}

void CountTraffic(QelUdpTransport* transport, QelUdpEngineEntry* entry, QelTime now, QelSizeT bytes) {
  qel::MutexLock lock(&transport->lock);
  Age(entry, now);
  ++entry->packetCount;
  entry->byteCount += static_cast<QelUint>(bytes);
}

QelUdpSocket* ReceivingSocket(const QelUdpEngineEntry* entry) {
  return __atomic_load_n(&entry->receivingSocket, __ATOMIC_ACQUIRE);
}
void SetReceivingSocket(QelUdpEngineEntry* entry, QelUdpSocket* socket) {
  __atomic_store_n(&entry->receivingSocket, socket, __ATOMIC_RELEASE);
}

// Receives one datagram and delivers it; false when there was none to take.
bool ReceiveOne(QelUdpSocket* socket, const QelSocketPacketInfo* info) {
  QelUdpEngineEntry* entry = socket->entry;
  QelSizeT received = 0;
  QelSocketAddress source{};
  const QelInt status =
      QelSocketReceiveFrom(&socket->socket, entry->buffer, QEL_UDPTRANSPORT_MAX_DATAGRAM, 0, &received, &source);
  if (status == QEL_SOCKETSTATUS_WouldBlock) return false;
  if (status != QEL_SOCKETSTATUS_Ok) {
    if (status == QEL_SOCKETSTATUS_ConnectionReset) {
      QEL_NET_LOG(QEL_LOGLEVEL_Debug, TransportCategory, "Normal error receiving packet: %s",
                  QelSocketStatusToString(status));
    } else {
      QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory, "Error receiving packet: %s", QelSocketStatusToString(status));
    }
    return false;
  }
  entry->buffer[received] = 0;
  QelTransportAddress sourceAddress;
  // Held apart: the receiver may destroy the socket from its callback.
  QelUdpTransport* udp = socket->transport;
  QelTransport* transport = &udp->base;
  if (QelTransportAddressConstructFromSocketAddress(&sourceAddress, transport, &source) == nullptr) {
    QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory, "Error constructing transport address");
    return true;
  }
  QelTransportReceiver* receiver = qel::net::LoadReceiver(socket->receiver);
  if (receiver != nullptr) {
    receiver->table->ProcessPacket(receiver, &socket->base, entry->buffer, received, transport, &sourceAddress, info);
  }
  CountTraffic(udp, entry, info != nullptr ? info->callbackStart : QelTimeGetCurrentMonotonicTime(), received);
  QelTransportAddressDestruct(&sourceAddress);
  return true;
}

// Takes up to a burst of waiting datagrams per engine cycle, which saves a
// wait per datagram under load; the burst ends early when the receiver
// destroys or stops the socket from its callback.
void Receive(QelSocketListener*, const QelSocketPacketInfo* info, void* data) {
  QelUdpSocket* socket = static_cast<QelUdpSocket*>(data);
  QelUdpEngineEntry* entry = socket->entry;
  SetReceivingSocket(entry, socket);
  for (QelUint i = 0; i < kReceiveBurst; ++i) {
    if (!ReceiveOne(socket, info) || ReceivingSocket(entry) != socket ||
        qel::net::LoadReceiver(socket->receiver) == nullptr)
      break;
  }
  SetReceivingSocket(entry, nullptr);
}

void LocalAddressLost(QelNetworkInterfaceListener**, QelNetworkInterfaceListenerManager*, void* data) {
  QelUdpSocket* socket = static_cast<QelUdpSocket*>(data);
  QelTransportReceiver* receiver = qel::net::LoadReceiver(socket->receiver);
  if (receiver != nullptr && receiver->table->SocketClosed != nullptr) {
    receiver->table->SocketClosed(receiver, &socket->base, kLocalAddressLost);
  }
}

extern const QelTransportSocketPlugIn kSocketTable;
extern const QelTransportConnectionPlugIn kConnectionTable;

// Wraps an open system socket; on failure the caller still owns the system
// socket.
QelUdpSocket* Finish(QelUdpTransport* transport, QelUdpEngineEntry* entry, QelSocket* system) {
  QelUdpSocket* socket = Allocate<QelUdpSocket>(transport->allocator);
  if (socket == nullptr) return nullptr;
  socket->socket = *system;
  QelSocketListenerConstruct(&socket->listener, &socket->socket);
  if (!QelSocketListenerSetCallbackWithPacketInfo(&socket->listener, Receive, QEL_SOCKETCONDITION_Readable, socket) ||
      QelNetworkInterfaceListenerConstruct(&socket->interfaceListener, &transport->interfaceListeners, LocalAddressLost,
                                           socket, transport->allocator) == nullptr) {
    QelSocketListenerDestruct(&socket->listener);
    Free(transport->allocator, socket);
    return nullptr;
  }
  if (QelTransportSocketBaseConstruct(&socket->base, &kSocketTable) == nullptr) {
    QelNetworkInterfaceListenerDestruct(&socket->interfaceListener);
    QelSocketListenerDestruct(&socket->listener);
    Free(transport->allocator, socket);
    return nullptr;
  }
  socket->entry = entry;
  socket->transport = transport;
  CountSockets(transport, entry, 1);
  return socket;
}

QelUint16 MinPort(const QelTransportAddress* address) { return QelTransportAddressGetMinPort(address); }
QelUint16 MaxPort(const QelTransportAddress* address) { return QelTransportAddressGetMaxPort(address); }

QelTransportSocketBase* CreateSocket(QelTransport* base, const QelTransportAddress* local, QelInt* status) {
  QelUdpTransport* transport = UdpTransportOf(base);
  const QelSocketAddress* address = QelTransportAddressGetSocketAddress(local);
  if (address == nullptr) {
    *status = QEL_SOCKETSTATUS_MiscError;
    return nullptr;
  }
  QelUdpEngineEntry* entry = PickEngine(transport);
  QelSocket system;
  *status = qel::net::UdpOpenSocket(&system, address, MinPort(local), MaxPort(local));
  if (*status != QEL_SOCKETSTATUS_Ok) return nullptr;
  QelUdpSocket* socket = Finish(transport, entry, &system);
  if (socket == nullptr) {
    QelSocketDestruct(&system);
    *status = QEL_SOCKETSTATUS_NotEnoughMemory;
    return nullptr;
  }
  return &socket->base;
}

void DestroySocket(QelTransport*, QelTransportSocketBase* base);

QelBool CreateSocketPair(QelTransport* base, const QelTransportAddress* first, const QelTransportAddress* second,
                         QelTransportSocketBase** socket1, QelTransportSocketBase** socket2, QelInt* status1,
                         QelInt* status2) {
  QelUdpTransport* transport = UdpTransportOf(base);
  *socket1 = *socket2 = nullptr;
  const QelSocketAddress* firstAddress = QelTransportAddressGetSocketAddress(first);
  if (firstAddress == nullptr) {
    *status1 = QEL_SOCKETSTATUS_MiscError;
    return false;
  }
  const QelSocketAddress* secondAddress = second != nullptr ? QelTransportAddressGetSocketAddress(second) : nullptr;
  QelUdpEngineEntry* entry = PickEngine(transport);
  QelSocket one;
  QelSocket two;
  if (!qel::net::UdpOpenSocketPair(&one, &two, firstAddress, secondAddress, MinPort(first), MaxPort(first), status1,
                                   status2)) {
    return false;
  }
  QelUdpSocket* a = Finish(transport, entry, &one);
  QelUdpSocket* b = a != nullptr ? Finish(transport, entry, &two) : nullptr;
  if (b == nullptr) {
    if (a != nullptr) {
      DestroySocket(base, &a->base);
    } else {
      QelSocketDestruct(&one);
    }
    QelSocketDestruct(&two);
    *status1 = QEL_SOCKETSTATUS_NotEnoughMemory;
    return false;
  }
  *socket1 = &a->base;
  *socket2 = &b->base;
  return true;
}

void DestroySocket(QelTransport*, QelTransportSocketBase* base) {
  QelUdpSocket* socket = UdpSocketOf(base);
  // A burst of this socket under way stops at its next datagram; from another
  // thread the listener's removal below then waits for it to return.
  if (ReceivingSocket(socket->entry) == socket) SetReceivingSocket(socket->entry, nullptr);
  QelSocketEngineRemoveListener(socket->entry->engine, &socket->listener);
  QelNetworkInterfaceListenerDestruct(&socket->interfaceListener);
  QelSocketListenerDestruct(&socket->listener);
  QelSocketDestruct(&socket->socket);
  QelTransportSocketBaseDestruct(&socket->base);
  CountSockets(socket->transport, socket->entry, -1);
  Free(socket->transport->allocator, socket);
}

QelBool UdpAddressFromString(QelTransport* base, QelTransportAddress* address, const char* text, QelSizeT) {
  return qel::net::IpTransportAddressFromString(base, address, text, UdpTransportOf(base)->allocator);
}

const char* AddressType(QelTransport*) { return "UDP"; }
QelBool Yes(QelTransport*) { return true; }
QelBool No(QelTransport*) { return false; }

const QelTransportPlugIn kTransportTable = {
    CreateSocket,
    CreateSocketPair,
    DestroySocket,
    qel::net::IpTransportInitAddress,
    qel::net::IpTransportMakeAddress,
    UdpAddressFromString,
    nullptr,
    nullptr,
    nullptr,
    AddressType,
    AddressType,
    No,
    Yes,
    Yes,
    No,
};

QelBool GetLocalAddress(QelTransportSocketBase* base, QelTransportAddress* address) {
  QelUdpSocket* socket = UdpSocketOf(base);
  QelSocketAddress local;
  if (QelSocketGetLocalAddress(&socket->socket, &local) != QEL_SOCKETSTATUS_Ok) return false;
  return QelTransportAddressConstructFromSocketAddress(address, &socket->transport->base, &local) != nullptr;
}

QelBool StartAsync(QelTransportSocketBase* base, QelTransportReceiver* receiver, QelInt* state, QelInt* status) {
  QelUdpSocket* socket = UdpSocketOf(base);
  qel::net::StoreReceiver(socket->receiver, receiver);
  QelSocketAddress local;
  *status = QelSocketGetLocalAddress(&socket->socket, &local);
  if (*status != QEL_SOCKETSTATUS_Ok) {
    qel::net::StoreReceiver(socket->receiver, nullptr);
    return false;
  }
  const bool watched = !QelIpAddressIsUnspecified(&local.address);
  if ((!watched || QelNetworkInterfaceListenerStart(&socket->interfaceListener, &local)) &&
      QelSocketEngineAddListener(socket->entry->engine, &socket->listener)) {
    *state = 1;
    return true;
  }
  QelNetworkInterfaceListenerStop(&socket->interfaceListener);
  qel::net::StoreReceiver(socket->receiver, nullptr);
  *status = QEL_SOCKETSTATUS_MiscError;
  return false;
}

QelBool Stop(QelTransportSocketBase* base) {
  QelUdpSocket* socket = UdpSocketOf(base);
  QelNetworkInterfaceListenerStop(&socket->interfaceListener);
  const QelBool removed = QelSocketEngineRemoveListener(socket->entry->engine, &socket->listener);
  qel::net::StoreReceiver(socket->receiver, nullptr);
  return removed;
}

QelTransportConnection* CreateConnection(QelTransportSocketBase* base, const QelTransportAddress* remote, void*,
                                         QelInt* state, QelInt* status) {
  QelUdpSocket* socket = UdpSocketOf(base);
  const QelSocketAddress* address = QelTransportAddressGetSocketAddress(remote);
  if (address == nullptr) {
    *status = QEL_SOCKETSTATUS_MiscError;
    return nullptr;
  }
  QelUdpConnection* connection = Allocate<QelUdpConnection>(socket->transport->allocator);
  if (connection == nullptr) {
    *status = QEL_SOCKETSTATUS_NotEnoughMemory;
    return nullptr;
  }
  connection->base.table = &kConnectionTable;
  connection->remote = *address;
  connection->socket = socket;
  *state = 1;
  *status = QEL_SOCKETSTATUS_Ok;
  return &connection->base;
}

void DestroyConnection(QelTransportSocketBase* base, QelTransportConnection* connection) {
  Free(UdpSocketOf(base)->transport->allocator, UdpConnectionOf(connection));
}

#define QEL_UDP_SOCKET_VALUE_(Name, Get)                                  \
  QelBool Name(QelTransportSocketBase* base, QelInt* value) {             \
    return Get(&UdpSocketOf(base)->socket, value) == QEL_SOCKETSTATUS_Ok; \
  }
#define QEL_UDP_SOCKET_SETTER_(Name, Set)                                 \
  QelBool Name(QelTransportSocketBase* base, QelInt value) {              \
    return Set(&UdpSocketOf(base)->socket, value) == QEL_SOCKETSTATUS_Ok; \
  }
QEL_UDP_SOCKET_VALUE_(GetSendBufferSize, QelSocketGetSendBufferSize)
QEL_UDP_SOCKET_SETTER_(SetSendBufferSize, QelSocketSetSendBufferSize)
QEL_UDP_SOCKET_VALUE_(GetReceiveBufferSize, QelSocketGetReceiveBufferSize)
QEL_UDP_SOCKET_SETTER_(SetReceiveBufferSize, QelSocketSetReceiveBufferSize)
QEL_UDP_SOCKET_VALUE_(GetPrecedence, QelSocketGetPrecedence)
QEL_UDP_SOCKET_SETTER_(SetPrecedence, QelSocketSetPrecedence)
#undef QEL_UDP_SOCKET_VALUE_
#undef QEL_UDP_SOCKET_SETTER_

const QelTransportSocketPlugIn kSocketTable = {
    nullptr,
    StartAsync,
    Stop,
    CreateConnection,
    DestroyConnection,
    GetLocalAddress,
    GetSendBufferSize,
    SetSendBufferSize,
    GetReceiveBufferSize,
    SetReceiveBufferSize,
    GetPrecedence,
    SetPrecedence,
    nullptr,
};

QelBool SendFailed(QelUdpConnection* connection, QelInt status) {
  QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory, "Error writing to UDP socket %d: %s (%d)",
              connection->socket->socket.handle, QelSocketStatusToString(status), status);
  return false;
}

QelBool Send(QelTransportConnection* base, const void* data, QelSizeT length) {
  QelUdpConnection* connection = UdpConnectionOf(base);
  QelSizeT sent = 0;
  const QelInt status = QelSocketSendTo(&connection->socket->socket, data, length, 0, &sent, &connection->remote);
  return status == QEL_SOCKETSTATUS_Ok || SendFailed(connection, status);
}

QelBool SendMsg(QelTransportConnection* base, const QelTransportBuffer* buffers, QelSizeT count) {
  QelUdpConnection* connection = UdpConnectionOf(base);
  QelSizeT sent = 0;
  const QelInt status = QelSocketSendMsg(&connection->socket->socket, buffers, count, 0, &sent, &connection->remote);
  return status == QEL_SOCKETSTATUS_Ok || SendFailed(connection, status);
}

QelBool ConnectionLocalAddress(QelTransportConnection* base, QelTransportAddress* address) {
  return GetLocalAddress(&UdpConnectionOf(base)->socket->base, address);
}

QelBool ConnectionRemoteAddress(QelTransportConnection* base, QelTransportAddress* address) {
  QelUdpConnection* connection = UdpConnectionOf(base);
  return QelTransportAddressConstructFromSocketAddress(address, &connection->socket->transport->base,
                                                       &connection->remote) != nullptr;
}

char* ConnectionRemoteAddressStr(QelTransportConnection* base, char* buffer, QelSizeT size) {
  return QelSocketAddressToString(&UdpConnectionOf(base)->remote, buffer, size);
}

const QelTransportConnectionPlugIn kConnectionTable = {
    nullptr,
    nullptr,
    Send,
    SendMsg,
    ConnectionLocalAddress,
    ConnectionRemoteAddress,
    ConnectionRemoteAddressStr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

QelUdpTransport* QelUdpTransportConstruct(QelUdpTransport* transport, QelSocketEngine** engines, QelUint count,
                                          QelAllocator* allocator) {
  if (count == 0 || QelMutexConstruct(&transport->lock) == nullptr) return nullptr;
  if (QelNetworkInterfaceListenerManagerConstruct(&transport->interfaceListeners, allocator) == nullptr) {
    QelMutexDestruct(&transport->lock);
    return nullptr;
  }
  const QelSizeT size = sizeof(QelUdpEngineEntry) * count;
  transport->entries = static_cast<QelUdpEngineEntry*>(QelAllocatorAllocate(allocator, size));
  if (transport->entries == nullptr) {
    QelNetworkInterfaceListenerManagerStop(&transport->interfaceListeners);
    QelNetworkInterfaceListenerManagerDestruct(&transport->interfaceListeners);
    QelMutexDestruct(&transport->lock);
    return nullptr;
  }
  const QelTime now = QelTimeGetCurrentMonotonicTime();
  for (QelUint i = 0; i < count; ++i) {
    QelUdpEngineEntry* entry = transport->entries + i;
    entry->engine = engines[i];
    entry->socketCount = 0;
    entry->packetCount = 0;
    entry->byteCount = 0;
    entry->lastHalving = now;
    entry->receivingSocket = nullptr;
  }
  transport->base.table = &kTransportTable;
  transport->entryCount = count;
  transport->allocator = allocator;
  return transport;
}

QelUdpTransport* QelUdpTransportConstructSingle(QelUdpTransport* transport, QelSocketEngine* engine,
                                                QelAllocator* allocator) {
  return QelUdpTransportConstruct(transport, &engine, 1, allocator);
}

void QelUdpTransportDestruct(QelUdpTransport* transport) {
  QelNetworkInterfaceListenerManagerStop(&transport->interfaceListeners);
  QelNetworkInterfaceListenerManagerDestruct(&transport->interfaceListeners);
  QelAllocatorDeallocate(transport->allocator, transport->entries, sizeof(QelUdpEngineEntry) * transport->entryCount);
  QelMutexDestruct(&transport->lock);
}

QelTransport* QelUdpTransportGetBase(QelUdpTransport* transport) { return &transport->base; }
