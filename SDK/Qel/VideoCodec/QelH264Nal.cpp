#include "VideoCodec/QelH264Nal.h"

#include "Os/QelDataBufferViews.h"

#include <cstring>
#include "VideoCodec/QelH264BitReader.h"

namespace {

constexpr QelUint8 kTypeIdr = 5;
constexpr QelUint8 kTypeSlice = 1;
constexpr QelUint8 kTypeSps = 7;
constexpr QelUint8 kTypePps = 8;
constexpr QelUint8 kTypePrefix = 14;
constexpr QelUint8 kTypeSubsetSps = 15;
constexpr QelUint8 kTypeSliceExtension = 20;
constexpr QelUint8 kSliceKindIdr = 2;
constexpr QelUint kMaxSpsId = 31;

void SetBytePosition(QelBitstream* cursor, QelUint bytePosition) {
  cursor->bytePosition = bytePosition;
  cursor->bitPosition = bytePosition * 8;
  cursor->bitOffset = 0;
}

QelUint BytesLeft(const QelBitstream* cursor) {
  return cursor->bytePosition < cursor->size ? cursor->size - cursor->bytePosition : 0;
}

// Appends to the output's size; false when the output is full.
bool Append(QelBitstream* output, QelUint8 byte) {
  if (output->size >= output->capacity) return false;
  output->buffer[output->size++] = byte;
  return true;
}

// Appends n bytes at once; false, with what fits appended, when they do not fit.
bool AppendRun(QelBitstream* output, const QelUint8* bytes, QelUint n) {
  const QelUint room = output->capacity - output->size;
  const QelUint fits = n < room ? n : room;
  if (fits == 0) return n == 0;
  std::memcpy(output->buffer + output->size, bytes, fits);
  output->size += fits;
  return fits == n;
}

// A cursor over a data buffer's bytes, for reading.
QelBitstream ReaderOver(const QelDataBuffer* buffer) {
  QelBitstream cursor;
  QelBitstreamConstruct(&cursor, QelDataBufferGetData(buffer), static_cast<QelUint>(QelDataBufferGetSize(buffer)), 0);
  return cursor;
}

struct Classification {
  QelBool isIdr = false;
  QelUint8 nalUnitType = 0;
  QelUint8 parameterSetId = 0;
  QelUint8 sliceKind = QEL_H264_NAL_NOT_A_SLICE;
};

// Parameter set ids are read only for ClassifyEx, which reports them.
QelH264CodecResult Classify(const QelDataBuffer* nalUnit, QelBool annexB, bool readParameterSetId,
                            Classification* out) {
  if (QelDataBufferGetSize(nalUnit) > QEL_H264_NAL_MAX_SIZE) return QEL_H264_RESULT_BitstreamTooLarge;
  QelBitstream cursor = ReaderOver(nalUnit);
  QelUint8 nalRefIdc = 0;
  QelH264CodecResult result = QelH264NalParseHeader(&cursor, &nalRefIdc, &out->nalUnitType, annexB);
  if (result != QEL_H264_RESULT_Ok) return result;
  const QelUint8 type = out->nalUnitType;
  if (type == kTypePrefix || type == kTypeSliceExtension) {
    QelH264NalHeader header{};
    result = QelH264NalParseSvcExtension(&cursor, &header);
    if (result != QEL_H264_RESULT_Ok) return result;
    out->isIdr = header.idr_flag != 0;
  } else {
    out->isIdr = type == kTypeIdr;
  }
  if (readParameterSetId && (type == kTypeSps || type == kTypeSubsetSps)) {
    QelH264BitReaderReadBits(&cursor, 24);  // profile_idc, constraint flags, level_idc
    QelUint id = 0;
    if (QelH264BitReaderReadUe32(&cursor, &id) == 0) return QEL_H264_RESULT_IncompleteNalUnit;
    if (id > kMaxSpsId) return QEL_H264_RESULT_InvalidSpsId;
    out->parameterSetId = static_cast<QelUint8>(id);
  } else if (readParameterSetId && type == kTypePps) {
    QelUint id = 0;
    if (QelH264BitReaderReadUe32(&cursor, &id) == 0) return QEL_H264_RESULT_IncompleteNalUnit;
    out->parameterSetId = static_cast<QelUint8>(id);
  }
  if (out->isIdr) {
    out->sliceKind = kSliceKindIdr;
    return QEL_H264_RESULT_Ok;
  }
  if (type != kTypeSlice && type != kTypeSliceExtension) return QEL_H264_RESULT_Ok;
  QelUint firstMb = 0;
  QelUint sliceType = 0;
  if (QelH264BitReaderReadUe32(&cursor, &firstMb) == 0 || QelH264BitReaderReadUe32(&cursor, &sliceType) == 0) {
    return QEL_H264_RESULT_IncompleteNalUnit;
  }
  out->sliceKind = static_cast<QelUint8>(sliceType);
  return QEL_H264_RESULT_Ok;
}

}  // namespace

