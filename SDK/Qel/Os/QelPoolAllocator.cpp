#include "Os/Private/QelAddressSanitizer.h"
#include "Os/Private/QelPoolAllocatorPrivate.h"
#include "Os/QelLog.h"

#include <cstdint>
#include <cstring>

namespace {

using Page = QelPoolAllocatorPage;
using Slot = QelPoolAllocatorSlot;

constexpr QelUint kMinimumBlockSize = 4;

void Count(QelPoolAllocatorEvent event) { QelPoolAllocatorStatAdd_(event); }

char* FirstSlotOf(Page* page) { return reinterpret_cast<char*>(page) + sizeof(Page); }
Slot* SlotAt(Page* page, QelSizeT index) { return reinterpret_cast<Slot*>(FirstSlotOf(page) + index * page->slotSize); }
void* BlockOf(Slot* slot) { return reinterpret_cast<char*>(slot) + sizeof(Slot); }
Slot* SlotOf(void* block) { return reinterpret_cast<Slot*>(static_cast<char*>(block) - sizeof(Slot)); }
// A free slot's block holds the next free slot.
Slot*& NextOf(Slot* slot) { return *static_cast<Slot**>(BlockOf(slot)); }

// A block's room by its page's geometry: a retired page keeps its old size.
QelSizeT BlockRoomOf(const Slot* slot) { return slot->page->slotSize - sizeof(Slot); }

// A free block stays readable only where it holds the link to the next one.
void PoolAllocatorPoisonFreeBlock(Slot* slot) {
  const QelSizeT room = BlockRoomOf(slot);
  if (room > sizeof(Slot*))
    QelAddressSanitizerPoison(static_cast<char*>(BlockOf(slot)) + sizeof(Slot*), room - sizeof(Slot*));
}
bool IsAllFree(const Page* page) { return page->freeCount == page->blocksPerPage; }

// Appends a chain of free slots to the free list. Lock held.
void QueueFree(QelPoolAllocator* pool, Slot* first, Slot* last) {
  if (pool->freeHead == nullptr) {
    pool->freeHead = first;
  } else {
    NextOf(pool->freeTail) = first;
  }
  pool->freeTail = last;
}

// Requests, formats and queues a page; false when the page allocator
// refuses. Lock held.
bool AddPage(QelPoolAllocator* pool) {
  // The geometry was checked to fit when it was set.
  const QelSizeT pageSize = QelSizeT{pool->slotSize} * pool->blocksPerPage + sizeof(Page);
  auto* page = static_cast<Page*>(QelAllocatorAllocate(pool->pageAllocator, pageSize));
  if (page == nullptr) {
    Count(QEL_POOLALLOCATOREVENT_PageAllocationFailed);
    return false;
  }
  QelPoolAllocatorAddPageBytes_(static_cast<QelUint>(pageSize));
  Count(QEL_POOLALLOCATOREVENT_PageAllocated);
  *page = {nullptr, pool->blocksPerPage, pool->slotSize, pool->blocksPerPage, false};
  if (pool->firstPage == nullptr) {
    pool->firstPage = page;
  } else {
    pool->lastPage->next = page;
  }
  pool->lastPage = page;
  for (QelSizeT i = 0; i < page->blocksPerPage; ++i) {
    Slot* slot = SlotAt(page, i);
    *slot = {page, false};
    NextOf(slot) = i + 1 < page->blocksPerPage ? SlotAt(page, i + 1) : nullptr;
  }
  QueueFree(pool, SlotAt(page, 0), SlotAt(page, page->blocksPerPage - 1));
  return true;
}

void* PoolAllocatorAllocate(QelAllocator* allocator, QelSizeT size) {
  auto* pool = static_cast<QelPoolAllocator*>(allocator->context);
  if (pool == nullptr) {
    Count(QEL_POOLALLOCATOREVENT_NullPoolAllocatorPointer);
    return nullptr;
  }
  Slot* slot = nullptr;
  {
    qel::MutexLock lock(&pool->lock);
    if (size > pool->blockSize) {
      Count(QEL_POOLALLOCATOREVENT_InvalidAllocationSize);
      return nullptr;
    }
    if (pool->freeHead != nullptr || AddPage(pool)) {
      slot = pool->freeHead;
      pool->freeHead = NextOf(slot);
      if (slot->page->freeCount == 0) {
        Count(QEL_POOLALLOCATOREVENT_InvalidFreeBlockCounter);
      } else {
        --slot->page->freeCount;
      }
      slot->inUse = true;
      if (slot == pool->freeTail) pool->freeTail = nullptr;
    }
  }
  if (slot == nullptr) {
    Count(QEL_POOLALLOCATOREVENT_BlockAllocationFailed);
    return nullptr;
  }
  Count(QEL_POOLALLOCATOREVENT_BlockAllocated);
  QelAddressSanitizerUnpoison(BlockOf(slot), BlockRoomOf(slot));
  return BlockOf(slot);
}

// Whether a slot lies on a slot boundary inside its page, by the page's own
// geometry; a stray pointer must not reach the free list.
bool LiesInItsPage(Slot* slot) {
  Page* page = slot->page;
  const char* first = FirstSlotOf(page);
  const char* at = reinterpret_cast<const char*>(slot);
  if (at < first) return false;
  const auto offset = static_cast<QelSizeT>(at - first);
  return offset % page->slotSize == 0 && offset / page->slotSize < page->blocksPerPage;
}

void PoolAllocatorDeallocate(QelAllocator* allocator, void* block, QelSizeT size) {
  if (block == nullptr) return;
  auto* pool = static_cast<QelPoolAllocator*>(allocator->context);
  if (pool == nullptr) {
    Count(QEL_POOLALLOCATOREVENT_NullPoolAllocatorPointer);
    return;
  }
  Slot* slot = reinterpret_cast<std::uintptr_t>(block) > sizeof(Slot) ? SlotOf(block) : nullptr;
  if (slot == nullptr || slot->page == nullptr || !LiesInItsPage(slot)) {
    Count(QEL_POOLALLOCATOREVENT_InvalidUserPointer);
    return;
  }
  {
    qel::MutexLock lock(&pool->lock);
    if (size > pool->blockSize) Count(QEL_POOLALLOCATOREVENT_InvalidAllocationSize);
    if (!slot->inUse) {
      Count(QEL_POOLALLOCATOREVENT_BlockIsAlreadyDeallocated);
      return;
    }
    Page* page = slot->page;
    NextOf(slot) = nullptr;
    slot->inUse = false;
    PoolAllocatorPoisonFreeBlock(slot);
    if (++page->freeCount > page->blocksPerPage) Count(QEL_POOLALLOCATOREVENT_InvalidFreeBlockCounter);
    // A retired page's slots have the old size: they wait for the page to go.
    if (!page->retired) QueueFree(pool, slot, slot);
  }
  Count(QEL_POOLALLOCATOREVENT_BlockDeallocated);
}

QelSizeT GiveBackAll(QelPoolAllocator* pool, Page* page) {
  QelSizeT unreleased = 0;
  while (page != nullptr) {
    Page* next = page->next;
    unreleased += page->blocksPerPage - page->freeCount;
    QelPoolAllocatorFreePage_(pool, page);
    page = next;
  }
  return unreleased;
}

}  // namespace

