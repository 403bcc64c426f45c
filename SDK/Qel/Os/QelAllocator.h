// The allocator record. Every object that needs memory is given one at
// construction and gives every block back to it with the block's exact size.
#pragma once

#include "Types/QelTypes.h"

struct QelAllocator;

typedef void* (*QelAllocatorAllocateFunction)(QelAllocator* allocator, QelSizeT size);
typedef void (*QelAllocatorDeallocateFunction)(QelAllocator* allocator, void* block, QelSizeT size);

struct QelAllocator {
  QelAllocatorAllocateFunction allocate;
  QelAllocatorDeallocateFunction deallocate;
  // Not enforced by the record: callers that grow storage compare their request
  // with it first and fail without calling allocate.
  QelSizeT maxSingleAllocation;
  void* context;
};

QelAllocator* QelAllocatorConstruct(QelAllocator* allocator, QelAllocatorAllocateFunction allocate,
                                    QelAllocatorDeallocateFunction deallocate, QelSizeT maxSingleAllocation,
                                    void* context);
void QelAllocatorDestruct(QelAllocator* allocator);

inline void* QelAllocatorAllocate(QelAllocator* allocator, QelSizeT size) {
  return allocator->allocate(allocator, size);
}

inline void QelAllocatorDeallocate(QelAllocator* allocator, void* block, QelSizeT size) {
  allocator->deallocate(allocator, block, size);
}
