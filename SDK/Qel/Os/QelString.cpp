#include "QelString.h"

#include "QelCStr.h"
#include "QelUtf.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

const char QelStringEmptyText_[1] = {'\0'};

namespace {

char* EmptyText() { return const_cast<char*>(QelStringEmptyText_); }

bool IsReal(const QelString* s) { return s->buffer != nullptr && s->buffer != QelStringEmptyText_; }

bool PointsInto(const void* p, const char* first, QelSizeT count) {
  auto address = reinterpret_cast<std::uintptr_t>(p);
  auto begin = reinterpret_cast<std::uintptr_t>(first);
  return address >= begin && address < begin + count;
}

void Release(QelString* s) {
  if (IsReal(s)) QelAllocatorDeallocate(s->allocator, s->buffer, s->capacity + 1);
}

void SetLength(QelString* s, QelSizeT length) {
  s->length = length;
  if (IsReal(s)) s->buffer[length] = '\0';
}

// Capacity for a string that must grow to newLength: doubling while the new
// length stays below twice the old capacity, otherwise exactly what is
// needed; never beyond what the allocator allows for one block.
QelSizeT DoubledWithin(QelSizeT size, QelSizeT maximum) {
  QelSizeT doubled;
  return __builtin_mul_overflow(size, 2, &doubled) || doubled > maximum ? maximum : doubled;
}

QelSizeT GrowthCapacity(QelSizeT capacity, QelSizeT newLength, QelSizeT maximum) {
  const bool belowTwice = newLength / 2 < capacity;  // newLength < 2 * capacity, without overflow
  return capacity < newLength && belowTwice ? DoubledWithin(capacity, maximum) : newLength;
}

// A block of capacity + 1 bytes, or null when the size wraps or is refused.
char* AllocateText(QelAllocator* allocator, QelSizeT capacity) {
  QelSizeT bytes;
  if (__builtin_add_overflow(capacity, 1, &bytes)) return nullptr;
  return static_cast<char*>(QelAllocatorAllocate(allocator, bytes));
}

// Replaces [position, position + count) by `added` bytes that `fill` writes.
// The fill runs while the old buffer is still alive, so it may read from it
// when the string reallocates; in place it must not read the content.
template <class Fill>
bool Splice(QelString* s, QelSizeT position, QelSizeT count, QelSizeT added, Fill fill) {
  const QelSizeT length = s->length;
  const QelSizeT tail = length - position - count;
  QelSizeT newLength;
  if (__builtin_add_overflow(length - count, added, &newLength)) return false;
  if (IsReal(s) && newLength <= s->capacity) {
    char* at = s->buffer + position;
    std::memmove(at + added, at + count, tail);
    fill(at);
    SetLength(s, newLength);
    return true;
  }
  if (newLength == 0) {  // only an unset string gets here: it stays unset
    s->buffer = EmptyText();
    s->length = 0;
    return true;
  }
  if (newLength > s->allocator->maxSingleAllocation) return false;
  const QelSizeT capacity = GrowthCapacity(s->capacity, newLength, s->allocator->maxSingleAllocation);
  char* block = AllocateText(s->allocator, capacity);
  if (block == nullptr) return false;
  const char* old = QelStringCStr(s);
  std::memcpy(block, old, position);
  fill(block + position);
  std::memcpy(block + position + added, old + position + count, tail);
  block[newLength] = '\0';
  Release(s);
  s->buffer = block;
  s->capacity = capacity;
  s->length = newLength;
  return true;
}

// In-place replacement whose source lies inside the string's own buffer:
// moves the bytes in an order that keeps the source intact.
void ReplaceAliasedInPlace(QelString* s, QelSizeT position, QelSizeT count, const char* source, QelSizeT added) {
  char* at = s->buffer + position;
  const QelSizeT tail = s->length - position - count;
  if (added <= count) {
    std::memmove(at, source, added);
    std::memmove(at + added, at + count, tail);
  } else {
    std::memmove(at + added, at + count, tail);
    if (source + added <= at + count) {
      std::memmove(at, source, added);  // wholly before the moved tail
    } else if (source >= at + count) {
      std::memcpy(at, source + (added - count), added);  // wholly inside the tail, which moved
    } else {
      const QelSizeT before = static_cast<QelSizeT>(at + count - source);
      std::memmove(at, source, before);
      std::memcpy(at + before, at + added, added - before);
    }
  }
  SetLength(s, s->length - count + added);
}

bool ReplaceBytes(QelString* s, QelSizeT position, QelSizeT count, const char* source, QelSizeT added) {
  if (IsReal(s) && PointsInto(source, s->buffer, s->capacity + 1) && s->length - count + added <= s->capacity) {
    ReplaceAliasedInPlace(s, position, count, source, added);
    return true;
  }
  return Splice(s, position, count, added, [&](char* at) {
    if (added != 0) std::memcpy(at, source, added);
  });
}

bool ReplaceFill(QelString* s, QelSizeT position, QelSizeT count, QelSizeT added, char c) {
  return Splice(s, position, count, added, [&](char* at) { std::memset(at, c, added); });
}

QelSizeT Clip(QelSizeT length, QelSizeT position, QelSizeT count) { return std::min(count, length - position); }

// Formats into a scratch area first: the arguments may point into the string
// itself, which formatting straight into its buffer would overwrite.
bool ReplaceFormatted(QelString* s, QelSizeT position, QelSizeT count, const char* format, va_list arguments) {
  char scratch[512];
  va_list measure;
  va_copy(measure, arguments);
  const int needed = QelVsnprintf(scratch, sizeof scratch, format, measure);
  va_end(measure);
  if (needed < 0) return false;
  const auto added = static_cast<QelSizeT>(needed);
  if (added < sizeof scratch) return ReplaceBytes(s, position, count, scratch, added);
  if (added > s->allocator->maxSingleAllocation) return false;
  char* text = AllocateText(s->allocator, added);
  if (text == nullptr) return false;
  va_list again;
  va_copy(again, arguments);
  QelVsnprintf(text, added + 1, format, again);
  va_end(again);
  const bool done = ReplaceBytes(s, position, count, text, added);
  QelAllocatorDeallocate(s->allocator, text, added + 1);
  return done;
}

template <class Convert>
QelString* AssignConverted(QelString* s, Convert convert) {
  QelSizeT needed = 0;
  const QelSizeT room = IsReal(s) ? s->capacity + 1 : 0;
  if (!convert(room != 0 ? s->buffer : nullptr, room, &needed)) {
    SetLength(s, 0);
    return nullptr;
  }
  if (needed > s->capacity) {
    if (!QelStringReserve(s, needed)) {
      SetLength(s, 0);
      return nullptr;
    }
    convert(s->buffer, s->capacity + 1, &needed);
  }
  SetLength(s, needed);
  return s;
}

template <class Convert>
QelString* AppendConverted(QelString* s, Convert convert) {
  QelSizeT needed = 0;
  const QelSizeT length = s->length;
  const QelSizeT room = IsReal(s) ? s->capacity - length + 1 : 0;
  if (!convert(room != 0 ? s->buffer + length : nullptr, room, &needed)) return nullptr;
  if (needed > s->capacity - length) {
    QelSizeT total;
    if (__builtin_add_overflow(length, needed, &total) || !QelStringReserve(s, total)) {
      SetLength(s, length);
      return nullptr;
    }
    convert(s->buffer + length, s->capacity - length + 1, &needed);
  }
  SetLength(s, length + needed);
  return s;
}

template <class Match>
QelSizeT FindForward(const QelString* s, QelSizeT position, Match match) {
  const char* text = QelStringCStr(s);
  for (QelSizeT i = position; i < s->length; ++i) {
    if (match(text[i])) return i;
  }
  return QEL_STRING_NOT_FOUND;
}

template <class Match>
QelSizeT FindBackward(const QelString* s, QelSizeT position, Match match) {
  if (s->length == 0) return QEL_STRING_NOT_FOUND;
  const char* text = QelStringCStr(s);
  for (QelSizeT i = std::min(position, s->length - 1) + 1; i-- > 0;) {
    if (match(text[i])) return i;
  }
  return QEL_STRING_NOT_FOUND;
}

bool InSet(const char* set, QelSizeT setLength, char c) {
  return setLength != 0 && std::memchr(set, static_cast<unsigned char>(c), setLength) != nullptr;
}

int CompareBytes(const char* a, QelSizeT aLength, const char* b, QelSizeT bLength) {
  const int bytes = QelMemoryCompare(a, b, std::min(aLength, bLength));
  if (bytes != 0) return bytes;
  const auto difference = static_cast<std::int64_t>(aLength - bLength);
  return static_cast<int>(std::clamp<std::int64_t>(difference, INT32_MIN, INT32_MAX));
}

}  // namespace

