#include "Os/QelMallocAllocator.h"

#include "Os/QelMemory.h"

namespace {

// Start-up and shut-down run on one thread.
QelInt useCount = 0;
QelAllocator defaultAllocator = {};

void* HeapAllocate(QelAllocator*, QelSizeT size) { return QelMemoryAllocate(size); }
void HeapDeallocate(QelAllocator*, void* block, QelSizeT) { QelMemoryFree(block); }

}  // namespace

QelAllocator* QelMallocAllocatorConstruct(QelAllocator* allocator) {
  return QelAllocatorConstruct(allocator, &HeapAllocate, &HeapDeallocate, static_cast<QelSizeT>(-1), nullptr);
}

void QelMallocAllocatorDestruct(QelAllocator* allocator) { QelAllocatorDestruct(allocator); }

QelBool QelMallocAllocatorInitialize(void) {
  if (useCount == 0) {
    if (!QelMemoryInitialize()) return false;
    QelMallocAllocatorConstruct(&defaultAllocator);
  }
  ++useCount;
  return true;
}

void QelMallocAllocatorUninitialize(void) {
  if (useCount == 0 || --useCount > 0) return;
  defaultAllocator = QelAllocator{};
  QelMemoryUninitialize();
}

QelAllocator* QelAllocatorGetDefault(void) { return &defaultAllocator; }

QelAllocator* QelMallocAllocatorGetDefault(void) { return &defaultAllocator; }
