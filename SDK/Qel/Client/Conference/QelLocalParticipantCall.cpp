// The local participant's one call: placing it, taking an incoming one and
// answering it, and what the technology reports about it through the call
// listener. Calls into the technology, the view and the media session are
// made outside the lock, under a pending unit that keeps the call.
#include "Client/Conference/Private/QelLocalParticipantInternal.h"
#include "Ice/QelIceMultimediaSession.h"
#include "MediaSession/QelClientMediaSessionBandwidth.h"
#include "MediaSession/QelClientModule.h"
#include "Os/QelRefCount.h"
#include "Session/QelSessionDescription.h"
#include "Session/QelSessionReasons.h"

namespace {

QelLocalParticipant* LocalParticipantCallOf(QelCallListener* l) {
  return QelLocalParticipantFrom(l, offsetof(QelLocalParticipant, callListener));
}

QelBool LocalParticipantCallIsCurrent(QelLocalParticipant* p, QelCallSignalingInterface* call) {
  QelMutexLock(&p->lock);
  const QelBool current = p->call == call;
  QelMutexUnlock(&p->lock);
  return current;
}

// The caller controls the ICE exchange.
void LocalParticipantCallSetIceRole(QelLocalParticipant* p, QelBool controlling) {
  if (p->session.usesIce) QelIceMultimediaSessionSetOfferer(p->session.iceSession.object, controlling);
}

QelBool LocalParticipantCallStart(QelLocalParticipant* p, QelCallSignalingInterface* call) {
  QelLocalParticipantSendLocalSession(p);
  return call->functions->initiate(call, &p->callListener);
}

// ---- Call listener ----

// A far end that answered: a conference call joins the conference named by
// the call's target, a two-party call gets its peer.
void LocalParticipantCallAccepted(QelCallListener* l, QelCallSignalingInterface* call) {
  QelLocalParticipant* p = LocalParticipantCallOf(l);
  QelMutexLock(&p->lock);
  const QelBool connecting = p->call == call && p->progress.state == QEL_LOCALPARTICIPANTSTATE_Connecting;
  if (connecting) {
    QelLocalParticipantSetStateLocked(p, QEL_LOCALPARTICIPANTSTATE_Connected);
    QelLocalParticipantProgressBeginOperation(&p->progress);
  }
  QelMutexUnlock(&p->lock);
  if (!connecting) return;

  QelSessionDescription remote;
  QelSessionDescriptionConstruct(&remote, p->allocator);
  call->functions->getRemoteCapabilities(call, &remote);
  QelMutexLock(&p->lock);
  p->conferenceOffered = remote.focus;
  QelString target;
  QelStringConstructCopy(&target, &p->callTarget);
  QelMutexUnlock(&p->lock);
  QelLocalParticipantTakeAddressFlag(p, &remote);
  if (remote.hasMedia) {
    QelClientMediaSessionConnect(&p->session, &remote.media, true);
    QelLocalParticipantNegotiate(p, &remote.media);
  }

  QelBool failed = false;
  if (remote.focus && !QelStringIsEmpty(&target)) {
    failed = !QelLocalParticipantStartConference(p, QelStringCStr(&target));
  } else {
    QelLocalParticipantRaise(p, &QelLocalParticipantCallbacks::callConnected, remote.focus);
    if (!remote.focus) failed = !QelLocalParticipantCreatePeer(p);
    QelMutexLock(&p->lock);
    const QelBool resend = p->callPlaced;
    p->callPlaced = false;
    QelMutexUnlock(&p->lock);
    if (resend) QelLocalParticipantSendLocalSession(p);
  }
  QelStringDestruct(&target);
  QelSessionDescriptionDestruct(&remote);
  if (failed) QelLocalParticipantEnd(p, true, 11);
  QelLocalParticipantStartWatchdog(p);
  QelLocalParticipantEndOperation(p);
}

void LocalParticipantCallTerminated(QelCallListener* l, QelCallSignalingInterface* call,
                                    QelSessionTerminateReason reason) {
  QelLocalParticipant* p = LocalParticipantCallOf(l);
  if (!LocalParticipantCallIsCurrent(p, call)) return;
  QelLocalParticipantEnd(p, true, QelLocalParticipantMapTechnologyReason(static_cast<QelUint>(reason)));
}

// An active session that the far end ended reports only this slot, so the
// call ends here too; a release of ours gives its unit back.
void LocalParticipantCallEnded(QelCallListener* l, QelCallSignalingInterface* call) {
  QelLocalParticipant* p = LocalParticipantCallOf(l);
  if (!LocalParticipantCallIsCurrent(p, call)) return;
  QelLocalParticipantEnd(p, true, QelLocalParticipantMapTechnologyReason(QEL_SESSIONTERMINATEREASON_RemoteTerminated));
  QelLocalParticipantCallReleased(p);
}

void LocalParticipantCallRemoteSession(QelLocalParticipant* p, QelCallSignalingInterface* call, QelBool offer) {
  QelMutexLock(&p->lock);
  const QelUint state = p->progress.state;
  const QelBool live = p->call == call && state != QEL_LOCALPARTICIPANTSTATE_Idle &&
                       state != QEL_LOCALPARTICIPANTSTATE_Disconnecting &&
                       state != QEL_LOCALPARTICIPANTSTATE_Terminated;
  if (live) QelLocalParticipantProgressBeginOperation(&p->progress);
  QelMutexUnlock(&p->lock);
  if (!live) return;
  QelSessionDescription remote;
  QelSessionDescriptionConstruct(&remote, p->allocator);
  if (call->functions->getRemoteCapabilities(call, &remote)) {
    if (remote.hasMedia) {
      QelClientMediaSessionConnect(&p->session, &remote.media, false);
      QelLocalParticipantNegotiate(p, &remote.media);
    }
    if (remote.hasSources) QelLocalParticipantUpdatePeerSources(p, &remote.sources);
    QelLocalParticipantTakeRemoteNames(p, &remote);
    QelClientMediaSessionSetRemoteMaxBandwidth(&p->session, static_cast<QelUint>(remote.bandwidth));
    QelLocalParticipantTakeAddressFlag(p, &remote);
  }
  QelSessionDescriptionDestruct(&remote);
  if (offer) {
    QelLocalParticipantSendLocalSession(p);
    call->functions->answerUpdate(call, true);
  }
  QelLocalParticipantEndOperation(p);
}

void LocalParticipantCallRemoteUpdated(QelCallListener* l, QelCallSignalingInterface* call, QelBool offer) {
  LocalParticipantCallRemoteSession(LocalParticipantCallOf(l), call, offer);
}

void LocalParticipantCallUpdateAnswered(QelCallListener* l, QelCallSignalingInterface* call, QelBool) {
  LocalParticipantCallRemoteSession(LocalParticipantCallOf(l), call, false);
}

void LocalParticipantCallShowReceived(QelCallListener* l, QelCallSignalingInterface*, const QelString* id,
                                      const QelShowParameters* parameters) {
  QelLocalParticipantShowSource(LocalParticipantCallOf(l), id, parameters, parameters);
}

void LocalParticipantCallHideReceived(QelCallListener* l, QelCallSignalingInterface*, const QelString* id) {
  QelLocalParticipantHideSource(LocalParticipantCallOf(l), id);
}

void LocalParticipantCallReserved7(QelCallListener*, QelCallSignalingInterface*) {}

void LocalParticipantCallKick(QelCallListener* l, QelCallSignalingInterface*) {
  QelTimeoutRestart(&LocalParticipantCallOf(l)->watchdog);
}

QelTime LocalParticipantCallWatchdogDuration(QelCallListener* l, QelCallSignalingInterface*) {
  return QelTimeoutGetDuration(&LocalParticipantCallOf(l)->watchdog);
}

// ---- Incoming calls ----

QelLocalParticipant* LocalParticipantCallOfIncoming(QelUserIncomingCallListener* l) {
  return QelLocalParticipantFrom(l, offsetof(QelLocalParticipant, incomingCallListener));
}

// Under a unit: WAITLOCALANSWER or DELAYANSWER become CONNECTED and the
// call is accepted; a conference offer joins the conference the caller
// record names (none named: neither a conference nor a peer).
QelBool LocalParticipantCallAccept(QelLocalParticipant* p) {
  QelCallSignalingInterface* call = QelLocalParticipantTakeCall(p);
  if (call == nullptr) return false;
  // Gathering may have finished after the answer's session was first set.
  QelLocalParticipantSendLocalSession(p);
  QelBool accepted = call->functions->accept(call);
  QelRefCountDecrement(call->refCount);
  if (accepted) {
    QelMutexLock(&p->lock);
    const QelBool offered = p->conferenceOffered;
    QelString name;
    QelStringConstructDefault(&name, p->allocator);
    const QelLocalParticipantCaller* caller = p->caller;
    if (caller != nullptr && caller->conferenceNames.begin != caller->conferenceNames.end) {
      QelStringAssign(&name, caller->conferenceNames.begin);
    }
    QelMutexUnlock(&p->lock);
    if (!offered) {
      accepted = QelLocalParticipantCreatePeer(p);
    } else if (!QelStringIsEmpty(&name)) {
      accepted = QelLocalParticipantStartConference(p, QelStringCStr(&name));
    }
    QelStringDestruct(&name);
  }
  if (accepted) {
    QelLocalParticipantStartWatchdog(p);
  } else {
    QelLocalParticipantEnd(p, true, 11);
  }
  QelLocalParticipantEndOperation(p);
  return accepted;
}

QelBool LocalParticipantCallAnswerNow(QelLocalParticipant* p) {
  QelMutexLock(&p->lock);
  const QelUint state = p->progress.state;
  const QelBool now =
      state == QEL_LOCALPARTICIPANTSTATE_WaitLocalAnswer || state == QEL_LOCALPARTICIPANTSTATE_DelayAnswer;
  if (now) {
    QelLocalParticipantSetStateLocked(p, QEL_LOCALPARTICIPANTSTATE_Connected);
    QelLocalParticipantProgressBeginOperation(&p->progress);
  }
  QelMutexUnlock(&p->lock);
  return now ? LocalParticipantCallAccept(p) : true;
}

// The far end's session of an incoming call: its media, its bandwidth word
// and whether it runs a conference.
void LocalParticipantCallReadOffer(QelLocalParticipant* p, QelCallSignalingInterface* call) {
  QelSessionDescription remote;
  QelSessionDescriptionConstruct(&remote, p->allocator);
  if (call->functions->getRemoteCapabilities(call, &remote)) {
    if (remote.hasMedia) {
      QelClientMediaSessionGatherAddresses(&p->session);
      QelClientMediaSessionConnect(&p->session, &remote.media, true);
      QelLocalParticipantNegotiate(p, &remote.media);
    }
    QelLocalParticipantTakeRemoteNames(p, &remote);
    QelClientMediaSessionSetOwnerBandwidth(&p->session, static_cast<QelUint>(remote.bandwidth));
    QelMutexLock(&p->lock);
    p->conferenceOffered = remote.focus;
    QelMutexUnlock(&p->lock);
    QelLocalParticipantTakeAddressFlag(p, &remote);
  }
  QelSessionDescriptionDestruct(&remote);
}

QelInt LocalParticipantCallIncoming(QelUserIncomingCallListener* l, QelCallSignalingInterface* call) {
  QelLocalParticipant* p = LocalParticipantCallOfIncoming(l);
  auto* caller =
      static_cast<QelLocalParticipantCaller*>(QelAllocatorAllocate(p->allocator, sizeof(QelLocalParticipantCaller)));
  if (caller == nullptr) return 5;
  if (QelLocalParticipantCallerConstruct(caller, call, p->allocator) == nullptr) {
    QelAllocatorDeallocate(p->allocator, caller, sizeof *caller);
    return 5;
  }
  QelMutexLock(&p->lock);
  const QelBool idle = p->progress.state == QEL_LOCALPARTICIPANTSTATE_Idle;
  if (idle) {
    QelLocalParticipantSetStateLocked(p, QEL_LOCALPARTICIPANTSTATE_Authorizing);
    QelLocalParticipantProgressBeginOperation(&p->progress);
    QelRefCountIncrement(call->refCount);
    p->call = call;
    p->caller = caller;
    p->outgoing = false;
  }
  QelMutexUnlock(&p->lock);
  if (!idle) {
    QelLocalParticipantCallerDestruct(caller);
    QelAllocatorDeallocate(p->allocator, caller, sizeof *caller);
    return 2;
  }

  LocalParticipantCallSetIceRole(p, false);
  call->functions->setListener(call, &p->callListener);
  QelLocalParticipantRaise(p, &QelLocalParticipantCallbacks::incomingCall, caller, static_cast<QelInt>(0));

  QelMutexLock(&p->lock);
  const QelUint state = p->progress.state;
  const QelBool answer = state == QEL_LOCALPARTICIPANTSTATE_DelayAnswer;
  if (state == QEL_LOCALPARTICIPANTSTATE_Authorizing) {
    QelLocalParticipantSetStateLocked(p, QEL_LOCALPARTICIPANTSTATE_WaitLocalAnswer);
  }
  const QelInt result = answer || state == QEL_LOCALPARTICIPANTSTATE_Authorizing ? 0 : 1;
  QelMutexUnlock(&p->lock);

  LocalParticipantCallReadOffer(p, call);
  call->functions->setLocalName(call, QelStringCStr(&p->displayName));
  QelLocalParticipantSendLocalSession(p);
  if (answer) LocalParticipantCallAnswerNow(p);
  QelLocalParticipantEndOperation(p);
  return result;
}

void LocalParticipantCallWatchdogExpired(QelTimeout*, void* data) {
  QEL_CLIENT_LOG(QEL_CLIENTLOG_Client, QEL_LOGLEVEL_Error, "Session expired");
  QelLocalParticipantEnd(static_cast<QelLocalParticipant*>(data), true,
                         QelLocalParticipantMapTechnologyReason(QEL_SESSIONTERMINATEREASON_Expired));
}

// A failure while placing the call ends it quietly.
QelInt LocalParticipantCallFail(QelLocalParticipant* p, QelInt result) {
  QelLocalParticipantEnd(p, false, 0);
  return result;
}

}  // namespace