// ---------------------------------------------------------------- construction

QelString* QelStringConstructDefault(QelString* string, QelAllocator* allocator) {
  string->allocator = allocator;
  string->buffer = nullptr;
  string->length = 0;
  string->capacity = 0;
  return string;
}

QelString* QelStringConstructCStr(QelString* string, const char* text, QelAllocator* allocator) {
  return QelStringConstructCStrLen(string, text, std::strlen(text), allocator);
}

QelString* QelStringConstructCStrLen(QelString* string, const char* bytes, QelSizeT count, QelAllocator* allocator) {
  QelStringConstructDefault(string, allocator);
  if (count == 0) return string;
  char* block = count > allocator->maxSingleAllocation ? nullptr : AllocateText(allocator, count);
  if (block == nullptr) {
    string->allocator = nullptr;
    return nullptr;
  }
  std::memcpy(block, bytes, count);
  block[count] = '\0';
  string->buffer = block;
  string->length = count;
  string->capacity = count;
  return string;
}

QelString* QelStringConstructCopy(QelString* string, const QelString* source) {
  return QelStringConstructCStrLen(string, QelStringCStr(source), source->length, source->allocator);
}

QelString* QelStringConstructSubstring(QelString* string, const QelString* source, QelSizeT position, QelSizeT count,
                                       QelAllocator* allocator) {
  if (position > source->length) {
    QelStringConstructDefault(string, allocator);
    return nullptr;
  }
  return QelStringConstructCStrLen(string, QelStringCStr(source) + position, Clip(source->length, position, count),
                                   allocator);
}

