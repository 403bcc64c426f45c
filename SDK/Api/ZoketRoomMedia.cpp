// The room's media: the route, enabling and disabling, the engine's reports
// that end them, and the limits on received sources. Each request decides
// under the state lock, calls the engine outside it (the engine may report
// on the calling thread) and puts the state back when the engine refuses.
#include "Api/Private/ZoketRoomImpl.h"
#include "Api/ZoketClient.h"
#include "Api/ZoketUser.h"
#include "Client/Conference/QelClientUser.h"
#include "Os/QelLog.h"

#include <array>
#include <cstddef>
#include <initializer_list>

namespace {

QelInt ZoketRoomMediaCategory() { return ZoketClientGetLogCategory(); }

constexpr std::array<const char*, 6> kZoketRoomMediaFailNames = {
    "Cancelled",      "NoConference",    "SignalingConnectionLost - ", "MediaConnectionLost - ",
    "MiscLocalError", "MiscRemoteError",
};
constexpr std::array<const char*, 9> kZoketRoomMediaDisableNames = {
    "Disabled",           "SignalingConnectionLost", "MediaConnectionLost", "Booted",          "SessionTerminated",
    "ServerShuttingDown", "ConferenceDestroyed",     "MiscLocalError",      "MiscRemoteError",
};

QelBool ZoketRoomMediaEndpointAlive(ZoketRoomImpl* room) {
  ZoketEndpoint endpoint{};
  const QelBool alive = ZoketEndpointConstructFromWeakPtr(&endpoint, &room->endpoint) != nullptr && endpoint.ref;
  ZoketEndpointDestruct(&endpoint);
  return alive;
}

QelBool ZoketRoomMediaStateIn(ZoketRoomState state, std::initializer_list<ZoketRoomState> states) {
  for (ZoketRoomState candidate : states)
    if (state == candidate) return true;
  return false;
}

// Moves to `next` unless the state is one of `refused`; the state before,
// or -1 when refused.
ZoketRoomState ZoketRoomMediaClaim(ZoketRoomImpl* room, ZoketRoomState next,
                                   std::initializer_list<ZoketRoomState> refused) {
  qel::MutexLock hold(&room->stateLock);
  if (ZoketRoomMediaStateIn(room->state, refused)) return -1;
  const ZoketRoomState before = room->state;
  ZoketRoomSetStateLocked_(room, next);
  return before;
}

// Undoes a claim the engine refused, unless a report moved the state on.
void ZoketRoomMediaRestore(ZoketRoomImpl* room, ZoketRoomState claimed, ZoketRoomState before) {
  qel::MutexLock hold(&room->stateLock);
  if (room->state == claimed) ZoketRoomSetStateLocked_(room, before);
}

void ZoketRoomMediaSetCurrentMax(ZoketRoomImpl* room, const ZoketRoom* handle, QelUint count) {
  {
    qel::MutexLock hold(&room->stateLock);
    room->currentMaxVideoSources = count;
  }
  ZoketRoomInGuard(&room->resourceGuard, [&] {
    if (room->onMaxRemoteSourcesChanged != nullptr) room->onMaxRemoteSourcesChanged(handle, count);
  });
}

// Media went down: the engine receives no video any more, but the
// application's own limit stays for the next time media comes up.
void ZoketRoomMediaTeardown(ZoketRoomImpl* room, const ZoketRoom* handle) {
  QelRoomSetMaxVideoSources(&room->room, 0);
  QelRoomSetMaxSinkCount(&room->room, 0);
  ZoketRoomMediaSetCurrentMax(room, handle, 0);
}

void ZoketRoomMediaReportDisabled(ZoketRoomImpl* room, const ZoketRoom* handle, ZoketRoomMediaDisableReason reason) {
  ZoketRoomMediaTeardown(room, handle);
  ZoketRoomOnMediaDisabled onMediaDisabled = ZoketRoomTakeCallback(room, &ZoketRoomImpl::onMediaDisabled);
  if (onMediaDisabled != nullptr) onMediaDisabled(handle, reason);
}

template <class Report>
void ZoketRoomMediaWithRoom(const QelRoom* engineRoom, Report&& report) {
  ZoketRoom room{};
  if (!ZoketRoomFromEngine(engineRoom, &room)) return;
  if (ZoketRoomMediaEndpointAlive(room.object)) report(&room, room.object);
  ZoketRoomDestruct(&room);
}

// The room's own descriptions, with the route's proxy and TURN addresses,
// start the engine room's gathering; when they cannot be built the engine
// room gathers over the user's.
void ZoketRoomMediaOfferRoute(ZoketRoomImpl* room) {
  QelVector_QelMediaDescription descriptions;
  QelVector_QelMediaDescriptionConstructDefault(&descriptions, room->allocator);
  bool built = room->user.object != nullptr &&
               ZoketUserCreateRoomMediaConnections(room->user.object, nullptr, room, &descriptions);
  {
    qel::MutexLock hold(&room->stateLock);
    built = built && QelVector_QelMediaDescriptionAssign(&room->mediaDescriptions, &descriptions) != nullptr;
    if (!built) QelVector_QelMediaDescriptionClear(&room->mediaDescriptions);
  }
  QelRoomSetMediaRoute(&room->room, built ? &descriptions : nullptr);
  QelVector_QelMediaDescriptionDestruct(&descriptions);
}

void ZoketRoomMediaRouteAcquired(QelClientUser*, const QelRoom* engineRoom, const QelMediaReflector* reflector, void*) {
  ZoketRoomMediaWithRoom(engineRoom, [reflector](const ZoketRoom* handle, ZoketRoomImpl* room) {
    QEL_LOG(QEL_LOGLEVEL_Info, ZoketRoomMediaCategory(), "ZoketRoomOnMediaReflectorAcquired: reflector %s confId %s",
            reflector != nullptr ? QelStringCStr(&reflector->reflectorId) : "",
            reflector != nullptr ? QelStringCStr(&reflector->conferenceId) : "");
    if (reflector != nullptr) {
      ZoketRoomApplyRouteSettings_(room, reflector);
      qel::MutexLock hold(&room->stateLock);
      QelMediaReflectorAssign(&room->mediaReflector, reflector);
    }
    ZoketRoomMediaOfferRoute(room);
    ZoketRoomOnMediaRouteAcquired onAcquired = ZoketRoomTakeCallback(room, &ZoketRoomImpl::onMediaRouteAcquired);
    if (onAcquired != nullptr) onAcquired(handle);
  });
}

void ZoketRoomMediaEnabledReport(QelClientUser*, const QelRoom* engineRoom, void*) {
  ZoketRoomMediaWithRoom(engineRoom, [](const ZoketRoom*, ZoketRoomImpl* room) {
    QelUint audio = 0;
    QelUint video = 0;
    {
      qel::MutexLock hold(&room->stateLock);
      audio = room->maxAudioSources;
      video = room->maxVideoSources;
    }
    ZoketRoomSetMaxAudioSources(room, audio);
    ZoketRoomSetMaxVideoSources(room, video);
    ZoketRoomSetState_(room, ZOKET_ROOMSTATE_MediaEnabled);
  });
  // The callback runs after the state is set, outside every room lock.
  ZoketRoomMediaWithRoom(engineRoom, [](const ZoketRoom* handle, ZoketRoomImpl* room) {
    ZoketRoomOnMediaEnabled onEnabled = ZoketRoomTakeCallback(room, &ZoketRoomImpl::onMediaEnabled);
    if (onEnabled != nullptr) onEnabled(handle);
  });
}

void ZoketRoomMediaFailedReport(QelClientUser*, const QelRoom* engineRoom, QelInt value, void*) {
  ZoketRoom room{};
  if (!ZoketRoomFromEngine(engineRoom, &room)) return;
  const ZoketRoomMediaFailReason reason =
      value >= 0 && static_cast<std::size_t>(value) < kZoketRoomMediaFailNames.size()
          ? value
          : ZOKET_ROOMMEDIAFAILREASON_MiscLocalError;
  QEL_LOG(QEL_LOGLEVEL_Info, ZoketRoomMediaCategory(), "ZoketRoomOnMediaFailed ZOKET_ROOMMEDIAFAILREASON_%s%p %s",
          kZoketRoomMediaFailNames[static_cast<std::size_t>(reason)], static_cast<void*>(room.object),
          ZoketRoomIdText(room.object));
  ZoketRoomMediaFailed_(room.object, reason);
  ZoketRoomDestruct(&room);
}

void ZoketRoomMediaDisabledReport(QelClientUser*, const QelRoom* engineRoom, QelInt value, void*) {
  ZoketRoomMediaWithRoom(engineRoom, [value](const ZoketRoom* handle, ZoketRoomImpl* room) {
    const ZoketRoomMediaDisableReason reason =
        value >= 0 && static_cast<std::size_t>(value) < kZoketRoomMediaDisableNames.size()
            ? value
            : ZOKET_ROOMMEDIADISABLEREASON_MiscLocalError;
    QEL_LOG(
        QEL_LOGLEVEL_Info, ZoketRoomMediaCategory(), "ZoketRoomOnMediaDisabled ZOKET_ROOMMEDIADISABLEREASON_%s %p %s",
        kZoketRoomMediaDisableNames[static_cast<std::size_t>(reason)], static_cast<void*>(room), ZoketRoomIdText(room));
    {
      qel::MutexLock hold(&room->stateLock);
      if (!ZoketRoomMediaStateIn(room->state, {ZOKET_ROOMSTATE_MediaEnabled, ZOKET_ROOMSTATE_MediaDisabling})) return;
      ZoketRoomSetStateLocked_(room, ZOKET_ROOMSTATE_MediaDisabled);
    }
    ZoketRoomMediaReportDisabled(room, handle, reason);
  });
}

void ZoketRoomMediaWatchdog(QelClientUser*, const QelRoom* engineRoom, QelInt kind, void*) {
  const ZoketRoomMediaDisableReason reason = kind == 0   ? ZOKET_ROOMMEDIADISABLEREASON_SignalingConnectionLost
                                             : kind == 1 ? ZOKET_ROOMMEDIADISABLEREASON_MediaConnectionLost
                                                         : ZOKET_ROOMMEDIADISABLEREASON_MiscLocalError;
  ZoketRoomMediaWithRoom(engineRoom, [reason](const ZoketRoom* handle, ZoketRoomImpl* room) {
    QEL_LOG(QEL_LOGLEVEL_Debug, ZoketRoomMediaCategory(), "ZoketRoomOnWatchdogExpiredCallback %p Status %s",
            static_cast<void*>(room), kZoketRoomMediaDisableNames[static_cast<std::size_t>(reason)]);
    {
      qel::MutexLock hold(&room->stateLock);
      if (room->state != ZOKET_ROOMSTATE_MediaEnabled) return;
      ZoketRoomSetStateLocked_(room, ZOKET_ROOMSTATE_MediaDisabled);
    }
    if (!QelRoomDisableMedia(&room->room)) {
      ZoketRoomMediaRestore(room, ZOKET_ROOMSTATE_MediaDisabled, ZOKET_ROOMSTATE_MediaEnabled);
      return;
    }
    ZoketRoomMediaReportDisabled(room, handle, reason);
  });
}

void ZoketRoomMediaSinkCount(const QelRoom*, void* data, QelUint count) {
  ZoketRoom room{};
  if (ZoketRoomConstructFromWeakPtr(&room, static_cast<const QelWeakPtr_ZoketRoomImpl*>(data)) == nullptr ||
      room.ref == nullptr)
    return;
  QEL_LOG(QEL_LOGLEVEL_Info, ZoketRoomMediaCategory(), "Sink count changed, now %u", count);
  ZoketRoomMediaSetCurrentMax(room.object, &room, count);
  ZoketRoomDestruct(&room);
}

}  // namespace

