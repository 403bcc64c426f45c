// The TURN transports and the addresses they make.
#include "Turn/QelTurnTransport.h"

#include "Net/QelHost.h"
#include "Net/QelTransportCalls.h"
#include "Turn/Private/QelTurnLog.h"
#include "Turn/Private/QelTurnSocket.h"
#include "Turn/QelTurnAddressData.h"
#include "Turn/QelTurnDestination.h"

namespace {

QelTurnTransport* Of(QelTransport* transport) { return reinterpret_cast<QelTurnTransport*>(transport); }

QelBool AttachEmptyData(QelTransport* transport, QelTransportAddress* address) {
  QelAllocator* allocator = Of(transport)->allocator;
  auto* data = static_cast<QelTurnAddressData*>(QelAllocatorAllocate(allocator, sizeof(QelTurnAddressData)));
  if (data == nullptr) return false;
  QelTurnAddressDataConstruct(data, allocator);
  if (!QelTransportAddressSetPlugInData(address, data)) {
    QelTurnAddressDataDestruct(data);
    QelAllocatorDeallocate(allocator, data, sizeof *data);
    return false;
  }
  return true;
}

QelBool InitAddress(QelTransport* transport, QelTransportAddress* address) {
  return AttachEmptyData(transport, address);
}

QelBool ConstructAddressFromSocketAddress(QelTransport* transport, QelTransportAddress* address,
                                          const QelSocketAddress* socketAddress) {
  QelTransportAddressSetSocketAddress(address, socketAddress);
  return QelTransportAddressGetPlugInData(address) != nullptr || AttachEmptyData(transport, address);
}

void DestroyAddressPlugInData(QelTransport* transport, QelTransportAddress*, void* plugInData) {
  auto* data = static_cast<QelTurnAddressData*>(plugInData);
  if (data == nullptr) return;
  QelTurnAddressDataDestruct(data);
  QelAllocatorDeallocate(Of(transport)->allocator, data, sizeof *data);
}

// Data the destination has already goes back through its own transport
// (QelTransportAddressSetPlugInData).
QelBool CopyAddressPlugInData(QelTransport* transport, QelTransportAddress* destination, const QelTransportAddress*,
                              const void* sourcePlugInData) {
  if (sourcePlugInData == nullptr) return true;
  QelAllocator* allocator = Of(transport)->allocator;
  auto* data = static_cast<QelTurnAddressData*>(QelAllocatorAllocate(allocator, sizeof(QelTurnAddressData)));
  if (data == nullptr) return false;
  if (QelTurnAddressDataConstructCopy(data, static_cast<const QelTurnAddressData*>(sourcePlugInData)) == nullptr) {
    QelAllocatorDeallocate(allocator, data, sizeof *data);
    return false;
  }
  return QelTransportAddressSetPlugInData(destination, data);
}

const char* GetUdpAddressType(QelTransport*) { return "UDP"; }
const char* GetTcpAddressType(QelTransport*) { return "TCP"; }
const char* GetPlugInName(QelTransport* transport) { return QelStringCStr(&Of(transport)->name); }
QelBool No(QelTransport*) { return false; }
QelBool Yes(QelTransport*) { return true; }

QelTransportSocketBase* CreateSocket(QelTransport* transport, const QelTransportAddress* local, QelInt* status) {
  return qel::turn::CreateSocket(Of(transport), local, false, nullptr, status);
}

QelBool CreateSocketPair(QelTransport* transport, const QelTransportAddress* first, const QelTransportAddress* second,
                         QelTransportSocketBase** socket1, QelTransportSocketBase** socket2, QelInt* status1,
                         QelInt* status2) {
  return qel::turn::CreateSocketPair(Of(transport), first, second, socket1, socket2, status1, status2);
}

void DestroySocket(QelTransport*, QelTransportSocketBase* socket) { qel::turn::DestroySocket(socket); }

const QelTransportPlugIn kUdpTable = {CreateSocket,
                                      CreateSocketPair,
                                      DestroySocket,
                                      InitAddress,
                                      ConstructAddressFromSocketAddress,
                                      QelTurnUdpTransportConstructAddressFromString,
                                      CopyAddressPlugInData,
                                      DestroyAddressPlugInData,
                                      nullptr,
                                      GetUdpAddressType,
                                      GetPlugInName,
                                      No,
                                      Yes,
                                      Yes,
                                      Yes};

const QelTransportPlugIn kTcpTable = {CreateSocket,
                                      nullptr,
                                      DestroySocket,
                                      InitAddress,
                                      ConstructAddressFromSocketAddress,
                                      QelTurnTcpTransportConstructAddressFromString,
                                      CopyAddressPlugInData,
                                      DestroyAddressPlugInData,
                                      nullptr,
                                      GetTcpAddressType,
                                      GetPlugInName,
                                      No,
                                      Yes,
                                      Yes,
                                      Yes};

QelTurnTransport* Construct(QelTurnTransport* transport, const QelTransportPlugIn* table, const char* kind,
                            QelTransport* baseTransport, const QelTransportAddress* localAddress,
                            const QelTransportAddress* serverAddress, const char* userName, const char* password,
                            QelTimerManager* timerManager, QelAllocator* allocator) {
  transport->base.table = table;
  transport->baseTransport = baseTransport;
  transport->timerManager = timerManager;
  transport->allocator = allocator;
  if (QelStringConstructFormat(&transport->name, allocator, "TURN %s/%s", kind,
                               QelTransportGetPlugInName(baseTransport)) == nullptr)
    return nullptr;
  const QelBool local = localAddress != nullptr
                            ? QelTransportAddressConstructCopy(&transport->defaultLocalAddress, localAddress) != nullptr
                            : QelTransportAddressConstructTurnDefaultLocalAddr(&transport->defaultLocalAddress,
                                                                               baseTransport, serverAddress) != nullptr;
  if (!local) {
    QelStringDestruct(&transport->name);
    return nullptr;
  }
  transport->destination = QelTurnDestination{};
  if (QelTurnDestinationConstruct(&transport->destination, serverAddress, allocator) == nullptr ||
      (userName != nullptr && password != nullptr &&
       !QelTurnDestinationSetCredentials(&transport->destination, userName, password))) {
    if (transport->destination.object != nullptr) QelSharedPtr_QelTurnDestinationImplDestruct(&transport->destination);
    QelTransportAddressDestruct(&transport->defaultLocalAddress);
    QelStringDestruct(&transport->name);
    return nullptr;
  }
  return transport;
}

void Destruct(QelTurnTransport* transport) {
  QelSharedPtr_QelTurnDestinationImplDestruct(&transport->destination);
  QelTransportAddressDestruct(&transport->defaultLocalAddress);
  QelStringDestruct(&transport->name);
}

}  // namespace

