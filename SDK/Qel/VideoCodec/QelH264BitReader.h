// Reading H.264 syntax from an RBSP held in memory: fixed-width fields,
// ue(v) codes and more_rbsp_data(), most significant bit first.
//
// The reader is the bit cursor used for reading; its `size` is the end of the
// RBSP. Decoders keep padding after each RBSP so that a field is loaded five
// bytes at a time without a test, but no load ever touches a byte at or past
// the cursor's `capacity` (those read as 0). A read that runs past `size` still
// advances and returns what lies there (padding); from then on
// QelH264BitReaderIsPastEnd is true, and every reading loop of the codec
// tests it and stops with an error. ue(v) codes that cannot end inside the
// RBSP fail at once.
#pragma once

#include "Os/QelBitstream.h"
#include "Types/QelTypes.h"

typedef QelBitstream QelH264BitReader;

// The next n bits (0 to 32; 0 gives 0) as an unsigned number; advances n bits.
QelUint QelH264BitReaderReadBits(QelH264BitReader* reader, QelUint n);
// The next bit; advances one bit.
QelUint QelH264BitReaderReadBit(QelH264BitReader* reader);
// The next n bits (0 to 32) without advancing.
QelUint QelH264BitReaderPeekBits(const QelH264BitReader* reader, QelUint n);
// ue(v), the value kept in its low 16 bits; returns the bits consumed (2c + 1
// for c leading zeros). 0 with value 0 when the code has more than 31
// leading zeros or does not end inside the RBSP; the reader then stands past
// its end.
QelUint QelH264BitReaderReadUe16(QelH264BitReader* reader, QelUint16* value);
// The same for values up to 2^32 - 2.
QelUint QelH264BitReaderReadUe32(QelH264BitReader* reader, QelUint* value);
// more_rbsp_data(): false at or past the last byte, true when the next bit is
// 0, otherwise false only when the rest of the last byte is the stop bit and
// its alignment zeros.
QelBool QelH264BitReaderMoreRbspData(const QelH264BitReader* reader);
// Whether a read has passed the end of the RBSP (position beyond 8 x size).
QelBool QelH264BitReaderIsPastEnd(const QelH264BitReader* reader);