void ZoketRoomInstallMediaCallbacks(QelClientUserCallbacks* callbacks) {
  callbacks->mediaReflectorAcquired = ZoketRoomMediaRouteAcquired;
  callbacks->mediaEnabled = ZoketRoomMediaEnabledReport;
  callbacks->mediaEnableFailed = ZoketRoomMediaFailedReport;
  callbacks->mediaDisabled = ZoketRoomMediaDisabledReport;
  callbacks->roomWatchdogExpired = ZoketRoomMediaWatchdog;
}

QelBool ZoketRoomAcquireMediaRoute(ZoketRoomImpl* room, ZoketRoomOnMediaRouteAcquired onMediaRouteAcquired) {
  if (room == nullptr) return false;
  QEL_LOG(QEL_LOGLEVEL_Info, ZoketRoomMediaCategory(), "ZoketRoomAcquireMediaRoute %p %s", static_cast<void*>(room),
          ZoketRoomIdText(room));
  QelRoomSetSinkCountHook(&room->room, ZoketRoomMediaSinkCount, &room->self);
  ZoketRoomOnMediaRouteAcquired previousCallback;
  {
    qel::MutexLock hold(&room->stateLock);
    if (ZoketRoomMediaStateIn(room->state, {ZOKET_ROOMSTATE_MediaRouteAcquiring, ZOKET_ROOMSTATE_MediaRouteAcquired}))
      return false;
    previousCallback = room->onMediaRouteAcquired;
    room->onMediaRouteAcquired = onMediaRouteAcquired;
  }
  const ZoketRoomState before =
      ZoketRoomMediaClaim(room, ZOKET_ROOMSTATE_MediaRouteAcquiring,
                          {ZOKET_ROOMSTATE_MediaRouteAcquiring, ZOKET_ROOMSTATE_MediaRouteAcquired});
  if (before < 0) return false;
  if (QelRoomAcquireMediaRoute(&room->room)) return true;
  ZoketRoomMediaRestore(room, ZOKET_ROOMSTATE_MediaRouteAcquiring, before);
  ZoketRoomStoreCallback(room, &ZoketRoomImpl::onMediaRouteAcquired, previousCallback);
  return false;
}