QelH264CodecResult QelH264NalParseHeader(QelBitstream* cursor, QelUint8* nalRefIdc, QelUint8* nalUnitType,
                                         QelBool annexB) {
  if (cursor->bitOffset != 0) return QEL_H264_RESULT_InvalidNalByte;
  QelUint at = cursor->bytePosition;
  const QelUint8* bytes = cursor->buffer;
  if (annexB) {
    while (BytesLeft(cursor) > 2 && bytes[at] == 0 && bytes[at + 1] == 0 && bytes[at + 2] == 0) {
      SetBytePosition(cursor, ++at);
    }
    if (BytesLeft(cursor) < 4) return QEL_H264_RESULT_IncompleteNalUnit;
    if (bytes[at] != 0 || bytes[at + 1] != 0 || bytes[at + 2] != 1) return QEL_H264_RESULT_InvalidNalByte;
    at += 3;
    SetBytePosition(cursor, at);
  }
  if (BytesLeft(cursor) < 1) return QEL_H264_RESULT_IncompleteNalUnit;
  const QelUint8 header = bytes[at];
  if ((header & 0x80) != 0) return QEL_H264_RESULT_InvalidNalByte;
  *nalRefIdc = (header >> 5) & 3;
  *nalUnitType = header & 31;
  SetBytePosition(cursor, at + 1);
  return QEL_H264_RESULT_Ok;
}

QelH264CodecResult QelH264NalExtractRbsp(QelBitstream* input, QelBitstream* output, QelBool* anotherNalUnit) {
  QelBitstreamReset(output);
  *anotherNalUnit = false;
  const QelUint8* bytes = input->buffer;
  const QelUint end = input->size;
  QelUint at = input->bytePosition < end ? input->bytePosition : end;
  bool atStartCode = false;
  QelH264CodecResult result = QEL_H264_RESULT_Ok;
  while (end - at > 2) {
    // Only a zero byte can start a start code or an escape: the bytes before
    // the next one are copied as they are.
    const void* zero = std::memchr(bytes + at, 0, end - 2 - at);
    const QelUint next = zero == nullptr ? end - 2 : static_cast<QelUint>(static_cast<const QelUint8*>(zero) - bytes);
    if (!AppendRun(output, bytes + at, next - at)) {
      at = next;
      result = QEL_H264_RESULT_DataBufferTooSmall;
      break;
    }
    at = next;
    if (zero == nullptr) break;
    if (bytes[at + 1] == 0 && bytes[at + 2] <= 3) {
      if (bytes[at + 2] == 1) {
        atStartCode = true;
        break;
      }
      if (bytes[at + 2] == 2) {
        result = QEL_H264_RESULT_InvalidNalByte;
        break;
      }
      if (bytes[at + 2] == 3) {
        if (!Append(output, 0) || !Append(output, 0)) {
          result = QEL_H264_RESULT_DataBufferTooSmall;
          break;
        }
        at += 3;
        continue;
      }
    }
    if (!Append(output, bytes[at])) {
      result = QEL_H264_RESULT_DataBufferTooSmall;
      break;
    }
    ++at;
  }
  SetBytePosition(input, at);
  if (result != QEL_H264_RESULT_Ok) return result;
  if (atStartCode) {
    *anotherNalUnit = end - at > 4;
  } else {
    for (; at < end; ++at) {
      if (!Append(output, bytes[at])) return QEL_H264_RESULT_DataBufferTooSmall;
    }
    SetBytePosition(input, at);
  }
  // The zero byte of a four-byte start code and any trailing zeros.
  while (output->size > 0 && output->buffer[output->size - 1] == 0) --output->size;
  return output->size == 0 ? QEL_H264_RESULT_IncompleteNalUnit : QEL_H264_RESULT_Ok;
}

