// The connector's road: the user's and the room's reports that move it
// forward, the staged disconnect that walks it back, and the teardown that
// ends it at once. Decisions are taken under the connector's lock; requests
// to the user and the room, and every application callback, are made with
// it released, so that a report raised during a request (the engine may
// report on the calling thread) finds the connector in a settled state.
#include "Api/Private/ZoketConnectorImpl.h"
#include "Api/ZoketClient.h"
#include "Os/QelLog.h"
#include "Os/QelProperties.h"

namespace {

QelInt ZoketConnectorRoadCategory() { return ZoketConnectorGetLogCategory(); }

constexpr QelTime kZoketConnectorRoadStepTimeout = 10'000'000'000;

// The connector behind a user's or room's user data; false when it is gone.
QelBool ZoketConnectorRoadLock(QelVoidPtr userData, ZoketConnector* connector) {
  connector->ref = nullptr;
  if (userData == nullptr) return false;
  return ZoketConnectorConstructFromWeakPtr(connector, static_cast<const QelWeakPtr_ZoketConnectorImpl*>(userData)) !=
             nullptr &&
         connector->ref != nullptr;
}

// Runs `report` with the connector of a user report.
template <class Report>
void ZoketConnectorRoadFromUser(const ZoketUser* user, Report&& report) {
  ZoketConnector connector{};
  if (!ZoketConnectorRoadLock(ZoketUserGetUserData(user->object), &connector)) return;
  report(connector.object, &connector);
  ZoketConnectorDestruct(&connector);
}

template <class Report>
void ZoketConnectorRoadFromRoom(const ZoketRoom* room, Report&& report) {
  ZoketConnector connector{};
  if (!ZoketConnectorRoadLock(ZoketRoomGetUserData(room->object), &connector)) return;
  report(connector.object, &connector);
  ZoketConnectorDestruct(&connector);
}

// Whether a report of the connect road may act now; under the lock.
QelBool ZoketConnectorRoadAccepts(ZoketConnectorImpl* connector, ZoketConnectorReport report) {
  return ZoketConnectorAcceptsReport(connector->state, connector->disconnecting, report);
}

QelBool ZoketConnectorRoadIsRoom(ZoketConnectorImpl* connector, const ZoketRoom* room) {
  return connector->room.ref != nullptr && ZoketRoomEqual(&connector->room, room);
}

// A failure of the connect road: reported once (the first failure claims
// the disconnect), then the road is walked back.
void ZoketConnectorRoadFail(ZoketConnectorImpl* connector, const ZoketConnector* self, QelBool report,
                            ZoketConnectorFailReason reason, const char* text) {
  ZoketConnectorOnFailure onFailure;
  {
    qel::MutexLock hold(&connector->lock);
    if (connector->disconnecting) return;
    connector->disconnecting = true;
    onFailure = connector->onFailure;
  }
  if (text != nullptr) QEL_LOG(QEL_LOGLEVEL_Error, ZoketConnectorRoadCategory(), "%s", text);
  if (report && onFailure != nullptr) onFailure(self, reason);
  ZoketConnectorDisconnect_(connector, ZOKET_CONNECTORDISCONNECTREASON_MiscError);
}

void ZoketConnectorRoadOnMediaEnabled(const ZoketRoom* room) {
  ZoketConnectorRoadFromRoom(room, [room](ZoketConnectorImpl* connector, const ZoketConnector* self) {
    QEL_LOG(QEL_LOGLEVEL_Info, ZoketConnectorRoadCategory(), "ZoketConnectorConnected Sucessfully");
    ZoketConnectorOnSuccess onSuccess;
    {
      qel::MutexLock hold(&connector->lock);
      if (!ZoketConnectorRoadAccepts(connector, ZOKET_CONNECTORREPORT_MediaEnabled) ||
          !ZoketConnectorRoadIsRoom(connector, room))
        return;
      connector->state = ZOKET_CONNECTORSTATE_Connected;
      onSuccess = connector->onSuccess;
    }
    if (onSuccess != nullptr) onSuccess(self);
  });
}

void ZoketConnectorRoadOnMediaFailed(const ZoketRoom* room, ZoketRoomMediaFailReason reason) {
  ZoketConnectorRoadFromRoom(room, [room, reason](ZoketConnectorImpl* connector, const ZoketConnector* self) {
    QEL_LOG(QEL_LOGLEVEL_Info, ZoketConnectorRoadCategory(), "ZoketConnectorOnMediaFailed");
    {
      qel::MutexLock hold(&connector->lock);
      if (!ZoketConnectorRoadAccepts(connector, ZOKET_CONNECTORREPORT_MediaFailed) ||
          !ZoketConnectorRoadIsRoom(connector, room))
        return;
    }
    const QelBool known =
        reason >= ZOKET_ROOMMEDIAFAILREASON_Cancelled && reason <= ZOKET_ROOMMEDIAFAILREASON_MiscRemoteError;
    ZoketConnectorRoadFail(connector, self, known, ZOKET_CONNECTORFAILREASON_MediaFailed, nullptr);
  });
}

void ZoketConnectorRoadOnMediaDisabled(const ZoketRoom* room, ZoketRoomMediaDisableReason value) {
  ZoketConnectorRoadFromRoom(room, [room, value](ZoketConnectorImpl* connector, const ZoketConnector*) {
    QEL_LOG(QEL_LOGLEVEL_Info, ZoketConnectorRoadCategory(), "ZoketConnectorOnMediaDisabled");
    ZoketConnectorDisconnectReason reason;
    if (!ZoketConnectorDisconnectReasonFromMediaDisableReason(value, &reason)) return;
    {
      qel::MutexLock hold(&connector->lock);
      if (!ZoketConnectorRoadIsRoom(connector, room)) return;
    }
    ZoketConnectorDisconnect_(connector, reason);
  });
}

void ZoketConnectorRoadOnRouteAcquired(const ZoketRoom* room) {
  ZoketConnectorRoadFromRoom(room, [room](ZoketConnectorImpl* connector, const ZoketConnector* self) {
    QEL_LOG(QEL_LOGLEVEL_Info, ZoketConnectorRoadCategory(), "ZoketConnector Media Route Acquired");
    {
      qel::MutexLock hold(&connector->lock);
      if (!ZoketConnectorRoadAccepts(connector, ZOKET_CONNECTORREPORT_MediaRouteAcquired) ||
          !ZoketConnectorRoadIsRoom(connector, room))
        return;
      // Set before the request: media may come up before it returns.
      connector->state = ZOKET_CONNECTORSTATE_EnablingMedia;
    }
    if (ZoketRoomEnableMedia(room->object, ZoketConnectorRoadOnMediaEnabled, ZoketConnectorRoadOnMediaFailed,
                             ZoketConnectorRoadOnMediaDisabled))
      return;
    {
      qel::MutexLock hold(&connector->lock);
      if (connector->state != ZOKET_CONNECTORSTATE_EnablingMedia || connector->disconnecting) return;
      connector->state = ZOKET_CONNECTORSTATE_ConnectingToResource;
    }
    ZoketConnectorRoadFail(connector, self, true, ZOKET_CONNECTORFAILREASON_MediaNotEnabled,
                           "ZoketConnectorFailedEnableMedia");
  });
}

void ZoketConnectorRoadAcquireRouteJob(QelProperties* properties) {
  const auto* weak = static_cast<const QelWeakPtr_ZoketConnectorImpl*>(QelPropertiesGetWeakPtr(properties, "pointer"));
  ZoketConnector strong{};
  if (weak == nullptr || ZoketConnectorConstructFromWeakPtr(&strong, weak) == nullptr || strong.ref == nullptr) {
    QEL_LOG(QEL_LOGLEVEL_Warning, ZoketConnectorRoadCategory(), "ZoketConnectorAcquireMediaRoute no connector");
    return;
  }
  const ZoketConnector* self = &strong;
  ZoketConnectorImpl* connector = self->object;
  ZoketRoom room{};
  {
    qel::MutexLock hold(&connector->lock);
    if (!ZoketConnectorRoadAccepts(connector, ZOKET_CONNECTORREPORT_Entered) || connector->room.ref == nullptr) {
      ZoketConnectorDestruct(&strong);
      return;
    }
    ZoketRoomConstructCopy(&room, &connector->room);
  }
  const QelBool asked = ZoketRoomAcquireMediaRoute(room.object, ZoketConnectorRoadOnRouteAcquired);
  ZoketRoomDestruct(&room);
  if (!asked)
    ZoketConnectorRoadFail(connector, self, true, ZOKET_CONNECTORFAILREASON_MediaNotEnabled,
                           "ZoketConnectorFailedAcquireMediaRoute");
  ZoketConnectorDestruct(&strong);
}

void ZoketConnectorRoadOnEntered(const ZoketRoom* room, ZoketRoomEnterResult result) {
  ZoketConnectorRoadFromRoom(room, [room, result](ZoketConnectorImpl* connector, const ZoketConnector* self) {
    QEL_LOG(QEL_LOGLEVEL_Info, ZoketConnectorRoadCategory(), "ZoketConnectorOnEntered");
    {
      qel::MutexLock hold(&connector->lock);
      if (!ZoketConnectorRoadAccepts(connector, ZOKET_CONNECTORREPORT_Entered) ||
          !ZoketConnectorRoadIsRoom(connector, room))
        return;
    }
    if (result != ZOKET_ROOMENTERRESULT_OK) {
      ZoketConnectorRoadFail(connector, self, true, ZoketConnectorFailReasonFromRoomEnterResult(result),
                             "ZoketConnectorOnEnteredFailed");
      return;
    }
    // The entry is reported before the engine's membership counts as
    // entered: media asked for from inside the report would never come up,
    // so the route is asked for from the endpoint's worker.
    QelProperties bag;
    QelBool posted = false;
    if (QelPropertiesConstruct(&bag, connector->allocator) != nullptr) {
      // Weak: a queued job does not keep a connector the page let go of.
      posted = QelPropertiesSetWeakPtr(&bag, "pointer", &connector->self, false) &&
               ZoketEndpointExecuteAsync(connector->endpoint.object, ZoketConnectorRoadAcquireRouteJob, &bag);
      QelPropertiesDestruct(&bag);
    }
    if (!posted)
      ZoketConnectorRoadFail(connector, self, true, ZOKET_CONNECTORFAILREASON_MiscLocalError,
                             "ZoketConnectorFailedAcquireMediaRoute");
  });
}

void ZoketConnectorRoadOnExited(const ZoketRoom* room, ZoketRoomExitReason reason) {
  ZoketConnectorRoadFromRoom(room, [room, reason](ZoketConnectorImpl* connector, const ZoketConnector*) {
    QEL_LOG(QEL_LOGLEVEL_Info, ZoketConnectorRoadCategory(), "ZoketConnectorOnExited");
    {
      qel::MutexLock hold(&connector->lock);
      if (!ZoketConnectorRoadIsRoom(connector, room)) return;
    }
    ZoketConnectorDisconnect_(connector, ZoketConnectorDisconnectReasonFromExitReason(reason));
  });
}

void ZoketConnectorRoadOnRoomCreated(const ZoketUser* user, const ZoketRoom* room, ZoketUserRoomCreateResult result,
                                     const char*) {
  ZoketConnectorRoadFromUser(user, [&](ZoketConnectorImpl* connector, const ZoketConnector* self) {
    QEL_LOG(QEL_LOGLEVEL_Info, ZoketConnectorRoadCategory(), "ZoketConnectorOnRoomCreated");
    {
      qel::MutexLock hold(&connector->lock);
      if (!ZoketConnectorRoadAccepts(connector, ZOKET_CONNECTORREPORT_RoomCreated) ||
          !ZoketUserEqual(&connector->user, user))
        return;
      if (result == ZOKET_USERROOMCREATERESULT_OK && room != nullptr && room->ref != nullptr) {
        ZoketRoomConstructCopy(&connector->room, room);
        ZoketRoomSetUserData(connector->room.object, &connector->self);
        connector->state = ZOKET_CONNECTORSTATE_ConnectingToResource;
      }
    }
    if (result != ZOKET_USERROOMCREATERESULT_OK || room == nullptr || room->ref == nullptr) {
      ZoketConnectorRoadFail(connector, self, true, ZoketConnectorFailReasonFromRoomCreateResult(result),
                             "ZoketConnectorOnRoomCreatedFailed");
      return;
    }
    if (!ZoketRoomEnter(room->object, ZoketConnectorRoadOnEntered, ZoketConnectorRoadOnExited))
      ZoketConnectorRoadFail(connector, self, true, ZOKET_CONNECTORFAILREASON_MiscLocalError,
                             "ZoketConnectorFailedEnterResource");
  });
}

// Ends one step without waiting for its report; under no lock.
void ZoketConnectorRoadTerminateRoom(ZoketConnectorImpl* connector, ZoketRoom* room) {
  ZoketRoomUnregisterMessageEventListener(room->object);
  ZoketRoomUnregisterResourceManagerEventListener(room->object);
  ZoketRoomTerminate(room->object);
  qel::MutexLock hold(&connector->lock);
  connector->disabling = false;
  ZoketRoomDestruct(&connector->room);
  connector->room.ref = nullptr;
}

// The reason to report with Ready, taken once.
ZoketConnectorOnDisconnected ZoketConnectorRoadTakeReady(ZoketConnectorImpl* connector,
                                                         ZoketConnectorDisconnectReason* reason) {
  qel::MutexLock hold(&connector->lock);
  *reason = connector->pendingReason;
  const QelBool had = connector->hasPendingReason;
  connector->hasPendingReason = false;
  connector->pendingReason = ZOKET_CONNECTORDISCONNECTREASON_Disconnected;
  connector->disconnecting = false;
  return had ? connector->onDisconnected : nullptr;
}

// The room and the user a step acts on, copied under the lock; the step
// that releases the user moves it out of the connector.
void ZoketConnectorRoadTakeParts(ZoketConnectorImpl* connector, ZoketConnectorStep step, ZoketRoom* room,
                                 ZoketUser* user) {
  if (connector->room.ref != nullptr) ZoketRoomConstructCopy(room, &connector->room);
  if (step == ZOKET_CONNECTORSTEP_ReleaseUser) {
    *user = connector->user;
    connector->user.ref = nullptr;
    QelStringClear(&connector->tenantResourceId);
  } else if (connector->user.ref != nullptr) {
    ZoketUserConstructCopy(user, &connector->user);
  }
}

// Ready again: onDisconnected with the reason kept, while the page still
// holds the connector.
void ZoketConnectorRoadReportReady(ZoketConnectorImpl* connector) {
  ZoketConnector self{};
  ZoketConnectorConstructFromWeakPtr(&self, &connector->self);
  ZoketConnectorDisconnectReason pending;
  ZoketConnectorOnDisconnected onDisconnected = ZoketConnectorRoadTakeReady(connector, &pending);
  if (onDisconnected != nullptr && self.ref != nullptr) onDisconnected(&self, pending);
  ZoketConnectorDestruct(&self);
}

}  // namespace

