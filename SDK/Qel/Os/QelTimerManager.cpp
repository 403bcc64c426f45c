#include "Os/QelTimer.h"

#include "Os/QelTimeInline.h"

namespace {

bool ConstructShard(QelTimerShard* shard, QelTimerManager* manager, QelUint index, QelSizeT reserve) {
  shard->manager = manager;
  shard->index = index;
  shard->wakeData = nullptr;
  shard->wake = nullptr;
  shard->executingThread = 0;
  shard->sleepUntil = QEL_TIME_INFINITE;
  shard->executing = false;
  QelVector_QelTimerBlockPtrConstructDefault(&shard->heap, manager->allocator);
  if (!QelVector_QelTimerBlockPtrReserve(&shard->heap, reserve)) return false;
  if (QelMutexConstruct(&shard->lock) == nullptr) {
    QelVector_QelTimerBlockPtrDestruct(&shard->heap);
    return false;
  }
  if (QelConditionConstruct(&shard->condition, &shard->lock) == nullptr) {
    QelMutexDestruct(&shard->lock);
    QelVector_QelTimerBlockPtrDestruct(&shard->heap);
    return false;
  }
  return true;
}

void DestructShard(QelTimerShard* shard) {
  QelConditionDestruct(&shard->condition);
  QelMutexDestruct(&shard->lock);
  QelVector_QelTimerBlockPtrDestruct(&shard->heap);
}

void DestructShards(QelTimerManager* manager, QelUint count) {
  for (QelUint i = count; i-- > 0;) DestructShard(&manager->shards[i]);
  QelAllocatorDeallocate(manager->allocator, manager->shards, manager->shardCount * sizeof(QelTimerShard));
}

}  // namespace

QelTimerManager* QelTimerManagerConstruct(QelTimerManager* manager, QelSizeT capacity, QelUint shardCount,
                                          QelAllocator* allocator) {
  QelSizeT bytes = 0;
  if (shardCount == 0 || __builtin_mul_overflow(QelSizeT{shardCount}, sizeof(QelTimerShard), &bytes) ||
      bytes > allocator->maxSingleAllocation) {
    return nullptr;
  }
  manager->allocator = allocator;
  manager->shardCount = shardCount;
  manager->nextShard = 0;
  manager->clock = nullptr;
  manager->clockData = nullptr;
  if (QelMutexConstruct(&manager->lock) == nullptr) return nullptr;
  manager->shards = static_cast<QelTimerShard*>(QelAllocatorAllocate(allocator, bytes));
  if (manager->shards == nullptr) {
    QelMutexDestruct(&manager->lock);
    return nullptr;
  }
  const QelSizeT reserve = capacity / shardCount + (capacity % shardCount != 0);
  for (QelUint i = 0; i < shardCount; ++i) {
    if (!ConstructShard(&manager->shards[i], manager, i, reserve)) {
      DestructShards(manager, i);
      QelMutexDestruct(&manager->lock);
      return nullptr;
    }
  }
  return manager;
}

void QelTimerManagerDestruct(QelTimerManager* manager) {
  DestructShards(manager, manager->shardCount);
  QelMutexDestruct(&manager->lock);
}

void QelTimerManagerSetWakeCallback(QelTimerManager* manager, QelUint shardIndex, QelTimerWakeCallback callback,
                                    void* data) {
  QelTimerShard* shard = &manager->shards[shardIndex];
  qel::MutexLock lock(&shard->lock);
  shard->wake = callback;
  shard->wakeData = data;
}

void QelTimerManagerSetClock(QelTimerManager* manager, QelTimerClock clock, void* data) {
  manager->clock = clock;
  manager->clockData = data;
}

QelTime QelTimerManagerGetTime(const QelTimerManager* manager) {
  return manager->clock != nullptr ? manager->clock(manager->clockData) : QelTimeGetCurrentMonotonicTime();
}

QelAllocator* QelTimerManagerGetAllocator(QelTimerManager* manager) { return manager->allocator; }

QelSizeT QelTimerManagerGetShardTimerCount(QelTimerManager* manager, QelUint shardIndex) {
  QelTimerShard* shard = &manager->shards[shardIndex];
  qel::MutexLock lock(&shard->lock);
  return QelVector_QelTimerBlockPtrSize(&shard->heap);
}
