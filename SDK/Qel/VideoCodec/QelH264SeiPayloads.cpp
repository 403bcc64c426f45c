#include <algorithm>
#include <cstring>

#include "VideoCodec/Private/QelH264SeiFraming.h"
#include "VideoCodec/Private/QelRecordCopy.h"
#include "VideoCodec/QelH264BitReader.h"
#include "VideoCodec/QelH264BitWriter.h"
#include "VideoCodec/QelH264Sei.h"

using qel::sei::Consumed;
using qel::sei::ReadAlignment;
using qel::sei::WriteAlignment;
using qel::sei::WriteFramedSize;

using qel::codec::CopyRecord;

namespace {

constexpr QelUint kUuidSize = 16;
// The payload size is written as one byte, and 255 would read as the start
// of a longer size.
constexpr QelUint kMaxUserDataLength = 254 - kUuidSize;

QelUint8 Bits8(QelBitstream* cursor, QelUint n) { return static_cast<QelUint8>(QelH264BitReaderReadBits(cursor, n)); }

QelUint16 Ue16(QelBitstream* cursor) {
  QelUint16 value = 0;
  QelH264BitReaderReadUe16(cursor, &value);
  return value;
}

// Bytes left in the RBSP from a byte-aligned cursor.
QelUint H264SeiPayloadsBytesLeft(const QelBitstream* cursor) {
  return cursor->bytePosition < cursor->size ? cursor->size - cursor->bytePosition : 0;
}

void ReleaseBlock(QelH264SeiUserDataUnregistered* record) {
  if (record->capacity != 0) QelAllocatorDeallocate(record->allocator, record->data, record->capacity);
  record->data = nullptr;
  record->capacity = 0;
  record->length = 0;
}

// Replaces the block with one of `capacity` bytes; false, with no block, when refused.
bool ReplaceBlock(QelH264SeiUserDataUnregistered* record, QelUint capacity) {
  ReleaseBlock(record);
  if (capacity == 0) return true;
  if (capacity > record->allocator->maxSingleAllocation) return false;
  record->data = static_cast<QelUint8*>(QelAllocatorAllocate(record->allocator, capacity));
  if (record->data == nullptr) return false;
  record->capacity = capacity;
  return true;
}

// The dependency and quality id pairs of the nesting and switching point
// payloads, entries 0 to lastIndex.
void ReadPairs(QelBitstream* cursor, QelUint lastIndex, QelUint8* dependencyIds, QelUint8* qualityIds) {
  for (QelUint i = 0; i <= lastIndex && !QelH264BitReaderIsPastEnd(cursor); ++i) {
    dependencyIds[i] = Bits8(cursor, 3);
    qualityIds[i] = Bits8(cursor, 4);
  }
}

QelUint WritePairs(QelBitstream* cursor, QelUint lastIndex, const QelUint8* dependencyIds, const QelUint8* qualityIds) {
  QelUint bits = 0;
  for (QelUint i = 0; i <= lastIndex; ++i) {
    bits += QelBitstreamWriteBits(cursor, dependencyIds[i], 3);
    bits += QelBitstreamWriteBits(cursor, qualityIds[i], 4);
  }
  return bits;
}

}  // namespace

// User data unregistered.

QelH264SeiUserDataUnregistered* QelH264SeiUserDataUnregisteredConstructEmpty(QelH264SeiUserDataUnregistered* record,
                                                                             QelAllocator* allocator) {
  std::memset(record, 0, sizeof(*record));
  record->allocator = allocator;
  return record;
}

QelH264SeiUserDataUnregistered* QelH264SeiUserDataUnregisteredConstruct(QelH264SeiUserDataUnregistered* record,
                                                                        const QelUint8* uuid, const QelUint8* data,
                                                                        QelUint length, QelAllocator* allocator) {
  QelH264SeiUserDataUnregisteredConstructEmpty(record, allocator);
  std::memcpy(record->uuid, uuid, kUuidSize);
  if (!ReplaceBlock(record, length)) return nullptr;
  if (data != nullptr && length != 0) std::memcpy(record->data, data, length);
  record->length = length;
  return record;
}

