// The reference-counted storage block under QelDataBuffer: a header, the data
// bytes and a few bytes of slack, in one block from one allocator. Buffers
// that share a block each hold one reference; the last release frees it.
#pragma once

#include "Os/QelAllocator.h"
#include "Types/QelTypes.h"

#include <atomic>

struct QelDataBufferStorage {
  QelInt count;      // changed only atomically; 1 at creation
  QelUint capacity;  // data bytes
  QelAllocator* allocator;
  // The capacity's data bytes follow, then QEL_DATA_BUFFER_STORAGE_SLACK bytes.
};

// Bytes that belong to the block behind the data: the bit writers store up to
// five bytes at a time, reaching past the last byte they complete.
constexpr QelSizeT QEL_DATA_BUFFER_STORAGE_SLACK = 8;

// A block with count 1 and `capacity` uninitialised data bytes; null when the
// allocator refuses or the capacity does not fit the block's 32-bit field.
QelDataBufferStorage* QelDataBufferStorageCreate(QelSizeT capacity, QelAllocator* allocator);
// Gives the block back to its allocator with the size it was created with.
void QelDataBufferStorageFree(QelDataBufferStorage* storage);

inline QelUint8* QelDataBufferStorageData(QelDataBufferStorage* storage) {
  return reinterpret_cast<QelUint8*>(storage + 1);
}

inline QelBool QelDataBufferStorageIsShared_(const QelDataBufferStorage* storage) {
  return std::atomic_ref<QelInt>(const_cast<QelInt&>(storage->count)).load(std::memory_order_acquire) != 1;
}

// The block's data bytes; null for no block.
QelUint8* QelDataBufferStorageGetBytes(QelDataBufferStorage* storage);
// Drops one reference to a bare block (none for null); the last one frees it.
void QelDataBufferStorageRelease(QelDataBufferStorage* storage);

// Drops one reference; the last one frees the block.
inline void QelDataBufferStorageRelease_(QelDataBufferStorage* storage) {
  if (std::atomic_ref<QelInt>(storage->count).fetch_sub(1, std::memory_order_acq_rel) == 1) {
    QelDataBufferStorageFree(storage);
  }
}
