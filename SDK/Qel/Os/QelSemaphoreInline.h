// A counting semaphore with counts from 0 to 32768, waiting without limit.
#pragma once

#include "Os/QelAssert.h"
#include "Types/QelTypes.h"

#include <pthread.h>

constexpr QelInt QEL_SEMAPHORE_MAX_COUNT = 32768;

struct QelSemaphore {
  pthread_mutex_t lock;
  pthread_cond_t available;
  QelInt count;
};

inline QelSemaphore* QelSemaphoreConstruct(QelSemaphore* semaphore, QelInt initialCount) {
  if (initialCount < 0 || initialCount > QEL_SEMAPHORE_MAX_COUNT) return nullptr;
  if (pthread_mutex_init(&semaphore->lock, nullptr) != 0) return nullptr;
  if (pthread_cond_init(&semaphore->available, nullptr) != 0) {
    pthread_mutex_destroy(&semaphore->lock);
    return nullptr;
  }
  semaphore->count = initialCount;
  return semaphore;
}

inline void QelSemaphoreDestruct(QelSemaphore* semaphore) {
  pthread_cond_destroy(&semaphore->available);
  pthread_mutex_destroy(&semaphore->lock);
}

inline void QelSemaphoreWait(QelSemaphore* semaphore) {
  pthread_mutex_lock(&semaphore->lock);
  while (semaphore->count == 0) pthread_cond_wait(&semaphore->available, &semaphore->lock);
  --semaphore->count;
  pthread_mutex_unlock(&semaphore->lock);
}

// False when the count is at its maximum already.
inline QelBool QelSemaphorePost(QelSemaphore* semaphore) {
  pthread_mutex_lock(&semaphore->lock);
  const bool posted = semaphore->count < QEL_SEMAPHORE_MAX_COUNT;
  if (posted) {
    ++semaphore->count;
    // Signalled under the lock: the woken waiter may destroy the semaphore.
    pthread_cond_signal(&semaphore->available);
  }
  pthread_mutex_unlock(&semaphore->lock);
  return posted;
}

// For releases that must not fail: a refusal ends the process.
inline void QelSemaphoreRelease_(QelSemaphore* semaphore) {
  const bool ret = QelSemaphorePost(semaphore);
  QEL_ASSERT(ret);
}
