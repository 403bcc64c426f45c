// The transport's server caches: one WebSocket transport per XMPP server and
// one TURN transport per TURN server, each with the proxy it rides on. An
// entry is built outside the cache's lock (proxy discovery may take long)
// and inserted under it; when another thread inserted the same server in the
// meantime, the late one's entry is destroyed and the cached one stays.
#include "Api/Private/ZoketTransportImpl.h"
#include "Api/ZoketClient.h"
#include "Os/QelLog.h"

#include <cstring>

namespace {

void TransportCacheEntryFree(ZoketTransportImpl* transport, ZoketTransportCacheEntry* entry) {
  QelAllocatorDeallocate(transport->allocator, entry, sizeof *entry);
}

// Inserts or drops the new entry; true when the cache holds the server.
bool TransportCacheInsert(ZoketTransportImpl* transport, ZoketTransportCache* cache, const char* key,
                          ZoketTransportCacheEntry* entry, bool turn) {
  QelPair_QelString__QelVoidPtr pair;
  if (QelStringConstructCStr(&pair.first, key, transport->allocator) == nullptr) {
    ZoketTransportCacheEntryDestroy(transport, entry, turn);
    return false;
  }
  pair.second = entry;
  bool inserted, held;
  {
    qel::MutexLock hold(&cache->lock);
    auto result = QelOrderedMap_QelString__QelVoidPtrInsert(&cache->entries, &pair);
    inserted = result.second;
    held = result.first != QelOrderedMap_QelString__QelVoidPtrEnd(&cache->entries);
  }
  QelStringDestruct(&pair.first);
  if (!inserted) ZoketTransportCacheEntryDestroy(transport, entry, turn);
  return held;
}

QelTransport* TransportCacheFind(ZoketTransportCache* cache, const char* key, QelAllocator* allocator) {
  QelString text;
  if (QelStringConstructCStr(&text, key, allocator) == nullptr) return nullptr;
  QelTransport* found = nullptr;
  {
    qel::MutexLock hold(&cache->lock);
    auto* node = QelOrderedMap_QelString__QelVoidPtrFind(&cache->entries, &text);
    if (node != QelOrderedMap_QelString__QelVoidPtrEnd(&cache->entries))
      found = static_cast<ZoketTransportCacheEntry*>(node->entry.second)->transport;
  }
  QelStringDestruct(&text);
  return found;
}

// "https://" host [":" port], as a URI; false when it cannot be built.
bool TransportHttpsUri(QelUri* https, const QelUri* server, bool withPort, QelAllocator* allocator) {
  return QelUriConstruct(https, "https", nullptr, QelStringCStr(&server->host), withPort ? server->port : 0, nullptr,
                         nullptr, nullptr, nullptr, allocator) != nullptr;
}

ZoketTransportCacheEntry* TransportCacheEntryMake(ZoketTransportImpl* transport) {
  auto* entry = static_cast<ZoketTransportCacheEntry*>(
      QelAllocatorAllocate(transport->allocator, sizeof(ZoketTransportCacheEntry)));
  if (entry != nullptr) *entry = {nullptr, {nullptr, nullptr, transport->allocator}};
  return entry;
}

// The proxy for `server` (discovered when `discover`), into the entry.
bool TransportCacheEntryProxy(ZoketTransportImpl* transport, ZoketTransportCacheEntry* entry, const QelUri* server,
                              bool withPort, bool discover) {
  if (!discover) return true;
  QelUri https;
  if (!TransportHttpsUri(&https, server, withPort, transport->allocator)) return false;
  const bool made = ZoketTransportWebProxyConstruct(&entry->proxy, transport, &https, transport->allocator) != nullptr;
  QelUriDestruct(&https);
  return made;
}

// A "turn:host:port?..." address as a URI with an authority.
bool TransportTurnUri(QelUri* uri, const char* address, QelAllocator* allocator) {
  const char* colon = strchr(address, ':');
  if (colon == nullptr || colon[1] == '/') return QelUriConstructCStr(uri, address, allocator) != nullptr;
  QelString text;
  if (QelStringConstructCStrLen(&text, address, static_cast<QelSizeT>(colon - address + 1), allocator) == nullptr)
    return false;
  const bool made = QelStringAppendCStr(&text, "//") != nullptr && QelStringAppendCStr(&text, colon + 1) != nullptr &&
                    QelUriConstructCStr(uri, QelStringCStr(&text), allocator) != nullptr;
  QelStringDestruct(&text);
  return made && !QelStringIsEmpty(&uri->host);
}

}  // namespace

void ZoketTransportCacheEntryDestroy(ZoketTransportImpl* transport, ZoketTransportCacheEntry* entry, QelBool turn) {
  if (entry->transport != nullptr) {
    if (turn) {
      ZoketTransportDestroyTurnTransport(transport, reinterpret_cast<QelTurnUdpTransport*>(entry->transport));
    } else {
      auto* webSocket = reinterpret_cast<QelWsTransport*>(entry->transport);
      QelWsTransportDestruct(webSocket);
      QelAllocatorDeallocate(transport->allocator, webSocket, sizeof *webSocket);
    }
  }
  ZoketTransportWebProxyDestruct(&entry->proxy);
  TransportCacheEntryFree(transport, entry);
}