void ZoketConnectorOnLoginComplete_(const ZoketUser* user, ZoketUserLoginResult result, QelBool) {
  ZoketConnectorRoadFromUser(user, [&](ZoketConnectorImpl* connector, const ZoketConnector* self) {
    {
      qel::MutexLock hold(&connector->lock);
      if (!ZoketConnectorRoadAccepts(connector, ZOKET_CONNECTORREPORT_LoginComplete) ||
          !ZoketUserEqual(&connector->user, user))
        return;
      if (connector->inConnect) {
        connector->deferredLogin = result;
        return;
      }
    }
    ZoketConnectorLoginComplete_(connector, self, result);
  });
}

void ZoketConnectorLoginComplete_(ZoketConnectorImpl* connector, const ZoketConnector* self, QelInt result) {
  QEL_LOG(QEL_LOGLEVEL_Info, ZoketConnectorRoadCategory(), "ZoketConnectorOnLoginComplete");
  if (result != ZOKET_USERLOGINRESULT_OK) {
    ZoketConnectorRoadFail(connector, self, true, ZoketConnectorFailReasonFromLoginResult(result),
                           "ZoketConnectorOnRoomFailed");
    return;
  }
  ZoketUser user{};
  QelString roomId{};
  {
    qel::MutexLock hold(&connector->lock);
    ZoketUserConstructCopy(&user, &connector->user);
    QelStringConstructCopy(&roomId, &connector->tenantResourceId);
  }
  const QelBool asked =
      ZoketUserCreateRoomWithId(user.object, QelStringCStr(&roomId), nullptr, ZoketConnectorRoadOnRoomCreated);
  QelStringDestruct(&roomId);
  ZoketUserDestruct(&user);
  if (!asked) {
    ZoketConnectorRoadFail(connector, self, true, ZOKET_CONNECTORFAILREASON_UnableToCreateResource,
                           "ZoketConnectorFailedCreateResource");
    return;
  }
  // A room that exists already is reported during the request, and has
  // then moved the road on.
  qel::MutexLock hold(&connector->lock);
  if (connector->state == ZOKET_CONNECTORSTATE_EstablishingConnection && !connector->disconnecting)
    connector->state = ZOKET_CONNECTORSTATE_FindingResource;
}

