// An allocator over the heap that only counts the blocks it hands out, so
// that a benchmark can give its allocations per packet without the
// bookkeeping of the tests' counting allocator in the timed path.
#pragma once

#include "Os/QelAllocator.h"

#include <cstdint>
#include <cstdlib>

struct QelBenchmarkCountingHeap {
  QelAllocator base;
  long blocks = 0;
  QelBenchmarkCountingHeap() { QelAllocatorConstruct(&base, Allocate, Deallocate, SIZE_MAX, this); }
  QelBenchmarkCountingHeap(const QelBenchmarkCountingHeap&) = delete;
  QelBenchmarkCountingHeap& operator=(const QelBenchmarkCountingHeap&) = delete;
  static void* Allocate(QelAllocator* allocator, QelSizeT size) {
    ++static_cast<QelBenchmarkCountingHeap*>(allocator->context)->blocks;
    return std::malloc(size);
  }
  static void Deallocate(QelAllocator*, void* block, QelSizeT) { std::free(block); }
};
