// A semaphore whose count never exceeds 1, for waking one sleeping worker:
// several posts before a wait wake it once. Waits are bounded by a duration
// or a monotonic deadline in nanoseconds, rounded up to whole milliseconds.
#pragma once

#include "Os/QelTime.h"
#include "Types/QelTypes.h"

#include <pthread.h>

struct QelBinarySemaphore {
  pthread_mutex_t lock;
  pthread_cond_t posted;  // on the monotonic clock
  QelBool count;
};

QelBinarySemaphore* QelBinarySemaphoreConstruct(QelBinarySemaphore* semaphore);
void QelBinarySemaphoreDestruct(QelBinarySemaphore* semaphore);
QelBool QelBinarySemaphorePost(QelBinarySemaphore* semaphore);
// A duration of 0 or less only tests the count; QEL_TIME_INFINITE and durations
// above 4,294,967,295,000,000 ns wait without limit. True when the count was taken.
QelBool QelBinarySemaphoreWaitTimeout(QelBinarySemaphore* semaphore, QelTime duration);
// The same until a monotonic time; a deadline of 0 or in the past only tests.
QelBool QelBinarySemaphoreWaitUntil(QelBinarySemaphore* semaphore, QelTime deadline);
