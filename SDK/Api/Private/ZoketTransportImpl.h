// The transport's record, for its own sources and their tests.
#pragma once

#include "Api/ZoketTransport.h"
#include "Net/QelSocketTimerLoop.h"
#include "Net/QelTransportManager.h"
#include "Os/QelMutex.h"
#include "Os/QelOrderedStringMap.h"
#include "WebProxy/QelWebProxyResolver.h"

// A cache entry: the transport made for a server and the proxy it rides on.
struct ZoketTransportCacheEntry {
  QelTransport* transport;  // a QelWsTransport or a QelTurnUdpTransport
  ZoketTransportWebProxy proxy;
};

// One server cache: its own lock and text -> ZoketTransportCacheEntry*.
struct ZoketTransportCache {
  QelMutex lock;
  QelOrderedMap_QelString__QelVoidPtr entries;
};

struct ZoketProxyDiscoveryWait;

struct ZoketTransportImpl {
  QelBool constructed;
  QelAllocator* allocator;
  QelTransportManager* transportManager;
  QelUint socketEngineCount;
  QelSocketTimerLoop* loops;
  QelSocketEngine** engines;
  QelTimerManagerThreaded timerManager;
  QelTcpTransport tcpTransport;
  QelUdpTransport udpTransport;
  QelCsTlsTransport tlsTransport;
  QelWsTransport webSocketTransport;
  ZoketTransportCache webSocketCache;
  ZoketTransportCache turnCache;
  QelString webProxyAddress;
  QelString webProxyUserName;
  QelString webProxyPassword;
  // Proxy discovery: one resolver for the transport's life, so that a look-up
  // that outlives its caller's wait still has its worker; the waits that
  // timed out stay here until their look-up ends or the transport goes.
  QelWebProxyResolver resolver;
  QelMutex discoveryLock;  // guards abandoned
  ZoketProxyDiscoveryWait* abandoned;
  QelTime discoveryTimeout;
};

// The transport's construction over another source of proxy settings (tests).
ZoketTransport* ZoketTransportConstructWithProxySystem(ZoketTransport* transport, QelUint socketEngineCount,
                                                       QelUint timerThreadCount, const QelWebProxySystem* system,
                                                       QelAllocator* allocator);
// Frees the waits whose look-up ended; all of them once the resolver is gone.
void ZoketTransportFreeAbandonedDiscoveries(ZoketTransportImpl* transport, QelBool all);
// Destroys a cache entry's transport, then its proxy, then the entry.
void ZoketTransportCacheEntryDestroy(ZoketTransportImpl* transport, ZoketTransportCacheEntry* entry, QelBool turn);
