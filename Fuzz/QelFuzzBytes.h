// Reads a fuzz input as a stream of values; past its end every value is 0,
// so that a target never runs out of input in the middle of a record.
#pragma once

#include <cstddef>
#include <cstdint>

struct QelFuzzBytes {
  const std::uint8_t* data;
  std::size_t size;

  std::uint8_t Next() {
    if (size == 0) return 0;
    --size;
    return *data++;
  }
  std::int16_t Next16() { return static_cast<std::int16_t>(Next() | Next() << 8); }
  // Bytes for 8-bit elements, little-endian pairs for wider ones.
  template <typename T>
  void Fill(T* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) out[i] = sizeof(T) == 1 ? static_cast<T>(Next()) : static_cast<T>(Next16());
  }
};
