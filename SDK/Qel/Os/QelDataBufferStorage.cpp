#include "Os/QelDataBufferStorage.h"

#include <cstdint>

namespace {

QelSizeT BlockSize(QelSizeT capacity) {
  return sizeof(QelDataBufferStorage) + capacity + QEL_DATA_BUFFER_STORAGE_SLACK;
}

}  // namespace

QelDataBufferStorage* QelDataBufferStorageCreate(QelSizeT capacity, QelAllocator* allocator) {
  if (capacity > UINT32_MAX || BlockSize(capacity) > allocator->maxSingleAllocation) return nullptr;
  auto* storage = static_cast<QelDataBufferStorage*>(QelAllocatorAllocate(allocator, BlockSize(capacity)));
  if (storage == nullptr) return nullptr;
  storage->count = 1;
  storage->capacity = static_cast<QelUint>(capacity);
  storage->allocator = allocator;
  return storage;
}

void QelDataBufferStorageFree(QelDataBufferStorage* storage) {
  QelAllocatorDeallocate(storage->allocator, storage, BlockSize(storage->capacity));
}

QelUint8* QelDataBufferStorageGetBytes(QelDataBufferStorage* storage) {
  return storage == nullptr ? nullptr : QelDataBufferStorageData(storage);
}

void QelDataBufferStorageRelease(QelDataBufferStorage* storage) {
  if (storage != nullptr) QelDataBufferStorageRelease_(storage);
}
