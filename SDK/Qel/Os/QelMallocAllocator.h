// The heap allocator record and the process-wide default allocator, one static
// heap allocator that most objects of the system are bound to. The
// operating-system layer (QelOsInitialize) starts it as one entry of its
// table; it is usable from then until the layer's last stop, and before that
// its fields are all zero.
#pragma once

#include "Os/QelAllocator.h"
#include "Types/QelTypes.h"

// Allocates through QelMemoryAllocate (with the out-of-memory retry) without
// a size limit of its own.
QelAllocator* QelMallocAllocatorConstruct(QelAllocator* allocator);
void QelMallocAllocatorDestruct(QelAllocator* allocator);

// Use-counted; the first start starts the memory module.
QelBool QelMallocAllocatorInitialize(void);
void QelMallocAllocatorUninitialize(void);

// Both return the same static record.
QelAllocator* QelAllocatorGetDefault(void);
QelAllocator* QelMallocAllocatorGetDefault(void);
