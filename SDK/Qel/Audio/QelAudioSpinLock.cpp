#include "Audio/QelAudioSpinLock.h"

#include "Os/QelThread.h"

namespace {

bool Swap(QelAudioSpinLock* lock, QelInt from, QelInt to) {
  return __atomic_compare_exchange_n(&lock->state, &from, to, false, __ATOMIC_ACQ_REL, __ATOMIC_RELAXED);
}

}  // namespace

QelAudioSpinLock* QelAudioSpinLockConstruct(QelAudioSpinLock* lock, QelTime backOff) {
  if (backOff <= 0) return nullptr;
  lock->state = 0;
  lock->backOff = backOff;
  return lock;
}

void QelAudioSpinLockDestruct(QelAudioSpinLock*) {}

void QelAudioSpinLockLock(QelAudioSpinLock* lock) {
  while (!Swap(lock, 0, 1)) QelThreadSleep(lock->backOff);
}

QelBool QelAudioSpinLockTryLock(QelAudioSpinLock* lock) { return Swap(lock, 0, 1); }

QelBool QelAudioSpinLockUnlock(QelAudioSpinLock* lock) { return Swap(lock, 1, 0); }