const QelCallListenerFunctions kQelLocalParticipantCallListener = {
    LocalParticipantCallAccepted,         LocalParticipantCallTerminated,     LocalParticipantCallEnded,
    LocalParticipantCallRemoteUpdated,    LocalParticipantCallUpdateAnswered, LocalParticipantCallShowReceived,
    LocalParticipantCallHideReceived,     LocalParticipantCallReserved7,      LocalParticipantCallKick,
    LocalParticipantCallWatchdogDuration,
};

const QelUserIncomingCallListenerFunctions kQelLocalParticipantIncomingCallListener = {LocalParticipantCallIncoming};

QelBool QelLocalParticipantConstructWatchdog(QelLocalParticipant* participant) {
  return QelTimeoutConstruct(&participant->watchdog, QEL_LOCALPARTICIPANT_WATCHDOG_NS,
                             LocalParticipantCallWatchdogExpired, participant, participant->timerManager) != nullptr;
}

void QelLocalParticipantStartWatchdog(QelLocalParticipant* participant) {
  if (!QelLocalParticipantIsEnding(participant)) QelTimeoutStart(&participant->watchdog);
}

void QelLocalParticipantGatheringComplete(QelLocalParticipant* participant) {
  QelLocalParticipant* p = participant;
  QEL_CLIENT_LOG(QEL_CLIENTLOG_Client, QEL_LOGLEVEL_Debug, "Address gathering complete.");
  QelMutexLock(&p->lock);
  p->gatheringPending = false;
  const QelUint state = p->progress.state;
  const QelBool start = state == QEL_LOCALPARTICIPANTSTATE_WaitGathering;
  if (start) QelLocalParticipantSetStateLocked(p, QEL_LOCALPARTICIPANTSTATE_Connecting);
  // An incoming call's session was sent before its addresses were known.
  const QelBool resend = state >= QEL_LOCALPARTICIPANTSTATE_Authorizing && state <= QEL_LOCALPARTICIPANTSTATE_Connected;
  QelCallSignalingInterface* call = p->call;
  if (call != nullptr) QelRefCountIncrement(call->refCount);
  QelMutexUnlock(&p->lock);
  if (call == nullptr) return;
  if (start) {
    if (!LocalParticipantCallStart(p, call)) QelLocalParticipantEnd(p, true, 1);
  } else if (resend) {
    QelLocalParticipantSendLocalSession(p);
  }
  QelRefCountDecrement(call->refCount);
}

