#include "Os/QelUtf.h"

#include <cstdint>

namespace {

constexpr QelInt kMaxCodePoint = 0x10FFFF;
constexpr QelInt kSurrogateFirst = 0xD800;
constexpr QelInt kLowSurrogateFirst = 0xDC00;
constexpr QelInt kSurrogateLast = 0xDFFF;
constexpr QelInt kFirstSupplementary = 0x10000;

// Used as the available count of NUL-terminated sources. The decoders test
// each byte or unit before they look at the next one and no continuation
// accepts 0, so they never read past the terminator.
constexpr QelSizeT kUnbounded = SIZE_MAX;

constexpr bool IsValidCodePoint(QelInt codePoint) {
  return codePoint >= 0 && codePoint <= kMaxCodePoint && (codePoint < kSurrogateFirst || codePoint > kSurrogateLast);
}

constexpr bool IsHighSurrogate(char16_t unit) { return unit >= kSurrogateFirst && unit < kLowSurrogateFirst; }
constexpr bool IsLowSurrogate(char16_t unit) { return unit >= kLowSurrogateFirst && unit <= kSurrogateLast; }

// A well-formed UTF-8 sequence, keyed by its lead byte: its length, the bits
// the lead byte contributes, and the range of the second byte, which is where
// overlong forms, surrogates and values above U+10FFFF are excluded. Every
// later byte is 0x80-0xBF.
struct Utf8Lead {
  QelSizeT length;  // 0 when the byte cannot start a sequence
  QelInt bits;
  unsigned char secondMin;
  unsigned char secondMax;
};

constexpr Utf8Lead ClassifyUtf8Lead(unsigned char lead) {
  if (lead < 0x80) return {1, lead, 0, 0};
  if (lead < 0xC2) return {0, 0, 0, 0};
  if (lead < 0xE0) return {2, lead & 0x1F, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0, 0xA0, 0xBF};
  if (lead == 0xED) return {3, lead & 0x0F, 0x80, 0x9F};
  if (lead < 0xF0) return {3, lead & 0x0F, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0, 0x90, 0xBF};
  if (lead < 0xF4) return {4, lead & 0x07, 0x80, 0xBF};
  if (lead == 0xF4) return {4, lead & 0x07, 0x80, 0x8F};
  return {0, 0, 0, 0};
}

QelBool DecodeUtf32(const QelInt** cursor, QelSizeT available, QelInt* codePoint) {
  if (available == 0 || !IsValidCodePoint(**cursor)) {
    return false;
  }
  *codePoint = *(*cursor)++;
  return true;
}

// Converts into a destination of variable width (UTF-8 or UTF-16). Code points
// that no longer fit are still counted, and the one that crosses the end of
// the room is written in part: the caller sees the need and converts again.
template <auto Decode, auto Encode, class SourceUnit, class DestinationUnit>
QelBool ConvertToVariableWidth(const SourceUnit* source, DestinationUnit* destination, QelSizeT capacity,
                               QelSizeT* needed) {
  const QelSizeT room = capacity > 0 ? capacity - 1 : 0;  // one unit stays for the terminator
  QelSizeT total = 0;
  while (true) {
    QelInt codePoint;
    if (!Decode(&source, kUnbounded, &codePoint)) {
      if (capacity > 0) {
        destination[0] = 0;
      }
      return false;
    }
    if (codePoint == 0) {
      break;
    }
    const QelSizeT position = total < room ? total : room;
    total += Encode(codePoint, destination + position, room - position);
  }
  if (capacity > 0) {
    destination[total < room ? total : room] = 0;
  }
  if (needed != nullptr) {
    *needed = total;
  }
  return true;
}

enum class SourceEnd { Terminator, Length };

// Converts into 32-bit code points. A NUL-terminated source stops at its
// terminator, which is stored like any code point when it fits; a counted
// source stops when its length is used up, and a 0 inside it is an ordinary
// code point. Code points beyond the room are only counted, and a full output
// ends with a 0 in the last slot.
template <auto Decode, class SourceUnit>
QelBool ConvertToUtf32(const SourceUnit* source, SourceEnd end, QelSizeT length, QelInt* destination, QelSizeT capacity,
                       QelSizeT* needed) {
  const bool terminated = end == SourceEnd::Terminator;
  const QelSizeT room = capacity > 0 ? capacity - 1 : 0;
  QelSizeT remaining = length;
  QelSizeT count = 0;
  while (terminated || remaining > 0) {
    const SourceUnit* start = source;
    QelInt codePoint;
    if (!Decode(&source, remaining, &codePoint)) {
      return false;
    }
    if (count < room) {
      destination[count] = codePoint;
    }
    if (terminated) {
      if (codePoint == 0) {
        break;
      }
    } else {
      remaining -= static_cast<QelSizeT>(source - start);
    }
    ++count;
  }
  if (capacity > 0 && count >= room) {
    destination[room] = 0;
  }
  if (needed != nullptr) {
    *needed = count;
  }
  return true;
}

}  // namespace