QelBool ZoketTransportAddWebSocketServer(ZoketTransportImpl* transport, const QelUri* server) {
  const char* key = QelUriGetCStr(server);
  if (TransportCacheFind(&transport->webSocketCache, key, transport->allocator) != nullptr) return true;
  ZoketTransportCacheEntry* entry = TransportCacheEntryMake(transport);
  if (entry == nullptr) return false;
  if (!TransportCacheEntryProxy(transport, entry, server, server->port != 0, true)) {
    TransportCacheEntryFree(transport, entry);
    return false;
  }
  QelTransport* base = entry->proxy.tlsTransport != nullptr ? QelCsTlsTransportGetBase(entry->proxy.tlsTransport)
                       : strcmp(QelStringCStr(&server->scheme), "ws") == 0
                           ? QelTcpTransportGetBase(&transport->tcpTransport)
                           : QelCsTlsTransportGetBase(&transport->tlsTransport);
  auto* webSocket = static_cast<QelWsTransport*>(QelAllocatorAllocate(transport->allocator, sizeof(QelWsTransport)));
  if (webSocket != nullptr &&
      QelWsTransportConstruct(webSocket, base, nullptr, "xmpp", true, transport->allocator) == nullptr) {
    QelAllocatorDeallocate(transport->allocator, webSocket, sizeof *webSocket);
    webSocket = nullptr;
  }
  if (webSocket == nullptr) {
    ZoketTransportCacheEntryDestroy(transport, entry, false);
    return false;
  }
  entry->transport = &webSocket->base;
  return TransportCacheInsert(transport, &transport->webSocketCache, key, entry, false);
}

QelWsTransport* ZoketTransportGetWebSocketTransport(ZoketTransportImpl* transport, const QelUri* server) {
  return reinterpret_cast<QelWsTransport*>(
      TransportCacheFind(&transport->webSocketCache, QelUriGetCStr(server), transport->allocator));
}

QelBool ZoketTransportAddTurnServer(ZoketTransportImpl* transport, const char* turnAddress) {
  if (TransportCacheFind(&transport->turnCache, turnAddress, transport->allocator) != nullptr) return true;
  QelUri uri;
  if (!TransportTurnUri(&uri, turnAddress, transport->allocator)) return false;
  const char* kind = QelUriGetQueryParameterCStr(&uri, "transport");
  const bool udp = kind != nullptr && strcmp(kind, "udp") == 0;
  ZoketTransportCacheEntry* entry = TransportCacheEntryMake(transport);
  bool held = false;
  if (entry != nullptr && TransportCacheEntryProxy(transport, entry, &uri, false, !udp)) {
    QelTransport* base =
        entry->proxy.tlsTransport != nullptr ? QelCsTlsTransportGetBase(entry->proxy.tlsTransport) : nullptr;
    QelTurnUdpTransport* turn = ZoketTransportCreateTurnTransport(transport, &uri, base);
    if (turn != nullptr) {
      entry->transport = QelTurnUdpTransportGetBase(turn);
      held = TransportCacheInsert(transport, &transport->turnCache, turnAddress, entry, true);
    } else {
      ZoketTransportCacheEntryDestroy(transport, entry, true);
    }
  } else if (entry != nullptr) {
    TransportCacheEntryFree(transport, entry);
  }
  QelUriDestruct(&uri);
  return held;
}

QelTransport* ZoketTransportGetTurnTransport(ZoketTransportImpl* transport, const char* turnAddress) {
  return TransportCacheFind(&transport->turnCache, turnAddress, transport->allocator);
}

QelTurnUdpTransport* ZoketTransportCreateTurnTransport(ZoketTransportImpl* transport, const QelUri* uri,
                                                       QelTransport* base) {
  if (base == nullptr) {
    const char* kind = QelUriGetQueryParameterCStr(uri, "transport");
    base = strcmp(QelStringCStr(&uri->scheme), "turns") == 0 ? QelCsTlsTransportGetBase(&transport->tlsTransport)
           : kind != nullptr && strcmp(kind, "tcp") == 0     ? QelTcpTransportGetBase(&transport->tcpTransport)
                                                             : QelUdpTransportGetBase(&transport->udpTransport);
  }
  char hostPort[300];
  const int length = snprintf(hostPort, sizeof hostPort, "%s:%u", QelStringCStr(&uri->host), uri->port);
  QelTransportAddress server;
  if (length >= static_cast<int>(sizeof hostPort) ||
      QelTransportAddressConstructFromString(&server, base, hostPort, static_cast<QelSizeT>(length)) == nullptr) {
    QEL_LOG(QEL_LOGLEVEL_Error, ZoketClientGetLogCategory(),
            "ZoketTransportCreateTurnTransport failed to created transport address for %s", QelStringCStr(&uri->host));
    return nullptr;
  }
  auto* turn =
      static_cast<QelTurnUdpTransport*>(QelAllocatorAllocate(transport->allocator, sizeof(QelTurnUdpTransport)));
  if (turn != nullptr &&
      QelTurnUdpTransportConstruct(turn, base, nullptr, &server, nullptr, nullptr,
                                   ZoketTransportGetTimerManager(transport), transport->allocator) == nullptr) {
    QelAllocatorDeallocate(transport->allocator, turn, sizeof *turn);
    turn = nullptr;
  }
  QelTransportAddressDestruct(&server);
  return turn;
}

void ZoketTransportDestroyTurnTransport(ZoketTransportImpl* transport, QelTurnUdpTransport* turn) {
  QelTurnUdpTransportDestruct(turn);
  QelAllocatorDeallocate(transport->allocator, turn, sizeof *turn);
}
