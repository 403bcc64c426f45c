// An intrusive reference count embedded in its owner. The count changes only
// atomically, so owners may be shared and released on different threads;
// when it drops to 0 the destroy function receives the record, from whose
// address the owner recovers itself.
#pragma once

#include "Types/QelTypes.h"

#include <atomic>

struct QelRefCount;

typedef void (*QelRefCountDestroyFunction)(QelRefCount* record);

struct QelRefCount {
  QelInt count;
  QelRefCountDestroyFunction destroy;
};

inline QelRefCount* QelRefCountConstruct(QelRefCount* record, QelRefCountDestroyFunction destroy) {
  record->count = 1;
  record->destroy = destroy;
  return record;
}

inline void QelRefCountDestruct(QelRefCount* record) { record->count = 0; }

inline void QelRefCountIncrement(QelRefCount* record) {
  std::atomic_ref<QelInt>(record->count).fetch_add(1, std::memory_order_relaxed);
}

// The last release orders every earlier write of other owners before the
// destruction.
inline void QelRefCountDecrement(QelRefCount* record) {
  if (std::atomic_ref<QelInt>(record->count).fetch_sub(1, std::memory_order_acq_rel) == 1) record->destroy(record);
}