void QelUtf8PutByte_(char* buffer, QelSizeT capacity, QelSizeT* position, char byte) {
  if (*position < capacity) {
    buffer[*position] = byte;
  }
  ++*position;
}

void QelUtf16PutUnit_(char16_t* buffer, QelSizeT capacity, QelSizeT* position, char16_t unit) {
  if (*position < capacity) {
    buffer[*position] = unit;
  }
  ++*position;
}

QelSizeT QelUtf8EncodeCodePoint(QelInt codePoint, char* destination, QelSizeT room) {
  if (!IsValidCodePoint(codePoint)) {
    return 0;
  }
  QelSizeT position = 0;
  const auto put = [&](QelInt byte) { QelUtf8PutByte_(destination, room, &position, static_cast<char>(byte)); };
  if (codePoint < 0x80) {
    put(codePoint);
  } else if (codePoint < 0x800) {
    put(0xC0 | codePoint >> 6);
    put(0x80 | (codePoint & 0x3F));
  } else if (codePoint < kFirstSupplementary) {
    put(0xE0 | codePoint >> 12);
    put(0x80 | (codePoint >> 6 & 0x3F));
    put(0x80 | (codePoint & 0x3F));
  } else {
    put(0xF0 | codePoint >> 18);
    put(0x80 | (codePoint >> 12 & 0x3F));
    put(0x80 | (codePoint >> 6 & 0x3F));
    put(0x80 | (codePoint & 0x3F));
  }
  return position;
}

QelSizeT QelUtf16EncodeCodePoint(QelInt codePoint, char16_t* destination, QelSizeT room) {
  if (!IsValidCodePoint(codePoint)) {
    return 0;
  }
  QelSizeT position = 0;
  if (codePoint < kFirstSupplementary) {
    QelUtf16PutUnit_(destination, room, &position, static_cast<char16_t>(codePoint));
    return position;
  }
  const QelInt offset = codePoint - kFirstSupplementary;
  QelUtf16PutUnit_(destination, room, &position, static_cast<char16_t>(kSurrogateFirst + (offset >> 10)));
  QelUtf16PutUnit_(destination, room, &position, static_cast<char16_t>(kLowSurrogateFirst + (offset & 0x3FF)));
  return position;
}

QelBool QelUtf8DecodeCodePoint(const char** cursor, QelSizeT available, QelInt* codePoint) {
  if (available == 0) {
    return false;
  }
  const auto* bytes = reinterpret_cast<const unsigned char*>(*cursor);
  const Utf8Lead lead = ClassifyUtf8Lead(bytes[0]);
  if (lead.length == 0 || lead.length > available) {
    return false;
  }
  QelInt value = lead.bits;
  for (QelSizeT k = 1; k < lead.length; ++k) {
    const unsigned char min = k == 1 ? lead.secondMin : 0x80;
    const unsigned char max = k == 1 ? lead.secondMax : 0xBF;
    if (bytes[k] < min || bytes[k] > max) {
      return false;
    }
    value = value << 6 | (bytes[k] & 0x3F);
  }
  *codePoint = value;
  *cursor += lead.length;
  return true;
}

