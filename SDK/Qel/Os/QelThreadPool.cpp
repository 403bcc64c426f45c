#include "Os/QelThreadPool.h"

#include "Os/QelSemaphoreInline.h"
#include "Os/QelString.h"
#include "Os/QelThread.h"

#include <cstring>
#include <utility>

namespace {

struct Worker {
  QelThread thread;
  QelBool finished;  // took a stop item
};

// A null function marks a stop item, whose argument is a StopCounter.
struct WorkItem {
  void* argument;
  QelThreadPoolFunction function;
};

// The shrinking caller's: workers still to stop, and what to post at 0.
struct StopCounter {
  QelUint remaining;
  QelSemaphore* semaphore;
};

struct StartRecord {
  QelThreadPool* pool;
  QelSizeT position;
};

QelAllocator* AllocatorOf(QelThreadPool* pool) { return pool->workers.allocator; }

template <class T>
T* Allocate(QelThreadPool* pool) {
  return static_cast<T*>(QelAllocatorAllocate(AllocatorOf(pool), sizeof(T)));
}

template <class T>
void Free(QelThreadPool* pool, T* block) {
  QelAllocatorDeallocate(AllocatorOf(pool), block, sizeof(T));
}

QelSizeT SlotCount(const QelThreadPool* pool) { return QelVector_QelVoidPtrSize(&pool->workers); }
Worker* WorkerAt(QelThreadPool* pool, QelSizeT position) { return static_cast<Worker*>(pool->workers.begin[position]); }

// Takes a stop item: this worker ends, and the last of its counter wakes
// the shrinking caller.
void Finish(QelThreadPool* pool, QelSizeT position, StopCounter* counter) {
  QelSemaphore* wake = nullptr;
  {
    qel::MutexLock lock(&pool->lock);
    WorkerAt(pool, position)->finished = true;
    if (--counter->remaining == 0) wake = counter->semaphore;
  }
  if (wake != nullptr) QelSemaphoreRelease_(wake);
}

QelInt RunWorker(QelThread*, void* argument) {
  auto* start = static_cast<StartRecord*>(argument);
  QelThreadPool* pool = start->pool;
  const QelSizeT position = start->position;
  Free(pool, start);
  for (;;) {
    QelVoidPtr raw;
    const QelQueueStatus status = QelQueuePop(&pool->workQueue, &raw);
    if (status == QEL_QUEUESTATUS_StoppedAndEmpty) return 0;
    auto* item = static_cast<WorkItem*>(raw);
    if (item->function == nullptr) {
      Finish(pool, position, static_cast<StopCounter*>(item->argument));
      Free(pool, item);
      return 0;
    }
    if (status == QEL_QUEUESTATUS_OK) item->function(item->argument);
    Free(pool, item);
  }
}

// Pool lock held; the slot is empty.
bool StartWorker(QelThreadPool* pool, QelSizeT position) {
  auto* worker = Allocate<Worker>(pool);
  auto* start = Allocate<StartRecord>(pool);
  QelString name;
  QelStringConstructDefault(&name, AllocatorOf(pool));
  bool started = false;
  if (worker != nullptr && start != nullptr &&
      QelStringPrintf(&name, "%s-%lu", pool->name, static_cast<unsigned long>(position)) != nullptr) {
    worker->finished = false;
    *start = {pool, position};
    if (QelThreadConstruct(&worker->thread, QelStringCStr(&name), pool->priority, pool->reserved, &RunWorker, start) !=
        nullptr) {
      pool->workers.begin[position] = worker;
      // Affinity is best effort: a refused set does not cost the worker.
      if (!QelBitSetIsEmpty(&pool->affinity)) QelThreadSetAffinity(&worker->thread, &pool->affinity);
      started = QelThreadStart(&worker->thread);
      if (started) {
        ++pool->liveWorkers;
      } else {
        pool->workers.begin[position] = nullptr;
        QelThreadDestruct(&worker->thread);
      }
    }
  }
  QelStringDestruct(&name);
  if (!started) {
    if (start != nullptr) Free(pool, start);
    if (worker != nullptr) Free(pool, worker);
  }
  return started;
}

// Joins the worker of a slot and frees it.
void DestroyWorker(QelThreadPool* pool, QelSizeT position) {
  Worker* worker = WorkerAt(pool, position);
  QelThreadDestruct(&worker->thread);
  Free(pool, worker);
  pool->workers.begin[position] = nullptr;
  --pool->liveWorkers;
}

// Starts workers in empty slots from the first on. Pool lock held.
bool StartWorkers(QelThreadPool* pool, QelUint count) {
  for (QelSizeT position = 0; count > 0 && position < SlotCount(pool); ++position) {
    if (pool->workers.begin[position] != nullptr) continue;
    if (!StartWorker(pool, position)) return false;
    --count;
  }
  return true;
}

void DestroyAllWorkers(QelThreadPool* pool) {
  for (QelSizeT position = 0; position < SlotCount(pool); ++position) {
    if (pool->workers.begin[position] != nullptr) DestroyWorker(pool, position);
  }
}

void DestructMembers(QelThreadPool* pool) {
  QelAllocator* allocator = AllocatorOf(pool);
  QelBitSetDestruct(&pool->affinity);
  QelVector_QelVoidPtrDestruct(&pool->workers);
  QelQueueDestruct(&pool->workQueue);
  QelMutexDestruct(&pool->lock);
  QelAllocatorDeallocate(allocator, pool->name, std::strlen(pool->name) + 1);
}

QelBool Queue(QelThreadPool* pool, QelThreadPoolFunction function, void* argument, bool wait) {
  if (function == nullptr || QelThreadPoolGetThreadCount(pool) == 0) return false;
  auto* item = Allocate<WorkItem>(pool);
  if (item == nullptr) return false;
  *item = {argument, function};
  if (wait ? QelQueuePush(&pool->workQueue, item) : QelQueueTryPush(&pool->workQueue, item)) return true;
  Free(pool, item);
  return false;
}

// Queues k stop items and waits until the workers that took them ended;
// false when not all could be queued. Called without the pool lock: the
// pushes may wait for room, and workers drain the queue meanwhile.
bool StopWorkers(QelThreadPool* pool, StopCounter* counter, QelUint k) {
  QelUint failed = 0;
  for (QelUint i = 0; i < k; ++i) {
    auto* item = Allocate<WorkItem>(pool);
    if (item != nullptr) *item = {counter, nullptr};
    if (item == nullptr || !QelQueuePush(&pool->workQueue, item)) {
      if (item != nullptr) Free(pool, item);
      ++failed;
    }
  }
  bool wait = true;
  if (failed > 0) {
    qel::MutexLock lock(&pool->lock);
    // Reaching 0 here means every queued item was taken already, and none of
    // those workers posted.
    counter->remaining -= failed;
    wait = counter->remaining > 0;
  }
  if (wait) QelSemaphoreWait(counter->semaphore);
  return failed == 0;
}

}  // namespace