QelTurnAddressData* QelTurnAddressGetData(const QelTransportAddress* address) {
  if (address->plugIn == nullptr || (address->plugIn->table != &kUdpTable && address->plugIn->table != &kTcpTable))
    return nullptr;
  return static_cast<QelTurnAddressData*>(QelTransportAddressGetPlugInData(address));
}

namespace {

QelBool ConstructAddressFromString(QelTransport* transport, QelTransportAddress* address, const char* text,
                                   QelSizeT length) {
  QelString copy;
  if (QelStringConstructCStrLen(&copy, text, length, Of(transport)->allocator) == nullptr) return false;
  QelHost host;
  QelInt status = 0;
  const QelBool resolved =
      QelHostConstructFromAddressString(&host, QelStringCStr(&copy), Of(transport)->allocator, &status) != nullptr;
  if (!resolved || host.addresses.begin == host.addresses.end) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Error, "Error resolving TURN server address %s: %s", QelStringCStr(&copy),
                 QelHostStatusToString(resolved ? QEL_HOSTSTATUS_NoAddresses : status));
    if (resolved) QelHostDestruct(&host);
    QelStringDestruct(&copy);
    return false;
  }
  QelTransportAddressSetSocketAddress(address, host.addresses.begin);
  QelHostDestruct(&host);
  QelStringDestruct(&copy);
  return QelTransportAddressGetPlugInData(address) != nullptr || AttachEmptyData(transport, address);
}

}  // namespace

