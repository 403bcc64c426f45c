// A bounded, blocking first-in-first-out queue of untyped pointers between
// threads. Stop is final: it wakes every waiter and refuses further pushes,
// while the items still held are delivered (with the status Stopped) until
// the queue answers Stopped and empty.
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelConditionInline.h"
#include "Os/QelMutex.h"
#include "Types/QelTypes.h"

enum QelQueueStatus : QelInt {
  QEL_QUEUESTATUS_OK = 0,
  QEL_QUEUESTATUS_Stopped = 1,  // an item was delivered from a stopped queue
  QEL_QUEUESTATUS_Empty = 2,
  QEL_QUEUESTATUS_StoppedAndEmpty = 3,
};

// Capacity + 1 slots: one always stays free, so that full and empty differ.
// The queue must not move once constructed (its conditions hold its lock).
struct QelQueue {
  QelMutex lock;
  QelCondition notEmpty;  // poppers wait here
  QelCondition notFull;   // pushers wait here
  QelVoidPtr* slotsBegin;
  QelVoidPtr* slotsEnd;
  QelVoidPtr* read;   // oldest item; equal to write when empty
  QelVoidPtr* write;  // next free slot
  QelBool stopped;
  QelAllocator* allocator;
};

// Registers the categories "QelQueue" and "QelFifo" (the typed FIFOs');
// false when either is refused.
QelBool QelQueueInitialize(void);
void QelQueueUninitialize(void);
// The "QelFifo" category of the typed FIFOs (QelFifo.h); -1 before the start.
QelInt QelFifoLogCategory_(void);

// Null, with nothing left behind, when the lock or the slots cannot be made.
QelQueue* QelQueueConstruct(QelQueue* queue, QelSizeT capacity, QelAllocator* allocator);
// Items still held are the caller's and are not touched.
void QelQueueDestruct(QelQueue* queue);

// Waits while full; false when the queue is or becomes stopped.
QelBool QelQueuePush(QelQueue* queue, QelVoidPtr item);
// False when full or stopped.
QelBool QelQueueTryPush(QelQueue* queue, QelVoidPtr item);
// Waits while empty and open. OK or Stopped with the oldest item; Stopped
// and empty (item null) once a stopped queue has drained.
QelQueueStatus QelQueuePop(QelQueue* queue, QelVoidPtr* item);
// As Pop without waiting: Empty (item null) on an empty open queue.
QelQueueStatus QelQueueTryPop(QelQueue* queue, QelVoidPtr* item);
// Copies the oldest item without removing it; false when empty.
QelBool QelQueuePeek(QelQueue* queue, QelVoidPtr* item);
void QelQueueStop(QelQueue* queue);

QelSizeT QelQueueGetSize(QelQueue* queue);
QelSizeT QelQueueGetCapacity(const QelQueue* queue);
QelBool QelQueueIsFull(QelQueue* queue);
QelBool QelQueueIsStopped(QelQueue* queue);
// "OK", "Stopped", "Empty", "Stopped and empty"; "Invalid queue status" otherwise.
const char* QelQueueStatusGetName(QelQueueStatus status);
