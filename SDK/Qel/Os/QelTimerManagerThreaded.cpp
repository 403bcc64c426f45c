#include "Os/Private/QelTimerPrivate.h"
#include "Os/QelCStr.h"
#include "Os/QelTimer.h"

namespace {

constexpr QelSizeT kThreadedCapacity = 16;

void Post(QelTimerShardWorker* worker) {
  qel::MutexLock lock(&worker->lock);
  QelBinarySemaphorePost(&worker->wakeUp);
}

// The worker computes its next deadline itself after the pass this starts.
void WakeWorker(QelTimerManager*, void* data, QelTime) { Post(static_cast<QelTimerShardWorker*>(data)); }

QelInt RunShard(QelThread*, void* argument) {
  auto* worker = static_cast<QelTimerShardWorker*>(argument);
  QelMutexLock(&worker->lock);
  if (worker->state != QEL_TIMERSHARDWORKERSTATE_StopRequested) {
    worker->state = QEL_TIMERSHARDWORKERSTATE_Running;
    for (;;) {
      QelMutexUnlock(&worker->lock);
      const QelTime next = QelTimerManagerExecute(worker->manager, worker->shardIndex);
      QelMutexLock(&worker->lock);
      if (worker->state == QEL_TIMERSHARDWORKERSTATE_StopRequested) break;
      ++worker->passes;
      QelMutexUnlock(&worker->lock);
      QelBinarySemaphoreWaitUntil(&worker->wakeUp, next);
      QelMutexLock(&worker->lock);
    }
  }
  worker->state = QEL_TIMERSHARDWORKERSTATE_Ended;
  QelMutexUnlock(&worker->lock);
  return 0;
}

bool ConstructWorker(QelTimerShardWorker* worker, QelTimerManager* manager, const char* name, QelInt priority,
                     QelUint index) {
  worker->manager = manager;
  worker->state = QEL_TIMERSHARDWORKERSTATE_Created;
  worker->shardIndex = index;
  worker->passes = 0;
  if (QelMutexConstruct(&worker->lock) == nullptr) return false;
  if (QelBinarySemaphoreConstruct(&worker->wakeUp) != nullptr) {
    char threadName[QEL_THREAD_NAME_SIZE];
    QelSnprintf(threadName, sizeof threadName, "%s-%u", name, index);
    if (QelThreadConstruct(&worker->thread, threadName, priority, 0, &RunShard, worker) != nullptr) return true;
    QelBinarySemaphoreDestruct(&worker->wakeUp);
  }
  QelMutexDestruct(&worker->lock);
  return false;
}

void StopWorker(QelTimerShardWorker* worker) {
  {
    qel::MutexLock lock(&worker->lock);
    if (worker->state == QEL_TIMERSHARDWORKERSTATE_Ended) return;
    worker->state = QEL_TIMERSHARDWORKERSTATE_StopRequested;
    QelBinarySemaphorePost(&worker->wakeUp);
  }
  QelThreadJoin(&worker->thread);
}

void DestructWorker(QelTimerShardWorker* worker) {
  StopWorker(worker);
  QelThreadDestruct(&worker->thread);
  QelBinarySemaphoreDestruct(&worker->wakeUp);
  QelMutexDestruct(&worker->lock);
}

void DestructWorkers(QelTimerManagerThreaded* manager, QelUint count) {
  for (QelUint i = count; i-- > 0;) DestructWorker(&manager->workers[i]);
  QelAllocatorDeallocate(manager->manager.allocator, manager->workers,
                         manager->workerCount * sizeof(QelTimerShardWorker));
}

}  // namespace

QelTimerManagerThreaded* QelTimerManagerConstructThreadedWithStart_(QelTimerManagerThreaded* manager, const char* name,
                                                                    QelInt priority, QelUint shardCount,
                                                                    QelAllocator* allocator,
                                                                    QelTimerThreadStart_ start) {
  QelSizeT bytes = 0;
  if (__builtin_mul_overflow(QelSizeT{shardCount}, sizeof(QelTimerShardWorker), &bytes) ||
      bytes > allocator->maxSingleAllocation ||
      QelTimerManagerConstruct(&manager->manager, kThreadedCapacity, shardCount, allocator) == nullptr) {
    return nullptr;
  }
  manager->workerCount = shardCount;
  manager->workers = static_cast<QelTimerShardWorker*>(QelAllocatorAllocate(allocator, bytes));
  if (manager->workers == nullptr) {
    QelTimerManagerDestruct(&manager->manager);
    return nullptr;
  }
  for (QelUint i = 0; i < shardCount; ++i) {
    QelTimerShardWorker* worker = &manager->workers[i];
    if (!ConstructWorker(worker, &manager->manager, name, priority, i)) {
      DestructWorkers(manager, i);
      QelTimerManagerDestruct(&manager->manager);
      return nullptr;
    }
    QelTimerManagerSetWakeCallback(&manager->manager, i, &WakeWorker, worker);
    // A worker that never started would leave its shard's timers unfired.
    if (!start(&worker->thread)) {
      DestructWorkers(manager, i + 1);
      QelTimerManagerDestruct(&manager->manager);
      return nullptr;
    }
  }
  return manager;
}

QelTimerManagerThreaded* QelTimerManagerConstructThreaded(QelTimerManagerThreaded* manager, const char* name,
                                                          QelInt priority, QelUint shardCount,
                                                          QelAllocator* allocator) {
  return QelTimerManagerConstructThreadedWithStart_(manager, name, priority, shardCount, allocator, &QelThreadStart);
}

void QelTimerManagerThreadedStop(QelTimerManagerThreaded* manager) {
  for (QelUint i = 0; i < manager->workerCount; ++i) StopWorker(&manager->workers[i]);
}

void QelTimerManagerDestructThreaded(QelTimerManagerThreaded* manager) {
  DestructWorkers(manager, manager->workerCount);
  QelTimerManagerDestruct(&manager->manager);
}

QelTimerManager* QelTimerManagerThreadedGetManager(QelTimerManagerThreaded* manager) { return &manager->manager; }

QelUint64 QelTimerManagerThreadedGetPassCount(QelTimerManagerThreaded* manager) {
  QelUint64 passes = 0;
  for (QelUint i = 0; i < manager->workerCount; ++i) {
    qel::MutexLock lock(&manager->workers[i].lock);
    passes += manager->workers[i].passes;
  }
  return passes;
}
