#include "AudioProcessing/QelAudioAecDelayTracker.h"

#include "AudioProcessing/Private/QelAudioProcessingMemory.h"

#include <xmmintrin.h>

#include <algorithm>

using qel::audioprocessing::AllocateArray;
using qel::audioprocessing::ReleaseArray;

namespace {

constexpr QelFloat32 kAecDelaySmoothing = 0.9f;
constexpr QelFloat32 kAecDelayCoherent = 0.5f;
constexpr QelUint kAecDelayStrong = 24;  // coherent bins above which only neighbours are searched
constexpr QelUint kAecDelayBlocksPerPeriod = 12;

// Coherence of delay j over every bin; answers how many bins exceed 0.5.
// Four bins at a time; the last of the 45 on its own.
QelUint AecDelayCount(QelAudioAecDelayTracker* t, QelUint j) {
  const QelUint entry = (t->historyIndex + j) % kQelAudioAecDelays;
  const QelFloat32* cross = &t->cross[j][0][0];
  const QelFloat32* farPower = t->farPowers[entry];
  QelFloat32* coherence = t->coherence[j];
  const __m128 tiny = _mm_set1_ps(1e-10f), coherent = _mm_set1_ps(kAecDelayCoherent);
  QelUint count = 0;
  QelUint k = 0;
  for (; k + 4 <= kQelAudioAecDelayBins; k += 4) {
    const __m128 low = _mm_loadu_ps(cross + 2 * k), high = _mm_loadu_ps(cross + 2 * k + 4);
    const __m128 re = _mm_shuffle_ps(low, high, _MM_SHUFFLE(2, 0, 2, 0));
    const __m128 im = _mm_shuffle_ps(low, high, _MM_SHUFFLE(3, 1, 3, 1));
    const __m128 power = _mm_add_ps(_mm_mul_ps(re, re), _mm_mul_ps(im, im));
    const __m128 value =
        _mm_div_ps(power, _mm_add_ps(_mm_mul_ps(_mm_loadu_ps(farPower + k), _mm_loadu_ps(t->nearPower + k)), tiny));
    _mm_storeu_ps(coherence + k, value);
    count += static_cast<QelUint>(__builtin_popcount(_mm_movemask_ps(_mm_cmpgt_ps(value, coherent))));
  }
  for (; k < kQelAudioAecDelayBins; ++k) {
    const QelFloat32 re = cross[2 * k], im = cross[2 * k + 1];
    coherence[k] = (re * re + im * im) / (farPower[k] * t->nearPower[k] + 1e-10f);
    if (coherence[k] > kAecDelayCoherent) ++count;
  }
  t->counts[j][t->period] = count;
  return count;
}

// Smooths one delay's cross spectrum with D conj(X), two bins per register:
// re = dr xr + di xi, im = di xr - dr xi.
void AecDelayCrossUpdate(QelFloat32* cross, const QelFloat32* far, const QelFloat32* nearRe, const QelFloat32* nearIm) {
  const __m128 smoothing = _mm_set1_ps(kAecDelaySmoothing), share = _mm_set1_ps(0.1f);
  const __m128 negateImaginary = _mm_set_ps(-0.0f, 0.0f, -0.0f, 0.0f);
  QelUint f = 0;
  for (; f + 4 <= 2 * kQelAudioAecDelayBins; f += 4) {
    const __m128 x = _mm_loadu_ps(far + f);
    const __m128 swapped = _mm_shuffle_ps(x, x, _MM_SHUFFLE(2, 3, 0, 1));
    const __m128 direct = _mm_xor_ps(_mm_mul_ps(_mm_loadu_ps(nearRe + f), x), negateImaginary);
    const __m128 product = _mm_add_ps(direct, _mm_mul_ps(_mm_loadu_ps(nearIm + f), swapped));
    _mm_storeu_ps(cross + f, _mm_add_ps(_mm_mul_ps(smoothing, _mm_loadu_ps(cross + f)), _mm_mul_ps(share, product)));
  }
  for (; f < 2 * kQelAudioAecDelayBins; f += 2) {
    const QelFloat32 dr = nearRe[f], di = nearIm[f], xr = far[f], xi = far[f + 1];
    cross[f] = kAecDelaySmoothing * cross[f] + 0.1f * (dr * xr + di * xi);
    cross[f + 1] = kAecDelaySmoothing * cross[f + 1] + 0.1f * (di * xr - dr * xi);
  }
}

QelInt AecDelayAccept(QelAudioAecDelayTracker* t, QelUint u) {
  const QelUint previous = t->delay;
  t->delay = u;
  if (u + 1 == previous) {
    t->stepTrend = std::max(t->stepTrend - 1, -3);
  } else if (u == previous + 1) {
    t->stepTrend = std::min(t->stepTrend + 1, 3);
  } else {
    t->stepTrend = 0;
  }
  if (t->stepTrend == -3) {
    t->skewTrend = std::max(t->skewTrend - 1, -4);
    t->stepTrend = 0;
  } else if (t->stepTrend == 3) {
    t->skewTrend = std::min(t->skewTrend + 1, 4);
    t->stepTrend = 0;
  }
  const QelInt end = static_cast<QelInt>(t->searchEnd);
  const QelInt moved = static_cast<QelInt>(u);
  if (t->skewTrend <= -2 && moved < end / 3) {
    t->skewTrend = -1;
    return end / 2;
  }
  if (t->skewTrend >= 2 && moved > 2 * end / 3) {
    t->skewTrend = 1;
    return -end / 2;
  }
  if (moved < 5) return end / 2;
  if (moved > end - 5) return -end / 2;
  return 0;
}

QelInt AecDelayDecide(QelAudioAecDelayTracker* t) {
  const QelUint f = t->period;
  const QelUint current = t->delay;
  const QelUint currentCount = AecDelayCount(t, current);
  QelUint from = t->searchStart, to = t->searchEnd;
  if (currentCount > kAecDelayStrong) {
    from = current >= 5 ? current - 5 : 0;
    to = std::min(current + 5, kQelAudioAecDelays - 1);
  }
  QelUint u = current;
  for (QelUint j = from; j < to; ++j) {
    if (j == current) continue;
    if (AecDelayCount(t, j) > t->counts[u][f]) u = j;
  }
  const QelUint best = t->counts[u][f];
  if (best < t->bestCount) return 0;
  t->bestCount = std::min(std::max(t->bestCount, best), 19u);
  if (u == current) return 0;
  if (current < t->searchStart || current >= t->searchEnd) {
    t->delay = u;
    return 0;
  }
  QelInt highest = 0, lowest = 36;
  for (QelUint p = 0; p < kQelAudioAecDelayPeriods; ++p) {
    const QelInt difference = static_cast<QelInt>(t->counts[u][p]) - static_cast<QelInt>(t->counts[current][p]);
    highest = std::max(highest, difference);
    lowest = std::min(lowest, difference);
  }
  t->differenceThreshold = std::min(std::max(t->differenceThreshold, static_cast<QelUint>(highest)), 10u);
  t->minimumDifferenceThreshold =
      std::min(static_cast<QelUint>(std::max(static_cast<QelInt>(t->minimumDifferenceThreshold), lowest)), 7u);
  if (highest < static_cast<QelInt>(t->differenceThreshold) ||
      lowest < static_cast<QelInt>(t->minimumDifferenceThreshold)) {
    return 0;
  }
  return AecDelayAccept(t, u);
}

}  // namespace

