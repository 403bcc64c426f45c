// Log-in and log-out of the user: the five log-in forms, the choice of the
// technology by service type, the latency test before guest and tenant
// log-ins, the technology's reports and the stop of a technology.
#include "Api/Private/ZoketUserImpl.h"
#include "Api/ZoketClient.h"
#include "Api/ZoketTransport.h"
#include "Client/Model/QelLoginCredentials.h"
#include "Client/Model/QelSearchService.h"
#include "Net/QelTransportAddress.h"
#include "Os/QelLog.h"
#include "Os/QelProperties.h"
#include "Os/QelRandom.h"
#include "Os/QelRefCount.h"
#include "Os/QelThread.h"
#include "Utils/QelUri.h"

#include <strings.h>
#include <cstdio>
#include <cstring>
#include <limits>

namespace {

constexpr QelTime kZoketUserLatencyTestDuration = 500000000;  // 0.5 s
constexpr int kZoketUserStopWaits = 30;                       // of 100 ms each
constexpr QelTime kZoketUserStopWait = 100000000;
// The feature bit of a discovered service that marks the administration
// component.
constexpr QelSizeT kZoketUserAdminFeature = 5;

enum class ZoketUserTechnology { None, Xmpp, Portal };

// What a service type asks for.
struct ZoketUserServiceChoice {
  ZoketUserTechnology technology = ZoketUserTechnology::None;
  const char* scheme = nullptr;
  const char* path = nullptr;
  QelUint defaultPort = 0;
  bool tls = false;
  bool reflectors = false;
};

ZoketUserServiceChoice ZoketUserChooseService(const char* serviceType) {
  if (serviceType == nullptr || serviceType[0] == '\0' || strcasecmp(serviceType, "wss") == 0) {
    return {ZoketUserTechnology::Xmpp, "wss", "ws-xmpp", 443, true, true};
  }
  if (strcasecmp(serviceType, "ws") == 0) return {ZoketUserTechnology::Xmpp, "ws", "ws-xmpp", 5280, false, false};
  if (strcasecmp(serviceType, "xmpp") == 0) return {ZoketUserTechnology::Xmpp, "xmpp", nullptr, 5222, true, false};
  if (strcasecmp(serviceType, "z") == 0) return {ZoketUserTechnology::Portal, nullptr, nullptr, 0, true, false};
  return {};
}

// The five callbacks of one log-in.
struct ZoketUserLoginCallbacks {
  ZoketUserOnLoginComplete onLoginComplete;
  ZoketUserOnLoggedOut onLoggedOut;
  ZoketUserOnConnectionStatusChanged onConnectionStatusChanged;
  ZoketUserOnTokenReceived onTokenReceived;
  ZoketUserOnWebProxyCredentialsRequest onWebProxyCredentialsRequest;
};

void ZoketUserClearLoginCallbacks(ZoketUserImpl* user) {
  user->onLoginComplete.store(nullptr);
  user->onLoggedOut.store(nullptr);
  user->onConnectionStatusChanged.store(nullptr);
  user->onTokenReceived.store(nullptr);
  user->onWebProxyCredentialsRequest.store(nullptr);
}

// ---- Stopping a technology ----

const void* ZoketUserJobPointer(QelProperties* properties, const char* name) {
  const QelVoidPtr* stored = QelPropertiesGetPtr(properties, name);
  return stored != nullptr ? *stored : nullptr;
}

void ZoketUserStopXmppServiceAsync(QelProperties* properties) {
  auto* service = static_cast<QelXmppService*>(const_cast<void*>(ZoketUserJobPointer(properties, "xmppService")));
  auto* signaling =
      static_cast<QelUserSignalingInterface*>(const_cast<void*>(ZoketUserJobPointer(properties, "service")));
  const ZoketUserXmppServiceFactory& xmpp = ZoketUserGetServiceFactory()->xmpp;
  if (service == nullptr || signaling == nullptr) return;
  ZOKET_USER_LOG(QEL_LOGLEVEL_Info, "Stopping QelXmppService");
  xmpp.stop(service);
  xmpp.release(service);
  ZOKET_USER_LOG(QEL_LOGLEVEL_Info, "QelXmppService stopped");
  // Rooms and calls of the service may still hold its interface for a
  // moment; its last use frees it whenever that goes.
  for (int waits = 0; std::atomic_ref<QelInt>(signaling->refCount->count).load() != 1; ++waits) {
    if (waits == kZoketUserStopWaits) {
      ZOKET_USER_LOG(QEL_LOGLEVEL_Error, "Timeout waiting for XMPP Service ref count to go down to 1");
      break;
    }
    if (waits % 10 == 0) ZOKET_USER_LOG(QEL_LOGLEVEL_Error, "XMPP Service reference count is not 1");
    QelThreadSleep(kZoketUserStopWait);
  }
  ZOKET_USER_LOG(QEL_LOGLEVEL_Info, "Destructing QelXmppService");
  QelRefCountDecrement(signaling->refCount);
}

void ZoketUserStopPortalServiceAsync(QelProperties* properties) {
  auto* membership =
      static_cast<QelPortalMembership*>(const_cast<void*>(ZoketUserJobPointer(properties, "portalService")));
  auto* signaling =
      static_cast<QelUserSignalingInterface*>(const_cast<void*>(ZoketUserJobPointer(properties, "service")));
  if (membership == nullptr || signaling == nullptr) return;
  ZoketUserGetServiceFactory()->portal.stop(membership);
  QelRefCountDecrement(signaling->refCount);
}

// Runs the stop on the endpoint's worker, or here when the worker is gone
// (nothing else would ever free the service).
void ZoketUserPostStop(ZoketUserImpl* user, ZoketAsyncWorkFunction job, const char* serviceName, void* service,
                       QelUserSignalingInterface* signaling) {
  QelProperties bag;
  bool posted = false;
  if (QelPropertiesConstruct(&bag, user->allocator) != nullptr) {
    posted = QelPropertiesSetPtr(&bag, serviceName, service, false) &&
             QelPropertiesSetPtr(&bag, "service", signaling, false) &&
             ZoketEndpointExecuteAsync(user->endpoint.object, job, &bag);
    if (!posted) {
      QelPropertiesDestruct(&bag);
      if (QelPropertiesConstruct(&bag, user->allocator) == nullptr) return;
      if (QelPropertiesSetPtr(&bag, serviceName, service, false) &&
          QelPropertiesSetPtr(&bag, "service", signaling, false)) {
        job(&bag);
      }
    }
    QelPropertiesDestruct(&bag);
  }
}

// ---- Technology reports ----

// The first service of the list that is the administration component.
const QelSearchService* ZoketUserAdminService(const QelVector_QelSearchService* services) {
  if (services == nullptr) return nullptr;
  for (const QelSearchService* service = services->begin; service != services->end; ++service) {
    if (QelBitSetIsSet(&service->capabilities, kZoketUserAdminFeature)) return service;
  }
  return nullptr;
}

void ZoketUserServicesChangedCallback(QelUserSignalingInterface* signaling, const QelVector_QelSearchService* added,
                                      const QelVector_QelSearchService* removed, void* context) {
  auto* user = static_cast<ZoketUserImpl*>(context);
  ZoketUser strong{};
  if (!ZoketUserLockSelf(user, &strong)) return;
  std::vector<ZoketUserImpl::ProvisionalRoom> waiting;
  std::string conferenceService;
  {
    qel::MutexLock hold(&user->servicesLock);
    const ZoketUserXmppServiceFactory& xmpp = ZoketUserGetServiceFactory()->xmpp;
    const bool adminSettable = user->xmppService != nullptr && xmpp.setAdminComponentAddress != nullptr;
    if (const QelSearchService* admin = ZoketUserAdminService(removed)) {
      ZOKET_USER_LOG(QEL_LOGLEVEL_Info, "Admin component %s removed", QelStringCStr(&admin->name));
      if (adminSettable) xmpp.setAdminComponentAddress(user->xmppService, "");
    }
    if (const QelSearchService* admin = ZoketUserAdminService(added)) {
      ZOKET_USER_LOG(QEL_LOGLEVEL_Info, "Admin component %s added", QelStringCStr(&admin->name));
      if (adminSettable) xmpp.setAdminComponentAddress(user->xmppService, QelStringCStr(&admin->name));
    }
    QelVector_QelSearchService conferences{};
    if (QelVector_QelSearchServiceConstructDefault(&conferences, user->allocator) != nullptr) {
      if (signaling->functions->getServicesOfKind(signaling, 1, &conferences) && conferences.begin != conferences.end) {
        // Known and the waiting requests taken at once: a request made
        // from now on goes straight to the service.
        user->conferenceServiceKnown.store(true);
        conferenceService = QelStringCStr(&conferences.begin->name);
        waiting.swap(user->provisionalRooms);
      }
      QelVector_QelSearchServiceDestruct(&conferences);
    }
  }
  // The requests report to the page, which may call back into the user: not
  // under servicesLock.
  ZoketUserReplayProvisionalRooms(user, conferenceService.c_str(), &waiting);
  ZoketUserReleaseFromReport(&strong);
}

// Detaches the current technology of the given kind; the caller holds
// servicesLock.
void ZoketUserDetachService(ZoketUserImpl* user, ZoketUserTechnology kind) {
  QelUserSignalingInterface* signaling = user->service;
  if (signaling == nullptr) return;
  // The client user lets the old technology go before the next one binds,
  // while the old one stops on the worker.
  if (user->detachedService == nullptr) {
    QelRefCountIncrement(signaling->refCount);
    user->detachedService = signaling;
  }
  if (kind == ZoketUserTechnology::Xmpp && user->xmppService != nullptr) {
    void* service = user->xmppService;
    user->xmppService = nullptr;
    user->service = nullptr;
    signaling->functions->removeServicesChangedListener(signaling, ZoketUserServicesChangedCallback, user);
    ZoketUserPostStop(user, ZoketUserStopXmppServiceAsync, "xmppService", service, signaling);
  } else if (kind == ZoketUserTechnology::Portal && user->portalMembership != nullptr) {
    void* membership = user->portalMembership;
    user->portalMembership = nullptr;
    user->service = nullptr;
    ZoketUserPostStop(user, ZoketUserStopPortalServiceAsync, "portalService", membership, signaling);
  } else {
    return;
  }
  QelStringAssignCStr(&user->host, "");
  QelStringAssignCStr(&user->technology, "");
  QelStringAssignCStr(&user->id, "");
  user->conferenceServiceKnown.store(false);
}

// The client user lets go of the technology detached last; called without
// servicesLock.
void ZoketUserUnbindDetached(ZoketUserImpl* user) {
  QelUserSignalingInterface* signaling = nullptr;
  {
    qel::MutexLock hold(&user->servicesLock);
    signaling = user->detachedService;
    user->detachedService = nullptr;
  }
  if (signaling == nullptr) return;
  {
    qel::MutexLock hold(&user->lock);
    if (user->clientUserAlive) QelClientUserUnbindSignalingInterface(&user->clientUser, signaling);
  }
  QelRefCountDecrement(signaling->refCount);
}

// ---- Starting a technology ----

bool ZoketUserSetXmppResource(ZoketUserImpl* user, QelXmppService* service) {
  QelUint8 bytes[8];
  if (!QelRandomGetBytes(bytes, sizeof bytes)) return false;
  QelString resource;
  if (QelStringConstructCopy(&resource, ZoketEndpointGetId(user->endpoint.object)) == nullptr) return false;
  bool ok = QelStringAppendCStr(&resource, "_") != nullptr;
  for (QelUint8 byte : bytes) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", byte);
    ok = ok && QelStringAppendCStr(&resource, hex) != nullptr;
  }
  if (ok) ZoketUserGetServiceFactory()->xmpp.setResource(service, &resource);
  QelStringDestruct(&resource);
  return ok;
}

