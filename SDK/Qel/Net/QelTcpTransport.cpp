#include "Net/QelTcpTransport.h"

#include "Net/Private/QelIpTransportAddresses.h"
#include "Net/Private/QelNetLog.h"
#include "Net/Private/QelReceiverSlot.h"
#include "Net/Private/QelSocketListening.h"
#include "Net/Private/QelTcpTransportPrivate.h"
#include "Net/QelIpAddress.h"
#include "Os/QelAllocator.h"
#include "Os/QelRandom.h"
#include "Os/QelTimeInline.h"

namespace {

constexpr QelTime kTcpTransportHalvingPeriod = 5000000000;
// Further fixed ports tried after a random listening port was taken.
constexpr QelUint kMaxPortRetries = 64;

QelTcpTransport* TcpTransportOf(QelTransport* transport) { return reinterpret_cast<QelTcpTransport*>(transport); }
QelTcpSocket* TcpSocketOf(QelTransportSocketBase* socket) { return reinterpret_cast<QelTcpSocket*>(socket); }
using qel::net::TcpAllocate;
using qel::net::TcpFree;
constexpr QelInt kTcpTransportLocalAddressLost = QEL_SOCKETSTATUS_NetworkDown;

void Age(QelTcpEngineEntry* entry, QelTime now) {
  if (now <= entry->lastHalving) return;
  const QelTime periods = (now - entry->lastHalving) / kTcpTransportHalvingPeriod;
  entry->lastHalving += periods * kTcpTransportHalvingPeriod;
  entry->packetCount = periods >= 32 ? 0 : entry->packetCount >> periods;
  entry->byteCount = periods >= 32 ? 0 : entry->byteCount >> periods;
}

extern const QelTransportSocketPlugIn kTcpTransportSocketTable;

// One listening try; status of the socket layer. A listening socket never
// shares its port, so the transport's reuse flag plays no part.
QelInt ListenOnce(QelSocket* listening, const QelSocketAddress* address, QelUint port) {
  QelSocketAddress local = *address;
  local.port = static_cast<QelUint16>(port);
  return qel::net::OpenTcpListening(listening, &local);
}

// The address's own port; else the single port of the range; else the
// system's choice for the whole range; else a random port of the range and,
// when it is taken, the following ones.
QelInt OpenListening(QelTcpSocket* socket, const QelTransportAddress* local, const QelSocketAddress* address) {
  const QelUint low = QelTransportAddressGetMinPort(local);
  const QelUint high = QelTransportAddressGetMaxPort(local);
  if (address->port != 0) return ListenOnce(&socket->listening, address, address->port);
  if (low == high) return ListenOnce(&socket->listening, address, low);
  if (low == 0 && high == 65535) return ListenOnce(&socket->listening, address, 0);
  QelUint16 r = 0;
  if (!QelRandomGetBytes(&r, sizeof r)) {
    QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory, "Unable to get random local port");
    return QEL_SOCKETSTATUS_MiscError;
  }
  const QelUint first = low == 0 ? 1 : low;
  const QelUint span = high >= first ? high - first + 1 : 1;
  QelUint port = first + r % span;
  QelInt status = ListenOnce(&socket->listening, address, port);
  const QelUint retries = span - 1 < kMaxPortRetries ? span - 1 : kMaxPortRetries;
  for (QelUint i = 0; i < retries && status != QEL_SOCKETSTATUS_Ok; ++i) {
    port = port >= high ? first : port + 1;
    status = ListenOnce(&socket->listening, address, port);
  }
  return status;
}

// A bound socket's address went away, on the interface manager's thread.
void TcpTransportLocalAddressLost(QelNetworkInterfaceListener**, QelNetworkInterfaceListenerManager*, void* data) {
  QelTcpSocket* socket = static_cast<QelTcpSocket*>(data);
  QelTransportReceiver* receiver = qel::net::LoadReceiver(socket->receiver);
  if (receiver != nullptr && receiver->table->SocketClosed != nullptr) {
    receiver->table->SocketClosed(receiver, &socket->base, kTcpTransportLocalAddressLost);
  }
}

bool WatchesLocalAddress(const QelTcpSocket* socket) {
  return socket->bound && !QelIpAddressIsUnspecified(&socket->localAddress.address);
}

