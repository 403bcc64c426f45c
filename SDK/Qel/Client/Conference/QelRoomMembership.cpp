// The room's membership and media state machines, whose transitions are
// reported exactly once through the entered and media tokens.
#include "Client/Conference/Private/QelRoomInternal.h"
#include "Ice/QelIceMultimediaSession.h"
#include "Session/QelSessionDescription.h"

namespace {

// The session's resource manager runs while the room is entered.
void MembershipResourceManager(QelRoomImpl* room, QelBool (*action)(QelResourceManager* manager)) {
  if (room->hasSession) action(QelClientMediaSessionGetResourceManager(&room->session));
}

void MembershipConnect(const QelSharedPtr_void*, const QelSharedPtr_void* owner) {
  QelRoomImpl* room = QelRoomFromTokenOwner(owner);
  QelRoomReport(room, &QelClientUserCallbacks::roomEntered);
  MembershipResourceManager(room, QelResourceManagerStart);
}

void MembershipDisconnect(const QelActionTokenImpl*, const QelSharedPtr_void* owner) {
  QelRoomImpl* room = QelRoomFromTokenOwner(owner);
  QelMutexLock(&room->lock);
  const QelRoomExitReason reason = room->exitReason;
  QelMutexUnlock(&room->lock);
  QelRoomReport(room, &QelClientUserCallbacks::roomExited, static_cast<QelInt>(reason));
  MembershipResourceManager(room, QelResourceManagerStop);
}

void MembershipMediaEnabled(const QelSharedPtr_void*, const QelSharedPtr_void* owner) {
  QelRoomReport(QelRoomFromTokenOwner(owner), &QelClientUserCallbacks::mediaEnabled);
}

void MembershipMediaDisabled(const QelActionTokenImpl*, const QelSharedPtr_void* owner) {
  QelRoomImpl* room = QelRoomFromTokenOwner(owner);
  QelMutexLock(&room->lock);
  const QelRoomMediaDisableReason reason = room->mediaDisableReason;
  QelMutexUnlock(&room->lock);
  QelRoomReport(room, &QelClientUserCallbacks::mediaDisabled, static_cast<QelInt>(reason));
}

// A snapshot of the participants, as counted copies.
void MembershipSnapshot(QelRoomImpl* room, QelVector_QelRemoteParticipant* participants) {
  QelVector_QelRemoteParticipantConstructDefault(participants, room->allocator);
  QelMutexLock(&room->lock);
  QelVector_QelRemoteParticipantInsertRange(participants, participants->end, room->participants.begin,
                                            room->participants.end);
  QelMutexUnlock(&room->lock);
}

// The room's local description: its running local sources, the session's
// media lines and its owner bandwidth word.
QelBool MembershipLocalDescription(QelRoomImpl* room, QelSessionDescription* description) {
  QelSessionDescriptionConstruct(description, room->allocator);
  if (!room->hasSession) return true;
  QelVector_QelMediaDescription media;
  QelVector_QelMediaDescriptionConstructDefault(&media, room->allocator);
  QelClientMediaSessionGetMediaDescriptions(&room->session, &media);
  QelVector_QelSourceDescription sources;
  QelVector_QelSourceDescriptionConstructDefault(&sources, room->allocator);
  QelMutexLock(&room->lock);
  for (const QelLocalSource* s = room->localSources.begin; s != room->localSources.end; ++s) {
    QelLocalSourceAppendDescription(s, &sources);
  }
  QelMutexUnlock(&room->lock);
  QelSessionDescription built;
  const QelBool made =
      QelSessionDescriptionConstructFromParts(
          &built, &sources, &media, static_cast<QelInt>(QelClientMediaSessionGetOwnerBandwidth(&room->session)), false,
          room->allocator) != nullptr;
  QelVector_QelSourceDescriptionDestruct(&sources);
  QelVector_QelMediaDescriptionDestruct(&media);
  if (made) {
    QelSessionDescriptionSwap(description, &built);
    QelSessionDescriptionDestruct(&built);
  }
  return made;
}

QelBool MembershipSendMediaRequest(QelRoomImpl* room) {
  QelSessionDescription local;
  if (!MembershipLocalDescription(room, &local)) {
    QelSessionDescriptionDestruct(&local);
    return false;
  }
  QelMediaReflector reflector;
  QelMutexLock(&room->lock);
  const QelBool withReflector =
      room->hasMediaReflector && QelMediaReflectorConstructCopy(&reflector, &room->mediaReflector);
  QelMutexUnlock(&room->lock);
  const QelBool sent =
      room->signaling->functions->enableMedia(room->signaling, &local, withReflector ? &reflector : nullptr);
  if (withReflector) QelMediaReflectorDestruct(&reflector);
  QelSessionDescriptionDestruct(&local);
  return sent;
}

// The room's side of a media route is the controlling one.
QelBool MembershipGather(QelRoomImpl* room, const QelVector_QelMediaDescription* descriptions) {
  if (!room->hasSession) return false;
  if (room->session.usesIce) QelIceMultimediaSessionSetOfferer(room->session.iceSession.object, true);
  if (descriptions == nullptr) return QelClientUserApplyMediaDescriptions(room->clientUser, &room->session);
  return QelClientMediaSessionSetMediaDescriptions(&room->session, descriptions) &&
         QelClientMediaSessionGatherAddresses(&room->session);
}

QelBool MembershipRequestRoute(QelRoomImpl* room) {
  QelLocation location;
  const QelBool located = QelClientUserGetLocation(room->clientUser, &location);
  QelVector_QelNetworkInterface interfaces;
  QelVector_QelNetworkInterfaceConstructDefault(&interfaces, room->allocator);
  const QelBool listed = QelClientUserGetUsableNetworkInterfaces(room->clientUser, &interfaces) != nullptr;
  const QelBool sent = room->signaling->functions->acquireMediaRoute(room->signaling, listed ? &interfaces : nullptr,
                                                                     located ? &location : nullptr);
  QelVector_QelNetworkInterfaceDestruct(&interfaces);
  return sent;
}

void MembershipStopSessionMedia(QelRoomImpl* room, QelBool disableSources) {
  if (!room->hasSession) return;
  QelClientMediaSessionDisconnect(&room->session);
  QelClientMediaSessionRemoveAllMediaConnections(&room->session);
  if (!disableSources) return;
  QelClientMediaSessionDisableAllEncoders(&room->session);
  QelClientMediaSessionUnregisterAllRemoteSources(&room->session);
}

}  // namespace

