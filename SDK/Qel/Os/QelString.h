// QelString: the framework's text type. A growable byte string bound to an
// allocator, UTF-8 by convention, always NUL-terminated, and able to hold NUL
// bytes inside its counted length. An unset string (no buffer, or the shared
// empty text) reads as "" and costs no allocation.
//
// Positions and counts are byte offsets. A position equal to the length is
// valid; a larger one makes the operation fail with the string unchanged.
// Counts are clipped to the end of the content. Operations that modify return
// the string, or null on failure (string unchanged unless stated otherwise).
#pragma once

#include "Os/QelAllocator.h"
#include "Types/QelTypes.h"

#include <cstdarg>
#include <cstring>

struct QelString {
  QelAllocator* allocator;
  char* buffer;  // capacity + 1 bytes from the allocator, null, or the shared empty text
  QelSizeT length;
  QelSizeT capacity;  // excludes the terminator
};

// Result of the searches when nothing is found.
constexpr QelSizeT QEL_STRING_NOT_FOUND = static_cast<QelSizeT>(-1);

// The shared empty text: one read-only NUL byte, never written, never freed.
extern const char QelStringEmptyText_[1];

inline const char* QelStringCStr(const QelString* string) {
  return string->buffer != nullptr ? string->buffer : QelStringEmptyText_;
}
inline QelSizeT QelStringLength(const QelString* string) { return string->length; }
inline QelBool QelStringIsEmpty(const QelString* string) { return string->length == 0; }

// Construction and destruction.
QelString* QelStringConstructDefault(QelString* string, QelAllocator* allocator);
QelString* QelStringConstructCStr(QelString* string, const char* text, QelAllocator* allocator);
QelString* QelStringConstructCStrLen(QelString* string, const char* bytes, QelSizeT count, QelAllocator* allocator);
QelString* QelStringConstructCopy(QelString* string, const QelString* source);
QelString* QelStringConstructSubstring(QelString* string, const QelString* source, QelSizeT position, QelSizeT count,
                                       QelAllocator* allocator);
QelString* QelStringConstructRange(QelString* string, const char* first, const char* last, QelAllocator* allocator);
QelString* QelStringConstructFormat(QelString* string, QelAllocator* allocator, const char* format, ...)
    QEL_PRINTF_FORMAT(3, 4);
QelString* QelStringConstructVFormat(QelString* string, const char* format, va_list arguments, QelAllocator* allocator)
    QEL_PRINTF_FORMAT(2, 0);
QelString* QelStringConstructWCStr(QelString* string, const char16_t* text, QelAllocator* allocator);
QelString* QelStringConstructUtf32CStr(QelString* string, const QelInt* text, QelAllocator* allocator);
// Takes over a block of bufferSize bytes that the allocator handed out; the
// content is its first length bytes. Refused when length does not leave room
// for the terminator.
QelString* QelStringConstructFromBuffer(QelString* string, char* buffer, QelSizeT length, QelSizeT bufferSize,
                                        QelAllocator* allocator);
void QelStringDestruct(QelString* string);

// Assignment. The source may lie inside the string's own buffer.
QelString* QelStringAssign(QelString* string, const QelString* source);
QelString* QelStringAssignCStr(QelString* string, const char* text);
QelString* QelStringAssignCStrLen(QelString* string, const char* bytes, QelSizeT count);
QelString* QelStringAssignRange(QelString* string, const char* first, const char* last);
QelString* QelStringAssignChar(QelString* string, char c);
QelString* QelStringAssignSubstring(QelString* string, const QelString* source, QelSizeT position, QelSizeT count);
QelString* QelStringAssignWCStr(QelString* string, const char16_t* text);
QelString* QelStringAssignUtf32CStr(QelString* string, const QelInt* text);
QelString* QelStringPrintf(QelString* string, const char* format, ...) QEL_PRINTF_FORMAT(2, 3);
QelString* QelStringVPrintf(QelString* string, const char* format, va_list arguments) QEL_PRINTF_FORMAT(2, 0);

// Appending.
QelString* QelStringAppend(QelString* string, const QelString* source);
QelString* QelStringAppendCStrLenGrow_(QelString* string, const char* bytes, QelSizeT count);
// Inline while there is room behind the content (the source may lie in the
// string itself).
inline QelString* QelStringAppendCStrLen(QelString* string, const char* bytes, QelSizeT count) {
  if (count <= string->capacity - string->length && count != 0) {
    std::memmove(string->buffer + string->length, bytes, count);
    string->length += count;
    string->buffer[string->length] = '\0';
    return string;
  }
  return QelStringAppendCStrLenGrow_(string, bytes, count);
}
inline QelString* QelStringAppendCStr(QelString* string, const char* text) {
  return QelStringAppendCStrLen(string, text, std::strlen(text));
}
QelString* QelStringAppendRange(QelString* string, const char* first, const char* last);
// Inline for the common case of room behind the content (an unset string
// has capacity 0, so room means a real buffer).
inline QelString* QelStringAppendChar(QelString* string, char c) {
  if (string->length < string->capacity) {
    string->buffer[string->length++] = c;
    string->buffer[string->length] = '\0';
    return string;
  }
  return QelStringAppendCStrLen(string, &c, 1);
}
QelString* QelStringAppendN(QelString* string, QelSizeT count, char c);
QelString* QelStringAppendSubstring(QelString* string, const QelString* source, QelSizeT position, QelSizeT count);
QelString* QelStringAppendWCStr(QelString* string, const char16_t* text);
QelString* QelStringAppendUtf32CStr(QelString* string, const QelInt* text);
QelString* QelStringAppendPrintf(QelString* string, const char* format, ...) QEL_PRINTF_FORMAT(2, 3);
QelString* QelStringAppendVPrintf(QelString* string, const char* format, va_list arguments) QEL_PRINTF_FORMAT(2, 0);

