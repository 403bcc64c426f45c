// The allocator benchmarks give our containers: the process-wide default
// allocator, with the operating-system layer started on first use and kept
// for the life of the process, so that our containers and the standard ones
// get their memory from the heap.
#pragma once

#include "Os/QelMallocAllocator.h"
#include "Os/QelOsModule.h"

inline QelAllocator* QelBenchmarkHeap() {
  static const bool started = QelOsInitialize();
  return started ? QelAllocatorGetDefault() : nullptr;
}