QelBool ZoketRoomEnableMedia(ZoketRoomImpl* room, ZoketRoomOnMediaEnabled onMediaEnabled,
                             ZoketRoomOnMediaFailed onMediaFailed, ZoketRoomOnMediaDisabled onMediaDisabled) {
  if (room == nullptr || !ZoketRoomMediaEndpointAlive(room)) return false;
  const ZoketRoomState before = ZoketRoomMediaClaim(room, ZOKET_ROOMSTATE_MediaEnabling,
                                                    {ZOKET_ROOMSTATE_MediaEnabling, ZOKET_ROOMSTATE_MediaEnabled});
  if (before < 0) return false;
  QEL_LOG(QEL_LOGLEVEL_Info, ZoketRoomMediaCategory(), "ZoketRoomEnableMedia %p %s", static_cast<void*>(room),
          ZoketRoomIdText(room));
  QelMediaReflector reflector{};
  QelVector_QelMediaDescription descriptions{};
  QelBool withRoute;
  {
    qel::MutexLock hold(&room->stateLock);
    room->onMediaEnabled = onMediaEnabled;
    room->onMediaFailed = onMediaFailed;
    room->onMediaDisabled = onMediaDisabled;
    withRoute = !QelVector_QelMediaDescriptionIsEmpty(&room->mediaDescriptions) &&
                !QelStringIsEmpty(&room->mediaReflector.conferenceId);
    if (withRoute) {
      withRoute = QelMediaReflectorConstructCopy(&reflector, &room->mediaReflector) != nullptr;
      if (withRoute && QelVector_QelMediaDescriptionConstructCopy(&descriptions, &room->mediaDescriptions) == nullptr) {
        QelMediaReflectorDestruct(&reflector);
        withRoute = false;
      }
    }
  }
  const QelBool accepted = withRoute ? QelRoomEnableMedia(&room->room, &reflector, &descriptions)
                                     : QelRoomEnableMedia(&room->room, nullptr, nullptr);
  if (withRoute) {
    QelVector_QelMediaDescriptionDestruct(&descriptions);
    QelMediaReflectorDestruct(&reflector);
  }
  if (accepted) return true;
  ZoketRoomMediaRestore(room, ZOKET_ROOMSTATE_MediaEnabling, before);
  return false;
}

