// What the room's sources share: the listener dispatch, the report rule and
// the membership, media and participant steps the listener slots run.
#pragma once

#include "Client/Conference/QelRoom.h"
#include "Session/QelSessionParticipant.h"

#include <cstddef>

inline QelRoomImpl* QelRoomFromListener(QelRoomListener* listener) { return reinterpret_cast<QelRoomImpl*>(listener); }
inline QelRoomImpl* QelRoomFromLocalSourceListener(QelLocalSourceListener* listener) {
  return reinterpret_cast<QelRoomImpl*>(reinterpret_cast<char*>(listener) - offsetof(QelRoomImpl, localSourceListener));
}
inline QelRoomImpl* QelRoomFromRemoteSourceOwner(QelRemoteSourceOwner* owner) {
  return reinterpret_cast<QelRoomImpl*>(reinterpret_cast<char*>(owner) - offsetof(QelRoomImpl, remoteSourceListener));
}

// A strong handle on the room for the length of a report, with the report
// lock taken; false when the room is being destroyed or was terminated, and
// then nothing is to be reported.
QelBool QelRoomHold(QelRoomImpl* room, QelRoom* held);
void QelRoomUnhold(QelRoomImpl* room, QelRoom* held);
// The counter of reports under way (null without memory), and the room's
// release of it.
QelRoomReportGate* QelRoomReportGateCreate(QelAllocator* allocator);
void QelRoomReportGateDrop(QelRoomReportGate* gate);
// Returns once every report under way on other threads has let go of its
// handle on the room; called by termination after no report can start.
void QelRoomImplWaitForReports(QelRoomImpl* room);

// Raises one owner callback when it is set: the client user first, the
// owner's data last.
template <class Slot, class... Args>
void QelRoomRaise(QelRoomImpl* room, Slot QelClientUserCallbacks::*slot, Args... args) {
  QelClientUser* user = room->clientUser;
  const Slot callback = user->callbacks.*slot;
  if (callback != nullptr) callback(user, args..., user->owner);
}

// Raises a report about the room, holding it meanwhile.
template <class Slot, class... Args>
void QelRoomReport(QelRoomImpl* room, Slot QelClientUserCallbacks::*slot, Args... args) {
  QelRoom held;
  if (!QelRoomHold(room, &held)) return;
  QelRoomRaise(room, slot, static_cast<const QelRoom*>(&held), args...);
  QelRoomUnhold(room, &held);
}

// Raises a report that carries no room (encoders and decoders), under the
// same rule: nothing once the room is going or terminated.
template <class Slot, class... Args>
void QelRoomReportWithoutRoom(QelRoomImpl* room, Slot QelClientUserCallbacks::*slot, Args... args) {
  QelRoom held;
  if (!QelRoomHold(room, &held)) return;
  QelRoomRaise(room, slot, args...);
  QelRoomUnhold(room, &held);
}

// The room behind a token action's owner.
inline QelRoomImpl* QelRoomFromTokenOwner(const QelSharedPtr_void* owner) {
  return static_cast<QelRoomImpl*>(owner->object);
}

// Membership and media (listener slots 1-3, 14-17, and the operations).
QelBool QelRoomImplEntered(QelRoomImpl* room, QelRoomSignalingInterface* signaling);
void QelRoomImplExit(QelRoomImpl* room, QelRoomExitReason reason);
QelBool QelRoomImplMediaEnabled(QelRoomImpl* room);
void QelRoomImplMediaDisabled(QelRoomImpl* room, QelInt code);
void QelRoomImplMediaEnableFailed(QelRoomImpl* room, QelInt code);
void QelRoomImplRouteAcquired(QelRoomImpl* room, const QelMediaReflector* reflector);
void QelRoomImplGatheringFinished(QelRoomImpl* room);
void QelRoomImplConnectionResult(QelRoomImpl* room, QelBool success);
void QelRoomImplRemoteDescription(QelRoomImpl* room, const QelSessionDescription* remote);
// Sends the local description through the update slot.
void QelRoomImplSendLocalDescription(QelRoomImpl* room);
// The watchdogs: started, restarted or stopped when the room has them.
void QelRoomImplWatchdog(QelRoomImpl* room, QelRoomWatchdogKind kind, QelBool (*action)(QelTimeout* timeout));
// Media arrived at `time` (monotonic ns): restarts the session watchdog at
// most once every 2 s.
void QelRoomImplMediaActivity(QelRoomImpl* room, QelTime time);
// A decoded frame of a remote source, reported while its token is present.
void QelRoomImplMediaFromSession(QelRoomImpl* room, const QelRemoteSource* source, const QelMediaFrame* frame);

// Hands the resource manager's decisions to the room's hooks and starts the
// manager; false when its thread could not start.
QelBool QelRoomImplStartResources(QelRoomImpl* room);
// A video source's constraints go to the manager while it runs; with the
// lock held.
void QelRoomImplSourceStarted(QelRoomImpl* room, const QelLocalSource* source);
void QelRoomImplSourceStopped(QelRoomImpl* room, const QelLocalSource* source);
void QelRoomImplSourceChanged(QelRoomImpl* room, const QelLocalSource* source);
// Asks the technology for the conference's properties and sets the
// manager's bit-rate constraint from them; with the lock held.
void QelRoomImplApplyConferenceProperties(QelRoomImpl* room);

// Participants, sources and selection (listener slots 4, 5, 10, 18).
void QelRoomImplParticipantsChanged(QelRoomImpl* room, const QelVector_QelSessionParticipant* added,
                                    const QelVector_QelSessionParticipant* updated,
                                    const QelVector_QelSessionParticipant* removed);
void QelRoomImplParticipantStateChanged(QelRoomImpl* room, const QelString* id, QelInt value);
void QelRoomImplUpdateSources(QelRoomImpl* room, const QelSessionSource* information, QelBool full);
void QelRoomImplClearSources(QelRoomImpl* room, const QelString* id);
void QelRoomImplSelectedParticipantsChanged(QelRoomImpl* room, const QelString* ids, QelUint count);
// Entered with the room's lock held; leaves it.
void QelRoomImplRecomputeSelection(QelRoomImpl* room);
// Takes every source out of a participant and withdraws their tokens, then
// its media token; with `leaving` also its joined token.
void QelRoomImplWithdrawParticipant(QelRoomImpl* room, const QelRemoteParticipant* participant, QelBool leaving);
// The participant with that id, as a counted copy; null when unknown.
// Called with the lock held.
QelRemoteParticipant* QelRoomImplFindParticipant(QelRoomImpl* room, const QelString* id,
                                                 QelRemoteParticipant* participant);
