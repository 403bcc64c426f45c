#include "AudioProcessing/QelAudioSlidingWindow.h"

#include "AudioProcessing/Private/QelAudioProcessingMemory.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

using qel::audioprocessing::AllocateArray;
using qel::audioprocessing::Clear;
using qel::audioprocessing::ReleaseArray;

QelAudioSlidingWindow* QelAudioSlidingWindowConstruct(QelAudioSlidingWindow* window, QelUint length,
                                                      QelAllocator* allocator) {
  Clear(window);
  window->ring = AllocateArray<QelFloat32>(allocator, length);
  if (window->ring == nullptr) return nullptr;
  window->length = length;
  window->allocator = allocator;
  QelAudioSlidingWindowReset(window);
  return window;
}

void QelAudioSlidingWindowDestruct(QelAudioSlidingWindow* window) {
  ReleaseArray(window->allocator, window->ring, window->length);
  Clear(window);
}

void QelAudioSlidingWindowReset(QelAudioSlidingWindow* window) {
  window->maximum = -FLT_MAX;
  window->minimum = FLT_MAX;
  window->sum = 0.0f;
  window->position = 0;
  window->full = false;
}

QelBool QelAudioSlidingWindowInsert(QelAudioSlidingWindow* window, QelFloat32 value, QelFloat32* evicted) {
  if (!std::isfinite(value)) return false;
  const bool evicting = window->full;
  QelFloat32 leaving = 0.0f;
  if (evicting) {
    leaving = window->ring[window->position];
    window->sum -= leaving;
    if (evicted != nullptr) *evicted = leaving;
  }
  window->ring[window->position] = value;
  const QelFloat32* begin = window->ring;
  const QelFloat32* end = window->ring + (window->full ? window->length : window->position + 1);
  if (value >= window->maximum) {
    window->maximum = value;
  } else if (evicting && leaving == window->maximum) {
    window->maximum = *std::max_element(begin, end);
  }
  if (value <= window->minimum) {
    window->minimum = value;
  } else if (evicting && leaving == window->minimum) {
    window->minimum = *std::min_element(begin, end);
  }
  window->sum += value;
  if (++window->position == window->length) {
    window->position = 0;
    window->full = true;
  }
  return evicting;
}

QelFloat32 QelAudioSlidingWindowGetSum(const QelAudioSlidingWindow* window) { return window->sum; }

QelFloat32 QelAudioSlidingWindowGetMean(const QelAudioSlidingWindow* window) {
  if (window->full) return window->sum / static_cast<QelFloat32>(window->length);
  if (window->position == 0) return 0.0f;
  return window->sum / static_cast<QelFloat32>(window->position);
}

QelFloat32 QelAudioSlidingWindowGetMaximum(const QelAudioSlidingWindow* window) { return window->maximum; }
QelFloat32 QelAudioSlidingWindowGetMinimum(const QelAudioSlidingWindow* window) { return window->minimum; }
