// A malloc-backed allocator for benchmarks, so that our containers and the
// standard ones get their memory from the same place.
#pragma once

#include "QelAllocator.h"

#include <cstdlib>

inline QelAllocator* QelBenchmarkHeap() {
  static QelAllocator allocator{[](QelAllocator*, QelSizeT size) { return std::malloc(size); },
                                [](QelAllocator*, void* block, QelSizeT) { std::free(block); },
                                static_cast<QelSizeT>(-1), nullptr};
  return &allocator;
}
