// Base64 (RFC 4648) in the standard or the URL- and filename-safe alphabet,
// with padding in both, and the matching decoder, which accepts only the
// standard alphabet, padded, without white space or line breaks. Encoders
// write into a caller's buffer; the appending forms add to a QelString.
#pragma once

#include "Os/QelString.h"
#include "Types/QelTypes.h"

// Room the encoded text of `count` bytes needs, without its terminator.
constexpr QelSizeT QelBase64EncodedLength(QelSizeT count) { return (count + 2) / 3 * 4; }

// Writes the text and a terminator into `text`, which holds
// QelBase64EncodedLength(count) + 1 bytes; returns the text's length.
QelSizeT QelBase64Encode(const void* data, QelSizeT count, char* text, QelBool urlSafe);
// Encodes behind the string's text; false, with the string unchanged, when it
// cannot grow.
QelBool QelBase64EncodeAppend(const void* data, QelSizeT count, QelString* string, QelBool urlSafe);

// Decodes a NUL-terminated text into `output`, which holds
// 3 * (text length / 4) bytes, and stores the byte count through `length`
// when given. False on any invalid input; the output may then be partly
// written.
QelBool QelBase64Decode(const char* text, void* output, QelSizeT* length);
// Decodes exactly `textLength` characters behind the string's text. On
// failure the string keeps its former length and content.
QelBool QelBase64DecodeAppend(const char* text, QelSizeT textLength, QelString* string);

// Results of QelBase64DecodeChar.
enum : int { QEL_BASE64_DIGIT = 0, QEL_BASE64_PAD = 1, QEL_BASE64_INVALID = 2 };
// Stores the decoding-table entry of the character (its 6-bit value, 254 for
// "=", 255 otherwise) and says which of the three it is.
int QelBase64DecodeChar(char c, QelUint8* value);