QelString* QelStringConstructRange(QelString* string, const char* first, const char* last, QelAllocator* allocator) {
  return QelStringConstructCStrLen(string, first, static_cast<QelSizeT>(last - first), allocator);
}

QelString* QelStringConstructFormat(QelString* string, QelAllocator* allocator, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  QelString* result = QelStringConstructVFormat(string, format, arguments, allocator);
  va_end(arguments);
  return result;
}

QelString* QelStringConstructVFormat(QelString* string, const char* format, va_list arguments,
                                     QelAllocator* allocator) {
  QelStringConstructDefault(string, allocator);
  va_list measure;
  va_copy(measure, arguments);
  const int needed = QelVsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (needed == 0) return string;
  const auto length = static_cast<QelSizeT>(needed);
  char* block = needed < 0 || length > allocator->maxSingleAllocation ? nullptr : AllocateText(allocator, length);
  if (block == nullptr) {
    string->allocator = nullptr;
    return nullptr;
  }
  va_list again;
  va_copy(again, arguments);
  QelVsnprintf(block, length + 1, format, again);
  va_end(again);
  string->buffer = block;
  string->length = length;
  string->capacity = length;
  return string;
}

QelString* QelStringConstructWCStr(QelString* string, const char16_t* text, QelAllocator* allocator) {
  QelStringConstructDefault(string, allocator);
  return QelStringAssignWCStr(string, text);
}

QelString* QelStringConstructUtf32CStr(QelString* string, const QelInt* text, QelAllocator* allocator) {
  QelStringConstructDefault(string, allocator);
  return QelStringAssignUtf32CStr(string, text);
}

QelString* QelStringConstructFromBuffer(QelString* string, char* buffer, QelSizeT length, QelSizeT bufferSize,
                                        QelAllocator* allocator) {
  QelStringConstructDefault(string, allocator);
  if (bufferSize == 0 || length >= bufferSize) return nullptr;
  if (buffer[length] != '\0') buffer[length] = '\0';
  string->buffer = buffer;
  string->length = length;
  string->capacity = bufferSize - 1;
  return string;
}

