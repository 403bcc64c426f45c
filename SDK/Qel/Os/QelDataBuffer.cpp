#include "Os/QelDataBuffer.h"

#include "Os/QelCStr.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <utility>

namespace {

QelSizeT Room(const QelDataBuffer* buffer) {
  if (buffer->storage == nullptr) return 0;
  return static_cast<QelSizeT>(QelDataBufferStorageData(buffer->storage) + buffer->storage->capacity - buffer->data);
}

bool Fits(const QelDataBuffer* buffer, QelSizeT n) { return QelDataBufferIsExclusive(buffer) && Room(buffer) >= n; }

// Puts `fresh` in the place of `buffer`, dropping the old reference.
void Replace(QelDataBuffer* buffer, const QelDataBuffer* fresh) {
  QelDataBufferDestruct(buffer);
  *buffer = *fresh;
}

}  // namespace

QelDataBuffer* QelDataBufferConstruct(QelDataBuffer* buffer, QelSizeT capacity, QelAllocator* allocator) {
  buffer->storage = nullptr;
  buffer->data = nullptr;
  buffer->length = 0;
  buffer->bitPosition = 0;
  if (capacity == 0) return buffer;
  buffer->storage = QelDataBufferStorageCreate(capacity, allocator);
  if (buffer->storage == nullptr) return nullptr;
  buffer->data = QelDataBufferStorageData(buffer->storage);
  return buffer;
}

void QelDataBufferDestruct(QelDataBuffer* buffer) {
  if (buffer->storage != nullptr) QelDataBufferStorageRelease_(buffer->storage);
  buffer->storage = nullptr;
  buffer->data = nullptr;
}

QelDataBuffer* QelDataBufferConstructCopy(QelDataBuffer* buffer, const QelDataBuffer* other) {
  *buffer = *other;
  if (buffer->storage != nullptr) std::atomic_ref<QelInt>(buffer->storage->count).fetch_add(1, std::memory_order_relaxed);
  return buffer;
}

QelDataBuffer* QelDataBufferConstructSlice(QelDataBuffer* buffer, const QelDataBuffer* other, QelSizeT offset,
                                           QelSizeT length) {
  QelDataBufferConstruct(buffer, 0, nullptr);
  if (offset > other->length || length > other->length - offset) return nullptr;
  if (length == 0) return buffer;
  QelDataBufferConstructCopy(buffer, other);
  buffer->data += offset;
  buffer->length = static_cast<QelUint>(length);
  buffer->bitPosition = static_cast<QelUint>(length * 8);
  return buffer;
}

QelBool QelDataBufferIsExclusive(const QelDataBuffer* buffer) {
  return buffer->storage == nullptr || !QelDataBufferStorageIsShared_(buffer->storage);
}

QelBool QelDataBufferMakeExclusive(QelDataBuffer* buffer) {
  if (QelDataBufferIsExclusive(buffer)) return true;
  const QelSizeT room = Room(buffer);
  QelDataBufferStorage* storage = QelDataBufferStorageCreate(room, buffer->storage->allocator);
  if (storage == nullptr) return false;
  QelUint8* data = QelDataBufferStorageData(storage);
  std::memcpy(data, buffer->data, room);
  QelDataBufferStorageRelease_(buffer->storage);
  buffer->storage = storage;
  buffer->data = data;
  return true;
}

QelBool QelDataBufferReserve(QelDataBuffer* buffer, QelSizeT n, QelAllocator* allocator) {
  if (Fits(buffer, n)) return true;
  QelDataBuffer fresh;
  if (n < buffer->length || QelDataBufferConstruct(&fresh, n, allocator) == nullptr) return false;
  if (buffer->length != 0) std::memcpy(fresh.data, buffer->data, buffer->length);
  fresh.length = buffer->length;
  fresh.bitPosition = buffer->bitPosition;
  Replace(buffer, &fresh);
  return true;
}

QelBool QelDataBufferReserveEmpty(QelDataBuffer* buffer, QelSizeT n, QelAllocator* allocator) {
  if (Fits(buffer, n)) return true;
  QelDataBuffer fresh;
  if (QelDataBufferConstruct(&fresh, n, allocator) == nullptr) return false;
  Replace(buffer, &fresh);
  return true;
}

QelBool QelDataBufferEqual(const QelDataBuffer* a, const QelDataBuffer* b) {
  return a->length == b->length && (a->data == b->data || QelMemoryCompare(a->data, b->data, a->length) == 0);
}

QelBool QelDataBufferLess(const QelDataBuffer* a, const QelDataBuffer* b) {
  if (a->data != b->data) {
    const int order = QelMemoryCompare(a->data, b->data, std::min(a->length, b->length));
    if (order != 0) return order < 0;
  }
  return a->length < b->length;
}

QelBool QelDataBufferSwap(QelDataBuffer* a, QelDataBuffer* b) {
  std::swap(*a, *b);
  return true;
}
