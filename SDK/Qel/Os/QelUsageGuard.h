// Counts the uses of an object by several threads and stops them once: after
// Stop no use is granted again, and Stop waits until only the stopping
// thread's own uses remain, so that a thread may stop an object from inside
// its own use. Uses are counted per thread.
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelMutex.h"
#include "Os/QelSemaphoreInline.h"
#include "Os/QelThreadIdMap.h"
#include "Types/QelTypes.h"

enum QelUsageGuardState : QelInt {
  QEL_USAGEGUARDSTATE_Open = 0,
  QEL_USAGEGUARDSTATE_Stopping = 1,
  QEL_USAGEGUARDSTATE_Stopped = 2,
};

// With this removal mode a thread's entry leaves the map when its count
// drops to 0; with any other the entry stays at 0.
constexpr QelInt QEL_USAGEGUARD_REMOVE_UNUSED = 1;

struct QelUsageGuard {
  QelMutex lock;
  QelSemaphore semaphore;  // wakes the stopping thread
  QelUnordered_QelThreadId__QelUint counts;
  QelUsageGuardState state;
  QelInt uses;         // of all threads
  QelInt stopperUses;  // the stopping thread's uses when Stop began
  QelInt removalMode;
  // The map's nodes come through nodeAllocator, which keeps the last node
  // given back (spareNode, of spareNodeSize bytes) for the next insert: a
  // thread that acquires and releases over and over allocates nothing.
  // Used under the lock only.
  QelAllocator nodeAllocator;
  QelAllocator* parent;
  void* spareNode;
  QelSizeT spareNodeSize;
};

// Null when guard or allocator is null, or (after undoing) when the lock,
// the semaphore or the map cannot be made. Open.
QelUsageGuard* QelUsageGuardConstruct(QelUsageGuard* guard, QelInt removalMode, QelAllocator* allocator);
// A null guard is ignored.
void QelUsageGuardDestruct(QelUsageGuard* guard);

// False once stopping has begun (on every thread), or when the thread's
// count cannot be recorded; the caller then must not Release.
QelBool QelUsageGuardAcquire(QelUsageGuard* guard);
// After a successful Acquire on the same thread.
void QelUsageGuardRelease(QelUsageGuard* guard);
// Only the first call acts: it waits until the other threads released what
// they hold and returns true; later calls return false at once.
QelBool QelUsageGuardStop(QelUsageGuard* guard);
// The calling thread's count entry, created at 0 when absent; null when it
// cannot be created. Read and written by the calling thread only.
QelUint* QelUsageGuardGetCurrentThreadCount(QelUsageGuard* guard);
