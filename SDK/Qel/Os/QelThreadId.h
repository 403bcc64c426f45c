// Thread identifiers: the kernel's 32-bit id of a thread, usable as a key of
// the container families, and the calling thread's id without a system call
// after its first use.
#pragma once

#include "Types/QelTypes.h"

#include <unistd.h>

typedef QelUint QelThreadId;

// Cached per thread; 0 until the thread first asks. The kernel never gives a
// thread the id 0, so 0 also means "no thread" (a free mutex's owner).
inline thread_local QelThreadId qelCurrentThreadId_ = 0;

inline QelThreadId QelThreadGetCurrentId_(void) {
  if (qelCurrentThreadId_ == 0) qelCurrentThreadId_ = static_cast<QelThreadId>(gettid());
  return qelCurrentThreadId_;
}

QelBool QelThreadIdIsCurrent(QelThreadId id);

// Key operations for the container families.
QelBool QelThreadIdEqual(const QelThreadId* a, const QelThreadId* b);
QelUint QelThreadIdHash(const QelThreadId* id);
QelThreadId* QelThreadIdConstructCopy(QelThreadId* destination, const QelThreadId* source);
QelThreadId* QelThreadIdAssign(QelThreadId* destination, const QelThreadId* source);
void QelThreadIdDestruct(QelThreadId* id);
