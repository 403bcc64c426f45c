#include "Os/QelString.h"

#include "Os/QelCStr.h"
#include "Os/QelTextT.h"
#include "Os/QelUtf.h"

#include <cstring>

const char QelStringEmptyText_[1] = {'\0'};

namespace {

using Ops = qel::TextOps<QelString, char, QelStringEmptyText_>;

QelSizeT Length(const char* first, const char* last) { return static_cast<QelSizeT>(last - first); }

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
  if (added < sizeof scratch) return Ops::ReplaceUnits(s, position, count, scratch, added);
  if (added > s->allocator->maxSingleAllocation) return false;
  char* text = Ops::AllocateText(s->allocator, added);
  if (text == nullptr) return false;
  va_list again;
  va_copy(again, arguments);
  QelVsnprintf(text, added + 1, format, again);
  va_end(again);
  const bool done = Ops::ReplaceUnits(s, position, count, text, added);
  Ops::FreeText(s->allocator, text, added);
  return done;
}

QelString* FromUtf16(QelString* s, const char16_t* text) {
  return Ops::AssignConverted(
      s, [text](char* out, QelSizeT room, QelSizeT* needed) { return QelUtf16ToUtf8(text, out, room, needed); });
}

QelString* FromUtf32(QelString* s, const QelInt* text) {
  return Ops::AssignConverted(
      s, [text](char* out, QelSizeT room, QelSizeT* needed) { return QelUtf32ToUtf8(text, out, room, needed); });
}

}  // namespace

// ---------------------------------------------------------------- construction

QelString* QelStringConstructDefault(QelString* string, QelAllocator* allocator) {
  return Ops::ConstructDefault(string, allocator);
}

QelString* QelStringConstructCStr(QelString* string, const char* text, QelAllocator* allocator) {
  return Ops::ConstructUnits(string, text, std::strlen(text), allocator);
}

QelString* QelStringConstructCStrLen(QelString* string, const char* bytes, QelSizeT count, QelAllocator* allocator) {
  return Ops::ConstructUnits(string, bytes, count, allocator);
}

QelString* QelStringConstructCopy(QelString* string, const QelString* source) {
  return Ops::ConstructUnits(string, QelStringCStr(source), source->length, source->allocator);
}

QelString* QelStringConstructSubstring(QelString* string, const QelString* source, QelSizeT position, QelSizeT count,
                                       QelAllocator* allocator) {
  return Ops::ConstructSubstring(string, source, position, count, allocator);
}

QelString* QelStringConstructRange(QelString* string, const char* first, const char* last, QelAllocator* allocator) {
  return Ops::ConstructUnits(string, first, Length(first, last), allocator);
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
  Ops::ConstructDefault(string, allocator);
  va_list measure;
  va_copy(measure, arguments);
  const int needed = QelVsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (needed == 0) return string;
  const auto length = static_cast<QelSizeT>(needed);
  char* block = needed < 0 || length > allocator->maxSingleAllocation ? nullptr : Ops::AllocateText(allocator, length);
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
  Ops::ConstructDefault(string, allocator);
  return FromUtf16(string, text);
}

QelString* QelStringConstructUtf32CStr(QelString* string, const QelInt* text, QelAllocator* allocator) {
  Ops::ConstructDefault(string, allocator);
  return FromUtf32(string, text);
}

QelString* QelStringConstructFromBuffer(QelString* string, char* buffer, QelSizeT length, QelSizeT bufferSize,
                                        QelAllocator* allocator) {
  return Ops::ConstructFromBuffer(string, buffer, length, bufferSize, allocator);
}

void QelStringDestruct(QelString* string) { Ops::Destruct(string); }

// ------------------------------------------------------------------ assignment

QelString* QelStringAssign(QelString* string, const QelString* source) {
  if (string == source) return string;
  return Ops::Assign(string, QelStringCStr(source), source->length);
}

QelString* QelStringAssignCStr(QelString* string, const char* text) {
  return Ops::Assign(string, text, std::strlen(text));
}

QelString* QelStringAssignCStrLen(QelString* string, const char* bytes, QelSizeT count) {
  return Ops::Assign(string, bytes, count);
}

QelString* QelStringAssignRange(QelString* string, const char* first, const char* last) {
  return Ops::Assign(string, first, Length(first, last));
}

QelString* QelStringAssignChar(QelString* string, char c) { return Ops::ReplaceWithUnit(string, 0, string->length, c); }

QelString* QelStringAssignSubstring(QelString* string, const QelString* source, QelSizeT position, QelSizeT count) {
  if (position > source->length) return nullptr;
  return Ops::Assign(string, QelStringCStr(source) + position, Ops::Clip(source->length, position, count));
}

