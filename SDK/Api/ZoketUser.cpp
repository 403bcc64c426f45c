// The user's record: construction, destruction and the small accessors.
#include "Api/Private/ZoketUserImpl.h"
#include "Api/ZoketClient.h"
#include "Api/ZoketEndpoint.h"
#include "Api/ZoketTransport.h"
#include "Os/QelLog.h"
#include "Os/QelVectorDefine.h"

#include <new>

QEL_VECTOR_DEFINE(ZoketUserSearchField)
QEL_VECTOR_DEFINE(ZoketRoomSearchField)
QEL_VECTOR_DEFINE(ZoketRoomSearchFieldRelation)
QEL_VECTOR_DEFINE(ZoketRoom)
QEL_VECTOR_DEFINE(ZoketCall)

namespace {

constexpr const char kZoketUserAppName[] = "Default App Name v1";

// What construction finished, so a failure undoes exactly that.
struct ZoketUserBuilt {
  bool tls = false;
  bool texts = false;
  bool guards = false;
  bool properties = false;
  bool srtp = false;
  bool clientUser = false;
  bool latencyTest = false;
};

QelString* ZoketUserTexts(ZoketUserImpl* user, QelSizeT index) {
  QelString* texts[] = {
      &user->technology,      &user->id, &user->host, &user->appName, &user->webProxyAddress, &user->webProxyUserName,
      &user->webProxyPassword};
  return index < std::size(texts) ? texts[index] : nullptr;
}

void ZoketUserUndo(ZoketUserImpl* user, const ZoketUserBuilt& built) {
  if (built.latencyTest) {
    ZoketLatencyTestStop(user->latencyTest.object);
    ZoketLatencyTestDestruct(&user->latencyTest);
  }
  if (built.clientUser) QelClientUserDestruct(&user->clientUser);
  if (built.properties) QelComponentPropertiesDestruct(&user->componentProperties);
  // Every media session of the client user is gone with it.
  if (built.srtp) SrtpPlugInDestruct(&user->srtpPlugIn);
  if (built.guards) {
    QelCallbackGuardDestruct(&user->roomGuard);
    QelCallbackGuardDestruct(&user->callGuard);
    QelCallbackGuardDestruct(&user->contactGuard);
  }
  if (built.texts) {
    for (QelSizeT i = 0; QelString* text = ZoketUserTexts(user, i); ++i) QelStringDestruct(text);
  }
  for (auto& entry : user->roster) ZoketContactDestruct(&entry.second);
  for (auto& entry : user->pendingCreations) ZoketRoomDestruct(&entry.second);
  for (auto& entry : user->rooms) QelWeakPtr_ZoketRoomImplDestruct(&entry.second);
  for (auto& entry : user->calls) QelWeakPtr_ZoketCallImplDestruct(&entry.second);
  QelMutexDestruct(&user->rosterLock);
  QelMutexDestruct(&user->roomsLock);
  QelMutexDestruct(&user->lock);
  QelMutexDestruct(&user->servicesLock);
  if (built.tls) {
    ZoketTlsConfigDestruct(&user->tlsConfigSpare);
    ZoketTlsConfigDestruct(&user->tlsConfig);
  }
  ZoketTransportDestruct(&user->transport);
  ZoketEndpointDestruct(&user->endpoint);
  QelWeakPtr_ZoketUserImplDestruct(&user->self);
  user->~ZoketUserImpl();
}

bool ZoketUserFill(ZoketUserImpl* user, const ZoketUser* self, ZoketEndpoint* endpoint, QelAllocator* allocator,
                   ZoketUserBuilt* built) {
  QelWeakPtr_ZoketUserImplConstructFromSharedPtr(&user->self, self);
  user->allocator = allocator;
  ZoketEndpointConstructCopy(&user->endpoint, endpoint);
  QelMutexConstruct(&user->servicesLock);
  QelMutexConstruct(&user->lock);
  QelMutexConstruct(&user->roomsLock);
  QelMutexConstruct(&user->rosterLock);
  if (ZoketEndpointGetTransport(endpoint->object, &user->transport) == nullptr) return false;
  if (ZoketTlsConfigConstructDefault(&user->tlsConfig, allocator) == nullptr) return false;
  if (ZoketTlsConfigConstructDefault(&user->tlsConfigSpare, allocator) == nullptr) {
    ZoketTlsConfigDestruct(&user->tlsConfig);
    return false;
  }
  built->tls = true;
  ZoketTlsConfigSetFirstFlag(&user->tlsConfigSpare, 0);
  ZoketTlsConfigSetSecondFlag(&user->tlsConfigSpare, 0);
  for (QelSizeT i = 0; QelString* text = ZoketUserTexts(user, i); ++i) QelStringConstructDefault(text, allocator);
  built->texts = true;
  if (QelStringAssignCStr(&user->appName, kZoketUserAppName) == nullptr) return false;
  if (QelCallbackGuardConstruct(&user->contactGuard, allocator) == nullptr) return false;
  if (QelCallbackGuardConstruct(&user->callGuard, allocator) == nullptr) {
    QelCallbackGuardDestruct(&user->contactGuard);
    return false;
  }
  if (QelCallbackGuardConstruct(&user->roomGuard, allocator) == nullptr) {
    QelCallbackGuardDestruct(&user->callGuard);
    QelCallbackGuardDestruct(&user->contactGuard);
    return false;
  }
  built->guards = true;
  if (QelComponentPropertiesConstruct(&user->componentProperties, allocator) == nullptr) return false;
  built->properties = true;
  // The plug-in exists only while its module runs, which the library's start
  // guarantees; without it the media sessions would go unprotected.
  if (SrtpPlugInConstruct(&user->srtpPlugIn, allocator) == nullptr) {
    ZOKET_USER_LOG(QEL_LOGLEVEL_Error, "ZoketUserConstruct %p SRTP plug-in not started", static_cast<void*>(user));
    return false;
  }
  built->srtp = true;
  if (QelClientUserConstruct(&user->clientUser, ZoketTransportGetTimerManager(user->transport.object),
                             SrtpPlugInGetFactory(&user->srtpPlugIn), user, allocator) == nullptr) {
    return false;
  }
  built->clientUser = true;
  user->clientUserAlive = true;
  ZoketUserFillLoginCallbacks(&user->clientUser.callbacks);
  ZoketUserFillRosterCallbacks(&user->clientUser.callbacks);
  ZoketUserFillRoomCallbacks(&user->clientUser.callbacks);
  ZoketUserFillInvitationCallbacks(&user->clientUser.callbacks);
  ZoketUserFillCodecCallbacks(&user->clientUser.callbacks);
  QelClientUserSetIceEnabled(&user->clientUser, true);
  if (ZoketLatencyTestConstruct(&user->latencyTest, &user->transport, allocator) == nullptr) return false;
  built->latencyTest = true;
  ZoketLatencyTestSetUserData(user->latencyTest.object, user);
  return true;
}

void ZoketUserImplDestruct(ZoketUserImpl* user) {
  ZOKET_USER_LOG(QEL_LOGLEVEL_Info, "ZoketUserDestruct %p", static_cast<void*>(user));
  ZoketUserStopService(user);
  // The latency test reports on its own thread; stopping it waits for a
  // report under way, which finds the user gone and does nothing.
  ZoketLatencyTestStop(user->latencyTest.object);
  ZoketUserBuilt all;
  all.tls = all.texts = all.guards = all.properties = all.srtp = all.latencyTest = true;
  {
    qel::MutexLock hold(&user->lock);
    all.clientUser = user->clientUserAlive.exchange(false);
  }
  ZoketUserUndo(user, all);
}

// Runs only so that its bag, the user's last use, goes on the worker.
void ZoketUserReleaseJob(QelProperties*) {}

}  // namespace

