#include "Rtp/QelRtpPacket.h"

#include "Os/QelDataBufferViews.h"
#include "Os/QelTimeInline.h"
#include "Rtp/QelRtpBytes.h"

#include <cstring>

namespace {

constexpr QelSizeT kFixedHeaderSize = 12;
constexpr QelSizeT kCsrcBlockBytes = QEL_RTP_MAX_CSRCS * sizeof(QelUint);

QelUint* AllocateCsrcBlock(QelAllocator* allocator) {
  return static_cast<QelUint*>(QelAllocatorAllocate(allocator, kCsrcBlockBytes));
}

void FreeCsrcBlock(QelRtpPacket* packet) {
  if (packet->csrcs != nullptr) QelAllocatorDeallocate(packet->allocator, packet->csrcs, kCsrcBlockBytes);
  packet->csrcs = nullptr;
}

void CopyHeaderFields(QelRtpPacket* packet, const QelRtpPacket* other) {
  packet->padding = other->padding;
  packet->extension = other->extension;
  packet->marker = other->marker;
  packet->payloadType = other->payloadType;
  packet->sequenceNumber = other->sequenceNumber;
  packet->extensionProfile = other->extensionProfile;
  packet->timestamp = other->timestamp;
  packet->ssrc = other->ssrc;
  packet->csrcCount = other->csrcCount;
  packet->time = other->time;
}

}  // namespace

QelRtpPacket* QelRtpPacketConstruct(QelRtpPacket* packet, QelAllocator* allocator) {
  packet->padding = false;
  packet->extension = false;
  packet->marker = false;
  packet->payloadType = 0;
  packet->csrcCount = 0;
  packet->csrcs = nullptr;
  QelDataBufferConstruct(&packet->extensionData, 0, allocator);
  packet->allocator = allocator;
  packet->time = QelTimeGetCurrentMonotonicTime();
  return packet;
}

QelRtpPacket* QelRtpPacketConstructCopy(QelRtpPacket* packet, const QelRtpPacket* other) {
  CopyHeaderFields(packet, other);
  packet->allocator = other->allocator;
  QelDataBufferConstructCopy(&packet->extensionData, &other->extensionData);
  packet->csrcs = nullptr;
  if (other->csrcs != nullptr) {
    packet->csrcs = AllocateCsrcBlock(packet->allocator);
    if (packet->csrcs == nullptr) {
      QelDataBufferDestruct(&packet->extensionData);
      return nullptr;
    }
    std::memcpy(packet->csrcs, other->csrcs, other->csrcCount * sizeof(QelUint));
  }
  return packet;
}

void QelRtpPacketDestruct(QelRtpPacket* packet) {
  QelDataBufferDestruct(&packet->extensionData);
  FreeCsrcBlock(packet);
}

QelRtpPacket* QelRtpPacketAssign(QelRtpPacket* packet, const QelRtpPacket* other) {
  if (packet == other) return packet;
  if (other->csrcs == nullptr) {
    FreeCsrcBlock(packet);
  } else {
    if (packet->csrcs == nullptr) packet->csrcs = AllocateCsrcBlock(packet->allocator);
    if (packet->csrcs == nullptr) return nullptr;
    std::memcpy(packet->csrcs, other->csrcs, other->csrcCount * sizeof(QelUint));
  }
  QelDataBufferAssign(&packet->extensionData, &other->extensionData);
  CopyHeaderFields(packet, other);
  return packet;
}

QelBool QelRtpPacketSetExtension(QelRtpPacket* packet, QelUint16 profile, const QelDataBuffer* data) {
  if (data->length % 4 == 0) {
    QelDataBufferAssign(&packet->extensionData, data);
  } else {
    const QelSizeT padded = (data->length + 3u) & ~QelSizeT{3};
    QelDataBuffer copy;
    if (QelDataBufferConstruct(&copy, padded, packet->allocator) == nullptr) return false;
    std::memcpy(copy.data, data->data, data->length);
    std::memset(copy.data + data->length, 0, padded - data->length);
    copy.length = static_cast<QelUint>(padded);
    QelDataBufferDestruct(&packet->extensionData);
    packet->extensionData = copy;
  }
  packet->extension = true;
  packet->extensionProfile = profile;
  return true;
}

