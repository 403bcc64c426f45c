// The echo canceller's band noise estimate and its noise-only suppressor.
#include "AudioProcessing/Private/QelAudioAecCore.h"
#include "AudioProcessing/Private/QelAudioProcessingLog.h"
#include "AudioProcessing/Private/QelAudioProcessingMemory.h"

#include <algorithm>
#include <cmath>
#include <iterator>

using qel::audioprocessing::AllocateArray;
using qel::audioprocessing::ReleaseArray;

namespace {

#define AEC_NOISE_LOG(level, ...) QEL_AP_LOG(level, QEL_AUDIOLOG_Aec, __VA_ARGS__)

constexpr QelUint kAecNoiseSettle = 50;
constexpr QelFloat32 kAecNoiseLevelConstant = 39.3333f;

QelFloat32 AecNoiseBandSum(const QelAudioAecNoise& noise, QelUint j, const QelFloat32* values) {
  QelFloat32 sum = 0.0f;
  for (QelUint k = noise.bandStart[j]; k < noise.bandEnd[j]; ++k) sum += values[k];
  return sum;
}

bool AecNoiseCorrupted(QelFloat32 v) { return !(v >= 0.0f); }

}  // namespace

bool AecNoiseAllocate(QelAudioAecCore* core) {
  QelAudioAecNoise& noise = core->noise;
  noise.powerRing = AllocateArray<QelFloat32>(core->allocator, kQelAecAveraged * core->k);
  noise.averaged = AllocateArray<QelFloat32>(core->allocator, kQelAecAveraged * core->k);
  noise.binGains = AllocateArray<QelFloat32>(core->allocator, core->k);
  // Two-bin bands from bin 1 (the first one bin wide) up to 64, then
  // four-bin bands up to 128.
  noise.bandCount = core->rate == 16000 ? 32 : 48;
  for (QelUint j = 0; j < noise.bandCount; ++j) {
    noise.bandStart[j] = j == 0 ? 1 : j < 32 ? 2 * j : 64 + 4 * (j - 32);
    noise.bandEnd[j] = j < 32 ? 2 * j + 2 : 64 + 4 * (j - 31);
    noise.centre[j] = static_cast<QelUint>(static_cast<QelFloat32>(noise.bandStart[j] + noise.bandEnd[j]) * 0.5f);
    noise.inverseWidth[j] = 1.0f / static_cast<QelFloat32>(noise.bandEnd[j] - noise.bandStart[j]);
  }
  for (QelUint j = 0; j + 1 < noise.bandCount; ++j) {
    noise.inverseSpacing[j] = 1.0f / static_cast<QelFloat32>(noise.centre[j + 1] - noise.centre[j]);
  }
  return noise.powerRing && noise.averaged && noise.binGains;
}

void AecNoiseRelease(QelAudioAecCore* core) {
  ReleaseArray(core->allocator, core->noise.powerRing, kQelAecAveraged * core->k);
  ReleaseArray(core->allocator, core->noise.averaged, kQelAecAveraged * core->k);
  ReleaseArray(core->allocator, core->noise.binGains, core->k);
}

void AecNoiseReset(QelAudioAecCore* core) {
  QelAudioAecNoise& noise = core->noise;
  std::fill_n(noise.powerRing, kQelAecAveraged * core->k, 0.0f);
  std::fill_n(noise.averaged, kQelAecAveraged * core->k, 0.0f);
  std::fill_n(noise.binGains, core->k, 0.0f);
  noise.counter = 0;
  noise.blocks = 0;
  std::fill_n(noise.bandPower, kQelAecMaxBands, 0.1f);
  std::fill_n(noise.bandNoise, kQelAecMaxBands, 0.1f);
  std::fill_n(noise.bandGain, kQelAecMaxBands, 1.0f);
  noise.attenuation = -12.0f;
  noise.gainFloor = std::pow(10.0f, -0.6f);
  noise.gainScale = std::pow(10.0f, 6.0f * -12.0f / ((kAecNoiseLevelConstant - 6.0f) * 20.0f));
  noise.exponent = 0.48f;
  noise.firstBlock = true;
}