QelBool QelTurnUdpTransportConstructAddressFromString(QelTransport* transport, QelTransportAddress* address,
                                                      const char* text, QelSizeT length) {
  return ConstructAddressFromString(transport, address, text, length);
}

QelBool QelTurnTcpTransportConstructAddressFromString(QelTransport* transport, QelTransportAddress* address,
                                                      const char* text, QelSizeT length) {
  return ConstructAddressFromString(transport, address, text, length);
}

QelTransportAddress* QelTransportAddressConstructTurnDefaultLocalAddr(QelTransportAddress* address,
                                                                      QelTransport* baseTransport,
                                                                      const QelTransportAddress* destination) {
  if (!QelTransportIsDatagram(baseTransport)) {
    if (QelTransportAddressConstruct(address, baseTransport) == nullptr) return nullptr;
    QelTransportAddressSetType(address, 1);
    return address;
  }
  const QelSocketAddress* server = QelTransportAddressGetSocketAddress(destination);
  if (server == nullptr) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Error,
                 "Unable to construct TURN default local address for connectionless transport %s: dest address does "
                 "not have socket address",
                 QelTransportGetPlugInName(baseTransport));
    return nullptr;
  }
  const QelUint family = server->address.family;
  if (family != QEL_ADDRESSFAMILY_IPv4 && family != QEL_ADDRESSFAMILY_IPv6) {
    QEL_TURN_LOG(QEL_LOGLEVEL_Error,
                 "Unable to construct TURN default local address for connectionless transport %s: dest address's "
                 "socket address has unknown address family %d",
                 QelTransportGetPlugInName(baseTransport), static_cast<int>(family));
    return nullptr;
  }
  QelSocketAddress wildcard{};
  wildcard.address.family = family;
  return QelTransportAddressConstructFromSocketAddress(address, baseTransport, &wildcard);
}

QelTurnUdpTransport* QelTurnUdpTransportConstruct(QelTurnUdpTransport* transport, QelTransport* baseTransport,
                                                  const QelTransportAddress* localAddress,
                                                  const QelTransportAddress* serverAddress, const char* userName,
                                                  const char* password, QelTimerManager* timerManager,
                                                  QelAllocator* allocator) {
  return Construct(transport, &kUdpTable, "UDP", baseTransport, localAddress, serverAddress, userName, password,
                   timerManager, allocator);
}

QelTurnTcpTransport* QelTurnTcpTransportConstruct(QelTurnTcpTransport* transport, QelTransport* baseTransport,
                                                  const QelTransportAddress* localAddress,
                                                  const QelTransportAddress* serverAddress, const char* userName,
                                                  const char* password, QelTimerManager* timerManager,
                                                  QelAllocator* allocator) {
  return Construct(transport, &kTcpTable, "TCP", baseTransport, localAddress, serverAddress, userName, password,
                   timerManager, allocator);
}

void QelTurnUdpTransportDestruct(QelTurnUdpTransport* transport) { Destruct(transport); }
void QelTurnTcpTransportDestruct(QelTurnTcpTransport* transport) { Destruct(transport); }
QelTransport* QelTurnUdpTransportGetBase(QelTurnUdpTransport* transport) { return &transport->base; }
QelTransport* QelTurnTcpTransportGetBase(QelTurnTcpTransport* transport) { return &transport->base; }
QelBool QelTurnTransportIsTcp(const QelTurnTransport* transport) { return transport->base.table == &kTcpTable; }
