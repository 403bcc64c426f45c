// A spin lock for the real-time audio threads (the jitter buffer): a waiter
// sleeps its back-off between attempts instead of burning the processor.
#pragma once

#include "Os/QelTime.h"
#include "Types/QelTypes.h"

struct QelAudioSpinLock {
  QelInt state;     // 0 free, 1 taken
  QelTime backOff;  // nanoseconds slept between attempts; positive
};

// Null for a back-off of 0 or less.
QelAudioSpinLock* QelAudioSpinLockConstruct(QelAudioSpinLock* lock, QelTime backOff);
void QelAudioSpinLockDestruct(QelAudioSpinLock* lock);
void QelAudioSpinLockLock(QelAudioSpinLock* lock);
QelBool QelAudioSpinLockTryLock(QelAudioSpinLock* lock);
// False when the lock was not taken.
QelBool QelAudioSpinLockUnlock(QelAudioSpinLock* lock);
