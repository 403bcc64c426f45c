#include "VideoCodec/Private/QelH264SeiFraming.h"

#include "VideoCodec/QelH264BitReader.h"
#include "VideoCodec/QelH264BitWriter.h"

namespace qel::sei {

QelUint ReadAlignment(QelBitstream* cursor, QelUint consumed) {
  if (consumed % 8 == 0) return consumed;
  const QelUint bits = 8 - consumed % 8;
  QelH264BitReaderReadBits(cursor, bits);
  return consumed + bits;
}

QelUint WriteAlignment(QelBitstream* cursor) {
  return cursor->bitOffset == 0 ? 0 : QelBitstreamWriteTrailingBits(cursor);
}

QelUint WriteFramedSize(QelBitstream* cursor, QelUint bytes) {
  QelUint bits = 0;
  for (QelUint left = bytes; left >= 255; left -= 255) bits += QelBitstreamWriteBits(cursor, 0xFF, 8);
  return bits + QelBitstreamWriteBits(cursor, bytes % 255, 8);
}

QelUint Consumed(const QelBitstream* cursor, QelUint start) {
  if (QelH264BitReaderIsPastEnd(cursor)) return 0;
  return cursor->bitPosition - start;
}

}  // namespace qel::sei
