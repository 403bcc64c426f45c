#include "Audio/QelAudioResampler.h"

#include "Audio/Private/QelAudioFilter.h"
#include "Audio/Private/QelAudioLog.h"
#include "Os/QelIntegerMath.h"

#include <cstring>

using namespace qel::audio;

namespace {

#define RESAMPLER_LOG(level, ...) QEL_AUDIO_LOG(level, QEL_AUDIOLOG_Interpolator, __VA_ARGS__)

QelSizeT BankBytes(QelUint phases) { return static_cast<QelSizeT>(phases) * kMaxPhaseTaps * sizeof(QelFloat32); }
QelSizeT CountBytes(QelUint phases) { return static_cast<QelSizeT>(phases) * sizeof(QelUint); }
constexpr QelSizeT kHistoryBytes = kHistoryLength * sizeof(QelFloat32);

void Free(QelAudioResampler* resampler) {
  QelAllocator* allocator = resampler->allocator;
  const QelUint phases = resampler->numberOfPhases;
  if (resampler->history != nullptr) QelAllocatorDeallocate(allocator, resampler->history, kHistoryBytes);
  if (resampler->bank != nullptr) QelAllocatorDeallocate(allocator, resampler->bank, BankBytes(phases));
  if (resampler->leftCounts != nullptr) QelAllocatorDeallocate(allocator, resampler->leftCounts, CountBytes(phases));
  if (resampler->rightCounts != nullptr) QelAllocatorDeallocate(allocator, resampler->rightCounts, CountBytes(phases));
}

// Every phase at once, in the order the pulls meet them.
void BuildPhases(QelAudioResampler* resampler, QelUint64 step) {
  QelInt64 tracker = resampler->outputStep;
  for (QelUint phase = 0; phase < resampler->numberOfPhases; ++phase) {
    while (tracker > resampler->outputStep) tracker -= resampler->outputStep;
    const QelUint64 offset = PhaseOffset(static_cast<QelUint64>(resampler->outputStep - tracker),
                                         static_cast<QelUint64>(resampler->outputStep), step);
    BuildPhase(offset, step, resampler->bank + static_cast<QelSizeT>(phase) * kMaxPhaseTaps,
               &resampler->leftCounts[phase], &resampler->rightCounts[phase]);
    tracker += resampler->inputStep;
  }
}

void Reset(QelAudioResampler* resampler) {
  resampler->tracker = resampler->outputStep;
  resampler->writeIndex = 0;
  std::memset(resampler->history, 0, kHistoryBytes);
  resampler->readIndex = (kHistoryLength - resampler->delay % kHistoryLength) % kHistoryLength;
  resampler->currentPhase = 0;
  resampler->readyToPull = true;
}

}  // namespace