QelInt QelLocalParticipantCall(QelLocalParticipant* participant, const char* peer, QelInt value1, QelInt value2,
                               QelInt value3, const char* target) {
  QelLocalParticipant* p = participant;
  QelMutexLock(&p->lock);
  if (p->loginState != QEL_USERSTATE_LoggedIn) {
    QelMutexUnlock(&p->lock);
    return 1;
  }
  if (p->progress.state != QEL_LOCALPARTICIPANTSTATE_Idle) {
    QelMutexUnlock(&p->lock);
    return 2;
  }
  QelLocalParticipantSetStateLocked(p, QEL_LOCALPARTICIPANTSTATE_CreatingSession);
  p->gatheringPending = true;
  p->outgoing = true;
  const QelBool targetSet = QelStringAssignCStr(&p->callTarget, target != nullptr ? target : "") != nullptr;
  QelUserSignalingInterface* user = p->user;
  QelRefCountIncrement(user->refCount);
  QelMutexUnlock(&p->lock);

  QelClientMediaSessionSetLocalReceiveMedia(&p->session);
  LocalParticipantCallSetIceRole(p, true);
  if (!targetSet || !QelClientMediaSessionGatherAddresses(&p->session)) {
    QelRefCountDecrement(user->refCount);
    return LocalParticipantCallFail(p, 5);
  }
  QelCallSignalingInterface* call = user->functions->createCall(user, peer, value1, value2, value3, 0);
  QelRefCountDecrement(user->refCount);
  if (call == nullptr) return LocalParticipantCallFail(p, 3);

  QelMutexLock(&p->lock);
  const QelBool kept = p->progress.state == QEL_LOCALPARTICIPANTSTATE_CreatingSession;
  QelBool connecting = false;
  if (kept) {
    p->call = call;  // the technology's reference
    connecting = !p->gatheringPending;
    QelLocalParticipantSetStateLocked(
        p, connecting ? QEL_LOCALPARTICIPANTSTATE_Connecting : QEL_LOCALPARTICIPANTSTATE_WaitGathering);
  }
  QelMutexUnlock(&p->lock);
  if (!kept) {
    call->functions->stop(call);
    QelRefCountDecrement(call->refCount);
    return 4;
  }
  call->functions->setLocalName(call, QelStringCStr(&p->displayName));
  QelMutexLock(&p->lock);
  QelVector_QelSessionProperty properties;
  QelVector_QelSessionPropertyConstructCopy(&properties, &p->properties);
  QelMutexUnlock(&p->lock);
  call->functions->setLocalIdentities(call, &properties);
  QelVector_QelSessionPropertyDestruct(&properties);
  if (connecting && !LocalParticipantCallStart(p, call)) return LocalParticipantCallFail(p, 4);
  QelMutexLock(&p->lock);
  p->callPlaced = true;
  QelMutexUnlock(&p->lock);
  return 0;
}

