#include "Os/QelMallocAllocator.h"

#include "Os/QelMemory.h"

namespace {

// Start-up and shut-down run on one thread.
QelInt mallocAllocatorUseCount = 0;
QelAllocator defaultAllocator = {};

void* MallocAllocatorHeapAllocate(QelAllocator*, QelSizeT size) { return QelMemoryAllocate(size); }
void MallocAllocatorHeapDeallocate(QelAllocator*, void* block, QelSizeT) { QelMemoryFree(block); }

}  // namespace

QelAllocator* QelMallocAllocatorConstruct(QelAllocator* allocator) {
  return QelAllocatorConstruct(allocator, &MallocAllocatorHeapAllocate, &MallocAllocatorHeapDeallocate,
                               static_cast<QelSizeT>(-1), nullptr);
}

void QelMallocAllocatorDestruct(QelAllocator* allocator) { QelAllocatorDestruct(allocator); }

QelBool QelMallocAllocatorInitialize(void) {
  if (mallocAllocatorUseCount == 0) {
    if (!QelMemoryInitialize()) return false;
    QelMallocAllocatorConstruct(&defaultAllocator);
  }
  ++mallocAllocatorUseCount;
  return true;
}

void QelMallocAllocatorUninitialize(void) {
  if (mallocAllocatorUseCount == 0 || --mallocAllocatorUseCount > 0) return;
  defaultAllocator = QelAllocator{};
  QelMemoryUninitialize();
}

QelAllocator* QelAllocatorGetDefault(void) { return &defaultAllocator; }

QelAllocator* QelMallocAllocatorGetDefault(void) { return &defaultAllocator; }
