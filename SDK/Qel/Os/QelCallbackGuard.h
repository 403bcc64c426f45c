// Brackets the calls an object makes out to its listeners from several
// threads, so that it is not destroyed or reconfigured while a call runs on
// another thread. Enter and Leave surround each call; Disable refuses new
// entries and waits until the guard is empty, except for the disabling
// thread's own entries: a listener may tear its caller down from inside the
// call without waiting for itself. Entries are counted per thread, so a
// thread may enter again from inside a guarded call.
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelConditionInline.h"
#include "Os/QelMutex.h"
#include "Os/QelThreadId.h"
#include "Os/QelThreadIdMap.h"
#include "Types/QelTypes.h"

struct QelCallbackGuard {
  QelMutex lock;
  QelCondition condition;  // Disable waits here for the guard to empty
  QelInt entries;          // of all threads
  QelBool disabled;
  // The thread that entered the empty guard counts here, never in the map.
  QelThreadId firstThread;
  QelUint firstThreadCount;
  // The counts of all other threads; a count of 0 leaves the map.
  QelUnordered_QelThreadId__QelUint others;
};

// Null, with nothing left behind, when the lock or the map cannot be made.
QelCallbackGuard* QelCallbackGuardConstruct(QelCallbackGuard* guard, QelAllocator* allocator);
// The guard must be empty.
void QelCallbackGuardDestruct(QelCallbackGuard* guard);

// False when disabled or when the thread's count cannot be recorded: the
// caller then skips the guarded call and does not Leave.
QelBool QelCallbackGuardEnter(QelCallbackGuard* guard);
// After a successful Enter on the same thread. True when this call emptied a
// disabled guard (and woke the threads waiting in Disable).
QelBool QelCallbackGuardLeave(QelCallbackGuard* guard);
// Refuses new entries; waits for other threads' entries unless the calling
// thread is inside the guard itself. Ends early when another thread enables.
void QelCallbackGuardDisable(QelCallbackGuard* guard);
void QelCallbackGuardEnable(QelCallbackGuard* guard);
// Lets an owner choose between tearing down directly (inside its own
// callback) and the Disable, change, Enable sequence.
QelBool QelCallbackGuardIsEnteredByCurrentThread(QelCallbackGuard* guard);
QelBool QelCallbackGuardIsDisabled(QelCallbackGuard* guard);
