// Arrays of the processing blocks: taken zeroed from the block's allocator and
// given back with their exact size.
#pragma once

#include "Os/QelAllocator.h"
#include "Types/QelTypes.h"

#include <cstring>

namespace qel::audioprocessing {

// Null for a count of zero or a refused request.
template <class T>
T* AllocateArray(QelAllocator* allocator, QelSizeT count) {
  if (count == 0) return nullptr;
  void* block = QelAllocatorAllocate(allocator, count * sizeof(T));
  if (block != nullptr) std::memset(block, 0, count * sizeof(T));
  return static_cast<T*>(block);
}

template <class T>
void ReleaseArray(QelAllocator* allocator, T*& array, QelSizeT count) {
  if (array != nullptr) QelAllocatorDeallocate(allocator, array, count * sizeof(T));
  array = nullptr;
}

template <class T>
void Clear(T* record) {
  std::memset(static_cast<void*>(record), 0, sizeof *record);
}

}  // namespace qel::audioprocessing
