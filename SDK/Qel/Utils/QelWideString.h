// QelWideString: text held as one 32-bit code point per unit, for code that
// works character by character (address preparation, text tables, glyph-wise
// labels). It is QelString counted in units: the same record, invariants,
// growth rules, operation families and failure results, with positions and
// counts in units and blocks of (units + 1) * 4 bytes. Growth is refused when
// the content's byte size would exceed the allocator's maximum single
// allocation. It has no formatted forms, no substring search and no
// conversion to UTF-16; back to UTF-8 is QelStringAssignUtf32CStr on its
// buffer.
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelString.h"
#include "Types/QelTypes.h"

struct QelWideString {
  QelAllocator* allocator;
  QelInt* buffer;     // capacity + 1 units from the allocator, null, or the shared empty text
  QelSizeT length;    // in units
  QelSizeT capacity;  // in units, excluding the terminator
};

// The shared empty wide text: one read-only 0 unit, never written, never freed.
extern const QelInt QelWideStringEmptyText_[1];

// Construction and destruction. The UTF-8 (CStr, CStrLen) and UTF-16 (WCStr)
// forms accept only well-formed text; otherwise they leave an empty,
// destructible string and return null.
QelWideString* QelWideStringConstructDefault(QelWideString* string, QelAllocator* allocator);
QelWideString* QelWideStringConstructCopy(QelWideString* string, const QelWideString* source);
QelWideString* QelWideStringConstructUtf32CStr(QelWideString* string, const QelInt* text, QelAllocator* allocator);
QelWideString* QelWideStringConstructUtf32CStrLen(QelWideString* string, const QelInt* units, QelSizeT count,
                                                  QelAllocator* allocator);
QelWideString* QelWideStringConstructSubstring(QelWideString* string, const QelWideString* source, QelSizeT position,
                                               QelSizeT count, QelAllocator* allocator);
QelWideString* QelWideStringConstructRange(QelWideString* string, const QelInt* first, const QelInt* last,
                                           QelAllocator* allocator);
// Takes over a block of bufferSize units that the allocator handed out.
QelWideString* QelWideStringConstructFromBuffer(QelWideString* string, QelInt* buffer, QelSizeT length,
                                                QelSizeT bufferSize, QelAllocator* allocator);
QelWideString* QelWideStringConstructCStr(QelWideString* string, const char* text, QelAllocator* allocator);
QelWideString* QelWideStringConstructCStrLen(QelWideString* string, const char* bytes, QelSizeT count,
                                             QelAllocator* allocator);
QelWideString* QelWideStringConstructWCStr(QelWideString* string, const char16_t* text, QelAllocator* allocator);
void QelWideStringDestruct(QelWideString* string);

// Assignment. The source may lie inside the string's own buffer.
QelWideString* QelWideStringAssign(QelWideString* string, const QelWideString* source);
QelWideString* QelWideStringAssignChar(QelWideString* string, QelInt c);
QelWideString* QelWideStringAssignSubstring(QelWideString* string, const QelWideString* source, QelSizeT position,
                                            QelSizeT count);
QelWideString* QelWideStringAssignUtf32CStr(QelWideString* string, const QelInt* text);
QelWideString* QelWideStringAssignUtf32CStrLen(QelWideString* string, const QelInt* units, QelSizeT count);
QelWideString* QelWideStringAssignRange(QelWideString* string, const QelInt* first, const QelInt* last);
QelWideString* QelWideStringAssignCStr(QelWideString* string, const char* text);
QelWideString* QelWideStringAssignCStrLen(QelWideString* string, const char* bytes, QelSizeT count);
QelWideString* QelWideStringAssignWCStr(QelWideString* string, const char16_t* text);

// Appending.
QelWideString* QelWideStringAppend(QelWideString* string, const QelWideString* source);
QelWideString* QelWideStringAppendChar(QelWideString* string, QelInt c);
QelWideString* QelWideStringPushBack(QelWideString* string, QelInt c);
QelWideString* QelWideStringAppendSubstring(QelWideString* string, const QelWideString* source, QelSizeT position,
                                            QelSizeT count);
QelWideString* QelWideStringAppendUtf32CStr(QelWideString* string, const QelInt* text);
QelWideString* QelWideStringAppendUtf32CStrLen(QelWideString* string, const QelInt* units, QelSizeT count);
QelWideString* QelWideStringAppendN(QelWideString* string, QelSizeT count, QelInt c);
QelWideString* QelWideStringAppendRange(QelWideString* string, const QelInt* first, const QelInt* last);

// Insertion. Pointer forms: `at` points into the content (or at its end).
QelInt* QelWideStringInsertCharAt(QelWideString* string, QelInt* at, const QelInt* c);
QelBool QelWideStringInsertRangeAt(QelWideString* string, QelInt* at, const QelInt* first, const QelInt* last);
QelWideString* QelWideStringInsert(QelWideString* string, QelSizeT position, const QelWideString* source);
QelWideString* QelWideStringInsertChar(QelWideString* string, QelSizeT position, QelInt c);
QelWideString* QelWideStringInsertSubstring(QelWideString* string, QelSizeT position, const QelWideString* source,
                                            QelSizeT sourcePosition, QelSizeT count);
