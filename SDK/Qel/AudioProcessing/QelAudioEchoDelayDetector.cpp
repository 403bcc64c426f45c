#include "AudioProcessing/QelAudioEchoDelayDetector.h"

#include "AudioProcessing/Private/QelAudioProcessingLog.h"
#include "AudioProcessing/Private/QelAudioProcessingMemory.h"

#include <algorithm>
#include <bit>

using qel::audioprocessing::AllocateArray;
using qel::audioprocessing::Clear;
using qel::audioprocessing::ReleaseArray;

namespace {

#define EDD_LOG(level, ...) QEL_AP_LOG(level, QEL_AUDIOLOG_EchoDelayDetector, __VA_ARGS__)
#define EDD_CHAIN_LOG(level, ...) QEL_AP_LOG(level, QEL_AUDIOLOG_VoiceProcessing, __VA_ARGS__)

// Above this much accumulated drift the end of every further drift is
// reported; the scores keep their history, since gaps in the reference are
// common and starting over would throw away seconds of learning.
constexpr QelUint kEchoDelayDriftLimit = 8;

QelSizeT EchoDelayScoreCells(const QelAudioEchoDelayDetector* detector) {
  return static_cast<QelSizeT>(detector->delays) * detector->historyLength;
}

void EchoDelayRelease(QelAudioEchoDelayDetector* detector) {
  QelAllocator* allocator = detector->allocator;
  ReleaseArray(allocator, detector->nearHistory, detector->historyLength);
  ReleaseArray(allocator, detector->farHistory, detector->farHistoryLength);
  ReleaseArray(allocator, detector->scores, detector->delays);
  ReleaseArray(allocator, detector->scoreHistory, EchoDelayScoreCells(detector));
  if (detector->farActivity.ring != nullptr) QelAudioSlidingWindowDestruct(&detector->farActivity);
}

bool QelAudioEchoDelayDetectorAllocateMemory(QelAudioEchoDelayDetector* detector) {
  QelAllocator* allocator = detector->allocator;
  detector->nearHistory = AllocateArray<QelUint>(allocator, detector->historyLength);
  detector->farHistory = AllocateArray<QelUint>(allocator, detector->farHistoryLength);
  detector->scores = AllocateArray<QelFloat32>(allocator, detector->delays);
  detector->scoreHistory = AllocateArray<QelFloat32>(allocator, EchoDelayScoreCells(detector));
  if (detector->nearHistory && detector->farHistory && detector->scores && detector->scoreHistory) return true;
  EDD_LOG(QEL_LOGLEVEL_Error, "problems allocating memory.\n");
  return false;
}

void EchoDelayPush(QelUint* history, QelUint length, QelUint pattern) {
  std::copy(history + 1, history + length, history);
  history[length - 1] = pattern;
}

QelUint EchoDelayPattern(const QelFloat32* power, const QelFloat32* noise, QelFloat32 factor, QelUint bands) {
  QelUint pattern = 0;
  for (QelUint b = 0; b < bands; ++b) {
    if (power[b] > factor * noise[b]) pattern |= QelUint{1} << b;
  }
  return pattern;
}

}  // namespace

QelAudioPowerAccumulator* QelAudioPowerAccumulatorConstruct(QelAudioPowerAccumulator* accumulator, QelUint bandCount,
                                                            QelUint binsPerBand, QelAllocator* allocator) {
  Clear(accumulator);
  accumulator->bandCount = bandCount;
  accumulator->binsPerBand = binsPerBand;
  accumulator->firstBin = 1;
  accumulator->allocator = allocator;
  accumulator->bands = AllocateArray<QelFloat32>(allocator, bandCount);
  if (accumulator->bands == nullptr) {
    QEL_AP_LOG(QEL_LOGLEVEL_Error, QEL_AUDIOLOG_VoiceProcessing, "problem with memory allocation.\n");
    Clear(accumulator);
    return nullptr;
  }
  return accumulator;
}

