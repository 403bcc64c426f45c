// Worker threads fed with work items (function, argument) from one queue.
// The number of threads can change while the pool runs: growing starts
// workers in free positions, shrinking queues one stop item per worker to
// stop, behind the work already queued. Destruction drops the work items that
// have not started.
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelBasicVectors.h"
#include "Os/QelBitSet.h"
#include "Os/QelMutex.h"
#include "Os/QelQueue.h"
#include "Types/QelTypes.h"

typedef void (*QelThreadPoolFunction)(void* argument);

struct QelThreadPool {
  char* name;  // a copy, length + 1 bytes from the allocator
  QelMutex lock;
  QelUint liveWorkers;  // started and not yet destroyed
  QelUint threadCount;  // the number of workers the pool is meant to have
  QelQueue workQueue;
  QelVector_QelVoidPtr workers;  // one slot per position: null or a worker record
  QelInt priority;               // of workers started later
  QelInt reserved;
  QelBitSet affinity;  // empty: no affinity is set
};

// Workers are named "<name>-<position>" (cut to 31 characters). Null, with
// nothing left behind, when anything cannot be made or started.
QelThreadPool* QelThreadPoolConstruct(QelThreadPool* pool, const char* name, QelInt priority, QelInt reserved,
                                      QelUint threadCount, QelSizeT queueCapacity, QelAllocator* allocator);
// The workers run on the given processors (the set is copied).
QelThreadPool* QelThreadPoolConstructWithAffinity(QelThreadPool* pool, const char* name, QelInt priority,
                                                  const QelBitSet* affinity, QelInt reserved, QelUint threadCount,
                                                  QelSizeT queueCapacity, QelAllocator* allocator);
// Work items still queued are dropped without running.
void QelThreadPoolDestruct(QelThreadPool* pool);

// Queues function(argument) without waiting. False when function is null,
// the pool has no threads, or the item cannot be allocated or queued (full or
// stopped); the caller then keeps its argument.
QelBool QelThreadPoolExecute(QelThreadPool* pool, QelThreadPoolFunction function, void* argument);
// The same, waiting while the queue is full.
QelBool QelThreadPoolExecuteBlocking(QelThreadPool* pool, QelThreadPoolFunction function, void* argument);

QelUint QelThreadPoolGetThreadCount(QelThreadPool* pool);
// Growing returns once the new workers started; shrinking once the stopped
// workers ended, after the work queued before their stop items. False when a
// worker cannot be started or a stop item not queued; the thread count shows
// the requested value all the same.
QelBool QelThreadPoolSetThreadCount(QelThreadPool* pool, QelUint count);
// Applies a non-empty set to every existing worker too. False when the set
// cannot be copied.
QelBool QelThreadPoolSetAffinity(QelThreadPool* pool, const QelBitSet* processors);
QelBool QelThreadPoolGetAffinity(QelThreadPool* pool, QelBitSet* processors);
// For workers started later; returns true.
QelBool QelThreadPoolSetThreadParameters(QelThreadPool* pool, QelInt priority, QelInt reserved);
QelAllocator* QelThreadPoolGetAllocator(QelThreadPool* pool);
