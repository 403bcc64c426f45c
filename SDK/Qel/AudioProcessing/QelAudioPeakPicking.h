// Peaks confirmed by hysteresis: a value counts as an extreme once the signal
// has moved away from it by at least a threshold.
#pragma once

#include "AudioProcessing/QelAudioExtremes.h"
#include "Os/QelAllocator.h"
#include "Types/QelTypes.h"

// One kind of extreme (QelAudioExtremeMode); after the first confirmation
// it keeps firing while the signal stays beyond the threshold.
struct QelAudioPeakTracker {
  QelBool first;
  QelFloat32 extreme;
  QelUint counter;
  QelUint extremeIndex;
  QelFloat32 threshold;
  QelInt mode;
};

void QelAudioPeakTrackerInit(QelAudioPeakTracker* tracker, QelInt mode, QelFloat32 threshold);
void QelAudioPeakTrackerProcess(QelAudioPeakTracker* tracker, QelFloat32 value, QelBool* event, QelUint* distance);

// Alternating maxima and minima. The history of the last M values lets the
// next extreme be found among values already passed when one is reported.
struct QelAudioExtremaPicker {
  QelAllocator* allocator;
  QelFloat32 threshold;
  QelFloat32* history;
  QelUint historyLength;  // M
  QelUint writePosition;
  QelUint reportedIndex;  // sample index of the last reported extreme
  QelBool first;
  QelBool tracking;
  QelUint samples;  // samples seen since the reset
  QelFloat32 runningMinimum;
  QelUint runningMinimumIndex;
  QelFloat32 runningMaximum;
  QelUint runningMaximumIndex;
  QelInt direction;  // QelAudioExtremeMode being tracked
  QelFloat32 candidate;
  QelUint candidateIndex;
};

QelAudioExtremaPicker* QelAudioExtremaPickerConstruct(QelAudioExtremaPicker* picker, QelUint historyLength,
                                                      QelFloat32 threshold, QelAllocator* allocator);
void QelAudioExtremaPickerDestruct(QelAudioExtremaPicker* picker);
void QelAudioExtremaPickerReset(QelAudioExtremaPicker* picker);
// On an event: whether the extreme was a maximum and how many samples ago it
// lay (0 = this sample).
void QelAudioExtremaPickerProcess(QelAudioExtremaPicker* picker, QelFloat32 value, QelBool* event, QelBool* isMaximum,
                                  QelUint* distance);