// The server's address and the local addresses the service connects from.
bool ZoketUserBuildXmppAddresses(ZoketUserImpl* user, const QelUri* uri, const ZoketTlsConfig* tls,
                                 QelWsTransport* webSocket, QelTransportAddress* agent, bool* hasAgent,
                                 QelVector_QelTransportAddress* locals) {
  ZoketTransportImpl* transport = user->transport.object;
  *hasAgent = false;
  if (webSocket != nullptr) {
    const char* text = QelStringCStr(&uri->text);
    if (QelTransportAddressConstructFromString(agent, &webSocket->base, text, QelStringLength(&uri->text)) == nullptr) {
      ZOKET_USER_LOG(QEL_LOGLEVEL_Error, "XMPP Agent Address Construct Failed: %s", text);
      return false;
    }
    *hasAgent = true;
  } else if (tls != nullptr) {
    char hostPort[300];
    std::snprintf(hostPort, sizeof hostPort, "%s:%u", QelStringCStr(&uri->host), uri->port);
    if (ZoketTransportBuildXmppAgentAddress(transport, agent, hostPort, true, tls) == nullptr) return false;
    *hasAgent = true;
  }
  // Over a WebSocket the local address is the WebSocket plug-in's own,
  // carrying the address its base transport connects from.
  QelTransportAddress local;
  bool built = false;
  if (webSocket != nullptr) {
    QelTransportAddress base;
    if (ZoketTransportBuildLocalTransportAddress(transport, &base, webSocket->baseTransport, tls) != nullptr) {
      built = QelTransportAddressConstruct(&local, &webSocket->base) != nullptr;
      auto* data = built ? static_cast<QelWsTransportAddressData*>(QelTransportAddressGetPlugInData(&local)) : nullptr;
      if (built && (data == nullptr || !QelWsTransportAddressSetLocalAddress(data, &base))) {
        QelTransportAddressDestruct(&local);
        built = false;
      }
      QelTransportAddressDestruct(&base);
    }
  } else {
    built = ZoketTransportBuildIpv4ListenAddress(transport, &local, 0, tls != nullptr, tls) != nullptr;
  }
  const bool pushed = built && QelVector_QelTransportAddressPushBack(locals, &local);
  if (built) QelTransportAddressDestruct(&local);
  if (!pushed && *hasAgent) {
    QelTransportAddressDestruct(agent);
    *hasAgent = false;
  }
  return pushed;
}

