// The echo canceller object of the capture pipeline: switches, levels, the
// far-end queue with its drift compensation, and near-end processing.
#include "AudioProcessing/QelAudioAec.h"

#include "AudioProcessing/Private/QelAudioAecCore.h"
#include "AudioProcessing/Private/QelAudioProcessingLog.h"
#include "AudioProcessing/Private/QelAudioProcessingMemory.h"

#include <algorithm>
#include <cmath>

using qel::audioprocessing::AllocateArray;
using qel::audioprocessing::Clear;
using qel::audioprocessing::ReleaseArray;

namespace {

#define AEC_LOG(level, ...) QEL_AP_LOG(level, QEL_AUDIOLOG_Aec, __VA_ARGS__)

constexpr QelInt kAecStartBlocks = 5;
constexpr QelUint64 kAecDriftWarmUp = 5000;
constexpr QelUint64 kAecDriftSettled = 10000;

void AecStore(QelInt* value, QelInt v) { __atomic_store_n(value, v, __ATOMIC_RELEASE); }

// A NaN or infinity would stay in the filters and the smoothed spectra.
bool AecFinite(const QelAudioSegment* segment) {
  const auto finite = [](const QelFloat32* values, QelUint count) {
    return std::all_of(values, values + count, [](QelFloat32 v) { return std::isfinite(v); });
  };
  return finite(segment->inputBuffer, segment->fftLength) && finite(segment->inputSpectrum, segment->fftLength) &&
         finite(segment->spectrum, segment->fftLength);
}

bool AecSegmentFits(const QelAudioAec* aec, const QelAudioSegment* segment) {
  return segment->dualInput && segment->fftLength == aec->core->n && AecFinite(segment);
}

void AecWriteFarend(QelAudioAecCore* core, const QelFloat32* input, const QelFloat32* spectrum) {
  qel::MutexLock lock(&core->lock);
  if (QelAudioAecFarendBufferGetFree(&core->farend) == 0) {
    const QelInt moved = QelAudioAecFarendBufferMoveReadPosition(&core->farend, 1);
    if (moved != 1) AEC_LOG(QEL_LOGLEVEL_Warning, "plan to move 1 block, actually move %d block", moved);
  }
  QelAudioAecFarendBufferWrite(&core->farend, input, spectrum);
}

void AecTrackClockDrift(QelAudioAec* aec, QelUint farBlocks, QelUint nearBlocks) {
  aec->historyPosition = (aec->historyPosition + 1) % kQelAudioAecDriftHistory;
  aec->farSum += farBlocks;
  aec->farSum -= aec->farHistory[aec->historyPosition];
  aec->nearSum += nearBlocks;
  aec->nearSum -= aec->nearHistory[aec->historyPosition];
  aec->farHistory[aec->historyPosition] = farBlocks;
  aec->nearHistory[aec->historyPosition] = nearBlocks;
  const bool warm = aec->nearBlocks >= kAecDriftWarmUp;
  if (warm && aec->nearSum > 0) {
    const QelFloat32 c = aec->nearBlocks >= kAecDriftSettled ? 0.9996f : 0.998f;
    const QelFloat32 near = static_cast<QelFloat32>(aec->nearSum);
    aec->drift = (near - static_cast<QelFloat32>(aec->farSum)) / near * (1.0f - c) + aec->drift * c;
    if (std::fabs(aec->drift) < 1e-8f) aec->drift = aec->drift < 0.0f ? -1e-8f : 1e-8f;
    aec->driftInterval = static_cast<QelInt64>(1.0f / aec->drift);
    if (std::llabs(aec->stepInterval - aec->driftInterval) > static_cast<QelInt64>(kQelAudioAecDriftHistory)) {
      aec->stepInterval = aec->driftInterval;
    }
  }
  ++aec->blocksSinceCorrection;
  if (QelAudioAecDelayTrackerGetSkewTrend(aec->core->tracker) == 0) {
    AecStore(&aec->correction, 0);
  } else if (warm && aec->stepInterval != 0 && aec->blocksSinceCorrection >= std::llabs(aec->stepInterval)) {
    aec->blocksSinceCorrection = 0;
    AecStore(&aec->correction, aec->driftInterval < 0 ? -1 : 1);
  }
}

// Answers whether the block was processed (its spectrum is the cleaned one).
bool AecGatedProcessing(QelAudioAecCore* core, QelAudioSegment* segment, QelInt* result) {
  *result = 0;
  if (core->started) {
    *result = AecProcessBlock(core, segment);
    return true;
  }
  qel::MutexLock lock(&core->lock);
  const QelInt stored = QelAudioAecFarendBufferGetStored(&core->farend);
  if (stored >= kAecStartBlocks) {
    core->started = true;
    QelAudioAecFarendBufferMoveReadPosition(&core->farend, stored - kAecStartBlocks);
  }
  return false;
}

}  // namespace