void QelStringDestruct(QelString* string) {
  Release(string);
  string->allocator = nullptr;
  string->buffer = nullptr;
  string->length = 0;
  string->capacity = 0;
}

// ------------------------------------------------------------------ assignment

QelString* QelStringAssign(QelString* string, const QelString* source) {
  if (string == source) return string;
  return QelStringAssignCStrLen(string, QelStringCStr(source), source->length);
}

QelString* QelStringAssignCStr(QelString* string, const char* text) {
  return QelStringAssignCStrLen(string, text, std::strlen(text));
}

QelString* QelStringAssignCStrLen(QelString* string, const char* bytes, QelSizeT count) {
  return ReplaceBytes(string, 0, string->length, bytes, count) ? string : nullptr;
}

QelString* QelStringAssignRange(QelString* string, const char* first, const char* last) {
  return QelStringAssignCStrLen(string, first, static_cast<QelSizeT>(last - first));
}

QelString* QelStringAssignChar(QelString* string, char c) { return QelStringAssignCStrLen(string, &c, 1); }

QelString* QelStringAssignSubstring(QelString* string, const QelString* source, QelSizeT position, QelSizeT count) {
  if (position > source->length) return nullptr;
  return QelStringAssignCStrLen(string, QelStringCStr(source) + position, Clip(source->length, position, count));
}

QelString* QelStringAssignWCStr(QelString* string, const char16_t* text) {
  return AssignConverted(string, [text](char* out, QelSizeT room, QelSizeT* needed) {
    return QelUtf16ToUtf8(text, out, room, needed);
  });
}

QelString* QelStringAssignUtf32CStr(QelString* string, const QelInt* text) {
  return AssignConverted(string, [text](char* out, QelSizeT room, QelSizeT* needed) {
    return QelUtf32ToUtf8(text, out, room, needed);
  });
}

QelString* QelStringPrintf(QelString* string, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  QelString* result = QelStringVPrintf(string, format, arguments);
  va_end(arguments);
  return result;
}

QelString* QelStringVPrintf(QelString* string, const char* format, va_list arguments) {
  return ReplaceFormatted(string, 0, string->length, format, arguments) ? string : nullptr;
}

// ------------------------------------------------------------------- appending

QelString* QelStringAppend(QelString* string, const QelString* source) {
  return QelStringAppendCStrLen(string, QelStringCStr(source), source->length);
}

QelString* QelStringAppendCStrLenGrow_(QelString* string, const char* bytes, QelSizeT count) {
  return ReplaceBytes(string, string->length, 0, bytes, count) ? string : nullptr;
}

QelString* QelStringAppendRange(QelString* string, const char* first, const char* last) {
  return QelStringAppendCStrLen(string, first, static_cast<QelSizeT>(last - first));
}

QelString* QelStringAppendN(QelString* string, QelSizeT count, char c) {
  if (count == 0) return string;
  return ReplaceFill(string, string->length, 0, count, c) ? string : nullptr;
}

QelString* QelStringAppendSubstring(QelString* string, const QelString* source, QelSizeT position, QelSizeT count) {
  if (position > source->length) return nullptr;
  return QelStringAppendCStrLen(string, QelStringCStr(source) + position, Clip(source->length, position, count));
}

QelString* QelStringAppendWCStr(QelString* string, const char16_t* text) {
  return AppendConverted(string, [text](char* out, QelSizeT room, QelSizeT* needed) {
    return QelUtf16ToUtf8(text, out, room, needed);
  });
}

QelString* QelStringAppendUtf32CStr(QelString* string, const QelInt* text) {
  return AppendConverted(string, [text](char* out, QelSizeT room, QelSizeT* needed) {
    return QelUtf32ToUtf8(text, out, room, needed);
  });
}

QelString* QelStringAppendPrintf(QelString* string, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  QelString* result = QelStringAppendVPrintf(string, format, arguments);
  va_end(arguments);
  return result;
}