QelInt QelPoolAllocatorReleaseFreePagesOf_(QelPoolAllocator* pool, QelPoolAllocatorPage** list,
                                           QelPoolAllocatorPage** last) {
  QelInt released = 0;
  QelPoolAllocatorPage* previous = nullptr;
  for (QelPoolAllocatorPage* page = *list; page != nullptr;) {
    QelPoolAllocatorPage* next = page->next;
    if (IsAllFree(page)) {
      if (previous == nullptr) {
        *list = next;
      } else {
        previous->next = next;
      }
      if (last != nullptr && *last == page) *last = previous;
      QelPoolAllocatorFreePage_(pool, page);
      ++released;
    } else {
      previous = page;
    }
    page = next;
  }
  return released;
}

QelAllocator* QelPoolAllocatorConstruct(QelAllocator* allocator, QelAllocator* pageAllocator,
                                        QelAllocator* recordAllocator, QelSizeT blockSize, QelSizeT blocksPerPage) {
  QelUint slotSize = 0, pageSize = 0;
  const bool fits = QelPoolAllocatorGeometry_(blockSize, blocksPerPage, &slotSize, &pageSize);
  if (!QelPoolAllocatorIsInitialized()) {
    Count(QEL_POOLALLOCATOREVENT_NotInitialized);
    return nullptr;
  }
  if (!fits || pageSize > pageAllocator->maxSingleAllocation) {
    Count(QEL_POOLALLOCATOREVENT_RequestedPageIsTooLarge);
    return nullptr;
  }
  if (blockSize == 0 || blocksPerPage == 0) {
    Count(QEL_POOLALLOCATOREVENT_InvalidConstructParameters);
    return nullptr;
  }
  const QelUint served = blockSize < kMinimumBlockSize ? kMinimumBlockSize : static_cast<QelUint>(blockSize);
  auto* pool = static_cast<QelPoolAllocator*>(QelAllocatorAllocate(recordAllocator, sizeof(QelPoolAllocator)));
  if (pool == nullptr ||
      QelAllocatorConstruct(allocator, &PoolAllocatorAllocate, &PoolAllocatorDeallocate, served, pool) == nullptr ||
      QelMutexConstruct(&pool->lock) == nullptr) {
    if (pool != nullptr) QelAllocatorDeallocate(recordAllocator, pool, sizeof(QelPoolAllocator));
    Count(QEL_POOLALLOCATOREVENT_InitializationFailed);
    return nullptr;
  }
  std::memcpy(pool->typeTag, QEL_POOLALLOCATOR_TYPE_TAG, sizeof pool->typeTag);
  pool->firstPage = pool->lastPage = pool->retiredPages = nullptr;
  pool->blockSize = served;
  pool->slotSize = slotSize;
  pool->blocksPerPage = static_cast<QelUint>(blocksPerPage);
  pool->pageAllocator = pageAllocator;
  pool->recordAllocator = recordAllocator;
  pool->freeHead = pool->freeTail = nullptr;
  pool->collectionThread = nullptr;
  return allocator;
}

