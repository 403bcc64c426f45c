// QelRtcpPacket: one compound RTCP packet, an ordered list of subpackets,
// written whole or cut into network packets under a size limit, and parsed
// from a received network packet into the subpacket records it already
// holds (refilled in place while the kinds stay the same).
#pragma once

#include "Rtp/QelRtcpSubpacket.h"

QEL_VECTOR_DECLARE(QelRtcpSubpacket)

struct QelRtcpPacket {
  QelVector_QelRtcpSubpacket subpackets;
};
QEL_VECTOR_DECLARE(QelRtcpPacket)

QelRtcpPacket* QelRtcpPacketConstruct(QelRtcpPacket* packet, QelAllocator* allocator);
QelRtcpPacket* QelRtcpPacketConstructCopy(QelRtcpPacket* packet, const QelRtcpPacket* other);
QelRtcpPacket* QelRtcpPacketConstructCopyWithAllocator(QelRtcpPacket* packet, const QelRtcpPacket* other,
                                                       QelAllocator* allocator);
// Null, nothing left built, when the bytes do not parse.
QelRtcpPacket* QelRtcpPacketConstructFromNetworkPacket(QelRtcpPacket* packet, const QelString* bytes,
                                                       QelAllocator* allocator);
void QelRtcpPacketDestruct(QelRtcpPacket* packet);
QelRtcpPacket* QelRtcpPacketAssign(QelRtcpPacket* packet, const QelRtcpPacket* other);
// As Assign; false when other holds no subpacket.
QelBool QelRtcpPacketAssignSubpackets(QelRtcpPacket* packet, const QelRtcpPacket* other);
// Destroys the subpackets from n on, or raises the capacity to n.
QelBool QelRtcpPacketReserve(QelRtcpPacket* packet, QelSizeT n);
// Assigns onto the subpacket at index, or appends a copy at index == count.
QelBool QelRtcpPacketSetSubpacket(QelRtcpPacket* packet, QelSizeT index, const QelRtcpSubpacket* subpacket);
QelBool QelRtcpPacketAddSubpacket(QelRtcpPacket* packet, const QelRtcpSubpacket* subpacket);
QelBool QelRtcpPacketAppendPacket(QelRtcpPacket* packet, const QelRtcpPacket* other);
// Writes every subpacket into out (emptied first); false for an empty packet.
QelBool QelRtcpPacketGetNetworkPacket(const QelRtcpPacket* packet, QelString* out);
// Sum of the wire lengths; 0 when empty or when a subpacket cannot be measured.
QelSizeT QelRtcpPacketGetNetworkPacketLength(const QelRtcpPacket* packet);
// Writes the prefix's subpackets (when given) and those from `start` on that
// fit in maxSize bytes (at least one: a single oversized subpacket is
// written alone, with a warning); *next receives the first one not written.
QelBool QelRtcpPacketGetPartialNetworkPacket(const QelRtcpPacket* packet, QelString* out, QelSizeT start,
                                             QelSizeT maxSize, const QelRtcpPacket* prefix, QelSizeT* next);
QelBool QelRtcpPacketAssignFromNetworkPacket(QelRtcpPacket* packet, const QelString* bytes);