QelString* QelStringAppendVPrintf(QelString* string, const char* format, va_list arguments) {
  return ReplaceFormatted(string, string->length, 0, format, arguments) ? string : nullptr;
}

// ------------------------------------------------------------------- insertion

QelString* QelStringInsert(QelString* string, QelSizeT position, const QelString* source) {
  return QelStringInsertCStrLen(string, position, QelStringCStr(source), source->length);
}

QelString* QelStringInsertCStr(QelString* string, QelSizeT position, const char* text) {
  return QelStringInsertCStrLen(string, position, text, std::strlen(text));
}

QelString* QelStringInsertCStrLen(QelString* string, QelSizeT position, const char* bytes, QelSizeT count) {
  return QelStringReplaceCStrLen(string, position, 0, bytes, count);
}

QelString* QelStringInsertChar(QelString* string, QelSizeT position, char c) {
  return QelStringReplaceCStrLen(string, position, 0, &c, 1);
}

QelString* QelStringInsertSubstring(QelString* string, QelSizeT position, const QelString* source,
                                    QelSizeT sourcePosition, QelSizeT count) {
  return QelStringReplaceSubstring(string, position, 0, source, sourcePosition, count);
}

QelString* QelStringInsertPrintf(QelString* string, QelSizeT position, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  QelString* result = QelStringInsertVPrintf(string, position, format, arguments);
  va_end(arguments);
  return result;
}

QelString* QelStringInsertVPrintf(QelString* string, QelSizeT position, const char* format, va_list arguments) {
  return QelStringReplaceVPrintf(string, position, 0, format, arguments);
}

char* QelStringInsertCharAt(QelString* string, char* at, const char* c) {
  const auto offset = static_cast<QelSizeT>(at - QelStringCStr(string));
  if (!ReplaceBytes(string, offset, 0, c, 1)) return nullptr;
  return string->buffer + offset;
}

QelBool QelStringInsertRangeAt(QelString* string, char* at, const char* first, const char* last) {
  const auto offset = static_cast<QelSizeT>(at - QelStringCStr(string));
  return ReplaceBytes(string, offset, 0, first, static_cast<QelSizeT>(last - first));
}

// ----------------------------------------------------------------- replacement

QelString* QelStringReplace(QelString* string, QelSizeT position, QelSizeT count, const QelString* source) {
  return QelStringReplaceCStrLen(string, position, count, QelStringCStr(source), source->length);
}

QelString* QelStringReplaceCStr(QelString* string, QelSizeT position, QelSizeT count, const char* text) {
  return QelStringReplaceCStrLen(string, position, count, text, std::strlen(text));
}

QelString* QelStringReplaceCStrLen(QelString* string, QelSizeT position, QelSizeT count, const char* bytes,
                                   QelSizeT byteCount) {
  if (position > string->length) return nullptr;
  return ReplaceBytes(string, position, Clip(string->length, position, count), bytes, byteCount) ? string : nullptr;
}

QelString* QelStringReplaceChar(QelString* string, QelSizeT position, QelSizeT count, char c) {
  return QelStringReplaceCStrLen(string, position, count, &c, 1);
}

QelString* QelStringReplaceSubstring(QelString* string, QelSizeT position, QelSizeT count, const QelString* source,
                                     QelSizeT sourcePosition, QelSizeT sourceCount) {
  if (sourcePosition > source->length) return nullptr;
  return QelStringReplaceCStrLen(string, position, count, QelStringCStr(source) + sourcePosition,
                                 Clip(source->length, sourcePosition, sourceCount));
}

QelString* QelStringReplacePrintf(QelString* string, QelSizeT position, QelSizeT count, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  QelString* result = QelStringReplaceVPrintf(string, position, count, format, arguments);
  va_end(arguments);
  return result;
}

QelString* QelStringReplaceVPrintf(QelString* string, QelSizeT position, QelSizeT count, const char* format,
                                   va_list arguments) {
  if (position > string->length) return nullptr;
  return ReplaceFormatted(string, position, Clip(string->length, position, count), format, arguments) ? string
                                                                                                   : nullptr;
}

