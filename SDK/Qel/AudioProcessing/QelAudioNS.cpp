#include "AudioProcessing/QelAudioNS.h"

#include "AudioProcessing/Private/QelAudioProcessingLog.h"
#include "AudioProcessing/Private/QelAudioProcessingMemory.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

using qel::audioprocessing::AllocateArray;
using qel::audioprocessing::Clear;
using qel::audioprocessing::ReleaseArray;

namespace {

struct NsBand {
  QelUint begin, end;
};

// Bands of FFT bins: [2, 4), 31 of 4 bins up to 128, 16 of 8 up to 256, 16 of
// 16 up to 512; a rate uses the first 32, 48 or 64, which end at N / 2.
constexpr std::array<NsBand, 64> kNsBands = [] {
  std::array<NsBand, 64> bands{};
  bands[0] = {2, 4};
  QelUint begin = 4;
  for (QelUint j = 1; j < 64; ++j) {
    const QelUint width = j < 32 ? 4 : j < 48 ? 8 : 16;
    bands[j] = {begin, begin + width};
    begin += width;
  }
  return bands;
}();

constexpr QelUint kNsGeneratorSeed = 3147;
constexpr QelFloat32 kNsLevelConstant = 39.333302f;

QelUint NsBandCount(QelUint rate) {
  switch (rate) {
    case 8000:
    case 11025: return 32;
    case 16000:
    case 22050:
    case 24000: return 48;
    case 32000:
    case 44100:
    case 48000: return 64;
    default: return 0;
  }
}

QelUint NsWidth(const NsBand& band) { return band.end - band.begin; }
QelUint NsCentre(const NsBand& band) { return (band.begin + band.end) / 2; }

QelUint NsGeneratorStep(QelUint a) {
  const QelUint top = (a ^ (a >> 10) ^ (a >> 30) ^ (a >> 31)) & 1u;
  return (a >> 1) | (top << 31);
}

struct NsArray {
  QelFloat32* QelAudioNSSpectral::*member;
  QelUint (*length)(const QelAudioNSSpectral&);
};

QelUint NsTwoL(const QelAudioNSSpectral& s) { return 2 * s.subFrameLength; }
QelUint NsL(const QelAudioNSSpectral& s) { return s.subFrameLength; }
QelUint NsN(const QelAudioNSSpectral& s) { return s.fftLength; }
QelUint NsBins(const QelAudioNSSpectral& s) { return s.half + 1; }
QelUint NsRing(const QelAudioNSSpectral& s) { return kQelAudioNSAveraged * (s.half + 1); }
QelUint NsInput(const QelAudioNSSpectral& s) { return std::max(s.subFrames * s.subFrameLength, 1u); }
QelUint NsBandsOf(const QelAudioNSSpectral& s) { return s.bandCount; }

constexpr NsArray kNsArrays[] = {
    {&QelAudioNSSpectral::window, NsTwoL},       {&QelAudioNSSpectral::input, NsInput},
    {&QelAudioNSSpectral::analysis, NsN},        {&QelAudioNSSpectral::work, NsN},
    {&QelAudioNSSpectral::overlap, NsL},         {&QelAudioNSSpectral::spectrum, NsN},
    {&QelAudioNSSpectral::power, NsBins},        {&QelAudioNSSpectral::averageRing, NsRing},
    {&QelAudioNSSpectral::averaged, NsRing},     {&QelAudioNSSpectral::noise, NsBins},
    {&QelAudioNSSpectral::gains, NsBins},        {&QelAudioNSSpectral::bandPower, NsBandsOf},
    {&QelAudioNSSpectral::bandNoise, NsBandsOf}, {&QelAudioNSSpectral::bandGains, NsBandsOf},
    {&QelAudioNSSpectral::comfort, NsN},         {&QelAudioNSSpectral::comfortPower, NsBins},
};

void NsRelease(QelAudioNSSpectral* s, QelAllocator* allocator) {
  for (const NsArray& array : kNsArrays) ReleaseArray(allocator, s->*array.member, array.length(*s));
  ReleaseArray(allocator, s->generator, NsTwoL(*s));
  if (s->rfft.length != 0) QelAudioRFFTDestruct(&s->rfft);
}

bool NsAllocate(QelAudioNSSpectral* s, QelAllocator* allocator) {
  bool allocated = true;
  for (const NsArray& array : kNsArrays) {
    s->*array.member = AllocateArray<QelFloat32>(allocator, array.length(*s));
    allocated = allocated && s->*array.member != nullptr;
  }
  s->generator = AllocateArray<QelUint>(allocator, NsTwoL(*s));
  return allocated && s->generator != nullptr && QelAudioRFFTConstruct(&s->rfft, s->fftLength, allocator) != nullptr;
}

void NsResetSpectral(QelAudioNSSpectral* s) {
  const QelUint twoL = NsTwoL(*s);
  for (QelUint i = 0; i < twoL; ++i) {
    s->window[i] = static_cast<QelFloat32>(std::sin(M_PI * (i + 0.5) / twoL));
  }
  for (const NsArray& array : kNsArrays) {
    if (array.member != &QelAudioNSSpectral::window) std::fill_n(s->*array.member, array.length(*s), 0.0f);
  }
  s->averageCounter = 0;
  std::fill_n(s->gains, NsBins(*s), 1.0f);
  std::fill_n(s->bandPower, s->bandCount, 1e-6f);
  std::fill_n(s->bandNoise, s->bandCount, 1e-6f);
  std::fill_n(s->bandGains, s->bandCount, 1.0f);
  s->firstBandNoise = true;
  s->generator[0] = kNsGeneratorSeed;
  for (QelUint i = 1; i < twoL; ++i) s->generator[i] = NsGeneratorStep(s->generator[i - 1]);
  std::fill(std::begin(s->speechHistory), std::end(s->speechHistory), false);
  s->attenuation = -12.0f;
  s->minimumGain = std::pow(10.0f, -0.6f);
  s->gainScale = std::pow(10.0f, -0.108f);
  s->gainExponent = 0.48f;
  s->noiseUpdates = 0;
}

void NsPower(const QelFloat32* x, QelUint n, QelFloat32* power) {
  power[0] = x[0] * x[0];
  for (QelUint k = 1; k < n / 2; ++k) power[k] = x[2 * k - 1] * x[2 * k - 1] + x[2 * k] * x[2 * k];
  power[n / 2] = x[n - 1] * x[n - 1];
}

// Band gains to bin gains, linear between band centres; bins 0 and 1 get 0.
void NsInterpolate(const QelAudioNSSpectral* s, const QelFloat32* bandGains, QelFloat32* gains) {
  const QelUint bands = s->bandCount;
  for (QelUint k = kNsBands[0].begin; k < NsCentre(kNsBands[0]); ++k) gains[k] = bandGains[0];
  for (QelUint j = 0; j + 1 < bands; ++j) {
    const QelUint from = NsCentre(kNsBands[j]), to = NsCentre(kNsBands[j + 1]);
    for (QelUint k = from; k < to; ++k) {
      const QelFloat32 t = static_cast<QelFloat32>(k - from) / static_cast<QelFloat32>(to - from);
      gains[k] = (1.0f - t) * bandGains[j] + t * bandGains[j + 1];
    }
  }
  for (QelUint k = NsCentre(kNsBands[bands - 1]); k < kNsBands[bands - 1].end; ++k) gains[k] = bandGains[bands - 1];
  gains[0] = gains[1] = 0.0f;
}

QelFloat32 NsBandMean(const QelFloat32* values, const NsBand& band) {
  QelFloat32 sum = 0.0f;
  for (QelUint k = band.begin; k < band.end; ++k) sum += values[k];
  return sum / static_cast<QelFloat32>(NsWidth(band));
}

void NsAverage(QelAudioNSSpectral* s) {
  const QelUint bins = NsBins(*s);
  ++s->averageCounter;
  const QelUint slot = s->averageCounter % kQelAudioNSAveraged;
  std::copy_n(s->power, bins, s->averageRing + slot * bins);
  QelFloat32* averaged = s->averaged + slot * bins;
  for (QelUint k = 0; k < bins; ++k) {
    if (s->averageCounter < 6) {
      s->work[k] = s->power[k];
      continue;
    }
    QelFloat32 sum = 0.0f;
    for (QelUint r = 0; r < kQelAudioNSAveraged; ++r) sum += s->averageRing[r * bins + k];
    s->work[k] = sum / kQelAudioNSAveraged;
  }
  const QelUint k1 = s->half;
  averaged[0] = s->work[0];
  averaged[k1] = s->work[k1];
  averaged[1] = (s->work[0] + s->work[1] + s->work[2]) / 3.0f;
  averaged[k1 - 1] = (s->work[k1 - 2] + s->work[k1 - 1] + s->work[k1]) / 3.0f;
  for (QelUint k = 2; k + 2 <= k1; ++k) {
    averaged[k] = (s->work[k - 2] + s->work[k - 1] + s->work[k] + s->work[k + 1] + s->work[k + 2]) / 5.0f;
  }
}

void NsComfortNoise(QelAudioNSSpectral* s) {
  const QelUint l = s->subFrameLength, n = s->fftLength;
  std::copy(s->generator + l, s->generator + 2 * l, s->generator);
  for (QelUint i = l; i < 2 * l; ++i) s->generator[i] = NsGeneratorStep(s->generator[i - 1]);
  std::fill_n(s->work, n, 0.0f);
  for (QelUint i = 0; i < 2 * l; ++i) {
    s->work[i] = (static_cast<QelFloat32>(s->generator[i] & 0xffffu) - 32768.0f) * s->window[i];
  }
  QelAudioRFFTForwardTransform(&s->rfft, s->work, n, s->comfort);
  NsPower(s->comfort, n, s->comfortPower);
  for (QelUint j = 0; j < s->bandCount; ++j) {
    s->bandGains[j] = std::sqrt(s->bandNoise[j] / (NsBandMean(s->comfortPower, kNsBands[j]) + 1e-6f)) * s->minimumGain;
  }
  NsInterpolate(s, s->bandGains, s->gains);
  s->comfort[0] = 0.0f;
  for (QelUint k = 1; k < s->half; ++k) {
    s->comfort[2 * k - 1] *= s->gains[k];
    s->comfort[2 * k] *= s->gains[k];
  }
  s->comfort[n - 1] = 0.0f;
}

void NsUpdateNoise(QelAudioNSSpectral* s, const QelFloat32* averaged, bool speechNearby) {
  const bool early = s->noiseUpdates <= 24;
  const auto update = [&](QelFloat32 u, QelFloat32 v) {
    if (early) {
      if (v < u) {
        u = 0.5f * u + 0.5f * v;
      } else if (!speechNearby) {
        u = 0.9f * u + (1.0f - 0.9f) * v;
      }
    } else if (v < u) {
      u = 0.95f * u + (1.0f - 0.95f) * v;
    } else if (!speechNearby) {
      u = std::min(0.98f * u + (1.0f - 0.98f) * v, 1.05f * u);
    }
    return std::max(u, 1e-6f);
  };
  for (QelUint j = 0; j < s->bandCount; ++j) {
    const NsBand& band = kNsBands[j];
    for (QelUint k = band.begin; k < band.end; ++k) s->noise[k] = update(s->noise[k], averaged[k]);
    s->bandNoise[j] = update(s->bandNoise[j], NsBandMean(averaged, band));
  }
  ++s->noiseUpdates;
}

void NsApplyGains(QelAudioNSSpectral* s, QelFloat32 level, const QelFloat32* averaged, bool speechNearby) {
  const QelUint n = s->fftLength, half = s->half, bands = s->bandCount;
  const QelFloat32 target = (level >= 0.0f && level <= 1.0f) ? 22.0f - 12.0f * level : 22.0f;
  for (QelUint j = 0; j < bands; ++j) {
    const NsBand& band = kNsBands[j];
    s->bandPower[j] = std::max(1e-6f, 0.55f * NsBandMean(s->power, band) + 0.45f * s->bandPower[j]);
  }
  if (s->firstBandNoise) {
    for (QelUint j = 0; j < bands; ++j) s->bandNoise[j] = std::max(s->bandPower[j], 16.0f);
    s->firstBandNoise = false;
  }
  QelFloat32 total = 0.0f;
  for (QelUint j = 0; j < bands; ++j) total += s->bandNoise[j] * static_cast<QelFloat32>(NsWidth(kNsBands[j]));
  const QelFloat32 floor = std::max(std::sqrt(1.0f / total), s->minimumGain);
  for (QelUint j = 0; j < bands; ++j) {
    const QelFloat32 snrGain = std::pow(s->bandPower[j] / s->bandNoise[j], s->gainExponent) * s->gainScale;
    s->bandGains[j] = std::min(1.0f, std::max(1.0f, snrGain) * floor);
  }
  const QelFloat32 d = 10.0f * std::log10(total + 40.0f);
  const QelFloat32 attenuation = d >= 40.0f ? target - 43.0f : d >= 25.0f ? target - d : target - 23.0f;
  s->attenuation = 0.9f * s->attenuation + 0.1f * attenuation;
  s->minimumGain = std::pow(10.0f, s->attenuation / 20.0f);
  s->gainScale = std::pow(10.0f, 6.0f * s->attenuation / ((kNsLevelConstant - 6.0f) * 20.0f));
  s->gainExponent = -0.04f * s->attenuation;
  NsInterpolate(s, s->bandGains, s->gains);

  QelFloat32* x = s->spectrum;
  QelFloat32 noiseTotal = 0.0f, signalTotal = 0.0f;
  x[0] = 0.0f;
  for (QelUint k = 1; k < half; ++k) {
    noiseTotal += s->noise[k];
    signalTotal += s->power[k];
    x[2 * k - 1] *= s->gains[k];
    x[2 * k] *= s->gains[k];
  }
  x[n - 1] = 0.0f;
  const QelFloat32* z = s->comfort;
  if (noiseTotal / (signalTotal + 1e-6f) >= 1.0f) {
    std::copy(z + 1, z + n - 1, x + 1);
  } else {
    for (QelUint k = 1; k < half; ++k) {
      const QelFloat32 xPower = x[2 * k - 1] * x[2 * k - 1] + x[2 * k] * x[2 * k];
      const QelFloat32 zPower = z[2 * k - 1] * z[2 * k - 1] + z[2 * k] * z[2 * k];
      const QelFloat32 alpha =
          zPower > xPower ? std::clamp(std::sqrt(1.0f - xPower / (zPower + 1e-9f)), 0.0f, 1.0f) : 0.0f;
      x[2 * k - 1] += alpha * z[2 * k - 1];
      x[2 * k] += alpha * z[2 * k];
    }
  }
  NsUpdateNoise(s, averaged, speechNearby);
}

void NsUpdateSpeechHistory(QelAudioNSSpectral* s, bool speech) {
  bool* f = s->speechHistory;
  std::copy_backward(f, f + kQelAudioNSSpeechHistory - 1, f + kQelAudioNSSpeechHistory);
  f[0] = speech;
  for (QelUint i = 1; i + 1 < kQelAudioNSSpeechHistory; ++i) {
    if (f[i - 1] && f[i + 1] && !f[i]) f[i] = true;
  }
}

// One sub-frame from `in` (L samples at 16-bit scale) into `out` (L sums,
// not yet limited).
void NsProcessSubFrame(QelAudioNSSpectral* s, QelFloat32 level, const QelFloat32* in, QelFloat32* out) {
  const QelUint l = s->subFrameLength, n = s->fftLength;
  std::copy(s->analysis + l, s->analysis + 2 * l, s->analysis);
  std::copy(in, in + l, s->analysis + l);
  // Only whether the truncated peak is 0 matters: whether any |x| reaches 1.
  const bool audible = std::any_of(s->analysis, s->analysis + 2 * l, [](QelFloat32 v) { return std::fabs(v) >= 1.0f; });
  std::fill_n(s->work, n, 0.0f);
  for (QelUint i = 0; i < 2 * l; ++i) s->work[i] = s->analysis[i] * s->window[i];
  QelAudioRFFTForwardTransform(&s->rfft, s->work, n, s->spectrum);
  NsPower(s->spectrum, n, s->power);
  NsAverage(s);
  const QelFloat32* averaged = s->averaged + (s->averageCounter % kQelAudioNSAveraged) * NsBins(*s);
  NsComfortNoise(s);
  if (audible) {
    const bool nearby = std::any_of(std::begin(s->speechHistory), std::end(s->speechHistory), [](bool f) { return f; });
    NsApplyGains(s, level, averaged, nearby);
  }
  QelAudioRFFTInverseTransform(&s->rfft, s->spectrum, n, s->work);
  for (QelUint m = 0; m < l; ++m) {
    out[m] = s->overlap[m] + s->work[m] * s->window[m];
    s->overlap[m] = s->work[m + l] * s->window[m + l];
  }
}

template <class Sample, class Store>
void NsProcess(QelAudioNS* ns, const Sample* samples, const QelInt* speechFlags, Sample* output, QelFloat32 inScale,
               Store store) {
  qel::MutexLock lock(&ns->lock);
  QelAudioNSSpectral* s = &ns->spectral;
  const QelUint l = s->subFrameLength;
  // A NaN or infinity from the device would stay in the noise estimates for
  // good: such samples count as silence.
  for (QelUint i = 0; i < s->subFrames * l; ++i) {
    const QelFloat32 v = static_cast<QelFloat32>(samples[i]) * inScale;
    s->input[i] = std::isfinite(v) ? v : 0.0f;
  }
  QelFloat32 sums[480];  // the longest sub-frame, 10 ms at 48000 Hz
  for (QelUint f = 0; f < s->subFrames; ++f) {
    NsUpdateSpeechHistory(s, speechFlags[f] != 0);
    NsProcessSubFrame(s, ns->level, s->input + f * l, sums);
    for (QelUint m = 0; m < l; ++m) output[f * l + m] = store(std::clamp(sums[m], -32768.0f, 32767.0f));
  }
}

}  // namespace

