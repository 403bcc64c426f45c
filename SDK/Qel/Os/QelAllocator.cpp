#include "Os/QelAllocator.h"

QelAllocator* QelAllocatorConstruct(QelAllocator* allocator, QelAllocatorAllocateFunction allocate,
                                    QelAllocatorDeallocateFunction deallocate, QelSizeT maxSingleAllocation,
                                    void* context) {
  allocator->allocate = allocate;
  allocator->deallocate = deallocate;
  allocator->maxSingleAllocation = maxSingleAllocation;
  allocator->context = context;
  return allocator;
}

void QelAllocatorDestruct(QelAllocator* allocator) {
  allocator->allocate = nullptr;
  allocator->deallocate = nullptr;
  allocator->maxSingleAllocation = 0;
  allocator->context = nullptr;
}