QelThreadPool* QelThreadPoolConstructWithAffinity(QelThreadPool* pool, const char* name, QelInt priority,
                                                  const QelBitSet* affinity, QelInt reserved, QelUint threadCount,
                                                  QelSizeT queueCapacity, QelAllocator* allocator) {
  const QelSizeT nameBytes = std::strlen(name) + 1;
  pool->name = static_cast<char*>(QelAllocatorAllocate(allocator, nameBytes));
  if (pool->name == nullptr) return nullptr;
  std::memcpy(pool->name, name, nameBytes);
  const QelVoidPtr none = nullptr;
  const bool made = QelMutexConstruct(&pool->lock) != nullptr;
  if (!made || QelQueueConstruct(&pool->workQueue, queueCapacity, allocator) == nullptr) {
    if (made) QelMutexDestruct(&pool->lock);
    QelAllocatorDeallocate(allocator, pool->name, nameBytes);
    return nullptr;
  }
  QelBitSetConstructDefault(&pool->affinity, allocator);
  if (QelVector_QelVoidPtrConstructN(&pool->workers, threadCount, &none, allocator) == nullptr) {
    QelVector_QelVoidPtrConstructDefault(&pool->workers, allocator);
    DestructMembers(pool);
    return nullptr;
  }
  if (affinity != nullptr && QelBitSetAssign(&pool->affinity, affinity) == nullptr) {
    DestructMembers(pool);
    return nullptr;
  }
  pool->priority = priority;
  pool->reserved = reserved;
  pool->liveWorkers = 0;
  pool->threadCount = threadCount;
  QelMutexLock(&pool->lock);
  const bool started = StartWorkers(pool, threadCount);
  QelMutexUnlock(&pool->lock);
  if (!started) {
    QelQueueStop(&pool->workQueue);
    DestroyAllWorkers(pool);
    DestructMembers(pool);
    return nullptr;
  }
  return pool;
}