// The caller holds servicesLock.
bool ZoketUserStartXmppService(ZoketUserImpl* user, const QelLoginCredentials* credentials, const QelUri* uri,
                               const ZoketTlsConfig* tls) {
  const ZoketUserXmppServiceFactory& xmpp = ZoketUserGetServiceFactory()->xmpp;
  if (xmpp.create == nullptr) return false;
  const bool webSocket =
      QelStringCompareCStr(&uri->scheme, "wss") == 0 || QelStringCompareCStr(&uri->scheme, "ws") == 0;
  ZoketUserDetachService(user, ZoketUserTechnology::Xmpp);
  if (credentials->type >= QEL_LOGINCREDENTIALSTYPE_RefreshToken) {
    QelInt64 number = 0;
    if (!ZoketUserDecodeToken(QelStringCStr(&credentials->secret), &number, &user->id, user->allocator)) return false;
  } else if (QelStringAssign(&user->id, &credentials->userName) == nullptr) {
    return false;
  }
  ZoketTransportImpl* transport = user->transport.object;
  QelWsTransport* wsTransport = nullptr;
  if (webSocket) {
    ZoketTransportSetWebProxyAddressCredentials(transport, &user->webProxyAddress, &user->webProxyUserName,
                                                &user->webProxyPassword);
    ZoketTransportAddWebSocketServer(transport, uri);
    wsTransport = ZoketTransportGetWebSocketTransport(transport, uri);
    if (wsTransport == nullptr) {
      if (ZoketUserOnWebProxyCredentialsRequest request = user->onWebProxyCredentialsRequest.load()) {
        ZoketUser strong{};
        if (ZoketUserLockSelf(user, &strong)) {
          request(&strong);
          ZoketUserDestruct(&strong);
        }
      }
      QelStringAssignCStr(&user->id, "");
      return false;
    }
  }
  QelTransportAddress agent;
  bool hasAgent = false;
  QelVector_QelTransportAddress locals{};
  QelVector_QelTransportAddressConstructDefault(&locals, user->allocator);
  QelXmppService* service = nullptr;
  if (ZoketUserBuildXmppAddresses(user, uri, tls, wsTransport, &agent, &hasAgent, &locals)) {
    service = xmpp.create(uri, hasAgent ? &agent : nullptr, credentials, &locals, "ZoketUser", 0,
                          ZoketTransportGetTimerManager(transport), user->allocator);
  }
  if (hasAgent) QelTransportAddressDestruct(&agent);
  QelVector_QelTransportAddressDestruct(&locals);
  if (service == nullptr || !ZoketUserSetXmppResource(user, service)) {
    if (service != nullptr) xmpp.release(service);
    QelStringAssignCStr(&user->id, "");
    return false;
  }
  QelUserSignalingInterface* signaling = xmpp.getSignalingInterface(service);
  QelRefCountIncrement(signaling->refCount);
  user->conferenceServiceKnown.store(false);
  user->xmppService = service;
  user->service = signaling;
  QelStringAssignCStr(&user->technology, "xmpp");
  ZoketUserOfferComponentProperties(user);
  signaling->functions->addServicesChangedListener(signaling, ZoketUserServicesChangedCallback, user);
  if (xmpp.start(service)) return true;
  signaling->functions->removeServicesChangedListener(signaling, ZoketUserServicesChangedCallback, user);
  user->xmppService = nullptr;
  user->service = nullptr;
  QelStringAssignCStr(&user->technology, "");
  QelStringAssignCStr(&user->host, "");
  QelStringAssignCStr(&user->id, "");
  xmpp.release(service);
  QelRefCountDecrement(signaling->refCount);
  return false;
}

