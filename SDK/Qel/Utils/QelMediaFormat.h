// QelMediaFormat names a media format (pixel format, audio coding, file chunk
// tag) by one 32-bit code: either up to four characters, the first in the low
// byte ("I420" is 0x30323449), or a number from 1 to 39 for formats without a
// four-character name. Codes of 40 and above always read as characters.
#pragma once

#include "Os/QelVector.h"
#include "Types/QelTypes.h"

struct QelMediaFormat {
  QelUint code;
};

QelMediaFormat* QelMediaFormatConstruct(QelMediaFormat* format, QelUint code);
// A whole decimal number from 1 to 39 gives that number; any other text gives
// the code of its first four characters (0 for the empty text). Cannot fail.
QelMediaFormat* QelMediaFormatConstructCStr(QelMediaFormat* format, const char* text);
QelMediaFormat* QelMediaFormatConstructCopy(QelMediaFormat* format, const QelMediaFormat* source);
void QelMediaFormatDestruct(QelMediaFormat* format);
QelMediaFormat* QelMediaFormatAssign(QelMediaFormat* format, const QelMediaFormat* source);
QelBool QelMediaFormatSwap(QelMediaFormat* format, QelMediaFormat* other);
QelBool QelMediaFormatEqual(const QelMediaFormat* format, const QelMediaFormat* other);
// A strict weak order whose equivalence is equality: the code's bytes compared
// from the low byte (the first character) up.
QelBool QelMediaFormatLess(const QelMediaFormat* format, const QelMediaFormat* other);
QelUint QelMediaFormatGetCode(const QelMediaFormat* format);
// Writes the characters (codes of 40 and above) or the decimal number, and a
// terminator, into a buffer of at least 5 bytes; returns the buffer.
char* QelMediaFormatToCStr(const QelMediaFormat* format, char* buffer);

QEL_VECTOR_DECLARE_PLAIN(QelMediaFormat)
QEL_VECTOR_DECLARE_EQUAL(QelMediaFormat)