QelString* QelStringAssignWCStr(QelString* string, const char16_t* text) { return FromUtf16(string, text); }

QelString* QelStringAssignUtf32CStr(QelString* string, const QelInt* text) { return FromUtf32(string, text); }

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
  return Ops::Append(string, bytes, count);
}

QelString* QelStringAppendRange(QelString* string, const char* first, const char* last) {
  return QelStringAppendCStrLen(string, first, Length(first, last));
}

QelString* QelStringAppendN(QelString* string, QelSizeT count, char c) { return Ops::AppendFill(string, count, c); }

QelString* QelStringAppendSubstring(QelString* string, const QelString* source, QelSizeT position, QelSizeT count) {
  if (position > source->length) return nullptr;
  return QelStringAppendCStrLen(string, QelStringCStr(source) + position, Ops::Clip(source->length, position, count));
}

QelString* QelStringAppendWCStr(QelString* string, const char16_t* text) {
  return Ops::AppendConverted(
      string, [text](char* out, QelSizeT room, QelSizeT* needed) { return QelUtf16ToUtf8(text, out, room, needed); });
}

QelString* QelStringAppendUtf32CStr(QelString* string, const QelInt* text) {
  return Ops::AppendConverted(
      string, [text](char* out, QelSizeT room, QelSizeT* needed) { return QelUtf32ToUtf8(text, out, room, needed); });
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
  return Ops::ReplaceAt(string, position, 0, QelStringCStr(source), source->length);
}

QelString* QelStringInsertCStr(QelString* string, QelSizeT position, const char* text) {
  return Ops::ReplaceAt(string, position, 0, text, std::strlen(text));
}

QelString* QelStringInsertCStrLen(QelString* string, QelSizeT position, const char* bytes, QelSizeT count) {
  return Ops::ReplaceAt(string, position, 0, bytes, count);
}