// The caller holds servicesLock.
bool ZoketUserStartPortalService(ZoketUserImpl* user, const char* host, QelUint port,
                                 const QelLoginCredentials* credentials) {
  const ZoketUserPortalMembershipFactory& portal = ZoketUserGetServiceFactory()->portal;
  if (portal.create == nullptr) return false;
  ZoketUserDetachService(user, ZoketUserTechnology::Portal);
  ZoketTransportImpl* transport = user->transport.object;
  QelTransportAddress addresses[3];
  QelSizeT built = 0;
  QelTransport* server = reinterpret_cast<QelTransport*>(ZoketTransportGetTlsTransport(transport));
  if (server != nullptr && QelTransportAddressConstruct(&addresses[0], server) != nullptr) ++built;
  if (built == 1 && ZoketTransportBuildIpv4ListenAddress(transport, &addresses[1], static_cast<QelUint16>(port), true,
                                                         &user->tlsConfig) != nullptr) {
    ++built;
  }
  if (built == 2 && ZoketTransportBuildIpv6ListenAddress(transport, &addresses[2], static_cast<QelUint16>(port), true,
                                                         &user->tlsConfig) != nullptr) {
    ++built;
  }
  QelPortalMembership* membership = nullptr;
  if (built == 3) {
    membership = portal.create(host, static_cast<QelUint16>(port), credentials, &addresses[0], &addresses[1],
                               &addresses[2], ZoketTlsConfigGetCaFileCStr(&user->tlsConfig),
                               ZoketTransportGetTimerManager(transport), user->allocator);
  }
  for (QelSizeT i = 0; i < built; ++i) QelTransportAddressDestruct(&addresses[i]);
  if (membership == nullptr) {
    QelStringAssignCStr(&user->id, "");
    return false;
  }
  QelUserSignalingInterface* signaling = portal.getSignalingInterface(membership);
  QelRefCountIncrement(signaling->refCount);
  user->portalMembership = membership;
  user->service = signaling;
  user->conferenceServiceKnown.store(true);
  QelStringAssignCStr(&user->technology, "soap");
  return true;
}

// ---- The common path ----

// Binds the current technology to the client user and starts its log-in;
// on refusal reports MiscError and lets the technology go.
bool ZoketUserBind(ZoketUserImpl* user) {
  QelUserSignalingInterface* signaling = nullptr;
  {
    qel::MutexLock hold(&user->servicesLock);
    signaling = user->service;
    if (signaling != nullptr) QelRefCountIncrement(signaling->refCount);
  }
  QelInt started = 1;
  if (signaling != nullptr) {
    qel::MutexLock hold(&user->lock);
    if (user->clientUserAlive) started = QelClientUserBindSignalingInterface(&user->clientUser, signaling);
  }
  if (signaling != nullptr) QelRefCountDecrement(signaling->refCount);
  if (started == 0) return true;
  ZoketUser strong{};
  if (ZoketUserLockSelf(user, &strong)) {
    if (ZoketUserOnLoginComplete report = user->onLoginComplete.load()) {
      report(&strong, ZOKET_USERLOGINRESULT_MiscError, false);
    }
    ZoketUserDestruct(&strong);
  }
  user->state.store(ZOKET_USERSTATE_Idle);
  ZoketUserStopService(user);
  return false;
}

void ZoketUserLatencyTestFirst(const ZoketLatencyTest*, const ZoketLatencyTestData* probe, QelVoidPtr context) {
  auto* user = static_cast<ZoketUserImpl*>(context);
  ZoketUser strong{};
  if (!ZoketUserLockSelf(user, &strong)) return;
  ZoketLatencyTestDataImpl* data = probe->object;
  ZOKET_USER_LOG(QEL_LOGLEVEL_Info, "LatencyTestFirstCallback_ Fastest response from: %s result: %s time: %lldms",
                 QelStringCStr(ZoketLatencyTestDataGetReflector(data)),
                 QelStringCStr(ZoketLatencyTestDataGetResult(data)),
                 static_cast<long long>(ZoketLatencyTestDataGetTime(data) / 1000000));
  ZoketUserReleaseFromReport(&strong);
}

void ZoketUserLatencyTestComplete(const ZoketLatencyTest*, const QelVector_ZoketLatencyTestData* probes,
                                  QelBool noResponse, QelVoidPtr context) {
  auto* user = static_cast<ZoketUserImpl*>(context);
  ZoketUser strong{};
  if (!ZoketUserLockSelf(user, &strong)) return;
  if (!noResponse) {
    ZoketLatencyTestDataImpl* best = nullptr;
    QelTime bestTime = std::numeric_limits<QelTime>::max();
    for (const ZoketLatencyTestData* probe = probes->begin; probe != probes->end; ++probe) {
      ZoketLatencyTestDataImpl* data = probe->object;
      const char* reflector = QelStringCStr(ZoketLatencyTestDataGetReflector(data));
      if (!ZoketLatencyTestDataHasResult(data)) {
        ZOKET_USER_LOG(QEL_LOGLEVEL_Debug, "LatencyTestCallback_ failed from: %s ", reflector);
        continue;
      }
      const QelTime time = ZoketLatencyTestDataGetTime(data);
      ZOKET_USER_LOG(QEL_LOGLEVEL_Debug, "LatencyTestCallback_ success from: %s result: %s time: %lldms", reflector,
                     QelStringCStr(ZoketLatencyTestDataGetResult(data)), static_cast<long long>(time / 1000000));
      if (time < bestTime) {
        best = data;
        bestTime = time;
      }
    }
    if (best != nullptr) {
      const QelLocation location{ZoketLatencyTestDataGetLatitude(best), ZoketLatencyTestDataGetLongitude(best), 0};
      ZoketEndpointSetLocation(user->endpoint.object, location.latitude, location.longitude);
      ZoketUserSetComponentLocation(user, &location);
    }
  }
  if (user->awaitingLatencyTest.exchange(false)) ZoketUserBind(user);
  ZoketUserReleaseFromReport(&strong);
}

