// Room behind a string's text for encoders that write straight into its
// buffer.
#pragma once

#include "Os/QelString.h"

// Makes sure `count` more bytes fit behind the text, reallocating only when
// they do not; false, with the string unchanged, when it cannot grow.
inline QelBool QelStringMakeRoom_(QelString* string, QelSizeT count) {
  if (count <= string->capacity - string->length) return true;
  QelSizeT total;
  return !__builtin_add_overflow(string->length, count, &total) && QelStringReserve(string, total);
}