QelString* QelStringInsertChar(QelString* string, QelSizeT position, char c) {
  return Ops::ReplaceWithUnit(string, position, 0, c);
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

char* QelStringInsertCharAt(QelString* string, char* at, const char* c) { return Ops::InsertAt(string, at, c); }

QelBool QelStringInsertRangeAt(QelString* string, char* at, const char* first, const char* last) {
  return Ops::ReplaceUnits(string, Ops::OffsetOf(string, at), 0, first, Length(first, last));
}

// ----------------------------------------------------------------- replacement

QelString* QelStringReplace(QelString* string, QelSizeT position, QelSizeT count, const QelString* source) {
  return Ops::ReplaceAt(string, position, count, QelStringCStr(source), source->length);
}

QelString* QelStringReplaceCStr(QelString* string, QelSizeT position, QelSizeT count, const char* text) {
  return Ops::ReplaceAt(string, position, count, text, std::strlen(text));
}

QelString* QelStringReplaceCStrLen(QelString* string, QelSizeT position, QelSizeT count, const char* bytes,
                                   QelSizeT byteCount) {
  return Ops::ReplaceAt(string, position, count, bytes, byteCount);
}

QelString* QelStringReplaceChar(QelString* string, QelSizeT position, QelSizeT count, char c) {
  return Ops::ReplaceWithUnit(string, position, count, c);
}

QelString* QelStringReplaceSubstring(QelString* string, QelSizeT position, QelSizeT count, const QelString* source,
                                     QelSizeT sourcePosition, QelSizeT sourceCount) {
  if (sourcePosition > source->length) return nullptr;
  return Ops::ReplaceAt(string, position, count, QelStringCStr(source) + sourcePosition,
                        Ops::Clip(source->length, sourcePosition, sourceCount));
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
  return ReplaceFormatted(string, position, Ops::Clip(string->length, position, count), format, arguments) ? string
                                                                                                           : nullptr;
}

QelString* QelStringReplaceRange(QelString* string, char* first, char* last, const char* newFirst,
                                 const char* newLast) {
  return Ops::ReplaceRange(string, first, last, newFirst, newLast);
}

// --------------------------------------------------------------------- erasing

QelString* QelStringErase(QelString* string, QelSizeT position, QelSizeT count) {
  return Ops::Erase(string, position, count);
}

char* QelStringEraseAt(QelString* string, char* at) { return Ops::EraseAt(string, at); }

char* QelStringEraseRange(QelString* string, char* first, char* last) { return Ops::EraseRange(string, first, last); }

void QelStringClear(QelString* string) { Ops::SetLength(string, 0); }

// ------------------------------------------------------------ size and storage

QelBool QelStringReserve(QelString* string, QelSizeT count) { return Ops::Reserve(string, count); }

QelBool QelStringResize(QelString* string, QelSizeT length, const char* fill) {
  return Ops::Resize(string, length, fill);
}

QelString* QelStringIncreaseLength(QelString* string, QelSizeT count) { return Ops::IncreaseLength(string, count); }

QelString* QelStringSetLength(QelString* string, QelSizeT length) { return Ops::SetLengthWithin(string, length); }

QelBool QelStringSwap(QelString* string, QelString* other) {
  std::swap(*string, *other);
  return true;
}

// ------------------------------------------------------ comparison and hashing

QelBool QelStringEqual(const QelString* string, const QelString* other) {
  return Ops::Equal(string, QelStringCStr(other), other->length);
}

QelBool QelStringEqualCStr(const QelString* string, const char* text) {
  return Ops::Equal(string, text, std::strlen(text));
}

QelBool QelStringEqualCStrLen(const QelString* string, const char* bytes, QelSizeT count) {
  return Ops::Equal(string, bytes, count);
}

int QelStringCompare(const QelString* string, const QelString* other) {
  return Ops::Compare(QelStringCStr(string), string->length, QelStringCStr(other), other->length);
}

int QelStringCompareCStr(const QelString* string, const char* text) {
  return Ops::Compare(QelStringCStr(string), string->length, text, std::strlen(text));
}

int QelStringCompareCStrLen(const QelString* string, const char* bytes, QelSizeT count) {
  return Ops::Compare(QelStringCStr(string), string->length, bytes, count);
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
  return Ops::FindForward(string, position, [c](char x) { return x != c; });
}

QelSizeT QelStringFindFirstOfChars(const QelString* string, QelSizeT position, const char* set, QelSizeT setLength) {
  return Ops::FindForward(string, position, [=](char x) { return Ops::InSet(set, setLength, x); });
}

QelSizeT QelStringFindFirstOf(const QelString* string, QelSizeT position, const QelString* set) {
  return QelStringFindFirstOfChars(string, position, QelStringCStr(set), set->length);
}

QelSizeT QelStringFindFirstNotOfChars(const QelString* string, QelSizeT position, const char* set, QelSizeT setLength) {
  return Ops::FindForward(string, position, [=](char x) { return !Ops::InSet(set, setLength, x); });
}

QelSizeT QelStringFindFirstNotOf(const QelString* string, QelSizeT position, const QelString* set) {
  return QelStringFindFirstNotOfChars(string, position, QelStringCStr(set), set->length);
}

QelSizeT QelStringFindLastChar(const QelString* string, QelSizeT position, char c) {
  return Ops::FindBackward(string, position, [c](char x) { return x == c; });
}

QelSizeT QelStringFindLastNotChar(const QelString* string, QelSizeT position, char c) {
  return Ops::FindBackward(string, position, [c](char x) { return x != c; });
}

QelSizeT QelStringFindLastOfChars(const QelString* string, QelSizeT position, const char* set, QelSizeT setLength) {
  return Ops::FindBackward(string, position, [=](char x) { return Ops::InSet(set, setLength, x); });
}

QelSizeT QelStringFindLastNotOfChars(const QelString* string, QelSizeT position, const char* set, QelSizeT setLength) {
  return Ops::FindBackward(string, position, [=](char x) { return !Ops::InSet(set, setLength, x); });
}

QelSizeT QelStringFind(const QelString* string, const QelString* needle) {
  return QelStringFindCStrLen(string, QelStringCStr(needle), needle->length);
}

QelSizeT QelStringFindCStr(const QelString* string, const char* needle) {
  return QelStringFindCStrLen(string, needle, std::strlen(needle));
}

QelSizeT QelStringFindCStrLen(const QelString* string, const char* needle, QelSizeT needleLength) {
  if (!Ops::IsReal(string)) return QEL_STRING_NOT_FOUND;
  const void* found = QelMemoryFind(string->buffer, string->length, needle, needleLength);
  return found != nullptr ? static_cast<QelSizeT>(static_cast<const char*>(found) - string->buffer)
                          : QEL_STRING_NOT_FOUND;
}

// ------------------------------------------------------- access and conversion

const char* QelStringCStrAt(const QelString* string, QelSizeT position) { return Ops::At(string, position); }

QelBool QelStringGetWCStr(const QelString* string, char16_t* destination, QelSizeT size, QelSizeT* needed) {
  return QelUtf8ToUtf16(QelStringCStr(string), destination, size, needed);
}