QelBool QelRoomImplEntered(QelRoomImpl* room, QelRoomSignalingInterface* signaling) {
  QelMutexLock(&room->lock);
  if (room->membershipState != QEL_ROOMMEMBERSHIPSTATE_Idle) {
    QelMutexUnlock(&room->lock);
    return false;
  }
  room->membershipState = QEL_ROOMMEMBERSHIPSTATE_Entering;
  QelMutexUnlock(&room->lock);

  QelWeakPtr_void owner;
  static_assert(sizeof owner == sizeof room->self);
  __builtin_memcpy(&owner, &room->self, sizeof owner);
  QelActionToken token{};
  QelActionTokenConstructRoot(&token, &owner, MembershipConnect, MembershipDisconnect, room->allocator);

  QelMutexLock(&room->lock);
  const QelBool stillEntering = room->membershipState == QEL_ROOMMEMBERSHIPSTATE_Entering;
  if (stillEntering) {
    room->membershipState = QEL_ROOMMEMBERSHIPSTATE_Entered;
    room->enteredToken = token;
    QelRoomImplWatchdog(room, QEL_ROOMWATCHDOG_Membership, QelTimeoutStart);
  }
  const QelUint maxAudioSources = room->maxAudioSources;
  QelMutexUnlock(&room->lock);
  // An exit came in meanwhile: the exit is reported right after the entry.
  if (!stillEntering) {
    QelSharedPtr_QelActionTokenImplDestruct(&token);
    return false;
  }
  return signaling->functions->setMaxAudioSources(signaling, maxAudioSources);
}

