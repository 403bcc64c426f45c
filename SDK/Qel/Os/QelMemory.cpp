// Byte-range helpers. Empty ranges may come with null pointers (an unset
// string, an empty buffer); the C library's functions must not see those, so
// the empty cases are answered here.
#include "QelCStr.h"

#include <cstring>

// glibc's memmem skips through the haystack by hashed byte pairs (memchr for
// one-byte needles, two-way for long ones), well ahead of a word-at-a-time
// comparison. It only needs shielding from the empty and too-long cases,
// whose answers are fixed: an empty needle is found at the start, a longer one
// nowhere.
const void* QelMemoryFind(const void* haystack, QelSizeT haystackLength, const void* needle, QelSizeT needleLength) {
  if (needleLength == 0) {
    return haystack;
  }
  if (needleLength > haystackLength) {
    return nullptr;
  }
  return memmem(haystack, haystackLength, needle, needleLength);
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
