// QelRtcpSubpacket: one RTCP packet of a compound packet, a tagged record
// whose first field is the packet type. Every kind is handled through one
// row of operations (copy, destroy, assign, allocator, write, measure, and
// build or refill from received bytes), found from the type; the feedback
// rows forward to tables chosen by the feedback message type and, for
// application-layer feedback, by its kind.
#pragma once

#include "Rtp/QelRtcpFeedback.h"
#include "Rtp/QelRtcpRecords.h"

enum QelRtcpPacketType : QelUint {
  QEL_RTCPPACKETTYPE_Sr = 200,
  QEL_RTCPPACKETTYPE_Rr = 201,
  QEL_RTCPPACKETTYPE_Sdes = 202,
  QEL_RTCPPACKETTYPE_Bye = 203,
  QEL_RTCPPACKETTYPE_App = 204,
  QEL_RTCPPACKETTYPE_Rtpfb = 205,
  QEL_RTCPPACKETTYPE_Psfb = 206,
};

union QelRtcpSubpacket {
  QelUint type;
  QelRtcpSr sr;
  QelRtcpRr rr;
  QelRtcpSdes sdes;
  QelRtcpBye bye;
  QelRtcpApp app;
  QelRtcpRtpfb rtpfb;
  QelRtcpPsfb psfb;
  QelRtcpUnknown unknown;
};

// One row of operations; type 0 marks an empty row.
struct QelRtcpSubpacketOps {
  QelUint type;
  QelRtcpSubpacket* (*ConstructCopy)(QelRtcpSubpacket* target, const QelRtcpSubpacket* source, QelAllocator* allocator);
  void (*Destruct)(QelRtcpSubpacket* subpacket);
  QelBool (*Assign)(QelRtcpSubpacket* target, const QelRtcpSubpacket* source);
  QelAllocator* (*GetAllocator)(const QelRtcpSubpacket* subpacket);
  // Appends the wire form; the flag sets the P bit.
  QelBool (*WritePacket)(const QelRtcpSubpacket* subpacket, QelString* out, QelBool padding);
  // Wire length in bytes; 0 when it cannot be written.
  QelSizeT (*GetPacketLength)(const QelRtcpSubpacket* subpacket);
  // From the body bytes [start, end) of a received compound packet, with the
  // type and count of its header.
  QelBool (*ConstructFromBuffer)(QelRtcpSubpacket* subpacket, const QelString* packet, QelSizeT start, QelSizeT end,
                                 QelUint type, QelUint count, QelAllocator* allocator);
  QelBool (*AssignFromBuffer)(QelRtcpSubpacket* subpacket, const QelString* packet, QelSizeT start, QelSizeT end,
                              QelUint type, QelUint count);
};

// The row of a packet type: its own for 200 to 206, else the raw kind's.
const QelRtcpSubpacketOps* QelRtcpSubpacketGetOps(QelUint type);
// Equal types, or both outside 200 to 206.
QelBool QelRtcpSubpacketSameKind(QelUint a, QelUint b);

// In source's own allocator.
QelRtcpSubpacket* QelRtcpSubpacketConstructCopy(QelRtcpSubpacket* target, const QelRtcpSubpacket* source);
void QelRtcpSubpacketDestruct(QelRtcpSubpacket* subpacket);
// In place for the same kind; otherwise rebuilt as a copy in target's
// allocator (source's when target has none). Target unchanged on failure.
QelBool QelRtcpSubpacketAssign(QelRtcpSubpacket* target, const QelRtcpSubpacket* source);
QelSizeT QelRtcpSubpacketGetPacketLength(const QelRtcpSubpacket* subpacket);
QelBool QelRtcpSubpacketWritePacket(const QelRtcpSubpacket* subpacket, QelString* out, QelBool padding);

// Appends 0x80 | P | count, the type and total / 4 - 1.
QelBool QelRtcpWriteCommonHeader(QelString* out, QelBool padding, QelUint count, QelUint type, QelSizeT total);
// Reads the subpacket at *offset: refills it in place when `reuse` is set and
// it holds the same kind, else builds it from the body; moves *offset past
// the body and reports the P bit. False on any failure.
QelBool QelRtcpReadSubpacket(QelRtcpSubpacket* subpacket, const QelString* packet, QelSizeT* offset,
                             QelBool* paddingSeen, QelBool reuse, QelAllocator* allocator);

