// Forward error correction in the uneven-level-protection format of RFC 5109,
// level 0: an FEC packet carries the XOR of up to 48 consecutive media
// packets (header fields, the bytes after the fixed RTP header, and lengths),
// so that a receiver missing exactly one of them can rebuild it. The
// generator accumulates a sender's packets into FEC packets.
#pragma once

#include "Os/QelDataBuffer.h"
#include "Os/QelList.h"
#include "Os/QelMutex.h"
#include "Os/QelProcessor.h"
#include "Os/QelSharedPtrInline.h"
#include "Rtp/QelRtpPacket.h"

struct QelUlpFecPacket {
  QelUint16 snBase;  // the sequence number of mask bit 47
  QelUint64 mask;    // bits 47..0: bit 47 - i protects snBase + i
  QelUint8 pRecovery;
  QelUint8 xRecovery;
  QelUint8 ccRecovery;
  QelUint8 mRecovery;
  QelUint8 ptRecovery;
  QelUint tsRecovery;
  QelUint16 lengthRecovery;
  QelDataBuffer data;  // XOR of the protected bytes, as long as the longest
  QelAllocator* allocator;
  // A sender's encoding thread adds media packets while the shaper's thread
  // updates the headers of packets already added and writes the payload.
  mutable QelMutex lock;
};

QEL_SHAREDPTR_DECLARE(QelUlpFecPacket)
QEL_LIST_DECLARE(QelSharedPtr_QelUlpFecPacket)

struct QelUlpFecGenerator {
  QelSharedPtr_QelUlpFecPacket current;  // empty between FEC packets
  QelAllocator* allocator;
};

// Numbers one FEC packet can span.
constexpr QelUint QEL_ULPFEC_MAX_SPAN = 48;

QelUlpFecPacket* QelUlpFecPacketConstruct(QelUlpFecPacket* fec, QelAllocator* allocator);
// Parses an FEC payload; the data becomes a view of its level-0 bytes. Null
// on short or inconsistent input.
QelUlpFecPacket* QelUlpFecPacketConstructFromPayload(QelUlpFecPacket* fec, const QelDataBuffer* payload);
void QelUlpFecPacketDestruct(QelUlpFecPacket* fec);
// The deleter of shared FEC packets: destructs and frees the record.
void QelUlpFecPacketDelete(QelUlpFecPacket* fec, QelAllocator* allocator);
QelSizeT QelUlpFecPacketGetPayloadSize(const QelUlpFecPacket* fec);
// Writes the FEC payload from the start of buffer (reserved from allocator).
QelBool QelUlpFecPacketWritePayload(const QelUlpFecPacket* fec, QelDataBuffer* buffer, QelAllocator* allocator);
QelBool QelUlpFecPacketCanProtect(const QelUlpFecPacket* fec, QelUint16 seq);
QelBool QelUlpFecPacketAddMediaPacket(QelUlpFecPacket* fec, const QelRtpPacket* packet, const QelDataBuffer* payload);
QelBool QelUlpFecPacketRemoveMediaPacket(QelUlpFecPacket* fec, const QelRtpPacket* packet,
                                         const QelDataBuffer* payload);
// Replaces a protected packet's header part by that of its final header.
QelBool QelUlpFecPacketUpdateHeader(QelUlpFecPacket* fec, const QelRtpPacket* oldPacket, const QelRtpPacket* newPacket);
// Rebuilds the one packet the FEC packet still protects; payload becomes a
// view of the FEC packet's data.
QelBool QelUlpFecPacketRecover(const QelUlpFecPacket* fec, QelUint mediaSsrc, QelRtpPacket* packet,
                               QelDataBuffer* payload);
QelBool QelUlpFecPacketIsProtected(const QelUlpFecPacket* fec, QelUint16 seq);
// Exactly one number protected.
QelBool QelUlpFecPacketIsRecoverable(const QelUlpFecPacket* fec);
QelUint16 QelUlpFecPacketGetFirstSeq(const QelUlpFecPacket* fec);
QelUint16 QelUlpFecPacketGetLastSeq(const QelUlpFecPacket* fec);
// Header size plus payload length minus the 12 fixed header bytes.
QelSizeT QelUlpFecGetMediaLength(const QelRtpPacket* packet, const QelDataBuffer* payload);

// destination[i] ^= source[i] for i below n, through the kernel chosen by QelUlpFecInitialize.
void QelUlpFecXor(QelUint8* destination, const QelUint8* source, QelSizeT n);
// Chooses the kernel from the processor: 16-byte aligned blocks with SSE2 on
// Intel and AMD, unaligned 32-byte blocks elsewhere.
QelBool QelUlpFecInitialize(void);
// An Intel or AMD processor that reports SSE2.
QelBool QelProcessorHasSse2(const QelProcessorInfo* info);

QelUlpFecGenerator* QelUlpFecGeneratorConstruct(QelUlpFecGenerator* generator, QelAllocator* allocator);
void QelUlpFecGeneratorDestruct(QelUlpFecGenerator* generator);
void QelUlpFecGeneratorReset(QelUlpFecGenerator* generator);
// Adds a media packet; finished FEC packets are appended to `finished`, and
// the FEC packet now protecting the packet to `protecting` when given.
QelBool QelUlpFecGeneratorAddPacket(QelUlpFecGenerator* generator, const QelRtpPacket* packet,
                                    const QelDataBuffer* payload, QelBool endOfGroup,
                                    QelList_QelSharedPtr_QelUlpFecPacket* protecting,
                                    QelList_QelSharedPtr_QelUlpFecPacket* finished);
