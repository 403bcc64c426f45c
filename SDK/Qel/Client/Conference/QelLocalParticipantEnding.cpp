// How a local participant's call ends: the units of the operations still
// using the call drain, the last one gives way to TERMINATED, and the
// return to IDLE (on the thread that gave it back) reports the end once and
// reopens the idle gate.
#include "Client/Conference/Private/QelLocalParticipantInternal.h"
#include "MediaSession/QelClientModule.h"
#include "Os/QelRefCount.h"

namespace {

QelBool LocalParticipantEndingIsEnding(QelUint state) {
  return state == QEL_LOCALPARTICIPANTSTATE_Disconnecting || state == QEL_LOCALPARTICIPANTSTATE_Terminated;
}

// Runs outside the lock, after the unit that made the state TERMINATED.
void LocalParticipantEndingReturnToIdle(QelLocalParticipant* p) {
  QelTimeoutStop(&p->watchdog);
  // A return to IDLE of the previous call may still be finishing.
  QelSemaphoreWait(&p->idleGate);
  QelClientMediaSessionDisconnect(&p->session);
  QelLocalParticipantDropPeer(p);

  QelMutexLock(&p->lock);
  QelUint reason = 0;
  const QelBool report = p->progress.reportEnd;
  reason = p->progress.endReason;
  QelMutexUnlock(&p->lock);
  if (report) QelLocalParticipantRaise(p, &QelLocalParticipantCallbacks::callEnded, 0, reason);

  QelMutexLock(&p->lock);
  QelClientConference* previous = p->previousConference;
  p->previousConference = p->conference;
  p->conference = nullptr;
  QelCallSignalingInterface* call = p->call;
  p->call = nullptr;
  QelLocalParticipantCaller* caller = p->caller;
  p->caller = nullptr;
  p->conferenceOffered = false;
  QelLocalParticipantMessagesForgetRecipients(&p->messages);
  p->callPlaced = false;
  p->outgoing = false;
  p->addressMode = -1;
  QelLocalParticipantProgressReturnToIdle(&p->progress, &reason);
  QelLocalParticipantSetStateLocked(p, QEL_LOCALPARTICIPANTSTATE_Idle);
  QelVector_QelTransportAddress pending = p->pendingAddresses;
  QelVector_QelTransportAddressConstructDefault(&p->pendingAddresses, p->allocator);
  const QelBool hasPending = pending.begin != pending.end;
  if (hasPending) p->gatheringPending = true;
  QelMutexUnlock(&p->lock);

  QelLocalParticipantDestroyConference(p, previous);
  if (hasPending) QelClientMediaSessionSetLocalTransportAddresses(&p->session, &pending);
  QelVector_QelTransportAddressDestruct(&pending);
  if (caller != nullptr) {
    QelLocalParticipantCallerDestruct(caller);
    QelAllocatorDeallocate(p->allocator, caller, sizeof *caller);
  }
  if (call != nullptr) {
    // Nothing of the technology reaches this object after stop returns.
    call->functions->stop(call);
    QelRefCountDecrement(call->refCount);
  }
  QelSemaphorePost(&p->idleGate);
}

void LocalParticipantEndingGiveBack(QelLocalParticipant* p, QelBool (*giveBack)(QelLocalParticipantProgress*)) {
  QelMutexLock(&p->lock);
  const QelBool last = giveBack(&p->progress);
  if (last) QelLocalParticipantSetStateLocked(p, QEL_LOCALPARTICIPANTSTATE_Terminated);
  QelMutexUnlock(&p->lock);
  if (last) LocalParticipantEndingReturnToIdle(p);
}

}  // namespace

void QelLocalParticipantSetStateLocked(QelLocalParticipant* participant, QelUint state) {
  participant->progress.state = state;
  QEL_CLIENT_LOG(QEL_CLIENTLOG_Client, QEL_LOGLEVEL_Info, "state = %s", QelLocalParticipantStateName(state));
}

QelBool QelLocalParticipantBeginConnectedOperation(QelLocalParticipant* participant) {
  QelMutexLock(&participant->lock);
  const QelBool connected = participant->progress.state == QEL_LOCALPARTICIPANTSTATE_Connected;
  if (connected) QelLocalParticipantProgressBeginOperation(&participant->progress);
  QelMutexUnlock(&participant->lock);
  return connected;
}

void QelLocalParticipantBeginOperation(QelLocalParticipant* participant) {
  QelMutexLock(&participant->lock);
  QelLocalParticipantProgressBeginOperation(&participant->progress);
  QelMutexUnlock(&participant->lock);
}

void QelLocalParticipantEndOperation(QelLocalParticipant* participant) {
  LocalParticipantEndingGiveBack(participant, QelLocalParticipantProgressEndOperation);
}

void QelLocalParticipantConferenceStopped(QelLocalParticipant* participant) {
  LocalParticipantEndingGiveBack(participant, QelLocalParticipantProgressConferenceStopped);
}

void QelLocalParticipantCallReleased(QelLocalParticipant* participant) {
  LocalParticipantEndingGiveBack(participant, QelLocalParticipantProgressCallReleased);
}

QelBool QelLocalParticipantEnd(QelLocalParticipant* participant, QelBool report, QelUint reason) {
  QelLocalParticipant* p = participant;
  QelMutexLock(&p->lock);
  const QelBool begun =
      QelLocalParticipantProgressBeginEnd(&p->progress, p->conference != nullptr, p->call != nullptr, report, reason);
  if (begun) QelLocalParticipantSetStateLocked(p, QEL_LOCALPARTICIPANTSTATE_Disconnecting);
  QelClientConference* conference = p->conference;
  QelMutexUnlock(&p->lock);
  if (!begun) return false;
  QelTimeoutStop(&p->watchdog);
  // A conference that takes the stop reports its leave later, and the call
  // is released then; otherwise both go now.
  const QelBool leaving = conference != nullptr && QelClientConferenceStop(conference);
  if (!leaving) {
    if (conference != nullptr) QelLocalParticipantConferenceStopped(p);
    QelLocalParticipantReleaseCall(p);
  }
  QelLocalParticipantEndOperation(p);
  return true;
}

void QelLocalParticipantReleaseCall(QelLocalParticipant* participant) {
  QelCallSignalingInterface* call = QelLocalParticipantTakeCall(participant);
  const QelBool later = call != nullptr && call->functions->terminate(call);
  if (call != nullptr) QelRefCountDecrement(call->refCount);
  if (!later) QelLocalParticipantCallReleased(participant);
}

QelBool QelLocalParticipantIsEnding(QelLocalParticipant* participant) {
  QelMutexLock(&participant->lock);
  const QelBool ending = LocalParticipantEndingIsEnding(participant->progress.state);
  QelMutexUnlock(&participant->lock);
  return ending;
}
