// Element operations of QelString for the container families: a copy is bound
// to the allocator of the string it copies, an assignment keeps the
// destination's allocator.
#pragma once

#include "Os/QelElementTraits.h"
#include "Os/QelString.h"

#include <cstring>

template <>
struct qel::ElementTraits<QelString> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelString* destination, const QelString* source) {
    return QelStringConstructCopy(destination, source) != nullptr;
  }
  static bool Assign(QelString* destination, const QelString* source) {
    return QelStringAssign(destination, source) != nullptr;
  }
  static void Destruct(QelString* string) { QelStringDestruct(string); }
  // Inline, with short keys compared by two overlapping word loads: map
  // look-ups compare keys on every probe.
  static bool Equal(const QelString* a, const QelString* b) {
    const QelSizeT length = a->length;
    if (length != b->length) return false;
    const char* x = a->buffer;
    const char* y = b->buffer;
    if (length >= 8 && length <= 16) {
      return Word(x) == Word(y) && Word(x + length - 8) == Word(y + length - 8);
    }
    return length == 0 || std::memcmp(x, y, length) == 0;
  }
  static QelUint64 Word(const char* bytes) {
    QelUint64 word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
  }
  static bool Less(const QelString* a, const QelString* b) { return QelStringCompare(a, b) < 0; }
  // QelStringCompare's order, inline: ordered containers compare keys on
  // every step of a descent. Only the sign of the result is meaningful.
  static int Compare(const QelString* a, const QelString* b) {
    const QelSizeT common = a->length < b->length ? a->length : b->length;
    if (common != 0) {
      const int order = std::memcmp(a->buffer, b->buffer, common);
      if (order != 0) return order;
    }
    return (a->length > b->length) - (a->length < b->length);
  }
  static QelUint Hash(const QelString* string) { return QelStringHash(string); }
};
