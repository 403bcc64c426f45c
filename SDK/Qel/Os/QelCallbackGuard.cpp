#include "Os/QelCallbackGuard.h"

namespace {

constexpr QelSizeT kBucketHint = 0;

// Lock held.
bool HoldsEntry(QelCallbackGuard* guard, QelThreadId self) {
  if (guard->firstThread == self && guard->firstThreadCount > 0) return true;
  return QelThreadIdMapFind_(&guard->others, self) != nullptr;
}

}  // namespace

QelCallbackGuard* QelCallbackGuardConstruct(QelCallbackGuard* guard, QelAllocator* allocator) {
  if (QelMutexConstruct(&guard->lock) == nullptr) return nullptr;
  if (QelUnordered_QelThreadId__QelUintConstruct(&guard->others, &QelThreadIdHash, kBucketHint, allocator, allocator) ==
      nullptr) {
    QelMutexDestruct(&guard->lock);
    return nullptr;
  }
  if (QelConditionConstruct(&guard->condition, &guard->lock) == nullptr) {
    QelUnordered_QelThreadId__QelUintDestruct(&guard->others);
    QelMutexDestruct(&guard->lock);
    return nullptr;
  }
  guard->entries = 0;
  guard->disabled = false;
  guard->firstThread = 0;
  guard->firstThreadCount = 0;
  return guard;
}

void QelCallbackGuardDestruct(QelCallbackGuard* guard) {
  QelConditionDestruct(&guard->condition);
  QelUnordered_QelThreadId__QelUintDestruct(&guard->others);
  QelMutexDestruct(&guard->lock);
}

QelBool QelCallbackGuardEnter(QelCallbackGuard* guard) {
  const QelThreadId self = QelThreadGetCurrentId_();
  qel::MutexLock lock(&guard->lock);
  if (guard->disabled) return false;
  if (++guard->entries == 1) {
    guard->firstThread = self;
    guard->firstThreadCount = 1;
    return true;
  }
  if (guard->firstThread == self) {
    ++guard->firstThreadCount;
    return true;
  }
  const QelPair_QelThreadId__QelUint entry = {self, 0};
  const auto inserted = QelUnordered_QelThreadId__QelUintInsert(&guard->others, &entry);
  if (inserted.first == nullptr) {
    --guard->entries;
    return false;
  }
  ++inserted.first->element.second;
  return true;
}

QelBool QelCallbackGuardLeave(QelCallbackGuard* guard) {
  const QelThreadId self = QelThreadGetCurrentId_();
  qel::MutexLock lock(&guard->lock);
  --guard->entries;
  if (guard->firstThread == self && guard->firstThreadCount > 0) {
    --guard->firstThreadCount;
  } else if (auto* node = QelThreadIdMapFind_(&guard->others, self)) {
    if (node->element.second == 1) {
      QelUnordered_QelThreadId__QelUintErase(&guard->others, node);
    } else {
      --node->element.second;
    }
  }
  if (!guard->disabled || guard->entries != 0) return false;
  QelConditionNotifyAll(&guard->condition);
  return true;
}

void QelCallbackGuardDisable(QelCallbackGuard* guard) {
  const QelThreadId self = QelThreadGetCurrentId_();
  qel::MutexLock lock(&guard->lock);
  guard->disabled = true;
  if (guard->entries == 0 || HoldsEntry(guard, self)) return;
  while (guard->disabled && guard->entries != 0) QelConditionWait(&guard->condition);
}

void QelCallbackGuardEnable(QelCallbackGuard* guard) {
  qel::MutexLock lock(&guard->lock);
  guard->disabled = false;
  QelConditionNotifyAll(&guard->condition);
}

QelBool QelCallbackGuardIsEnteredByCurrentThread(QelCallbackGuard* guard) {
  const QelThreadId self = QelThreadGetCurrentId_();
  qel::MutexLock lock(&guard->lock);
  return guard->entries != 0 && HoldsEntry(guard, self);
}

QelBool QelCallbackGuardIsDisabled(QelCallbackGuard* guard) {
  qel::MutexLock lock(&guard->lock);
  return guard->disabled;
}
