// QelDataBuffer: a byte buffer over shared, reference-counted storage. Copies
// share the storage block; a writer first makes its buffer exclusive (or
// reserves room, which does the same), so shared bytes are never changed.
// A buffer record belongs to one thread at a time; the block's count may be
// changed from any thread.
//
// The room of a buffer is the number of bytes from its data pointer to the
// end of its block's data.
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelDataBufferStorage.h"
#include "Types/QelTypes.h"

struct QelDataBuffer {
  QelDataBufferStorage* storage;  // null for a buffer without bytes
  QelUint8* data;                 // into the storage's data; null without storage
  QelUint length;                 // bytes written, a partly written last byte included
  QelUint bitPosition;            // bits written from data
};

// An empty buffer over a new block of `capacity` bytes, or without a block
// for capacity 0. Null when the block cannot be had.
QelDataBuffer* QelDataBufferConstruct(QelDataBuffer* buffer, QelSizeT capacity, QelAllocator* allocator);
// Drops the buffer's reference to its block.
void QelDataBufferDestruct(QelDataBuffer* buffer);

// True when the buffer holds no block or the only reference to it.
QelBool QelDataBufferIsExclusive(const QelDataBuffer* buffer);
// Gives a shared buffer a block of its own, from the old block's allocator,
// holding a copy of its whole room. False, buffer unchanged, when refused.
QelBool QelDataBufferMakeExclusive(QelDataBuffer* buffer);
// Makes the buffer exclusive with room for n bytes, keeping its content and
// bit position: an exclusive buffer with enough room is left alone; otherwise
// the content moves to a new block of n bytes from `allocator`. False, buffer
// unchanged, when refused or when n bytes would not hold the content.
QelBool QelDataBufferReserve(QelDataBuffer* buffer, QelSizeT n, QelAllocator* allocator);
// As Reserve, but a buffer that needs a new block becomes an empty buffer
// over it (nothing copied); one that has enough room keeps its content.
QelBool QelDataBufferReserveEmpty(QelDataBuffer* buffer, QelSizeT n, QelAllocator* allocator);

// Same length and bytes.
QelBool QelDataBufferEqual(const QelDataBuffer* a, const QelDataBuffer* b);
// Bytes compared as unsigned values over the shorter length, then the shorter first.
QelBool QelDataBufferLess(const QelDataBuffer* a, const QelDataBuffer* b);
// Exchanges the two records; no count changes. True.
QelBool QelDataBufferSwap(QelDataBuffer* a, QelDataBuffer* b);
