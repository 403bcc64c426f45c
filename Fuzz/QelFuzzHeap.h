// A malloc-backed allocator for fuzz targets.
#pragma once

#include "Os/QelAllocator.h"

#include <cstdlib>

inline QelAllocator* QelFuzzHeap() {
  static QelAllocator heap{[](QelAllocator*, QelSizeT size) { return std::malloc(size); },
                           [](QelAllocator*, void* block, QelSizeT) { std::free(block); }, static_cast<QelSizeT>(-1),
                           nullptr};
  return &heap;
}