void QelRoomImplExit(QelRoomImpl* room, QelRoomExitReason reason) {
  QelMutexLock(&room->lock);
  const QelRoomMembershipState previous = room->membershipState;
  if (previous != QEL_ROOMMEMBERSHIPSTATE_Exited) room->exitReason = reason;
  room->membershipState = QEL_ROOMMEMBERSHIPSTATE_Exited;
  if (previous != QEL_ROOMMEMBERSHIPSTATE_Entered) {
    QelMutexUnlock(&room->lock);
    return;
  }
  QelMutexUnlock(&room->lock);
  QelRoomImplWatchdog(room, QEL_ROOMWATCHDOG_Membership, QelTimeoutStop);
  QelRoomImplWatchdog(room, QEL_ROOMWATCHDOG_Session, QelTimeoutStop);
  QelMutexLock(&room->lock);
  QelVector_QelRemoteParticipant leaving = room->participants;
  QelVector_QelRemoteParticipantConstructDefault(&room->participants, room->allocator);
  QelVector_QelRoomSelectedParticipantClear(&room->selectionCandidates);
  QelRoomImplRecomputeSelection(room);

  for (QelRemoteParticipant* p = leaving.begin; p != leaving.end; ++p) QelRoomImplWithdrawParticipant(room, p, true);
  QelVector_QelRemoteParticipantDestruct(&leaving);
  QelMutexLock(&room->lock);
  QelActionToken entered = room->enteredToken;
  room->enteredToken = QelActionToken{};
  QelMutexUnlock(&room->lock);
  QelSharedPtr_QelActionTokenImplDestruct(&entered);
}

QelBool QelRoomImplMediaEnabled(QelRoomImpl* room) {
  QelMutexLock(&room->lock);
  if (room->mediaTokenState != QEL_REMOTETOKEN_None || room->membershipState != QEL_ROOMMEMBERSHIPSTATE_Entered) {
    QelMutexUnlock(&room->lock);
    return false;
  }
  room->mediaTokenState = QEL_REMOTETOKEN_Creating;
  QelActionToken entered;
  QelSharedPtr_QelActionTokenImplConstructCopy(&entered, &room->enteredToken);
  room->mediaState = QEL_ROOMMEDIASTATE_Enabled;
  QelMutexUnlock(&room->lock);

  QelActionToken token{};
  const QelBool made = QelActionTokenConstruct(&token, &entered, nullptr, nullptr, MembershipMediaEnabled,
                                               MembershipMediaDisabled, room->allocator) != nullptr;
  QelRoomImplWatchdog(room, QEL_ROOMWATCHDOG_Session, QelTimeoutStart);
  QelMutexLock(&room->lock);
  room->mediaTokenState = made ? QEL_REMOTETOKEN_Present : QEL_REMOTETOKEN_None;
  room->mediaToken = token;
  if (made) QelRoomImplApplyConferenceProperties(room);
  QelMutexUnlock(&room->lock);
  QelSharedPtr_QelActionTokenImplDestruct(&entered);
  return made;
}

void QelRoomImplMediaDisabled(QelRoomImpl* room, QelInt code) {
  QelRoom held;
  if (QelSharedPtr_QelRoomImplConstructFromWeakPtr(&held, &room->self) == nullptr) return;
  QelMutexLock(&room->lock);
  if (room->mediaTokenState != QEL_REMOTETOKEN_Present) {
    QelMutexUnlock(&room->lock);
    QelSharedPtr_QelRoomImplDestruct(&held);
    return;
  }
  room->mediaDisableReason = room->mediaState == QEL_ROOMMEDIASTATE_ConnectionFailed
                                 ? QEL_ROOMMEDIADISABLEREASON_MediaConnectionLost
                                 : QelRoomMediaDisableReasonFromCode(code);
  room->mediaTokenState = QEL_REMOTETOKEN_Withdrawn;
  room->mediaState = QEL_ROOMMEDIASTATE_TearingDown;
  room->routeState = 0;
  room->gatherState = 0;
  QelVector_QelTransportAddressClear(&room->pendingAddresses);
  room->addressMode = -1;
  QelMutexUnlock(&room->lock);

  QelVector_QelRemoteParticipant participants;
  MembershipSnapshot(room, &participants);
  for (QelRemoteParticipant* p = participants.begin; p != participants.end; ++p) {
    QelRoomImplWithdrawParticipant(room, p, false);
  }
  QelVector_QelRemoteParticipantDestruct(&participants);
  MembershipStopSessionMedia(room, true);
  QelRoomImplWatchdog(room, QEL_ROOMWATCHDOG_Session, QelTimeoutStop);

  QelMutexLock(&room->lock);
  room->mediaState = QEL_ROOMMEDIASTATE_Idle;
  QelActionToken token = room->mediaToken;
  room->mediaToken = QelActionToken{};
  QelMutexUnlock(&room->lock);
  QelSharedPtr_QelActionTokenImplDestruct(&token);
  QelMutexLock(&room->lock);
  room->mediaTokenState = QEL_REMOTETOKEN_None;
  QelMutexUnlock(&room->lock);
  QelSharedPtr_QelRoomImplDestruct(&held);
}