bool ZoketUserLockSelf(ZoketUserImpl* user, ZoketUser* strong) {
  return ZoketUserConstructFromWeakPtr(strong, &user->self) != nullptr;
}

void ZoketUserReleaseFromReport(ZoketUser* strong) {
  if (strong->ref == nullptr) return;
  ZoketUserImpl* user = strong->object;
  // The only use left: the user's destruction unbinds and stops the very
  // technology reporting, under the user's lock, while that technology may
  // hold its own locks around this report (and stopping it waits for this
  // report to return). The worker drops a copy instead; should the worker
  // drop it before this use goes, this one is the last again and goes the
  // same way. When the worker is gone nothing else would drop it, so it goes
  // here.
  while (!QelSharedPtrRefCountDecUseCountIfNotLast(strong->ref)) {
    QelProperties bag;
    bool posted = false;
    if (QelPropertiesConstruct(&bag, user->allocator) != nullptr) {
      posted = QelPropertiesSetSharedPtr(&bag, "pointer", strong, false) &&
               ZoketEndpointExecuteAsync(user->endpoint.object, ZoketUserReleaseJob, &bag);
      QelPropertiesDestruct(&bag);
    }
    if (!posted) {
      ZoketUserDestruct(strong);
      return;
    }
  }
  strong->ref = nullptr;
}

