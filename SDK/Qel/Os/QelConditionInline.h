// A condition variable bound to one QelMutex. Waits and notifications happen
// with that mutex held; a wait releases it completely, however often the
// thread locked it, and takes it back before returning. Waits may end without
// a notification: callers test their predicate in a loop. Every wait and
// notification is logged at DEBUG under "QelMutex".
#pragma once

#include "Os/QelLog.h"
#include "Os/QelMutex.h"

#include <pthread.h>

struct QelCondition {
  QelMutex* mutex;
  pthread_cond_t condition;
  QelInt waiterCount;  // threads inside QelConditionWait; informational
};

inline QelCondition* QelConditionConstruct(QelCondition* condition, QelMutex* mutex) {
  condition->mutex = mutex;
  condition->waiterCount = 0;
  return pthread_cond_init(&condition->condition, nullptr) == 0 ? condition : nullptr;
}

inline void QelConditionDestruct(QelCondition* condition) { pthread_cond_destroy(&condition->condition); }

inline void QelConditionWait(QelCondition* condition) {
  QEL_LOG(QEL_LOGLEVEL_Debug, QelMutexGetLogCategory_(), "x=%p, waiterCount=%d", static_cast<void*>(condition),
          condition->waiterCount);
  ++condition->waiterCount;
  QelMutex* mutex = condition->mutex;
  const QelUint recursion = mutex->recursion;
  QelMutexTakeOwnership_(mutex, 0, 0);
  pthread_cond_wait(&condition->condition, &mutex->lock);
  QelMutexTakeOwnership_(mutex, QelThreadGetCurrentId_(), recursion);
  --condition->waiterCount;
}

inline void QelConditionNotify(QelCondition* condition) {
  QEL_LOG(QEL_LOGLEVEL_Debug, QelMutexGetLogCategory_(), "x=%p, waiterCount=%d", static_cast<void*>(condition),
          condition->waiterCount);
  pthread_cond_signal(&condition->condition);
}

inline void QelConditionNotifyAll(QelCondition* condition) {
  QEL_LOG(QEL_LOGLEVEL_Debug, QelMutexGetLogCategory_(), "x=%p, waiterCount=%d", static_cast<void*>(condition),
          condition->waiterCount);
  pthread_cond_broadcast(&condition->condition);
}
