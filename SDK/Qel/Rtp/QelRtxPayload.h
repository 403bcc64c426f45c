// The retransmission payload of RFC 4588: the original sequence number
// (16 bits, big-endian) followed by the original payload.
#pragma once

#include "Os/QelDataBuffer.h"

struct QelRtxPayload {
  QelUint16 originalSeq;
  QelDataBuffer data;  // the original payload
};

// An empty record; QelRtxPayloadDestruct releases its data.
QelRtxPayload* QelRtxPayloadConstruct(QelRtxPayload* rtx);
void QelRtxPayloadDestruct(QelRtxPayload* rtx);
// Null when the payload is shorter than 2 bytes; data becomes a view of the
// bytes after the sequence number.
QelRtxPayload* QelRtxPayloadParse(QelRtxPayload* rtx, const QelDataBuffer* payload);
// Writes the payload from the start of an exclusive buffer of data length + 2 bytes.
QelBool QelRtxPayloadWrite(const QelRtxPayload* rtx, QelDataBuffer* buffer, QelAllocator* allocator);