QelTransportSocketBase* TcpTransportCreateSocket(QelTransport* base, const QelTransportAddress* local, QelInt* status) {
  QelTcpTransport* transport = TcpTransportOf(base);
  QelTcpSocket* socket = TcpAllocate<QelTcpSocket>(transport->allocator);
  if (socket == nullptr || QelTransportSocketBaseConstruct(&socket->base, &kTcpTransportSocketTable) == nullptr) {
    if (socket != nullptr) TcpFree(transport->allocator, socket);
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
    if (QelNetworkInterfaceListenerConstruct(&socket->interfaceListener, &transport->interfaceListeners,
                                             TcpTransportLocalAddressLost, socket, transport->allocator) == nullptr) {
      QelTransportSocketBaseDestruct(&socket->base);
      TcpFree(transport->allocator, socket);
      *status = QEL_SOCKETSTATUS_NotEnoughMemory;
      return nullptr;
    }
  }
  if (!socket->clientOnly) {
    *status = OpenListening(socket, local, address);
    if (*status != QEL_SOCKETSTATUS_Ok) {
      if (socket->bound) QelNetworkInterfaceListenerDestruct(&socket->interfaceListener);
      QelTransportSocketBaseDestruct(&socket->base);
      TcpFree(transport->allocator, socket);
      return nullptr;
    }
    QelSocketListenerConstruct(&socket->acceptListener, &socket->listening);
    QelSocketListenerSetCallback(&socket->acceptListener, qel::net::TcpAccept, QEL_SOCKETCONDITION_Accepting, socket);
  }
  socket->entry = qel::net::TcpPickEngine(transport);
  qel::net::TcpCount(transport, &socket->entry->listenerCount, 1);
  *status = QEL_SOCKETSTATUS_Ok;
  return &socket->base;
}

void TcpTransportDestroySocket(QelTransport*, QelTransportSocketBase* base) {
  QelTcpSocket* socket = TcpSocketOf(base);
  qel::net::TcpCount(socket->transport, &socket->entry->listenerCount, -1);
  if (!socket->clientOnly) {
    QelSocketEngineRemoveListener(socket->entry->engine, &socket->acceptListener);
    QelSocketListenerDestruct(&socket->acceptListener);
    QelSocketDestruct(&socket->listening);
  }
  if (socket->bound) QelNetworkInterfaceListenerDestruct(&socket->interfaceListener);
  QelTransportSocketBaseDestruct(&socket->base);
  TcpFree(socket->transport->allocator, socket);
}

QelBool TcpAddressFromString(QelTransport* base, QelTransportAddress* address, const char* text, QelSizeT) {
  return qel::net::IpTransportAddressFromString(base, address, text, TcpTransportOf(base)->allocator);
}

const char* TcpTransportAddressType(QelTransport*) { return "TCP"; }
QelBool TcpTransportYes(QelTransport*) { return true; }
QelBool TcpTransportNo(QelTransport*) { return false; }

const QelTransportPlugIn kTcpTransportTransportTable = {
    TcpTransportCreateSocket,
    nullptr,
    TcpTransportDestroySocket,
    qel::net::IpTransportInitAddress,
    qel::net::IpTransportMakeAddress,
    TcpAddressFromString,
    nullptr,
    nullptr,
    nullptr,
    TcpTransportAddressType,
    TcpTransportAddressType,
    TcpTransportYes,
    TcpTransportNo,
    TcpTransportNo,
    TcpTransportNo,
};

QelBool TcpTransportStartAsync(QelTransportSocketBase* base, QelTransportReceiver* receiver, QelInt* state,
                               QelInt* status) {
  QelTcpSocket* socket = TcpSocketOf(base);
  qel::net::StoreReceiver(socket->receiver, receiver);
  if ((!WatchesLocalAddress(socket) ||
       QelNetworkInterfaceListenerStart(&socket->interfaceListener, &socket->localAddress)) &&
      (socket->clientOnly || QelSocketEngineAddListener(socket->entry->engine, &socket->acceptListener))) {
    *state = 1;
    *status = QEL_SOCKETSTATUS_Ok;
    return true;
  }
  if (socket->bound) QelNetworkInterfaceListenerStop(&socket->interfaceListener);
  qel::net::StoreReceiver(socket->receiver, nullptr);
  *status = QEL_SOCKETSTATUS_MiscError;
  return false;
}

QelBool TcpTransportStop(QelTransportSocketBase* base) {
  QelTcpSocket* socket = TcpSocketOf(base);
  if (socket->bound) QelNetworkInterfaceListenerStop(&socket->interfaceListener);
  if (!socket->clientOnly) QelSocketEngineRemoveListener(socket->entry->engine, &socket->acceptListener);
  qel::net::StoreReceiver(socket->receiver, nullptr);
  return true;
}