QelH264SeiUserDataUnregistered* QelH264SeiUserDataUnregisteredAssign(QelH264SeiUserDataUnregistered* record,
                                                                     const QelH264SeiUserDataUnregistered* source) {
  if (record == nullptr || source == nullptr) return nullptr;
  if (record == source) return record;
  if (record->capacity < source->length && !ReplaceBlock(record, source->capacity)) return nullptr;
  std::memcpy(record->uuid, source->uuid, kUuidSize);
  if (source->length != 0) std::memcpy(record->data, source->data, source->length);
  record->length = source->length;
  return record;
}

QelH264SeiUserDataUnregistered* QelH264SeiUserDataUnregisteredCopy(QelH264SeiUserDataUnregistered* record,
                                                                   const QelH264SeiUserDataUnregistered* source) {
  return QelH264SeiUserDataUnregisteredAssign(record, source);
}

void QelH264SeiUserDataUnregisteredDestruct(QelH264SeiUserDataUnregistered* record) { ReleaseBlock(record); }

QelUint QelH264SeiUserDataUnregisteredRead(QelH264SeiUserDataUnregistered* record, QelBitstream* cursor,
                                           QelUint payloadSize) {
  // The size comes from the wire: it is held to the bytes that are really
  // there before a block is sized by it.
  if (payloadSize < kUuidSize || cursor->bitOffset != 0 || payloadSize > H264SeiPayloadsBytesLeft(cursor)) return 0;
  const QelUint length = payloadSize - kUuidSize;
  if (record->capacity < length && !ReplaceBlock(record, length)) return 0;
  for (QelUint i = 0; i < kUuidSize; ++i) record->uuid[i] = Bits8(cursor, 8);
  for (QelUint i = 0; i < length; ++i) record->data[i] = Bits8(cursor, 8);
  record->length = length;
  return payloadSize * 8;
}

QelUint QelH264SeiUserDataUnregisteredWrite(const QelH264SeiUserDataUnregistered* record, QelBitstream* cursor) {
  if (record->length > kMaxUserDataLength) return 0;
  QelUint bits = QelBitstreamWriteBits(cursor, kUuidSize + record->length, 8);
  for (QelUint i = 0; i < kUuidSize; ++i) bits += QelBitstreamWriteBits(cursor, record->uuid[i], 8);
  for (QelUint i = 0; i < record->length; ++i) bits += QelBitstreamWriteBits(cursor, record->data[i], 8);
  return bits;
}

// Layers not present.

QelH264SeiLayersNotPresent* QelH264SeiLayersNotPresentConstruct(QelH264SeiLayersNotPresent* record, QelUint16 count,
                                                                const QelUint16* layerIds) {
  if (count >= QEL_H264_SEI_MAX_LAYERS) return nullptr;
  std::memset(record, 0, sizeof(*record));
  record->count = count;
  if (count != 0) std::copy(layerIds, layerIds + count, record->layer_id);
  return record;
}

QelH264SeiLayersNotPresent* QelH264SeiLayersNotPresentConstructCopy(QelH264SeiLayersNotPresent* record,
                                                                    const QelH264SeiLayersNotPresent* source) {
  return CopyRecord(record, source);
}

QelH264SeiLayersNotPresent* QelH264SeiLayersNotPresentAssign(QelH264SeiLayersNotPresent* record,
                                                             const QelH264SeiLayersNotPresent* source) {
  return CopyRecord(record, source);
}

void QelH264SeiLayersNotPresentDestruct(QelH264SeiLayersNotPresent*) {}

QelUint QelH264SeiLayersNotPresentRead(QelH264SeiLayersNotPresent* record, QelBitstream* cursor) {
  const QelUint start = cursor->bitPosition;
  record->count = Ue16(cursor);
  if (record->count >= QEL_H264_SEI_MAX_LAYERS) return 0;
  for (QelUint i = 0; i < record->count && !QelH264BitReaderIsPastEnd(cursor); ++i) record->layer_id[i] = Ue16(cursor);
  ReadAlignment(cursor, cursor->bitPosition - start);
  return Consumed(cursor, start);
}

