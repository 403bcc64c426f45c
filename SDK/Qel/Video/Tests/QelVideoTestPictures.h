// Pictures for the kernel tests: I420 planes filled with a marker, so that
// what a kernel leaves untouched shows, and seeded noise.
#pragma once

#include "Types/QelTypes.h"

#include <vector>

namespace qel::video::test {

using Bytes = std::vector<QelUint8>;

struct I420 {
  QelUint width, height, chromaWidth;
  Bytes y, u, v;
  I420(QelUint w, QelUint h, QelUint8 fill = 0xEE)
      : width(w),
        height(h),
        chromaWidth((w + 1) / 2),
        y(w * h, fill),
        u(chromaWidth * ((h + 1) / 2), fill),
        v(u.size(), fill) {}
};

inline Bytes Noise(std::size_t size, QelUint seed) {
  Bytes out(size);
  for (QelUint8& byte : out) {
    seed = seed * 1664525u + 1013904223u;
    byte = static_cast<QelUint8>(seed >> 24);
  }
  return out;
}

}  // namespace qel::video::test
