#include "Os/QelUsageGuard.h"

namespace {

constexpr QelSizeT kUsageGuardBucketHint = 4;

// The calling thread's entry, inserted at 0 when absent; null when the map
// cannot grow. Lock held.
QelUint* CountOf(QelUsageGuard* guard, QelThreadId self) {
  const QelPair_QelThreadId__QelUint entry = {self, 0};
  auto* node = QelUnordered_QelThreadId__QelUintInsert(&guard->counts, &entry).first;
  return node != nullptr ? &node->element.second : nullptr;
}

void* UsageGuardAllocateNode(QelAllocator* allocator, QelSizeT size) {
  auto* guard = static_cast<QelUsageGuard*>(allocator->context);
  if (guard->spareNode != nullptr && guard->spareNodeSize == size) {
    void* node = guard->spareNode;
    guard->spareNode = nullptr;
    return node;
  }
  return QelAllocatorAllocate(guard->parent, size);
}

void UsageGuardDeallocateNode(QelAllocator* allocator, void* block, QelSizeT size) {
  auto* guard = static_cast<QelUsageGuard*>(allocator->context);
  if (guard->spareNode == nullptr) {
    guard->spareNode = block;
    guard->spareNodeSize = size;
    return;
  }
  QelAllocatorDeallocate(guard->parent, block, size);
}

void UsageGuardFreeSpareNode(QelUsageGuard* guard) {
  if (guard->spareNode != nullptr) QelAllocatorDeallocate(guard->parent, guard->spareNode, guard->spareNodeSize);
  guard->spareNode = nullptr;
}

}  // namespace

QelUsageGuard* QelUsageGuardConstruct(QelUsageGuard* guard, QelInt removalMode, QelAllocator* allocator) {
  if (guard == nullptr || allocator == nullptr) return nullptr;
  if (QelMutexConstruct(&guard->lock) == nullptr) return nullptr;
  if (QelSemaphoreConstruct(&guard->semaphore, 0) == nullptr) {
    QelMutexDestruct(&guard->lock);
    return nullptr;
  }
  guard->parent = allocator;
  guard->spareNode = nullptr;
  guard->spareNodeSize = 0;
  QelAllocatorConstruct(&guard->nodeAllocator, UsageGuardAllocateNode, UsageGuardDeallocateNode,
                        allocator->maxSingleAllocation, guard);
  if (QelUnordered_QelThreadId__QelUintConstruct(&guard->counts, &QelThreadIdHash, kUsageGuardBucketHint, allocator,
                                                 &guard->nodeAllocator) == nullptr) {
    QelSemaphoreDestruct(&guard->semaphore);
    QelMutexDestruct(&guard->lock);
    return nullptr;
  }
  guard->state = QEL_USAGEGUARDSTATE_Open;
  guard->uses = 0;
  guard->stopperUses = 0;
  guard->removalMode = removalMode;
  return guard;
}

void QelUsageGuardDestruct(QelUsageGuard* guard) {
  if (guard == nullptr) return;
  QelUnordered_QelThreadId__QelUintDestruct(&guard->counts);
  UsageGuardFreeSpareNode(guard);
  QelSemaphoreDestruct(&guard->semaphore);
  QelMutexDestruct(&guard->lock);
}

QelBool QelUsageGuardAcquire(QelUsageGuard* guard) {
  qel::MutexLock lock(&guard->lock);
  if (guard->state != QEL_USAGEGUARDSTATE_Open) return false;
  QelUint* count = CountOf(guard, QelThreadGetCurrentId_());
  if (count == nullptr) return false;
  ++*count;
  ++guard->uses;
  return true;
}

void QelUsageGuardRelease(QelUsageGuard* guard) {
  const QelThreadId self = QelThreadGetCurrentId_();
  bool wakeStopper;
  {
    qel::MutexLock lock(&guard->lock);
    if (auto* node = QelThreadIdMapFind_(&guard->counts, self)) {
      if (--node->element.second == 0 && guard->removalMode == QEL_USAGEGUARD_REMOVE_UNUSED) {
        QelUnordered_QelThreadId__QelUintErase(&guard->counts, node);
      }
    }
    // Only the stopper's own uses remain after this one.
    wakeStopper = guard->state == QEL_USAGEGUARDSTATE_Stopping && guard->uses == guard->stopperUses + 1;
    --guard->uses;
  }
  if (wakeStopper) QelSemaphoreRelease_(&guard->semaphore);
}

QelBool QelUsageGuardStop(QelUsageGuard* guard) {
  const QelThreadId self = QelThreadGetCurrentId_();
  qel::MutexLock lock(&guard->lock);
  if (guard->state != QEL_USAGEGUARDSTATE_Open) return false;
  // Read without inserting: a thread without uses counts 0 all the same.
  const auto* node = QelThreadIdMapFind_(&guard->counts, self);
  guard->stopperUses = node != nullptr ? static_cast<QelInt>(node->element.second) : 0;
  if (guard->stopperUses < guard->uses) {
    guard->state = QEL_USAGEGUARDSTATE_Stopping;
    QelMutexUnlock(&guard->lock);
    QelSemaphoreWait(&guard->semaphore);
    QelMutexLock(&guard->lock);
  }
  guard->state = QEL_USAGEGUARDSTATE_Stopped;
  return true;
}

// Inserted under the lock: other threads change the map concurrently.
QelUint* QelUsageGuardGetCurrentThreadCount(QelUsageGuard* guard) {
  qel::MutexLock lock(&guard->lock);
  return CountOf(guard, QelThreadGetCurrentId_());
}