QelAudioAec* QelAudioAecConstruct(QelAudioAec* aec, QelUint inputRate, QelUint /*inputChannels*/,
                                  QelUint /*outputRate*/, QelUint /*outputChannels*/, QelAllocator* allocator) {
  if (aec == nullptr) return nullptr;
  Clear(aec);
  if (inputRate != 16000 && inputRate != 32000) {
    AEC_LOG(QEL_LOGLEVEL_Error, "unsupported sampling rate: %u", inputRate);
    return nullptr;
  }
  aec->allocator = allocator;
  aec->sampleRate = inputRate;
  aec->level = 1.0f / 3.0f;
  aec->core = AecCoreCreate(inputRate, allocator);
  aec->farHistory = AllocateArray<QelUint>(allocator, kQelAudioAecDriftHistory);
  aec->nearHistory = AllocateArray<QelUint>(allocator, kQelAudioAecDriftHistory);
  if (!aec->core || !aec->farHistory || !aec->nearHistory || QelMutexConstruct(&aec->lock) == nullptr) {
    AecCoreDestroy(aec->core);
    ReleaseArray(allocator, aec->farHistory, kQelAudioAecDriftHistory);
    ReleaseArray(allocator, aec->nearHistory, kQelAudioAecDriftHistory);
    Clear(aec);
    return nullptr;
  }
  QelAudioAecReset(aec);
  return aec;
}

void QelAudioAecDestruct(QelAudioAec* aec) {
  if (aec == nullptr || aec->core == nullptr) return;
  {
    qel::MutexLock lock(&aec->lock);
    AecCoreDestroy(aec->core);
    aec->core = nullptr;
    ReleaseArray(aec->allocator, aec->farHistory, kQelAudioAecDriftHistory);
    ReleaseArray(aec->allocator, aec->nearHistory, kQelAudioAecDriftHistory);
  }
  QelMutexDestruct(&aec->lock);
  Clear(aec);
}

void QelAudioAecReset(QelAudioAec* aec) {
  if (aec == nullptr) return;
  qel::MutexLock lock(&aec->lock);
  aec->nearBlocks = 0;
  AecStore(&aec->farBlocksSinceNear, 0);
  std::fill_n(aec->farHistory, kQelAudioAecDriftHistory, 0u);
  std::fill_n(aec->nearHistory, kQelAudioAecDriftHistory, 0u);
  aec->historyPosition = 0;
  aec->farSum = aec->nearSum = 0;
  aec->drift = 0.0f;
  aec->driftInterval = aec->stepInterval = 0;
  aec->blocksSinceCorrection = 0;
  AecStore(&aec->correction, 0);
  AecCoreReset(aec->core);
}