QelUint QelH264SeiLayersNotPresentWrite(const QelH264SeiLayersNotPresent* record, QelBitstream* cursor) {
  const QelUint count = std::min<QelUint>(record->count, QEL_H264_SEI_MAX_LAYERS);
  QelUint payloadBits = QelBitstreamUeLength(record->count);
  for (QelUint i = 0; i < count; ++i) payloadBits += QelBitstreamUeLength(record->layer_id[i]);
  QelUint bits = WriteFramedSize(cursor, (payloadBits + 7) / 8);
  bits += QelBitstreamWriteUe(cursor, record->count);
  for (QelUint i = 0; i < count; ++i) bits += QelBitstreamWriteUe(cursor, record->layer_id[i]);
  return bits + WriteAlignment(cursor);
}

QelUint16 QelH264SeiLayersNotPresentGetCount(const QelH264SeiLayersNotPresent* record) {
  return record == nullptr ? 0xFFFF : record->count;
}

QelUint16 QelH264SeiLayersNotPresentGetLayerId(const QelH264SeiLayersNotPresent* record, QelUint index) {
  if (record == nullptr || index >= QEL_H264_SEI_MAX_LAYERS) return 255;
  return record->layer_id[index];
}

QelH264SeiLayersNotPresent* QelH264SeiLayersNotPresentSetCount(QelH264SeiLayersNotPresent* record, QelUint16 count) {
  if (record == nullptr || count > QEL_H264_SEI_MAX_LAYERS) return nullptr;
  record->count = count;
  return record;
}

QelH264SeiLayersNotPresent* QelH264SeiLayersNotPresentSetLayerId(QelH264SeiLayersNotPresent* record, QelUint index,
                                                                 QelUint16 layerId) {
  if (record == nullptr) return nullptr;
  if (index < record->count && index < QEL_H264_SEI_MAX_LAYERS) record->layer_id[index] = layerId;
  return record;
}

// Scalable nesting.

QelH264SeiScalableNesting* QelH264SeiScalableNestingConstruct(QelH264SeiScalableNesting* record,
                                                              QelUint8 allLayerRepresentationsInAu,
                                                              QelUint16 entryCount, const QelUint8* dependencyIds,
                                                              const QelUint8* qualityIds, QelUint8 temporalId) {
  std::memset(record, 0, sizeof(*record));
  record->all_layer_representations_in_au_flag = allLayerRepresentationsInAu;
  if (allLayerRepresentationsInAu != 0) return record;
  if (entryCount == 0 || entryCount > QEL_H264_SEI_MAX_LAYERS) return nullptr;
  record->num_layer_representations_minus1 = static_cast<QelUint16>(entryCount - 1);
  std::copy(dependencyIds, dependencyIds + entryCount, record->sei_dependency_id);
  std::copy(qualityIds, qualityIds + entryCount, record->sei_quality_id);
  record->sei_temporal_id = temporalId;
  return record;
}

QelH264SeiScalableNesting* QelH264SeiScalableNestingConstructCopy(QelH264SeiScalableNesting* record,
                                                                  const QelH264SeiScalableNesting* source) {
  return CopyRecord(record, source);
}

QelH264SeiScalableNesting* QelH264SeiScalableNestingAssign(QelH264SeiScalableNesting* record,
                                                           const QelH264SeiScalableNesting* source) {
  return CopyRecord(record, source);
}

void QelH264SeiScalableNestingDestruct(QelH264SeiScalableNesting*) {}

QelUint QelH264SeiScalableNestingRead(QelH264SeiScalableNesting* record, QelBitstream* cursor) {
  const QelUint start = cursor->bitPosition;
  record->all_layer_representations_in_au_flag = Bits8(cursor, 1);
  if (record->all_layer_representations_in_au_flag == 0) {
    record->num_layer_representations_minus1 = Ue16(cursor);
    if (record->num_layer_representations_minus1 >= QEL_H264_SEI_MAX_LAYERS) return 0;
    ReadPairs(cursor, record->num_layer_representations_minus1, record->sei_dependency_id, record->sei_quality_id);
    record->sei_temporal_id = Bits8(cursor, 3);
  }
  ReadAlignment(cursor, cursor->bitPosition - start);
  return Consumed(cursor, start);
}