void QelRoomImplMediaEnableFailed(QelRoomImpl* room, QelInt code) {
  QelMutexLock(&room->lock);
  const QelRoomMediaState state = room->mediaState;
  const QelBool requested = room->routeState != 0 || room->gatherState != 0;
  const QelBool fails = (state == QEL_ROOMMEDIASTATE_Idle && requested) || state == QEL_ROOMMEDIASTATE_Preparing ||
                        state == QEL_ROOMMEDIASTATE_Ready || state == QEL_ROOMMEDIASTATE_Enabling ||
                        state == QEL_ROOMMEDIASTATE_ConnectionFailed;
  if (!fails) {
    QelMutexUnlock(&room->lock);
    return;
  }
  room->routeState = 0;
  room->gatherState = 0;
  const QelRoomMediaFailReason reason = state == QEL_ROOMMEDIASTATE_ConnectionFailed
                                            ? QEL_ROOMMEDIAFAILREASON_MediaConnectionLost
                                            : QelRoomMediaFailReasonFromCode(code);
  room->mediaState = QEL_ROOMMEDIASTATE_TearingDown;
  QelMutexUnlock(&room->lock);
  MembershipStopSessionMedia(room, false);
  QelMutexLock(&room->lock);
  room->mediaState = QEL_ROOMMEDIASTATE_Idle;
  QelMutexUnlock(&room->lock);
  QelRoomReport(room, &QelClientUserCallbacks::mediaEnableFailed, static_cast<QelInt>(reason));
}

void QelRoomImplRouteAcquired(QelRoomImpl* room, const QelMediaReflector* reflector) {
  QelMutexLock(&room->lock);
  if (room->routeState != 1) {
    QelMutexUnlock(&room->lock);
    return;
  }
  room->routeState = 2;
  const QelBool onlyRoute = room->mediaState == QEL_ROOMMEDIASTATE_Idle;
  if (room->gatherState == 2 && room->mediaState == QEL_ROOMMEDIASTATE_Preparing) {
    room->mediaState = QEL_ROOMMEDIASTATE_Enabling;
    QelMutexUnlock(&room->lock);
    MembershipSendMediaRequest(room);
    return;
  }
  if (room->gatherState == 2) room->mediaState = QEL_ROOMMEDIASTATE_Ready;
  QelMutexUnlock(&room->lock);
  if (onlyRoute) QelRoomReport(room, &QelClientUserCallbacks::mediaReflectorAcquired, reflector);
}

void QelRoomImplGatheringFinished(QelRoomImpl* room) {
  QelMutexLock(&room->lock);
  if (room->gatherState == 1) {
    room->gatherState = 2;
    if (room->routeState == 2) {
      if (room->mediaState == QEL_ROOMMEDIASTATE_Preparing) {
        room->mediaState = QEL_ROOMMEDIASTATE_Enabling;
        QelMutexUnlock(&room->lock);
        MembershipSendMediaRequest(room);
        return;
      }
      room->mediaState = QEL_ROOMMEDIASTATE_Ready;
    }
  }
  const QelBool active =
      room->mediaState == QEL_ROOMMEDIASTATE_Enabling || room->mediaState == QEL_ROOMMEDIASTATE_Enabled;
  QelMutexUnlock(&room->lock);
  if (active) QelRoomImplSendLocalDescription(room);
}

void QelRoomImplSendLocalDescription(QelRoomImpl* room) {
  QelSessionDescription local;
  if (MembershipLocalDescription(room, &local)) {
    room->signaling->functions->updateLocalDescription(room->signaling, &local);
  }
  QelSessionDescriptionDestruct(&local);
}

void QelRoomImplConnectionResult(QelRoomImpl* room, QelBool success) {
  if (success) return;
  QelMutexLock(&room->lock);
  const QelBool active =
      room->mediaState == QEL_ROOMMEDIASTATE_Enabling || room->mediaState == QEL_ROOMMEDIASTATE_Enabled;
  if (active) room->mediaState = QEL_ROOMMEDIASTATE_ConnectionFailed;
  QelMutexUnlock(&room->lock);
  if (active) room->signaling->functions->disableMedia(room->signaling);
}

