// The connection settings that come with a room's media route: the web
// proxy and the conference-server proxy the room's media reaches the
// reflector through, and the TURN servers it may relay over.
#include "Api/Private/ZoketRoomImpl.h"
#include "Api/ZoketClient.h"
#include "Api/ZoketTransport.h"
#include "Os/QelLog.h"

namespace {

// A proxy's TLS flags: "use TLS" and "TLS 1.2 only".
struct ZoketRoomRouteTls {
  QelUint8 useTls = 0;
  QelUint8 tls12Only = 0;
};

// Reads the two flag keys into `tls` (a key holding a bool sets its flag);
// true when either key is there at all.
bool ZoketRoomRouteReadTls(QelProperties* settings, const char* tlsKey, const char* tls12Key, ZoketRoomRouteTls* tls) {
  if (const QelBool* value = QelPropertiesGetBool(settings, tlsKey)) tls->useTls = *value ? 1 : 0;
  if (const QelBool* value = QelPropertiesGetBool(settings, tls12Key)) tls->tls12Only = *value ? 1 : 0;
  return QelPropertiesGetValue(settings, tlsKey) != nullptr || QelPropertiesGetValue(settings, tls12Key) != nullptr;
}

// A port key holding an int that names a port; anything else leaves the
// proxy out rather than reaching some other port.
bool ZoketRoomRoutePort(QelProperties* settings, const char* key, QelUint16* port) {
  const QelInt* value = QelPropertiesGetInt(settings, key);
  if (value == nullptr || *value <= 0 || *value > 65535) return false;
  *port = static_cast<QelUint16>(*value);
  return true;
}

void ZoketRoomRouteTurnServers(ZoketRoomImpl* room, ZoketTransportImpl* transport, QelProperties* settings) {
  QelPropertyValue* turn = const_cast<QelPropertyValue*>(QelPropertiesGetValue(settings, "turn"));
  if (turn == nullptr) return;
  QelVector_QelString servers{};
  QelVector_QelStringConstructDefault(&servers, room->allocator);
  if (QelPropertyValueGetType(turn) == QEL_PROPERTYVALUETYPE_Vector) {
    QelVector_QelPropertyValue* values = QelPropertyValueGetVector(turn);
    for (QelPropertyValue* value = values->begin; value != values->end; ++value) {
      const QelString* server =
          QelPropertyValueGetType(value) == QEL_PROPERTYVALUETYPE_String ? QelPropertyValueGetString(value) : nullptr;
      if (server == nullptr) continue;
      QelVector_QelStringPushBack(&servers, server);
      ZoketTransportAddTurnServer(transport, QelStringCStr(server));
    }
  }
  qel::MutexLock hold(&room->stateLock);
  QelVector_QelStringSwap(&room->turnServers, &servers);
  QelVector_QelStringDestruct(&servers);
}

}  // namespace

void ZoketRoomApplyRouteSettings_(ZoketRoomImpl* room, const QelMediaReflector* reflector) {
  ZoketTransport transport{};
  if (ZoketClientGetTransport(&transport) == nullptr) return;
  QelProperties settings{};
  if (QelPropertiesConstructCopy(&settings, &reflector->properties) == nullptr) {
    ZoketTransportDestruct(&transport);
    return;
  }
  QelTransport* base = QelTcpTransportGetBase(ZoketTransportGetBaseTransport(transport.object));
  ZoketRoomRouteTls tls;
  const bool webProxyTls = ZoketRoomRouteReadTls(&settings, "WEBPROXY_ONTLS", "WEBPROXY_ONTLS12", &tls);
  QelCsWebProxyTransport* replacedWebProxy = nullptr;
  const QelString* webHost = QelPropertiesGetString(&settings, "WEBPROXY_ADDR");
  const QelString* webAuth = QelPropertiesGetString(&settings, "WEBPROXY_AUTH");
  QelUint16 webPort = 0;
  if (webHost != nullptr && webAuth != nullptr && ZoketRoomRoutePort(&settings, "WEBPROXY_PORT", &webPort) &&
      webProxyTls) {
    QelCsWebProxyTransport* webProxy = ZoketTransportCreateWebProxyTransport(
        QelStringCStr(webHost), webPort, QelStringCStr(webAuth), tls.useTls, tls.tls12Only, base, room->allocator);
    if (webProxy != nullptr) {
      qel::MutexLock hold(&room->stateLock);
      replacedWebProxy = room->webProxyTransport;
      room->webProxyTransport = webProxy;
      base = QelCsWebProxyTransportGetBase(webProxy);
    }
  }
  // A proxy without flags of its own keeps the web proxy's.
  const bool proxyTls = ZoketRoomRouteReadTls(&settings, "PROXY_ONTLS", "PROXY_ONTLS12", &tls);
  const QelString* proxyHost = QelPropertiesGetString(&settings, "PROXY_ADDR");
  QelUint16 proxyPort = 0;
  const bool newProxy = proxyHost != nullptr && ZoketRoomRoutePort(&settings, "PROXY_PORT", &proxyPort) && proxyTls;
  // The old proxy may sit over the web proxy being replaced: it goes with
  // it even when no new proxy is described.
  if (newProxy || replacedWebProxy != nullptr) {
    QelCsZoketProxyUdpTransport* proxy =
        newProxy ? ZoketTransportCreateProxyTransport(transport.object, QelStringCStr(proxyHost), proxyPort, tls.useTls,
                                                      tls.tls12Only, base, room->allocator)
                 : nullptr;
    QelCsZoketProxyUdpTransport* replaced = nullptr;
    {
      qel::MutexLock hold(&room->stateLock);
      replaced = room->proxyTransport;
      room->proxyTransport = proxy;
    }
    ZoketTransportDestroyProxyTransport(replaced, room->allocator);
  }
  ZoketTransportDestroyWebProxyTransport(replacedWebProxy, room->allocator);
  ZoketRoomRouteTurnServers(room, transport.object, &settings);
  QelPropertiesDestruct(&settings);
  ZoketTransportDestruct(&transport);
}

QelCsZoketProxyUdpTransport* ZoketRoomGetProxyTransport(ZoketRoomImpl* room) {
  qel::MutexLock hold(&room->stateLock);
  return room->proxyTransport;
}

QelBool ZoketRoomGetTurnServers(ZoketRoomImpl* room, QelVector_QelString* servers) {
  qel::MutexLock hold(&room->stateLock);
  return QelVector_QelStringAssign(servers, &room->turnServers) != nullptr;
}