QelBool ZoketRoomDisableMedia(ZoketRoomImpl* room) {
  if (room == nullptr || !ZoketRoomMediaEndpointAlive(room)) return false;
  const ZoketRoomState before = ZoketRoomMediaClaim(room, ZOKET_ROOMSTATE_MediaDisabling,
                                                    {ZOKET_ROOMSTATE_MediaDisabling, ZOKET_ROOMSTATE_MediaDisabled});
  if (before < 0) return false;
  QEL_LOG(QEL_LOGLEVEL_Info, ZoketRoomMediaCategory(), "ZoketRoomDisableMedia %p %s", static_cast<void*>(room),
          ZoketRoomIdText(room));
  // A refusal is the engine's answer: the caller (the connector's staged
  // disconnect) then goes on without waiting for a report that never comes.
  if (QelRoomDisableMedia(&room->room)) return true;
  ZoketRoomMediaRestore(room, ZOKET_ROOMSTATE_MediaDisabling, before);
  return false;
}

QelBool ZoketRoomSetMaxAudioSources(ZoketRoomImpl* room, QelUint count) {
  QEL_LOG(QEL_LOGLEVEL_Info, ZoketRoomMediaCategory(), "ZoketRoomSetMaxAudioSources %p %s to %d",
          static_cast<void*>(room), ZoketRoomIdText(room), static_cast<QelInt>(count));
  {
    qel::MutexLock hold(&room->stateLock);
    room->maxAudioSources = count;
  }
  return QelRoomSetMaxAudioSources(&room->room, count);
}

