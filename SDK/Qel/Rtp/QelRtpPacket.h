// QelRtpPacket: the host-side form of one RTP header (fixed fields, CSRC list
// and header extension). It carries no payload: the payload travels beside it
// as a byte range or a QelDataBuffer. Received packets are parsed without
// copying: the extension data and the payload are views into the received
// buffer. Copies share the extension storage; only the CSRC block is copied.
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelDataBuffer.h"
#include "Os/QelTime.h"
#include "Types/QelTypes.h"

// Entries of a CSRC block: the most an RTP header can carry.
constexpr QelUint QEL_RTP_MAX_CSRCS = 15;

struct QelRtpPacket {
  QelBool padding;
  QelBool extension;  // set only by QelRtpPacketSetExtension or by parsing
  QelBool marker;
  QelUint8 payloadType;
  QelUint16 sequenceNumber;
  QelUint16 extensionProfile;
  QelUint timestamp;
  QelUint ssrc;
  QelUint csrcCount;
  QelUint* csrcs;               // block of QEL_RTP_MAX_CSRCS entries, or null while never needed
  QelDataBuffer extensionData;  // the extension's data words, without its 4-byte header
  QelAllocator* allocator;      // of the CSRC block
  QelTime time;                 // construction or arrival time; QEL_TIME_INFINITE for none
};

// The header template of one outgoing stream with its random starting values.
struct QelRtpSenderHeader {
  QelRtpPacket packet;
  QelUint initialTimestamp;
  QelUint16 initialSequenceNumber;  // below 32768
};

QelRtpPacket* QelRtpPacketConstruct(QelRtpPacket* packet, QelAllocator* allocator);
QelRtpPacket* QelRtpPacketConstructCopy(QelRtpPacket* packet, const QelRtpPacket* other);
void QelRtpPacketDestruct(QelRtpPacket* packet);
// Keeps the target's allocator; null when a CSRC block cannot be had.
QelRtpPacket* QelRtpPacketAssign(QelRtpPacket* packet, const QelRtpPacket* other);
// Data of a length that is a multiple of 4 is shared; any other is copied and
// padded with zero bytes to the next multiple of 4.
QelBool QelRtpPacketSetExtension(QelRtpPacket* packet, QelUint16 profile, const QelDataBuffer* data);
QelBool QelRtpPacketAddCsrc(QelRtpPacket* packet, QelUint csrc);
QelSizeT QelRtpPacketGetHeaderSize(const QelRtpPacket* packet);
// Writes the header (version 2) and returns the position after it; `out`
// holds at least QelRtpPacketGetHeaderSize bytes.
QelUint8* QelRtpPacketWriteHeader(const QelRtpPacket* packet, QelUint8* out);
// Parses a received packet; `payload` (a built buffer) becomes a view of the
// payload without padding. False on a malformed packet.
QelBool QelRtpPacketParse(QelRtpPacket* packet, const QelDataBuffer* buffer, QelTime arrivalTime,
                          QelDataBuffer* payload);

// The RFC 3551 static payload type of (name ignoring case, rate, channels;
// 0 channels count as 1), or -1.
QelInt QelRtpGetStaticPayloadType(const char* name, QelUint clockRate, QelUint channels);

QelRtpSenderHeader* QelRtpSenderHeaderConstruct(QelRtpSenderHeader* header, QelAllocator* allocator);
void QelRtpSenderHeaderDestruct(QelRtpSenderHeader* header);
// The bits of `value` under `mask`, random bits elsewhere.
QelBool QelRtpSenderHeaderSetSsrc(QelRtpSenderHeader* header, QelUint value, QelUint mask);