void ZoketConnectorOnLoggedOut_(const ZoketUser* user, ZoketUserLogoutReason reason) {
  ZoketConnectorRoadFromUser(user, [&](ZoketConnectorImpl* connector, const ZoketConnector*) {
    QEL_LOG(QEL_LOGLEVEL_Info, ZoketConnectorRoadCategory(), "ZoketConnectorOnLoggedOut");
    {
      qel::MutexLock hold(&connector->lock);
      if (!ZoketUserEqual(&connector->user, user)) return;
    }
    ZoketConnectorDisconnect_(connector, ZoketConnectorDisconnectReasonFromLogoutReason(reason));
  });
}

void ZoketConnectorOnConnectionStatus_(const ZoketUser*, ZoketUserConnectionStatusChangedReason) {}
void ZoketConnectorOnTokenReceived_(const ZoketUser*, const char*, ZoketUserTokenType) {}
void ZoketConnectorOnWebProxyRequest_(const ZoketUser*) {}

void ZoketConnectorDisconnect(ZoketConnectorImpl* connector) {
  ZoketConnectorDisconnect_(connector, ZOKET_CONNECTORDISCONNECTREASON_Disconnected);
}

void ZoketConnectorDisconnect_(ZoketConnectorImpl* connector, ZoketConnectorDisconnectReason reason) {
  QEL_LOG(QEL_LOGLEVEL_Info, ZoketConnectorRoadCategory(), "ZoketConnectorDisconnect");
  {
    qel::MutexLock hold(&connector->lock);
    if (connector->disabling) {
      QEL_LOG(QEL_LOGLEVEL_Info, ZoketConnectorRoadCategory(), "ZoketConnectorDisconnect: already disabling");
      return;
    }
    // Nothing to walk back: no reason is kept for a later disconnect.
    if (connector->state == ZOKET_CONNECTORSTATE_Idle || connector->state == ZOKET_CONNECTORSTATE_Ready) {
      QEL_LOG(QEL_LOGLEVEL_Error, ZoketConnectorRoadCategory(),
              "ZoketConnectorDisconnect called when already in Ready state");
      return;
    }
    if (!connector->hasPendingReason) {
      connector->hasPendingReason = true;
      connector->pendingReason = reason;
    }
    connector->disconnecting = true;
    // Connect is starting the log-in with the lock released; it walks back
    // once the start is known.
    if (connector->inConnect) return;
  }
  ZoketConnectorWalkBack_(connector);
}