QelAudioResampler* QelAudioResamplerConstruct(QelAudioResampler* resampler, QelUint inputRate, QelUint outputRate,
                                              QelAllocator* allocator) {
  if (inputRate == 0 || outputRate == 0) return nullptr;
  // Below 1:8 the wings would outgrow a coefficient set.
  if (static_cast<QelUint64>(outputRate) * kMaxDownsampling < inputRate) {
    RESAMPLER_LOG(QEL_LOGLEVEL_Error, "QelAudioResampler doesn't support downsampling ratios more than %u.",
                  kMaxDownsampling);
    return nullptr;
  }
  const QelUint64 divisor = QelGreatestCommonDivisor(inputRate, outputRate);
  const QelUint64 phases = outputRate / divisor;  // least common multiple / input rate
  if (phases > kMaxPhases) {
    RESAMPLER_LOG(QEL_LOGLEVEL_Error,
                  "least common multiple of input and output number of samples divided by the input number of "
                  "samples can't exceed %u.",
                  static_cast<QelUint>(phases));
    return nullptr;
  }
  resampler->allocator = allocator;
  resampler->inputRate = inputRate;
  resampler->outputRate = outputRate;
  resampler->inputStep = static_cast<QelInt64>(inputRate / divisor);
  resampler->outputStep = static_cast<QelInt64>(outputRate / divisor);
  const FilterRatio ratio =
      GetFilterRatio(static_cast<QelUint64>(resampler->inputStep), static_cast<QelUint64>(resampler->outputStep));
  resampler->h = ratio.h;
  resampler->outputScale = static_cast<QelFloat32>(ratio.h) / 65536.0f;
  resampler->delay = ratio.delay;
  resampler->numberOfPhases = static_cast<QelUint>(phases);
  resampler->history = static_cast<QelFloat32*>(QelAllocatorAllocate(allocator, kHistoryBytes));
  resampler->bank = static_cast<QelFloat32*>(QelAllocatorAllocate(allocator, BankBytes(resampler->numberOfPhases)));
  resampler->leftCounts = static_cast<QelUint*>(QelAllocatorAllocate(allocator, CountBytes(resampler->numberOfPhases)));
  resampler->rightCounts =
      static_cast<QelUint*>(QelAllocatorAllocate(allocator, CountBytes(resampler->numberOfPhases)));
  if (resampler->history == nullptr || resampler->bank == nullptr || resampler->leftCounts == nullptr ||
      resampler->rightCounts == nullptr) {
    Free(resampler);
    return nullptr;
  }
  BuildPhases(resampler, ratio.step);
  Reset(resampler);
  return resampler;
}

void QelAudioResamplerDestruct(QelAudioResampler* resampler) { Free(resampler); }

QelBool QelAudioResamplerPushData(QelAudioResampler* resampler, QelFloat32 sample, QelBool* readyToPull) {
  if (resampler->readyToPull) {
    RESAMPLER_LOG(QEL_LOGLEVEL_Debug, "You need to pull data from the resampler before pushing.");
    return false;
  }
  if (resampler->tracker <= resampler->outputStep) {
    RESAMPLER_LOG(QEL_LOGLEVEL_Debug,
                  "tracker can't be less then or equal to output rate when you're pulling, something went wrong.");
    return false;
  }
  resampler->history[resampler->writeIndex] = sample;
  if (resampler->inputStep != resampler->outputStep) {
    resampler->writeIndex = (resampler->writeIndex + 1) % kHistoryLength;
    resampler->readIndex = (resampler->readIndex + 1) % kHistoryLength;
  }
  resampler->tracker -= resampler->outputStep;
  resampler->readyToPull = resampler->tracker <= resampler->outputStep;
  *readyToPull = resampler->readyToPull;
  return true;
}

QelBool QelAudioResamplerPullData(QelAudioResampler* resampler, QelFloat32* sample, QelBool* readyToPull) {
  if (!resampler->readyToPull) {
    RESAMPLER_LOG(QEL_LOGLEVEL_Debug, "You need to push data to the resampler before pulling.");
    return false;
  }
  if (resampler->tracker > resampler->outputStep) {
    RESAMPLER_LOG(QEL_LOGLEVEL_Debug,
                  "tracker can't be greater then output rate when you're pulling, something went wrong.");
    return false;
  }
  if (resampler->inputStep == resampler->outputStep) {
    *sample = resampler->history[resampler->writeIndex];
  } else {
    const QelUint phase = resampler->currentPhase;
    const QelUint left = resampler->leftCounts[phase];
    const QelUint taps = left + resampler->rightCounts[phase];
    const QelUint start = (resampler->readIndex + kHistoryLength - (left - 1)) % kHistoryLength;
    const QelFloat32* set = resampler->bank + static_cast<QelSizeT>(phase) * kMaxPhaseTaps;
    *sample = ApplyToRing(resampler->history, start, set, taps) * resampler->outputScale;
    resampler->currentPhase = (phase + 1) % resampler->numberOfPhases;
  }
  resampler->tracker += resampler->inputStep;
  resampler->readyToPull = resampler->tracker <= resampler->outputStep;
  *readyToPull = resampler->readyToPull;
  return true;
}

QelBool QelAudioResamplerIsReadyToPull(const QelAudioResampler* resampler) { return resampler->readyToPull; }
