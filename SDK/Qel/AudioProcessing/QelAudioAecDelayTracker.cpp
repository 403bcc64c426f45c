#include "AudioProcessing/QelAudioAecDelayTracker.h"

#include "AudioProcessing/Private/QelAudioProcessingMemory.h"

#include <algorithm>

using qel::audioprocessing::AllocateArray;
using qel::audioprocessing::ReleaseArray;

namespace {

constexpr QelFloat32 kAecDelaySmoothing = 0.9f;
constexpr QelFloat32 kAecDelayCoherent = 0.5f;
constexpr QelUint kAecDelayStrong = 24;  // coherent bins above which only neighbours are searched
constexpr QelUint kAecDelayBlocksPerPeriod = 12;

// Coherence of delay j over every bin; answers how many bins exceed 0.5.
QelUint AecDelayCount(QelAudioAecDelayTracker* t, QelUint j) {
  const QelUint entry = (t->historyIndex + j) % kQelAudioAecDelays;
  QelUint count = 0;
  for (QelUint k = 0; k < kQelAudioAecDelayBins; ++k) {
    const QelFloat32 re = t->cross[j][k][0], im = t->cross[j][k][1];
    t->coherence[j][k] = (re * re + im * im) / (t->farPowers[entry][k] * t->nearPower[k] + 1e-10f);
    if (t->coherence[j][k] > kAecDelayCoherent) ++count;
  }
  t->counts[j][t->period] = count;
  return count;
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
  for (QelUint j = t->searchStart; j < t->searchEnd; ++j) {
    const QelUint e = (c + j) % kQelAudioAecDelays;
    for (QelUint k = 0; k < kQelAudioAecDelayBins; ++k) {
      const QelUint bin = kQelAudioAecDelayFirstBin + k;
      const QelFloat32 dr = near[bin], di = near[imaginaryOffset + bin];
      const QelFloat32 xr = t->farSpectra[e][k][0], xi = t->farSpectra[e][k][1];
      // D conj(X)
      t->cross[j][k][0] = kAecDelaySmoothing * t->cross[j][k][0] + 0.1f * (dr * xr + di * xi);
      t->cross[j][k][1] = kAecDelaySmoothing * t->cross[j][k][1] + 0.1f * (di * xr - dr * xi);
    }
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
