// Byte-range helpers. Empty ranges may come with null pointers (an unset
// string, an empty buffer); the C library's functions must not see those, so
// the empty cases are answered here.
#include "Os/QelCStr.h"

#include <cstring>

// Most needles are found fastest by letting memchr skip to each candidate
// first byte and comparing the rest there. Text that keeps offering false
// candidates (repetitive data) goes to memmem, whose two-way search stays
// linear; the switch comes once the comparisons could have cost more than a
// few passes over the text scanned so far.
const void* QelMemoryFind(const void* haystack, QelSizeT haystackLength, const void* needle, QelSizeT needleLength) {
  if (needleLength == 0) {
    return haystack;
  }
  if (needleLength > haystackLength) {
    return nullptr;
  }
  const auto* text = static_cast<const unsigned char*>(haystack);
  const auto* pattern = static_cast<const unsigned char*>(needle);
  const unsigned char* const lastStart = text + (haystackLength - needleLength);
  QelSizeT compared = 0;
  for (const unsigned char* at = text; at <= lastStart; ++at) {
    at = static_cast<const unsigned char*>(std::memchr(at, pattern[0], static_cast<QelSizeT>(lastStart - at) + 1));
    if (at == nullptr) {
      return nullptr;
    }
    if (std::memcmp(at + 1, pattern + 1, needleLength - 1) == 0) {
      return at;
    }
    compared += needleLength;
    if (compared > 4 * static_cast<QelSizeT>(at - text) + 256) {
      return memmem(at + 1, haystackLength - static_cast<QelSizeT>(at + 1 - text), needle, needleLength);
    }
  }
  return nullptr;
}

int QelMemoryCompare(const void* a, const void* b, QelSizeT count) {
  if (count == 0) {
    return 0;
  }
  int difference = std::memcmp(a, b, count);
  return (difference > 0) - (difference < 0);
}

void* QelMemoryMove(void* destination, const void* source, QelSizeT count) {
  if (count == 0) {
    return destination;
  }
  return std::memmove(destination, source, count);
}

QelSizeT QelCStrLength(const char* text) { return std::strlen(text); }
