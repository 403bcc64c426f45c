#include "AudioProcessing/QelAudioNonStationaryNoiseDetector.h"

#include "Audio/QelAudioVector.h"
#include "AudioProcessing/Private/QelAudioProcessingLog.h"
#include "AudioProcessing/Private/QelAudioProcessingMemory.h"
#include "AudioProcessing/QelAudioVectorOperations.h"

#include <algorithm>
#include <cmath>

using qel::audioprocessing::AllocateArray;
using qel::audioprocessing::Clear;
using qel::audioprocessing::ReleaseArray;

namespace {

#define NSND_LOG(level, ...) QEL_AP_LOG(level, QEL_AUDIOLOG_NoiseSuppression, __VA_ARGS__)

constexpr QelFloat32 kNsndHysteresisDb = 40.0f;
constexpr QelUint kNsndLowestPitchHz = 50;
constexpr QelFloat32 kNsndVoiced = 0.1f;
// Silence gives a finite level rather than minus infinity, which the extreme
// tracking could not compare.
constexpr QelFloat32 kNsndLevelFloor = 1e-10f;

void NsndRelease(QelAudioNonStationaryNoiseDetector* d) {
  QelAllocator* allocator = d->allocator;
  ReleaseArray(allocator, d->levels, d->historyLength);
  ReleaseArray(allocator, d->periodicities, d->historyLength);
  ReleaseArray(allocator, d->speechFlags, d->historyLength);
  ReleaseArray(allocator, d->timeBuffer, d->fftLength);
  ReleaseArray(allocator, d->spectrum, d->fftLength);
  if (d->extrema.history != nullptr) QelAudioExtremaPickerDestruct(&d->extrema);
  if (d->smallest.values != nullptr) QelAudioSortedExtremesDestruct(&d->smallest);
  if (d->periodicity.signal != nullptr) QelAudioPeriodicityDetectorDestruct(&d->periodicity);
  if (d->rfft.length != 0) QelAudioRFFTDestruct(&d->rfft);
}

void NsndShiftIn(QelAudioNonStationaryNoiseDetector* d, const QelFloat32* samples) {
  QelAudioShiftLeftFl32(d->timeBuffer, d->advanceSamples, d->frameSamples);
  std::copy(samples, samples + d->advanceSamples, d->timeBuffer + (d->frameSamples - d->advanceSamples));
}

QelFloat32 NsndPeriodicity(QelAudioNonStationaryNoiseDetector* d, QelBool speech) {
  QelAudioPeriodicityDetectorProcess(&d->periodicity, d->timeBuffer + (d->frameSamples - d->advanceSamples), speech,
                                     d->advanceSamples);
  return QelAudioPeriodicityDetectorGetMinimum(&d->periodicity);
}

QelFloat32 NsndLevel(QelFloat32 bandPower) { return 10.0f * std::log10(std::max(bandPower, kNsndLevelFloor)); }

}  // namespace