// AecAveragePowerSpectrum, then AecUpdateNoiseEstimate.
void AecUpdateNoise(QelAudioAecCore* core, const QelFloat32* power) {
  QelAudioAecNoise& noise = core->noise;
  const QelUint k = core->k;
  ++noise.counter;
  const QelUint slot = noise.counter % kQelAecAveraged;
  std::copy_n(power, k, noise.powerRing + slot * k);
  QelFloat32* averaged = noise.averaged + slot * k;
  for (QelUint bin = 0; bin < k; ++bin) {
    if (noise.counter < 6) {
      averaged[bin] = power[bin];
      continue;
    }
    QelFloat32 sum = 0.0f;
    for (QelUint r = 0; r < kQelAecAveraged; ++r) sum += noise.powerRing[r * k + bin];
    averaged[bin] = sum / kQelAecAveraged;
  }
  const bool recentSpeech =
      std::any_of(std::begin(core->speechHistory), std::end(core->speechHistory), [](QelInt f) { return f != 0; });
  for (QelUint j = 0; j < noise.bandCount; ++j) {
    const QelFloat32 b = AecNoiseBandSum(noise, j, averaged) * noise.inverseWidth[j];
    QelFloat32& n = noise.bandNoise[j];
    if (noise.blocks < kAecNoiseSettle) {
      if (b < n) {
        n = 0.5f * n + 0.5f * b;
      } else if (!recentSpeech) {
        n = 0.9f * n + 0.1f * b;
      }
    } else if (b < n) {
      n = 0.95f * n + 0.05f * b;
    } else if (!recentSpeech) {
      n = std::min(0.98f * n + 0.02f * b, 1.02f * n);
    }
    n = std::max(n, 0.1f);
  }
  noise.blocks = std::min(noise.blocks + 1, kAecNoiseSettle);
}

void NsGainInterpolate(QelAudioAecCore* core, const QelFloat32* bandGains, QelFloat32* binGains) {
  const QelAudioAecNoise& noise = core->noise;
  const QelUint bands = noise.bandCount;
  for (QelUint bin = noise.bandStart[0]; bin < noise.centre[0]; ++bin) binGains[bin] = bandGains[0];
  for (QelUint j = 0; j + 1 < bands; ++j) {
    for (QelUint bin = noise.centre[j]; bin < noise.centre[j + 1]; ++bin) {
      const QelFloat32 f = static_cast<QelFloat32>(bin - noise.centre[j]) * noise.inverseSpacing[j];
      binGains[bin] = (1.0f - f) * bandGains[j] + f * bandGains[j + 1];
      if (AecNoiseCorrupted(f) || AecNoiseCorrupted(bandGains[j]) || AecNoiseCorrupted(binGains[bin])) {
        AEC_NOISE_LOG(QEL_LOGLEVEL_Warning,
                      "one or more of gain (%f), band magnitude (%f) or interpolated magnitude (%f) is corrupted.",
                      static_cast<double>(f), static_cast<double>(bandGains[j]), static_cast<double>(binGains[bin]));
      }
    }
  }
  for (QelUint bin = noise.centre[bands - 1]; bin < noise.bandEnd[bands - 1]; ++bin) {
    binGains[bin] = bandGains[bands - 1];
    if (AecNoiseCorrupted(bandGains[bands - 1])) {
      AEC_NOISE_LOG(QEL_LOGLEVEL_Warning, "one or more of band magnitude (%f) or interpolatedMag (%f) is corrupted.",
                    static_cast<double>(bandGains[bands - 1]), static_cast<double>(binGains[bin]));
    }
  }
}

