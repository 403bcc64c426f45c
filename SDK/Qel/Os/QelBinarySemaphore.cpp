#include "Os/QelBinarySemaphore.h"

#include "Os/QelTimeInline.h"

#include <cerrno>
#include <ctime>

namespace {

// Waits are counted in whole milliseconds of an unsigned 32-bit count, the
// largest meaning without limit.
constexpr QelUint64 kWithoutLimit = 0xFFFFFFFFu;
constexpr QelTime kNanosecondsPerMillisecond = 1000000;

QelUint64 MillisecondsOf(QelTime duration) {
  if (duration <= 0) return 0;
  if (duration == QEL_TIME_INFINITE || duration > static_cast<QelTime>(kWithoutLimit) * kNanosecondsPerMillisecond)
    return kWithoutLimit;
  return static_cast<QelUint64>((duration + kNanosecondsPerMillisecond - 1) / kNanosecondsPerMillisecond);
}

bool Wait(QelBinarySemaphore* semaphore, QelUint64 milliseconds) {
  timespec deadline;
  if (milliseconds != kWithoutLimit) {
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    const QelUint64 nanoseconds = static_cast<QelUint64>(deadline.tv_nsec) + milliseconds % 1000 * 1000000;
    deadline.tv_sec += static_cast<time_t>(milliseconds / 1000 + nanoseconds / 1000000000);
    deadline.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
  }
  pthread_mutex_lock(&semaphore->lock);
  int error = 0;
  while (!semaphore->count && milliseconds != 0 && error != ETIMEDOUT) {
    error = milliseconds == kWithoutLimit ? pthread_cond_wait(&semaphore->posted, &semaphore->lock)
                                          : pthread_cond_timedwait(&semaphore->posted, &semaphore->lock, &deadline);
  }
  const bool taken = semaphore->count;
  semaphore->count = false;
  pthread_mutex_unlock(&semaphore->lock);
  return taken;
}

}  // namespace

QelBinarySemaphore* QelBinarySemaphoreConstruct(QelBinarySemaphore* semaphore) {
  pthread_condattr_t attributes;
  if (pthread_condattr_init(&attributes) != 0) return nullptr;
  const bool built = pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC) == 0 &&
                     pthread_cond_init(&semaphore->posted, &attributes) == 0;
  pthread_condattr_destroy(&attributes);
  if (!built) return nullptr;
  if (pthread_mutex_init(&semaphore->lock, nullptr) != 0) {
    pthread_cond_destroy(&semaphore->posted);
    return nullptr;
  }
  semaphore->count = false;
  return semaphore;
}

void QelBinarySemaphoreDestruct(QelBinarySemaphore* semaphore) {
  pthread_mutex_destroy(&semaphore->lock);
  pthread_cond_destroy(&semaphore->posted);
}

QelBool QelBinarySemaphorePost(QelBinarySemaphore* semaphore) {
  pthread_mutex_lock(&semaphore->lock);
  semaphore->count = true;
  // Signalled under the lock: the woken waiter may destroy the semaphore.
  pthread_cond_signal(&semaphore->posted);
  pthread_mutex_unlock(&semaphore->lock);
  return true;
}

QelBool QelBinarySemaphoreWaitTimeout(QelBinarySemaphore* semaphore, QelTime duration) {
  return Wait(semaphore, MillisecondsOf(duration));
}

QelBool QelBinarySemaphoreWaitUntil(QelBinarySemaphore* semaphore, QelTime deadline) {
  if (deadline == QEL_TIME_INFINITE) return Wait(semaphore, kWithoutLimit);
  const QelTime now = QelTimeGetCurrentMonotonicTime();
  if (deadline == 0 || deadline <= now) return Wait(semaphore, 0);
  return Wait(semaphore, MillisecondsOf(deadline - now));
}
