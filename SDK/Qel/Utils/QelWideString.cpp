#include "Utils/QelWideString.h"

#include "Os/QelTextT.h"
#include "Os/QelUtf.h"

#include <utility>

const QelInt QelWideStringEmptyText_[1] = {0};

namespace {

using Ops = qel::TextOps<QelWideString, QelInt, QelWideStringEmptyText_>;

const QelInt* Units(const QelWideString* s) { return Ops::Data(s); }
QelSizeT Length(const QelInt* first, const QelInt* last) { return static_cast<QelSizeT>(last - first); }

template <class Convert>
QelWideString* ConstructConverted(QelWideString* s, QelAllocator* allocator, Convert convert) {
  Ops::ConstructDefault(s, allocator);
  return Ops::AssignConverted(s, convert);
}

auto FromUtf8(const char* text) {
  return [text](QelInt* out, QelSizeT room, QelSizeT* needed) { return QelUtf8ToUtf32(text, out, room, needed); };
}

auto FromUtf8Bytes(const char* bytes, QelSizeT count) {
  return
      [=](QelInt* out, QelSizeT room, QelSizeT* needed) { return QelUtf8LenToUtf32(bytes, count, out, room, needed); };
}

auto FromUtf16(const char16_t* text) {
  return [text](QelInt* out, QelSizeT room, QelSizeT* needed) { return QelUtf16ToUtf32(text, out, room, needed); };
}

}  // namespace

// ---------------------------------------------------------------- construction

QelWideString* QelWideStringConstructDefault(QelWideString* string, QelAllocator* allocator) {
  return Ops::ConstructDefault(string, allocator);
}

QelWideString* QelWideStringConstructCopy(QelWideString* string, const QelWideString* source) {
  return Ops::ConstructUnits(string, Units(source), source->length, source->allocator);
}

QelWideString* QelWideStringConstructUtf32CStr(QelWideString* string, const QelInt* text, QelAllocator* allocator) {
  return Ops::ConstructUnits(string, text, QelUtf32CStrLength(text), allocator);
}

QelWideString* QelWideStringConstructUtf32CStrLen(QelWideString* string, const QelInt* units, QelSizeT count,
                                                  QelAllocator* allocator) {
  return Ops::ConstructUnits(string, units, count, allocator);
}

QelWideString* QelWideStringConstructSubstring(QelWideString* string, const QelWideString* source, QelSizeT position,
                                               QelSizeT count, QelAllocator* allocator) {
  return Ops::ConstructSubstring(string, source, position, count, allocator);
}

QelWideString* QelWideStringConstructRange(QelWideString* string, const QelInt* first, const QelInt* last,
                                           QelAllocator* allocator) {
  return Ops::ConstructUnits(string, first, Length(first, last), allocator);
}

QelWideString* QelWideStringConstructFromBuffer(QelWideString* string, QelInt* buffer, QelSizeT length,
                                                QelSizeT bufferSize, QelAllocator* allocator) {
  return Ops::ConstructFromBuffer(string, buffer, length, bufferSize, allocator);
}

QelWideString* QelWideStringConstructCStr(QelWideString* string, const char* text, QelAllocator* allocator) {
  return ConstructConverted(string, allocator, FromUtf8(text));
}

QelWideString* QelWideStringConstructCStrLen(QelWideString* string, const char* bytes, QelSizeT count,
                                             QelAllocator* allocator) {
  return ConstructConverted(string, allocator, FromUtf8Bytes(bytes, count));
}

QelWideString* QelWideStringConstructWCStr(QelWideString* string, const char16_t* text, QelAllocator* allocator) {
  return ConstructConverted(string, allocator, FromUtf16(text));
}

void QelWideStringDestruct(QelWideString* string) { Ops::Destruct(string); }

// ------------------------------------------------------------------ assignment

QelWideString* QelWideStringAssign(QelWideString* string, const QelWideString* source) {
  if (string == source) return string;
  return Ops::Assign(string, Units(source), source->length);
}

