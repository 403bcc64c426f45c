#include "Media/QelH264Pacsi.h"

#include "Media/Private/QelH264Nal.h"
#include "Os/QelDataBufferViews.h"

namespace {

constexpr QelSizeT kMaxNalLength = 0xFFFF;  // a 16-bit size field
constexpr QelUint8 kPacsiType = 30;

// Reads header, flags and the optional fields into `fields` (its NAL units
// untouched); `reader` is left at the first contained NAL unit.
bool ReadFields(QelDataBuffer* reader, QelH264Pacsi* fields) {
  if (reader->length < qel::media::kSvcNalHeaderBytes ||
      !qel::media::ParseSvcNalHeader(reader->data, &fields->header)) {
    return false;
  }
  QelDataBufferSkipBytes(reader, qel::media::kSvcNalHeaderBytes);
  if (QelDataBufferGetRemainingReadableBitCount(reader) < 8) return false;
  const QelUint flags = QelDataBufferReadBits(reader, 8);
  fields->x = (flags & 0x80) != 0;
  fields->y = (flags & 0x40) != 0;
  const bool hasDonc = (flags & 0x20) != 0;
  fields->a = (flags & 0x10) != 0;
  fields->p = (flags & 0x08) != 0;
  fields->c = (flags & 0x04) != 0;
  fields->s = (flags & 0x02) != 0;
  fields->e = (flags & 0x01) != 0;
  fields->tl0PicIdx = 0;
  fields->idrPicId = 0;
  if (fields->y) {
    if (QelDataBufferGetRemainingReadableBitCount(reader) < 24) return false;
    fields->tl0PicIdx = QelUint8(QelDataBufferReadBits(reader, 8));
    fields->idrPicId = QelUint16(QelDataBufferReadBits(reader, 16));
  }
  if (hasDonc) {
    if (QelDataBufferGetRemainingReadableBitCount(reader) < 16) return false;
    QelDataBufferSkipBytes(reader, 2);  // decoding order is not used here
  }
  return true;
}

// Appends each size-prefixed NAL unit up to the end of the reader.
bool ReadNals(QelDataBuffer* reader, QelVector_QelDataBuffer* nals) {
  QelDataBuffer nal;
  QelDataBufferConstruct(&nal, 0, nullptr);
  bool ok = true;
  while (ok && QelDataBufferGetRemainingReadableBitCount(reader) >= 16) {
    const QelSizeT size = QelDataBufferReadBits(reader, 16);
    ok = size != 0 && QelDataBufferReadView(&nal, reader, size) != nullptr &&
         QelVector_QelDataBufferPushBack(nals, &nal);
  }
  QelDataBufferDestruct(&nal);
  return ok && QelDataBufferGetRemainingReadableBitCount(reader) == 0;
}

void CopyFields(QelH264Pacsi* pacsi, const QelH264Pacsi* other) {
  pacsi->header = other->header;
  pacsi->x = other->x;
  pacsi->y = other->y;
  pacsi->a = other->a;
  pacsi->p = other->p;
  pacsi->c = other->c;
  pacsi->s = other->s;
  pacsi->e = other->e;
  pacsi->tl0PicIdx = other->tl0PicIdx;
  pacsi->idrPicId = other->idrPicId;
}

}  // namespace

QelH264Pacsi* QelH264PacsiConstruct(QelH264Pacsi* pacsi, QelAllocator* allocator) {
  pacsi->header = QelH264SvcNalHeader{};
  pacsi->header.nalUnitType = kPacsiType;
  pacsi->x = pacsi->y = pacsi->a = pacsi->p = pacsi->c = pacsi->s = pacsi->e = false;
  pacsi->tl0PicIdx = 0;
  pacsi->idrPicId = 0;
  QelVector_QelDataBufferConstructDefault(&pacsi->nals, allocator);
  pacsi->allocator = allocator;
  return pacsi;
}

void QelH264PacsiDestruct(QelH264Pacsi* pacsi) { QelVector_QelDataBufferDestruct(&pacsi->nals); }

