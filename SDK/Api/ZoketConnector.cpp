// The connector's record, its construction and destruction, Connect and the
// room id it asks for.
#include "Api/Private/ZoketConnectorImpl.h"
#include "Api/ZoketClient.h"
#include "Os/QelLog.h"
#include "Os/QelMallocAllocator.h"

#include <string>
#include <string_view>

namespace {

QelInt ZoketConnectorCategory() { return ZoketConnectorGetLogCategory(); }

// The connector's record outlives its use of the library (the record goes
// after its destructor gave the use back), so it comes from an allocator of
// the process rather than the library's default one.
QelAllocator* ZoketConnectorAllocator() {
  static QelAllocator allocator;
  static QelAllocator* constructed = QelMallocAllocatorConstruct(&allocator);
  return constructed;
}

void ZoketConnectorImplDestruct(ZoketConnectorImpl* connector) {
  QEL_LOG(QEL_LOGLEVEL_Info, ZoketConnectorCategory(), "ZoketConnectorDestruct");
  QelTimerStop(&connector->timer);
  ZoketConnectorTerminate(connector);
  ZoketConnectorDisable(connector);
  QelTimerDestruct(&connector->timer);
  ZoketEndpointSetUserData(connector->endpoint.object, nullptr);
  QelStringDestruct(&connector->webProxyPassword);
  QelStringDestruct(&connector->webProxyUserName);
  QelStringDestruct(&connector->webProxyAddress);
  QelStringDestruct(&connector->tenantResourceId);
  QelStringDestruct(&connector->host);
  ZoketTransportDestruct(&connector->transport);
  ZoketEndpointDestruct(&connector->endpoint);
  QelMutexDestruct(&connector->lock);
  QelWeakPtr_ZoketConnectorImplDestruct(&connector->self);
  ZoketClientUninitialize();
}

QelBool ZoketConnectorBuild(ZoketConnectorImpl* connector, const ZoketConnector* self, const char* viewId,
                            ZoketConnectorViewStyle viewStyle, QelUint remoteParticipants, const char* fileLogFilter,
                            const char* fileLogName, QelVoidPtr userData, QelAllocator* allocator) {
  connector->allocator = allocator;
  connector->userData = userData;
  connector->state = ZOKET_CONNECTORSTATE_Idle;
  connector->disabling = false;
  connector->disconnecting = false;
  connector->inConnect = false;
  connector->deferredLogin = -1;
  connector->hasPendingReason = false;
  connector->pendingReason = ZOKET_CONNECTORDISCONNECTREASON_Disconnected;
  if (QelMutexConstruct(&connector->lock) == nullptr) return false;
  const ZoketLocalRendererViewStyle style = viewStyle == ZOKET_CONNECTORVIEWSTYLE_Tiles
                                                ? ZOKET_LOCALRENDERERVIEWSTYLE_Tiles
                                                : ZOKET_LOCALRENDERERVIEWSTYLE_Default;
  if (ZoketEndpointConstruct(&connector->endpoint, viewId, style, remoteParticipants, "", fileLogFilter, fileLogName,
                             allocator) == nullptr) {
    QelMutexDestruct(&connector->lock);
    return false;
  }
  if (ZoketEndpointGetTransport(connector->endpoint.object, &connector->transport) == nullptr) {
    ZoketEndpointDestruct(&connector->endpoint);
    QelMutexDestruct(&connector->lock);
    return false;
  }
  QelTimerConstruct(&connector->timer, ZoketConnectorTimerCallback_, connector,
                    ZoketTransportGetTimerManager(connector->transport.object));
  QEL_LOG(QEL_LOGLEVEL_Info, ZoketConnectorCategory(), "ZoketConnectorConstruct viewId:%p participants:%u",
          static_cast<const void*>(viewId), remoteParticipants);
  QelWeakPtr_ZoketConnectorImplConstructFromSharedPtr(&connector->self, self);
  ZoketEndpointSetUserData(connector->endpoint.object, &connector->self);
  connector->onSuccess = nullptr;
  connector->onFailure = nullptr;
  connector->onDisconnected = nullptr;
  connector->user.ref = nullptr;
  connector->room.ref = nullptr;
  QelStringConstructDefault(&connector->webProxyAddress, allocator);
  QelStringConstructDefault(&connector->webProxyUserName, allocator);
  QelStringConstructDefault(&connector->webProxyPassword, allocator);
  QelStringConstructDefault(&connector->tenantResourceId, allocator);
  QelStringConstructDefault(&connector->host, allocator);
  connector->port = 0;
  connector->state = ZOKET_CONNECTORSTATE_Ready;
  connector->constructed = true;
  return true;
}

// What a Connect's user is given, copied under the connector's lock.
struct ZoketConnectorLogin {
  const char* token;
  const char* displayName;
  std::string host;
  QelUint port;
  std::string proxyAddress;
  std::string proxyUserName;
  std::string proxyPassword;
};

// Makes the user of a Connect, hands it to the connector and starts its
// log-in; false when either fails (the caller takes the user back then).
// Runs with the connector's lock released: the user takes its own locks
// here, and its reports, raised by other threads under those locks, take
// the connector's.
QelBool ZoketConnectorStartLogin(ZoketConnectorImpl* connector, const ZoketConnectorLogin& login) {
  ZoketUser user{};
  if (ZoketUserConstruct(&user, &connector->endpoint, connector->allocator) == nullptr) return false;
  ZoketUserSetUserData(user.object, &connector->self);
  ZoketUserSetDisplayName(user.object, login.displayName);
  ZoketUserSetWebProxyAddressCredentials(user.object, login.proxyAddress.c_str(), login.proxyUserName.c_str(),
                                         login.proxyPassword.c_str());
  {
    qel::MutexLock hold(&connector->lock);
    ZoketUserConstructCopy(&connector->user, &user);
  }
  const char* host = login.host.c_str();
  QelBool started;
  if (login.token != nullptr && login.token[0] != '\0') {
    started = ZoketUserLoginWithTenantToken(
        user.object, login.token, host, login.port, "wss", ZoketConnectorOnLoginComplete_, ZoketConnectorOnLoggedOut_,
        ZoketConnectorOnConnectionStatus_, ZoketConnectorOnTokenReceived_, ZoketConnectorOnWebProxyRequest_);
  } else {
    QEL_LOG(QEL_LOGLEVEL_Info, ZoketConnectorCategory(), "ZoketConnectorConnect logging into sandbox");
    started =
        ZoketUserLoginAsGuest(user.object, login.displayName, host, login.port, "wss", ZoketConnectorOnLoginComplete_,
                              ZoketConnectorOnLoggedOut_, ZoketConnectorOnConnectionStatus_,
                              ZoketConnectorOnTokenReceived_, ZoketConnectorOnWebProxyRequest_);
  }
  ZoketUserDestruct(&user);
  return started;
}

}  // namespace

