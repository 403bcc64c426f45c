// Web proxies of the transport: discovery within a time limit, and the proxy
// transports that servers are reached through.
#include "Api/Private/ZoketTransportImpl.h"
#include "Api/ZoketClient.h"
#include "Os/QelBinarySemaphore.h"
#include "Os/QelLog.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

// One caller's wait for a look-up. The caller frees it when the look-up
// answered in time; otherwise the transport keeps it until the look-up ends,
// since the resolver's worker still writes to it then.
struct ZoketProxyDiscoveryWait {
  QelBinarySemaphore done;
  std::atomic<bool> finished;
  QelBool found;
  QelWebProxyAddress first;
  QelAllocator* allocator;
  ZoketProxyDiscoveryWait* next;  // in the transport's list of abandoned waits
};

namespace {

void ProxyDiscoveryWaitFree(ZoketProxyDiscoveryWait* wait) {
  if (wait->found) QelWebProxyAddressDestruct(&wait->first);
  QelBinarySemaphoreDestruct(&wait->done);
  QelAllocator* allocator = wait->allocator;
  wait->~ZoketProxyDiscoveryWait();
  QelAllocatorDeallocate(allocator, wait, sizeof *wait);
}

void ProxyDiscoveryAnswered(QelWebProxyResolver*, const QelUri*, const QelVector_QelWebProxyAddress* proxies,
                            void* data) {
  auto* wait = static_cast<ZoketProxyDiscoveryWait*>(data);
  if (QelVector_QelWebProxyAddressSize(proxies) > 0)
    wait->found =
        QelWebProxyAddressConstructCopy(&wait->first, QelVector_QelWebProxyAddressAtConst(proxies, 0)) != nullptr;
  wait->finished.store(true);
  QelBinarySemaphorePost(&wait->done);
}

// "user:password" of the proxy entry, or of the transport's stored
// credentials when the entry names a user without a password; empty without
// a user. False when those stored credentials are missing.
bool ProxyAuthentication(ZoketTransportImpl* transport, const QelWebProxyAddress* entry, QelString* text) {
  const QelString* user = QelWebProxyAddressGetUserName(entry);
  if (user == nullptr) return true;
  const QelString* password = QelWebProxyAddressGetPassword(entry);
  if (password == nullptr) {
    if (QelStringIsEmpty(&transport->webProxyUserName) || QelStringIsEmpty(&transport->webProxyPassword)) {
      QEL_LOG(QEL_LOGLEVEL_Error, ZoketClientGetLogCategory(), "Web Proxy Credentials Missing for: %s, %s",
              QelStringCStr(user), QelStringCStr(QelWebProxyAddressGetAddress(entry)));
      return false;
    }
    user = &transport->webProxyUserName;
    password = &transport->webProxyPassword;
  }
  return QelStringAssign(text, user) != nullptr && QelStringAppendCStr(text, ":") != nullptr &&
         QelStringAppend(text, password) != nullptr;
}

}  // namespace

void ZoketTransportFreeAbandonedDiscoveries(ZoketTransportImpl* transport, QelBool all) {
  qel::MutexLock hold(&transport->discoveryLock);
  ZoketProxyDiscoveryWait** link = &transport->abandoned;
  while (*link != nullptr) {
    ZoketProxyDiscoveryWait* wait = *link;
    if (all || wait->finished.load()) {
      *link = wait->next;
      ProxyDiscoveryWaitFree(wait);
    } else {
      link = &wait->next;
    }
  }
}

void ZoketTransportSetProxyDiscoveryTimeout(ZoketTransportImpl* transport, QelTime timeout) {
  transport->discoveryTimeout = timeout;
}

QelBool ZoketTransportDiscoverWebProxy(ZoketTransportImpl* transport, const QelUri* uri, QelWebProxyAddress* entry,
                                       QelAllocator* allocator) {
  ZoketTransportFreeAbandonedDiscoveries(transport, false);
  void* block = QelAllocatorAllocate(transport->allocator, sizeof(ZoketProxyDiscoveryWait));
  if (block == nullptr) return false;
  auto* wait = new (block) ZoketProxyDiscoveryWait{};
  wait->allocator = transport->allocator;
  if (QelBinarySemaphoreConstruct(&wait->done) == nullptr) {
    wait->~ZoketProxyDiscoveryWait();
    QelAllocatorDeallocate(transport->allocator, block, sizeof *wait);
    return false;
  }
  if (!QelWebProxyResolverDiscover(&transport->resolver, uri, ProxyDiscoveryAnswered, wait)) {
    ProxyDiscoveryWaitFree(wait);
    return false;
  }
  const QelInt category = ZoketClientGetLogCategory();
  QEL_LOG(QEL_LOGLEVEL_Info, category, "Web Proxy Discover in Progress");
  if (!QelBinarySemaphoreWaitTimeout(&wait->done, transport->discoveryTimeout)) {
    // The look-up goes on without us; its answer is dropped.
    QEL_LOG(QEL_LOGLEVEL_Warning, category, "Web Proxy Discover timed out: going on without a proxy");
    qel::MutexLock hold(&transport->discoveryLock);
    wait->next = transport->abandoned;
    transport->abandoned = wait;
    return false;
  }
  QEL_LOG(QEL_LOGLEVEL_Info, category, "Web Proxy Discover Completed");
  bool found = false;
  if (wait->found) {
    const QelWebProxyAddress* first = &wait->first;
    found = QelWebProxyAddressConstruct(entry, QelWebProxyAddressGetAddress(first), QelWebProxyAddressGetPort(first),
                                        QelWebProxyAddressGetUserName(first), QelWebProxyAddressGetPassword(first),
                                        allocator) != nullptr;
    if (found)
      QEL_LOG(QEL_LOGLEVEL_Info, category, "Web Proxy Discover Found Proxy Server at %s:%u",
              QelStringCStr(QelWebProxyAddressGetAddress(entry)), QelWebProxyAddressGetPort(entry));
  }
  ProxyDiscoveryWaitFree(wait);
  return found;
}