QelBool ZoketUserLoginCommon(ZoketUserImpl* user, const QelLoginCredentials* credentials, const char* host,
                             QelUint port, const char* serviceType, bool latencyTestAllowed,
                             const ZoketUserLoginCallbacks& callbacks) {
  const ZoketUserServiceChoice choice = ZoketUserChooseService(serviceType);
  const QelUint usedPort = port != 0 ? port : choice.defaultPort;
  user->onWebProxyCredentialsRequest.store(callbacks.onWebProxyCredentialsRequest);
  ZoketUser strong{};
  if (!ZoketUserLockSelf(user, &strong)) return false;
  QelString reflectorUrl;
  QelStringConstructDefault(&reflectorUrl, user->allocator);
  bool started = false;
  {
    qel::MutexLock hold(&user->servicesLock);
    if (choice.technology != ZoketUserTechnology::None) {
      if (choice.technology == ZoketUserTechnology::Portal) {
        started = ZoketUserStartPortalService(user, host, port, credentials);
      } else {
        QelString text;
        QelUri uri;
        if (QelStringConstructFormat(&text, user->allocator, "%s://%s:%u%s%s", choice.scheme, host, usedPort,
                                     choice.path != nullptr ? "/" : "", choice.path != nullptr ? choice.path : "")) {
          if (QelUriConstructCStr(&uri, QelStringCStr(&text), user->allocator) != nullptr) {
            started = ZoketUserStartXmppService(user, credentials, &uri, choice.tls ? &user->tlsConfig : nullptr);
            QelUriDestruct(&uri);
          }
          QelStringDestruct(&text);
        }
        if (started && choice.reflectors) {
          QelStringPrintf(&reflectorUrl, "https://%s:%u/static/poolreflectors.json", host, usedPort);
        }
      }
    }
    // Stopping the technology before forgets the host; this log-in's is kept.
    user->port = port;
    if (started) QelStringAssignCStr(&user->host, host);
  }
  ZoketUserUnbindDetached(user);
  if (started) {
    user->onLoginComplete.store(callbacks.onLoginComplete);
    user->onLoggedOut.store(callbacks.onLoggedOut);
    user->onConnectionStatusChanged.store(callbacks.onConnectionStatusChanged);
    user->onTokenReceived.store(callbacks.onTokenReceived);
    user->state.store(ZOKET_USERSTATE_LoggingIn);
    QelLocation location;
    bool tested = false;
    if (latencyTestAllowed && !QelStringIsEmpty(&reflectorUrl) &&
        !ZoketEndpointGetLocation(user->endpoint.object, &location)) {
      user->awaitingLatencyTest.store(true);
      tested =
          ZoketLatencyTestGetConfigAndRun(user->latencyTest.object, &reflectorUrl, kZoketUserLatencyTestDuration,
                                          &user->tlsConfig, ZoketUserLatencyTestFirst, ZoketUserLatencyTestComplete);
      // A run that ended before it was refused has bound already.
      if (!tested && !user->awaitingLatencyTest.exchange(false)) tested = true;
      if (!tested) {
        ZOKET_USER_LOG(QEL_LOGLEVEL_Warning, "ZoketUserLogin Could not perform latency test for %s",
                       QelStringCStr(&reflectorUrl));
      }
    }
    if (!tested) started = ZoketUserBind(user);
  }
  QelStringDestruct(&reflectorUrl);
  ZoketUserDestruct(&strong);
  return started;
}

bool ZoketUserFilled(const char* text) { return text != nullptr && text[0] != '\0'; }

// Credentials of one log-in, built and freed around the common path.
QelBool ZoketUserLoginWith(ZoketUserImpl* user, QelLoginCredentialsType type, const char* userName, const char* secret,
                           const char* host, QelUint port, const char* serviceType, bool latencyTestAllowed,
                           const ZoketUserLoginCallbacks& callbacks) {
  QelLoginCredentials credentials;
  if (QelLoginCredentialsConstruct(&credentials, userName, secret, type, QelStringCStr(&user->appName),
                                   user->allocator) == nullptr) {
    return false;
  }
  const QelBool started =
      ZoketUserLoginCommon(user, &credentials, host, port, serviceType, latencyTestAllowed, callbacks);
  QelLoginCredentialsDestruct(&credentials);
  return started;
}

// An access or refresh token as the secret, with no user name.
QelBool ZoketUserLoginWithToken(ZoketUserImpl* user, QelLoginCredentialsType type, const char* token, const char* host,
                                QelUint port, const char* serviceType, const ZoketUserLoginCallbacks& callbacks) {
  if (!ZoketUserFilled(token) || host == nullptr) return false;
  return ZoketUserLoginWith(user, type, "", token, host, port, serviceType, false, callbacks);
}

// ---- Client user reports ----

ZoketUserImpl* ZoketUserOf(void* owner) { return static_cast<ZoketUserImpl*>(owner); }

// Every log-in offers media afresh: the addresses and the secure flag may
// have changed since the last one, and a build that fails leaves nothing
// stale behind.
void ZoketUserLoginOfferMedia(ZoketUserImpl* user) {
  if (QelClientUser* clientUser = ZoketUserGetClientUser(user)) {
    QelVector_QelMediaDescription none;
    QelVector_QelMediaDescriptionConstructDefault(&none, user->allocator);
    QelClientUserSetMediaDescriptions(clientUser, &none);
    QelVector_QelMediaDescriptionDestruct(&none);
  }
  ZoketUserSetMediaConnections(user, nullptr);
}