ZoketConnector* ZoketConnectorConstruct(ZoketConnector* connector, const char* viewId,
                                        ZoketConnectorViewStyle viewStyle, QelUint remoteParticipants,
                                        const char* fileLogFilter, const char* fileLogName, QelVoidPtr userData) {
  connector->ref = nullptr;
  if (!ZoketClientInitialize()) return nullptr;
  QelAllocator* allocator = ZoketConnectorAllocator();
  ZoketConnector* made = qel::api::MakeObject<ZoketConnectorImpl, ZoketConnectorImplDestruct>(
      connector, allocator, [&](ZoketConnectorImpl* impl, const ZoketConnector* self) {
        return ZoketConnectorBuild(impl, self, viewId, viewStyle, remoteParticipants, fileLogFilter, fileLogName,
                                   userData, allocator);
      });
  if (made == nullptr) ZoketClientUninitialize();
  return made;
}

QelBool ZoketConnectorSetTenantResourceId(ZoketConnectorImpl* connector, const char* token, const char* resourceId) {
  const char* id = resourceId != nullptr ? resourceId : "";
  if (token == nullptr || token[0] == '\0') return QelStringAssignCStr(&connector->tenantResourceId, id) != nullptr;
  QelString userId{};
  QelStringConstructDefault(&userId, connector->allocator);
  QelInt64 number = 0;
  QelBool set = ZoketUserDecodeToken(token, &number, &userId, connector->allocator);
  if (set) {
    const std::string_view address(QelStringCStr(&userId), userId.length);
    const std::size_t at = address.rfind('@');
    if (at == std::string_view::npos) {
      QEL_LOG(QEL_LOGLEVEL_Error, ZoketConnectorCategory(), "user jid missing @ in token: %s", QelStringCStr(&userId));
      set = false;
    } else {
      set = QelStringAssignCStr(&connector->tenantResourceId, id) != nullptr &&
            QelStringAppendCStr(&connector->tenantResourceId, "_") != nullptr &&
            QelStringAppendCStr(&connector->tenantResourceId, QelStringCStr(&userId) + at + 1) != nullptr;
    }
  }
  QelStringDestruct(&userId);
  return set;
}