QelBool QelLocalParticipantAnswer(QelLocalParticipant* participant, QelLocalParticipantCaller* caller) {
  QelLocalParticipant* p = participant;
  QelMutexLock(&p->lock);
  const QelBool current = caller != nullptr && p->call != nullptr && QelLocalParticipantCallerIsOf(caller, p->call);
  const QelBool early = current && p->progress.state == QEL_LOCALPARTICIPANTSTATE_Authorizing;
  if (early) QelLocalParticipantSetStateLocked(p, QEL_LOCALPARTICIPANTSTATE_DelayAnswer);
  QelMutexUnlock(&p->lock);
  if (!current) return false;
  return early || LocalParticipantCallAnswerNow(p);
}

QelBool QelLocalParticipantReject(QelLocalParticipant* participant) {
  QelMutexLock(&participant->lock);
  const QelUint state = participant->progress.state;
  QelMutexUnlock(&participant->lock);
  if (state != QEL_LOCALPARTICIPANTSTATE_Authorizing && state != QEL_LOCALPARTICIPANTSTATE_WaitLocalAnswer) {
    return false;
  }
  return QelLocalParticipantEnd(participant, false, 0);
}

QelBool QelLocalParticipantHangUp(QelLocalParticipant* participant) {
  return QelLocalParticipantEnd(participant, true, 0);
}