QelWideString* QelWideStringAssignChar(QelWideString* string, QelInt c) {
  return Ops::ReplaceWithUnit(string, 0, string->length, c);
}

QelWideString* QelWideStringAssignSubstring(QelWideString* string, const QelWideString* source, QelSizeT position,
                                            QelSizeT count) {
  if (position > source->length) return nullptr;
  return Ops::Assign(string, Units(source) + position, Ops::Clip(source->length, position, count));
}

QelWideString* QelWideStringAssignUtf32CStr(QelWideString* string, const QelInt* text) {
  return Ops::Assign(string, text, QelUtf32CStrLength(text));
}

QelWideString* QelWideStringAssignUtf32CStrLen(QelWideString* string, const QelInt* units, QelSizeT count) {
  return Ops::Assign(string, units, count);
}

QelWideString* QelWideStringAssignRange(QelWideString* string, const QelInt* first, const QelInt* last) {
  return Ops::Assign(string, first, Length(first, last));
}

QelWideString* QelWideStringAssignCStr(QelWideString* string, const char* text) {
  return Ops::AssignConverted(string, FromUtf8(text));
}

QelWideString* QelWideStringAssignCStrLen(QelWideString* string, const char* bytes, QelSizeT count) {
  return Ops::AssignConverted(string, FromUtf8Bytes(bytes, count));
}

QelWideString* QelWideStringAssignWCStr(QelWideString* string, const char16_t* text) {
  return Ops::AssignConverted(string, FromUtf16(text));
}

// ------------------------------------------------------------------- appending

QelWideString* QelWideStringAppend(QelWideString* string, const QelWideString* source) {
  return Ops::Append(string, Units(source), source->length);
}

QelWideString* QelWideStringAppendChar(QelWideString* string, QelInt c) { return Ops::AppendFill(string, 1, c); }

QelWideString* QelWideStringPushBack(QelWideString* string, QelInt c) { return Ops::AppendFill(string, 1, c); }

QelWideString* QelWideStringAppendSubstring(QelWideString* string, const QelWideString* source, QelSizeT position,
                                            QelSizeT count) {
  if (position > source->length) return nullptr;
  return Ops::Append(string, Units(source) + position, Ops::Clip(source->length, position, count));
}

QelWideString* QelWideStringAppendUtf32CStr(QelWideString* string, const QelInt* text) {
  return Ops::Append(string, text, QelUtf32CStrLength(text));
}

QelWideString* QelWideStringAppendUtf32CStrLen(QelWideString* string, const QelInt* units, QelSizeT count) {
  return Ops::Append(string, units, count);
}

QelWideString* QelWideStringAppendN(QelWideString* string, QelSizeT count, QelInt c) {
  return Ops::AppendFill(string, count, c);
}

QelWideString* QelWideStringAppendRange(QelWideString* string, const QelInt* first, const QelInt* last) {
  return Ops::Append(string, first, Length(first, last));
}

// ------------------------------------------------------------------- insertion

QelInt* QelWideStringInsertCharAt(QelWideString* string, QelInt* at, const QelInt* c) {
  return Ops::InsertAt(string, at, c);
}

QelBool QelWideStringInsertRangeAt(QelWideString* string, QelInt* at, const QelInt* first, const QelInt* last) {
  return Ops::ReplaceUnits(string, Ops::OffsetOf(string, at), 0, first, Length(first, last));
}

QelWideString* QelWideStringInsert(QelWideString* string, QelSizeT position, const QelWideString* source) {
  return Ops::ReplaceAt(string, position, 0, Units(source), source->length);
}

QelWideString* QelWideStringInsertChar(QelWideString* string, QelSizeT position, QelInt c) {
  return Ops::ReplaceWithUnit(string, position, 0, c);
}

QelWideString* QelWideStringInsertSubstring(QelWideString* string, QelSizeT position, const QelWideString* source,
                                            QelSizeT sourcePosition, QelSizeT count) {
  return QelWideStringReplaceSubstring(string, position, 0, source, sourcePosition, count);
}

