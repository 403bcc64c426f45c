// Writing H.264 syntax into a caller's byte buffer through the bit cursor:
// fixed-width fields, ue(v) and se(v), the NAL unit header, RBSP trailing
// bits and the emulation prevention bytes that turn an RBSP into a NAL unit
// payload. Bits go most significant first. Each write returns the bits it
// wrote; callers add them up.
//
// A write rewrites the current byte and the four after it: the bits before
// the position stay, the new bits are placed and every other bit of those
// five bytes becomes 0, so nothing beyond the position is significant.
//
// Bounds: no write stores a byte at or past the cursor's capacity. A write
// that does not fit still advances the position (its result is unchanged),
// so QelBitstreamHasOverflowed tells the composing caller that bits were lost
// and the unit must not be published (QEL_H264_RESULT_DataBufferTooSmall).
// With at least five spare bytes after the largest unit the five-byte stores
// take the fast path.
#pragma once

#include "Os/QelBitstream.h"
#include "Types/QelTypes.h"

// The n low bits of value (n 0 to 32; 0 writes nothing).
QelUint QelBitstreamWriteBits(QelBitstream* cursor, QelUint value, QelUint n);
// The n low bits of value (n 1 to 8) into the current byte only; the caller
// keeps bitOffset + n within the byte. The following bytes are not touched.
QelUint QelBitstreamWriteBitsInByte(QelBitstream* cursor, QelUint value, QelUint n);
// ue(v) of a 16-bit, 32-bit (below 2^32 - 1) and 8-bit value; 2L + 1 bits.
QelUint QelBitstreamWriteUe(QelBitstream* cursor, QelUint16 value);
QelUint QelBitstreamWriteUe32(QelBitstream* cursor, QelUint value);
QelUint QelBitstreamWriteUe8(QelBitstream* cursor, QelUint8 value);
// se(v): 0 as ue(0), v > 0 as ue(2v - 1), v < 0 as ue(-2v).
QelUint QelBitstreamWriteSe(QelBitstream* cursor, QelInt16 value);
// A 1 bit, then 0 bits up to the byte boundary: 1 to 8 bits.
QelUint QelBitstreamWriteTrailingBits(QelBitstream* cursor);
// Fill bits up to the next multiple of `alignment` bits (0 when aligned, and
// for an alignment of 0).
QelUint QelBitstreamAlignWithBit(QelBitstream* cursor, QelUint alignment, QelUint fillBit);
// forbidden_zero_bit, nal_ref_idc (2 bits), nal_unit_type (5 bits): 8 bits.
QelUint QelBitstreamWriteNalHeader(QelBitstream* cursor, QelUint nalRefIdc, QelUint nalUnitType);
// Inserts 0x03 after every two zero bytes followed by 0x00 to 0x03 in the
// bytes written since the last pass (from examinedPosition to the current
// byte), moving the rest up. The zero run carries over between passes; a
// caller that wrote a start code first sets examinedPosition past it.
// Returns 0.
QelUint QelBitstreamInsertEmulationPrevention(QelBitstream* cursor);
// Advances n bytes without writing; 8n.
QelUint QelBitstreamSkipBytes(QelBitstream* cursor, QelUint n);
// The three bytes at the byte position, first most significant, ignoring the
// bit offset; bytes past the capacity read as 0.
QelUint QelBitstreamPeek24(const QelBitstream* cursor);
// Whether bytePosition + 3 (4, 5) <= size.
QelBool QelBitstreamHas3BytesLeft(const QelBitstream* cursor);
QelBool QelBitstreamHas4BytesLeft(const QelBitstream* cursor);
QelBool QelBitstreamHas5BytesLeft(const QelBitstream* cursor);
// The length 2L + 1 of the ue(v) code of value.
QelUint QelBitstreamUeLength(QelUint16 value);
// Whether written bits were lost: the position has passed 8 x capacity.
QelBool QelBitstreamHasOverflowed(const QelBitstream* cursor);
