// Views, slices and bit-level reading and writing on QelDataBuffer. A view
// shares its source's storage block (one more reference) and copies nothing;
// offsets are counted from the source's data pointer and a view may reach
// anywhere within the block's room. Readers take bits at the bit position,
// most significant first, and advance it; writers append at the bit position
// within the room the buffer already has (reserve first) and grow the length
// to cover what they wrote.
#pragma once

#include "Os/QelDataBuffer.h"

// Shares source's block, data and length; bit position 0. Never fails.
QelDataBuffer* QelDataBufferConstructCopy(QelDataBuffer* target, const QelDataBuffer* source);
// As ConstructCopy onto a built buffer; its old reference is dropped when the block differs.
QelBool QelDataBufferAssign(QelDataBuffer* target, const QelDataBuffer* source);
// The buffer becomes a view of `length` bytes at `offset` from other's data.
// Null, buffer unchanged, when the range passes the end of other's block.
QelDataBuffer* QelDataBufferAssignRange(QelDataBuffer* buffer, const QelDataBuffer* other, QelSizeT offset,
                                        QelSizeT length);
// As AssignRange on an unbuilt buffer (left empty on failure).
QelDataBuffer* QelDataBufferConstructSlice(QelDataBuffer* buffer, const QelDataBuffer* other, QelSizeT offset,
                                           QelSizeT length);
// The next `bytes` bytes of source at its byte-aligned bit position, shared,
// and the position moved past them. Null, nothing changed, when the position
// is not aligned or fewer bytes remain. ReadSlice constructs, ReadView assigns.
QelDataBuffer* QelDataBufferReadSlice(QelDataBuffer* out, QelDataBuffer* source, QelSizeT bytes);
QelDataBuffer* QelDataBufferReadView(QelDataBuffer* view, QelDataBuffer* source, QelSizeT bytes);
// A buffer over `storage` (one more reference) at the start of its data,
// length and bit position 0.
QelDataBuffer* QelDataBufferConstructOnStorage(QelDataBuffer* buffer, QelDataBufferStorage* storage);

// The first byte, the used length and the room (0 without a block).
QelUint8* QelDataBufferGetData(const QelDataBuffer* buffer);
QelSizeT QelDataBufferGetSize(const QelDataBuffer* buffer);
QelSizeT QelDataBufferGetCapacity(const QelDataBuffer* buffer);
// Moves the bit position anywhere: readers and writers check it against the
// length and the room, so a position past either reads or writes nothing.
void QelDataBufferSetBitPos(QelDataBuffer* buffer, QelSizeT bitPosition);
// Advances the bit position by n bits; returns n.
QelSizeT QelDataBufferSkipBits(QelDataBuffer* buffer, QelSizeT n);

// Sets the used length; false when it exceeds the room.
QelBool QelDataBufferSetSize(QelDataBuffer* buffer, QelSizeT bytes);
// Advances the bit position by n bytes; returns n * 8.
QelSizeT QelDataBufferSkipBytes(QelDataBuffer* buffer, QelSizeT n);

// Bits left to read (length in bits minus bit position; 0 past the end) and to write (room in bits minus bit position).
QelSizeT QelDataBufferGetRemainingReadableBitCount(const QelDataBuffer* buffer);
QelSizeT QelDataBufferGetRemainingWritableBitCount(const QelDataBuffer* buffer);

// Readers of up to 16, 32 and 64 bits. Bits past the length read as 0 and
// the position then stays where it was: callers test the remaining count.
QelUint8 QelDataBufferReadBits8(QelDataBuffer* buffer, QelUint count);
QelUint QelDataBufferReadBits(QelDataBuffer* buffer, QelUint count);
QelUint QelDataBufferReadBits32(QelDataBuffer* buffer, QelUint count);
QelUint64 QelDataBufferReadBits64(QelDataBuffer* buffer, QelUint count);
// Up to 8, 16, 32 and 64 bits without advancing, 0 under the same rule.
QelUint8 QelDataBufferPeekBits8(const QelDataBuffer* buffer, QelUint count);
QelUint16 QelDataBufferPeekBits16(const QelDataBuffer* buffer, QelUint count);
QelUint QelDataBufferPeekBits(const QelDataBuffer* buffer, QelUint count);
QelUint64 QelDataBufferPeekBits64(const QelDataBuffer* buffer, QelUint count);

// Writers of the low `count` bits (up to 64); false, nothing written, when
// the room does not hold them.
QelBool QelDataBufferWriteBits(QelDataBuffer* buffer, QelUint64 value, QelUint count);
QelBool QelDataBufferWriteBits8(QelDataBuffer* buffer, QelUint8 value);
QelBool QelDataBufferWriteBits16(QelDataBuffer* buffer, QelUint16 value);
QelBool QelDataBufferWriteBits32(QelDataBuffer* buffer, QelUint value);
// Byte appends at a byte-aligned bit position; false when not aligned or out of room.
QelBool QelDataBufferWriteBytes(QelDataBuffer* buffer, const void* bytes, QelSizeT n);
QelBool QelDataBufferWriteBuffer(QelDataBuffer* buffer, const QelDataBuffer* other);
