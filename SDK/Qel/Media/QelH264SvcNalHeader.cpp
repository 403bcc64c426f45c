#include "Media/QelH264SvcNalHeader.h"

#include "Media/Private/QelH264Nal.h"
#include "Os/QelDataBufferViews.h"

namespace {

bool SetField(QelUint8* field, QelUint8 value, QelUint8 maximum) {
  if (value > maximum) return false;
  *field = value;
  return true;
}

}  // namespace

bool qel::media::ParseSvcNalHeader(const QelUint8* bytes, QelH264SvcNalHeader* header) {
  const bool extension = (bytes[1] & 0x80) != 0;
  const bool reservedOnes = (bytes[3] & 0x03) == 0x03;
  if (!extension || !reservedOnes) return false;
  header->forbiddenZero = bytes[0] >> 7;
  header->nri = (bytes[0] >> 5) & 0x03;
  header->nalUnitType = bytes[0] & 0x1F;
  header->idrFlag = (bytes[1] >> 6) & 0x01;
  header->priorityId = bytes[1] & 0x3F;
  header->noInterLayerPred = bytes[2] >> 7;
  header->dependencyId = (bytes[2] >> 4) & 0x07;
  header->qualityId = bytes[2] & 0x0F;
  header->temporalId = bytes[3] >> 5;
  header->useRefBasePic = (bytes[3] >> 4) & 0x01;
  header->discardable = (bytes[3] >> 3) & 0x01;
  header->output = (bytes[3] >> 2) & 0x01;
  return true;
}

QelH264SvcNalHeader* QelH264SvcNalHeaderParse(QelH264SvcNalHeader* header, const QelDataBuffer* buffer) {
  if (buffer->length < qel::media::kSvcNalHeaderBytes) return nullptr;
  QelH264SvcNalHeader parsed;
  if (!qel::media::ParseSvcNalHeader(buffer->data, &parsed)) return nullptr;
  *header = parsed;
  return header;
}

QelBool QelH264SvcNalHeaderWrite(const QelH264SvcNalHeader* header, QelDataBuffer* out, QelAllocator* allocator) {
  const QelSizeT written = (out->bitPosition + 7) / 8;
  if (!QelDataBufferReserve(out, written + qel::media::kSvcNalHeaderBytes, allocator)) return false;
  const QelUint8 bytes[qel::media::kSvcNalHeaderBytes] = {
      QelUint8((header->forbiddenZero & 0x01) << 7 | (header->nri & 0x03) << 5 | (header->nalUnitType & 0x1F)),
      QelUint8(0x80 | (header->idrFlag & 0x01) << 6 | (header->priorityId & 0x3F)),
      QelUint8((header->noInterLayerPred & 0x01) << 7 | (header->dependencyId & 0x07) << 4 |
               (header->qualityId & 0x0F)),
      QelUint8((header->temporalId & 0x07) << 5 | (header->useRefBasePic & 0x01) << 4 |
               (header->discardable & 0x01) << 3 | (header->output & 0x01) << 2 | 0x03),
  };
  for (QelUint8 byte : bytes) QelDataBufferWriteBits8(out, byte);
  return true;
}

QelBool QelH264SvcNalHeaderSetNri(QelH264SvcNalHeader* header, QelUint8 value) {
  return SetField(&header->nri, value, 3);
}

QelBool QelH264SvcNalHeaderSetPriorityId(QelH264SvcNalHeader* header, QelUint8 value) {
  return SetField(&header->priorityId, value, 63);
}

QelBool QelH264SvcNalHeaderSetDependencyId(QelH264SvcNalHeader* header, QelUint8 value) {
  return SetField(&header->dependencyId, value, 7);
}

QelBool QelH264SvcNalHeaderSetQualityId(QelH264SvcNalHeader* header, QelUint8 value) {
  return SetField(&header->qualityId, value, 15);
}

QelBool QelH264SvcNalHeaderSetTemporalId(QelH264SvcNalHeader* header, QelUint8 value) {
  return SetField(&header->temporalId, value, 7);
}

QelH264SvcNalHeader* QelH264SvcNalHeaderConstructCopy(QelH264SvcNalHeader* header, const QelH264SvcNalHeader* other) {
  *header = *other;
  return header;
}

QelH264SvcNalHeader* QelH264SvcNalHeaderAssign(QelH264SvcNalHeader* header, const QelH264SvcNalHeader* other) {
  *header = *other;
  return header;
}
