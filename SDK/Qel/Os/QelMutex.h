// The framework's lock: a recursive mutex. The owning thread may lock it again;
// it is released when unlocked as many times as it was locked. The owner and
// the recursion count are kept beside the platform mutex, so that condition
// waits can release a lock held several times and the debug forms can report
// who holds it.
#pragma once

#include "Os/QelThreadId.h"
#include "Types/QelTypes.h"

#include <pthread.h>

struct QelMutex {
  pthread_mutex_t lock;  // not recursive itself: recursion is counted below
  // Written only by the owner; read by other threads (atomically), which can
  // never see their own id there unless they own the mutex.
  QelThreadId owner;  // 0 when free
  QelUint recursion;
};

// For mutexes with static storage that must work before any start-up code ran.
#define QEL_MUTEX_INITIALIZER \
  { PTHREAD_MUTEX_INITIALIZER, 0, 0 }

inline QelMutex* QelMutexConstruct(QelMutex* mutex) {
  if (pthread_mutex_init(&mutex->lock, nullptr) != 0) return nullptr;
  mutex->owner = 0;
  mutex->recursion = 0;
  return mutex;
}

inline void QelMutexDestruct(QelMutex* mutex) { pthread_mutex_destroy(&mutex->lock); }

inline QelThreadId QelMutexGetOwner_(const QelMutex* mutex) { return __atomic_load_n(&mutex->owner, __ATOMIC_RELAXED); }

inline QelUint QelMutexGetRecursion_(const QelMutex* mutex) {
  return __atomic_load_n(&mutex->recursion, __ATOMIC_RELAXED);
}

// Takes the platform mutex from a thread that does not hold it, or gives it up
// completely; used by the lock itself and by condition waits.
inline void QelMutexTakeOwnership_(QelMutex* mutex, QelThreadId owner, QelUint recursion) {
  __atomic_store_n(&mutex->owner, owner, __ATOMIC_RELAXED);
  __atomic_store_n(&mutex->recursion, recursion, __ATOMIC_RELAXED);
}

inline void QelMutexLock(QelMutex* mutex) {
  const QelThreadId self = QelThreadGetCurrentId_();
  if (QelMutexGetOwner_(mutex) == self) {
    __atomic_store_n(&mutex->recursion, mutex->recursion + 1, __ATOMIC_RELAXED);
    return;
  }
  pthread_mutex_lock(&mutex->lock);
  QelMutexTakeOwnership_(mutex, self, 1);
}

inline void QelMutexUnlock(QelMutex* mutex) {
  if (mutex->recursion > 1) {
    __atomic_store_n(&mutex->recursion, mutex->recursion - 1, __ATOMIC_RELAXED);
    return;
  }
  QelMutexTakeOwnership_(mutex, 0, 0);
  pthread_mutex_unlock(&mutex->lock);
}

// Registers the category "QelMutex" under which conditions and the debug forms
// log. False when the log refuses the category.
QelBool QelMutexInitialize(void);
// The category number; -1 while it is not registered.
QelInt QelMutexGetLogCategory_(void);

// Diagnostic lock and unlock for hunting contention: they log at DEBUG the
// mutex, its owner and count, the time spent waiting and up to `frames`
// return addresses of the caller.
void QelMutexLockDebug_(QelMutex* mutex, QelUint frames);
void QelMutexUnlockDebug_(QelMutex* mutex, QelUint frames);

namespace qel {

// Holds a QelMutex for one scope.
class MutexLock {
 public:
  explicit MutexLock(QelMutex* mutex) : mutex_(mutex) { QelMutexLock(mutex_); }
  ~MutexLock() { QelMutexUnlock(mutex_); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  QelMutex* mutex_;
};

}  // namespace qel