QelBool QelAudioAecAddFarend(QelAudioAec* aec, QelAudioSegment* segment) {
  if (aec == nullptr || !__atomic_load_n(&aec->enabled, __ATOMIC_ACQUIRE)) return true;
  if (!AecSegmentFits(aec, segment)) {
    AEC_LOG(QEL_LOGLEVEL_Warning, "far-end segment not usable, dropped.");
    return true;
  }
  __atomic_add_fetch(&aec->farBlocksSinceNear, 1, __ATOMIC_ACQ_REL);
  QelAudioAecCore* core = aec->core;
  const bool speech = segment->speech;
  QelInt dropOne = -1;
  if (!speech &&
      __atomic_compare_exchange_n(&aec->correction, &dropOne, 0, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
    return true;
  }
  QelFloat32 input[kQelAecMaxSplit], spectrum[kQelAecMaxSplit];
  AecToSplit(core, segment->inputSpectrum, 32768.0f, input);
  AecToSplit(core, segment->spectrum, 32768.0f, spectrum);
  AecWriteFarend(core, input, spectrum);
  QelInt repeatOne = 1;
  if (!speech &&
      __atomic_compare_exchange_n(&aec->correction, &repeatOne, 0, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
    AecWriteFarend(core, input, spectrum);
  }
  return true;
}

QelBool QelAudioAecProcessNearend(QelAudioAec* aec, QelAudioSegment* segment) {
  if (aec == nullptr) return true;
  QelAudioAecCore* core = aec->core;
  const bool enabled = __atomic_load_n(&aec->enabled, __ATOMIC_ACQUIRE);
  if (!enabled && !core->nsEnabled) return true;
  if (!AecSegmentFits(aec, segment)) {
    AEC_LOG(QEL_LOGLEVEL_Warning, "near-end segment not usable, left as it is.");
    return true;
  }
  if (enabled) {
    const QelInt far = __atomic_exchange_n(&aec->farBlocksSinceNear, 0, __ATOMIC_ACQ_REL);
    AecTrackClockDrift(aec, static_cast<QelUint>(far), 1);
    QelInt result = 0;
    const bool processed = AecGatedProcessing(core, segment, &result);
    if (processed) {
      AecToPacked(core, core->e, 1.0f / 32768.0f, segment->spectrum);
      if (segment->speech && result == -1) segment->speech = false;
    }
    ++aec->nearBlocks;
  } else {
    AecProcessNoiseOnly(core, segment);
    AecToPacked(core, core->e, 1.0f / 32768.0f, segment->spectrum);
    ++aec->nearBlocks;
  }
  return true;
}

void QelAudioAecEnable(QelAudioAec* aec) {
  if (aec == nullptr) return;
  qel::MutexLock lock(&aec->lock);
  __atomic_store_n(&aec->enabled, true, __ATOMIC_RELEASE);
}

void QelAudioAecDisable(QelAudioAec* aec) {
  if (aec == nullptr) return;
  qel::MutexLock lock(&aec->lock);
  __atomic_store_n(&aec->enabled, false, __ATOMIC_RELEASE);
}

QelBool QelAudioAecIsEnabled(QelAudioAec* aec) {
  if (aec == nullptr) return false;
  qel::MutexLock lock(&aec->lock);
  return aec->enabled;
}

void QelAudioAecEnableNs(QelAudioAec* aec) {
  if (aec == nullptr) return;
  qel::MutexLock lock(&aec->lock);
  aec->core->nsEnabled = true;
}

void QelAudioAecDisableNs(QelAudioAec* aec) {
  if (aec == nullptr) return;
  qel::MutexLock lock(&aec->lock);
  aec->core->nsEnabled = false;
}

QelBool QelAudioAecIsNsEnabled(QelAudioAec* aec) {
  if (aec == nullptr) return false;
  qel::MutexLock lock(&aec->lock);
  return aec->core->nsEnabled;
}

void QelAudioAecSetLevel(QelAudioAec* aec, QelFloat32 level) {
  if (aec == nullptr || !(level >= 0.0f && level <= 1.0f)) return;
  qel::MutexLock lock(&aec->lock);
  aec->level = level;
  aec->core->level = level;
  AEC_LOG(QEL_LOGLEVEL_Info, "aec level set to: %.2f", static_cast<double>(level));
}

QelFloat32 QelAudioAecGetLevel(QelAudioAec* aec) {
  if (aec == nullptr) return -1.0f;
  qel::MutexLock lock(&aec->lock);
  return aec->level;
}

void QelAudioAecSetNsLevel(QelAudioAec* aec, QelFloat32 level) {
  if (aec == nullptr) return;
  qel::MutexLock lock(&aec->lock);
  aec->core->nsLevel = level;
  AEC_LOG(QEL_LOGLEVEL_Info, "aec ns level set to: %.2f", static_cast<double>(level));
}

QelFloat32 QelAudioAecGetNsLevel(QelAudioAec* aec) {
  if (aec == nullptr) return 0.0f;
  qel::MutexLock lock(&aec->lock);
  return aec->core->nsLevel;
}
