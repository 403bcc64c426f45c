#include "H264Decoder/QelH264DecSyntax.h"

namespace {

QelInt H264DecSyntaxSigned(QelUint codeNum) {
  const QelInt magnitude = static_cast<QelInt>((static_cast<QelUint64>(codeNum) + 1) / 2);
  return (codeNum & 1) != 0 ? magnitude : -magnitude;
}

}  // namespace

QelUint QelH264BitReaderReadUe8(QelH264BitReader* reader, QelUint8* value) {
  QelUint v = 0;
  const QelUint bits = QelH264BitReaderReadUe32(reader, &v);
  *value = static_cast<QelUint8>(v);
  return bits;
}

QelUint QelH264BitReaderReadSe8(QelH264BitReader* reader, QelInt8* value) {
  QelInt v = 0;
  const QelUint bits = QelH264BitReaderReadSe32(reader, &v);
  *value = static_cast<QelInt8>(v);
  return bits;
}

QelUint QelH264BitReaderReadSe16(QelH264BitReader* reader, QelInt16* value) {
  QelInt v = 0;
  const QelUint bits = QelH264BitReaderReadSe32(reader, &v);
  *value = static_cast<QelInt16>(v);
  return bits;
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
