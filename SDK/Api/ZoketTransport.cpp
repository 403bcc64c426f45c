// The transport's construction, destruction and accessors.
#include "Api/Private/ZoketTransportImpl.h"
#include "Api/ZoketClient.h"
#include "Os/QelLog.h"
#include "Os/QelThread.h"

#include <cstdio>

namespace {

constexpr QelInt64 kTransportDiscoverySeconds = 10;

// What construction has built so far, so that a failure undoes exactly that.
struct TransportBuilt {
  QelUint loops = 0;
  bool timers = false, tcp = false, udp = false, tcpRegistered = false, udpRegistered = false;
  bool tls = false, webSocket = false, tlsRegistered = false, webSocketRegistered = false;
  bool caches = false, resolver = false;
};

QelBool TransportCacheConstruct(ZoketTransportCache* cache, QelAllocator* allocator) {
  if (QelMutexConstruct(&cache->lock) == nullptr) return false;
  if (QelOrderedMap_QelString__QelVoidPtrConstruct(&cache->entries, allocator) == nullptr) {
    QelMutexDestruct(&cache->lock);
    return false;
  }
  return true;
}

void TransportCacheDestruct(ZoketTransportImpl* impl, ZoketTransportCache* cache, bool turn) {
  auto* end = QelOrderedMap_QelString__QelVoidPtrEnd(&cache->entries);
  for (auto* node = QelOrderedMap_QelString__QelVoidPtrBegin(&cache->entries); node != end;
       node = QelOrderedMap_QelString__QelVoidPtrNext(node)) {
    auto* entry = static_cast<ZoketTransportCacheEntry*>(node->entry.second);
    ZoketTransportCacheEntryDestroy(impl, entry, turn);
  }
  QelOrderedMap_QelString__QelVoidPtrDestruct(&cache->entries);
  QelMutexDestruct(&cache->lock);
}

void TransportUndo(ZoketTransportImpl* impl, const TransportBuilt& built) {
  QelTransportManager* manager = impl->transportManager;
  if (built.resolver) {
    QelWebProxyResolverDestruct(&impl->resolver);
    ZoketTransportFreeAbandonedDiscoveries(impl, true);
    QelMutexDestruct(&impl->discoveryLock);
  }
  if (built.caches) {
    QelStringDestruct(&impl->webProxyAddress);
    QelStringDestruct(&impl->webProxyUserName);
    QelStringDestruct(&impl->webProxyPassword);
  }
  if (built.webSocketRegistered) QelTransportManagerUnregisterTransport(manager, &impl->webSocketTransport.base);
  if (built.tlsRegistered)
    QelTransportManagerUnregisterTransport(manager, QelCsTlsTransportGetBase(&impl->tlsTransport));
  // Cached transports ride on the shared ones: they go first.
  if (built.caches) {
    TransportCacheDestruct(impl, &impl->turnCache, true);
    TransportCacheDestruct(impl, &impl->webSocketCache, false);
  }
  if (built.webSocket) QelWsTransportDestruct(&impl->webSocketTransport);
  if (built.tls) QelCsTlsTransportDestruct(&impl->tlsTransport);
  if (built.udpRegistered) QelTransportManagerUnregisterTransport(manager, QelUdpTransportGetBase(&impl->udpTransport));
  if (built.tcpRegistered) QelTransportManagerUnregisterTransport(manager, QelTcpTransportGetBase(&impl->tcpTransport));
  if (built.udp) QelUdpTransportDestruct(&impl->udpTransport);
  if (built.tcp) QelTcpTransportDestruct(&impl->tcpTransport);
  if (built.timers) QelTimerManagerDestructThreaded(&impl->timerManager);
  for (QelUint i = built.loops; i > 0; --i) QelSocketTimerLoopDestruct(&impl->loops[i - 1]);
  if (impl->loops != nullptr) {
    QelAllocatorDeallocate(impl->allocator, impl->loops, sizeof(QelSocketTimerLoop) * impl->socketEngineCount);
    QelAllocatorDeallocate(impl->allocator, impl->engines, sizeof(QelSocketEngine*) * impl->socketEngineCount);
  }
}

bool TransportBuildThreads(ZoketTransportImpl* impl, QelUint timerThreadCount, TransportBuilt* built) {
  const QelUint n = impl->socketEngineCount;
  impl->loops = static_cast<QelSocketTimerLoop*>(QelAllocatorAllocate(impl->allocator, sizeof(QelSocketTimerLoop) * n));
  impl->engines = static_cast<QelSocketEngine**>(QelAllocatorAllocate(impl->allocator, sizeof(QelSocketEngine*) * n));
  if (impl->loops == nullptr || impl->engines == nullptr) {
    if (impl->loops != nullptr) QelAllocatorDeallocate(impl->allocator, impl->loops, sizeof(QelSocketTimerLoop) * n);
    if (impl->engines != nullptr) QelAllocatorDeallocate(impl->allocator, impl->engines, sizeof(QelSocketEngine*) * n);
    impl->loops = nullptr;
    impl->engines = nullptr;
    return false;
  }
  for (QelUint i = 0; i < n; ++i) {
    char name[32];
    snprintf(name, sizeof name, "Sockets-%u", i);
    if (QelSocketTimerLoopConstruct(&impl->loops[i], name, QelThreadGetNormalPriority(), impl->allocator) == nullptr)
      return false;
    built->loops = i + 1;
    impl->engines[i] = QelSocketTimerLoopGetSocketEngine(&impl->loops[i]);
  }
  built->timers = QelTimerManagerConstructThreaded(&impl->timerManager, "Timer", QelThreadGetNormalPriority(),
                                                   timerThreadCount, impl->allocator) != nullptr;
  return built->timers;
}

bool TransportBuildTransports(ZoketTransportImpl* impl, TransportBuilt* built) {
  QelTransportManager* manager = impl->transportManager;
  const QelUint n = impl->socketEngineCount;
  if (!(built->tcp = QelTcpTransportConstruct(&impl->tcpTransport, impl->engines, n, impl->allocator) != nullptr))
    return false;
  QelTcpTransportSetReuse(&impl->tcpTransport, true);
  if (!(built->udp = QelUdpTransportConstruct(&impl->udpTransport, impl->engines, n, impl->allocator) != nullptr))
    return false;
  if (!(built->tcpRegistered =
            QelTransportManagerRegisterTransport(manager, QelTcpTransportGetBase(&impl->tcpTransport))))
    return false;
  if (!(built->udpRegistered =
            QelTransportManagerRegisterTransport(manager, QelUdpTransportGetBase(&impl->udpTransport))))
    return false;
  QelTimerManager* timers = QelTimerManagerThreadedGetManager(&impl->timerManager);
  if (!(built->tls =
            QelCsTlsTransportConstruct(&impl->tlsTransport, nullptr, QelTcpTransportGetBase(&impl->tcpTransport),
                                       timers, impl->allocator) != nullptr))
    return false;
  if (!(built->webSocket =
            QelWsTransportConstruct(&impl->webSocketTransport, QelCsTlsTransportGetBase(&impl->tlsTransport), nullptr,
                                    "xmpp", true, impl->allocator) != nullptr))
    return false;
  if (!(built->tlsRegistered =
            QelTransportManagerRegisterTransport(manager, QelCsTlsTransportGetBase(&impl->tlsTransport))))
    return false;
  return built->webSocketRegistered = QelTransportManagerRegisterTransport(manager, &impl->webSocketTransport.base);
}

bool TransportBuildState(ZoketTransportImpl* impl, const QelWebProxySystem* system, TransportBuilt* built) {
  if (!TransportCacheConstruct(&impl->webSocketCache, impl->allocator)) return false;
  if (!TransportCacheConstruct(&impl->turnCache, impl->allocator)) {
    TransportCacheDestruct(impl, &impl->webSocketCache, false);
    return false;
  }
  QelStringConstructDefault(&impl->webProxyAddress, impl->allocator);
  QelStringConstructDefault(&impl->webProxyUserName, impl->allocator);
  QelStringConstructDefault(&impl->webProxyPassword, impl->allocator);
  built->caches = true;
  impl->abandoned = nullptr;
  impl->discoveryTimeout = QelTimeFromSeconds(kTransportDiscoverySeconds);
  if (QelMutexConstruct(&impl->discoveryLock) == nullptr) return false;
  const bool made = system != nullptr ? QelWebProxyResolverConstructWithSystem(&impl->resolver, impl, system,
                                                                               impl->allocator) != nullptr
                                      : QelWebProxyResolverConstruct(&impl->resolver, impl, impl->allocator) != nullptr;
  if (!made) QelMutexDestruct(&impl->discoveryLock);
  return built->resolver = made;
}

bool TransportImplConstruct(ZoketTransportImpl* impl, QelUint engines, QelUint timerThreads,
                            const QelWebProxySystem* system, QelAllocator* allocator) {
  impl->allocator = allocator;
  impl->transportManager = QelTransportManagerGetDefault();
  impl->socketEngineCount = engines;
  impl->loops = nullptr;
  impl->engines = nullptr;
  if (impl->transportManager == nullptr || engines == 0 || timerThreads == 0) return false;
  TransportBuilt built;
  if (!TransportBuildThreads(impl, timerThreads, &built) || !TransportBuildTransports(impl, &built) ||
      !TransportBuildState(impl, system, &built)) {
    TransportUndo(impl, built);
    return false;
  }
  impl->constructed = true;
  return true;
}

// The network and timer threads stop before anything they call into goes:
// a peer's close or a due timer would otherwise run into transports being
// taken apart.
void TransportImplDestruct(ZoketTransportImpl* impl) {
  ZoketTransportStop(impl);
  TransportBuilt all;
  all.loops = impl->socketEngineCount;
  all.timers = all.tcp = all.udp = all.tcpRegistered = all.udpRegistered = true;
  all.tls = all.webSocket = all.tlsRegistered = all.webSocketRegistered = all.caches = all.resolver = true;
  TransportUndo(impl, all);
}

}  // namespace

