#include "VideoCodec/QelH264BitWriter.h"

#include <algorithm>
#include <cstring>

namespace {

// Bit length of a byte value: 0 for 0, 1 for 1, 2 for 2 and 3, ... 8.
constexpr auto kBitLength = [] {
  struct Table {
    QelUint8 length[256];
  } table{};
  for (QelUint value = 1; value < 256; ++value) {
    QelUint8 length = 0;
    for (QelUint v = value; v != 0; v >>= 1) ++length;
    table.length[value] = length;
  }
  return table;
}();

constexpr QelUint Mask(QelUint n) { return n >= 32 ? 0xFFFFFFFFu : (1u << n) - 1; }

void Advance(QelBitstream* cursor, QelUint64 bits) {
  const QelUint64 position = QelUint64{cursor->bitPosition} + bits;
  const QelUint held = position > UINT32_MAX ? UINT32_MAX : static_cast<QelUint>(position);
  cursor->bitPosition = held;
  cursor->bytePosition = held >> 3;
  cursor->bitOffset = held & 7;
}

// Stores the five bytes from the byte position, those inside the capacity.
void Store5(QelBitstream* cursor, const QelUint8 (&bytes)[5]) {
  const QelUint64 at = cursor->bytePosition;
  if (at + 5 <= cursor->capacity) {
    std::memcpy(cursor->buffer + at, bytes, 5);
    return;
  }
  for (QelUint64 i = 0; i < 5 && at + i < cursor->capacity; ++i) cursor->buffer[at + i] = bytes[i];
}

QelUint8 CurrentByte(const QelBitstream* cursor) {
  return cursor->bytePosition < cursor->capacity ? cursor->buffer[cursor->bytePosition] : 0;
}

// L of a ue(v) code, the number of its leading zeros.
QelUint UePrefix16(QelUint16 value) {
  const QelUint next = QelUint{value} + 1;
  return value < 256 ? kBitLength.length[next >> 1] : 8 + kBitLength.length[next >> 9];
}

// L zeros, then code + 1 in L + 1 bits (up to 33 bits when L is 32).
QelUint WriteUeCode(QelBitstream* cursor, QelUint prefix, QelUint64 codePlusOne) {
  QelBitstreamWriteBits(cursor, 0, prefix);
  if (prefix + 1 > 32) {
    QelBitstreamWriteBits(cursor, static_cast<QelUint>(codePlusOne >> 32), prefix + 1 - 32);
    QelBitstreamWriteBits(cursor, static_cast<QelUint>(codePlusOne), 32);
  } else {
    QelBitstreamWriteBits(cursor, static_cast<QelUint>(codePlusOne), prefix + 1);
  }
  return 2 * prefix + 1;
}

}  // namespace

QelUint QelBitstreamWriteBits(QelBitstream* cursor, QelUint value, QelUint n) {
  if (n == 0) return 0;
  const QelUint offset = cursor->bitOffset;
  QelUint word = n == 32 ? value : value << (32 - n);
  const QelUint spill = word & Mask(offset);
  word >>= offset;
  const QelUint8 kept = static_cast<QelUint8>(CurrentByte(cursor) & (0xFF00u >> offset));
  const QelUint8 bytes[5] = {static_cast<QelUint8>(kept | (word >> 24)), static_cast<QelUint8>(word >> 16),
                             static_cast<QelUint8>(word >> 8), static_cast<QelUint8>(word),
                             static_cast<QelUint8>(spill << (8 - offset))};
  Store5(cursor, bytes);
  Advance(cursor, n);
  return n;
}

QelUint QelBitstreamWriteBitsInByte(QelBitstream* cursor, QelUint value, QelUint n) {
  const QelUint offset = cursor->bitOffset;
  if (cursor->bytePosition < cursor->capacity) {
    QelUint8& byte = cursor->buffer[cursor->bytePosition];
    byte = static_cast<QelUint8>((byte & (0xFF00u >> offset)) | (static_cast<QelUint8>(value << (8 - n)) >> offset));
  }
  Advance(cursor, n);
  return n;
}

QelUint QelBitstreamWriteUe(QelBitstream* cursor, QelUint16 value) {
  return WriteUeCode(cursor, UePrefix16(value), QelUint64{value} + 1);
}

QelUint QelBitstreamWriteUe8(QelBitstream* cursor, QelUint8 value) {
  return WriteUeCode(cursor, kBitLength.length[(QelUint{value} + 1) >> 1], QelUint64{value} + 1);
}