QelAudioNonStationaryNoiseDetector* QelAudioNonStationaryNoiseDetectorConstruct(
    QelAudioNonStationaryNoiseDetector* detector, QelUint windowMs, QelUint sampleRate, QelUint frameMs,
    QelUint advanceMs, QelUint lowHz, QelUint highHz, QelAllocator* allocator) {
  Clear(detector);
  if (advanceMs == 0 || frameMs % advanceMs != 0) {
    NSND_LOG(QEL_LOGLEVEL_Error, "framelength should be an integer multiple of advance.");
    return nullptr;
  }
  detector->allocator = allocator;
  detector->historyLength = windowMs / advanceMs + 1;
  detector->frameSamples = sampleRate * frameMs / 1000;
  detector->advanceSamples = sampleRate * advanceMs / 1000;
  detector->fftLength = kQelAudioRFFTMinLength;
  while (detector->fftLength < detector->frameSamples) detector->fftLength *= 2;
  detector->firstBin = static_cast<QelUint>(static_cast<QelUint64>(lowHz) * detector->fftLength / sampleRate);
  detector->endBin = static_cast<QelUint>(static_cast<QelUint64>(highHz) * detector->fftLength / sampleRate);
  detector->collectedLimit = 250 / advanceMs;
  detector->holdLength = sampleRate / (4 * std::max(detector->advanceSamples, 1u));
  detector->holdThreshold = sampleRate / (10 * std::max(detector->advanceSamples, 1u));
  bool built = detector->advanceSamples > 0 && detector->endBin <= detector->fftLength / 2 + 1 &&
               detector->firstBin < detector->endBin;
  if (built) {
    detector->levels = AllocateArray<QelFloat32>(allocator, detector->historyLength);
    detector->periodicities = AllocateArray<QelFloat32>(allocator, detector->historyLength);
    detector->speechFlags = AllocateArray<QelUint8>(allocator, detector->historyLength);
    detector->timeBuffer = AllocateArray<QelFloat32>(allocator, detector->fftLength);
    detector->spectrum = AllocateArray<QelFloat32>(allocator, detector->fftLength);
    built = detector->levels && detector->periodicities && detector->speechFlags && detector->timeBuffer &&
            detector->spectrum;
  }
  built = built && QelAudioExtremaPickerConstruct(&detector->extrema, detector->historyLength, kNsndHysteresisDb,
                                                  allocator) != nullptr;
  built = built && QelAudioSortedExtremesConstruct(&detector->smallest, std::max(20 / advanceMs, 1u),
                                                   QEL_AUDIOSORTED_Smallest, allocator) != nullptr;
  built = built &&
          QelAudioPeriodicityDetectorConstruct(&detector->periodicity, sampleRate, kNsndLowestPitchHz,
                                               detector->frameSamples, detector->advanceSamples, allocator) != nullptr;
  built = built && QelAudioRFFTConstruct(&detector->rfft, detector->fftLength, allocator) != nullptr;
  if (!built) {
    NsndRelease(detector);
    Clear(detector);
    return nullptr;
  }
  detector->enabled = true;
  QelAudioNonStationaryNoiseDetectorReset(detector);
  return detector;
}

void QelAudioNonStationaryNoiseDetectorDestruct(QelAudioNonStationaryNoiseDetector* detector) {
  NsndRelease(detector);
  Clear(detector);
}

void QelAudioNonStationaryNoiseDetectorEnable(QelAudioNonStationaryNoiseDetector* detector) {
  if (detector->enabled) return;
  detector->enabled = true;
  QelAudioNonStationaryNoiseDetectorReset(detector);
}

void QelAudioNonStationaryNoiseDetectorDisable(QelAudioNonStationaryNoiseDetector* detector) {
  detector->enabled = false;
}

QelBool QelAudioNonStationaryNoiseDetectorIsEnabled(const QelAudioNonStationaryNoiseDetector* detector) {
  return detector->enabled;
}

void QelAudioNonStationaryNoiseDetectorReset(QelAudioNonStationaryNoiseDetector* detector) {
  detector->decision = false;
  detector->hold = 0;
  detector->frames = 0;
  detector->framesSinceExtremum = 0;
  detector->position = 0;
  detector->positionAfterExtremum = 0;
  detector->firstHop = true;
  detector->lastPeriodicity = detector->lastDecisionValue = 1.0f;
  std::fill(detector->timeBuffer, detector->timeBuffer + detector->fftLength, 0.0f);
  QelAudioExtremaPickerReset(&detector->extrema);
  QelAudioSortedExtremesReset(&detector->smallest);
  QelAudioPeriodicityDetectorReset(&detector->periodicity);
}

QelBool QelAudioNonStationaryNoiseDetectorProcessSegment(QelAudioNonStationaryNoiseDetector* detector,
                                                         const QelAudioSegment* segment, QelBool* decision) {
  if (!detector->enabled) {
    *decision = false;
    return true;
  }
  if (segment->frameLength != detector->frameSamples || segment->bins < detector->endBin) return false;
  NsndShiftIn(detector, segment->historyBuffer);
  QelFloat32 band = 0.0f;
  for (QelUint k = detector->firstBin; k < detector->endBin; ++k) band += segment->power[k];
  const QelFloat32 periodicity = NsndPeriodicity(detector, segment->secondSpeech);
  return QelAudioNonStationaryNoiseDetectorInsertData(detector, NsndLevel(band), periodicity, segment->secondSpeech,
                                                      decision);
}

