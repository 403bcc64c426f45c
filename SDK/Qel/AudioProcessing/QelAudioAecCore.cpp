// The echo canceller's block processing: far-end history, two adaptive
// filters at the tracked delay and the coherence-based suppressor.
#include "AudioProcessing/Private/QelAudioAecCore.h"
#include "AudioProcessing/Private/QelAudioProcessingLog.h"
#include "AudioProcessing/Private/QelAudioProcessingMemory.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>

using qel::audioprocessing::AllocateArray;
using qel::audioprocessing::ReleaseArray;

namespace {

#define AEC_CORE_LOG(level, ...) QEL_AP_LOG(level, QEL_AUDIOLOG_Aec, __VA_ARGS__)

constexpr QelUint kAecFarendBlocks = 250;
constexpr QelUint kAecMaxPasses = 4;
constexpr QelFloat32 kAecStep = 0.5f;
constexpr QelFloat32 kAecErrorThreshold = 1.5e-6f;
constexpr QelFloat32 kAecSmoothing = 0.93f;
constexpr QelUint kAecWinsToCopy = 6;

struct AecArray {
  QelFloat32* QelAudioAecCore::*member;
  QelUint (*length)(const QelAudioAecCore&);
};

QelUint AecSplitHistory(const QelAudioAecCore& c) { return kQelAecHistory * (c.n + 2); }
QelUint AecFilter(const QelAudioAecCore& c) { return kQelAecPartitions * (c.n + 2); }
QelUint AecBins(const QelAudioAecCore& c) { return c.k; }
QelUint AecComplexBins(const QelAudioAecCore& c) { return 2 * c.k; }
QelUint AecTime(const QelAudioAecCore& c) { return 2 * c.l; }
QelUint AecSplit(const QelAudioAecCore& c) { return c.n + 2; }
QelUint AecHalf(const QelAudioAecCore& c) { return c.l; }

constexpr AecArray kAecArrays[] = {
    {&QelAudioAecCore::historyInput, AecSplitHistory},
    {&QelAudioAecCore::historySpectrum, AecSplitHistory},
    {&QelAudioAecCore::w1, AecFilter},
    {&QelAudioAecCore::w2, AecFilter},
    {&QelAudioAecCore::px, AecBins},
    {&QelAudioAecCore::nearTime, AecTime},
    {&QelAudioAecCore::error1, AecTime},
    {&QelAudioAecCore::error2, AecTime},
    {&QelAudioAecCore::d, AecSplit},
    {&QelAudioAecCore::e, AecSplit},
    {&QelAudioAecCore::nearPower, AecBins},
    {&QelAudioAecCore::sd, AecBins},
    {&QelAudioAecCore::se, AecBins},
    {&QelAudioAecCore::sx, AecBins},
    {&QelAudioAecCore::sde, AecComplexBins},
    {&QelAudioAecCore::sxd, AecComplexBins},
    {&QelAudioAecCore::sxe, AecComplexBins},
    {&QelAudioAecCore::cohde, AecBins},
    {&QelAudioAecCore::cohxd, AecBins},
    {&QelAudioAecCore::cohxe, AecBins},
    {&QelAudioAecCore::hnl, AecBins},
    {&QelAudioAecCore::window, AecHalf},
};

void AecRelease(QelAudioAecCore* core) {
  for (const AecArray& array : kAecArrays) ReleaseArray(core->allocator, core->*array.member, array.length(*core));
  AecNoiseRelease(core);
  QelAudioAecFarendBufferDestruct(&core->farend);
  QelAudioAecDelayTrackerDestroy(core->tracker);
  if (core->rfft.length != 0) QelAudioRFFTDestruct(&core->rfft);
  QelMutexDestruct(&core->lock);
}

// Spectrum of the far-end history `age` blocks before the newest.
QelFloat32* AecHistory(QelAudioAecCore* core, QelFloat32* history, QelUint age) {
  return history + static_cast<QelSizeT>((core->historyIndex + age) % kQelAecHistory) * (core->n + 2);
}

void AecFetchFarendBlock(QelAudioAecCore* core) {
  core->historyIndex = core->historyIndex == 0 ? kQelAecHistory - 1 : core->historyIndex - 1;
  QelFloat32* input = nullptr;
  QelFloat32* spectrum = nullptr;
  {
    qel::MutexLock lock(&core->lock);
    if (QelAudioAecFarendBufferGetStored(&core->farend) == 0) {
      QelAudioAecFarendBufferMoveReadPosition(&core->farend, -1);
    }
    QelAudioAecFarendBufferRead(&core->farend, &input, &spectrum);
    const QelUint split = core->n + 2;
    std::copy_n(input, split, AecHistory(core, core->historyInput, 0));
    std::copy_n(spectrum, split, AecHistory(core, core->historySpectrum, 0));
  }
}

// Time signal of a split spectrum into core->work (N samples, 1/N scaled).
void AecInverse(QelAudioAecCore* core, const QelFloat32* split) {
  AecToPacked(core, split, 1.0f, core->work);
  QelAudioRFFTInverseTransform(&core->rfft, core->work, core->n, core->work);
}

void AecForward(QelAudioAecCore* core, const QelFloat32* time, QelFloat32* split) {
  QelAudioRFFTForwardTransform(&core->rfft, time, core->n, core->work);
  AecToSplit(core, core->work, 1.0f, split);
}

// Echo estimate of one filter in the time domain; answers its error energy
// over the new half, written into `error`.
QelFloat32 AecFilterError(QelAudioAecCore* core, const QelFloat32* w, QelFloat32* error) {
  const QelUint k = core->k, split = core->n + 2, l = core->l;
  QelFloat32 y[kQelAecMaxSplit] = {};
  // Real and imaginary halves never overlap (k apart, k bins long); saying
  // so lets the compiler run the bins four at a time.
  QelFloat32* __restrict yRe = y;
  QelFloat32* __restrict yIm = y + k;
  for (QelUint p = 0; p < kQelAecPartitions; ++p) {
    const QelFloat32* x = AecHistory(core, core->historyInput, core->delay + p);
    const QelFloat32* wp = w + p * split;
    for (QelUint bin = 0; bin < k; ++bin) {
      yRe[bin] += x[bin] * wp[bin] - x[k + bin] * wp[k + bin];
      yIm[bin] += x[bin] * wp[k + bin] + x[k + bin] * wp[bin];
    }
  }
  AecInverse(core, y);
  QelFloat32 energy = 0.0f;
  for (QelUint i = 0; i < l; ++i) {
    error[l + i] = core->nearTime[l + i] - core->work[l + i];
    energy += error[l + i] * error[l + i];
  }
  return energy;
}

void AecAdapt(QelAudioAecCore* core, QelFloat32* w, const QelFloat32* error, QelFloat32 step, QelFloat32 threshold) {
  const QelUint k = core->k, l = core->l, split = core->n + 2;
  QelFloat32 time[kQelAecMaxSplit] = {};
  std::copy_n(error + l, l, time + l);
  QelFloat32 ef[kQelAecMaxSplit];
  AecForward(core, time, ef);
  for (QelUint bin = 0; bin < k; ++bin) {
    const QelFloat32 a = std::sqrt(core->cohxd[bin]);
    QelFloat32 re = ef[bin] / (core->px[bin] + 1e-10f), im = ef[k + bin] / (core->px[bin] + 1e-10f);
    const QelFloat32 magnitude = std::sqrt(re * re + im * im);
    if (magnitude > a * threshold) {
      const QelFloat32 scale = a * threshold / (magnitude + 1e-10f);
      re *= scale;
      im *= scale;
    }
    ef[bin] = re * a * step;
    ef[k + bin] = im * a * step;
  }
  for (QelUint p = 0; p < kQelAecPartitions; ++p) {
    const QelFloat32* x = AecHistory(core, core->historyInput, core->delay + p);
    QelFloat32* wp = w + p * split;
    QelFloat32* __restrict wRe = wp;
    QelFloat32* __restrict wIm = wp + k;
    for (QelUint bin = 0; bin < k; ++bin) {
      // conj(X) Ef
      wRe[bin] += x[bin] * ef[bin] + x[k + bin] * ef[k + bin];
      wIm[bin] += x[bin] * ef[k + bin] - x[k + bin] * ef[bin];
    }
    wp[k] = 0.0f;
    wp[k + k - 1] = 0.0f;
  }
}

void AecFilterAndAdapt(QelAudioAecCore* core, QelFloat32 nearEnergy) {
  const QelUint l = core->l, split = core->n + 2;
  std::copy_n(core->error1, l, core->error2);
  const QelFloat32 c = nearEnergy + 0.1f;
  QelFloat32 previous1 = 1.0f, previous2 = 1.0f, energy1 = 0.0f, energy2 = 0.0f;
  for (QelUint pass = 0; pass < kAecMaxPasses; ++pass) {
    energy1 = AecFilterError(core, core->w1, core->error1);
    energy2 = AecFilterError(core, core->w2, core->error2);
    bool improved1 = true, improved2 = true;
    if (pass > 0) {
      improved1 = energy1 / c + 0.01f <= previous1;
      improved2 = energy2 / c + 0.01f <= previous2;
      if (!improved1 && !improved2) break;
    }
    previous1 = energy1 / c;
    previous2 = energy2 / c;
    if (core->avgXd >= 0.95f) break;
    if (improved1) AecAdapt(core, core->w1, core->error1, kAecStep, kAecErrorThreshold);
    if (improved2) AecAdapt(core, core->w2, core->error2, 1.2f * kAecStep, 50.0f * kAecErrorThreshold);
  }
  if (energy1 > 20.0f * nearEnergy) std::fill_n(core->w1, kQelAecPartitions * split, 0.0f);
  if (energy2 > 20.0f * nearEnergy) std::fill_n(core->w2, kQelAecPartitions * split, 0.0f);
  if (energy1 > energy2) {
    std::copy_n(core->error2 + l, l, core->error1 + l);
    core->wins1 = 0;
    if (++core->wins2 == kAecWinsToCopy) {
      std::copy_n(core->w2, kQelAecPartitions * split, core->w1);
      core->wins2 = 0;
    }
  } else {
    core->wins2 = 0;
    if (++core->wins1 == kAecWinsToCopy) {
      std::copy_n(core->w1, kQelAecPartitions * split, core->w2);
      core->wins1 = 0;
    }
  }
  if (std::min(energy1, energy2) > 1.05f * nearEnergy) std::copy_n(core->nearTime + l, l, core->error1 + l);
}

// s = 0.93 s + 0.07 a conj(b), for complex a, b of split layout.
void AecSmoothCross(QelFloat32* s, const QelFloat32* a, const QelFloat32* b, QelUint k, QelUint bin) {
  const QelFloat32 re = a[bin] * b[bin] + a[k + bin] * b[k + bin];
  const QelFloat32 im = a[k + bin] * b[bin] - a[bin] * b[k + bin];
  s[2 * bin] = kAecSmoothing * s[2 * bin] + (1.0f - kAecSmoothing) * re;
  s[2 * bin + 1] = kAecSmoothing * s[2 * bin + 1] + (1.0f - kAecSmoothing) * im;
}

QelFloat32 AecCoherence(const QelFloat32* s, QelUint bin, QelFloat32 p1, QelFloat32 p2) {
  const QelFloat32 magnitude = s[2 * bin] * s[2 * bin] + s[2 * bin + 1] * s[2 * bin + 1];
  return std::clamp(magnitude / (p1 * p2 + 1e-10f), 0.0f, 1.0f);
}

QelInt AecNonLinearProcessing(QelAudioAecCore* core) {
  const QelUint l = core->l, k = core->k, n = core->n;
  QelFloat32 windowed[kQelAecMaxSplit];
  for (QelUint i = 0; i < l; ++i) {
    windowed[i] = core->error1[i] * core->window[i];
    windowed[l + i] = core->error1[l + i] * core->window[l - 1 - i];
  }
  AecForward(core, windowed, core->e);
  const QelFloat32* x = AecHistory(core, core->historySpectrum, core->delay + 1);
  const QelFloat32* d = core->d;
  QelFloat32* e = core->e;
  const QelFloat32 fresh = 1.0f - kAecSmoothing;
  for (QelUint bin = 0; bin < k; ++bin) {
    const QelFloat32 dPower = d[bin] * d[bin] + d[k + bin] * d[k + bin];
    const QelFloat32 ePower = e[bin] * e[bin] + e[k + bin] * e[k + bin];
    const QelFloat32 xPower = std::max(x[bin] * x[bin] + x[k + bin] * x[k + bin], 15.0f);
    core->sd[bin] = kAecSmoothing * core->sd[bin] + fresh * dPower;
    core->se[bin] = kAecSmoothing * core->se[bin] + fresh * ePower;
    core->sx[bin] = kAecSmoothing * core->sx[bin] + fresh * xPower;
    AecSmoothCross(core->sde, d, e, k, bin);
    AecSmoothCross(core->sxd, d, x, k, bin);
    AecSmoothCross(core->sxe, e, x, k, bin);
    core->cohde[bin] = AecCoherence(core->sde, bin, core->sd[bin], core->se[bin]);
    core->cohxd[bin] = AecCoherence(core->sxd, bin, core->sx[bin], core->sd[bin]);
    core->cohxe[bin] = AecCoherence(core->sxe, bin, core->sx[bin], core->se[bin]);
    core->nearPower[bin] = dPower;
  }
  QelFloat32 sumXd = 0.0f, sumXe = 0.0f;
  for (QelUint bin = 4; bin <= 28; ++bin) {
    sumXd += core->cohxd[bin];
    sumXe += core->cohxe[bin];
  }
  core->avgXd = 1.0f - sumXd / 25.0f;
  core->avgXe = 1.0f - sumXe / 25.0f;
  QelFloat32 nearSum = 0.0f;
  for (QelUint bin = 1; bin <= n / 2; ++bin) nearSum += core->nearPower[bin];
  const QelFloat32 nearMean = std::max(10.0f, nearSum / static_cast<QelFloat32>(n / 2 + 1));
  for (QelUint bin = 0; bin < k; ++bin) core->hnl[bin] = std::min(core->cohde[bin], 1.0f - core->cohxd[bin]);

  const QelFloat32 mn = std::min(core->avgXe, core->avgXd);
  if (mn < 0.6f && mn < core->localMinimum) {
    core->localMinimum = mn;
    if (++core->minimumCounter == 2) {
      core->minimumCounter = 0;
      core->overdrive =
          std::max(1.0f + 3.0f * core->level, (-1.0f - 9.0f * core->level) / (std::log(mn + 1e-10f) + 1e-10f));
    }
  }
  core->localMinimum = std::min(core->localMinimum + 0.0008f, 1.0f);
  core->smoothedOverdrive = core->overdrive < core->smoothedOverdrive
                                ? 0.99f * core->smoothedOverdrive + 0.01f * core->overdrive
                                : 0.9f * core->smoothedOverdrive + 0.1f * core->overdrive;
  QelFloat32 outSum = 0.0f;
  for (QelUint bin = 0; bin < k; ++bin) {
    const QelFloat32 weight = 1.0f + static_cast<QelFloat32>(bin) / 64.0f;
    core->hnl[bin] = std::pow(core->hnl[bin], weight * core->smoothedOverdrive);
    e[bin] *= core->hnl[bin];
    e[k + bin] *= core->hnl[bin];
    if (bin >= 1) outSum += e[bin] * e[bin] + e[k + bin] * e[k + bin];
  }
  QelInt result = 0;
  const QelFloat32 outMean = outSum / static_cast<QelFloat32>(n / 2 + 1);
  if (nearMean > 10.0f && core->speechHistory[0] == 1 &&
      10.0f * std::log10(std::max(outMean, 10.0f) / nearMean + 1e-8f) <= -15.0f) {
    result = -1;
    if (core->blockEnergy >= 9000000.0f) {
      std::fill_n(e, n + 2, 0.0f);
      std::fill_n(core->hnl, k, 0.0f);
      core->speechHistory[0] = -1;
    }
  }
  std::copy_n(core->nearTime + l, l, core->nearTime);
  std::copy_n(core->error1 + l, l, core->error1);
  std::copy_backward(core->speechHistory, core->speechHistory + kQelAecSpeechHistory - 1,
                     core->speechHistory + kQelAecSpeechHistory);
  return result;
}

}  // namespace