void QelPoolAllocatorDestruct(QelAllocator* allocator) {
  QelPoolAllocator* pool = QelPoolAllocatorValidate_(allocator);
  if (pool == nullptr) return;
  // The collection pass walks the retired pages: it ends before they go.
  QelPoolAllocatorEndCollection_(pool);
  QelSizeT unreleased;
  {
    qel::MutexLock lock(&pool->lock);
    unreleased = GiveBackAll(pool, pool->firstPage) + GiveBackAll(pool, pool->retiredPages);
  }
  if (unreleased != 0) {
    QEL_LOG(QEL_LOGLEVEL_Warning, QelPoolAllocatorGetLogCategory_(),
            "Pool allocator was destructed with %zu unreleased block%s of size %zu", unreleased,
            unreleased == 1 ? "" : "s", static_cast<QelSizeT>(pool->slotSize));
  }
  QelMutexDestruct(&pool->lock);
  QelAllocatorDeallocate(pool->recordAllocator, pool, sizeof(QelPoolAllocator));
  QelAllocatorDestruct(allocator);
}

QelInt QelPoolAllocatorReleaseFreePages(QelAllocator* allocator) {
  QelPoolAllocator* pool = QelPoolAllocatorValidate_(allocator);
  if (pool == nullptr) return -1;
  qel::MutexLock lock(&pool->lock);
  // The free list keeps only the slots of pages that stay, in order.
  Slot* head = nullptr;
  Slot* tail = nullptr;
  for (Slot* slot = pool->freeHead; slot != nullptr;) {
    Slot* next = NextOf(slot);
    if (!IsAllFree(slot->page)) {
      NextOf(slot) = nullptr;
      if (head == nullptr) {
        head = slot;
      } else {
        NextOf(tail) = slot;
      }
      tail = slot;
    }
    slot = next;
  }
  pool->freeHead = head;
  pool->freeTail = tail;
  return QelPoolAllocatorReleaseFreePagesOf_(pool, &pool->firstPage, &pool->lastPage) +
         QelPoolAllocatorReleaseFreePagesOf_(pool, &pool->retiredPages, nullptr);
}

QelInt QelPoolAllocatorGetPageCount(QelAllocator* allocator) {
  QelPoolAllocator* pool = QelPoolAllocatorValidate_(allocator);
  if (pool == nullptr) return -1;
  qel::MutexLock lock(&pool->lock);
  QelInt count = 0;
  for (const Page* page = pool->firstPage; page != nullptr; page = page->next) ++count;
  return count;
}

QelInt QelPoolAllocatorGetFreePageCount(QelAllocator* allocator) {
  QelPoolAllocator* pool = QelPoolAllocatorValidate_(allocator);
  if (pool == nullptr) return -1;
  qel::MutexLock lock(&pool->lock);
  QelInt count = 0;
  for (const Page* page = pool->firstPage; page != nullptr; page = page->next) count += IsAllFree(page);
  return count;
}

QelInt QelPoolAllocatorGetFreeBlockCount(QelAllocator* allocator) {
  QelPoolAllocator* pool = QelPoolAllocatorValidate_(allocator);
  if (pool == nullptr) return -1;
  qel::MutexLock lock(&pool->lock);
  QelInt count = 0;
  for (Slot* slot = pool->freeHead; slot != nullptr; slot = NextOf(slot)) ++count;
  return count;
}
