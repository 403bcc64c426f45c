// The pool allocator: a QelAllocator that serves blocks of one maximum size
// from whole pages of a page allocator. Released blocks queue on a free list
// and are handed out again first in, first out; pages go back only when the
// pool is destroyed or trimmed. Every block carries a header through which a
// release is checked (owning page, position inside it, double release).
// Noteworthy events are counted process-wide, and the abnormal ones logged
// at ERROR under "QelPoolAllocator".
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelMutex.h"
#include "Os/QelThread.h"
#include "Types/QelTypes.h"

enum QelPoolAllocatorEvent : QelUint {
  QEL_POOLALLOCATOREVENT_BlockAllocated = 0,
  QEL_POOLALLOCATOREVENT_BlockDeallocated,
  QEL_POOLALLOCATOREVENT_PageAllocated,
  QEL_POOLALLOCATOREVENT_PageDeallocated,
  // From here on each event is also logged.
  QEL_POOLALLOCATOREVENT_BlockAllocationFailed,
  QEL_POOLALLOCATOREVENT_PageAllocationFailed,
  QEL_POOLALLOCATOREVENT_NotInitialized,
  QEL_POOLALLOCATOREVENT_AlreadyInitialized,
  QEL_POOLALLOCATOREVENT_InitializationFailed,
  QEL_POOLALLOCATOREVENT_InvalidConstructParameters,
  QEL_POOLALLOCATOREVENT_RequestedPageIsTooLarge,
  QEL_POOLALLOCATOREVENT_NullPoolAllocatorPointer,
  QEL_POOLALLOCATOREVENT_InvalidAllocatorType,
  QEL_POOLALLOCATOREVENT_InvalidAllocationSize,
  QEL_POOLALLOCATOREVENT_InvalidUserPointer,
  QEL_POOLALLOCATOREVENT_BlockIsAlreadyDeallocated,
  QEL_POOLALLOCATOREVENT_InvalidFreeBlockCounter,
  QEL_POOLALLOCATOREVENT_InvalidPageAllocator,
  QEL_POOLALLOCATOREVENT_Count,
};

// A page as requested from the page allocator: this header, then its slots.
// Each page keeps the geometry it was formatted with, so that its blocks are
// checked against it after the pool was reconfigured.
struct QelPoolAllocatorPage {
  QelPoolAllocatorPage* next;
  QelUint freeCount;  // free slots on this page
  QelUint slotSize;
  QelUint blocksPerPage;
  QelBool retired;  // handed over by a reconfiguration: its slots are not reused
};

// A slot: this header, then the block handed out (which holds the next free
// slot while the slot is free).
struct QelPoolAllocatorSlot {
  QelPoolAllocatorPage* page;
  QelBool inUse;
};

constexpr char QEL_POOLALLOCATOR_TYPE_TAG[] = "QelPoolAllocator";

// The pool record, the context of its allocator record.
struct QelPoolAllocator {
  char typeTag[sizeof QEL_POOLALLOCATOR_TYPE_TAG];  // recognises a pool
  QelPoolAllocatorPage* firstPage;
  QelPoolAllocatorPage* lastPage;
  QelUint blockSize;  // the largest request served; at least 4
  QelUint slotSize;   // the block size asked for, rounded up to 8, plus the slot header
  QelUint blocksPerPage;
  QelAllocator* pageAllocator;
  QelAllocator* recordAllocator;  // holds this record and the collection thread's
  QelPoolAllocatorSlot* freeHead;
  QelPoolAllocatorSlot* freeTail;
  QelThread* collectionThread;  // started by the last reconfiguration
  QelMutex lock;
  QelPoolAllocatorPage* retiredPages;  // pages of earlier geometries still holding blocks
};

// Not use-counted: a second start fails with "Already Initialized". Pools
// keep serving allocations after the stop, but refuse the operations that
// check them.
QelBool QelPoolAllocatorInitialize(void);
void QelPoolAllocatorUninitialize(void);
QelBool QelPoolAllocatorIsInitialized(void);

// Fills the allocator record; no page is requested yet. Null (counted and
// logged) before start-up, for a page above the page allocator's maximum,
// for a zero block size or count, or when the record cannot be allocated.
QelAllocator* QelPoolAllocatorConstruct(QelAllocator* allocator, QelAllocator* pageAllocator,
                                        QelAllocator* recordAllocator, QelSizeT blockSize, QelSizeT blocksPerPage);
// Gives every page back (logging a WARNING when blocks are still out).
void QelPoolAllocatorDestruct(QelAllocator* allocator);
// Starts afresh with a new geometry; the pages in use are handed to a
// collection thread ("PoolAllocGCThread") that gives back those already free.
QelBool QelPoolAllocatorReconfigure(QelAllocator* allocator, QelSizeT blockSize, QelSizeT blocksPerPage);
// Gives back every page whose slots are all free; the number given back, or -1.
QelInt QelPoolAllocatorReleaseFreePages(QelAllocator* allocator);
// -1 when the pool's checks fail.
QelInt QelPoolAllocatorGetPageCount(QelAllocator* allocator);
QelInt QelPoolAllocatorGetFreePageCount(QelAllocator* allocator);
QelInt QelPoolAllocatorGetFreeBlockCount(QelAllocator* allocator);

// Pages held by all pools together, and their bytes.
void QelPoolAllocatorGetUsage(QelSizeT* pages, QelSizeT* bytes);
// Logs the event counters as a table at DEBUG.
void QelPoolAllocatorLogStatistics(void);
// Counts an event; events from "Block allocation failed" on are logged too.
void QelPoolAllocatorStatAdd_(QelPoolAllocatorEvent event);
void QelPoolAllocatorLogBuf_(const char* text);