void ZoketConnectorWalkBack_(ZoketConnectorImpl* connector) {
  for (;;) {
    ZoketConnectorStep step;
    ZoketConnectorState target;
    ZoketRoom room{};
    ZoketUser user{};
    {
      qel::MutexLock hold(&connector->lock);
      if (connector->disabling) return;
      step = ZoketConnectorStepBack(&connector->state);
      target = connector->state;
      if (step == ZOKET_CONNECTORSTEP_None) return;
      ZoketConnectorRoadTakeParts(connector, step, &room, &user);
      if (step == ZOKET_CONNECTORSTEP_TerminateRoom) connector->disabling = true;
    }
    QelBool accepted = false;
    switch (step) {
      case ZOKET_CONNECTORSTEP_DisableMedia:
        accepted = room.ref != nullptr && ZoketRoomDisableMedia(room.object);
        break;
      case ZOKET_CONNECTORSTEP_Leave: accepted = room.ref != nullptr && ZoketRoomLeave(room.object); break;
      case ZOKET_CONNECTORSTEP_TerminateRoom:
        if (room.ref != nullptr) {
          ZoketConnectorRoadTerminateRoom(connector, &room);
        } else {
          qel::MutexLock hold(&connector->lock);
          connector->disabling = false;
        }
        break;
      case ZOKET_CONNECTORSTEP_Logout: accepted = user.ref != nullptr && ZoketUserLogout(user.object); break;
      default: break;
    }
    ZoketRoomDestruct(&room);
    ZoketUserDestruct(&user);
    if (step == ZOKET_CONNECTORSTEP_ReleaseUser) break;
    {
      qel::MutexLock hold(&connector->lock);
      // A report raised during the request may have moved the road on; it
      // carries on from there.
      if (connector->state != target) return;
      if (ZoketConnectorStepWaits(step) && accepted) {
        QelTimerStart(&connector->timer, kZoketConnectorRoadStepTimeout);
        return;
      }
    }
  }
  QelTimerStop(&connector->timer);
  ZoketConnectorRoadReportReady(connector);
}