void QelRoomImplRemoteDescription(QelRoomImpl* room, const QelSessionDescription* remote) {
  if (!room->hasSession || remote == nullptr) return;
  if (remote->hasMedia) {
    QelClientMediaSessionConnect(&room->session, &remote->media, true);
    QelVector_QelLocalSource sources;
    QelVector_QelLocalSourceConstructDefault(&sources, room->allocator);
    QelMutexLock(&room->lock);
    QelVector_QelLocalSourceInsertRange(&sources, sources.end, room->localSources.begin, room->localSources.end);
    QelMutexUnlock(&room->lock);
    for (const QelLocalSource* s = sources.begin; s != sources.end; ++s) {
      QelLocalSourceNegotiateCodec(s, &remote->media);
    }
    QelVector_QelLocalSourceDestruct(&sources);
  }
  // Addresses held back go to the session only once the far end says it
  // takes address updates (an ICE restart), and are dropped otherwise.
  QelVector_QelTransportAddress held;
  QelVector_QelTransportAddressConstructDefault(&held, room->allocator);
  QelMutexLock(&room->lock);
  room->addressMode = remote->iceRestartSupported ? 1 : 0;
  QelVector_QelTransportAddressSwap(&held, &room->pendingAddresses);
  QelMutexUnlock(&room->lock);
  if (remote->iceRestartSupported && held.begin != held.end) {
    QelClientMediaSessionSetLocalTransportAddresses(&room->session, &held);
  }
  QelVector_QelTransportAddressDestruct(&held);
}

QelBool QelRoomSetLocalTransportAddresses(const QelRoom* handle, const QelVector_QelTransportAddress* addresses) {
  QelRoomImpl* room = handle->object;
  if (!room->hasSession) return false;
  QelVector_QelTransportAddress own;
  QelVector_QelTransportAddressConstructDefault(&own, room->allocator);
  if (addresses == nullptr) {
    if (!QelClientUserGetLocalTransportAddresses(room->clientUser, &own)) {
      QelVector_QelTransportAddressDestruct(&own);
      return false;
    }
    addresses = &own;
  }
  QelMutexLock(&room->lock);
  QelBool result = false;
  QelBool apply = false;
  if (room->addressMode == -1 && room->mediaState != QEL_ROOMMEDIASTATE_Idle) {
    result = QelVector_QelTransportAddressAssign(&room->pendingAddresses, addresses) != nullptr;
  } else {
    apply = room->addressMode != 0;
  }
  QelMutexUnlock(&room->lock);
  if (apply) result = QelClientMediaSessionSetLocalTransportAddresses(&room->session, addresses);
  QelVector_QelTransportAddressDestruct(&own);
  return result;
}

void QelRoomImplMediaFromSession(QelRoomImpl* room, const QelRemoteSource* source, const QelMediaFrame* frame) {
  QelActionToken token{};
  if (!QelRemoteSourceGetAnnouncement(source, &token)) return;
  QelRoomReport(room, &QelClientUserCallbacks::mediaReceived, source, frame);
  QelSharedPtr_QelActionTokenImplDestruct(&token);
}

QelBool QelRoomMediaReflectorAcquired(const QelRoom* handle, const QelVector_QelMediaDescription* descriptions) {
  QelRoomImpl* room = handle->object;
  QelMutexLock(&room->lock);
  if (!room->hasSession || room->mediaState != QEL_ROOMMEDIASTATE_Idle || room->gatherState != 0) {
    QelMutexUnlock(&room->lock);
    return false;
  }
  room->gatherState = 1;
  QelMutexUnlock(&room->lock);
  return MembershipGather(room, descriptions);
}