void ZoketUserLoginCompletedCallback(QelClientUser*, QelInt result, QelBool secure, void* owner) {
  ZoketUserImpl* user = ZoketUserOf(owner);
  ZoketUser strong{};
  if (!ZoketUserLockSelf(user, &strong)) return;
  static constexpr const char* kMessages[] = {
      "ZoketUserLoginCompletedCallback ZOKET_USERLOGINRESULT_OK %p",
      "ZoketUserLoginCompletedCallback ZOKET_USERLOGINRESULT_ConnectionFailed %p",
      "ZoketUserLoginCompletedCallback ZOKET_USERLOGINRESULT_ConnectionLost %p",
      "ZoketUserLoginCompletedCallback ZOKET_USERLOGINRESULT_ConnectionTimeout %p",
      "ZoketUserLoginCompletedCallback ZOKET_USERLOGINRESULT_NoResponse %p",
      "ZoketUserLoginCompletedCallback ZOKET_USERLOGINRESULT_Terminated %p",
      "ZoketUserLoginCompletedCallback ZOKET_USERLOGINRESULT_InvalidUser %p",
      "ZoketUserLoginCompletedCallback ZOKET_USERLOGINRESULT_InvalidPassword %p",
      "ZoketUserLoginCompletedCallback ZOKET_USERLOGINRESULT_MiscAuthError %p",
      "ZoketUserLoginCompletedCallback ZOKET_USERLOGINRESULT_Cancelled %p",
      "ZoketUserLoginCompletedCallback ZOKET_USERLOGINRESULT_MiscError %p",
  };
  const bool known = result >= 0 && result <= ZOKET_USERLOGINRESULT_MiscError;
  const ZoketUserLoginResult mapped = known ? result : ZOKET_USERLOGINRESULT_MiscError;
  ZOKET_USER_LOG(QEL_LOGLEVEL_Info, known ? kMessages[result] : "ZoketUserLoginCompletedCallback DEFAULT %p",
                 static_cast<void*>(user));
  const ZoketUserOnLoginComplete report = user->onLoginComplete.load();
  user->secure.store(secure);
  if (mapped != ZOKET_USERLOGINRESULT_OK) {
    user->state.store(ZOKET_USERSTATE_Idle);
    ZoketUserClearLoginCallbacks(user);
  } else {
    ZOKET_USER_LOG(QEL_LOGLEVEL_Info,
                   secure ? "ZoketUserLoginCompletedCallback %p Connection is SECURE"
                          : "ZoketUserLoginCompletedCallback %p Connection is NOT SECURE",
                   static_cast<void*>(user));
    user->state.store(ZOKET_USERSTATE_LoggedIn);
    qel::MutexLock hold(&user->servicesLock);
    if (user->portalMembership != nullptr) {
      const char* identifier = ZoketUserGetServiceFactory()->portal.getIdentifier(user->portalMembership);
      QelStringPrintf(&user->id, "User_%s", identifier != nullptr ? identifier : "");
    }
  }
  if (mapped == ZOKET_USERLOGINRESULT_OK) ZoketUserLoginOfferMedia(user);
  if (report != nullptr) report(&strong, mapped, secure);
  ZOKET_USER_LOG(QEL_LOGLEVEL_Debug, "ZoketUserLoginCompletedCallback");
  ZoketUserReleaseFromReport(&strong);
}

void ZoketUserLogoutCompletedCallback(QelClientUser*, QelInt reason, void* owner) {
  ZoketUserImpl* user = ZoketUserOf(owner);
  ZoketUser strong{};
  if (!ZoketUserLockSelf(user, &strong)) return;
  static constexpr const char* kMessages[] = {
      "ZoketUserLogoutCompletedCallback ZOKET_USERLOGOUTREASON_LoggedOut %p",
      "ZoketUserLogoutCompletedCallback ZOKET_USERLOGOUTREASON_ConnectionLost %p",
      "ZoketUserLogoutCompletedCallback ZOKET_USERLOGOUTREASON_ConnectionTimeout %p",
      "ZoketUserLogoutCompletedCallback ZOKET_USERLOGOUTREASON_NoResponse %p",
      "ZoketUserLogoutCompletedCallback ZOKET_USERLOGOUTREASON_Terminated %p",
      "ZoketUserLogoutCompletedCallback ZOKET_USERLOGOUTREASON_MiscError %p",
  };
  const bool known = reason >= 0 && reason <= ZOKET_USERLOGOUTREASON_MiscError;
  ZOKET_USER_LOG(QEL_LOGLEVEL_Info, known ? kMessages[reason] : "ZoketUserLogoutCompletedCallback DEFAULT %p",
                 static_cast<void*>(user));
  ZoketUserFailPendingRooms(user, &strong);
  user->state.store(ZOKET_USERSTATE_Idle);
  if (ZoketUserOnLoggedOut report = user->onLoggedOut.load()) {
    report(&strong, known ? reason : ZOKET_USERLOGOUTREASON_MiscError);
  }
  ZoketUserClearLoginCallbacks(user);
  ZoketUserReleaseFromReport(&strong);
}

