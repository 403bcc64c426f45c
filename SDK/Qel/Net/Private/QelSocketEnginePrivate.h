// What the engine's cycle and its listener operations share.
#pragma once

#include "Net/QelSocketEngine.h"

#include <sys/epoll.h>

struct QelSocketEngineSlot {
  QelSocketListener* listener;  // null while free
  QelUint generation;           // changes whenever the slot is given back
};

// The engine's one block of watch state: the system's watch and the slots
// that tie its reports to listeners, so that a report about a listener removed
// during the wait is recognised as stale.
struct QelSocketEngineWatch {
  int epollHandle;
  QelUint readSetCount;   // sockets watched for reading, the wake-up included
  QelUint writeSetCount;  // sockets watched for writing
  QelUint freeSlotCount;
  QelUint freeSlots[QEL_SOCKETENGINE_MAX_SOCKETS];
  QelSocketEngineSlot slots[QEL_SOCKETENGINE_MAX_SOCKETS];
  epoll_event events[QEL_SOCKETENGINE_MAX_SOCKETS + 1];
};

namespace qel::net {

// The engine a listener is added to. Written only under that engine's lock;
// the listener's owner reads it without a lock to find which lock to take.
inline QelSocketEngine* LoadEngine(const QelSocketListener* listener) {
  return __atomic_load_n(&listener->engine, __ATOMIC_ACQUIRE);
}
inline void StoreEngine(QelSocketListener* listener, QelSocketEngine* engine) {
  __atomic_store_n(&listener->engine, engine, __ATOMIC_RELEASE);
}

// Whether the entry holds a callback of either kind.
inline bool IsArmed(const QelSocketListenerEntry& entry) {
  return entry.withPacketInfo ? entry.callback.withPacketInfo != nullptr : entry.callback.plain != nullptr;
}

constexpr QelUint64 kWakeupData = ~QelUint64{0};

bool IsReadCondition(QelInt condition);
// Puts the listener's socket into or out of the sets of its armed conditions
// and brings the system's watch in line. False when the system refuses.
bool UpdateWatch(QelSocketEngine* engine, QelSocketListener* listener);
// Takes the socket out of every set and the system's watch.
void DropWatch(QelSocketEngine* engine, QelSocketListener* listener);
// Writes an internal wake-up when the engine waits and none is pending.
void WakeInternally(QelSocketEngine* engine);
void WriteWakeup(QelSocketEngine* engine);
QelInt CountPacketInfoCallbacks(const QelSocketListener* listener);
QelBool HasNegativeCallback(const QelSocketListener* listener);
// While another thread runs the given callback of this listener, waits on the
// engine's condition; false when the listener was removed meanwhile.
bool WaitWhileRunning(QelSocketEngine* engine, QelSocketListener* listener, QelInt condition, bool negative);

}  // namespace qel::net