QelBool QelRtpPacketAddCsrc(QelRtpPacket* packet, QelUint csrc) {
  if (packet->csrcCount >= QEL_RTP_MAX_CSRCS) return false;
  if (packet->csrcs == nullptr) packet->csrcs = AllocateCsrcBlock(packet->allocator);
  if (packet->csrcs == nullptr) return false;
  packet->csrcs[packet->csrcCount++] = csrc;
  return true;
}

QelSizeT QelRtpPacketGetHeaderSize(const QelRtpPacket* packet) {
  QelSizeT size = kFixedHeaderSize + 4 * QelSizeT{packet->csrcCount};
  if (packet->extension) size += 4 + packet->extensionData.length;
  return size;
}

QelUint8* QelRtpPacketWriteHeader(const QelRtpPacket* packet, QelUint8* out) {
  QelRtpCursorWrite8(&out, static_cast<QelUint8>(0x80 | (packet->padding ? 0x20 : 0) | (packet->extension ? 0x10 : 0) |
                                                 (packet->csrcCount & 0x0F)));
  QelRtpCursorWrite8(&out, static_cast<QelUint8>((packet->marker ? 0x80 : 0) | (packet->payloadType & 0x7F)));
  QelRtpCursorWrite16(&out, packet->sequenceNumber);
  QelRtpCursorWrite32(&out, packet->timestamp);
  QelRtpCursorWrite32(&out, packet->ssrc);
  for (QelUint i = 0; i < packet->csrcCount; ++i) QelRtpCursorWrite32(&out, packet->csrcs[i]);
  if (packet->extension) {
    QelRtpCursorWrite16(&out, packet->extensionProfile);
    QelRtpCursorWrite16(&out, static_cast<QelUint16>(packet->extensionData.length / 4));
    if (packet->extensionData.length != 0) std::memcpy(out, packet->extensionData.data, packet->extensionData.length);
    out += packet->extensionData.length;
  }
  return out;
}

QelBool QelRtpPacketParse(QelRtpPacket* packet, const QelDataBuffer* buffer, QelTime arrivalTime,
                          QelDataBuffer* payload) {
  packet->time = arrivalTime;
  const QelSizeT size = buffer->length;
  if (size < kFixedHeaderSize) return false;
  const QelUint8* start = buffer->data;
  const QelUint8* cursor = start;
  const QelUint8 first = QelRtpCursorRead8(&cursor);
  if ((first & 0xC0) != 0x80) return false;
  const QelUint8 second = QelRtpCursorRead8(&cursor);
  packet->padding = (first & 0x20) != 0;
  packet->extension = (first & 0x10) != 0;
  packet->csrcCount = first & 0x0F;
  packet->marker = (second & 0x80) != 0;
  packet->payloadType = second & 0x7F;
  packet->sequenceNumber = QelRtpCursorRead16(&cursor);
  packet->timestamp = QelRtpCursorRead32(&cursor);
  packet->ssrc = QelRtpCursorRead32(&cursor);

  const auto remaining = [&]() { return size - static_cast<QelSizeT>(cursor - start); };
  if (packet->csrcCount > 0) {
    if (remaining() < 4 * QelSizeT{packet->csrcCount}) return false;
    if (packet->csrcs == nullptr) packet->csrcs = AllocateCsrcBlock(packet->allocator);
    if (packet->csrcs == nullptr) return false;
    for (QelUint i = 0; i < packet->csrcCount; ++i) packet->csrcs[i] = QelRtpCursorRead32(&cursor);
  }
  if (packet->extension) {
    if (remaining() < 4) return false;
    packet->extensionProfile = QelRtpCursorRead16(&cursor);
    const QelSizeT bytes = 4 * QelSizeT{QelRtpCursorRead16(&cursor)};
    if (remaining() < bytes) return false;
    if (QelDataBufferAssignRange(&packet->extensionData, buffer, static_cast<QelSizeT>(cursor - start), bytes) ==
        nullptr) {
      return false;
    }
    cursor += bytes;
  } else if (packet->extensionData.storage != nullptr) {
    QelDataBufferDestruct(&packet->extensionData);
    packet->extensionData.length = 0;
  }

  const QelSizeT offset = static_cast<QelSizeT>(cursor - start);
  QelSizeT payloadLength = size - offset;
  if (packet->padding) {
    const QelUint8 padding = start[size - 1];
    if (padding < payloadLength) payloadLength -= padding;
  }
  return QelDataBufferAssignRange(payload, buffer, offset, payloadLength) != nullptr;
}
