// A malloc-backed allocator for fuzz targets that checks what the library
// gives back: each block carries its size in front, and a block returned
// with another size aborts. Leaks are left to the leak sanitizer.
#pragma once

#include "Os/QelAllocator.h"

#include <cstdlib>
#include <cstring>

inline QelAllocator* QelFuzzCheckedHeap() {
  static QelAllocator heap{[](QelAllocator*, QelSizeT size) -> void* {
                             auto* block = static_cast<unsigned char*>(std::malloc(size + 16));
                             if (block == nullptr) return nullptr;
                             std::memcpy(block, &size, sizeof size);
                             return block + 16;
                           },
                           [](QelAllocator*, void* block, QelSizeT size) {
                             unsigned char* start = static_cast<unsigned char*>(block) - 16;
                             QelSizeT recorded;
                             std::memcpy(&recorded, start, sizeof recorded);
                             if (recorded != size) std::abort();
                             std::free(start);
                           },
                           static_cast<QelSizeT>(-1), nullptr};
  return &heap;
}
