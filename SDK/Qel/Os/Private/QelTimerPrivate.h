// Inside the timer module: the shard heaps' operations and the log category.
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