ZoketUser* ZoketUserConstruct(ZoketUser* user, ZoketEndpoint* endpoint, QelAllocator* allocator) {
  user->ref = nullptr;
  if (endpoint == nullptr || endpoint->object == nullptr) return nullptr;
  return qel::api::MakeObject<ZoketUserImpl, ZoketUserImplDestruct>(
      user, allocator, [&](ZoketUserImpl* impl, const ZoketUser* self) {
        new (impl) ZoketUserImpl();
        ZoketUserBuilt built;
        if (!ZoketUserFill(impl, self, endpoint, allocator, &built)) {
          ZoketUserUndo(impl, built);
          return false;
        }
        ZOKET_USER_LOG(QEL_LOGLEVEL_Info, "ZoketUserConstruct %p", static_cast<void*>(impl));
        impl->constructed = true;
        return true;
      });
}

ZoketEndpoint* ZoketUserGetEndpoint(ZoketUserImpl* user, ZoketEndpoint* endpoint) {
  return ZoketEndpointConstructCopy(endpoint, &user->endpoint);
}

const QelString* ZoketUserGetId(ZoketUserImpl* user) { return &user->id; }

void ZoketUserSetUserData(ZoketUserImpl* user, QelVoidPtr userData) { user->userData.store(userData); }

QelVoidPtr ZoketUserGetUserData(ZoketUserImpl* user) { return user->userData.load(); }

ZoketUserState ZoketUserGetState(ZoketUserImpl* user) { return user->state.load(); }

void ZoketUserSetDisplayName(ZoketUserImpl* user, const char* displayName) {
  ZOKET_USER_LOG(QEL_LOGLEVEL_Info, "ZoketUserSetDisplayName %p", static_cast<void*>(user));
  qel::MutexLock hold(&user->lock);
  if (user->clientUserAlive) QelClientUserSetDisplayName(&user->clientUser, displayName != nullptr ? displayName : "");
}

QelBool ZoketUserSetWebProxyAddressCredentials(ZoketUserImpl* user, const char* proxyAddress, const char* userName,
                                               const char* password) {
  qel::MutexLock hold(&user->servicesLock);
  return QelStringAssignCStr(&user->webProxyAddress, proxyAddress != nullptr ? proxyAddress : "") != nullptr &&
         QelStringAssignCStr(&user->webProxyUserName, userName != nullptr ? userName : "") != nullptr &&
         QelStringAssignCStr(&user->webProxyPassword, password != nullptr ? password : "") != nullptr;
}

QelBool ZoketUserSetCA(ZoketUserImpl* user, const char* ca, const char* caFilePath, const char* caDir) {
  qel::MutexLock hold(&user->servicesLock);
  bool ok = true;
  for (ZoketTlsConfig* config : {&user->tlsConfig, &user->tlsConfigSpare}) {
    if (ca != nullptr) ok = ZoketTlsConfigSetCaText(config, ca) && ok;
    if (caFilePath != nullptr) ok = ZoketTlsConfigSetCaFile(config, caFilePath) && ok;
    if (caDir != nullptr) ok = ZoketTlsConfigSetCaDirectory(config, caDir) && ok;
  }
  return ok;
}

QelBool ZoketUserGetStats(ZoketUserImpl* user, ZoketUserStats* stats) {
  qel::MutexLock hold(&user->servicesLock);
  stats->port = user->port;
  return QelStringAssign(&stats->id, &user->id) != nullptr &&
         QelStringAssign(&stats->serviceType, &user->technology) != nullptr &&
         QelStringAssign(&stats->host, &user->host) != nullptr;
}

const QelWeakPtr_ZoketUserImpl* ZoketUserGetWeakReference(ZoketUserImpl* user) { return &user->self; }

QelClientUser* ZoketUserGetClientUser(ZoketUserImpl* user) {
  return user->clientUserAlive.load() ? &user->clientUser : nullptr;
}

const QelString* ZoketUserGetTechnology(ZoketUserImpl* user) { return &user->technology; }

QelBool ZoketUserIsTenant(ZoketUserImpl* user) { return user->tenant.load(); }

void ZoketUserTerminate(ZoketUserImpl* user) {
  qel::MutexLock hold(&user->lock);
  if (!user->clientUserAlive.exchange(false)) return;
  QelClientUserDestruct(&user->clientUser);
}
