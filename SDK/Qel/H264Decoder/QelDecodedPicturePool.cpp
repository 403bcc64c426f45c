#include "H264Decoder/QelDecodedPicturePool.h"

#include "Utils/QelMediaFormat.h"
#include "Video/QelVideoCommonOptimizedFunctions.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr QelUint kDecodedPicturePoolInitialEntries = 4;

void DecodedPicturePoolPlane(QelVideoPlane* plane, QelUint width, QelUint height, QelUint margin) {
  const QelSizeT pitch = QelSizeT{width} + 2 * QelSizeT{margin};
  QelVideoPlaneConstruct(plane, nullptr, pitch * (QelSizeT{height} + 2 * QelSizeT{margin}), width, height, pitch,
                         QelSizeT{margin} * pitch + margin);
}

bool DecodedPicturePoolBuildFrame(QelDecodedPicturePool* pool, QelVideoFrame* frame) {
  QelVideoPlane planes[3];
  DecodedPicturePoolPlane(&planes[0], pool->width, pool->height, pool->margin);
  DecodedPicturePoolPlane(&planes[1], (pool->width + 1) / 2, (pool->height + 1) / 2, pool->margin);
  DecodedPicturePoolPlane(&planes[2], (pool->width + 1) / 2, (pool->height + 1) / 2, pool->margin);
  QelMediaFormat format;
  QelMediaFormatConstructCStr(&format, "I420");
  const bool built = QelVideoFrameConstructWithPlanes(frame, &format, pool->width, pool->height, planes, 3, nullptr,
                                                      pool->allocator) != nullptr;
  QelMediaFormatDestruct(&format);
  return built;
}

bool DecodedPicturePoolAddEntry(QelDecodedPicturePool* pool) {
  if (pool->count >= QEL_DECODED_PICTURE_POOL_ENTRIES) return false;
  QelDecodedPicturePoolEntry* entry = &pool->entries[pool->count];
  if (!DecodedPicturePoolBuildFrame(pool, &entry->frame)) return false;
  QelDecodedImageInfoConstruct(&entry->info, 0, false, false, true);
  ++pool->count;
  return true;
}

void DecodedPicturePoolClear(QelDecodedPicturePool* pool) {
  for (QelUint i = 0; i < pool->count; ++i) QelVideoFrameDestruct(&pool->entries[i].frame);
  pool->count = 0;
  pool->pending = 0;
  QelVideoFrameDestruct(&pool->previousFrame);
  QelVideoFrameConstructDefault(&pool->previousFrame, pool->allocator);
  pool->hasPrevious = false;
}

// Entries of the picture's full size; false when there are none.
bool DecodedPicturePoolResize(QelDecodedPicturePool* pool, const QelVideoFrame* frame) {
  const QelUint width = QelVideoFrameGetWidth(frame), height = QelVideoFrameGetHeight(frame);
  if (pool->count != 0 && (width != pool->width || height != pool->height)) DecodedPicturePoolClear(pool);
  if (pool->count == 0) {
    pool->width = pool->visibleWidth = width;
    pool->height = pool->visibleHeight = height;
    for (QelUint i = 0; i < kDecodedPicturePoolInitialEntries && DecodedPicturePoolAddEntry(pool); ++i) {
    }
  }
  return pool->count != 0;
}

// An entry to write: the first free one, a new one, or the oldest made
// exclusive (copied when its consumer still holds it).
QelDecodedPicturePoolEntry* DecodedPicturePoolGetEntry(QelDecodedPicturePool* pool) {
  for (QelUint i = 0; i < pool->count; ++i)
    if (QelVideoFrameIsUnique(&pool->entries[i].frame)) {
      pool->current = i;
      return &pool->entries[i];
    }
  if (DecodedPicturePoolAddEntry(pool)) {
    pool->current = pool->count - 1;
    return &pool->entries[pool->current];
  }
  if (pool->count == 0) return nullptr;
  QelUint oldest = 0;
  for (QelUint i = 1; i < pool->count; ++i)
    if (pool->entries[i].info.timestamp < pool->entries[oldest].info.timestamp) oldest = i;
  pool->current = oldest;
  if (!QelVideoFrameMakeExclusive(&pool->entries[oldest].frame)) return nullptr;
  return &pool->entries[oldest];
}

}  // namespace

QelDecodedPicturePool* QelDecodedPicturePoolConstruct(QelDecodedPicturePool* pool, QelAllocator* allocator,
                                                      QelUint margin, QelUint alignment) {
  std::memset(pool, 0, sizeof(*pool));
  pool->allocator = allocator;
  pool->margin = margin;
  pool->alignment = alignment;
  const QelSizeT bytes = sizeof(QelDecodedPicturePoolEntry) * QEL_DECODED_PICTURE_POOL_ENTRIES;
  if (bytes > allocator->maxSingleAllocation) return nullptr;
  pool->entries = static_cast<QelDecodedPicturePoolEntry*>(QelAllocatorAllocate(allocator, bytes));
  if (pool->entries == nullptr) return nullptr;
  std::memset(pool->entries, 0, bytes);
  QelVideoFrameConstructDefault(&pool->previousFrame, allocator);
  QelDecodedImageInfoConstructDefault(&pool->previousInfo);
  return pool;
}

void QelDecodedPicturePoolDestruct(QelDecodedPicturePool* pool) {
  if (pool->entries == nullptr) return;
  DecodedPicturePoolClear(pool);
  QelVideoFrameDestruct(&pool->previousFrame);
  QelAllocatorDeallocate(pool->allocator, pool->entries,
                         sizeof(QelDecodedPicturePoolEntry) * QEL_DECODED_PICTURE_POOL_ENTRIES);
  pool->entries = nullptr;
}

void QelDecodedPicturePoolInterpolate(QelDecodedPicturePool* pool, const QelVideoFrame* frame,
                                      const QelDecodedImageInfo* info) {
  if (!DecodedPicturePoolResize(pool, frame)) return;
  if (pool->hasPrevious) {
    const QelUint delta = info->timestamp - pool->previousInfo.timestamp;
    const QelUint ms = delta / 90;
    if (ms >= 26 && ms <= 39) {
      QelDecodedPicturePoolEntry* entry = DecodedPicturePoolGetEntry(pool);
      if (entry == nullptr) return;
      QelVideoCommonOptimizedFunctions.QelVideoFrameAverageI420Frames_(&pool->previousFrame, frame, &entry->frame);
      entry->info.interpolated = true;
      entry->info.concealed = false;
      entry->info.timestamp = pool->previousInfo.timestamp + static_cast<QelUint>((QelUint64{delta} + 1) / 2);
      entry->info.rotation = std::min(info->rotation, pool->previousInfo.rotation);
      pool->pending = 1;
    }
  }
  QelVideoFrameAssign(&pool->previousFrame, frame);
  pool->previousInfo = *info;
  pool->hasPrevious = true;
}

QelUint QelDecodedPicturePoolPending(const QelDecodedPicturePool* pool) { return pool->pending; }

void QelDecodedPicturePoolTake(QelDecodedPicturePool* pool, QelVideoFrame* frame, QelDecodedImageInfo* info) {
  if (pool->pending == 0) return;
  QelVideoFrameAssign(frame, &pool->entries[pool->current].frame);
  *info = pool->entries[pool->current].info;
  --pool->pending;
}

void QelDecodedPicturePoolForgetPrevious(QelDecodedPicturePool* pool) { pool->hasPrevious = false; }