QelAudioAecDelayTracker* QelAudioAecDelayTrackerCreate(QelAllocator* allocator) {
  QelAudioAecDelayTracker* tracker = AllocateArray<QelAudioAecDelayTracker>(allocator, 1);
  if (tracker == nullptr) return nullptr;
  tracker->allocator = allocator;
  QelAudioAecDelayTrackerReset(tracker);
  return tracker;
}

void QelAudioAecDelayTrackerDestroy(QelAudioAecDelayTracker* tracker) {
  if (tracker == nullptr) return;
  QelAllocator* allocator = tracker->allocator;
  ReleaseArray(allocator, tracker, 1);
}

void QelAudioAecDelayTrackerReset(QelAudioAecDelayTracker* tracker) {
  QelAllocator* allocator = tracker->allocator;
  qel::audioprocessing::Clear(tracker);
  tracker->allocator = allocator;
  tracker->searchStart = 0;
  tracker->searchEnd = kQelAudioAecDelays;
  tracker->delay = 13;
  tracker->bestCount = 1;
  tracker->differenceThreshold = 1;
}

QelInt QelAudioAecDelayTrackerUpdate(QelAudioAecDelayTracker* t, const QelFloat32* near, const QelFloat32* far,
                                     QelUint imaginaryOffset, QelBool speech) {
  const QelUint c = t->historyIndex;
  const QelUint older = (c + 1) % kQelAudioAecDelays;
  for (QelUint k = 0; k < kQelAudioAecDelayBins; ++k) {
    const QelUint bin = kQelAudioAecDelayFirstBin + k;
    const QelFloat32 xr = far[bin], xi = far[imaginaryOffset + bin];
    const QelFloat32 dr = near[bin], di = near[imaginaryOffset + bin];
    t->farPowers[c][k] = kAecDelaySmoothing * t->farPowers[older][k] + 0.1f * std::max(xr * xr + xi * xi, 0.1f);
    t->nearPower[k] = kAecDelaySmoothing * t->nearPower[k] + 0.1f * std::max(dr * dr + di * di, 0.1f);
    t->farSpectra[c][k][0] = xr;
    t->farSpectra[c][k][1] = xi;
  }
  // The near spectrum with each part doubled, to meet the far spectra's
  // interleaved parts lane by lane.
  QelFloat32 nearRe[2 * kQelAudioAecDelayBins], nearIm[2 * kQelAudioAecDelayBins];
  for (QelUint k = 0; k < kQelAudioAecDelayBins; ++k) {
    const QelUint bin = kQelAudioAecDelayFirstBin + k;
    nearRe[2 * k] = nearRe[2 * k + 1] = near[bin];
    nearIm[2 * k] = nearIm[2 * k + 1] = near[imaginaryOffset + bin];
  }
  for (QelUint j = t->searchStart; j < t->searchEnd; ++j) {
    const QelUint e = (c + j) % kQelAudioAecDelays;
    AecDelayCrossUpdate(&t->cross[j][0][0], &t->farSpectra[e][0][0], nearRe, nearIm);
    t->counts[j][t->period] = 0;
  }
  const QelInt indication = speech ? AecDelayDecide(t) : 0;
  if (++t->blockInPeriod == kAecDelayBlocksPerPeriod) {
    t->blockInPeriod = 0;
    t->period = (t->period + 1) % kQelAudioAecDelayPeriods;
  }
  t->historyIndex = c == 0 ? kQelAudioAecDelays - 1 : c - 1;
  return indication;
}

QelUint QelAudioAecDelayTrackerGetDelay(const QelAudioAecDelayTracker* tracker) { return tracker->delay; }
QelInt QelAudioAecDelayTrackerGetSkewTrend(const QelAudioAecDelayTracker* tracker) { return tracker->skewTrend; }