QelString* QelStringReplaceRange(QelString* string, char* first, char* last, const char* newFirst,
                                 const char* newLast) {
  const char* text = QelStringCStr(string);
  return ReplaceBytes(string, static_cast<QelSizeT>(first - text), static_cast<QelSizeT>(last - first), newFirst,
                      static_cast<QelSizeT>(newLast - newFirst))
             ? string
             : nullptr;
}

// --------------------------------------------------------------------- erasing

QelString* QelStringErase(QelString* string, QelSizeT position, QelSizeT count) {
  if (position > string->length) return nullptr;
  count = Clip(string->length, position, count);
  if (count == 0) return string;
  char* at = string->buffer + position;
  std::memmove(at, at + count, string->length - position - count);
  SetLength(string, string->length - count);
  return string;
}

char* QelStringEraseAt(QelString* string, char* at) {
  QelStringErase(string, static_cast<QelSizeT>(at - QelStringCStr(string)), 1);
  return at;
}

char* QelStringEraseRange(QelString* string, char* first, char* last) {
  const char* text = QelStringCStr(string);
  QelStringErase(string, static_cast<QelSizeT>(first - text), static_cast<QelSizeT>(last - first));
  return first;
}

void QelStringClear(QelString* string) { SetLength(string, 0); }

// ------------------------------------------------------------ size and storage

QelBool QelStringReserve(QelString* string, QelSizeT count) {
  QelSizeT target = std::max(count, string->length);
  if (target == 0) {
    Release(string);
    string->buffer = nullptr;
    string->capacity = 0;
    return true;
  }
  const QelSizeT maximum = string->allocator->maxSingleAllocation;
  if (target > maximum) return false;
  if (target > string->length && target / 2 < string->length) target = DoubledWithin(string->length, maximum);
  char* block = AllocateText(string->allocator, target);
  if (block == nullptr) return false;
  std::memcpy(block, QelStringCStr(string), string->length + 1);
  Release(string);
  string->buffer = block;
  string->capacity = target;
  return true;
}

QelBool QelStringResize(QelString* string, QelSizeT length, const char* fill) {
  if (length <= string->length) {
    SetLength(string, length);
    return true;
  }
  const char c = *fill;  // the fill byte may live in the string itself
  return ReplaceFill(string, string->length, 0, length - string->length, c);
}

QelString* QelStringIncreaseLength(QelString* string, QelSizeT count) {
  if (count > string->capacity - string->length) return nullptr;
  SetLength(string, string->length + count);
  return string;
}

QelString* QelStringSetLength(QelString* string, QelSizeT length) {
  if (length > string->capacity) return nullptr;
  SetLength(string, length);
  return string;
}

QelBool QelStringSwap(QelString* string, QelString* other) {
  std::swap(*string, *other);
  return true;
}

// ------------------------------------------------------ comparison and hashing

QelBool QelStringEqual(const QelString* string, const QelString* other) {
  return QelStringEqualCStrLen(string, QelStringCStr(other), other->length);
}

QelBool QelStringEqualCStr(const QelString* string, const char* text) {
  return QelStringEqualCStrLen(string, text, std::strlen(text));
}

QelBool QelStringEqualCStrLen(const QelString* string, const char* bytes, QelSizeT count) {
  return string->length == count && std::memcmp(QelStringCStr(string), bytes, count) == 0;
}

int QelStringCompare(const QelString* string, const QelString* other) {
  return CompareBytes(QelStringCStr(string), string->length, QelStringCStr(other), other->length);
}

int QelStringCompareCStr(const QelString* string, const char* text) {
  return CompareBytes(QelStringCStr(string), string->length, text, std::strlen(text));
}

int QelStringCompareCStrLen(const QelString* string, const char* bytes, QelSizeT count) {
  return CompareBytes(QelStringCStr(string), string->length, bytes, count);
}

