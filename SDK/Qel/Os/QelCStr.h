// Formatted output and helpers for plain C texts: bounded formatting with C99
// semantics, case-insensitive comparison, bounded copy and append, number
// parsing with a range flag, ASCII case conversion, byte-range search and an
// in-place tokenizer.
#pragma once

#include "Types/QelTypes.h"

#include <cstdarg>

// Both write at most size - 1 bytes and a NUL (nothing when size is 0, when the
// buffer may be null) and return the length of the complete output; negative
// when the format is invalid.
int QelSnprintf(char* buffer, QelSizeT size, const char* format, ...) QEL_PRINTF_FORMAT(3, 4);
int QelVsnprintf(char* buffer, QelSizeT size, const char* format, va_list arguments) QEL_PRINTF_FORMAT(3, 0);

int QelCStrCompareNoCase(const char* a, const char* b);
QelSizeT QelCStrCopyBounded(char* destination, const char* source, QelSizeT size);
QelSizeT QelCStrAppendBounded(char* destination, const char* source, QelSizeT size);
QelFloat32 QelCStrToFloat32(const char* text, char** end, QelBool* outOfRange);
QelFloat64 QelCStrToFloat64(const char* text, char** end, QelBool* outOfRange);
char* QelCStrToUpper(char* text);
char* QelCStrToLower(char* text);
char QelCharToUpper(char c);
char QelCharToLower(char c);
char* QelWCStrToAsciiCStr(char* destination, const char16_t* text, QelSizeT size);

// Byte ranges.
const void* QelMemoryFind(const void* haystack, QelSizeT haystackLength, const void* needle, QelSizeT needleLength);
int QelMemoryCompare(const void* a, const void* b, QelSizeT count);
void* QelMemoryMove(void* destination, const void* source, QelSizeT count);
QelSizeT QelCStrLength(const char* text);

// Splits a writable text in place; the text must outlive the tokenizer's use.
struct QelCStrTokenizer {
  char* cursor;  // null once the text is exhausted
};

QelCStrTokenizer* QelCStrTokenizerConstruct(QelCStrTokenizer* tokenizer, char* text);
void QelCStrTokenizerDestruct(QelCStrTokenizer* tokenizer);
char* QelCStrTokenizerNext(QelCStrTokenizer* tokenizer, const char* delimiters, QelBool skipLeading, QelBool escapes);
