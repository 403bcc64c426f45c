#include "Os/QelMutex.h"

#include "Os/QelLog.h"
#include "Os/QelStackTrace.h"
#include "Os/QelTimeInline.h"

namespace {

constexpr QelSizeT kStackTextBytes = 2048;

QelInt mutexLogCategory = -1;

// The caller's return addresses joined by "; ", or "" when nobody wants the
// records or no frames were asked for.
void CaptureStack(char* text, QelSizeT size, QelUint frames) {
  text[0] = '\0';
  if (frames == 0 || !QelLogIsEnabled(QEL_LOGLEVEL_Debug, mutexLogCategory)) return;
  if (QelStackTraceGet(text, size, frames, false, "; ") == nullptr) text[0] = '\0';
}

}  // namespace

QelBool QelMutexInitialize(void) {
  mutexLogCategory = QelLogRegisterCategory("QelMutex", "Mutexes, semaphores, and condition variables");
  return mutexLogCategory >= 0;
}

QelInt QelMutexGetLogCategory_(void) { return mutexLogCategory; }

void QelMutexLockDebug_(QelMutex* mutex, QelUint frames) {
  const QelTime start = QelTimeGetCurrentMonotonicTime();
  char stack[kStackTextBytes];
  CaptureStack(stack, sizeof stack, frames);
  QEL_LOG(QEL_LOGLEVEL_Debug, mutexLogCategory, "Locking mutex %p: owner: %u count: %lu stack: %s",
          static_cast<void*>(mutex), QelMutexGetOwner_(mutex), static_cast<unsigned long>(QelMutexGetRecursion_(mutex)),
          stack);
  QelMutexLock(mutex);
  const QelTime waited = QelTimeGetCurrentMonotonicTime() - start;
  QEL_LOG(QEL_LOGLEVEL_Debug, mutexLogCategory, "Locked mutex %p: time: %lld.%06ld ms owner: %u count: %lu stack: %s",
          static_cast<void*>(mutex), static_cast<long long>(waited / 1000000), static_cast<long>(waited % 1000000),
          QelMutexGetOwner_(mutex), static_cast<unsigned long>(QelMutexGetRecursion_(mutex)), stack);
}

void QelMutexUnlockDebug_(QelMutex* mutex, QelUint frames) {
  char stack[kStackTextBytes];
  CaptureStack(stack, sizeof stack, frames);
  QEL_LOG(QEL_LOGLEVEL_Debug, mutexLogCategory, "Unlocking mutex %p: owner: %u count: %lu stack: %s",
          static_cast<void*>(mutex), QelMutexGetOwner_(mutex), static_cast<unsigned long>(QelMutexGetRecursion_(mutex)),
          stack);
  QelMutexUnlock(mutex);
}