QelH264Pacsi* QelH264PacsiConstructCopy(QelH264Pacsi* pacsi, const QelH264Pacsi* other) {
  if (QelVector_QelDataBufferConstructCopy(&pacsi->nals, &other->nals) == nullptr) return nullptr;
  CopyFields(pacsi, other);
  pacsi->allocator = other->allocator;
  return pacsi;
}

QelH264Pacsi* QelH264PacsiAssign(QelH264Pacsi* pacsi, const QelH264Pacsi* other) {
  if (pacsi == other) return pacsi;
  if (QelVector_QelDataBufferAssign(&pacsi->nals, &other->nals) == nullptr) return nullptr;
  CopyFields(pacsi, other);
  return pacsi;
}

QelH264Pacsi* QelH264PacsiParse(QelH264Pacsi* pacsi, const QelDataBuffer* packet, QelAllocator* allocator) {
  QelH264PacsiConstruct(pacsi, allocator);
  QelDataBuffer reader;
  QelDataBufferConstructCopy(&reader, packet);
  const bool ok = ReadFields(&reader, pacsi) && ReadNals(&reader, &pacsi->nals);
  QelDataBufferDestruct(&reader);
  if (ok) return pacsi;
  QelH264PacsiDestruct(pacsi);
  return nullptr;
}

QelH264Pacsi* QelH264PacsiParseHeader(QelH264Pacsi* pacsi, const QelDataBuffer* buffer) {
  QelDataBuffer reader;
  QelDataBufferConstructCopy(&reader, buffer);
  QelH264Pacsi fields;
  const bool ok = ReadFields(&reader, &fields);
  QelDataBufferDestruct(&reader);
  if (!ok) return nullptr;
  CopyFields(pacsi, &fields);
  return pacsi;
}

QelBool QelH264PacsiWrite(const QelH264Pacsi* pacsi, QelDataBuffer* out, QelAllocator* allocator) {
  QelSizeT size = pacsi->y ? 8 : 5;
  for (const QelDataBuffer* nal = pacsi->nals.begin; nal != pacsi->nals.end; ++nal) {
    if (nal->length > kMaxNalLength) return false;
    size += 2 + nal->length;
  }
  if (!QelDataBufferReserveEmpty(out, size, allocator)) return false;
  out->length = 0;
  out->bitPosition = 0;
  QelH264SvcNalHeaderWrite(&pacsi->header, out, allocator);
  const QelUint flags = QelUint(pacsi->x) << 7 | QelUint(pacsi->y) << 6 | QelUint(pacsi->a) << 4 |
                        QelUint(pacsi->p) << 3 | QelUint(pacsi->c) << 2 | QelUint(pacsi->s) << 1 | QelUint(pacsi->e);
  QelDataBufferWriteBits8(out, QelUint8(flags));
  if (pacsi->y) {
    QelDataBufferWriteBits8(out, pacsi->tl0PicIdx);
    QelDataBufferWriteBits16(out, pacsi->idrPicId);
  }
  for (const QelDataBuffer* nal = pacsi->nals.begin; nal != pacsi->nals.end; ++nal) {
    QelDataBufferWriteBits16(out, QelUint16(nal->length));
    QelDataBufferWriteBytes(out, nal->data, nal->length);
  }
  return true;
}

QelBool QelH264PacsiInsertNal(QelH264Pacsi* pacsi, const QelDataBuffer* nal, QelInt index) {
  if (nal->length > kMaxNalLength) return false;
  const QelSizeT count = QelVector_QelDataBufferSize(&pacsi->nals);
  if (index < 0) return QelVector_QelDataBufferPushBack(&pacsi->nals, nal);
  if (QelSizeT(index) >= count) return false;
  return QelVector_QelDataBufferInsert(&pacsi->nals, pacsi->nals.begin + index, nal) != nullptr;
}

void QelH264PacsiRemoveNal(QelH264Pacsi* pacsi, QelInt index) {
  if (index < 0 || QelSizeT(index) >= QelVector_QelDataBufferSize(&pacsi->nals)) return;
  QelVector_QelDataBufferErase(&pacsi->nals, pacsi->nals.begin + index);
}