QelH264CodecResult QelH264NalReadUnit(QelBitstream* input, QelBitstream* output, QelUint8* nalRefIdc,
                                      QelUint8* nalUnitType, QelBool* anotherNalUnit, QelBool annexB) {
  const QelH264CodecResult result = QelH264NalParseHeader(input, nalRefIdc, nalUnitType, annexB);
  if (result != QEL_H264_RESULT_Ok) return result;
  if (BytesLeft(input) > 0) return QelH264NalExtractRbsp(input, output, anotherNalUnit);
  QelBitstreamReset(output);
  *anotherNalUnit = false;
  return QEL_H264_RESULT_Ok;
}

QelH264CodecResult QelH264NalReadUnitToDataBuffer(const QelDataBuffer* input, QelDataBuffer* output,
                                                  QelUint8* nalRefIdc, QelUint8* nalUnitType, QelBool* anotherNalUnit,
                                                  QelBool annexB) {
  if (QelDataBufferGetSize(input) > QEL_H264_NAL_MAX_SIZE || QelDataBufferGetSize(output) > QEL_H264_NAL_MAX_SIZE) {
    return QEL_H264_RESULT_BitstreamTooLarge;
  }
  QelBitstream in = ReaderOver(input);
  QelBitstream out;
  QelBitstreamConstruct(&out, QelDataBufferGetData(output), static_cast<QelUint>(QelDataBufferGetCapacity(output)), 0);
  const QelH264CodecResult result = QelH264NalReadUnit(&in, &out, nalRefIdc, nalUnitType, anotherNalUnit, annexB);
  if (result != QEL_H264_RESULT_Ok) return result;
  if (out.size == 0) return QEL_H264_RESULT_IncompleteNalUnit;
  QelDataBufferSetSize(output, out.size);
  return QEL_H264_RESULT_Ok;
}

QelH264CodecResult QelH264NalParseSvcExtension(QelBitstream* cursor, QelH264NalHeader* header) {
  if (QelUint64{cursor->bitPosition} + 24 > QelUint64{cursor->size} * 8) return QEL_H264_RESULT_InvalidBitstream;
  QelH264BitReaderReadBit(cursor);  // svc_extension_flag
  header->idr_flag = static_cast<QelUint8>(QelH264BitReaderReadBits(cursor, 1));
  header->priority_id = static_cast<QelUint8>(QelH264BitReaderReadBits(cursor, 6));
  header->no_inter_layer_pred_flag = static_cast<QelUint8>(QelH264BitReaderReadBits(cursor, 1));
  header->dependency_id = static_cast<QelUint8>(QelH264BitReaderReadBits(cursor, 3));
  header->quality_id = static_cast<QelUint8>(QelH264BitReaderReadBits(cursor, 4));
  header->temporal_id = static_cast<QelUint8>(QelH264BitReaderReadBits(cursor, 3));
  header->use_ref_base_pic_flag = static_cast<QelUint8>(QelH264BitReaderReadBits(cursor, 1));
  header->discardable_flag = static_cast<QelUint8>(QelH264BitReaderReadBits(cursor, 1));
  header->output_flag = static_cast<QelUint8>(QelH264BitReaderReadBits(cursor, 1));
  QelH264BitReaderReadBits(cursor, 2);  // reserved_three_2bits
  return QEL_H264_RESULT_Ok;
}

QelH264CodecResult QelH264NalClassify(const QelDataBuffer* nalUnit, QelBool annexB, QelUint8* sliceKind) {
  Classification classification;
  const QelH264CodecResult result = Classify(nalUnit, annexB, false, &classification);
  if (result == QEL_H264_RESULT_Ok) *sliceKind = classification.sliceKind;
  return result;
}

QelH264CodecResult QelH264NalClassifyEx(const QelDataBuffer* nalUnit, QelBool annexB, QelBool* isIdr, QelBool* isSps,
                                        QelBool* isSubsetSps, QelBool* isPps, QelUint8* parameterSetId,
                                        QelUint8* sliceKind) {
  Classification classification;
  const QelH264CodecResult result = Classify(nalUnit, annexB, true, &classification);
  if (result != QEL_H264_RESULT_Ok) return result;
  *isIdr = classification.isIdr;
  *isSps = classification.nalUnitType == kTypeSps;
  *isSubsetSps = classification.nalUnitType == kTypeSubsetSps;
  *isPps = classification.nalUnitType == kTypePps;
  *parameterSetId = classification.parameterSetId;
  *sliceKind = classification.sliceKind;
  return QEL_H264_RESULT_Ok;
}
