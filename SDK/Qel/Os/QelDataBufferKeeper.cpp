#include "Os/QelDataBufferKeeper.h"

#include <atomic>

namespace {

bool DataBufferKeeperLock(QelDataBufferKeeper* keeper) {
  QelUint8 expected = false;
  return std::atomic_ref<QelUint8>(keeper->busy).compare_exchange_strong(expected, true, std::memory_order_acquire);
}

void DataBufferKeeperUnlock(QelDataBufferKeeper* keeper) {
  std::atomic_ref<QelUint8>(keeper->busy).store(false, std::memory_order_release);
}

}  // namespace

QelDataBufferKeeper* QelDataBufferKeeperConstruct(QelDataBufferKeeper* keeper, QelAllocator* allocator) {
  QelDataBufferConstruct(&keeper->kept, 0, allocator);  // no block: cannot fail
  keeper->busy = false;
  return keeper;
}

void QelDataBufferKeeperDestruct(QelDataBufferKeeper* keeper) { QelDataBufferDestruct(&keeper->kept); }

QelBool QelDataBufferKeeperTake(QelDataBufferKeeper* keeper, QelSizeT n, QelAllocator* allocator,
                                QelDataBuffer* buffer) {
  QelDataBufferConstruct(buffer, 0, allocator);
  if (DataBufferKeeperLock(keeper)) {
    QelDataBufferSwap(buffer, &keeper->kept);
    DataBufferKeeperUnlock(keeper);
  }
  QelSizeT room = n;
  if (buffer->storage != nullptr) {
    buffer->data = QelDataBufferStorageData(buffer->storage);
    // Grown to the largest use yet rather than to each one.
    if (buffer->storage->capacity > room) room = buffer->storage->capacity;
  }
  // A block someone still holds is left to them.
  if (!QelDataBufferReserveEmpty(buffer, room, allocator)) {
    QelDataBufferDestruct(buffer);
    QelDataBufferConstruct(buffer, 0, allocator);
    return false;
  }
  buffer->length = 0;
  buffer->bitPosition = 0;
  return true;
}

void QelDataBufferKeeperGive(QelDataBufferKeeper* keeper, QelDataBuffer* buffer) {
  if (!DataBufferKeeperLock(keeper)) return;
  if (keeper->kept.storage == nullptr) QelDataBufferSwap(buffer, &keeper->kept);
  DataBufferKeeperUnlock(keeper);
}
