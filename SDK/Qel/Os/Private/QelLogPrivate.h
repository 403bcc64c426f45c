// The log registry, shared by the log core and the consumer filters.
#pragma once

#include "Crypto/QelHmacSha1.h"
#include "Os/QelBasicVectors.h"
#include "Os/QelBitSet.h"
#include "Os/QelLog.h"
#include "Os/QelMutex.h"

#include <atomic>

// One static instance. The category tables and the merged masks are sized for
// 512 categories when the registry is built and never move, so that readers
// may look at them without the lock: an entry is published by its registered
// bit, and mask words are read and written atomically.
struct QelLogRegistry {
  QelMutex lock;           // the log lock; recursive, held while consumers run
  QelAllocator allocator;  // the C heap: the registry exists before the default allocator
  QelBitSet registered;    // 8 words
  QelVector_QelVoidPtr names;
  QelVector_QelVoidPtr descriptions;
  QelBitSet allCategories;  // 0..511
  QelVector_QelVoidPtr consumers;
  QelBitSet merged[QEL_LOG_LEVEL_COUNT];  // 8 words each: the union of the consumers' sets
  std::atomic<QelInt> hashing;
  QelHmacSha1 hashState;
};

QelLogRegistry* QelLogGetRegistry_(void);
// With the log lock held: whether the category is registered.
QelBool QelLogIsRegisteredLocked_(QelInt category);
// With the log lock held, after any change of a consumer's sets or of the
// consumer list.
void QelLogRecomputeMasks_(void);
