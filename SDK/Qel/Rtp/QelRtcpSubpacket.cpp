// The top table of subpacket rows, by packet type, and the dispatchers over it.
#include "Rtp/Private/QelRtcpKind.h"

namespace qel::rtp {
namespace {

bool RtcpSubpacketIsKnownType(QelUint type) { return type >= QEL_RTCPPACKETTYPE_Sr && type <= QEL_RTCPPACKETTYPE_Psfb; }

constexpr QelRtcpSubpacketOps kEmptyRow{};

// Rows 200 to 206; a row with type 0 falls back to the raw kind.
const QelRtcpSubpacketOps* const kRows[] = {&kSrRow, &kRrRow, &kSdesRow, &kByeRow, &kAppRow, &kRtpfbRow, &kPsfbRow};

struct TypeSelect {
  static const QelRtcpSubpacketOps* Of(const QelRtcpSubpacket* subpacket) {
    return QelRtcpSubpacketGetOps(subpacket->type);
  }
  static const QelRtcpSubpacketOps* ForBody(RtcpIn, QelUint type, QelUint) { return QelRtcpSubpacketGetOps(type); }
};

using Top = Level<TypeSelect>;

}  // namespace

bool SameKindAsBody(const QelRtcpSubpacket* subpacket, RtcpIn body, QelUint type, QelUint count) {
  if (!QelRtcpSubpacketSameKind(subpacket->type, type)) return false;
  if (type == QEL_RTCPPACKETTYPE_Rtpfb) return RtpfbRowOf(subpacket->rtpfb.header.fmt) == RtpfbRowOf(count);
  if (type != QEL_RTCPPACKETTYPE_Psfb) return true;
  const QelRtcpSubpacketOps* row = PsfbRowOf(count);
  if (PsfbRowOf(subpacket->psfb.header.fmt) != row) return false;
  return row != &kAfbRow || AfbRowOf(subpacket->psfb.afb.unknown.afbKind) == AfbRowOf(AfbKindOfBody(body));
}

}  // namespace qel::rtp

using namespace qel::rtp;

const QelRtcpSubpacketOps* QelRtcpSubpacketGetOps(QelUint type) {
  if (RtcpSubpacketIsKnownType(type)) {
    const QelRtcpSubpacketOps* row = kRows[type - QEL_RTCPPACKETTYPE_Sr];
    if (row->type != kEmptyRow.type) return row;
  }
  return &kUnknownRow;
}

const QelRtcpSubpacketOps* QelRtcpGetSubpacketOps(QelUint type) { return QelRtcpSubpacketGetOps(type); }

QelBool QelRtcpSubpacketSameKind(QelUint a, QelUint b) {
  return a == b || (!RtcpSubpacketIsKnownType(a) && !RtcpSubpacketIsKnownType(b));
}
QelBool QelRtcpPacketIsSameKind(QelUint a, QelUint b) { return QelRtcpSubpacketSameKind(a, b); }

QelRtcpSubpacket* QelRtcpSubpacketConstructCopy(QelRtcpSubpacket* target, const QelRtcpSubpacket* source) {
  return Top::ConstructCopy(target, source, Top::GetAllocator(source));
}

void QelRtcpSubpacketDestruct(QelRtcpSubpacket* subpacket) { Top::Destruct(subpacket); }

QelBool QelRtcpSubpacketAssign(QelRtcpSubpacket* target, const QelRtcpSubpacket* source) {
  return Top::Assign(target, source);
}

QelSizeT QelRtcpSubpacketGetPacketLength(const QelRtcpSubpacket* subpacket) { return Top::GetPacketLength(subpacket); }

QelBool QelRtcpSubpacketWritePacket(const QelRtcpSubpacket* subpacket, QelString* out, QelBool padding) {
  return Top::WritePacket(subpacket, out, padding);
}

QelBool QelRtcpWriteCommonHeader(QelString* out, QelBool padding, QelUint count, QelUint type, QelSizeT total) {
  const char header[4] = {static_cast<char>(0x80 | (padding ? 0x20 : 0) | (count & 0x1F)), static_cast<char>(type),
                          static_cast<char>((total / 4 - 1) >> 8), static_cast<char>(total / 4 - 1)};
  return QelStringAppendCStrLen(out, header, sizeof header) != nullptr;
}

QelBool QelRtcpWriteHeader(QelString* out, QelBool padding, QelUint count, QelUint type, QelSizeT length) {
  return QelRtcpWriteCommonHeader(out, padding, count, type, length);
}

QelBool QelRtcpReadHeader(const QelString* packet, QelSizeT* position, QelBool* padding, QelUint* count, QelUint* type,
                          QelSizeT* bodyLength) {
  RtcpIn header;
  if (!SpanOf(packet, *position, packet->length, &header) || !header.Has(4)) return false;
  const QelUint first = header.Get8();
  if ((first & 0xC0) != 0x80) return false;
  *padding = (first & 0x20) != 0;
  *count = first & 0x1F;
  *type = header.Get8();
  *bodyLength = 4 * QelSizeT{header.Get16()};
  *position += 4;
  return true;
}

QelBool QelRtcpReadSubpacket(QelRtcpSubpacket* subpacket, const QelString* packet, QelSizeT* offset,
                             QelBool* paddingSeen, QelBool reuse, QelAllocator* allocator) {
  QelSizeT bodyStart = *offset;
  QelBool padding;
  QelUint count, type;
  QelSizeT bodyLength;
  if (!QelRtcpReadHeader(packet, &bodyStart, &padding, &count, &type, &bodyLength)) return false;
  if (packet->length - bodyStart < bodyLength) return false;
  const QelSizeT bodyEnd = bodyStart + bodyLength;
  const QelRtcpSubpacketOps* row = QelRtcpSubpacketGetOps(type);
  if (reuse && SameKindAsBody(subpacket, BodyOf(packet, bodyStart, bodyEnd), type, count)) {
    if (!row->AssignFromBuffer(subpacket, packet, bodyStart, bodyEnd, type, count)) return false;
  } else {
    QelRtcpSubpacket fresh;
    if (!row->ConstructFromBuffer(&fresh, packet, bodyStart, bodyEnd, type, count, allocator)) return false;
    if (reuse) QelRtcpSubpacketDestruct(subpacket);
    *subpacket = fresh;
  }
  *offset = bodyEnd;
  *paddingSeen = padding;
  return true;
}

QelBool QelRtcpPacketReadSubpacket(QelRtcpSubpacket* subpacket, const QelString* packet, QelSizeT* position,
                                   QelBool* padding, QelBool reuse, QelAllocator* allocator) {
  return QelRtcpReadSubpacket(subpacket, packet, position, padding, reuse, allocator);
}

QelBool QelRtcpReadUint16(const QelString* packet, QelSizeT* position, QelSizeT end, QelUint16* value) {
  RtcpIn in;
  if (!SpanOf(packet, *position, end, &in) || !in.Has(2)) return false;
  *value = static_cast<QelUint16>(in.Get16());
  *position += 2;
  return true;
}