void QelAudioPowerAccumulatorDestruct(QelAudioPowerAccumulator* accumulator) {
  ReleaseArray(accumulator->allocator, accumulator->bands, accumulator->bandCount);
  Clear(accumulator);
}

const QelFloat32* QelAudioPowerAccumulatorCalculateBins(QelAudioPowerAccumulator* accumulator, const QelFloat32* power,
                                                        QelUint count) {
  const QelUint n = accumulator->binsPerBand;
  if (count < accumulator->bandCount * n + accumulator->firstBin) {
    QEL_AP_LOG(QEL_LOGLEVEL_Error, QEL_AUDIOLOG_VoiceProcessing, "input power array not sufficiently long enough.\n");
    return nullptr;
  }
  for (QelUint b = 0; b < accumulator->bandCount; ++b) {
    QelFloat32 sum = 0.0f;
    for (QelUint k = 0; k < n; ++k) sum += power[accumulator->firstBin + b * n + k];
    accumulator->bands[b] = sum;
  }
  return accumulator->bands;
}

QelAudioEchoDelayDetector* QelAudioEchoDelayDetectorConstruct(QelAudioEchoDelayDetector* detector,
                                                              QelUint historyLength, QelUint delays, QelUint bandCount,
                                                              QelAllocator* allocator) {
  Clear(detector);
  if (bandCount > kQelAudioEchoDelayMaxBands) {
    EDD_LOG(QEL_LOGLEVEL_Error, "max num bins can be 32.\n");
    return nullptr;
  }
  if (historyLength == 0 || delays == 0 || bandCount == 0) return nullptr;
  detector->historyLength = historyLength;
  detector->farHistoryLength = historyLength + delays;
  detector->delays = delays;
  detector->bandCount = bandCount;
  detector->allocator = allocator;
  if (!QelAudioEchoDelayDetectorAllocateMemory(detector)) {
    EDD_LOG(QEL_LOGLEVEL_Error, "can't allocate memory for time delay detector.\n");
    EchoDelayRelease(detector);
    Clear(detector);
    return nullptr;
  }
  if (QelAudioSlidingWindowConstruct(&detector->farActivity, detector->farHistoryLength, allocator) == nullptr) {
    EchoDelayRelease(detector);
    Clear(detector);
    return nullptr;
  }
  QelAudioEchoDelayDetectorReset(detector);
  return detector;
}

void QelAudioEchoDelayDetectorDestruct(QelAudioEchoDelayDetector* detector) {
  EchoDelayRelease(detector);
  Clear(detector);
}

QelBool QelAudioEchoDelayDetectorReset(QelAudioEchoDelayDetector* detector) {
  std::fill(detector->nearHistory, detector->nearHistory + detector->historyLength, 0u);
  std::fill(detector->farHistory, detector->farHistory + detector->farHistoryLength, ~QelUint{0});
  QelAudioSlidingWindowReset(&detector->farActivity);
  std::fill(detector->scores, detector->scores + detector->delays, 0.0f);
  std::fill(detector->scoreHistory, detector->scoreHistory + EchoDelayScoreCells(detector), 0.0f);
  detector->scorePosition = 0;
  detector->farActivityPeak = 0.0f;
  detector->delay = 0;
  detector->farPresent = false;
  detector->drifting = false;
  detector->initial = true;
  detector->driftLength = 0;
  detector->accumulatedDrift = 0;
  return true;
}

QelBool QelAudioEchoDelayDetectorSoftReset(QelAudioEchoDelayDetector* detector) {
  const QelUint delay = detector->delay;
  const QelFloat32 peak = detector->farActivityPeak;
  QelAudioEchoDelayDetectorReset(detector);
  detector->delay = delay;
  detector->farActivityPeak = 0.2f * peak;
  return true;
}