ZoketTransport* ZoketTransportConstructWithProxySystem(ZoketTransport* transport, QelUint socketEngineCount,
                                                       QelUint timerThreadCount, const QelWebProxySystem* system,
                                                       QelAllocator* allocator) {
  return qel::api::MakeObject<ZoketTransportImpl, TransportImplDestruct>(
      transport, allocator, [&](ZoketTransportImpl* impl, const ZoketTransport*) {
        return TransportImplConstruct(impl, socketEngineCount, timerThreadCount, system, allocator);
      });
}

ZoketTransport* ZoketTransportConstruct(ZoketTransport* transport, QelUint socketEngineCount, QelUint timerThreadCount,
                                        QelAllocator* allocator) {
  return ZoketTransportConstructWithProxySystem(transport, socketEngineCount, timerThreadCount, nullptr, allocator);
}

QelBool ZoketTransportStop(ZoketTransportImpl* transport) {
  for (QelUint i = transport->socketEngineCount; i > 0; --i) QelSocketTimerLoopStop(&transport->loops[i - 1]);
  QelTimerManagerThreadedStop(&transport->timerManager);
  return true;
}

QelTimerManager* ZoketTransportGetTimerManager(ZoketTransportImpl* transport) {
  return QelTimerManagerThreadedGetManager(&transport->timerManager);
}

QelTcpTransport* ZoketTransportGetBaseTransport(ZoketTransportImpl* transport) { return &transport->tcpTransport; }

QelUdpTransport* ZoketTransportGetUdpTransport(ZoketTransportImpl* transport) { return &transport->udpTransport; }

QelCsTlsTransport* ZoketTransportGetTlsTransport(ZoketTransportImpl* transport) { return &transport->tlsTransport; }

QelBool ZoketTransportSetWebProxyAddressCredentials(ZoketTransportImpl* transport, const QelString* address,
                                                    const QelString* userName, const QelString* password) {
  return QelStringAssign(&transport->webProxyAddress, address) != nullptr &&
         QelStringAssign(&transport->webProxyUserName, userName) != nullptr &&
         QelStringAssign(&transport->webProxyPassword, password) != nullptr;
}
