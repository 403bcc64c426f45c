// How a call and the signalling technology that carries it reach each other:
// two plain tables of function pointers whose slot positions are fixed, so
// a technology built apart from the call (the Jingle session, the test
// double) drives and hears the same call.
//
// The technology owns a counted per-call object and hands it to the call;
// the call drives the session through its 22 slots and takes one reference
// on the count for as long as it keeps the object. The call hands the
// technology a listener (the call record's first member) when it initiates
// or binds an incoming session, and hears back through its 10 slots.
//
// Threads and locks: the technology raises listener slots from its network
// thread and never while it holds its own session lock; the call never holds
// its lock while it calls a slot of the interface. Either side may therefore
// call the other from inside a callback.
//
// Lifetime of the listener: the technology keeps the listener pointer from
// `initiate` or `setListener` until `stop`. When `stop` returns, no listener
// slot is running on another thread and none will be raised again, so the
// call may free itself right after; a slot raised on the calling thread (the
// listener stopping the session from inside its own callback) is the only
// one still running, and it must not touch the listener after stop.
#pragma once

#include "Os/QelTime.h"
#include "Types/QelTypes.h"

// The records the slots take belong to their own modules; a side that fills
// or reads one includes that module's header. Naming them here keeps this
// header cheap for everything that only passes the tables along.
struct QelContact;
struct QelRefCount;
struct QelSessionDescription;
struct QelShowParameters;
struct QelString;
struct QelVector_QelSessionProperty;
enum QelSessionTerminateReason : QelInt;

struct QelCallSignalingInterface;
struct QelCallListener;
// The user-level interface of the technology that owns the session; built
// with the client user, only handed out here.
struct QelUserSignalingInterface;

// The call's listener as the technology knows it; one table, two names.
typedef QelCallListener QelCallSignalingListener;

// Session states the operations test, as a technology keeps them: 0 idle,
// 1 initiating (initiate sent), 2 incoming (initiate received, not yet
// accepted), 3 active, 4 terminating, 5 stopped. Results below name them.
struct QelCallSignalingInterfaceFunctions {
  // 0: the session id into `id`; false when it could not be copied.
  QelBool (*getId)(QelCallSignalingInterface* signaling, QelString* id);
  // 1: the local description; while active it is announced to the peer, or
  // held back until a pending update of either side is answered.
  void (*setLocalCapabilities)(QelCallSignalingInterface* signaling, const QelSessionDescription* description);
  // 2: the local party's display name.
  void (*setLocalName)(QelCallSignalingInterface* signaling, const char* name);
  // 3: replaces the local identities (name, value pairs sent to the peer).
  void (*setLocalIdentities)(QelCallSignalingInterface* signaling, const QelVector_QelSessionProperty* identities);
  // 4: the peer's contact record, or null when the session has none.
  const QelContact* (*getContact)(QelCallSignalingInterface* signaling);
  // 5: the remote party's address, which is its id; false without one.
  QelBool (*getRemoteAddress)(QelCallSignalingInterface* signaling, QelString* address);
  // 6: reserved; answers false.
  QelBool (*reserved6)(QelCallSignalingInterface* signaling);
  // 7: the peer's description; false in states 0, 1 and 5.
  QelBool (*getRemoteCapabilities)(QelCallSignalingInterface* signaling, QelSessionDescription* description);
  // 8: the peer's display name; false in states 0 and 1.
  QelBool (*getRemoteName)(QelCallSignalingInterface* signaling, QelString* name);
  // 9: the peer's identities; false in states 0 and 1.
  QelBool (*getRemoteIdentities)(QelCallSignalingInterface* signaling, QelVector_QelSessionProperty* identities);
  // 10: whether the first peer identity called `name` has `value`; false in
  // states 0 and 1 and when no identity has the name.
  QelBool (*hasRemoteIdentity)(QelCallSignalingInterface* signaling, const char* name, const char* value);
  // 11: sends the initiate and keeps the listener; only from state 0 (to 1).
  // False when refused or when sending failed (the session then stops
  // without raising the listener).
  QelBool (*initiate)(QelCallSignalingInterface* signaling, QelCallListener* listener);
  // 12: keeps the listener of an incoming session; only in state 2.
  QelBool (*setListener)(QelCallSignalingInterface* signaling, QelCallListener* listener);
  // 13: sends the accept; only in state 2 (to 3).
  QelBool (*accept)(QelCallSignalingInterface* signaling);
  // 14: sends a terminate from states 1, 2 and 3 (to 4). True when an
  // initiating or active session was terminated; a rejected incoming session
  // answers false although its terminate was sent.
  QelBool (*terminate)(QelCallSignalingInterface* signaling);
  // 15: state 5; the listener is forgotten (see the lifetime note above) and
  // the session leaves its manager.
  void (*stop)(QelCallSignalingInterface* signaling);
  // 16: answers the peer's pending update (accept or reject), then sends a
  // local update held back meanwhile; answers true.
  QelBool (*answerUpdate)(QelCallSignalingInterface* signaling, QelBool accept);
  // 17: asks the peer to send one of its sources, with optional parameters
  // (null: none); only in state 3, false otherwise and nothing is sent.
  QelBool (*show)(QelCallSignalingInterface* signaling, const QelString* sourceId, const QelShowParameters* parameters);
  // 18: asks the peer to stop sending one of its sources; only in state 3.
  QelBool (*hide)(QelCallSignalingInterface* signaling, const QelString* sourceId);
  // 19, 20: reserved; answer true.
  QelBool (*reserved19)(QelCallSignalingInterface* signaling);
  QelBool (*reserved20)(QelCallSignalingInterface* signaling);
  // 21: the user-level interface of the technology that owns the session.
  QelUserSignalingInterface* (*getUserSignalingInterface)(QelCallSignalingInterface* signaling);
};