QelBool QelAudioNonStationaryNoiseDetectorProcessSamples(QelAudioNonStationaryNoiseDetector* detector,
                                                         const QelFloat32* samples, QelUint count, QelBool speech,
                                                         QelFloat32 /*extra*/, QelBool* decision) {
  if (!detector->enabled) {
    *decision = false;
    return true;
  }
  if (count != detector->advanceSamples) return false;
  NsndShiftIn(detector, samples);
  QelAudioRFFTForwardTransform(&detector->rfft, detector->timeBuffer, detector->fftLength, detector->spectrum);
  const QelFloat32* x = detector->spectrum;
  const QelUint n = detector->fftLength;
  QelFloat32 band = 0.0f;
  for (QelUint k = detector->firstBin; k < detector->endBin; ++k) {
    if (k == 0) {
      band += x[0] * x[0];
    } else if (k == n / 2) {
      band += x[n - 1] * x[n - 1];
    } else {
      band += x[2 * k - 1] * x[2 * k - 1] + x[2 * k] * x[2 * k];
    }
  }
  const QelFloat32 periodicity = NsndPeriodicity(detector, speech);
  return QelAudioNonStationaryNoiseDetectorInsertData(detector, NsndLevel(band), periodicity, speech, decision);
}

QelBool QelAudioNonStationaryNoiseDetectorInsertData(QelAudioNonStationaryNoiseDetector* d, QelFloat32 level,
                                                     QelFloat32 periodicity, QelBool speech, QelBool* decision) {
  const QelUint h = d->historyLength;
  if (!std::isfinite(level)) level = NsndLevel(0.0f);
  if (d->firstHop) {
    d->firstHop = false;
  } else {
    ++d->frames;
  }
  d->levels[d->position] = level;
  d->periodicities[d->position] = periodicity;
  d->speechFlags[d->position] = speech ? 1 : 0;

  QelBool event = false, isMaximum = false;
  QelUint distance = 0;
  QelAudioExtremaPickerProcess(&d->extrema, level, &event, &isMaximum, &distance);
  if (event) {
    const QelUint extremum = (d->position + h - distance % h) % h;
    d->framesSinceExtremum = 0;
    d->collected = 0;
    d->lastPeriodicity = d->lastDecisionValue = 1.0f;
    QelAudioSortedExtremesReset(&d->smallest);
    for (QelUint i = extremum; i != d->position; i = (i + 1) % h) {
      if (!d->speechFlags[i]) continue;
      QelAudioSortedExtremesInsert(&d->smallest, d->periodicities[i]);
      d->lastPeriodicity = d->periodicities[i];
      ++d->collected;
    }
    d->positionAfterExtremum = (extremum + 1) % h;
  } else {
    ++d->framesSinceExtremum;
  }
  if (speech) {
    if (++d->collected > d->collectedLimit) {
      QelAudioSortedExtremesReset(&d->smallest);
      d->collected = 1;
    }
    QelAudioSortedExtremesInsert(&d->smallest, periodicity);
  }
  if (d->collected > 0) {
    QelFloat32 mean = 0.0f;
    QelAudioVectorMean(d->smallest.values, &mean, std::min({d->collected, d->smallest.count, 5u}));
    const bool falling = periodicity < d->lastPeriodicity && periodicity < d->lastDecisionValue;
    const QelFloat32 value = falling ? periodicity : mean;
    d->lastDecisionValue = value;
    d->lastPeriodicity = periodicity;
    if (value <= kNsndVoiced) {
      d->decision = false;
      if (d->collected > d->holdThreshold) d->hold = d->holdLength;
    } else {
      d->decision = true;
    }
  }
  if (d->framesSinceExtremum == h - 1) {
    *decision = false;
    QelAudioNonStationaryNoiseDetectorReset(d);
    NSND_LOG(QEL_LOGLEVEL_Warning, "NonStationary Noise Detector: too many frames since last extrema.");
    return true;
  }
  d->position = (d->position + 1) % h;
  if (periodicity < kNsndVoiced) d->decision = false;
  *decision = d->decision;
  if (d->decision && d->hold > 0) {
    *decision = false;
    --d->hold;
  }
  return true;
}
