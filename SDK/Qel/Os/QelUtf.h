// Conversions between UTF-8, UTF-16 and 32-bit code points. Only well-formed
// input is accepted. Bulk converters write into a caller's buffer of fixed
// capacity (terminator included), always report the room the whole text needs
// (without the terminator), and reject malformed input with false.
#pragma once

#include "Types/QelTypes.h"

// Single code points: the encoders return the number of units the code point
// needs (0 when invalid) and write as many of them as the room holds.
QelSizeT QelUtf8EncodeCodePoint(QelInt codePoint, char* destination, QelSizeT room);
QelSizeT QelUtf16EncodeCodePoint(QelInt codePoint, char16_t* destination, QelSizeT room);
QelBool QelUtf8DecodeCodePoint(const char** cursor, QelSizeT available, QelInt* codePoint);
QelBool QelUtf16DecodeCodePoint(const char16_t** cursor, QelSizeT available, QelInt* codePoint);
// The bytes that the sequence at `bytes` takes (available > 0): a well-formed
// sequence's length, or for an ill-formed one the length of its maximal
// subpart (at least 1), the bytes that one U+FFFD replaces when text is
// decoded the way the web decodes UTF-8.
QelSizeT QelUtf8MeasureSequence(const char* bytes, QelSizeT available, QelBool* wellFormed);

// Bulk converters over NUL-terminated sources.
QelBool QelUtf32ToUtf8(const QelInt* source, char* destination, QelSizeT capacity, QelSizeT* needed);
QelBool QelUtf16ToUtf8(const char16_t* source, char* destination, QelSizeT capacity, QelSizeT* needed);
QelBool QelUtf8ToUtf16(const char* source, char16_t* destination, QelSizeT capacity, QelSizeT* needed);
QelBool QelUtf32ToUtf16(const QelInt* source, char16_t* destination, QelSizeT capacity, QelSizeT* needed);
QelBool QelUtf8ToUtf32(const char* source, QelInt* destination, QelSizeT capacity, QelSizeT* needed);
QelBool QelUtf16ToUtf32(const char16_t* source, QelInt* destination, QelSizeT capacity, QelSizeT* needed);

// Counted sources: a 0 inside is an ordinary code point, and no terminator is
// written except when the output fills the capacity.
QelBool QelUtf8LenToUtf32(const char* source, QelSizeT length, QelInt* destination, QelSizeT capacity,
                          QelSizeT* needed);
QelBool QelUtf16LenToUtf32(const char16_t* source, QelSizeT length, QelInt* destination, QelSizeT capacity,
                           QelSizeT* needed);

// Output helpers: store when the position is below the capacity, always advance.
void QelUtf8PutByte_(char* buffer, QelSizeT capacity, QelSizeT* position, char byte);
void QelUtf16PutUnit_(char16_t* buffer, QelSizeT capacity, QelSizeT* position, char16_t unit);