void ZoketUserConnectionStatusChangedCallback(QelClientUser*, QelInt status, void* owner) {
  ZoketUserImpl* user = ZoketUserOf(owner);
  ZoketUser strong{};
  if (!ZoketUserLockSelf(user, &strong)) return;
  ZoketUserConnectionStatusChangedReason reason = ZOKET_USERCONNECTIONSTATUSCHANGEDREASON_MiscNetworkError;
  const char* message = "ZoketUserConnectionStatusChangedCallback DEFAULT %p";
  switch (status) {
    case 0:
      reason = ZOKET_USERCONNECTIONSTATUSCHANGEDREASON_OK;
      message = "ZoketUserConnectionStatusChangedCallback ZOKET_USERCONNECTIONSTATUSCHANGEDREASON_OK %p";
      break;
    case 2:
      reason = ZOKET_USERCONNECTIONSTATUSCHANGEDREASON_NoCommunicationWithServer;
      message =
          "ZoketUserConnectionStatusChangedCallback "
          "ZOKET_USERCONNECTIONSTATUSCHANGEDREASON_NoCommunicationWithServer %p";
      break;
    case 3:
      reason = ZOKET_USERCONNECTIONSTATUSCHANGEDREASON_NoValidNetworkInterfaces;
      message =
          "ZoketUserConnectionStatusChangedCallback "
          "ZOKET_USERCONNECTIONSTATUSCHANGEDREASON_NoValidNetworkInterfaces %p";
      break;
    case 4:
      reason = ZOKET_USERCONNECTIONSTATUSCHANGEDREASON_NetworkInterfaceChanged;
      message =
          "ZoketUserConnectionStatusChangedCallback ZOKET_USERCONNECTIONSTATUSCHANGEDREASON_NetworkInterfaceChanged %p";
      break;
    case 6:
      reason = ZOKET_USERCONNECTIONSTATUSCHANGEDREASON_ConnectionError;
      message = "ZoketUserConnectionStatusChangedCallback ZOKET_USERCONNECTIONSTATUSCHANGEDREASON_ConnectionError %p";
      break;
    default: break;
  }
  ZOKET_USER_LOG(QEL_LOGLEVEL_Info, message, static_cast<void*>(user));
  ZoketUserState expected =
      reason == ZOKET_USERCONNECTIONSTATUSCHANGEDREASON_OK ? ZOKET_USERSTATE_Reconnecting : ZOKET_USERSTATE_LoggedIn;
  const ZoketUserState next =
      reason == ZOKET_USERCONNECTIONSTATUSCHANGEDREASON_OK ? ZOKET_USERSTATE_LoggedIn : ZOKET_USERSTATE_Reconnecting;
  if (user->state.compare_exchange_strong(expected, next)) {
    ZOKET_USER_LOG(QEL_LOGLEVEL_Info,
                   next == ZOKET_USERSTATE_LoggedIn
                       ? "ZoketUserConnectionStatusChangedCallback setting ZoketUserState to ZOKET_USERSTATE_LoggedIn"
                       : "ZoketUserConnectionStatusChangedCallback setting ZoketUserState to "
                         "ZOKET_USERSTATE_Reconnecting");
  }
  if (ZoketUserOnConnectionStatusChanged report = user->onConnectionStatusChanged.load()) report(&strong, reason);
  ZOKET_USER_LOG(QEL_LOGLEVEL_Debug, "ZoketUserConnectionStatusChangedCallback ");
  ZoketUserReleaseFromReport(&strong);
}

// The technology's slot carries the token text alone; the token a service
// hands over after a log-in is the refresh token of the next one.
void ZoketUserTokenReceivedCallback(QelClientUser*, const char* token, void* owner) {
  ZoketUserImpl* user = ZoketUserOf(owner);
  ZoketUser strong{};
  if (!ZoketUserLockSelf(user, &strong)) return;
  ZOKET_USER_LOG(QEL_LOGLEVEL_Info, "ZoketUserTokenReceivedCallback ZOKET_USERTOKENTYPE_RefreshToken %p",
                 static_cast<void*>(user));
  if (ZoketUserOnTokenReceived report = user->onTokenReceived.load()) {
    report(&strong, token != nullptr ? token : "", ZOKET_USERTOKENTYPE_RefreshToken);
  }
  ZOKET_USER_LOG(QEL_LOGLEVEL_Debug, "ZoketUserTokenReceivedCallback");
  ZoketUserReleaseFromReport(&strong);
}

void ZoketUserLogoutJob(QelProperties* properties) {
  const auto* handle = static_cast<const ZoketUser*>(QelPropertiesGetSharedPtr(properties, "pointer"));
  if (handle == nullptr || handle->object == nullptr) {
    ZOKET_USER_LOG(QEL_LOGLEVEL_Warning, "ZoketUserLogout ZoketUser is invalid");
    return;
  }
  ZoketUserImpl* user = handle->object;
  qel::MutexLock hold(&user->lock);
  if (user->clientUserAlive) QelClientUserLogout(&user->clientUser);
}

}  // namespace

void ZoketUserFillLoginCallbacks(QelClientUserCallbacks* callbacks) {
  callbacks->loginCompleted = ZoketUserLoginCompletedCallback;
  callbacks->logoutCompleted = ZoketUserLogoutCompletedCallback;
  callbacks->tokenReceived = ZoketUserTokenReceivedCallback;
  callbacks->connectionStatusChanged = ZoketUserConnectionStatusChangedCallback;
}

void ZoketUserStopService(ZoketUserImpl* user) {
  {
    qel::MutexLock hold(&user->servicesLock);
    ZoketUserDetachService(user,
                           user->portalMembership != nullptr ? ZoketUserTechnology::Portal : ZoketUserTechnology::Xmpp);
  }
  ZoketUserUnbindDetached(user);
}

QelBool ZoketUserLogin(ZoketUserImpl* user, const char* userName, const char* password, const char* host, QelUint port,
                       const char* serviceType, ZoketUserOnLoginComplete onLoginComplete,
                       ZoketUserOnLoggedOut onLoggedOut, ZoketUserOnConnectionStatusChanged onConnectionStatusChanged,
                       ZoketUserOnTokenReceived onTokenReceived,
                       ZoketUserOnWebProxyCredentialsRequest onWebProxyCredentialsRequest) {
  ZOKET_USER_LOG(QEL_LOGLEVEL_Info, "ZoketUserLogin %p", static_cast<void*>(user));
  if (!ZoketUserFilled(userName) || !ZoketUserFilled(password) || !ZoketUserFilled(host)) return false;
  return ZoketUserLoginWith(
      user, QEL_LOGINCREDENTIALSTYPE_Password, userName, password, host, port, serviceType, false,
      {onLoginComplete, onLoggedOut, onConnectionStatusChanged, onTokenReceived, onWebProxyCredentialsRequest});
}