QelSizeT QelUtf8MeasureSequence(const char* bytes, QelSizeT available, QelBool* wellFormed) {
  const auto* units = reinterpret_cast<const unsigned char*>(bytes);
  const Utf8Lead lead = ClassifyUtf8Lead(units[0]);
  if (lead.length == 0) {
    *wellFormed = false;
    return 1;
  }
  QelSizeT k = 1;
  for (; k < lead.length && k < available; ++k) {
    const unsigned char min = k == 1 ? lead.secondMin : 0x80;
    const unsigned char max = k == 1 ? lead.secondMax : 0xBF;
    if (units[k] < min || units[k] > max) break;
  }
  *wellFormed = k == lead.length;
  return k;
}

QelBool QelUtf16DecodeCodePoint(const char16_t** cursor, QelSizeT available, QelInt* codePoint) {
  if (available == 0) {
    return false;
  }
  const char16_t* units = *cursor;
  if (IsLowSurrogate(units[0])) {
    return false;
  }
  if (!IsHighSurrogate(units[0])) {
    *codePoint = units[0];
    *cursor += 1;
    return true;
  }
  if (available < 2 || !IsLowSurrogate(units[1])) {
    return false;
  }
  *codePoint = kFirstSupplementary + (units[0] - kSurrogateFirst) * 0x400 + (units[1] - kLowSurrogateFirst);
  *cursor += 2;
  return true;
}

QelBool QelUtf32ToUtf8(const QelInt* source, char* destination, QelSizeT capacity, QelSizeT* needed) {
  return ConvertToVariableWidth<DecodeUtf32, QelUtf8EncodeCodePoint>(source, destination, capacity, needed);
}

QelBool QelUtf16ToUtf8(const char16_t* source, char* destination, QelSizeT capacity, QelSizeT* needed) {
  return ConvertToVariableWidth<QelUtf16DecodeCodePoint, QelUtf8EncodeCodePoint>(source, destination, capacity, needed);
}

QelBool QelUtf8ToUtf16(const char* source, char16_t* destination, QelSizeT capacity, QelSizeT* needed) {
  return ConvertToVariableWidth<QelUtf8DecodeCodePoint, QelUtf16EncodeCodePoint>(source, destination, capacity, needed);
}

QelBool QelUtf32ToUtf16(const QelInt* source, char16_t* destination, QelSizeT capacity, QelSizeT* needed) {
  return ConvertToVariableWidth<DecodeUtf32, QelUtf16EncodeCodePoint>(source, destination, capacity, needed);
}

QelBool QelUtf8ToUtf32(const char* source, QelInt* destination, QelSizeT capacity, QelSizeT* needed) {
  return ConvertToUtf32<QelUtf8DecodeCodePoint>(source, SourceEnd::Terminator, kUnbounded, destination, capacity,
                                                needed);
}

QelBool QelUtf16ToUtf32(const char16_t* source, QelInt* destination, QelSizeT capacity, QelSizeT* needed) {
  return ConvertToUtf32<QelUtf16DecodeCodePoint>(source, SourceEnd::Terminator, kUnbounded, destination, capacity,
                                                 needed);
}

QelBool QelUtf8LenToUtf32(const char* source, QelSizeT length, QelInt* destination, QelSizeT capacity,
                          QelSizeT* needed) {
  return ConvertToUtf32<QelUtf8DecodeCodePoint>(source, SourceEnd::Length, length, destination, capacity, needed);
}

QelBool QelUtf16LenToUtf32(const char16_t* source, QelSizeT length, QelInt* destination, QelSizeT capacity,
                           QelSizeT* needed) {
  return ConvertToUtf32<QelUtf16DecodeCodePoint>(source, SourceEnd::Length, length, destination, capacity, needed);
}