QelAudioAecCore* AecCoreCreate(QelUint rate, QelAllocator* allocator) {
  QelAudioAecCore* core = AllocateArray<QelAudioAecCore>(allocator, 1);
  if (core == nullptr) return nullptr;
  core->allocator = allocator;
  core->rate = rate;
  core->l = rate / 250;
  core->n = 2 * core->l;
  core->k = core->l + 1;
  bool built = QelMutexConstruct(&core->lock) != nullptr;
  for (const AecArray& array : kAecArrays) {
    core->*array.member = AllocateArray<QelFloat32>(allocator, array.length(*core));
    built = built && core->*array.member != nullptr;
  }
  built = AecNoiseAllocate(core) && built;
  built = built && QelAudioAecFarendBufferConstruct(&core->farend, kAecFarendBlocks, static_cast<QelInt>(core->n),
                                                    allocator) != nullptr;
  built = built && (core->tracker = QelAudioAecDelayTrackerCreate(allocator)) != nullptr;
  built = built && QelAudioRFFTConstruct(&core->rfft, core->n, allocator) != nullptr;
  if (!built) {
    AecRelease(core);
    ReleaseArray(allocator, core, 1);
    return nullptr;
  }
  for (QelUint i = 0; i < core->l; ++i) {
    core->window[i] = static_cast<QelFloat32>(std::sin(M_PI * i / (2.0 * core->l)));
  }
  core->level = 1.0f / 3.0f;
  core->nsLevel = 0.5f;
  AecCoreReset(core);
  return core;
}

