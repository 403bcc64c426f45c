#include "H264Decoder/QelH264DecDelayed.h"

#include <cstring>

void QelH264DelayedAusConstruct(QelH264DelayedAus* aus, QelAllocator* allocator) {
  std::memset(static_cast<void*>(aus), 0, sizeof(*aus));
  aus->allocator = allocator;
}

QelH264QueuedNal QelH264DelayedAusTakeFirst(QelH264DelayedAus* aus) {
  const QelH264QueuedNal first = aus->nals[0];
  for (QelUint k = 1; k < aus->numNals; ++k) aus->nals[k - 1] = aus->nals[k];
  aus->nals[--aus->numNals] = QelH264QueuedNal{};
  return first;
}

void QelH264QueuedNalRelease(const QelH264DelayedAus* aus, const QelH264QueuedNal& nal) {
  QelAllocatorDeallocate(aus->allocator, nal.rbsp, nal.capacity);
}

void QelH264DelayedAusClear(QelH264DelayedAus* aus) {
  while (aus->numNals > 0) QelH264QueuedNalRelease(aus, QelH264DelayedAusTakeFirst(aus));
  aus->count = 0;
}

void QelH264DelayedAusOpen(QelH264DelayedAus* aus, QelUint timestamp) {
  QelH264DelayedAusClear(aus);
  aus->timestamp = timestamp;
  aus->count = 1;
}

void QelH264DelayedAusFinish(QelH264DelayedAus* aus) {
  QelH264DelayedAusClear(aus);
  aus->timestamp = 0;
}

QelBool QelH264DelayedAusQueue(QelH264DelayedAus* aus, const QelUint8* rbsp, QelUint size, QelUint padding,
                               QelUint8 refIdc, QelUint8 type, QelUint layer) {
  if (aus->count == 0 || aus->numNals >= QEL_H264_DEC_MAX_QUEUED_NALS) return false;
  const QelUint capacity = size + padding;
  void* memory =
      capacity <= aus->allocator->maxSingleAllocation ? QelAllocatorAllocate(aus->allocator, capacity) : nullptr;
  if (memory == nullptr) return false;
  auto* copy = static_cast<QelUint8*>(memory);
  std::memcpy(copy, rbsp, size);
  std::memset(copy + size, 1, padding);
  aus->nals[aus->numNals++] = QelH264QueuedNal{copy, size, capacity, refIdc, type, layer};
  return true;
}

void QelH264QueuedNalSort(QelH264QueuedNal* nals, QelUint count) {
  for (QelUint i = 1; i < count; ++i) {
    const QelH264QueuedNal moved = nals[i];
    QelUint k = i;
    for (; k > 0 && nals[k - 1].layer > moved.layer; --k) nals[k] = nals[k - 1];
    nals[k] = moved;
  }
}
