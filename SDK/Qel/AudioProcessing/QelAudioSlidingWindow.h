// Sum, mean, maximum and minimum of the last N values. The extremes are
// recomputed over the ring only when the value leaving was one of them.
#pragma once

#include "Os/QelAllocator.h"
#include "Types/QelTypes.h"

struct QelAudioSlidingWindow {
  QelUint length;
  QelFloat32* ring;
  QelUint position;
  QelBool full;
  QelFloat32 sum;
  QelFloat32 maximum;
  QelFloat32 minimum;
  QelAllocator* allocator;
};

// Constructed empty (as after a reset).
QelAudioSlidingWindow* QelAudioSlidingWindowConstruct(QelAudioSlidingWindow* window, QelUint length,
                                                      QelAllocator* allocator);
void QelAudioSlidingWindowDestruct(QelAudioSlidingWindow* window);
void QelAudioSlidingWindowReset(QelAudioSlidingWindow* window);
// Answers whether a value left (stored in *evicted when given). A NaN or
// infinite value is not taken: the running sum could never recover from it.
QelBool QelAudioSlidingWindowInsert(QelAudioSlidingWindow* window, QelFloat32 value, QelFloat32* evicted);
QelFloat32 QelAudioSlidingWindowGetSum(const QelAudioSlidingWindow* window);
// Over the values held; 0 when empty.
QelFloat32 QelAudioSlidingWindowGetMean(const QelAudioSlidingWindow* window);
QelFloat32 QelAudioSlidingWindowGetMaximum(const QelAudioSlidingWindow* window);
QelFloat32 QelAudioSlidingWindowGetMinimum(const QelAudioSlidingWindow* window);
