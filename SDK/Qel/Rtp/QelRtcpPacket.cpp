#include "Rtp/QelRtcpPacket.h"

#include "Os/QelVectorDefine.h"
#include "Rtp/Private/QelRtcpKind.h"
#include "Rtp/Private/QelRtpLog.h"

template <>
struct qel::ElementTraits<QelRtcpSubpacket> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelRtcpSubpacket* destination, const QelRtcpSubpacket* source) {
    return QelRtcpSubpacketConstructCopy(destination, source) != nullptr;
  }
  static bool Assign(QelRtcpSubpacket* destination, const QelRtcpSubpacket* source) {
    return QelRtcpSubpacketAssign(destination, source);
  }
  static void Destruct(QelRtcpSubpacket* subpacket) { QelRtcpSubpacketDestruct(subpacket); }
};

template <>
struct qel::ElementTraits<QelRtcpPacket> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelRtcpPacket* destination, const QelRtcpPacket* source) {
    return QelRtcpPacketConstructCopy(destination, source) != nullptr;
  }
  static bool Assign(QelRtcpPacket* destination, const QelRtcpPacket* source) {
    return QelRtcpPacketAssign(destination, source) != nullptr;
  }
  static void Destruct(QelRtcpPacket* packet) { QelRtcpPacketDestruct(packet); }
};

QEL_VECTOR_DEFINE(QelRtcpSubpacket)
QEL_VECTOR_DEFINE(QelRtcpPacket)

namespace {

QelSizeT Count(const QelRtcpPacket* packet) { return QelVector_QelRtcpSubpacketSize(&packet->subpackets); }

// Cuts the packet to n subpackets, the surplus destroyed last first.
void Truncate(QelRtcpPacket* packet, QelSizeT n) {
  QelVector_QelRtcpSubpacketEraseRange(&packet->subpackets, packet->subpackets.begin + n, packet->subpackets.end);
}

}  // namespace

QelRtcpPacket* QelRtcpPacketConstruct(QelRtcpPacket* packet, QelAllocator* allocator) {
  QelVector_QelRtcpSubpacketConstructDefault(&packet->subpackets, allocator);
  return packet;
}

QelRtcpPacket* QelRtcpPacketConstructCopy(QelRtcpPacket* packet, const QelRtcpPacket* other) {
  return QelVector_QelRtcpSubpacketConstructCopy(&packet->subpackets, &other->subpackets) == nullptr ? nullptr : packet;
}

QelRtcpPacket* QelRtcpPacketConstructCopyWithAllocator(QelRtcpPacket* packet, const QelRtcpPacket* other,
                                                       QelAllocator* allocator) {
  if (allocator == other->subpackets.allocator) return QelRtcpPacketConstructCopy(packet, other);
  QelRtcpPacketConstruct(packet, allocator);
  if (QelRtcpPacketAssignSubpackets(packet, other)) return packet;
  QelRtcpPacketDestruct(packet);
  return nullptr;
}

QelRtcpPacket* QelRtcpPacketConstructFromNetworkPacket(QelRtcpPacket* packet, const QelString* bytes,
                                                       QelAllocator* allocator) {
  QelRtcpPacketConstruct(packet, allocator);
  if (QelRtcpPacketAssignFromNetworkPacket(packet, bytes)) return packet;
  QelRtcpPacketDestruct(packet);
  return nullptr;
}

void QelRtcpPacketDestruct(QelRtcpPacket* packet) { QelVector_QelRtcpSubpacketDestruct(&packet->subpackets); }

QelRtcpPacket* QelRtcpPacketAssign(QelRtcpPacket* packet, const QelRtcpPacket* other) {
  return QelVector_QelRtcpSubpacketAssign(&packet->subpackets, &other->subpackets) == nullptr ? nullptr : packet;
}

QelBool QelRtcpPacketAssignSubpackets(QelRtcpPacket* packet, const QelRtcpPacket* other) {
  return Count(other) != 0 && QelRtcpPacketAssign(packet, other) != nullptr;
}

QelBool QelRtcpPacketReserve(QelRtcpPacket* packet, QelSizeT n) {
  if (Count(packet) > n) {
    Truncate(packet, n);
    return true;
  }
  return QelVector_QelRtcpSubpacketReserve(&packet->subpackets, n);
}

QelBool QelRtcpPacketSetSubpacket(QelRtcpPacket* packet, QelSizeT index, const QelRtcpSubpacket* subpacket) {
  const QelSizeT count = Count(packet);
  if (index < count) return QelRtcpSubpacketAssign(packet->subpackets.begin + index, subpacket);
  return index == count && QelRtcpPacketAddSubpacket(packet, subpacket);
}

