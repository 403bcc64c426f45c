// The row walk that every block kernel shares: rows start one signed stride
// apart, so a negative stride walks the block upwards.
#pragma once

#include "Types/QelTypes.h"

#include <cstddef>

namespace qel::video {

template <class T>
inline T* Row(T* first, QelInt stride, QelUint row) {
  return first + static_cast<std::ptrdiff_t>(stride) * static_cast<std::ptrdiff_t>(row);
}

}  // namespace qel::video