QelBool ZoketRoomSetMaxVideoSources(ZoketRoomImpl* room, QelUint count) {
  QEL_LOG(QEL_LOGLEVEL_Info, ZoketRoomMediaCategory(), "ZoketRoomSetMaxVideoSources %p %s to %d",
          static_cast<void*>(room), ZoketRoomIdText(room), static_cast<QelInt>(count));
  {
    qel::MutexLock hold(&room->stateLock);
    room->maxVideoSources = count;
  }
  QelRoomSetMaxVideoSources(&room->room, count);
  QelRoomSetMaxSinkCount(&room->room, count);
  ZoketRoom handle{};
  if (ZoketRoomConstructFromWeakPtr(&handle, &room->self) != nullptr && handle.ref != nullptr)
    ZoketRoomMediaSetCurrentMax(room, &handle, count);
  ZoketRoomDestruct(&handle);
  return true;
}

QelUint ZoketRoomGetMaxVideoSources(ZoketRoomImpl* room) {
  qel::MutexLock hold(&room->stateLock);
  return room->maxVideoSources;
}

QelUint ZoketRoomGetCurrentMaxVideoSources(ZoketRoomImpl* room) {
  qel::MutexLock hold(&room->stateLock);
  return room->currentMaxVideoSources;
}

void ZoketRoomMediaFailed_(ZoketRoomImpl* room, ZoketRoomMediaFailReason reason) {
  if (!ZoketRoomMediaEndpointAlive(room)) return;
  {
    qel::MutexLock hold(&room->stateLock);
    if (ZoketRoomMediaStateIn(room->state, {ZOKET_ROOMSTATE_MediaRouteAcquiring, ZOKET_ROOMSTATE_MediaRouteAcquired,
                                            ZOKET_ROOMSTATE_MediaEnabling}))
      ZoketRoomSetStateLocked_(room, ZOKET_ROOMSTATE_MediaDisabled);
  }
  ZoketRoom handle{};
  if (ZoketRoomConstructFromWeakPtr(&handle, &room->self) != nullptr && handle.ref != nullptr) {
    ZoketRoomOnMediaFailed onFailed = ZoketRoomTakeCallback(room, &ZoketRoomImpl::onMediaFailed);
    if (onFailed != nullptr) onFailed(&handle, reason);
  }
  ZoketRoomDestruct(&handle);
}