QelUint QelStringHash(const QelString* string) {
  // h = h * 33 + c over signed bytes, eight bytes per step so that the
  // multiplications do not wait for each other.
  constexpr QelUint p1 = 33, p2 = p1 * 33, p3 = p2 * 33, p4 = p3 * 33, p5 = p4 * 33, p6 = p5 * 33, p7 = p6 * 33,
                    p8 = p7 * 33;
  const char* text = QelStringCStr(string);
  auto byte = [text](QelSizeT i) { return static_cast<QelUint>(static_cast<int>(static_cast<signed char>(text[i]))); };
  QelUint hash = 0;
  QelSizeT i = 0;
  for (; i + 8 <= string->length; i += 8) {
    hash = hash * p8 + byte(i) * p7 + byte(i + 1) * p6 + byte(i + 2) * p5 + byte(i + 3) * p4 + byte(i + 4) * p3 +
           byte(i + 5) * p2 + byte(i + 6) * p1 + byte(i + 7);
  }
  for (; i < string->length; ++i) hash = hash * 33 + byte(i);
  return hash;
}

// ------------------------------------------------------------------- searching

QelSizeT QelStringFindChar(const QelString* string, QelSizeT position, char c) {
  if (position >= string->length) return QEL_STRING_NOT_FOUND;
  const char* text = QelStringCStr(string);
  const void* found = std::memchr(text + position, static_cast<unsigned char>(c), string->length - position);
  return found != nullptr ? static_cast<QelSizeT>(static_cast<const char*>(found) - text) : QEL_STRING_NOT_FOUND;
}

QelSizeT QelStringFindFirstNotChar(const QelString* string, QelSizeT position, char c) {
  return FindForward(string, position, [c](char x) { return x != c; });
}

QelSizeT QelStringFindFirstOfChars(const QelString* string, QelSizeT position, const char* set, QelSizeT setLength) {
  return FindForward(string, position, [=](char x) { return InSet(set, setLength, x); });
}

QelSizeT QelStringFindFirstOf(const QelString* string, QelSizeT position, const QelString* set) {
  return QelStringFindFirstOfChars(string, position, QelStringCStr(set), set->length);
}

QelSizeT QelStringFindFirstNotOfChars(const QelString* string, QelSizeT position, const char* set,
                                      QelSizeT setLength) {
  return FindForward(string, position, [=](char x) { return !InSet(set, setLength, x); });
}

QelSizeT QelStringFindFirstNotOf(const QelString* string, QelSizeT position, const QelString* set) {
  return QelStringFindFirstNotOfChars(string, position, QelStringCStr(set), set->length);
}

QelSizeT QelStringFindLastChar(const QelString* string, QelSizeT position, char c) {
  return FindBackward(string, position, [c](char x) { return x == c; });
}

QelSizeT QelStringFindLastNotChar(const QelString* string, QelSizeT position, char c) {
  return FindBackward(string, position, [c](char x) { return x != c; });
}

QelSizeT QelStringFindLastOfChars(const QelString* string, QelSizeT position, const char* set, QelSizeT setLength) {
  return FindBackward(string, position, [=](char x) { return InSet(set, setLength, x); });
}

QelSizeT QelStringFindLastNotOfChars(const QelString* string, QelSizeT position, const char* set,
                                     QelSizeT setLength) {
  return FindBackward(string, position, [=](char x) { return !InSet(set, setLength, x); });
}

QelSizeT QelStringFind(const QelString* string, const QelString* needle) {
  return QelStringFindCStrLen(string, QelStringCStr(needle), needle->length);
}

QelSizeT QelStringFindCStr(const QelString* string, const char* needle) {
  return QelStringFindCStrLen(string, needle, std::strlen(needle));
}

QelSizeT QelStringFindCStrLen(const QelString* string, const char* needle, QelSizeT needleLength) {
  if (!IsReal(string)) return QEL_STRING_NOT_FOUND;
  const void* found = QelMemoryFind(string->buffer, string->length, needle, needleLength);
  return found != nullptr ? static_cast<QelSizeT>(static_cast<const char*>(found) - string->buffer)
                          : QEL_STRING_NOT_FOUND;
}

// ------------------------------------------------------- access and conversion

const char* QelStringCStrAt(const QelString* string, QelSizeT position) {
  if (position > string->length) return nullptr;
  return QelStringCStr(string) + position;
}

QelBool QelStringGetWCStr(const QelString* string, char16_t* destination, QelSizeT size, QelSizeT* needed) {
  return QelUtf8ToUtf16(QelStringCStr(string), destination, size, needed);
}
