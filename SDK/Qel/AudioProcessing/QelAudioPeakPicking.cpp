#include "AudioProcessing/QelAudioPeakPicking.h"

#include "AudioProcessing/Private/QelAudioProcessingMemory.h"

#include <algorithm>

using qel::audioprocessing::AllocateArray;
using qel::audioprocessing::Clear;
using qel::audioprocessing::ReleaseArray;

namespace {

// How far `value` lies beyond `extreme` in the tracked direction, negated
// into "moved away" when it lies on the other side.
QelFloat32 PeakPickingDeparture(QelInt mode, QelFloat32 extreme, QelFloat32 value) {
  return mode == QEL_AUDIOEXTREME_Maximum ? extreme - value : value - extreme;
}

bool PeakPickingMoreExtreme(QelInt mode, QelFloat32 value, QelFloat32 extreme) {
  return mode == QEL_AUDIOEXTREME_Maximum ? value > extreme : value < extreme;
}

}  // namespace

void QelAudioPeakTrackerInit(QelAudioPeakTracker* tracker, QelInt mode, QelFloat32 threshold) {
  Clear(tracker);
  tracker->first = true;
  tracker->threshold = threshold;
  tracker->mode = mode;
}

void QelAudioPeakTrackerProcess(QelAudioPeakTracker* tracker, QelFloat32 value, QelBool* event, QelUint* distance) {
  *event = false;
  if (tracker->first) {
    tracker->first = false;
    tracker->extreme = value;
    tracker->counter = 0;
    tracker->extremeIndex = 0;
    return;
  }
  ++tracker->counter;
  if (PeakPickingMoreExtreme(tracker->mode, value, tracker->extreme)) {
    tracker->extreme = value;
    tracker->extremeIndex = tracker->counter;
  } else if (PeakPickingDeparture(tracker->mode, tracker->extreme, value) >= tracker->threshold) {
    *event = true;
    *distance = tracker->counter - tracker->extremeIndex;
  }
}

QelAudioExtremaPicker* QelAudioExtremaPickerConstruct(QelAudioExtremaPicker* picker, QelUint historyLength,
                                                      QelFloat32 threshold, QelAllocator* allocator) {
  Clear(picker);
  picker->history = AllocateArray<QelFloat32>(allocator, historyLength);
  if (picker->history == nullptr) return nullptr;
  picker->allocator = allocator;
  picker->historyLength = historyLength;
  picker->threshold = threshold;
  QelAudioExtremaPickerReset(picker);
  return picker;
}

void QelAudioExtremaPickerDestruct(QelAudioExtremaPicker* picker) {
  ReleaseArray(picker->allocator, picker->history, picker->historyLength);
  Clear(picker);
}

void QelAudioExtremaPickerReset(QelAudioExtremaPicker* picker) {
  std::fill(picker->history, picker->history + picker->historyLength, 0.0f);
  picker->writePosition = 0;
  picker->reportedIndex = 0;
  picker->first = true;
  picker->tracking = false;
  picker->samples = 0;
}

void QelAudioExtremaPickerProcess(QelAudioExtremaPicker* picker, QelFloat32 value, QelBool* event, QelBool* isMaximum,
                                  QelUint* distance) {
  *event = false;
  const QelUint now = picker->samples++;
  picker->history[picker->writePosition] = value;
  picker->writePosition = (picker->writePosition + 1) % picker->historyLength;
  if (picker->first) {
    picker->first = false;
    picker->runningMinimum = picker->runningMaximum = value;
    picker->runningMinimumIndex = picker->runningMaximumIndex = now;
    return;
  }
  if (!picker->tracking) {
    if (value > picker->runningMaximum) {
      picker->runningMaximum = value;
      picker->runningMaximumIndex = now;
    }
    if (value < picker->runningMinimum) {
      picker->runningMinimum = value;
      picker->runningMinimumIndex = now;
    }
    if (picker->runningMaximum - picker->runningMinimum < picker->threshold) return;
    picker->tracking = true;
    const bool maximumFirst = picker->runningMaximumIndex < picker->runningMinimumIndex;
    picker->direction = maximumFirst ? QEL_AUDIOEXTREME_Maximum : QEL_AUDIOEXTREME_Minimum;
    picker->candidate = maximumFirst ? picker->runningMaximum : picker->runningMinimum;
    picker->candidateIndex = maximumFirst ? picker->runningMaximumIndex : picker->runningMinimumIndex;
  }
  if (PeakPickingMoreExtreme(picker->direction, value, picker->candidate)) {
    picker->candidate = value;
    picker->candidateIndex = now;
  }
  if (PeakPickingDeparture(picker->direction, picker->candidate, value) < picker->threshold) return;
  *event = true;
  *isMaximum = picker->direction == QEL_AUDIOEXTREME_Maximum;
  *distance = now - picker->candidateIndex;
  picker->reportedIndex = picker->candidateIndex;
  // The next extreme lies somewhere after the reported one: take the most
  // extreme value passed since, as far back as the history reaches.
  picker->direction = *isMaximum ? QEL_AUDIOEXTREME_Minimum : QEL_AUDIOEXTREME_Maximum;
  const QelUint span = std::min(now - picker->reportedIndex, picker->historyLength);
  picker->candidate = value;
  picker->candidateIndex = now;
  for (QelUint back = 1; back < span; ++back) {
    const QelUint slot = (picker->writePosition + 2 * picker->historyLength - 1 - back) % picker->historyLength;
    if (PeakPickingMoreExtreme(picker->direction, picker->history[slot], picker->candidate)) {
      picker->candidate = picker->history[slot];
      picker->candidateIndex = now - back;
    }
  }
}