QelWideString* QelWideStringInsertUtf32CStr(QelWideString* string, QelSizeT position, const QelInt* text);
QelWideString* QelWideStringInsertUtf32CStrLen(QelWideString* string, QelSizeT position, const QelInt* units,
                                               QelSizeT count);

// Replacement of (position, count).
QelWideString* QelWideStringReplace(QelWideString* string, QelSizeT position, QelSizeT count,
                                    const QelWideString* source);
QelWideString* QelWideStringReplaceChar(QelWideString* string, QelSizeT position, QelSizeT count, QelInt c);
QelWideString* QelWideStringReplaceSubstring(QelWideString* string, QelSizeT position, QelSizeT count,
                                             const QelWideString* source, QelSizeT sourcePosition,
                                             QelSizeT sourceCount);
QelWideString* QelWideStringReplaceUtf32CStr(QelWideString* string, QelSizeT position, QelSizeT count,
                                             const QelInt* text);
QelWideString* QelWideStringReplaceUtf32CStrLen(QelWideString* string, QelSizeT position, QelSizeT count,
                                                const QelInt* units, QelSizeT unitCount);
QelWideString* QelWideStringReplaceRange(QelWideString* string, QelInt* first, QelInt* last, const QelInt* newFirst,
                                         const QelInt* newLast);

// Erasing; never reallocates.
QelInt* QelWideStringEraseAt(QelWideString* string, QelInt* at);
QelWideString* QelWideStringErase(QelWideString* string, QelSizeT position, QelSizeT count);
QelInt* QelWideStringEraseRange(QelWideString* string, QelInt* first, QelInt* last);

// Size and storage.
QelBool QelWideStringReserve(QelWideString* string, QelSizeT count);
QelBool QelWideStringResize(QelWideString* string, QelSizeT length, const QelInt* fill);
QelWideString* QelWideStringIncreaseLength(QelWideString* string, QelSizeT count);
QelWideString* QelWideStringSetLength(QelWideString* string, QelSizeT length);
QelSizeT QelWideStringCapacity(const QelWideString* string);
QelBool QelWideStringSwap(QelWideString* string, QelWideString* other);

// Comparison and hashing. Compare orders by the units' bytes as they lie in
// memory (little-endian), then by length: U+0100 sorts before U+0001.
QelBool QelWideStringEqual(const QelWideString* string, const QelWideString* other);
QelBool QelWideStringEqualUtf32CStr(const QelWideString* string, const QelInt* text);
QelBool QelWideStringEqualUtf32CStrLen(const QelWideString* string, const QelInt* units, QelSizeT count);
int QelWideStringCompare(const QelWideString* string, const QelWideString* other);
int QelWideStringCompareUtf32CStr(const QelWideString* string, const QelInt* text);
int QelWideStringCompareUtf32CStrLen(const QelWideString* string, const QelInt* units, QelSizeT count);
QelUint QelWideStringHash(const QelWideString* string);

// Searching: unit index, or QEL_STRING_NOT_FOUND (all bits set).
QelSizeT QelWideStringFindChar(const QelWideString* string, QelSizeT position, QelInt c);
QelSizeT QelWideStringFindFirstNotChar(const QelWideString* string, QelSizeT position, QelInt c);
QelSizeT QelWideStringFindFirstOf(const QelWideString* string, QelSizeT position, const QelWideString* set);
QelSizeT QelWideStringFindFirstOfChars(const QelWideString* string, QelSizeT position, const QelInt* set,
                                       QelSizeT setLength);
QelSizeT QelWideStringFindFirstNotOf(const QelWideString* string, QelSizeT position, const QelWideString* set);
QelSizeT QelWideStringFindFirstNotOfChars(const QelWideString* string, QelSizeT position, const QelInt* set,
                                          QelSizeT setLength);
QelSizeT QelWideStringFindLastChar(const QelWideString* string, QelSizeT position, QelInt c);
QelSizeT QelWideStringFindLastOfChars(const QelWideString* string, QelSizeT position, const QelInt* set,
                                      QelSizeT setLength);

// The unit at a position, the terminator at the length, null beyond.
const QelInt* QelWideStringCStrAt(const QelWideString* string, QelSizeT position);

// NUL-terminated texts of 32-bit units.
QelSizeT QelUtf32CStrLength(const QelInt* text);
// Copies at most capacity - 1 units and a terminator (nothing for capacity 0);
// returns the source's full length.
QelSizeT QelUtf32CStrCopyBounded(QelInt* destination, const QelInt* source, QelSizeT capacity);
// Appends within capacity units in total, always terminating. Returns the
// destination's old length plus the source's length, or capacity plus the
// source's length when the destination has no terminator within capacity
// (nothing is written then).
QelSizeT QelUtf32CStrAppendBounded(QelInt* destination, const QelInt* source, QelSizeT capacity);
// -1, 0 or 1: the first differing units compared as signed values; a text that
// ends first is smaller.
int QelUtf32CStrCompare(const QelInt* a, const QelInt* b);
