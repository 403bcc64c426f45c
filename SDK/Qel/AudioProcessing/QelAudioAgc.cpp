#include "AudioProcessing/QelAudioAgc.h"

#include "AudioProcessing/Private/QelAudioProcessingLog.h"
#include "AudioProcessing/Private/QelAudioProcessingMemory.h"

#include <algorithm>
#include <cmath>
#include <iterator>

using qel::audioprocessing::AllocateArray;
using qel::audioprocessing::Clear;
using qel::audioprocessing::ReleaseArray;

namespace {

#define AGC_LOG(level, ...) QEL_AP_LOG(level, QEL_AUDIOLOG_OldAgc, __VA_ARGS__)

struct AgcWeighting {
  QelUint rate;
  QelFloat32 a1, a2, gain;
};

// Second-order high-pass sections with a double zero at DC.
constexpr AgcWeighting kAgcWeightings[] = {
    {16000, -1.8837f, 0.8465f, 0.9201f},
    {24000, -1.889f, 0.8949f, 0.946f},
    {32000, -1.9167f, 0.9201f, 0.9592f},
    {48000, -1.9445f, 0.946f, 0.9726f},
};

constexpr QelUint kAgcWindowMs[kQelAudioAgcLevelWindows] = {1000, 5000, 30000};

void AgcRelease(QelAudioAgc* agc) {
  if (agc->levelWindows != nullptr) {
    for (QelUint j = 0; j < kQelAudioAgcLevelWindows; ++j) {
      if (agc->levelWindows[j].ring != nullptr) QelAudioSlidingWindowDestruct(&agc->levelWindows[j]);
    }
  }
  if (agc->speechValues.ring != nullptr) QelAudioSlidingWindowDestruct(&agc->speechValues);
  if (agc->weighting.states != nullptr) QelAudioIirFilterDestruct(&agc->weighting);
  ReleaseArray(agc->allocator, agc->levelWindows, kQelAudioAgcLevelWindows);
  ReleaseArray(agc->allocator, agc->levels, kQelAudioAgcLevelWindows);
  ReleaseArray(agc->allocator, agc->work, agc->blockLength);
}

}  // namespace

QelAudioAgc* QelAudioAgcConstruct(QelAudioAgc* agc, QelUint sampleRate, QelUint blockMs, QelAllocator* allocator) {
  Clear(agc);
  const AgcWeighting* weighting = std::find_if(std::begin(kAgcWeightings), std::end(kAgcWeightings),
                                               [&](const AgcWeighting& w) { return w.rate == sampleRate; });
  if (weighting == std::end(kAgcWeightings)) {
    AGC_LOG(QEL_LOGLEVEL_Error, "unsupported sampling rate: %u", sampleRate);
    return nullptr;
  }
  if (blockMs == 0) return nullptr;
  agc->allocator = allocator;
  agc->sampleRate = sampleRate;
  agc->blockMs = blockMs;
  agc->targetLevel = 0.09765625f;
  agc->enabled = true;
  agc->blockLength = sampleRate * blockMs / 1000;
  agc->levelWindows = AllocateArray<QelAudioSlidingWindow>(allocator, kQelAudioAgcLevelWindows);
  agc->levels = AllocateArray<QelFloat32>(allocator, kQelAudioAgcLevelWindows);
  agc->work = AllocateArray<QelFloat32>(allocator, agc->blockLength);
  bool built = agc->levelWindows && agc->levels && agc->work;
  for (QelUint j = 0; built && j < kQelAudioAgcLevelWindows; ++j) {
    built = QelAudioSlidingWindowConstruct(&agc->levelWindows[j], kAgcWindowMs[j] / blockMs, allocator) != nullptr;
  }
  built = built && QelAudioSlidingWindowConstruct(&agc->speechValues, 600000 / blockMs, allocator) != nullptr;
  built = built && QelAudioIirFilterConstruct(&agc->weighting, 1, 1, allocator) != nullptr;
  if (!built) {
    AgcRelease(agc);
    Clear(agc);
    return nullptr;
  }
  const QelFloat32 table[6] = {1.0f, -2.0f, 1.0f, 1.0f, weighting->a1, weighting->a2};
  QelAudioIirFilterSetCoefficients(&agc->weighting, weighting->gain, table);
  QelAudioAgcReset(agc);
  return agc;
}

void QelAudioAgcDestruct(QelAudioAgc* agc) {
  AgcRelease(agc);
  Clear(agc);
}

QelBool QelAudioAgcReset(QelAudioAgc* agc) {
  QelAudioSlidingWindowReset(&agc->speechValues);
  for (QelUint j = 0; j < kQelAudioAgcLevelWindows; ++j) QelAudioSlidingWindowReset(&agc->levelWindows[j]);
  QelAudioIirFilterReset(&agc->weighting);
  agc->weightingEnabled = true;
  agc->gain = 1.0f;
  return true;
}