void AecCoreDestroy(QelAudioAecCore* core) {
  if (core == nullptr) return;
  QelAllocator* allocator = core->allocator;
  AecRelease(core);
  ReleaseArray(allocator, core, 1);
}

void AecCoreReset(QelAudioAecCore* core) {
  qel::MutexLock lock(&core->lock);
  for (const AecArray& array : kAecArrays) {
    if (array.member != &QelAudioAecCore::window) std::fill_n(core->*array.member, array.length(*core), 0.0f);
  }
  std::fill_n(core->sd, core->k, 1.0f);
  std::fill_n(core->se, core->k, 1.0f);
  std::fill_n(core->sx, core->k, 1.0f);
  QelAudioAecFarendBufferReset(&core->farend);
  QelAudioAecDelayTrackerReset(core->tracker);
  AecNoiseReset(core);
  core->started = false;
  core->historyIndex = 0;
  core->delay = core->loggedDelay = 3;
  core->wins1 = core->wins2 = 0;
  core->avgXd = core->avgXe = 0.0f;
  core->localMinimum = 1.0f;
  core->minimumCounter = 0;
  core->overdrive = core->smoothedOverdrive = 2.0f;
  std::fill(std::begin(core->speechHistory), std::end(core->speechHistory), 0);
  core->blockEnergy = 0.0f;
}

