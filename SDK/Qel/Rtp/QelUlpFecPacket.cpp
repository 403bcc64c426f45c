// The ULP FEC packet: wire form, the XOR of media packets in and out, and recovery.
#include "Os/QelDataBufferViews.h"
#include "Os/QelMallocAllocator.h"
#include "Rtp/Private/QelRtpLog.h"
#include "Rtp/QelRtpBytes.h"
#include "Rtp/QelUlpFec.h"

#include <cstring>

namespace {

constexpr QelSizeT kFixedFields = 10;  // up to the protection length
constexpr QelSizeT kShortHeader = 14;  // with the 16-bit mask
constexpr QelSizeT kLongHeader = 18;   // with the 48-bit mask
constexpr QelUint64 kMaskBits = (QelUint64{1} << 48) - 1;
constexpr QelSizeT kMaxData = 65535;

QelUint BitOf(const QelUlpFecPacket* fec, QelUint16 seq) { return static_cast<QelUint16>(seq - fec->snBase); }

bool LongMask(const QelUlpFecPacket* fec) { return (fec->mask & 0xFFFFFFFFu) != 0; }

// The wire bytes of a header after its fixed 12: CSRCs and the extension's
// 4-byte header (the extension data follows from the record itself).
QelSizeT HeaderWords(const QelRtpPacket* packet, QelUint8* out) {
  QelUint8* cursor = out;
  for (QelUint i = 0; i < packet->csrcCount; ++i) QelRtpCursorWrite32(&cursor, packet->csrcs[i]);
  if (packet->extension) {
    QelRtpCursorWrite16(&cursor, packet->extensionProfile);
    QelRtpCursorWrite16(&cursor, static_cast<QelUint16>(packet->extensionData.length / 4));
  }
  return static_cast<QelSizeT>(cursor - out);
}

// XORs `bytes` into data at `offset`, as far as data reaches.
void XorAt(QelDataBuffer* data, QelSizeT offset, const QelUint8* bytes, QelSizeT n) {
  if (offset >= data->length) return;
  const QelSizeT room = data->length - offset;
  QelUlpFecXor(data->data + offset, bytes, n < room ? n : room);
}

void XorHeaderFields(QelUlpFecPacket* fec, const QelRtpPacket* packet) {
  fec->pRecovery ^= packet->padding ? 1 : 0;
  fec->xRecovery ^= packet->extension ? 1 : 0;
  fec->ccRecovery ^= static_cast<QelUint8>(packet->csrcCount & 0x0F);
  fec->mRecovery ^= packet->marker ? 1 : 0;
  fec->ptRecovery ^= packet->payloadType & 0x7F;
  fec->tsRecovery ^= packet->timestamp;
}

// The header part after the fixed 12 bytes; returns its length.
QelSizeT XorHeaderBytes(QelUlpFecPacket* fec, const QelRtpPacket* packet) {
  QelUint8 words[4 * QEL_RTP_MAX_CSRCS + 4];
  const QelSizeT n = HeaderWords(packet, words);
  XorAt(&fec->data, 0, words, n);
  if (packet->extension) XorAt(&fec->data, n, packet->extensionData.data, packet->extensionData.length);
  return n + (packet->extension ? packet->extensionData.length : 0);
}

bool XorPacket(QelUlpFecPacket* fec, const QelRtpPacket* packet, const QelDataBuffer* payload) {
  if (!QelDataBufferMakeExclusive(&fec->data)) return false;
  fec->lengthRecovery ^= static_cast<QelUint16>(QelUlpFecGetMediaLength(packet, payload));
  XorHeaderFields(fec, packet);
  const QelSizeT offset = XorHeaderBytes(fec, packet);
  XorAt(&fec->data, offset, payload->data, payload->length);
  return true;
}

QelUint HighestBit(QelUint64 mask) { return 63 - static_cast<QelUint>(__builtin_clzll(mask)); }
QelUint LowestBit(QelUint64 mask) { return static_cast<QelUint>(__builtin_ctzll(mask)); }

QelAllocator* AllocatorOf(const QelDataBuffer* buffer) {
  return buffer->storage != nullptr ? buffer->storage->allocator : QelAllocatorGetDefault();
}

}  // namespace