QelBool QelAudioAgcEnable(QelAudioAgc* agc, QelBool enable) {
  if (enable == agc->enabled) return true;
  agc->enabled = enable;
  if (enable) QelAudioAgcReset(agc);
  return true;
}

QelBool QelAudioAgcIsEnabled(const QelAudioAgc* agc, QelBool* enabled) {
  *enabled = agc->enabled;
  return true;
}

QelBool QelAudioAgcSetTarget(QelAudioAgc* agc, QelFloat32 target) {
  if (!(target > 0.0f && target <= 1.0f)) return false;
  agc->targetLevel = target;
  return true;
}

QelFloat32 QelAudioAgcGetTarget(const QelAudioAgc* agc) { return agc->targetLevel; }

QelBool QelAudioAgcAdjustVolume(QelAudioAgc* agc, QelFloat32* samples, QelUint count, QelBool speech,
                                QelFloat32 speechValue) {
  if (!agc->enabled) return true;
  if (count != agc->blockLength) {
    AGC_LOG(QEL_LOGLEVEL_Error, "input number of samples should be %u", agc->blockLength);
    return false;
  }
  QelFloat32 peak = 0.0f;
  for (QelUint i = 0; i < count; ++i) peak = std::max(peak, std::fabs(samples[i]));
  if (!std::isfinite(peak) || !std::isfinite(speechValue)) {
    AGC_LOG(QEL_LOGLEVEL_Warning, "samples are not finite, block left as it is.");
    return false;
  }
  std::copy(samples, samples + count, agc->work);
  if (agc->weightingEnabled) QelAudioIirFilterProcess(&agc->weighting, agc->work, count);

  if (speech) {
    if (speechValue > QelAudioSlidingWindowGetMaximum(&agc->speechValues)) {
      QelAudioSlidingWindowReset(&agc->speechValues);
      for (QelUint j = 0; j < kQelAudioAgcLevelWindows; ++j) QelAudioSlidingWindowReset(&agc->levelWindows[j]);
    }
    QelAudioSlidingWindowInsert(&agc->speechValues, speechValue, nullptr);
    if (speechValue >= QelAudioSlidingWindowGetMean(&agc->speechValues)) {
      const QelFloat32 limit = peak > 1.0f ? peak * peak : 1.0f;
      QelFloat32 meanSquare = 0.0f;
      for (QelUint i = 0; i < count; ++i) meanSquare += agc->work[i] * agc->work[i];
      meanSquare /= static_cast<QelFloat32>(count);
      if (!(meanSquare <= 2 * limit)) {
        AGC_LOG(QEL_LOGLEVEL_Warning, "fsos filter is blowing up, not using it.");
        QelAudioIirFilterReset(&agc->weighting);
        agc->weightingEnabled = false;
      } else {
        for (QelUint j = 0; j < kQelAudioAgcLevelWindows; ++j) {
          QelAudioSlidingWindowInsert(&agc->levelWindows[j], meanSquare, nullptr);
          agc->levels[j] = std::sqrt(QelAudioSlidingWindowGetMean(&agc->levelWindows[j]));
        }
        QelUint chosen = kQelAudioAgcLevelWindows - 1;
        while (chosen > 0 &&
               (agc->levels[0] > 4 * agc->levels[chosen] || 0.25f * agc->levels[chosen] > agc->levels[0])) {
          --chosen;
        }
        const QelFloat32 target = agc->targetLevel / agc->levels[chosen];
        agc->gain = std::max(0.9f * agc->gain, std::min(target, 1.03f * agc->gain));
        agc->gain = std::min(agc->gain, 8.0f);
        agc->noiseGainMultiplier = 0.0f;
      }
    }
  } else {
    if (agc->noiseGainMultiplier == 0.0f) {
      agc->noiseGainMultiplier = static_cast<QelFloat32>(
          std::pow(1.0 / std::max(agc->gain, 1.0f), static_cast<double>(agc->blockMs) / 1000.0));
      AGC_LOG(QEL_LOGLEVEL_Debug, "noise gain multiplier is now: %.8f", static_cast<double>(agc->noiseGainMultiplier));
    }
    if (agc->noiseGainMultiplier < 1.0f) agc->gain = std::max(agc->gain * agc->noiseGainMultiplier, 1.0f);
  }
  if (peak > 0.0f) agc->gain = std::min(agc->gain, 0.9f / peak);
  for (QelUint i = 0; i < count; ++i) samples[i] *= agc->gain;
  return true;
}