// The technology's per-call object: its count (whose destroy function frees
// the session when the last reference goes) and its table. Every slot
// receives this object first; the technology recovers its session from it.
struct QelCallSignalingInterface {
  QelRefCount* refCount;
  const QelCallSignalingInterfaceFunctions* functions;
};

// Every slot receives the listener and the interface object of the session
// that raises it. Source ids are those of the call's local sources.
struct QelCallListenerFunctions {
  // 0: the peer accepted our initiate.
  void (*accepted)(QelCallListener* listener, QelCallSignalingInterface* signaling);
  // 1: the session ended before it was active.
  void (*terminated)(QelCallListener* listener, QelCallSignalingInterface* signaling, QelSessionTerminateReason reason);
  // 2: an active session ended, or the peer acknowledged our terminate.
  void (*ended)(QelCallListener* listener, QelCallSignalingInterface* signaling);
  // 3: the peer updated the session; with `offer` it awaits our answer
  // (set the local description, then answer the update).
  void (*remoteUpdated)(QelCallListener* listener, QelCallSignalingInterface* signaling, QelBool offer);
  // 4: the peer answered our update; when it rejected it the remote
  // description is unchanged.
  void (*updateAnswered)(QelCallListener* listener, QelCallSignalingInterface* signaling, QelBool accepted);
  // 5: the peer asks to see a local source; parameters may be null.
  void (*showReceived)(QelCallListener* listener, QelCallSignalingInterface* signaling, const QelString* sourceId,
                       const QelShowParameters* parameters);
  // 6: the peer no longer wants a local source.
  void (*hideReceived)(QelCallListener* listener, QelCallSignalingInterface* signaling, const QelString* sourceId);
  // 7: reserved; never raised.
  void (*reserved7)(QelCallListener* listener, QelCallSignalingInterface* signaling);
  // 8: the session is alive: restart the call's watchdog.
  void (*kickWatchdog)(QelCallListener* listener, QelCallSignalingInterface* signaling);
  // 9: how long the call's watchdog waits, in nanoseconds.
  QelTime (*getWatchdogDuration)(QelCallListener* listener, QelCallSignalingInterface* signaling);
};

// The listener object: the first member of the record that implements it,
// which recovers itself from this address.
struct QelCallListener {
  const QelCallListenerFunctions* functions;
};

// Slot positions are fixed: a slot is the word at its number.
static_assert(sizeof(QelCallSignalingInterfaceFunctions) == 22 * sizeof(void (*)()));
static_assert(sizeof(QelCallListenerFunctions) == 10 * sizeof(void (*)()));