QelSizeT QelUlpFecGetMediaLength(const QelRtpPacket* packet, const QelDataBuffer* payload) {
  return QelRtpPacketGetHeaderSize(packet) + payload->length - 12;
}

QelUlpFecPacket* QelUlpFecPacketConstruct(QelUlpFecPacket* fec, QelAllocator* allocator) {
  std::memset(static_cast<void*>(fec), 0, sizeof *fec);
  if (QelMutexConstruct(&fec->lock) == nullptr) return nullptr;
  QelDataBufferConstruct(&fec->data, 0, allocator);
  fec->allocator = allocator;
  return fec;
}

void QelUlpFecPacketDestruct(QelUlpFecPacket* fec) {
  QelDataBufferDestruct(&fec->data);
  QelMutexDestruct(&fec->lock);
}

void QelUlpFecPacketDelete(QelUlpFecPacket* fec, QelAllocator* allocator) {
  QelUlpFecPacketDestruct(fec);
  QelAllocatorDeallocate(allocator, fec, sizeof *fec);
}

QelUlpFecPacket* QelUlpFecPacketConstructFromPayload(QelUlpFecPacket* fec, const QelDataBuffer* payload) {
  const QelSizeT size = payload->length;
  if (size < kShortHeader) return nullptr;
  const QelUint8* in = payload->data;
  const bool longMask = (in[0] & 0x40) != 0;
  const QelSizeT maskBytes = longMask ? 6 : 2;
  const QelSizeT protection = (QelSizeT{in[10]} << 8) | in[11];
  const QelSizeT dataStart = 12 + maskBytes;
  if (size < dataStart || size - dataStart < protection) return nullptr;
  if (QelUlpFecPacketConstruct(fec, AllocatorOf(payload)) == nullptr) return nullptr;
  if (QelDataBufferAssignRange(&fec->data, payload, dataStart, protection) == nullptr) {
    QelUlpFecPacketDestruct(fec);
    return nullptr;
  }
  fec->pRecovery = (in[0] >> 5) & 1;
  fec->xRecovery = (in[0] >> 4) & 1;
  fec->ccRecovery = in[0] & 0x0F;
  fec->mRecovery = in[1] >> 7;
  fec->ptRecovery = in[1] & 0x7F;
  fec->snBase = static_cast<QelUint16>((in[2] << 8) | in[3]);
  const QelUint8* cursor = in + 4;
  fec->tsRecovery = QelRtpCursorRead32(&cursor);
  fec->lengthRecovery = QelRtpCursorRead16(&cursor);
  cursor += 2;
  QelUint64 mask = 0;
  for (QelSizeT i = 0; i < maskBytes; ++i) mask = (mask << 8) | cursor[i];
  fec->mask = longMask ? mask : mask << 32;
  const QelSizeT extra = size - dataStart - protection;
  if (extra != 0) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Info, LogFec, "Ignoring FEC layers 1+ (%zu extra bytes) in ULP FEC packet", extra);
  }
  return fec;
}

QelSizeT QelUlpFecPacketGetPayloadSize(const QelUlpFecPacket* fec) {
  return fec->data.length + (LongMask(fec) ? kLongHeader : kShortHeader);
}