QelWideString* QelWideStringInsertUtf32CStr(QelWideString* string, QelSizeT position, const QelInt* text) {
  return Ops::ReplaceAt(string, position, 0, text, QelUtf32CStrLength(text));
}

QelWideString* QelWideStringInsertUtf32CStrLen(QelWideString* string, QelSizeT position, const QelInt* units,
                                               QelSizeT count) {
  return Ops::ReplaceAt(string, position, 0, units, count);
}

// ----------------------------------------------------------------- replacement

QelWideString* QelWideStringReplace(QelWideString* string, QelSizeT position, QelSizeT count,
                                    const QelWideString* source) {
  return Ops::ReplaceAt(string, position, count, Units(source), source->length);
}

QelWideString* QelWideStringReplaceChar(QelWideString* string, QelSizeT position, QelSizeT count, QelInt c) {
  return Ops::ReplaceWithUnit(string, position, count, c);
}

QelWideString* QelWideStringReplaceSubstring(QelWideString* string, QelSizeT position, QelSizeT count,
                                             const QelWideString* source, QelSizeT sourcePosition,
                                             QelSizeT sourceCount) {
  if (sourcePosition > source->length) return nullptr;
  return Ops::ReplaceAt(string, position, count, Units(source) + sourcePosition,
                        Ops::Clip(source->length, sourcePosition, sourceCount));
}

QelWideString* QelWideStringReplaceUtf32CStr(QelWideString* string, QelSizeT position, QelSizeT count,
                                             const QelInt* text) {
  return Ops::ReplaceAt(string, position, count, text, QelUtf32CStrLength(text));
}

QelWideString* QelWideStringReplaceUtf32CStrLen(QelWideString* string, QelSizeT position, QelSizeT count,
                                                const QelInt* units, QelSizeT unitCount) {
  return Ops::ReplaceAt(string, position, count, units, unitCount);
}

QelWideString* QelWideStringReplaceRange(QelWideString* string, QelInt* first, QelInt* last, const QelInt* newFirst,
                                         const QelInt* newLast) {
  return Ops::ReplaceRange(string, first, last, newFirst, newLast);
}

// --------------------------------------------------------------------- erasing

QelInt* QelWideStringEraseAt(QelWideString* string, QelInt* at) { return Ops::EraseAt(string, at); }

QelWideString* QelWideStringErase(QelWideString* string, QelSizeT position, QelSizeT count) {
  return Ops::Erase(string, position, count);
}

QelInt* QelWideStringEraseRange(QelWideString* string, QelInt* first, QelInt* last) {
  return Ops::EraseRange(string, first, last);
}

// ------------------------------------------------------------ size and storage

QelBool QelWideStringReserve(QelWideString* string, QelSizeT count) { return Ops::Reserve(string, count); }

QelBool QelWideStringResize(QelWideString* string, QelSizeT length, const QelInt* fill) {
  return Ops::Resize(string, length, fill);
}

QelWideString* QelWideStringIncreaseLength(QelWideString* string, QelSizeT count) {
  return Ops::IncreaseLength(string, count);
}

QelWideString* QelWideStringSetLength(QelWideString* string, QelSizeT length) {
  return Ops::SetLengthWithin(string, length);
}

QelSizeT QelWideStringCapacity(const QelWideString* string) { return string->capacity; }

QelBool QelWideStringSwap(QelWideString* string, QelWideString* other) {
  std::swap(*string, *other);
  return true;
}

// ------------------------------------------------------ comparison and hashing

QelBool QelWideStringEqual(const QelWideString* string, const QelWideString* other) {
  return Ops::Equal(string, Units(other), other->length);
}

QelBool QelWideStringEqualUtf32CStr(const QelWideString* string, const QelInt* text) {
  return Ops::Equal(string, text, QelUtf32CStrLength(text));
}

QelBool QelWideStringEqualUtf32CStrLen(const QelWideString* string, const QelInt* units, QelSizeT count) {
  return Ops::Equal(string, units, count);
}

int QelWideStringCompare(const QelWideString* string, const QelWideString* other) {
  return Ops::Compare(Units(string), string->length, Units(other), other->length);
}