QelBool ZoketUserLoginWithAccessToken(ZoketUserImpl* user, const char* accessToken, const char* host, QelUint port,
                                      const char* serviceType, ZoketUserOnLoginComplete onLoginComplete,
                                      ZoketUserOnLoggedOut onLoggedOut,
                                      ZoketUserOnConnectionStatusChanged onConnectionStatusChanged,
                                      ZoketUserOnTokenReceived onTokenReceived,
                                      ZoketUserOnWebProxyCredentialsRequest onWebProxyCredentialsRequest) {
  ZOKET_USER_LOG(QEL_LOGLEVEL_Info, "ZoketUserLoginWithAccessToken %p", static_cast<void*>(user));
  return ZoketUserLoginWithToken(
      user, QEL_LOGINCREDENTIALSTYPE_AccessToken, accessToken, host, port, serviceType,
      {onLoginComplete, onLoggedOut, onConnectionStatusChanged, onTokenReceived, onWebProxyCredentialsRequest});
}

QelBool ZoketUserLoginWithRefreshToken(ZoketUserImpl* user, const char* refreshToken, const char* host, QelUint port,
                                       const char* serviceType, ZoketUserOnLoginComplete onLoginComplete,
                                       ZoketUserOnLoggedOut onLoggedOut,
                                       ZoketUserOnConnectionStatusChanged onConnectionStatusChanged,
                                       ZoketUserOnTokenReceived onTokenReceived,
                                       ZoketUserOnWebProxyCredentialsRequest onWebProxyCredentialsRequest) {
  ZOKET_USER_LOG(QEL_LOGLEVEL_Info, "ZoketUserLoginWithRefreshToken %p", static_cast<void*>(user));
  return ZoketUserLoginWithToken(
      user, QEL_LOGINCREDENTIALSTYPE_RefreshToken, refreshToken, host, port, serviceType,
      {onLoginComplete, onLoggedOut, onConnectionStatusChanged, onTokenReceived, onWebProxyCredentialsRequest});
}

QelBool ZoketUserLoginWithTenantToken(ZoketUserImpl* user, const char* provisionToken, const char* host, QelUint port,
                                      const char* serviceType, ZoketUserOnLoginComplete onLoginComplete,
                                      ZoketUserOnLoggedOut onLoggedOut,
                                      ZoketUserOnConnectionStatusChanged onConnectionStatusChanged,
                                      ZoketUserOnTokenReceived onTokenReceived,
                                      ZoketUserOnWebProxyCredentialsRequest onWebProxyCredentialsRequest) {
  ZOKET_USER_LOG(QEL_LOGLEVEL_Info, "ZoketUserLoginWithTenantToken %p", static_cast<void*>(user));
  if (!ZoketUserFilled(provisionToken) || host == nullptr) return false;
  QelString userId;
  QelStringConstructDefault(&userId, user->allocator);
  QelInt64 number = 0;
  QelBool started = false;
  if (ZoketUserDecodeToken(provisionToken, &number, &userId, user->allocator)) {
    // "local@domain" logs in as "local_domain@host".
    const char* text = QelStringCStr(&userId);
    const char* at = std::strrchr(text, '@');
    QelString name;
    if (at != nullptr && QelStringConstructFormat(&name, user->allocator, "%.*s_%s@%s", static_cast<int>(at - text),
                                                  text, at + 1, host) != nullptr) {
      user->tenant.store(true);
      started = ZoketUserLoginWith(
          user, QEL_LOGINCREDENTIALSTYPE_Password, QelStringCStr(&name), provisionToken, host, port, serviceType, true,
          {onLoginComplete, onLoggedOut, onConnectionStatusChanged, onTokenReceived, onWebProxyCredentialsRequest});
      QelStringDestruct(&name);
    }
  }
  QelStringDestruct(&userId);
  return started;
}

QelBool ZoketUserLoginAsGuest(ZoketUserImpl* user, const char* displayName, const char* host, QelUint port,
                              const char* serviceType, ZoketUserOnLoginComplete onLoginComplete,
                              ZoketUserOnLoggedOut onLoggedOut,
                              ZoketUserOnConnectionStatusChanged onConnectionStatusChanged,
                              ZoketUserOnTokenReceived onTokenReceived,
                              ZoketUserOnWebProxyCredentialsRequest onWebProxyCredentialsRequest) {
  ZOKET_USER_LOG(QEL_LOGLEVEL_Info, "ZoketUserLoginGuest %p", static_cast<void*>(user));
  if (displayName != nullptr) ZoketUserSetDisplayName(user, displayName);
  return ZoketUserLoginWith(
      user, QEL_LOGINCREDENTIALSTYPE_None, "", "", host != nullptr ? host : "", port, serviceType, true,
      {onLoginComplete, onLoggedOut, onConnectionStatusChanged, onTokenReceived, onWebProxyCredentialsRequest});
}

QelBool ZoketUserLogout(ZoketUserImpl* user) {
  ZOKET_USER_LOG(QEL_LOGLEVEL_Info, "ZoketUserLogout %p", static_cast<void*>(user));
  ZoketUser strong{};
  if (!ZoketUserLockSelf(user, &strong)) return false;
  QelProperties bag;
  QelBool posted = false;
  if (QelPropertiesConstruct(&bag, user->allocator) != nullptr) {
    posted = QelPropertiesSetSharedPtr(&bag, "pointer", &strong, false) &&
             ZoketEndpointExecuteAsync(user->endpoint.object, ZoketUserLogoutJob, &bag);
    QelPropertiesDestruct(&bag);
  }
  ZoketUserDestruct(&strong);
  return posted;
}