QelBool QelUlpFecPacketWritePayload(const QelUlpFecPacket* fec, QelDataBuffer* buffer, QelAllocator* allocator) {
  qel::MutexLock lock(&fec->lock);
  if (fec->data.length > kMaxData) return false;
  const QelSizeT size = QelUlpFecPacketGetPayloadSize(fec);
  if (!QelDataBufferReserveEmpty(buffer, size, allocator)) return false;
  const bool longMask = LongMask(fec);
  QelUint8* out = buffer->data;
  QelRtpCursorWrite8(&out, static_cast<QelUint8>((longMask ? 0x40 : 0) | (fec->pRecovery << 5) | (fec->xRecovery << 4) |
                                                 (fec->ccRecovery & 0x0F)));
  QelRtpCursorWrite8(&out, static_cast<QelUint8>((fec->mRecovery << 7) | (fec->ptRecovery & 0x7F)));
  QelRtpCursorWrite16(&out, fec->snBase);
  QelRtpCursorWrite32(&out, fec->tsRecovery);
  QelRtpCursorWrite16(&out, fec->lengthRecovery);
  QelRtpCursorWrite16(&out, static_cast<QelUint16>(fec->data.length));
  QelRtpCursorWrite16(&out, static_cast<QelUint16>(fec->mask >> 32));
  if (longMask) QelRtpCursorWrite32(&out, static_cast<QelUint>(fec->mask));
  if (fec->data.length != 0) std::memcpy(out, fec->data.data, fec->data.length);
  buffer->length = static_cast<QelUint>(size);
  buffer->bitPosition = 0;
  return true;
}

QelBool QelUlpFecPacketIsProtected(const QelUlpFecPacket* fec, QelUint16 seq) {
  const QelUint bit = BitOf(fec, seq);
  return bit < QEL_ULPFEC_MAX_SPAN && ((fec->mask >> (47 - bit)) & 1) != 0;
}

QelBool QelUlpFecPacketIsRecoverable(const QelUlpFecPacket* fec) {
  return fec->mask != 0 && (fec->mask & (fec->mask - 1)) == 0;
}

QelUint16 QelUlpFecPacketGetFirstSeq(const QelUlpFecPacket* fec) {
  return fec->mask == 0 ? fec->snBase : static_cast<QelUint16>(fec->snBase + 47 - HighestBit(fec->mask));
}

QelUint16 QelUlpFecPacketGetLastSeq(const QelUlpFecPacket* fec) {
  return fec->mask == 0 ? fec->snBase : static_cast<QelUint16>(fec->snBase + 47 - LowestBit(fec->mask));
}

QelBool QelUlpFecPacketCanProtect(const QelUlpFecPacket* fec, QelUint16 seq) {
  if (fec->mask == 0) return true;
  if (QelUlpFecPacketIsProtected(fec, seq)) return false;
  const QelUint16 first = QelUlpFecPacketGetFirstSeq(fec);
  const QelUint16 last = QelUlpFecPacketGetLastSeq(fec);
  QelUint16 span;
  if (static_cast<QelUint16>(seq - first) & 0x8000) {
    span = static_cast<QelUint16>(last - seq);
  } else if (static_cast<QelUint16>(last - seq) & 0x8000) {
    span = static_cast<QelUint16>(seq - first);
  } else {
    span = static_cast<QelUint16>(last - first);
  }
  return span < QEL_ULPFEC_MAX_SPAN;
}

QelBool QelUlpFecPacketAddMediaPacket(QelUlpFecPacket* fec, const QelRtpPacket* packet, const QelDataBuffer* payload) {
  qel::MutexLock lock(&fec->lock);
  const QelUint16 seq = packet->sequenceNumber;
  if (!QelUlpFecPacketCanProtect(fec, seq)) return false;
  const QelSizeT length = QelUlpFecGetMediaLength(packet, payload);
  if (length > kMaxData) return false;
  if (fec->data.length < length) {
    if (!QelDataBufferReserve(&fec->data, length, fec->allocator)) return false;
    std::memset(fec->data.data + fec->data.length, 0, length - fec->data.length);
    fec->data.length = static_cast<QelUint>(length);
  }
  if (!QelDataBufferMakeExclusive(&fec->data)) return false;
  if (fec->mask == 0) {
    fec->snBase = seq;
  } else if (static_cast<QelUint16>(seq - fec->snBase) & 0x8000) {
    fec->mask >>= static_cast<QelUint16>(fec->snBase - seq);
    fec->snBase = seq;
  } else if (BitOf(fec, seq) >= QEL_ULPFEC_MAX_SPAN) {
    const QelUint16 first = QelUlpFecPacketGetFirstSeq(fec);
    fec->mask = (fec->mask << static_cast<QelUint16>(first - fec->snBase)) & kMaskBits;
    fec->snBase = first;
  }
  fec->mask |= QelUint64{1} << (47 - BitOf(fec, seq));
  return XorPacket(fec, packet, payload);
}

