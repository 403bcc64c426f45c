#include "VideoCodec/QelH264BitReader.h"
#include "VideoCodec/QelH264BitWriter.h"
#include "VideoCodec/QelH264ScalabilityInfo.h"
#include "VideoCodec/QelH264Sei.h"

namespace {

// A 0xFF-extended value; every byte must lie inside the RBSP.
QelUint H264SeiWalkReadFramedValue(QelBitstream* cursor, QelUint* value) {
  if (value == nullptr) return 0;
  *value = 0;
  QelUint64 sum = 0;
  QelUint bits = 0;
  for (;;) {
    if (QelUint64{cursor->bitPosition} + 8 > QelUint64{cursor->size} * 8) return 0;
    const QelUint byte = QelH264BitReaderReadBits(cursor, 8);
    bits += 8;
    sum += byte;
    if (byte != 0xFF) break;
  }
  *value = sum > UINT32_MAX ? UINT32_MAX : static_cast<QelUint>(sum);
  return bits;
}

QelUint H264SeiWalkBytesLeft(const QelBitstream* cursor) {
  const QelUint64 used = (QelUint64{cursor->bitPosition} + 7) / 8;
  return used < cursor->size ? static_cast<QelUint>(cursor->size - used) : 0;
}

// The next message's type and size; false when its framing is cut short or
// its payload would run past the RBSP.
bool H264SeiWalkReadFraming(QelBitstream* cursor, QelUint* type, QelUint* size) {
  return QelH264SeiReadPayloadType(cursor, type) != 0 && QelH264SeiReadPayloadSize(cursor, size) != 0 &&
         *size <= H264SeiWalkBytesLeft(cursor);
}

QelBitstream H264SeiWalkReaderOver(const QelUint8* rbsp, QelUint length) {
  QelBitstream cursor;
  QelBitstreamConstruct(&cursor, const_cast<QelUint8*>(rbsp), length, 0);
  return cursor;
}

QelUint H264SeiWalkReadPayload(QelUint type, void* payload, QelBitstream* cursor) {
  switch (type) {
    case QEL_H264_SEI_SCALABILITY_INFO:
      return QelH264ScalabilityInfoRead(static_cast<QelH264ScalabilityInfo*>(payload), cursor);
    case QEL_H264_SEI_LAYERS_NOT_PRESENT:
      return QelH264SeiLayersNotPresentRead(static_cast<QelH264SeiLayersNotPresent*>(payload), cursor);
    case QEL_H264_SEI_SCALABLE_NESTING:
      return QelH264SeiScalableNestingRead(static_cast<QelH264SeiScalableNesting*>(payload), cursor);
    case QEL_H264_SEI_TL0_PIC_IDX: return QelH264SeiTl0PicIdxRead(static_cast<QelH264SeiTl0PicIdx*>(payload), cursor);
    case QEL_H264_SEI_TL_SWITCHING_POINT:
      return QelH264SeiTlSwitchingPointRead(static_cast<QelH264SeiTlSwitchingPoint*>(payload), cursor);
    case QEL_H264_SEI_DISPLAY_ORIENTATION:
      return QelH264SeiDisplayOrientationRead(static_cast<QelH264SeiDisplayOrientation*>(payload), cursor);
    default: return 0;
  }
}

bool H264SeiWalkIsParsedType(QelUint type) {
  return type == QEL_H264_SEI_SCALABILITY_INFO || type == QEL_H264_SEI_LAYERS_NOT_PRESENT ||
         type == QEL_H264_SEI_SCALABLE_NESTING || type == QEL_H264_SEI_TL0_PIC_IDX ||
         type == QEL_H264_SEI_TL_SWITCHING_POINT || type == QEL_H264_SEI_DISPLAY_ORIENTATION;
}

}  // namespace

QelUint QelH264SeiReadPayloadType(QelBitstream* cursor, QelUint* type) {
  return H264SeiWalkReadFramedValue(cursor, type);
}

QelUint QelH264SeiReadPayloadSize(QelBitstream* cursor, QelUint* size) {
  return H264SeiWalkReadFramedValue(cursor, size);
}

QelH264CodecResult QelH264SeiScanPayloadTypes(const QelUint8* rbsp, QelUint length, QelUint* types, QelUint* count) {
  if (length > QEL_H264_SEI_MAX_RBSP_SIZE) return QEL_H264_RESULT_BitstreamTooLarge;
  *count = 0;
  QelBitstream cursor = H264SeiWalkReaderOver(rbsp, length);
  do {
    QelUint type = 0;
    QelUint size = 0;
    if (!H264SeiWalkReadFraming(&cursor, &type, &size)) return QEL_H264_RESULT_InvalidSei;
    if (*count == QEL_H264_SEI_MAX_MESSAGES) return QEL_H264_RESULT_SeiNumTooLarge;
    types[(*count)++] = type;
    QelBitstreamSkipBytes(&cursor, size);
  } while (QelH264BitReaderMoreRbspData(&cursor));
  return QEL_H264_RESULT_Ok;
}

QelH264CodecResult QelH264SeiParsePayloadAt(const QelUint8* rbsp, QelUint length, QelUint index, QelUint expectedType,
                                            void* payload) {
  QelBitstream cursor = H264SeiWalkReaderOver(rbsp, length);
  QelUint type = 0;
  QelUint size = 0;
  for (QelUint i = 0;; ++i) {
    if (!H264SeiWalkReadFraming(&cursor, &type, &size)) return QEL_H264_RESULT_InvalidSei;
    if (i == index) break;
    QelBitstreamSkipBytes(&cursor, size);
    if (!QelH264BitReaderMoreRbspData(&cursor)) return QEL_H264_RESULT_Ok;
  }
  if (type != expectedType) return QEL_H264_RESULT_InvalidSei;
  if (!H264SeiWalkIsParsedType(type)) return QEL_H264_RESULT_Ok;
  // The reader sees only its payload: reading on past it counts as running
  // past the end.
  QelBitstream payloadCursor = cursor;
  payloadCursor.size = cursor.bytePosition + size;
  const QelUint consumed = H264SeiWalkReadPayload(type, payload, &payloadCursor);
  if (consumed == 0 || consumed != QelUint64{size} * 8) return QEL_H264_RESULT_InvalidSei;
  return QEL_H264_RESULT_Ok;
}