QelThreadPool* QelThreadPoolConstruct(QelThreadPool* pool, const char* name, QelInt priority, QelInt reserved,
                                      QelUint threadCount, QelSizeT queueCapacity, QelAllocator* allocator) {
  return QelThreadPoolConstructWithAffinity(pool, name, priority, nullptr, reserved, threadCount, queueCapacity,
                                            allocator);
}

// Joins without the pool lock: the workers end once the stopped queue is
// empty, dropping the items they still take.
void QelThreadPoolDestruct(QelThreadPool* pool) {
  QelQueueStop(&pool->workQueue);
  DestroyAllWorkers(pool);
  QelVoidPtr item;
  while (QelQueueTryPop(&pool->workQueue, &item) == QEL_QUEUESTATUS_Stopped) Free(pool, static_cast<WorkItem*>(item));
  DestructMembers(pool);
}

QelBool QelThreadPoolExecute(QelThreadPool* pool, QelThreadPoolFunction function, void* argument) {
  return Queue(pool, function, argument, false);
}

QelBool QelThreadPoolExecuteBlocking(QelThreadPool* pool, QelThreadPoolFunction function, void* argument) {
  return Queue(pool, function, argument, true);
}

QelUint QelThreadPoolGetThreadCount(QelThreadPool* pool) {
  qel::MutexLock lock(&pool->lock);
  return pool->threadCount;
}

QelBool QelThreadPoolSetThreadCount(QelThreadPool* pool, QelUint count) {
  QelMutexLock(&pool->lock);
  const QelUint old = pool->threadCount;
  if (count >= old) {
    pool->threadCount = count;
    const QelVoidPtr none = nullptr;
    const bool grown =
        count == old || ((SlotCount(pool) >= count || QelVector_QelVoidPtrResize(&pool->workers, count, &none)) &&
                         StartWorkers(pool, count - old));
    QelMutexUnlock(&pool->lock);
    return grown;
  }
  QelSemaphore semaphore;
  if (QelSemaphoreConstruct(&semaphore, 0) == nullptr) {
    QelMutexUnlock(&pool->lock);
    return false;
  }
  pool->threadCount = count;
  StopCounter counter = {old - count, &semaphore};
  QelMutexUnlock(&pool->lock);
  const bool stopped = StopWorkers(pool, &counter, old - count);
  QelSemaphoreDestruct(&semaphore);
  qel::MutexLock lock(&pool->lock);
  for (QelSizeT position = 0; position < SlotCount(pool); ++position) {
    if (pool->workers.begin[position] != nullptr && WorkerAt(pool, position)->finished) DestroyWorker(pool, position);
  }
  return stopped;
}

// A set that cannot be copied is reported, with the pool's set and its
// workers as they were: success would have the caller believe in a pinning
// that the next started worker would not get.
QelBool QelThreadPoolSetAffinity(QelThreadPool* pool, const QelBitSet* processors) {
  qel::MutexLock lock(&pool->lock);
  QelBitSet copy;
  QelBitSetConstructDefault(&copy, AllocatorOf(pool));
  if (QelBitSetAssign(&copy, processors) == nullptr) {
    QelBitSetDestruct(&copy);
    return false;
  }
  std::swap(pool->affinity, copy);  // both from the pool's allocator
  QelBitSetDestruct(&copy);
  if (QelBitSetIsEmpty(&pool->affinity)) return true;
  for (QelSizeT position = 0; position < SlotCount(pool); ++position) {
    if (pool->workers.begin[position] != nullptr) QelThreadSetAffinity(&WorkerAt(pool, position)->thread, processors);
  }
  return true;
}

QelBool QelThreadPoolGetAffinity(QelThreadPool* pool, QelBitSet* processors) {
  qel::MutexLock lock(&pool->lock);
  return QelBitSetAssign(processors, &pool->affinity) != nullptr;
}

QelBool QelThreadPoolSetThreadParameters(QelThreadPool* pool, QelInt priority, QelInt reserved) {
  qel::MutexLock lock(&pool->lock);
  pool->priority = priority;
  pool->reserved = reserved;
  return true;
}

QelAllocator* QelThreadPoolGetAllocator(QelThreadPool* pool) { return AllocatorOf(pool); }
