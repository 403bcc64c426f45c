#include "VideoCodec/QelH264BitReader.h"

#include <bit>

namespace {

// The 32 bits from the reader's position. The five bytes are loaded in one
// go when they lie inside the buffer; near its end each byte is loaded on its
// own and bytes past the capacity read as 0.
QelUint Window(const QelH264BitReader* reader) {
  const QelUint64 at = reader->bytePosition;
  QelUint64 bytes = 0;
  if (at + 5 <= reader->capacity) {
    const QelUint8* p = reader->buffer + at;
    bytes = (QelUint64{p[0]} << 32) | (QelUint64{p[1]} << 24) | (QelUint64{p[2]} << 16) | (QelUint64{p[3]} << 8) | p[4];
  } else {
    for (QelUint64 i = 0; i < 5; ++i) {
      bytes <<= 8;
      if (at + i < reader->capacity) bytes |= reader->buffer[at + i];
    }
  }
  return static_cast<QelUint>(bytes >> (8 - reader->bitOffset));
}

void SetPosition(QelH264BitReader* reader, QelUint64 bitPosition) {
  // A position beyond 32 bits cannot be held; it stays at the largest one,
  // which is past any end.
  const QelUint position = bitPosition > UINT32_MAX ? UINT32_MAX : static_cast<QelUint>(bitPosition);
  reader->bitPosition = position;
  reader->bytePosition = position >> 3;
  reader->bitOffset = position & 7;
}

QelUint64 EndBits(const QelH264BitReader* reader) { return QelUint64{reader->size} * 8; }

// A code that cannot be read: the reader goes past its end so that every
// loop above it stops.
QelUint FailPastEnd(QelH264BitReader* reader) {
  SetPosition(reader, EndBits(reader) + 1 > reader->bitPosition ? EndBits(reader) + 1 : reader->bitPosition);
  return 0;
}

// ue(v) with up to 31 leading zeros, as code number; 0 consumed on failure.
QelUint ReadUe(QelH264BitReader* reader, QelUint* value) {
  *value = 0;
  const QelUint window = Window(reader);
  if (window == 0) return FailPastEnd(reader);
  const QelUint zeros = static_cast<QelUint>(std::countl_zero(window));
  const QelUint bits = 2 * zeros + 1;
  if (reader->bitPosition + QelUint64{bits} > EndBits(reader)) return FailPastEnd(reader);
  SetPosition(reader, reader->bitPosition + QelUint64{zeros});
  const QelUint suffix = QelH264BitReaderReadBits(reader, zeros + 1);
  *value = suffix - 1;
  return bits;
}

}  // namespace

QelUint QelH264BitReaderPeekBits(const QelH264BitReader* reader, QelUint n) {
  if (n == 0) return 0;
  return Window(reader) >> (32 - n);
}

QelUint QelH264BitReaderReadBits(QelH264BitReader* reader, QelUint n) {
  const QelUint value = QelH264BitReaderPeekBits(reader, n);
  SetPosition(reader, QelUint64{reader->bitPosition} + n);
  return value;
}

QelUint QelH264BitReaderReadBit(QelH264BitReader* reader) { return QelH264BitReaderReadBits(reader, 1); }

QelUint QelH264BitReaderReadUe16(QelH264BitReader* reader, QelUint16* value) {
  QelUint wide = 0;
  const QelUint bits = ReadUe(reader, &wide);
  *value = static_cast<QelUint16>(wide);
  return bits;
}

QelUint QelH264BitReaderReadUe32(QelH264BitReader* reader, QelUint* value) { return ReadUe(reader, value); }

QelBool QelH264BitReaderMoreRbspData(const QelH264BitReader* reader) {
  if (reader->bytePosition >= reader->size) return false;
  const QelUint window = Window(reader);
  if ((window >> 31) == 0) return true;
  // The rest of the current byte, stop bit first.
  const QelUint rest = window >> (24 + reader->bitOffset);
  const QelUint stopOnly = 1u << (7 - reader->bitOffset);
  return !(rest == stopOnly && reader->bytePosition + 1 >= reader->size);
}

QelBool QelH264BitReaderIsPastEnd(const QelH264BitReader* reader) {
  return QelUint64{reader->bitPosition} > EndBits(reader);
}