QelCsWebProxyTransport* ZoketTransportCreateWebProxyTransport(const char* host, QelUint16 port,
                                                              const char* authentication, QelUint8 useTls,
                                                              QelUint8 tls12Only, QelTransport* base,
                                                              QelAllocator* allocator) {
  char address[300];
  if (snprintf(address, sizeof address, "%s:%d", host, port) >= static_cast<int>(sizeof address)) return nullptr;
  auto* proxy = static_cast<QelCsWebProxyTransport*>(QelAllocatorAllocate(allocator, sizeof(QelCsWebProxyTransport)));
  if (proxy == nullptr) return nullptr;
  if (QelCsWebProxyTransportConstruct(proxy, "WEBPROXY", base, useTls, tls12Only, nullptr, nullptr, address,
                                      authentication, allocator) == nullptr) {
    QelAllocatorDeallocate(allocator, proxy, sizeof *proxy);
    return nullptr;
  }
  return proxy;
}

void ZoketTransportDestroyWebProxyTransport(QelCsWebProxyTransport* transport, QelAllocator* allocator) {
  if (transport == nullptr) return;
  QelCsWebProxyTransportDestruct(transport);
  QelAllocatorDeallocate(allocator, transport, sizeof *transport);
}

ZoketTransportWebProxy* ZoketTransportWebProxyConstruct(ZoketTransportWebProxy* proxy, ZoketTransportImpl* transport,
                                                        const QelUri* uri, QelAllocator* allocator) {
  *proxy = {nullptr, nullptr, allocator};
  QelWebProxyAddress entry;
  if (uri == nullptr || !ZoketTransportDiscoverWebProxy(transport, uri, &entry, allocator)) return proxy;
  QelString authentication;
  QelStringConstructDefault(&authentication, allocator);
  const char* host = QelStringCStr(QelWebProxyAddressGetAddress(&entry));
  bool made = ProxyAuthentication(transport, &entry, &authentication);
  if (made) {
    const QelInt category = ZoketClientGetLogCategory();
    QEL_LOG(QEL_LOGLEVEL_Info, category, "Web Proxy Server: %s", host);
    const char* text = QelStringCStr(&authentication);
    const char* colon = strchr(text, ':');
    QEL_LOG(QEL_LOGLEVEL_Info, category, "Web Proxy Auth: %.*s", static_cast<int>(colon ? colon - text : 0), text);
    proxy->proxyTransport = ZoketTransportCreateWebProxyTransport(
        host, QelWebProxyAddressGetPort(&entry), QelStringIsEmpty(&authentication) ? nullptr : text, 0, 0,
        QelTcpTransportGetBase(&transport->tcpTransport), allocator);
    made = proxy->proxyTransport != nullptr;
  }
  if (made) {
    proxy->tlsTransport = static_cast<QelCsTlsTransport*>(QelAllocatorAllocate(allocator, sizeof(QelCsTlsTransport)));
    made =
        proxy->tlsTransport != nullptr &&
        QelCsTlsTransportConstruct(proxy->tlsTransport, nullptr, QelCsWebProxyTransportGetBase(proxy->proxyTransport),
                                   ZoketTransportGetTimerManager(transport), allocator) != nullptr;
    if (!made) {
      if (proxy->tlsTransport != nullptr)
        QelAllocatorDeallocate(allocator, proxy->tlsTransport, sizeof(QelCsTlsTransport));
      proxy->tlsTransport = nullptr;
      ZoketTransportDestroyWebProxyTransport(proxy->proxyTransport, allocator);
      proxy->proxyTransport = nullptr;
    }
  }
  QelStringDestruct(&authentication);
  QelWebProxyAddressDestruct(&entry);
  return made ? proxy : nullptr;
}

void ZoketTransportWebProxyDestruct(ZoketTransportWebProxy* proxy) {
  if (proxy->tlsTransport != nullptr) {
    QelCsTlsTransportDestruct(proxy->tlsTransport);
    QelAllocatorDeallocate(proxy->allocator, proxy->tlsTransport, sizeof(QelCsTlsTransport));
  }
  ZoketTransportDestroyWebProxyTransport(proxy->proxyTransport, proxy->allocator);
  *proxy = {nullptr, nullptr, proxy->allocator};
}
