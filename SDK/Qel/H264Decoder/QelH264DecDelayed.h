// The delayed access unit of the decoder: a key access unit whose upper
// layers come late, decoded in the other bank of layer records. It is
// opened by an IDR unit with a new timestamp and ends when the key access
// unit's top layer is complete (or a call fails). Units of a layer whose
// layer below the other bank has not completed yet wait here, as RBSP
// copies with the reader's padding, until they can be replayed in layer
// order.
#pragma once

#include "Os/QelAllocator.h"
#include "Types/QelTypes.h"

constexpr QelUint QEL_H264_DEC_MAX_QUEUED_NALS = 64;

struct QelH264QueuedNal {
  QelUint8* rbsp;  // size bytes, then the padding the readers may run into
  QelUint size;
  QelUint capacity;  // of the copy
  QelUint8 refIdc;
  QelUint8 type;
  QelUint layer;
};

struct QelH264DelayedAus {
  QelUint count;      // delayed access units: 0 or 1
  QelUint timestamp;  // of the IDR unit that opened the last one
  QelH264QueuedNal nals[QEL_H264_DEC_MAX_QUEUED_NALS];
  QelUint numNals;
  QelAllocator* allocator;
};

void QelH264DelayedAusConstruct(QelH264DelayedAus* aus, QelAllocator* allocator);
// Drops the access unit with its queued units; count 0.
void QelH264DelayedAusClear(QelH264DelayedAus* aus);
// A new delayed access unit for an IDR unit of timestamp (the old one
// dropped).
void QelH264DelayedAusOpen(QelH264DelayedAus* aus, QelUint timestamp);
// The key access unit's top layer is complete: the delayed access unit
// ends; the timestamp of the next one (none) is 0.
void QelH264DelayedAusFinish(QelH264DelayedAus* aus);
// Queues a copy of the RBSP (padded with padding bytes of 1) for layer;
// false without a delayed access unit, when it holds its maximum or memory
// is short.
QelBool QelH264DelayedAusQueue(QelH264DelayedAus* aus, const QelUint8* rbsp, QelUint size, QelUint padding,
                               QelUint8 refIdc, QelUint8 type, QelUint layer);
// Orders queued units by layer (stable).
void QelH264QueuedNalSort(QelH264QueuedNal* nals, QelUint count);
// Removes the first queued unit (there must be one); the caller releases it.
QelH264QueuedNal QelH264DelayedAusTakeFirst(QelH264DelayedAus* aus);
void QelH264QueuedNalRelease(const QelH264DelayedAus* aus, const QelH264QueuedNal& nal);
