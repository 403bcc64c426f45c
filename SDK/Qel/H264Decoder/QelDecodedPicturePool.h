// The decoder's frame-rate up-conversion store: it keeps the previous output
// picture (shared, not copied) and, when two consecutive output pictures are
// 26 to 39 ms apart, makes a picture halfway in time by averaging them, in
// one of up to 10 entries of its own (a rounded average of two I420 frames).
#pragma once

#include "H264Decoder/QelDecodedImageInfo.h"
#include "Os/QelAllocator.h"
#include "Video/QelVideoFrame.h"

constexpr QelUint QEL_DECODED_PICTURE_POOL_ENTRIES = 10;

struct QelDecodedPicturePoolEntry {
  QelDecodedImageInfo info;
  QelVideoFrame frame;
};

struct QelDecodedPicturePool {
  QelUint count;
  QelDecodedPicturePoolEntry* entries;
  QelUint current;
  QelDecodedImageInfo previousInfo;
  QelVideoFrame previousFrame;
  QelBool hasPrevious;
  QelUint width;
  QelUint height;
  QelUint visibleWidth;
  QelUint visibleHeight;
  QelUint margin;
  QelUint alignment;
  QelUint pending;
  QelAllocator* allocator;
};

QelDecodedPicturePool* QelDecodedPicturePoolConstruct(QelDecodedPicturePool* pool, QelAllocator* allocator,
                                                      QelUint margin, QelUint alignment);
void QelDecodedPicturePoolDestruct(QelDecodedPicturePool* pool);
// The picture just completed (its info's timestamp in 90 kHz ticks).
void QelDecodedPicturePoolInterpolate(QelDecodedPicturePool* pool, const QelVideoFrame* frame,
                                      const QelDecodedImageInfo* info);
QelUint QelDecodedPicturePoolPending(const QelDecodedPicturePool* pool);
// The interpolated picture (shared) when one is pending.
void QelDecodedPicturePoolTake(QelDecodedPicturePool* pool, QelVideoFrame* frame, QelDecodedImageInfo* info);
void QelDecodedPicturePoolForgetPrevious(QelDecodedPicturePool* pool);