QelBool QelRtcpPacketAddSubpacket(QelRtcpPacket* packet, const QelRtcpSubpacket* subpacket) {
  return QelVector_QelRtcpSubpacketPushBack(&packet->subpackets, subpacket);
}

QelBool QelRtcpPacketAppendPacket(QelRtcpPacket* packet, const QelRtcpPacket* other) {
  return QelVector_QelRtcpSubpacketInsertRange(&packet->subpackets, packet->subpackets.end, other->subpackets.begin,
                                               other->subpackets.end);
}

QelBool QelRtcpPacketGetNetworkPacket(const QelRtcpPacket* packet, QelString* out) {
  if (Count(packet) == 0) return false;
  QelStringClear(out);
  for (const QelRtcpSubpacket* s = packet->subpackets.begin; s != packet->subpackets.end; ++s) {
    if (!QelRtcpSubpacketWritePacket(s, out, false)) return false;
  }
  return true;
}

QelSizeT QelRtcpPacketGetNetworkPacketLength(const QelRtcpPacket* packet) {
  QelSizeT total = 0;
  for (const QelRtcpSubpacket* s = packet->subpackets.begin; s != packet->subpackets.end; ++s) {
    const QelSizeT length = QelRtcpSubpacketGetPacketLength(s);
    if (length == 0) return 0;
    total += length;
  }
  return total;
}

QelBool QelRtcpPacketGetPartialNetworkPacket(const QelRtcpPacket* packet, QelString* out, QelSizeT start,
                                             QelSizeT maxSize, const QelRtcpPacket* prefix, QelSizeT* next) {
  const QelSizeT count = Count(packet);
  if (start >= count) return false;
  QelStringClear(out);
  if (prefix != nullptr) {
    for (const QelRtcpSubpacket* s = prefix->subpackets.begin; s != prefix->subpackets.end; ++s) {
      if (!QelRtcpSubpacketWritePacket(s, out, false)) return false;
    }
  }
  const QelSizeT prefixLength = out->length;
  QelSizeT i = start;
  for (; i < count; ++i) {
    const QelRtcpSubpacket* s = packet->subpackets.begin + i;
    const QelSizeT length = QelRtcpSubpacketGetPacketLength(s);
    if (length == 0) return false;
    if (out->length + length > maxSize) break;
    if (!QelRtcpSubpacketWritePacket(s, out, false)) return false;
  }
  if (i > start) {
    *next = i;
    return true;
  }
  const QelRtcpSubpacket* first = packet->subpackets.begin + start;
  QEL_RTP_LOG(QEL_LOGLEVEL_Warning, LogRtcp,
              "Partial network packet must violate maxSize %lu: first subpacket %lu (type %u) is %lu bytes (after %lu "
              "byte prefix)",
              static_cast<unsigned long>(maxSize), static_cast<unsigned long>(start), first->type,
              static_cast<unsigned long>(QelRtcpSubpacketGetPacketLength(first)),
              static_cast<unsigned long>(prefixLength));
  if (!QelRtcpSubpacketWritePacket(first, out, false)) return false;
  *next = start + 1;
  return true;
}

QelBool QelRtcpPacketAssignFromNetworkPacket(QelRtcpPacket* packet, const QelString* bytes) {
  if (bytes->length == 0) return false;
  QelAllocator* allocator = packet->subpackets.allocator;
  QelRtcpSubpacket spare;
  bool spareBuilt = false;
  bool ok = true;
  QelSizeT offset = 0;
  QelSizeT index = 0;
  while (ok && offset < bytes->length) {
    const bool existing = index < Count(packet);
    QelRtcpSubpacket* target = existing ? packet->subpackets.begin + index : &spare;
    QelBool padding = false;
    ok = QelRtcpReadSubpacket(target, bytes, &offset, &padding, existing || spareBuilt, allocator);
    if (!ok) break;
    if (!existing) {
      spareBuilt = true;
      ok = QelRtcpPacketAddSubpacket(packet, &spare);
    }
    ++index;
    if (ok && padding) {
      // The padding of the last subpacket lies after its counted length.
      const auto last = static_cast<QelUint8>(bytes->buffer[bytes->length - 1]);
      ok = offset < bytes->length && offset + last == bytes->length;
      break;
    }
  }
  if (spareBuilt) QelRtcpSubpacketDestruct(&spare);
  if (!ok) return false;
  Truncate(packet, index);
  return true;
}
