// What the call's sources share: the report rule and the connection steps
// the listener slots run.
#pragma once

#include "Client/Conference/QelCall.h"

#include <cstddef>

inline QelCallImpl* QelCallFromListener(QelCallListener* listener) { return reinterpret_cast<QelCallImpl*>(listener); }
inline QelCallImpl* QelCallFromLocalSourceListener(QelLocalSourceListener* listener) {
  return reinterpret_cast<QelCallImpl*>(reinterpret_cast<char*>(listener) - offsetof(QelCallImpl, localSourceListener));
}
inline QelCallImpl* QelCallFromRemoteSourceOwner(QelRemoteSourceOwner* owner) {
  return reinterpret_cast<QelCallImpl*>(reinterpret_cast<char*>(owner) - offsetof(QelCallImpl, remoteSourceOwner));
}
// The call behind a token action's owner: the owner is the call's handle.
inline const QelCall* QelCallFromTokenOwner(const QelSharedPtr_void* owner) {
  return reinterpret_cast<const QelCall*>(owner);
}

// Raises one owner callback when it is set: the client user first, the
// owner's data last.
template <class Slot, class... Args>
void QelCallRaise(QelCallImpl* call, Slot QelClientUserCallbacks::*slot, Args... args) {
  QelClientUser* user = call->clientUser;
  const Slot callback = user->callbacks.*slot;
  if (callback != nullptr) callback(user, args..., user->owner);
}

// Raises a report about the call with a strong handle held meanwhile;
// nothing once the call is being destroyed.
template <class Slot, class... Args>
void QelCallReport(QelCallImpl* call, Slot QelClientUserCallbacks::*slot, Args... args) {
  QelCall held;
  if (QelSharedPtr_QelCallImplConstructFromWeakPtr(&held, &call->self) == nullptr) return;
  QelCallRaise(call, slot, static_cast<const QelCall*>(&held), args...);
  QelSharedPtr_QelCallImplDestruct(&held);
}

// Connects the call once (inbound: the accept was sent; outbound: the peer
// accepted). False when the technology cannot name the peer, when the call
// is not idle, or when it ended while connecting.
QelBool QelCallImplConnect(QelCallImpl* call, QelBool inbound);
// Ends the call; CallEnded is reported once, after the peer's removal.
void QelCallImplEnd(QelCallImpl* call, QelCallEndReason reason);
// Reads the peer's description and applies it (bandwidth, media, sources).
void QelCallImplRemoteUpdated(QelCallImpl* call);
void QelCallImplSendLocalDescription(QelCallImpl* call);
// Media arrived at `time` (monotonic ns): restarts the watchdog at most once
// every 2 s.
void QelCallImplMediaActivity(QelCallImpl* call, QelTime time);
// The running local source with that id, as a counted copy.
QelBool QelCallImplFindLocalSource(QelCallImpl* call, const QelString* id, QelLocalSource* source);
// Takes the peer's sources out and withdraws them, then the peer itself,
// and releases both handles given.
void QelCallImplReleasePeer(QelCallImpl* call, QelRemoteParticipant* peer, QelActionToken* connection);
// Gives each of the peer's lines the id of the local line it answers, as
// the session pairs lines by id while technologies number them their own
// way (a Jingle peer by content position): the local line of the same id
// and media type, else the first one of that type no other line took. A
// line with no local partner keeps its id unless a local line of another
// type has it; then it gets -1, so that nothing pairs with it.
void QelCallImplMatchRemoteLines(const QelVector_QelMediaDescription* local, QelVector_QelMediaDescription* remote);
