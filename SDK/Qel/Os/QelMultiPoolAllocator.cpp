#include "Os/QelMultiPoolAllocator.h"

#include "Os/QelElementTraits.h"
#include "Os/QelPoolAllocator.h"
#include "Os/QelTimeInline.h"
#include "Os/QelVectorDefine.h"

QEL_PLAIN_ELEMENT(QelMultiPoolEntry)
QEL_VECTOR_DEFINE(QelMultiPoolEntry)

namespace {

constexpr QelTime kIdleAfter = 600000000000;  // ten minutes

// A pool allocator record from the parent, made a pool of the parent.
QelAllocator* MakePool(QelAllocator* parent, QelSizeT blockSize, QelSizeT blocksPerPage) {
  auto* pool = static_cast<QelAllocator*>(QelAllocatorAllocate(parent, sizeof(QelAllocator)));
  if (pool == nullptr) return nullptr;
  if (QelPoolAllocatorConstruct(pool, parent, parent, blockSize, blocksPerPage) != nullptr) return pool;
  QelAllocatorDeallocate(parent, pool, sizeof(QelAllocator));
  return nullptr;
}

void DestroyPool(QelAllocator* parent, QelAllocator* pool) {
  QelPoolAllocatorDestruct(pool);
  QelAllocatorDeallocate(parent, pool, sizeof(QelAllocator));
}

// Idle pools without live blocks go. Lock held.
void SweepIdle(QelMultiPoolAllocator* multi) {
  for (QelMultiPoolEntry* entry = multi->entries.begin; entry != multi->entries.end;) {
    if (entry->idle && QelPoolAllocatorGetPageCount(entry->pool) == QelPoolAllocatorGetFreePageCount(entry->pool)) {
      DestroyPool(multi->parent, entry->pool);
      entry = QelVector_QelMultiPoolEntryErase(&multi->entries, entry);
    } else {
      ++entry;
    }
  }
}

void* MultiPoolAllocatorAllocate(QelAllocator* allocator, QelSizeT size) {
  auto* multi = static_cast<QelMultiPoolAllocator*>(allocator->context);
  qel::MutexLock lock(&multi->lock);
  const QelTime now = QelTimeGetCurrentMonotonicTime();
  QelMultiPoolEntry* chosen = nullptr;
  for (QelMultiPoolEntry* entry = multi->entries.begin; entry != multi->entries.end; ++entry) {
    if (chosen == nullptr && entry->blockSize == size) {
      entry->lastUse = now;
      chosen = entry;
    } else if (!entry->idle && now - entry->lastUse > kIdleAfter) {
      entry->idle = true;
    }
  }
  if (chosen == nullptr) {
    QelMultiPoolEntry entry;
    QelAllocator* pool = MakePool(multi->parent, size, multi->blocksPerPage);
    if (pool == nullptr) return nullptr;
    QelMultiPoolEntryConstruct(&entry, static_cast<QelUint>(size), pool);
    if (!QelVector_QelMultiPoolEntryPushBack(&multi->entries, &entry)) {
      DestroyPool(multi->parent, pool);
      return nullptr;
    }
    chosen = multi->entries.end - 1;
  }
  return QelAllocatorAllocate(chosen->pool, size);
}

void MultiPoolAllocatorDeallocate(QelAllocator* allocator, void* block, QelSizeT size) {
  auto* multi = static_cast<QelMultiPoolAllocator*>(allocator->context);
  qel::MutexLock lock(&multi->lock);
  for (QelMultiPoolEntry* entry = multi->entries.begin; entry != multi->entries.end; ++entry) {
    if (entry->blockSize == size) {
      QelAllocatorDeallocate(entry->pool, block, size);
      SweepIdle(multi);
      return;
    }
  }
}

}  // namespace

QelMultiPoolEntry* QelMultiPoolEntryConstruct(QelMultiPoolEntry* entry, QelUint blockSize, QelAllocator* pool) {
  *entry = {pool, false, blockSize, QelTimeGetCurrentMonotonicTime()};
  return entry;
}

QelAllocator* QelMultiPoolAllocatorConstruct(QelAllocator* allocator, QelAllocator* parent, QelSizeT blockSize,
                                             QelSizeT blocksPerPage) {
  QelAllocator* pool = MakePool(parent, blockSize, blocksPerPage);
  if (pool == nullptr) return nullptr;
  QelMultiPoolEntry entry;
  QelMultiPoolEntryConstruct(&entry, static_cast<QelUint>(blockSize), pool);
  auto* multi = static_cast<QelMultiPoolAllocator*>(QelAllocatorAllocate(parent, sizeof(QelMultiPoolAllocator)));
  if (multi != nullptr) {
    QelVector_QelMultiPoolEntryConstructDefault(&multi->entries, parent);
    if (QelVector_QelMultiPoolEntryPushBack(&multi->entries, &entry) && QelMutexConstruct(&multi->lock) != nullptr) {
      QelAllocatorConstruct(allocator, &MultiPoolAllocatorAllocate, &MultiPoolAllocatorDeallocate, blockSize, multi);
      multi->parent = parent;
      multi->blocksPerPage = static_cast<QelUint>(blocksPerPage);
      return allocator;
    }
    QelVector_QelMultiPoolEntryDestruct(&multi->entries);
    QelAllocatorDeallocate(parent, multi, sizeof(QelMultiPoolAllocator));
  }
  DestroyPool(parent, pool);
  return nullptr;
}

void QelMultiPoolAllocatorDestruct(QelAllocator* allocator) {
  auto* multi = static_cast<QelMultiPoolAllocator*>(allocator->context);
  QelAllocator* parent = multi->parent;
  {
    qel::MutexLock lock(&multi->lock);
    for (QelMultiPoolEntry* entry = multi->entries.begin; entry != multi->entries.end; ++entry) {
      DestroyPool(parent, entry->pool);
    }
    QelVector_QelMultiPoolEntryDestruct(&multi->entries);
  }
  QelMutexDestruct(&multi->lock);
  QelAllocatorDeallocate(parent, multi, sizeof(QelMultiPoolAllocator));
  QelAllocatorDestruct(allocator);
}
