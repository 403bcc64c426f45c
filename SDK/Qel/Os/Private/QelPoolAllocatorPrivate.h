// Inside the pool allocator: the checks shared by its operations and the
// process-wide page-bytes figure.
#pragma once

#include "Os/QelPoolAllocator.h"

QelInt QelPoolAllocatorGetLogCategory_(void);
// The pool of an allocator record after the module and pool checks, or null
// (the failed check counted and logged).
QelPoolAllocator* QelPoolAllocatorValidate_(QelAllocator* allocator);
// Both kinds of page size in one place: header plus slots; false when it
// does not fit 32 bits.
QelBool QelPoolAllocatorGeometry_(QelSizeT blockSize, QelSizeT blocksPerPage, QelUint* slotSize, QelUint* pageSize);
QelSizeT QelPoolAllocatorPageSize_(const QelPoolAllocatorPage* page);
// Counts a page added, and gives one back to the page allocator and counts it.
void QelPoolAllocatorAddPageBytes_(QelUint size);
void QelPoolAllocatorFreePage_(QelPoolAllocator* pool, QelPoolAllocatorPage* page);
// Unlinks and gives back the all-free pages of a list (last, when given,
// follows the list's tail); returns how many. Pool lock held.
QelInt QelPoolAllocatorReleaseFreePagesOf_(QelPoolAllocator* pool, QelPoolAllocatorPage** list,
                                           QelPoolAllocatorPage** last);
// Waits for the collection thread of the last reconfiguration, if any, and
// frees its record.
void QelPoolAllocatorEndCollection_(QelPoolAllocator* pool);