// Insertion at a position.
QelString* QelStringInsert(QelString* string, QelSizeT position, const QelString* source);
QelString* QelStringInsertCStr(QelString* string, QelSizeT position, const char* text);
QelString* QelStringInsertCStrLen(QelString* string, QelSizeT position, const char* bytes, QelSizeT count);
QelString* QelStringInsertChar(QelString* string, QelSizeT position, char c);
QelString* QelStringInsertSubstring(QelString* string, QelSizeT position, const QelString* source,
                                    QelSizeT sourcePosition, QelSizeT count);
QelString* QelStringInsertPrintf(QelString* string, QelSizeT position, const char* format, ...) QEL_PRINTF_FORMAT(3, 4);
QelString* QelStringInsertVPrintf(QelString* string, QelSizeT position, const char* format, va_list arguments)
    QEL_PRINTF_FORMAT(3, 0);
// Pointer forms: `at` points into the content (or at its end); no checks.
char* QelStringInsertCharAt(QelString* string, char* at, const char* c);
QelBool QelStringInsertRangeAt(QelString* string, char* at, const char* first, const char* last);

// Replacement of (position, count).
QelString* QelStringReplace(QelString* string, QelSizeT position, QelSizeT count, const QelString* source);
QelString* QelStringReplaceCStr(QelString* string, QelSizeT position, QelSizeT count, const char* text);
QelString* QelStringReplaceCStrLen(QelString* string, QelSizeT position, QelSizeT count, const char* bytes,
                                   QelSizeT byteCount);
QelString* QelStringReplaceChar(QelString* string, QelSizeT position, QelSizeT count, char c);
QelString* QelStringReplaceSubstring(QelString* string, QelSizeT position, QelSizeT count, const QelString* source,
                                     QelSizeT sourcePosition, QelSizeT sourceCount);
QelString* QelStringReplacePrintf(QelString* string, QelSizeT position, QelSizeT count, const char* format, ...)
    QEL_PRINTF_FORMAT(4, 5);
QelString* QelStringReplaceVPrintf(QelString* string, QelSizeT position, QelSizeT count, const char* format,
                                   va_list arguments) QEL_PRINTF_FORMAT(4, 0);
QelString* QelStringReplaceRange(QelString* string, char* first, char* last, const char* newFirst, const char* newLast);

// Erasing; never reallocates.
QelString* QelStringErase(QelString* string, QelSizeT position, QelSizeT count);
char* QelStringEraseAt(QelString* string, char* at);
char* QelStringEraseRange(QelString* string, char* first, char* last);
void QelStringClear(QelString* string);

// Size and storage.
QelBool QelStringReserve(QelString* string, QelSizeT count);
QelBool QelStringResize(QelString* string, QelSizeT length, const char* fill);
// After the caller wrote count bytes into the reserved space behind the
// content: adds them to the length. Refused when they exceed the capacity.
QelString* QelStringIncreaseLength(QelString* string, QelSizeT count);
// Sets the length within the capacity; refused beyond it.
QelString* QelStringSetLength(QelString* string, QelSizeT length);
QelBool QelStringSwap(QelString* string, QelString* other);

// Comparison and hashing.
QelBool QelStringEqual(const QelString* string, const QelString* other);
QelBool QelStringEqualCStr(const QelString* string, const char* text);
QelBool QelStringEqualCStrLen(const QelString* string, const char* bytes, QelSizeT count);
int QelStringCompare(const QelString* string, const QelString* other);
int QelStringCompareCStr(const QelString* string, const char* text);
int QelStringCompareCStrLen(const QelString* string, const char* bytes, QelSizeT count);
QelUint QelStringHash(const QelString* string);

// Searching: byte index, or QEL_STRING_NOT_FOUND.
QelSizeT QelStringFindChar(const QelString* string, QelSizeT position, char c);
QelSizeT QelStringFindFirstNotChar(const QelString* string, QelSizeT position, char c);
QelSizeT QelStringFindFirstOfChars(const QelString* string, QelSizeT position, const char* set, QelSizeT setLength);
QelSizeT QelStringFindFirstOf(const QelString* string, QelSizeT position, const QelString* set);
QelSizeT QelStringFindFirstNotOfChars(const QelString* string, QelSizeT position, const char* set, QelSizeT setLength);
QelSizeT QelStringFindFirstNotOf(const QelString* string, QelSizeT position, const QelString* set);
QelSizeT QelStringFindLastChar(const QelString* string, QelSizeT position, char c);
QelSizeT QelStringFindLastNotChar(const QelString* string, QelSizeT position, char c);
QelSizeT QelStringFindLastOfChars(const QelString* string, QelSizeT position, const char* set, QelSizeT setLength);
QelSizeT QelStringFindLastNotOfChars(const QelString* string, QelSizeT position, const char* set, QelSizeT setLength);
QelSizeT QelStringFind(const QelString* string, const QelString* needle);
QelSizeT QelStringFindCStr(const QelString* string, const char* needle);
QelSizeT QelStringFindCStrLen(const QelString* string, const char* needle, QelSizeT needleLength);

// Access and conversion.
const char* QelStringCStrAt(const QelString* string, QelSizeT position);
// Converts to UTF-16 into (destination, size units) and stores the number of
// units the whole text needs, without the terminator. Measure with a null
// destination and size 0, then convert into needed + 1 units.
QelBool QelStringGetWCStr(const QelString* string, char16_t* destination, QelSizeT size, QelSizeT* needed);