int QelWideStringCompareUtf32CStr(const QelWideString* string, const QelInt* text) {
  return Ops::Compare(Units(string), string->length, text, QelUtf32CStrLength(text));
}

int QelWideStringCompareUtf32CStrLen(const QelWideString* string, const QelInt* units, QelSizeT count) {
  return Ops::Compare(Units(string), string->length, units, count);
}

QelUint QelWideStringHash(const QelWideString* string) {
  const QelInt* units = Units(string);
  QelUint hash = 0;
  for (QelSizeT i = 0; i < string->length; ++i) hash = hash * 33 + static_cast<QelUint>(units[i]);
  return hash;
}

// ------------------------------------------------------------------- searching

QelSizeT QelWideStringFindChar(const QelWideString* string, QelSizeT position, QelInt c) {
  return Ops::FindForward(string, position, [c](QelInt x) { return x == c; });
}

QelSizeT QelWideStringFindFirstNotChar(const QelWideString* string, QelSizeT position, QelInt c) {
  return Ops::FindForward(string, position, [c](QelInt x) { return x != c; });
}

QelSizeT QelWideStringFindFirstOf(const QelWideString* string, QelSizeT position, const QelWideString* set) {
  return QelWideStringFindFirstOfChars(string, position, Units(set), set->length);
}

QelSizeT QelWideStringFindFirstOfChars(const QelWideString* string, QelSizeT position, const QelInt* set,
                                       QelSizeT setLength) {
  return Ops::FindForward(string, position, [=](QelInt x) { return Ops::InSet(set, setLength, x); });
}

QelSizeT QelWideStringFindFirstNotOf(const QelWideString* string, QelSizeT position, const QelWideString* set) {
  return QelWideStringFindFirstNotOfChars(string, position, Units(set), set->length);
}

QelSizeT QelWideStringFindFirstNotOfChars(const QelWideString* string, QelSizeT position, const QelInt* set,
                                          QelSizeT setLength) {
  return Ops::FindForward(string, position, [=](QelInt x) { return !Ops::InSet(set, setLength, x); });
}

QelSizeT QelWideStringFindLastChar(const QelWideString* string, QelSizeT position, QelInt c) {
  return Ops::FindBackward(string, position, [c](QelInt x) { return x == c; });
}

QelSizeT QelWideStringFindLastOfChars(const QelWideString* string, QelSizeT position, const QelInt* set,
                                      QelSizeT setLength) {
  return Ops::FindBackward(string, position, [=](QelInt x) { return Ops::InSet(set, setLength, x); });
}

// ---------------------------------------------------------------------- access

const QelInt* QelWideStringCStrAt(const QelWideString* string, QelSizeT position) { return Ops::At(string, position); }

// ------------------------------------------------------ NUL-terminated texts

QelSizeT QelUtf32CStrLength(const QelInt* text) {
  const QelInt* end = text;
  while (*end != 0) ++end;
  return static_cast<QelSizeT>(end - text);
}

QelSizeT QelUtf32CStrCopyBounded(QelInt* destination, const QelInt* source, QelSizeT capacity) {
  const QelSizeT length = QelUtf32CStrLength(source);
  if (capacity > 0) {
    const QelSizeT copied = length < capacity ? length : capacity - 1;
    for (QelSizeT i = 0; i < copied; ++i) destination[i] = source[i];
    destination[copied] = 0;
  }
  return length;
}

QelSizeT QelUtf32CStrAppendBounded(QelInt* destination, const QelInt* source, QelSizeT capacity) {
  QelSizeT used = 0;
  while (used < capacity && destination[used] != 0) ++used;
  if (used == capacity) return capacity + QelUtf32CStrLength(source);
  return used + QelUtf32CStrCopyBounded(destination + used, source, capacity - used);
}

int QelUtf32CStrCompare(const QelInt* a, const QelInt* b) {
  for (;; ++a, ++b) {
    if (*a != *b) {
      if (*a == 0) return -1;
      if (*b == 0) return 1;
      return *a < *b ? -1 : 1;
    }
    if (*a == 0) return 0;
  }
}