QelUint QelH264SeiScalableNestingWrite(const QelH264SeiScalableNesting* record, QelBitstream* cursor) {
  const bool all = record->all_layer_representations_in_au_flag != 0;
  const QelUint last = std::min<QelUint>(record->num_layer_representations_minus1, QEL_H264_SEI_MAX_LAYERS - 1);
  const QelUint payloadBits = all ? 1 : 1 + QelBitstreamUeLength(static_cast<QelUint16>(last)) + 7 * (last + 1) + 3;
  QelUint bits = WriteFramedSize(cursor, (payloadBits + 7) / 8);
  bits += QelBitstreamWriteBits(cursor, all ? 1 : 0, 1);
  if (!all) {
    bits += QelBitstreamWriteUe(cursor, static_cast<QelUint16>(last));
    bits += WritePairs(cursor, last, record->sei_dependency_id, record->sei_quality_id);
    bits += QelBitstreamWriteBits(cursor, record->sei_temporal_id, 3);
  }
  return bits + WriteAlignment(cursor);
}

// TL0 picture index.

QelH264SeiTl0PicIdx* QelH264SeiTl0PicIdxConstruct(QelH264SeiTl0PicIdx* record, QelUint8 index) {
  record->tl0_pic_idx = index;
  return record;
}

QelH264SeiTl0PicIdx* QelH264SeiTl0PicIdxConstructCopy(QelH264SeiTl0PicIdx* record, const QelH264SeiTl0PicIdx* source) {
  return CopyRecord(record, source);
}

QelH264SeiTl0PicIdx* QelH264SeiTl0PicIdxAssign(QelH264SeiTl0PicIdx* record, const QelH264SeiTl0PicIdx* source) {
  return CopyRecord(record, source);
}

void QelH264SeiTl0PicIdxDestruct(QelH264SeiTl0PicIdx*) {}

QelUint QelH264SeiTl0PicIdxRead(QelH264SeiTl0PicIdx* record, QelBitstream* cursor) {
  const QelUint start = cursor->bitPosition;
  record->tl0_pic_idx = Bits8(cursor, 8);
  return Consumed(cursor, start);
}

QelUint QelH264SeiTl0PicIdxWrite(const QelH264SeiTl0PicIdx* record, QelBitstream* cursor) {
  return WriteFramedSize(cursor, 1) + QelBitstreamWriteBits(cursor, record->tl0_pic_idx, 8);
}

QelUint8 QelH264SeiTl0PicIdxGet(const QelH264SeiTl0PicIdx* record) {
  return record == nullptr ? 0 : record->tl0_pic_idx;
}

QelH264SeiTl0PicIdx* QelH264SeiTl0PicIdxSet(QelH264SeiTl0PicIdx* record, QelUint8 index) {
  if (record == nullptr) return nullptr;
  record->tl0_pic_idx = index;
  return record;
}

// TL switching point.

QelH264SeiTlSwitchingPoint* QelH264SeiTlSwitchingPointConstruct(QelH264SeiTlSwitchingPoint* record,
                                                                QelUint16 entryCount, const QelUint8* dependencyIds,
                                                                const QelUint8* qualityIds) {
  if (entryCount == 0 || entryCount > QEL_H264_SEI_MAX_LAYERS) return nullptr;
  std::memset(record, 0, sizeof(*record));
  record->num_minus1 = static_cast<QelUint16>(entryCount - 1);
  std::copy(dependencyIds, dependencyIds + entryCount, record->dependency_id);
  std::copy(qualityIds, qualityIds + entryCount, record->quality_id);
  return record;
}

QelH264SeiTlSwitchingPoint* QelH264SeiTlSwitchingPointConstructCopy(QelH264SeiTlSwitchingPoint* record,
                                                                    const QelH264SeiTlSwitchingPoint* source) {
  return CopyRecord(record, source);
}

QelH264SeiTlSwitchingPoint* QelH264SeiTlSwitchingPointAssign(QelH264SeiTlSwitchingPoint* record,
                                                             const QelH264SeiTlSwitchingPoint* source) {
  return CopyRecord(record, source);
}

void QelH264SeiTlSwitchingPointDestruct(QelH264SeiTlSwitchingPoint*) {}