QelBool QelAudioEchoDelayDetectorInsertBins(QelAudioEchoDelayDetector* detector, const QelFloat32* nearPower,
                                            const QelFloat32* nearNoise, const QelFloat32* farPower,
                                            const QelFloat32* farNoise, QelUint count) {
  const QelUint bands = detector->bandCount;
  if (count != bands) {
    EDD_LOG(QEL_LOGLEVEL_Warning, "wrong number of input bins.\n");
    return false;
  }
  detector->farPresent = farPower != nullptr && farNoise != nullptr;
  const QelUint mask = bands == 32 ? ~QelUint{0} : (QelUint{1} << bands) - 1;
  const QelUint nearPattern = EchoDelayPattern(nearPower, nearNoise, 4.0f, bands);
  const QelUint farPattern = detector->farPresent ? EchoDelayPattern(farPower, farNoise, 16.0f, bands) : 0;
  EchoDelayPush(detector->nearHistory, detector->historyLength, nearPattern);
  EchoDelayPush(detector->farHistory, detector->farHistoryLength, farPattern);
  QelAudioSlidingWindowInsert(&detector->farActivity, static_cast<QelFloat32>(std::popcount(farPattern)), nullptr);
  const QelUint activity = static_cast<QelUint>(QelAudioSlidingWindowGetSum(&detector->farActivity));

  const QelUint lastFar = detector->farHistoryLength - 1;
  for (QelUint d = 0; d < detector->delays; ++d) {
    QelFloat32* history = detector->scoreHistory + static_cast<QelSizeT>(d) * detector->historyLength;
    const QelUint far = detector->farHistory[lastFar - d];
    const QelFloat32 score = 16.0f * static_cast<QelFloat32>(std::popcount(nearPattern & far & mask)) +
                             static_cast<QelFloat32>(std::popcount(~nearPattern & ~far & mask));
    detector->scores[d] += score - history[detector->scorePosition];
    history[detector->scorePosition] = score;
  }
  detector->scorePosition = (detector->scorePosition + 1) % detector->historyLength;

  if (!detector->farPresent) {
    ++detector->driftLength;
    if (!detector->drifting) {
      EDD_CHAIN_LOG(QEL_LOGLEVEL_Warning, "drift started.");
      detector->drifting = true;
    }
    return true;
  }
  if (detector->drifting) {
    EDD_CHAIN_LOG(QEL_LOGLEVEL_Warning, "drift length %u frames ended.", detector->driftLength);
    detector->accumulatedDrift += detector->driftLength;
    detector->drifting = false;
    detector->driftLength = 0;
    if (detector->accumulatedDrift > kEchoDelayDriftLimit) {
      EDD_LOG(QEL_LOGLEVEL_Warning, "reset detector for large drifting.");
    }
  }
  const QelFloat32 far = static_cast<QelFloat32>(activity);
  detector->farActivityPeak = std::max(detector->farActivityPeak, far) * 0.9999f;
  if (detector->initial && detector->farActivityPeak > 1000.0f) detector->initial = false;
  if (!(far > 0.5f * detector->farActivityPeak)) return true;
  const QelFloat32* best = std::max_element(detector->scores, detector->scores + detector->delays);
  if ((detector->initial || *best > 1.2f * detector->scores[detector->delay]) && far >= detector->farActivityPeak) {
    detector->delay = static_cast<QelUint>(best - detector->scores);
    return true;
  }
  const QelUint from = detector->delay >= 3 ? detector->delay - 3 : 0;
  const QelUint to = std::min(detector->delay + 3, detector->delays - 1);
  QelUint chosen = detector->delay;
  for (QelUint d = from; d <= to; ++d) {
    if (detector->scores[d] > detector->scores[chosen]) chosen = d;
  }
  detector->delay = chosen;
  return true;
}

QelUint QelAudioEchoDelayDetectorGetDelay(const QelAudioEchoDelayDetector* detector) { return detector->delay; }