QelAudioNS* QelAudioNSConstruct(QelAudioNS* ns, QelUint packetInterval, QelUint sampleRate, QelAllocator* allocator) {
  Clear(ns);
  const QelUint bands = NsBandCount(sampleRate);
  if (bands == 0) return nullptr;
  ns->sampleRate = sampleRate;
  ns->packetInterval = packetInterval;
  ns->allocator = allocator;
  QelAudioNSSpectral* s = &ns->spectral;
  s->subFrameLength = sampleRate / 100;
  s->subFrames = packetInterval / s->subFrameLength;
  s->fftLength = kQelAudioRFFTMinLength;
  while (s->fftLength < 2 * s->subFrameLength) s->fftLength *= 2;
  s->half = s->fftLength / 2;
  s->bandCount = bands;
  if (!NsAllocate(s, allocator) || QelMutexConstruct(&ns->lock) == nullptr) {
    NsRelease(s, allocator);
    Clear(ns);
    return nullptr;
  }
  QelAudioRFFTSetScaleForward(&s->rfft, true);
  QelAudioNSReset(ns);
  return ns;
}

void QelAudioNSDestruct(QelAudioNS* ns) {
  if (ns == nullptr) return;
  NsRelease(&ns->spectral, ns->allocator);
  QelMutexDestruct(&ns->lock);
  Clear(ns);
}