QelBool SocketLocalAddress(QelTransportSocketBase* base, QelTransportAddress* address) {
  QelTcpSocket* socket = TcpSocketOf(base);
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

QelBool TcpSocketGetPrecedence(QelTransportSocketBase* base, QelInt* value) {
  QelTcpSocket* socket = TcpSocketOf(base);
  if (socket->precedence != -1) {
    *value = socket->precedence;
    return true;
  }
  return !socket->clientOnly && QelSocketGetPrecedence(&socket->listening, value) == QEL_SOCKETSTATUS_Ok;
}

QelBool TcpSocketSetPrecedence(QelTransportSocketBase* base, QelInt value) {
  QelTcpSocket* socket = TcpSocketOf(base);
  if (!socket->clientOnly && QelSocketSetPrecedence(&socket->listening, value) != QEL_SOCKETSTATUS_Ok) return false;
  socket->precedence = value;
  return true;
}

QelBool MatchesAddress(QelTransportSocketBase* base, const QelTransportAddress* address) {
  QelTcpSocket* socket = TcpSocketOf(base);
  if (!socket->bound) return true;
  const QelSocketAddress* other = QelTransportAddressGetSocketAddress(address);
  return other != nullptr && other->address.family == socket->localAddress.address.family;
}

const QelTransportSocketPlugIn kTcpTransportSocketTable = {
    nullptr,
    TcpTransportStartAsync,
    TcpTransportStop,
    QelTcpSocketCreateConnection,
    QelTcpSocketDestroyConnection,
    SocketLocalAddress,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    TcpSocketGetPrecedence,
    TcpSocketSetPrecedence,
    MatchesAddress,
};

}  // namespace

namespace qel::net {

QelTcpEngineEntry* TcpPickEngine(QelTcpTransport* transport) {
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

void TcpCount(QelTcpTransport* transport, QelInt* counter, QelInt delta) {
  qel::MutexLock lock(&transport->lock);
  *counter += delta;
}

void TcpCountTraffic(QelTcpTransport* transport, QelTcpEngineEntry* entry, QelSizeT bytes) {
  const QelTime now = QelTimeGetCurrentMonotonicTime();
  qel::MutexLock lock(&transport->lock);
  Age(entry, now);
  ++entry->packetCount;
  entry->byteCount += static_cast<QelUint>(bytes);
}

}  // namespace qel::net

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
  if (QelConditionConstruct(&transport->drained, &transport->lock) == nullptr) {
    QelMutexDestruct(&transport->lock);
    QelAllocatorDeallocate(allocator, transport->entries, size);
    return nullptr;
  }
  transport->destroyedLive = 0;
  transport->closing = false;
  QelList_QelTcpConnectionPtrConstruct(&transport->destroyedConnections, allocator);
  QelNetworkInterfaceListenerManagerConstruct(&transport->interfaceListeners, allocator);
  const QelTime now = QelTimeGetCurrentMonotonicTime();
  for (QelUint i = 0; i < count; ++i) transport->entries[i] = QelTcpEngineEntry{engines[i], 0, 0, 0, 0, now};
  transport->base.table = &kTcpTransportTransportTable;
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
  QelNetworkInterfaceListenerManagerStop(&transport->interfaceListeners);
  {
    qel::MutexLock lock(&transport->lock);
    transport->closing = true;
  }
  QelTcpTransportExpireConnections(transport, true);
  {
    // A peer's close that came meanwhile lets its network thread free the
    // connection, which uses the transport until the very end.
    qel::MutexLock lock(&transport->lock);
    while (transport->destroyedLive > 0) QelConditionWait(&transport->drained);
  }
  QelNetworkInterfaceListenerManagerDestruct(&transport->interfaceListeners);
  QelList_QelTcpConnectionPtrDestruct(&transport->destroyedConnections);
  QelConditionDestruct(&transport->drained);
  QelMutexDestruct(&transport->lock);
  QelAllocatorDeallocate(transport->allocator, transport->entries, sizeof(QelTcpEngineEntry) * transport->entryCount);
}

QelTransport* QelTcpTransportGetBase(QelTcpTransport* transport) { return &transport->base; }
void QelTcpTransportSetReuse(QelTcpTransport* transport, QelBool reuse) { transport->reuse = reuse; }
void QelTcpTransportSetMaxSendBuffer(QelTcpTransport* transport, QelUint bytes) { transport->maxSendBuffer = bytes; }
