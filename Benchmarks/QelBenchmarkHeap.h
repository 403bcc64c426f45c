// The allocator benchmarks give our containers: the process-wide default
// allocator, started on first use and kept for the life of the process, so
// that our containers and the standard ones get their memory from the heap.
#pragma once

#include "QelMallocAllocator.h"

inline QelAllocator* QelBenchmarkHeap() {
  static const bool started = QelMallocAllocatorInitialize();
  return started ? QelAllocatorGetDefault() : nullptr;
}