QelBool QelUlpFecPacketRemoveMediaPacket(QelUlpFecPacket* fec, const QelRtpPacket* packet,
                                         const QelDataBuffer* payload) {
  qel::MutexLock lock(&fec->lock);
  const QelUint16 seq = packet->sequenceNumber;
  if (!QelUlpFecPacketIsProtected(fec, seq) || !QelDataBufferMakeExclusive(&fec->data)) return false;
  fec->mask &= ~(QelUint64{1} << (47 - BitOf(fec, seq)));
  return XorPacket(fec, packet, payload);
}

QelBool QelUlpFecPacketUpdateHeader(QelUlpFecPacket* fec, const QelRtpPacket* oldPacket,
                                    const QelRtpPacket* newPacket) {
  qel::MutexLock lock(&fec->lock);
  if (!QelUlpFecPacketIsProtected(fec, oldPacket->sequenceNumber) ||
      newPacket->sequenceNumber != oldPacket->sequenceNumber ||
      QelRtpPacketGetHeaderSize(oldPacket) != QelRtpPacketGetHeaderSize(newPacket) ||
      !QelDataBufferMakeExclusive(&fec->data)) {
    return false;
  }
  XorHeaderFields(fec, oldPacket);
  XorHeaderBytes(fec, oldPacket);
  XorHeaderFields(fec, newPacket);
  XorHeaderBytes(fec, newPacket);
  return true;
}

QelBool QelUlpFecPacketRecover(const QelUlpFecPacket* fec, QelUint mediaSsrc, QelRtpPacket* packet,
                               QelDataBuffer* payload) {
  if (!QelUlpFecPacketIsRecoverable(fec) || fec->data.length < fec->lengthRecovery) return false;
  packet->padding = fec->pRecovery != 0;
  packet->marker = fec->mRecovery != 0;
  packet->payloadType = fec->ptRecovery;
  packet->sequenceNumber = QelUlpFecPacketGetFirstSeq(fec);
  packet->timestamp = fec->tsRecovery;
  packet->ssrc = mediaSsrc;
  packet->csrcCount = 0;
  packet->extension = false;
  const QelSizeT total = fec->lengthRecovery;
  const QelUint8* start = fec->data.data;
  const QelUint8* cursor = start;
  const auto left = [&]() { return total - static_cast<QelSizeT>(cursor - start); };
  for (QelUint i = 0; i < fec->ccRecovery; ++i) {
    if (left() < 4 || !QelRtpPacketAddCsrc(packet, QelRtpCursorRead32(&cursor))) return false;
  }
  if (fec->xRecovery != 0) {
    if (left() < 4) return false;
    const QelUint16 profile = QelRtpCursorRead16(&cursor);
    const QelSizeT bytes = 4 * QelSizeT{QelRtpCursorRead16(&cursor)};
    if (left() < bytes) return false;
    QelDataBuffer extension;
    if (QelDataBufferConstructSlice(&extension, &fec->data, static_cast<QelSizeT>(cursor - start), bytes) == nullptr) {
      return false;
    }
    const bool set = QelRtpPacketSetExtension(packet, profile, &extension);
    QelDataBufferDestruct(&extension);
    if (!set) return false;
    cursor += bytes;
  }
  const QelSizeT consumed = static_cast<QelSizeT>(cursor - start);
  return QelDataBufferAssignRange(payload, &fec->data, consumed, total - consumed) != nullptr;
}
