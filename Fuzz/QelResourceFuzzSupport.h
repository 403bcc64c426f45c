// What the resource manager's fuzz targets share: a heap that checks every
// block comes back with its size, and a reader of the fuzzer's bytes.
#pragma once

#include "Os/QelAllocator.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace qel::fuzz {

inline void Check(bool condition) {
  if (!condition) std::abort();
}

// Counts live blocks and bytes; a block given back with another size aborts.
struct ResourceFuzzHeap {
  QelAllocator record;
  std::size_t liveBlocks = 0;
};

inline ResourceFuzzHeap* ResourceFuzzHeapGet() {
  static ResourceFuzzHeap heap{{[](QelAllocator* allocator, QelSizeT size) -> void* {
                                  auto* block = static_cast<unsigned char*>(std::malloc(size + 16));
                                  if (block == nullptr) return nullptr;
                                  std::memcpy(block, &size, sizeof size);
                                  ++reinterpret_cast<ResourceFuzzHeap*>(allocator)->liveBlocks;
                                  return block + 16;
                                },
                                [](QelAllocator* allocator, void* block, QelSizeT size) {
                                  unsigned char* start = static_cast<unsigned char*>(block) - 16;
                                  QelSizeT recorded;
                                  std::memcpy(&recorded, start, sizeof recorded);
                                  if (recorded != size) std::abort();
                                  --reinterpret_cast<ResourceFuzzHeap*>(allocator)->liveBlocks;
                                  std::free(start);
                                },
                                static_cast<QelSizeT>(-1), nullptr}};
  return &heap;
}

struct ResourceFuzzInput {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;

  bool more() const { return at < size; }
  std::uint8_t byte() { return at < size ? data[at++] : 0; }
  std::uint64_t bytes(unsigned n) {
    std::uint64_t value = 0;
    for (unsigned i = 0; i < n; ++i) value = value << 8 | byte();
    return value;
  }
  // A short text: a length byte (at most 24) and that many bytes.
  void text(char (&out)[32]) {
    const unsigned length = byte() % 25;
    for (unsigned i = 0; i < length; ++i) out[i] = static_cast<char>(byte() | 1);  // no NUL inside
    out[length] = 0;
  }
};

}  // namespace qel::fuzz
