#include "Utils/QelHex.h"

#include "Utils/Private/QelStringRoom.h"

#include <cstdint>

void QelHexEncode(const void* data, QelSizeT count, char* text, QelBool lowerCase) {
  const char* const digits = lowerCase ? "0123456789abcdef" : "0123456789ABCDEF";
  const auto* bytes = static_cast<const QelUint8*>(data);
  for (QelSizeT i = 0; i < count; ++i) {
    *text++ = digits[bytes[i] >> 4];
    *text++ = digits[bytes[i] & 15];
  }
  *text = '\0';
}

QelBool QelHexEncodeAppend(const void* data, QelSizeT count, QelString* string, QelBool lowerCase) {
  if (count == 0) return true;
  if (count > SIZE_MAX / 2 || !QelStringMakeRoom_(string, 2 * count)) return false;
  QelHexEncode(data, count, string->buffer + string->length, lowerCase);
  QelStringIncreaseLength(string, 2 * count);
  return true;
}
