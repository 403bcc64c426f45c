// Whether a format code is one of a few named formats: the conversions and
// the transform choose their kernels by such sets.
#pragma once

#include "Utils/QelMediaFormat.h"

#include <initializer_list>

namespace qel::video {

inline bool FormatIsOneOf(QelUint code, std::initializer_list<const char*> names) {
  for (const char* name : names) {
    QelMediaFormat format;
    QelMediaFormatConstructCStr(&format, name);
    if (format.code == code) return true;
  }
  return false;
}

}  // namespace qel::video
