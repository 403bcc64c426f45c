// How many 4 ms blocks the echo in the capture lags the far end, by
// magnitude-squared coherence of the near-end spectrum with each of 130 past
// far-end spectra over bins 2 .. 46 (250 Hz to 5.75 kHz). The delay moves
// only when a candidate wins clearly in the current block and in the last
// block of the three previous 48 ms periods; a delay that keeps creeping one
// way is reported as clock skew.
#pragma once

#include "Os/QelAllocator.h"
#include "Types/QelTypes.h"

constexpr QelUint kQelAudioAecDelays = 130;
constexpr QelUint kQelAudioAecDelayBins = 45;
constexpr QelUint kQelAudioAecDelayFirstBin = 2;
constexpr QelUint kQelAudioAecDelayPeriods = 4;

struct QelAudioAecDelayTracker {
  QelAllocator* allocator;
  QelUint searchStart;
  QelUint searchEnd;
  QelFloat32 farSpectra[kQelAudioAecDelays][kQelAudioAecDelayBins][2];
  QelFloat32 farPowers[kQelAudioAecDelays][kQelAudioAecDelayBins];
  QelFloat32 nearPower[kQelAudioAecDelayBins];
  QelFloat32 cross[kQelAudioAecDelays][kQelAudioAecDelayBins][2];
  QelFloat32 coherence[kQelAudioAecDelays][kQelAudioAecDelayBins];
  QelUint historyIndex;  // c: the newest far-end block
  QelUint counts[kQelAudioAecDelays][kQelAudioAecDelayPeriods];
  QelUint period;  // f
  QelUint blockInPeriod;
  QelUint delay;  // t
  QelInt skewTrend;
  QelInt stepTrend;
  QelUint bestCount;
  QelUint differenceThreshold;
  QelUint minimumDifferenceThreshold;
};

// The record comes from the allocator.
QelAudioAecDelayTracker* QelAudioAecDelayTrackerCreate(QelAllocator* allocator);
void QelAudioAecDelayTrackerDestroy(QelAudioAecDelayTracker* tracker);
void QelAudioAecDelayTrackerReset(QelAudioAecDelayTracker* tracker);
// One near-end block: near spectrum D and the newest far-end spectrum X in
// split layout (imaginary parts from `imaginaryOffset`). Answers the skew
// indication: 0, or plus or minus half the search end.
QelInt QelAudioAecDelayTrackerUpdate(QelAudioAecDelayTracker* tracker, const QelFloat32* near, const QelFloat32* far,
                                     QelUint imaginaryOffset, QelBool speech);
QelUint QelAudioAecDelayTrackerGetDelay(const QelAudioAecDelayTracker* tracker);
QelInt QelAudioAecDelayTrackerGetSkewTrend(const QelAudioAecDelayTracker* tracker);