void QelAudioNSEnable(QelAudioNS* ns) {
  if (ns == nullptr) return;
  qel::MutexLock lock(&ns->lock);
  ns->enabled = true;
}

void QelAudioNSDisable(QelAudioNS* ns) {
  if (ns == nullptr) return;
  qel::MutexLock lock(&ns->lock);
  ns->enabled = false;
}

QelBool QelAudioNSIsEnabled(QelAudioNS* ns) {
  if (ns == nullptr) return false;
  qel::MutexLock lock(&ns->lock);
  return ns->enabled;
}

void QelAudioNSSetNsLevel(QelAudioNS* ns, QelFloat32 level) {
  if (ns != nullptr && level >= 0.0f && level <= 1.0f) {
    qel::MutexLock lock(&ns->lock);
    ns->level = level;
  }
  QEL_AP_LOG(QEL_LOGLEVEL_Info, QEL_AUDIOLOG_Processing, "ns level set to: %.2f", static_cast<double>(level));
}

QelFloat32 QelAudioNSGetNsLevel(QelAudioNS* ns) {
  if (ns == nullptr) return 0.0f;
  qel::MutexLock lock(&ns->lock);
  return ns->level;
}

void QelAudioNSReset(QelAudioNS* ns) {
  if (ns == nullptr) return;
  qel::MutexLock lock(&ns->lock);
  ns->level = 0.5f;
  NsResetSpectral(&ns->spectral);
}

void QelAudioNSProcessInt16(QelAudioNS* ns, const QelInt16* samples, const QelInt* speechFlags, QelInt16* output) {
  NsProcess(ns, samples, speechFlags, output, 1.0f, [](QelFloat32 v) { return static_cast<QelInt16>(v); });
}

void QelAudioNSProcessFloat(QelAudioNS* ns, const QelFloat32* samples, const QelInt* speechFlags, QelFloat32* output) {
  NsProcess(ns, samples, speechFlags, output, 32768.0f, [](QelFloat32 v) { return v * (1.0f / 32768.0f); });
}