// The steps of the wire format by the names the rest of the system uses.
// Entry and item writers append to the buffer; readers read [*position, end)
// of it, advance *position past what they read and leave it on failure.
const QelRtcpSubpacketOps* QelRtcpGetSubpacketOps(QelUint type);
QelBool QelRtcpPacketIsSameKind(QelUint a, QelUint b);
QelBool QelRtcpPacketReadSubpacket(QelRtcpSubpacket* subpacket, const QelString* packet, QelSizeT* position,
                                   QelBool* padding, QelBool reuse, QelAllocator* allocator);
// Appends the common header of a packet of `length` bytes (a multiple of 4).
QelBool QelRtcpWriteHeader(QelString* out, QelBool padding, QelUint count, QelUint type, QelSizeT length);
// Reads the common header at *position: version 2, the P bit, the 5-bit
// count, the type and the body length in bytes; *position moves past it.
QelBool QelRtcpReadHeader(const QelString* packet, QelSizeT* position, QelBool* padding, QelUint* count, QelUint* type,
                          QelSizeT* bodyLength);
QelBool QelRtcpReadUint16(const QelString* packet, QelSizeT* position, QelSizeT end, QelUint16* value);

QelBool QelRtcpReportBlocksWrite(const QelVector_QelRtcpReportBlock* blocks, QelString* out);
// Each chunk: its SSRC, its items and the zeros that end it on a word.
QelBool QelRtcpSdesChunksWrite(const QelVector_QelRtcpSdesChunk* chunks, QelString* out);
// Each item: its type, its text's length and the text.
QelBool QelRtcpSdesItemsWrite(const QelVector_QelRtcpSdesItem* items, QelString* out);
QelSizeT QelRtcpSdesGetPacketLength(const QelRtcpSubpacket* subpacket);

QelBool QelRtcpRtpfbTmmbrAssignFromBuffer(QelRtcpSubpacket* subpacket, const QelString* packet, QelSizeT start,
                                          QelSizeT end, QelUint type, QelUint count);
QelBool QelRtcpTmmbrEntriesWrite(const QelVector_QelRtcpRtpfbTmmbrEntry* entries, QelString* out);
QelBool QelRtcpTmmbrEntriesRead(const QelString* packet, QelSizeT* position, QelSizeT end,
                                QelVector_QelRtcpRtpfbTmmbrEntry* entries);
QelBool QelRtcpPsfbTstrAssignFromBuffer(QelRtcpSubpacket* subpacket, const QelString* packet, QelSizeT start,
                                        QelSizeT end, QelUint type, QelUint count);
QelBool QelRtcpSliEntriesWrite(const QelVector_QelRtcpPsfbSliEntry* entries, QelString* out);
QelBool QelRtcpSliEntriesRead(const QelString* packet, QelSizeT* position, QelSizeT end,
                              QelVector_QelRtcpPsfbSliEntry* entries);
QelBool QelRtcpFirEntriesWrite(const QelVector_QelRtcpPsfbFirEntry* entries, QelString* out);
QelBool QelRtcpFirEntriesRead(const QelString* packet, QelSizeT* position, QelSizeT end,
                              QelVector_QelRtcpPsfbFirEntry* entries);
// TSTR entries; TSTN entries have the same layout and codec.
QelBool QelRtcpTstEntriesWrite(const QelVector_QelRtcpPsfbTstrEntry* entries, QelString* out);
QelBool QelRtcpTstEntriesRead(const QelString* packet, QelSizeT* position, QelSizeT end,
                              QelVector_QelRtcpPsfbTstrEntry* entries);

// Application-layer feedback: the "Qx" signature and the 16-bit message type.
QelBool QelRtcpPsfbAfbWriteMessageType(QelString* out, QelUint messageType);
QelBool QelRtcpPsfbAfbReadMessageType(const QelString* packet, QelSizeT* position, QelSizeT end, QelUint* messageType);
// The bytes a SHOW parameter's value takes: 1 to 8, 1 for 0.
QelUint QelRtcpGetValueByteCount(QelUint64 value);
QelSizeT QelRtcpPsfbAfbShowGetPacketLength(const QelRtcpSubpacket* subpacket);
QelBool QelRtcpLirEntriesWrite(const QelVector_QelRtcpPsfbAfbLirEntry* entries, QelString* out);