void AecSuppressNoise(QelAudioAecCore* core, QelFloat32* e) {
  QelAudioAecNoise& noise = core->noise;
  const QelUint k = core->k;
  const QelFloat32 level = core->nsLevel;
  const QelFloat32 target = (level >= 0.0f && level <= 1.0f) ? 28.0f - 12.0f * level : 22.0f;
  for (QelUint bin = 0; bin < k; ++bin) core->work[bin] = e[bin] * e[bin] + e[k + bin] * e[k + bin];
  for (QelUint j = 0; j < noise.bandCount; ++j) {
    noise.bandPower[j] = std::max(
        0.55f * AecNoiseBandSum(noise, j, core->work) * noise.inverseWidth[j] + 0.45f * noise.bandPower[j], 0.1f);
  }
  if (noise.firstBlock) {
    for (QelUint j = 0; j < noise.bandCount; ++j) noise.bandNoise[j] = std::max(65536.0f, noise.bandPower[j]);
    noise.firstBlock = false;
  }
  QelFloat32 total = 0.0f;
  for (QelUint j = 0; j < noise.bandCount; ++j) {
    total += noise.bandNoise[j] * static_cast<QelFloat32>(noise.bandEnd[j] - noise.bandStart[j]);
  }
  const QelFloat32 g0 = std::sqrt(4096.0f / total);
  for (QelUint j = 0; j < noise.bandCount; ++j) {
    const QelFloat32 snrGain = noise.gainScale * std::pow(noise.bandPower[j] / noise.bandNoise[j], noise.exponent);
    noise.bandGain[j] = std::min(1.0f, std::max(1.0f, snrGain) * std::max(g0, noise.gainFloor));
  }
  const QelFloat32 h = 10.0f * std::log10(total + 40.0f) - 21.0f;
  const QelFloat32 l = h >= 40.0f ? target - 43.0f : h >= 25.0f ? target - h : target - 23.0f;
  noise.attenuation = 0.9f * noise.attenuation + 0.1f * std::max(l, -12.0f);
  noise.gainFloor = std::pow(10.0f, noise.attenuation / 20.0f);
  noise.gainScale = std::pow(10.0f, 6.0f * noise.attenuation / ((kAecNoiseLevelConstant - 6.0f) * 20.0f));
  noise.exponent = -0.04f * noise.attenuation;
  NsGainInterpolate(core, noise.bandGain, noise.binGains);
  noise.binGains[0] = 0.0f;
  e[0] = e[k] = 0.0f;
  for (QelUint bin = 1; bin < k; ++bin) {
    e[bin] *= noise.binGains[bin];
    e[k + bin] *= noise.binGains[bin];
  }
}

void AecProcessNoiseOnly(QelAudioAecCore* core, QelAudioSegment* segment) {
  const QelUint l = core->l, k = core->k;
  core->speechHistory[0] = segment->speech ? 1 : 0;
  bool audible = false;
  for (QelUint i = 0; i < l; ++i) {
    const QelFloat32 sample = segment->inputBuffer[l + i] * 32768.0f;
    core->nearTime[l + i] = sample;
    audible = audible || sample != 0.0f;
  }
  AecToSplit(core, segment->spectrum, 32768.0f, core->d);
  std::copy_n(core->nearTime + l, l, core->error1);
  std::copy_n(core->d, core->n + 2, core->e);
  if (audible) {
    for (QelUint bin = 0; bin < k; ++bin) {
      core->nearPower[bin] = core->d[bin] * core->d[bin] + core->d[k + bin] * core->d[k + bin];
    }
    AecUpdateNoise(core, core->nearPower);
    AecSuppressNoise(core, core->e);
  }
  std::copy_n(core->nearTime + l, l, core->nearTime);
  std::copy_n(core->error1 + l, l, core->error1);
  std::copy_backward(core->speechHistory, core->speechHistory + kQelAecSpeechHistory - 1,
                     core->speechHistory + kQelAecSpeechHistory);
}
