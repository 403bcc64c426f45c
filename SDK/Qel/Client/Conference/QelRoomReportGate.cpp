// Reports hold a strong handle on their room while they run, and a report
// thread that lets go last would destroy the room there, after its owner
// believed it gone (and perhaps after the client user it builds on). The
// gate counts the reports under way; termination waits until they have let
// go, so that the owner's own handle is the last one. The gate outlives the
// room when a report lets go after it.
#include "Client/Conference/Private/QelRoomInternal.h"
#include "Os/QelConditionInline.h"

#include <new>

struct QelRoomReportGate {
  QelMutex lock;
  QelCondition released;
  QelUint references;  // the room's and one per report under way
  QelUint holders;
  QelAllocator* allocator;
};

namespace {

// The reports this thread runs for one room, so that terminating that room
// from inside one of its reports does not wait for itself.
thread_local const QelRoomReportGate* tRoomReportGate = nullptr;
thread_local QelUint tRoomReportDepth = 0;

void RoomReportGateRelease(QelRoomReportGate* gate, QelBool holder) {
  QelMutexLock(&gate->lock);
  if (holder) {
    --gate->holders;
    QelConditionNotifyAll(&gate->released);
  }
  const QelBool last = --gate->references == 0;
  QelMutexUnlock(&gate->lock);
  if (!last) return;
  QelConditionDestruct(&gate->released);
  QelMutexDestruct(&gate->lock);
  QelAllocatorDeallocate(gate->allocator, gate, sizeof *gate);
}

}  // namespace

QelRoomReportGate* QelRoomReportGateCreate(QelAllocator* allocator) {
  auto* gate = static_cast<QelRoomReportGate*>(QelAllocatorAllocate(allocator, sizeof(QelRoomReportGate)));
  if (gate == nullptr) return nullptr;
  new (gate) QelRoomReportGate{};
  QelMutexConstruct(&gate->lock);
  QelConditionConstruct(&gate->released, &gate->lock);
  gate->references = 1;
  gate->allocator = allocator;
  return gate;
}

void QelRoomReportGateDrop(QelRoomReportGate* gate) {
  if (gate != nullptr) RoomReportGateRelease(gate, false);
}

QelBool QelRoomHold(QelRoomImpl* room, QelRoom* held) {
  QelMutexLock(&room->reportLock);
  if (room->terminated || QelSharedPtr_QelRoomImplConstructFromWeakPtr(held, &room->self) == nullptr) {
    QelMutexUnlock(&room->reportLock);
    return false;
  }
  QelRoomReportGate* gate = room->reportGate;
  QelMutexLock(&gate->lock);
  ++gate->references;
  ++gate->holders;
  QelMutexUnlock(&gate->lock);
  if (tRoomReportGate == nullptr || tRoomReportGate == gate) {
    tRoomReportGate = gate;
    ++tRoomReportDepth;
  }
  return true;
}

void QelRoomUnhold(QelRoomImpl* room, QelRoom* held) {
  QelRoomReportGate* gate = room->reportGate;
  QelMutexUnlock(&room->reportLock);
  QelSharedPtr_QelRoomImplDestruct(held);  // the room may be gone from here on
  if (tRoomReportGate == gate && --tRoomReportDepth == 0) tRoomReportGate = nullptr;
  RoomReportGateRelease(gate, true);
}

void QelRoomImplWaitForReports(QelRoomImpl* room) {
  QelRoomReportGate* gate = room->reportGate;
  const QelUint own = tRoomReportGate == gate ? tRoomReportDepth : 0;
  QelMutexLock(&gate->lock);
  while (gate->holders > own) QelConditionWait(&gate->released);
  QelMutexUnlock(&gate->lock);
}