QelUint QelBitstreamWriteUe32(QelBitstream* cursor, QelUint value) {
  const QelUint64 next = QelUint64{value} + 1;
  QelUint prefix = 0;
  for (QelUint64 v = next >> 1; v != 0; v >>= 1) ++prefix;
  return WriteUeCode(cursor, prefix, next);
}

QelUint QelBitstreamWriteSe(QelBitstream* cursor, QelInt16 value) {
  if (value == 0) return QelBitstreamWriteBits(cursor, 1, 1);
  if (value > 0) return QelBitstreamWriteUe(cursor, static_cast<QelUint16>(2 * value - 1));
  return QelBitstreamWriteUe32(cursor, static_cast<QelUint>(-2 * QelInt{value}));
}

QelUint QelBitstreamWriteTrailingBits(QelBitstream* cursor) {
  QelUint bits = QelBitstreamWriteBits(cursor, 1, 1);
  if (cursor->bitOffset != 0) bits += QelBitstreamWriteBits(cursor, 0, 8 - cursor->bitOffset);
  return bits;
}

QelUint QelBitstreamAlignWithBit(QelBitstream* cursor, QelUint alignment, QelUint fillBit) {
  if (alignment == 0) return 0;
  const QelUint misalignment = cursor->bitPosition % alignment;
  if (misalignment == 0) return 0;
  const QelUint fill = fillBit != 0 ? 0xFFFFFFFFu : 0;
  QelUint left = alignment - misalignment;
  while (left > 0) {
    left -= QelBitstreamWriteBits(cursor, fill, left > 32 ? 32 : left);
  }
  return alignment - misalignment;
}

QelUint QelBitstreamWriteNalHeader(QelBitstream* cursor, QelUint nalRefIdc, QelUint nalUnitType) {
  return QelBitstreamWriteBits(cursor, ((nalRefIdc & 3) << 5) | (nalUnitType & 31), 8);
}

QelUint QelBitstreamInsertEmulationPrevention(QelBitstream* cursor) {
  // Bytes at or past the capacity were never stored and cannot be examined;
  // the cursor has overflowed then, and the caller drops the unit.
  const auto examinedEnd = [cursor] {
    return cursor->bytePosition < cursor->capacity ? cursor->bytePosition : cursor->capacity;
  };
  QelUint zeroRun = cursor->zeroRun;
  for (QelUint i = cursor->examinedPosition; i < examinedEnd(); ++i) {
    const QelUint8 byte = cursor->buffer[i];
    if (zeroRun == 2 && byte <= 3) {
      // The written bytes from here up to the partly written current one move
      // up by one; what would land past the capacity is lost.
      const QelUint64 sourceEnd = std::min(QelUint64{cursor->bytePosition} + 1, QelUint64{cursor->capacity} - 1);
      if (sourceEnd > i) std::memmove(cursor->buffer + i + 1, cursor->buffer + i, sourceEnd - i);
      cursor->buffer[i] = 3;
      Advance(cursor, 8);
      zeroRun = 0;
      continue;
    }
    zeroRun = byte == 0 ? zeroRun + 1 : 0;
  }
  cursor->zeroRun = zeroRun;
  cursor->examinedPosition = cursor->bytePosition;
  return 0;
}

QelUint QelBitstreamSkipBytes(QelBitstream* cursor, QelUint n) {
  Advance(cursor, QelUint64{n} * 8);
  return n * 8;
}

QelUint QelBitstreamPeek24(const QelBitstream* cursor) {
  QelUint value = 0;
  for (QelUint64 i = 0; i < 3; ++i) {
    const QelUint64 at = QelUint64{cursor->bytePosition} + i;
    value = (value << 8) | (at < cursor->capacity ? cursor->buffer[at] : 0);
  }
  return value;
}

QelBool QelBitstreamHas3BytesLeft(const QelBitstream* cursor) {
  return QelUint64{cursor->bytePosition} + 3 <= cursor->size;
}

QelBool QelBitstreamHas4BytesLeft(const QelBitstream* cursor) {
  return QelUint64{cursor->bytePosition} + 4 <= cursor->size;
}

QelBool QelBitstreamHas5BytesLeft(const QelBitstream* cursor) {
  return QelUint64{cursor->bytePosition} + 5 <= cursor->size;
}

QelUint QelBitstreamUeLength(QelUint16 value) { return 2 * UePrefix16(value) + 1; }

QelBool QelBitstreamHasOverflowed(const QelBitstream* cursor) {
  return QelUint64{cursor->bitPosition} > QelUint64{cursor->capacity} * 8;
}
