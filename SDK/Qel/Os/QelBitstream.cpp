#include "Os/QelBitstream.h"

#include <cstdint>

namespace {

// Slightly larger requests should not reallocate every time.
constexpr QelUint64 kReserveHeadroom = 1000;

void ResetPositions(QelBitstream* cursor) {
  cursor->bitPosition = 0;
  cursor->bytePosition = 0;
  cursor->bitOffset = 0;
  cursor->zeroRun = 0;
  cursor->examinedPosition = 0;
}

}  // namespace

QelBitstream* QelBitstreamConstruct(QelBitstream* cursor, QelUint8* buffer, QelUint size, QelUint) {
  cursor->buffer = buffer;
  cursor->capacity = size;
  cursor->size = size;
  ResetPositions(cursor);
  return cursor;
}

void QelBitstreamReset(QelBitstream* cursor) {
  cursor->size = 0;
  ResetPositions(cursor);
}

QelBool QelBitstreamReserve(QelBitstream* cursor, QelUint needed, QelAllocator* allocator) {
  if (cursor->capacity >= needed) return true;
  if (cursor->capacity != 0) QelAllocatorDeallocate(allocator, cursor->buffer, cursor->capacity);
  cursor->buffer = nullptr;
  cursor->capacity = 0;
  QelBitstreamReset(cursor);
  const QelUint64 capacity = (needed + kReserveHeadroom) & ~QelUint64{15};
  if (capacity > UINT32_MAX || capacity > allocator->maxSingleAllocation) return false;
  cursor->buffer = static_cast<QelUint8*>(QelAllocatorAllocate(allocator, capacity));
  if (cursor->buffer == nullptr) return false;
  cursor->capacity = static_cast<QelUint>(capacity);
  cursor->size = cursor->capacity;
  return true;
}