QelUint QelH264SeiTlSwitchingPointRead(QelH264SeiTlSwitchingPoint* record, QelBitstream* cursor) {
  const QelUint start = cursor->bitPosition;
  record->num_minus1 = Ue16(cursor);
  if (record->num_minus1 >= QEL_H264_SEI_MAX_LAYERS) return 0;
  ReadPairs(cursor, record->num_minus1, record->dependency_id, record->quality_id);
  ReadAlignment(cursor, cursor->bitPosition - start);
  return Consumed(cursor, start);
}

QelUint QelH264SeiTlSwitchingPointWrite(const QelH264SeiTlSwitchingPoint* record, QelBitstream* cursor) {
  const QelUint last = std::min<QelUint>(record->num_minus1, QEL_H264_SEI_MAX_LAYERS - 1);
  const QelUint payloadBits = QelBitstreamUeLength(static_cast<QelUint16>(last)) + 7 * (last + 1);
  QelUint bits = WriteFramedSize(cursor, (payloadBits + 7) / 8);
  bits += QelBitstreamWriteUe(cursor, static_cast<QelUint16>(last));
  bits += WritePairs(cursor, last, record->dependency_id, record->quality_id);
  return bits + WriteAlignment(cursor);
}

// Display orientation.

QelH264SeiDisplayOrientation* QelH264SeiDisplayOrientationConstruct(QelH264SeiDisplayOrientation* record,
                                                                    QelUint8 cancel, QelUint8 horFlip, QelUint8 verFlip,
                                                                    QelUint16 rotation, QelUint16 repetitionPeriod) {
  record->display_orientation_cancel_flag = cancel;
  record->hor_flip = horFlip;
  record->ver_flip = verFlip;
  record->anticlockwise_rotation = rotation;
  record->display_orientation_repetition_period = repetitionPeriod;
  record->display_orientation_extension_flag = 0;
  return record;
}

QelUint QelH264SeiDisplayOrientationRead(QelH264SeiDisplayOrientation* record, QelBitstream* cursor) {
  const QelUint start = cursor->bitPosition;
  record->display_orientation_cancel_flag = Bits8(cursor, 1);
  if (record->display_orientation_cancel_flag == 0) {
    record->hor_flip = Bits8(cursor, 1);
    record->ver_flip = Bits8(cursor, 1);
    record->anticlockwise_rotation = static_cast<QelUint16>(QelH264BitReaderReadBits(cursor, 16));
    record->display_orientation_repetition_period = Ue16(cursor);
    record->display_orientation_extension_flag = Bits8(cursor, 1);
  }
  ReadAlignment(cursor, cursor->bitPosition - start);
  return Consumed(cursor, start);
}

QelUint QelH264SeiDisplayOrientationWrite(const QelH264SeiDisplayOrientation* record, QelBitstream* cursor) {
  const bool cancel = record->display_orientation_cancel_flag != 0;
  const QelUint payloadBits = cancel ? 1 : 20 + QelBitstreamUeLength(record->display_orientation_repetition_period);
  QelUint bits = WriteFramedSize(cursor, (payloadBits + 7) / 8);
  bits += QelBitstreamWriteBits(cursor, cancel ? 1 : 0, 1);
  if (!cancel) {
    bits += QelBitstreamWriteBits(cursor, record->hor_flip != 0 ? 1 : 0, 1);
    bits += QelBitstreamWriteBits(cursor, record->ver_flip != 0 ? 1 : 0, 1);
    bits += QelBitstreamWriteBits(cursor, record->anticlockwise_rotation, 16);
    bits += QelBitstreamWriteUe(cursor, record->display_orientation_repetition_period);
    bits += QelBitstreamWriteBits(cursor, 0, 1);
  }
  return bits + WriteAlignment(cursor);
}

QelUint QelH264SeiDisplayOrientationGetRotationDegrees(const QelH264SeiDisplayOrientation* record) {
  return QelUint{record->anticlockwise_rotation} * 360 / 65536;
}

QelBool QelH264SeiDisplayOrientationIsPersistent(const QelH264SeiDisplayOrientation* record) {
  return record->display_orientation_repetition_period != 0;
}
