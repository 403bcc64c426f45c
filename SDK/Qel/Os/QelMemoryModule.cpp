#include "Os/QelLog.h"
#include "Os/QelMemory.h"

#include <atomic>
#include <cstdlib>

namespace {

// Start-up and shut-down run on one thread.
QelInt memoryModuleUseCount = 0;
QelInt memoryModuleLogCategory = -1;
std::atomic<QelMemoryOutOfMemoryCallback> outOfMemoryCallback{nullptr};

}  // namespace

QelBool QelMemoryInitialize(void) {
  if (memoryModuleUseCount > 0) {
    ++memoryModuleUseCount;
    return true;
  }
  if (!QelLogInitialize()) return false;
  memoryModuleLogCategory = QelLogRegisterCategory("QelMemory", "Memory allocation and deallocation");
  if (memoryModuleLogCategory < 0) {
    QelLogUninitialize();
    return false;
  }
  memoryModuleUseCount = 1;
  return true;
}

void QelMemoryUninitialize(void) {
  if (memoryModuleUseCount == 0 || --memoryModuleUseCount > 0) return;
  QelLogUninitialize();
}

// The callback is read anew on every pass: it may be replaced meanwhile.
void* QelMemoryAllocate(QelSizeT size) {
  for (;;) {
    if (void* block = std::malloc(size)) return block;
    const QelMemoryOutOfMemoryCallback callback = outOfMemoryCallback.load(std::memory_order_acquire);
    if (callback == nullptr || !callback(size)) break;
  }
  QEL_LOG(QEL_LOGLEVEL_Warning, memoryModuleLogCategory, "Allocation of %lu bytes failed",
          static_cast<unsigned long>(size));
  return nullptr;
}

void QelMemoryFree(void* block) { std::free(block); }

void QelMemorySetOutOfMemoryCallback(QelMemoryOutOfMemoryCallback callback) {
  outOfMemoryCallback.store(callback, std::memory_order_release);
}
