// Inside the timer module: the shard heaps' operations, the log category and
// the threaded manager's construction with a chosen thread start.
#pragma once

#include "Os/QelTimer.h"

// The category "QelTimer"; -1 while it is not registered.
QelInt QelTimerGetLogCategory_(void);

// Every operation keeps each entry's stored position equal to its index.
// Appends and moves the entry up past later ones; false when the heap cannot grow.
QelBool QelTimerHeapPush_(QelVector_QelTimerBlockPtr* heap, QelTimerBlock* block);
// Takes out the entry at a position, filling the gap with the last entry.
void QelTimerHeapRemove_(QelVector_QelTimerBlockPtr* heap, QelSizeT position);
// Restores the order after the expiry of the entry at a position changed.
void QelTimerHeapUpdate_(QelVector_QelTimerBlockPtr* heap, QelSizeT position);

// How the threaded manager starts each worker's thread (QelThreadStart);
// tests put in one that refuses.
typedef QelBool (*QelTimerThreadStart_)(QelThread* thread);
QelTimerManagerThreaded* QelTimerManagerConstructThreadedWithStart_(QelTimerManagerThreaded* manager, const char* name,
                                                                    QelInt priority, QelUint shardCount,
                                                                    QelAllocator* allocator,
                                                                    QelTimerThreadStart_ start);
