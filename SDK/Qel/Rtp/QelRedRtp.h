// Redundant audio payloads of RFC 2198: one payload carries the current
// (primary) frame and copies of earlier frames. The encoder writes the newest
// blocks of its list into its own output buffer; the decoder appends the
// blocks of a received payload to the list as views of its bytes.
#pragma once

#include "Os/QelDataBuffer.h"
#include "Os/QelVector.h"

struct QelRedRtpBlock {
  QelUint8 payloadType;       // the low 7 bits travel
  QelUint16 timestampOffset;  // the low 14 bits travel
  QelDataBuffer data;         // shares the storage it was made from; at most 1024 bytes
  QelAllocator* allocator;
};
QEL_VECTOR_DECLARE(QelRedRtpBlock)

struct QelRedRtp {
  QelAllocator* allocator;
  QelVector_QelRedRtpBlock blocks;  // oldest first; the last is the primary
  QelDataBuffer output;             // the encoder's, reused by the next encode
};

// Largest block, and largest redundant block (its length field has 10 bits).
constexpr QelSizeT QEL_REDRTP_MAX_BLOCK = 1024;

QelRedRtp* QelRedRtpConstruct(QelRedRtp* red, QelAllocator* allocator);
QelRedRtp* QelRedRtpConstructCopy(QelRedRtp* red, const QelRedRtp* other);
QelRedRtp* QelRedRtpAssign(QelRedRtp* red, const QelRedRtp* other);
void QelRedRtpDestruct(QelRedRtp* red);
void QelRedRtpClear(QelRedRtp* red);
QelBool QelRedRtpAddBlock(QelRedRtp* red, QelUint8 payloadType, QelUint16 timestampOffset, const QelDataBuffer* data);
// The newest min(count, maxBlocks) blocks as one payload, the last as the
// primary; null when a block is too long or no output can be had.
QelDataBuffer* QelRedRtpEncodeToBuf(QelRedRtp* red, QelSizeT maxBlocks);
// Appends the payload's blocks (views of its bytes); false on a truncated or
// inconsistent payload.
QelBool QelRedRtpDecodeFromBuf(QelRedRtp* red, const QelDataBuffer* payload);

// Null, with a warning, for data over 1024 bytes; the block shares data.
QelRedRtpBlock* QelRedRtpBlockConstruct(QelRedRtpBlock* block, QelUint8 payloadType, QelUint16 timestampOffset,
                                        const QelDataBuffer* data, QelAllocator* allocator);
QelRedRtpBlock* QelRedRtpBlockConstructDefault(QelRedRtpBlock* block, QelAllocator* allocator);
QelRedRtpBlock* QelRedRtpBlockConstructCopy(QelRedRtpBlock* block, const QelRedRtpBlock* other);
QelRedRtpBlock* QelRedRtpBlockAssign(QelRedRtpBlock* block, const QelRedRtpBlock* other);
void QelRedRtpBlockDestruct(QelRedRtpBlock* block);
QelBool QelRedRtpBlockEqual(const QelRedRtpBlock* block, const QelRedRtpBlock* other);
