// What the local participant's sources share: recovering the object from a
// listener, raising callbacks, the pending units and the ending path.
#pragma once

#include "Client/Conference/QelLocalParticipant.h"

#include <cstddef>

template <class Listener>
QelLocalParticipant* QelLocalParticipantFrom(Listener* listener, std::size_t offset) {
  return reinterpret_cast<QelLocalParticipant*>(reinterpret_cast<char*>(listener) - offset);
}

// Raises one application callback when it is set (read under the lock, so
// a table replaced meanwhile is seen whole or not at all).
template <class Slot, class... Args>
auto QelLocalParticipantRaise(QelLocalParticipant* participant, Slot QelLocalParticipantCallbacks::*slot,
                              Args... args) {
  QelMutexLock(&participant->lock);
  const Slot callback = participant->callbacks.*slot;
  void* owner = participant->owner;
  QelMutexUnlock(&participant->lock);
  using Result = decltype(callback(participant, args..., owner));
  if (callback == nullptr) return Result();
  return callback(participant, args..., owner);
}

// Under the lock: the new state, logged.
void QelLocalParticipantSetStateLocked(QelLocalParticipant* participant, QelUint state);
// One unit for an operation that uses the call or the conference; only
// while CONNECTED, false otherwise (and nothing taken).
QelBool QelLocalParticipantBeginConnectedOperation(QelLocalParticipant* participant);
void QelLocalParticipantBeginOperation(QelLocalParticipant* participant);
// Gives a unit back; the last one of an ending finishes the call here.
void QelLocalParticipantEndOperation(QelLocalParticipant* participant);
void QelLocalParticipantConferenceStopped(QelLocalParticipant* participant);
void QelLocalParticipantCallReleased(QelLocalParticipant* participant);
// Enters DISCONNECTING and runs the disconnection; false when the call was
// already ending or there is none.
QelBool QelLocalParticipantEnd(QelLocalParticipant* participant, QelBool report, QelUint reason);
// The call's release: terminate, and the call's unit given back at once
// unless the technology reports the end later.
void QelLocalParticipantReleaseCall(QelLocalParticipant* participant);
// DISCONNECTING or TERMINATED.
QelBool QelLocalParticipantIsEnding(QelLocalParticipant* participant);

// A counted copy of the current call (null without one).
QelCallSignalingInterface* QelLocalParticipantTakeCall(QelLocalParticipant* participant);
void QelLocalParticipantSendLocalSession(QelLocalParticipant* participant);
// The far end's address flag: addresses held back go to the media session
// when it takes updates, and are dropped when it does not.
void QelLocalParticipantTakeAddressFlag(QelLocalParticipant* participant, const QelSessionDescription* remote);
// The handler names the far end listed become the only recipients of
// application messages; a session without a list keeps the previous one.
void QelLocalParticipantTakeRemoteNames(QelLocalParticipant* participant, const QelSessionDescription* remote);
// Renegotiates every local source's codec against the far end's lines.
void QelLocalParticipantNegotiate(QelLocalParticipant* participant, const QelVector_QelMediaDescription* remote);
// The peer's sources follow the far end's list; each change is reported.
void QelLocalParticipantUpdatePeerSources(QelLocalParticipant* participant,
                                          const QelVector_QelSourceDescription* descriptions);
QelBool QelLocalParticipantCreatePeer(QelLocalParticipant* participant);
// A remote source's slot: raised with a copy of the source's description.
using QelLocalParticipantSourceSlot = void (*QelLocalParticipantCallbacks::*)(QelLocalParticipant*,
                                                                              const QelSourceDescription*,
                                                                              const QelRemoteSource*, void*);
void QelLocalParticipantRaiseSource(QelLocalParticipant* participant, QelLocalParticipantSourceSlot slot,
                                    const QelRemoteSource* source);
void QelLocalParticipantDropPeer(QelLocalParticipant* participant);
// Creates and starts the conference view over the call; false on failure
// (the caller ends the call).
QelBool QelLocalParticipantStartConference(QelLocalParticipant* participant, const char* name);
void QelLocalParticipantDestroyConference(QelLocalParticipant* participant, QelClientConference* conference);

// The far end asks for a local source (call listener or media session):
// shown with `sourceParameters`, then the application told (with
// `reported`, the technology's show parameters, or null); hidden after it
// was told.
QelBool QelLocalParticipantShowSource(QelLocalParticipant* participant, const QelString* id,
                                      const void* sourceParameters, const QelShowParameters* reported);
QelBool QelLocalParticipantHideSource(QelLocalParticipant* participant, const QelString* id);
void QelLocalParticipantGatheringComplete(QelLocalParticipant* participant);
QelBool QelLocalParticipantConstructWatchdog(QelLocalParticipant* participant);
// Installs the media session's callbacks and listeners.
void QelLocalParticipantRouteSession(QelLocalParticipant* participant);
void QelLocalParticipantStartWatchdog(QelLocalParticipant* participant);

extern const QelCallListenerFunctions kQelLocalParticipantCallListener;
extern const QelUserIncomingCallListenerFunctions kQelLocalParticipantIncomingCallListener;
extern const QelLocalSourceListenerFunctions kQelLocalParticipantLocalSourceListener;
extern const QelRemoteSourceOwnerFunctions kQelLocalParticipantRemoteSourceOwner;
