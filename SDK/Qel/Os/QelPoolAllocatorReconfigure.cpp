#include "Os/Private/QelPoolAllocatorPrivate.h"

namespace {

constexpr QelTime kCollectionPause = 2000000000;  // 2 s
constexpr char kCollectionThreadName[] = "PoolAllocGCThread";
constexpr QelUint kPoolAllocatorReconfigureMinimumBlockSize = 4;

// One pass over the pages of earlier geometries, then a pause.
QelInt Collect(QelThread*, void* argument) {
  auto* pool = static_cast<QelPoolAllocator*>(argument);
  {
    qel::MutexLock lock(&pool->lock);
    QelPoolAllocatorReleaseFreePagesOf_(pool, &pool->retiredPages, nullptr);
  }
  QelThreadSleep(kCollectionPause);
  return 0;
}

}  // namespace

void QelPoolAllocatorEndCollection_(QelPoolAllocator* pool) {
  if (pool->collectionThread == nullptr) return;
  QelThreadDestruct(pool->collectionThread);
  QelAllocatorDeallocate(pool->recordAllocator, pool->collectionThread, sizeof(QelThread));
  pool->collectionThread = nullptr;
}

QelBool QelPoolAllocatorReconfigure(QelAllocator* allocator, QelSizeT blockSize, QelSizeT blocksPerPage) {
  QelUint slotSize = 0, pageSize = 0;
  const bool fits = QelPoolAllocatorGeometry_(blockSize, blocksPerPage, &slotSize, &pageSize);
  QelPoolAllocator* pool = QelPoolAllocatorValidate_(allocator);
  if (pool == nullptr) return false;
  if (!fits || pageSize > pool->pageAllocator->maxSingleAllocation) {
    QelPoolAllocatorStatAdd_(QEL_POOLALLOCATOREVENT_RequestedPageIsTooLarge);
    return false;
  }
  if (blockSize == 0 || blocksPerPage == 0) {
    QelPoolAllocatorStatAdd_(QEL_POOLALLOCATOREVENT_InvalidConstructParameters);
    return false;
  }
  QelPoolAllocatorEndCollection_(pool);
  auto* thread = static_cast<QelThread*>(QelAllocatorAllocate(pool->recordAllocator, sizeof(QelThread)));
  if (thread == nullptr) return false;
  // Made suspended before anything changes, so that a failure changes nothing.
  const QelInt priority = (QelThreadGetMinPriority() + QelThreadGetMaxPriority()) / 2;
  if (QelThreadConstruct(thread, kCollectionThreadName, priority, 0, &Collect, pool) == nullptr) {
    QelAllocatorDeallocate(pool->recordAllocator, thread, sizeof(QelThread));
    return false;
  }
  {
    qel::MutexLock lock(&pool->lock);
    // The pages in use keep their geometry and wait, retired, for their
    // blocks to come back; the free list held only their slots.
    for (QelPoolAllocatorPage* page = pool->firstPage; page != nullptr; page = page->next) page->retired = true;
    if (pool->lastPage != nullptr) {
      pool->lastPage->next = pool->retiredPages;
      pool->retiredPages = pool->firstPage;
    }
    pool->firstPage = pool->lastPage = nullptr;
    pool->freeHead = pool->freeTail = nullptr;
    pool->blockSize = blockSize < kPoolAllocatorReconfigureMinimumBlockSize ? kPoolAllocatorReconfigureMinimumBlockSize
                                                                            : static_cast<QelUint>(blockSize);
    pool->slotSize = slotSize;
    pool->blocksPerPage = static_cast<QelUint>(blocksPerPage);
  }
  pool->collectionThread = thread;
  QelThreadStart(thread);
  return true;
}