QelBool ZoketConnectorTerminate(ZoketConnectorImpl* connector) {
  QEL_LOG(QEL_LOGLEVEL_Info, ZoketConnectorRoadCategory(), "ZoketConnectorTerminate");
  {
    qel::MutexLock hold(&connector->lock);
    if (connector->disabling) return false;
    connector->disabling = true;
    connector->disconnecting = true;
  }
  QelBool ended = false;
  for (;;) {
    ZoketConnectorStep step;
    ZoketRoom room{};
    ZoketUser user{};
    {
      qel::MutexLock hold(&connector->lock);
      step = ZoketConnectorStepBack(&connector->state);
      if (step == ZOKET_CONNECTORSTEP_None) break;
      ZoketConnectorRoadTakeParts(connector, step, &room, &user);
    }
    if (step == ZOKET_CONNECTORSTEP_DisableMedia && room.ref != nullptr) ZoketRoomDisableMedia(room.object);
    if (step == ZOKET_CONNECTORSTEP_TerminateRoom && room.ref != nullptr) {
      ZoketConnectorRoadTerminateRoom(connector, &room);
      qel::MutexLock hold(&connector->lock);
      connector->disabling = true;
    }
    // No log-out is queued: the user's client user is destroyed at once in
    // the next step, and a log-out still queued then would keep the user
    // (and through it the endpoint and the library) after the connector.
    if (step == ZOKET_CONNECTORSTEP_ReleaseUser && user.ref != nullptr) ZoketUserTerminate(user.object);
    ZoketRoomDestruct(&room);
    ZoketUserDestruct(&user);
    if (step == ZOKET_CONNECTORSTEP_ReleaseUser) {
      ended = true;
      break;
    }
  }
  qel::MutexLock hold(&connector->lock);
  connector->disabling = false;
  if (!ended && connector->state <= ZOKET_CONNECTORSTATE_Ready) connector->disconnecting = false;
  return ended;
}

void ZoketConnectorTimerCallback_(QelTimer*, void* data) {
  auto* connector = static_cast<ZoketConnectorImpl*>(data);
  if (!ZoketConnectorTerminate(connector)) return;
  ZoketConnectorRoadReportReady(connector);
}

void ZoketConnectorDisable(ZoketConnectorImpl* connector) {
  QelTimerStop(&connector->timer);
  // Disabling reports nothing: the reason of the connection it ends goes.
  ZoketConnectorDisconnectReason dropped;
  if (ZoketConnectorTerminate(connector)) ZoketConnectorRoadTakeReady(connector, &dropped);
  qel::MutexLock hold(&connector->lock);
  if (connector->state != ZOKET_CONNECTORSTATE_Ready) return;
  ZoketEndpointDisable(connector->endpoint.object);
  connector->state = ZOKET_CONNECTORSTATE_Idle;
}