QelBool QelRoomEnableMedia(const QelRoom* handle, const QelMediaReflector* reflector,
                           const QelVector_QelMediaDescription* descriptions) {
  QelRoomImpl* room = handle->object;
  QelMutexLock(&room->lock);
  if (!room->hasSession) {
    QelMutexUnlock(&room->lock);
    return false;
  }
  if (room->mediaState == QEL_ROOMMEDIASTATE_Ready) {
    room->mediaState = QEL_ROOMMEDIASTATE_Enabling;
    room->hasMediaReflector = reflector != nullptr && QelMediaReflectorAssign(&room->mediaReflector, reflector);
    QelMutexUnlock(&room->lock);
    return MembershipSendMediaRequest(room);
  }
  if (room->mediaState != QEL_ROOMMEDIASTATE_Idle) {
    QelMutexUnlock(&room->lock);
    return false;
  }
  const QelBool requestRoute = room->routeState == 0;
  const QelBool gather = room->gatherState == 0;
  if (requestRoute) room->routeState = 1;
  if (gather) room->gatherState = 1;
  room->hasMediaReflector = reflector != nullptr && QelMediaReflectorAssign(&room->mediaReflector, reflector);
  room->mediaState = QEL_ROOMMEDIASTATE_Preparing;
  QelMutexUnlock(&room->lock);
  if (requestRoute) MembershipRequestRoute(room);
  if (gather) MembershipGather(room, descriptions);
  return true;
}

QelBool QelRoomAcquireMediaRoute(const QelRoom* handle) {
  QelRoomImpl* room = handle->object;
  QelMutexLock(&room->lock);
  if (room->mediaState != QEL_ROOMMEDIASTATE_Idle || room->routeState != 0) {
    QelMutexUnlock(&room->lock);
    return false;
  }
  room->routeState = 1;
  QelMutexUnlock(&room->lock);
  return MembershipRequestRoute(room);
}

QelBool QelRoomDisableMedia(const QelRoom* handle) {
  QelRoomImpl* room = handle->object;
  QelMutexLock(&room->lock);
  const QelRoomMediaState state = room->mediaState;
  if (state == QEL_ROOMMEDIASTATE_Idle || state == QEL_ROOMMEDIASTATE_Disabling ||
      state == QEL_ROOMMEDIASTATE_ConnectionFailed || state == QEL_ROOMMEDIASTATE_TearingDown) {
    QelMutexUnlock(&room->lock);
    return false;
  }
  room->mediaState = QEL_ROOMMEDIASTATE_Disabling;
  QelMutexUnlock(&room->lock);
  room->signaling->functions->disableMedia(room->signaling);
  return true;
}

// Nothing is reported once this returns: the flag is raised under the
// report lock, so a report running on another thread has finished and
// later ones (a queued holder releasing its token, a notification racing
// with the stop) are dropped.
void QelRoomTerminate(const QelRoom* handle) {
  QelRoomImpl* room = handle->object;
  QelRoomImplWatchdog(room, QEL_ROOMWATCHDOG_Membership, QelTimeoutStop);
  QelRoomImplWatchdog(room, QEL_ROOMWATCHDOG_Session, QelTimeoutStop);
  QelRoomImplMediaDisabled(room, 3);
  QelRoomImplExit(room, QEL_ROOMEXITREASON_Left);
  QelMutexLock(&room->reportLock);
  room->terminated = true;
  QelMutexUnlock(&room->reportLock);
  QelRoomImplWaitForReports(room);
  room->signaling->functions->stop(room->signaling);
  MembershipResourceManager(room, QelResourceManagerStop);
  if (room->hasSession) QelClientMediaSessionStop(&room->session);
}

void QelRoomImplWatchdog(QelRoomImpl* room, QelRoomWatchdogKind kind, QelBool (*action)(QelTimeout* timeout)) {
  if (!room->hasWatchdogs) return;
  action(kind == QEL_ROOMWATCHDOG_Session ? &room->sessionWatchdog : &room->membershipWatchdog);
}

// The comparison with the last time is made without the lock: a stale read
// costs one more round under it.
void QelRoomImplMediaActivity(QelRoomImpl* room, QelTime time) {
  if (time <= __atomic_load_n(&room->lastMediaTime, __ATOMIC_RELAXED)) return;
  constexpr QelTime kKickInterval = 2'000'000'000;
  QelMutexLock(&room->lock);
  const QelBool kick = time - room->lastSessionKick > kKickInterval;
  if (kick) room->lastSessionKick = time;
  __atomic_store_n(&room->lastMediaTime, time, __ATOMIC_RELAXED);
  QelMutexUnlock(&room->lock);
  if (kick) QelRoomImplWatchdog(room, QEL_ROOMWATCHDOG_Session, QelTimeoutRestart);
}