void AecToSplit(const QelAudioAecCore* core, const QelFloat32* packed, QelFloat32 scale, QelFloat32* split) {
  const QelUint k = core->k, n = core->n;
  split[0] = packed[0] * scale;
  split[k] = 0.0f;
  for (QelUint bin = 1; bin < n / 2; ++bin) {
    split[bin] = packed[2 * bin - 1] * scale;
    split[k + bin] = packed[2 * bin] * scale;
  }
  split[n / 2] = packed[n - 1] * scale;
  split[k + n / 2] = 0.0f;
}

void AecToPacked(const QelAudioAecCore* core, const QelFloat32* split, QelFloat32 scale, QelFloat32* packed) {
  const QelUint k = core->k, n = core->n;
  packed[0] = split[0] * scale;
  for (QelUint bin = 1; bin < n / 2; ++bin) {
    packed[2 * bin - 1] = split[bin] * scale;
    packed[2 * bin] = split[k + bin] * scale;
  }
  packed[n - 1] = split[n / 2] * scale;
}

QelInt AecProcessBlock(QelAudioAecCore* core, QelAudioSegment* segment) {
  const QelUint l = core->l, k = core->k;
  const bool updateNoise = !segment->silent;
  AecFetchFarendBlock(core);
  core->speechHistory[0] = segment->speech ? 1 : 0;
  QelFloat32 energy = 0.0f, nearEnergy = 0.0f;
  for (QelUint i = 0; i < l; ++i) {
    const QelFloat32 sample = segment->inputBuffer[l + i] * 32768.0f;
    core->nearTime[l + i] = sample;
    nearEnergy += sample * sample;
  }
  for (QelUint i = 0; i < 2 * l; ++i) energy += core->nearTime[i] * core->nearTime[i];
  core->blockEnergy = energy / static_cast<QelFloat32>(l);
  AecToSplit(core, segment->spectrum, 32768.0f, core->d);
  const QelInt skew = QelAudioAecDelayTrackerUpdate(core->tracker, core->d, AecHistory(core, core->historySpectrum, 0),
                                                    k, segment->speech);
  if (skew != 0) {
    AEC_CORE_LOG(QEL_LOGLEVEL_Warning,
                 "Aec delay detector says there's %i amount of clock skew, not compensating though", skew);
  }
  const QelUint tracked = QelAudioAecDelayTrackerGetDelay(core->tracker);
  core->delay = tracked > 0 ? tracked - 1 : 0;
  if (core->delay != core->loggedDelay) {
    AEC_CORE_LOG(QEL_LOGLEVEL_Warning, "aec delay changed to %i", static_cast<QelInt>(core->delay));
    core->loggedDelay = core->delay;
  }
  const QelFloat32* x = AecHistory(core, core->historyInput, core->delay);
  for (QelUint bin = 0; bin < k; ++bin) {
    core->px[bin] = 0.9f * core->px[bin] + 0.3f * (x[bin] * x[bin] + x[k + bin] * x[k + bin]);
  }
  AecFilterAndAdapt(core, nearEnergy);
  if (updateNoise) AecUpdateNoise(core, core->nearPower);
  return AecNonLinearProcessing(core);
}
