#include "Os/Private/QelAddressSanitizer.h"
#include "Os/Private/QelPoolAllocatorPrivate.h"
#include "Os/QelCStr.h"
#include "Os/QelLog.h"

#include <atomic>
#include <cstdarg>
#include <cstring>

namespace {

constexpr QelSizeT kStatisticsSize = 1024;
constexpr QelSizeT kPieceSize = 256;
constexpr QelUint kCountersPerRow = 5;

constexpr const char* kEventNames[QEL_POOLALLOCATOREVENT_Count] = {
    "Block allocated",
    "Block deallocated",
    "Page allocated",
    "Page deallocated",
    "Block allocation failed",
    "Page allocation failed",
    "Not Initialized",
    "Already Initialized",
    "Initialization Failed",
    "Invalid Construct Parameters",
    "Requested Page Is Too Large",
    "Null Pool Allocator Pointer",
    "Invalid Allocator Type",
    "Invalid Allocation Size",
    "Invalid user pointer",
    "Block is already deallocated",
    "Invalid free block counter",
    "Invalid page allocator",
};

// Shared by every pool of the process and changed from any thread.
std::atomic<bool> initialized{false};
QelInt poolAllocatorModuleLogCategory = -1;
std::atomic<QelUint64> counters[QEL_POOLALLOCATOREVENT_Count];
std::atomic<QelUint> pageBytes{0};

QelUint64 PoolAllocatorModuleCount(QelPoolAllocatorEvent event) {
  return counters[event].load(std::memory_order_relaxed);
}

void AppendPiece(char* text, const char* format, ...) QEL_PRINTF_FORMAT(2, 3);

void AppendPiece(char* text, const char* format, ...) {
  char piece[kPieceSize];
  va_list arguments;
  va_start(arguments, format);
  QelVsnprintf(piece, sizeof piece, format, arguments);
  va_end(arguments);
  QelCStrAppendBounded(text, piece, kStatisticsSize);
}

}  // namespace

QelBool QelPoolAllocatorInitialize(void) {
  if (initialized) {
    QelPoolAllocatorStatAdd_(QEL_POOLALLOCATOREVENT_AlreadyInitialized);
    return false;
  }
  poolAllocatorModuleLogCategory = QelLogRegisterCategory("QelPoolAllocator", "Memory allocation using memory pools");
  if (poolAllocatorModuleLogCategory < 0) return false;
  for (std::atomic<QelUint64>& counter : counters) counter = 0;
  initialized = true;
  return true;
}

void QelPoolAllocatorUninitialize(void) {
  if (!initialized) {
    QelPoolAllocatorStatAdd_(QEL_POOLALLOCATOREVENT_NotInitialized);
    return;
  }
  initialized = false;
}

QelBool QelPoolAllocatorIsInitialized(void) { return initialized; }

QelInt QelPoolAllocatorGetLogCategory_(void) { return poolAllocatorModuleLogCategory; }

void QelPoolAllocatorStatAdd_(QelPoolAllocatorEvent event) {
  counters[event].fetch_add(1, std::memory_order_relaxed);
  if (event >= QEL_POOLALLOCATOREVENT_BlockAllocationFailed) {
    QEL_LOG(QEL_LOGLEVEL_Error, poolAllocatorModuleLogCategory, "%s", kEventNames[event]);
  }
}

void QelPoolAllocatorLogBuf_(const char* text) {
  QEL_LOG(QEL_LOGLEVEL_Debug, poolAllocatorModuleLogCategory, "%s", text);
}

void QelPoolAllocatorGetUsage(QelSizeT* pages, QelSizeT* bytes) {
  *pages = static_cast<QelUint>(PoolAllocatorModuleCount(QEL_POOLALLOCATOREVENT_PageAllocated) -
                                PoolAllocatorModuleCount(QEL_POOLALLOCATOREVENT_PageDeallocated));
  *bytes = pageBytes.load(std::memory_order_relaxed);
}

void QelPoolAllocatorLogStatistics(void) {
  char text[kStatisticsSize] = "";
  QelCStrAppendBounded(text, "\nQEL Pool Allocator statistics\n", sizeof text);
  QelCStrAppendBounded(text, "-------------------------------------------\n", sizeof text);
  for (QelUint first = 0; first < QEL_POOLALLOCATOREVENT_Count; first += kCountersPerRow) {
    AppendPiece(text, "%3u : ", first);
    for (QelUint event = first; event < first + kCountersPerRow && event < QEL_POOLALLOCATOREVENT_Count; ++event) {
      AppendPiece(text, "%6u ",
                  static_cast<QelUint>(PoolAllocatorModuleCount(static_cast<QelPoolAllocatorEvent>(event))));
    }
    QelCStrAppendBounded(text, "\n", sizeof text);
  }
  QelPoolAllocatorLogBuf_(text);
}

QelPoolAllocator* QelPoolAllocatorValidate_(QelAllocator* allocator) {
  if (!initialized) {
    QelPoolAllocatorStatAdd_(QEL_POOLALLOCATOREVENT_NotInitialized);
    return nullptr;
  }
  auto* pool = static_cast<QelPoolAllocator*>(allocator->context);
  if (pool == nullptr) {
    QelPoolAllocatorStatAdd_(QEL_POOLALLOCATOREVENT_NullPoolAllocatorPointer);
    return nullptr;
  }
  // The tag first: the other fields mean nothing in a record of another kind.
  if (std::memcmp(pool->typeTag, QEL_POOLALLOCATOR_TYPE_TAG, sizeof QEL_POOLALLOCATOR_TYPE_TAG) != 0) {
    QelPoolAllocatorStatAdd_(QEL_POOLALLOCATOREVENT_InvalidAllocatorType);
    return nullptr;
  }
  if (pool->pageAllocator->allocate == nullptr) {
    QelPoolAllocatorStatAdd_(QEL_POOLALLOCATOREVENT_InvalidPageAllocator);
    return nullptr;
  }
  return pool;
}

QelBool QelPoolAllocatorGeometry_(QelSizeT blockSize, QelSizeT blocksPerPage, QelUint* slotSize, QelUint* pageSize) {
  using Wide = unsigned __int128;
  const Wide slot = (Wide{blockSize} + 7) / 8 * 8 + sizeof(QelPoolAllocatorSlot);
  const Wide page = slot * blocksPerPage + sizeof(QelPoolAllocatorPage);
  if (slot > UINT32_MAX || page > UINT32_MAX) return false;
  *slotSize = static_cast<QelUint>(slot);
  *pageSize = static_cast<QelUint>(page);
  return true;
}

QelSizeT QelPoolAllocatorPageSize_(const QelPoolAllocatorPage* page) {
  return QelSizeT{page->slotSize} * page->blocksPerPage + sizeof(QelPoolAllocatorPage);
}

void QelPoolAllocatorFreePage_(QelPoolAllocator* pool, QelPoolAllocatorPage* page) {
  const auto size = static_cast<QelUint>(QelPoolAllocatorPageSize_(page));
  QelAddressSanitizerUnpoison(page, size);
  QelAllocatorDeallocate(pool->pageAllocator, page, size);
  QelPoolAllocatorStatAdd_(QEL_POOLALLOCATOREVENT_PageDeallocated);
  // Lowered but never below 0.
  QelUint bytes = pageBytes.load(std::memory_order_relaxed);
  while (!pageBytes.compare_exchange_weak(bytes, bytes > size ? bytes - size : 0, std::memory_order_relaxed)) {
  }
}

void QelPoolAllocatorAddPageBytes_(QelUint size) { pageBytes.fetch_add(size, std::memory_order_relaxed); }
