#include "H264Decoder/QelH264DecSyntax.h"

namespace {

QelInt H264DecSyntaxSigned(QelUint codeNum) {
  const QelInt magnitude = static_cast<QelInt>((static_cast<QelUint64>(codeNum) + 1) / 2);
  return (codeNum & 1) != 0 ? magnitude : -magnitude;
}

// A 32-bit reading kept in a narrower field (its low bits).
template <typename Wide, typename Narrow>
QelUint H264DecSyntaxNarrow(QelH264BitReader* reader, QelUint (*read)(QelH264BitReader*, Wide*), Narrow* value) {
  Wide wide = 0;
  const QelUint bits = read(reader, &wide);
  *value = static_cast<Narrow>(wide);
  return bits;
}

}  // namespace

QelUint QelH264BitReaderReadUe8(QelH264BitReader* reader, QelUint8* value) {
  return H264DecSyntaxNarrow(reader, QelH264BitReaderReadUe32, value);
}

QelUint QelH264BitReaderReadSe8(QelH264BitReader* reader, QelInt8* value) {
  return H264DecSyntaxNarrow(reader, QelH264BitReaderReadSe32, value);
}

QelUint QelH264BitReaderReadSe16(QelH264BitReader* reader, QelInt16* value) {
  return H264DecSyntaxNarrow(reader, QelH264BitReaderReadSe32, value);
}

QelUint QelH264BitReaderReadSe32(QelH264BitReader* reader, QelInt* value) {
  QelUint codeNum = 0;
  const QelUint bits = QelH264BitReaderReadUe32(reader, &codeNum);
  *value = H264DecSyntaxSigned(codeNum);
  return bits;
}

QelUint QelH264BitReaderReadTe(QelH264BitReader* reader, QelUint range, QelUint* value) {
  if (range > 1) return QelH264BitReaderReadUe32(reader, value);
  *value = QelH264BitReaderReadBit(reader) ^ 1u;
  return 1;
}

QelUint QelH264BitReaderReadTrailingBits(QelH264BitReader* reader) {
  QelH264BitReaderReadBit(reader);
  const QelUint alignment = (8 - (reader->bitPosition & 7)) & 7;
  QelH264BitReaderReadBits(reader, alignment);
  return alignment + 1;
}