QelBool ZoketConnectorConnect(ZoketConnectorImpl* connector, const char* host, const char* token,
                              const char* displayName, const char* resourceId, ZoketConnectorOnSuccess onSuccess,
                              ZoketConnectorOnFailure onFailure, ZoketConnectorOnDisconnected onDisconnected) {
  QEL_LOG(QEL_LOGLEVEL_Info, ZoketConnectorCategory(), "ZoketConnectorConnect");
  ZoketConnectorLogin login{token, displayName != nullptr ? displayName : "", {}, 0, {}, {}, {}};
  {
    qel::MutexLock hold(&connector->lock);
    if (connector->state != ZOKET_CONNECTORSTATE_Ready) {
      QEL_LOG(QEL_LOGLEVEL_Error, ZoketConnectorCategory(),
              "Connector state is not Ready when trying to establish new conneciton.");
      return false;
    }
    if (QelStringAssignCStr(&connector->host, host != nullptr ? host : "") == nullptr) return false;
    if (!ZoketConnectorSetTenantResourceId(connector, token, resourceId)) {
      QEL_LOG(QEL_LOGLEVEL_Error, ZoketConnectorCategory(), "Error setting tenant resourceId");
      return false;
    }
    if (onSuccess == nullptr || onFailure == nullptr || onDisconnected == nullptr) {
      QEL_LOG(QEL_LOGLEVEL_Error, ZoketConnectorCategory(), "Invalid callback pointers.");
      return false;
    }
    connector->onSuccess = onSuccess;
    connector->onFailure = onFailure;
    connector->onDisconnected = onDisconnected;
    // The log-in starts with the lock released and may report before it
    // returns: the report is held until the log-in is known to have started,
    // and dropped when it did not. A disconnect meanwhile is walked back
    // once it is known.
    connector->state = ZOKET_CONNECTORSTATE_EstablishingConnection;
    connector->inConnect = true;
    connector->deferredLogin = -1;
    login.host = QelStringCStr(&connector->host);
    login.port = connector->port;
    login.proxyAddress = QelStringCStr(&connector->webProxyAddress);
    login.proxyUserName = QelStringCStr(&connector->webProxyUserName);
    login.proxyPassword = QelStringCStr(&connector->webProxyPassword);
  }
  const QelBool started = ZoketConnectorStartLogin(connector, login);
  ZoketConnector self{};
  ZoketUser unstarted{};
  QelInt deferred = -1;
  QelBool walkBack = false;
  {
    qel::MutexLock hold(&connector->lock);
    connector->inConnect = false;
    deferred = connector->deferredLogin;
    connector->deferredLogin = -1;
    if (!started) {
      connector->state = ZOKET_CONNECTORSTATE_Ready;
      QelStringClear(&connector->tenantResourceId);
      unstarted = connector->user;
      connector->user.ref = nullptr;
      // A disconnect asked for meanwhile finds nothing to walk back.
      connector->disconnecting = false;
      connector->hasPendingReason = false;
    } else if (connector->disconnecting) {
      walkBack = true;
    } else if (deferred >= 0) {
      ZoketConnectorConstructFromWeakPtr(&self, &connector->self);
    }
  }
  ZoketUserDestruct(&unstarted);
  if (walkBack) ZoketConnectorWalkBack_(connector);
  if (!walkBack && deferred >= 0 && self.ref != nullptr) ZoketConnectorLoginComplete_(connector, &self, deferred);
  ZoketConnectorDestruct(&self);
  return started;
}

ZoketConnectorState ZoketConnectorGetState(ZoketConnectorImpl* connector) {
  qel::MutexLock hold(&connector->lock);
  return connector->state;
}

void ZoketConnectorSetUserData(ZoketConnectorImpl* connector, QelVoidPtr userData) { connector->userData = userData; }
QelVoidPtr ZoketConnectorGetUserData(ZoketConnectorImpl* connector) { return connector->userData; }

QelBool ZoketConnectorSetLocation(ZoketConnectorImpl* connector, QelFloat64 latitude, QelFloat64 longitude) {
  ZoketEndpointSetLocation(connector->endpoint.object, latitude, longitude);
  return true;
}

QelBool ZoketConnectorSetWebProxyAddressCredentials(ZoketConnectorImpl* connector, const char* proxyAddress,
                                                    const char* userName, const char* password) {
  qel::MutexLock hold(&connector->lock);
  return QelStringAssignCStr(&connector->webProxyAddress, proxyAddress != nullptr ? proxyAddress : "") != nullptr &&
         QelStringAssignCStr(&connector->webProxyUserName, userName != nullptr ? userName : "") != nullptr &&
         QelStringAssignCStr(&connector->webProxyPassword, password != nullptr ? password : "") != nullptr;
}
