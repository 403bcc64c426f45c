#include "AudioProcessing/QelAudioBackgroundNoiseTracker.h"

#include "AudioProcessing/Private/QelAudioProcessingLog.h"
#include "AudioProcessing/Private/QelAudioProcessingMemory.h"
#include "AudioProcessing/QelAudioVectorOperations.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

using qel::audioprocessing::AllocateArray;
using qel::audioprocessing::Clear;
using qel::audioprocessing::ReleaseArray;

namespace {

#define BGN_LOG(level, ...) QEL_AP_LOG(level, QEL_AUDIOLOG_BgnTracker, __VA_ARGS__)

// Bias of the minimum of D smoothed powers: the first row at or above D.
QelFloat32 BgnBias(QelUint frames) {
  static constexpr struct {
    QelUint frames;
    QelFloat32 bias;
  } kTable[] = {{1, 0.0f},    {2, 0.26f},   {5, 0.48f},   {8, 0.58f},   {10, 0.61f},   {15, 0.668f},
                {20, 0.705f}, {30, 0.762f}, {40, 0.8f},   {60, 0.841f}, {80, 0.865f},  {120, 0.89f},
                {140, 0.9f},  {160, 0.91f}, {180, 0.92f}, {220, 0.93f}, {260, 0.935f}, {300, 0.94f}};
  for (const auto& row : kTable) {
    if (row.frames >= frames) return row.bias;
  }
  return 0.94f;
}

// Every K-sized float array of the record, in one list for allocation.
template <class Tracker>
auto BgnFloatArrays(Tracker* t) {
  return std::array{&t->input,  &t->smoothed,  &t->noise, &t->firstMoment, &t->secondMoment,
                    &t->actmin, &t->actminSub, &t->pminU, &t->alpha,       &t->inverseQeq};
}

void BgnRelease(QelAudioBackgroundNoiseTracker* tracker) {
  for (QelFloat32** array : BgnFloatArrays(tracker)) ReleaseArray(tracker->allocator, *array, tracker->bins);
  ReleaseArray(tracker->allocator, tracker->minimaStore, tracker->storeSize);
  ReleaseArray(tracker->allocator, tracker->newMinimum, tracker->bins);
  ReleaseArray(tracker->allocator, tracker->smoothedInteger, tracker->bins);
  ReleaseArray(tracker->allocator, tracker->noiseInteger, tracker->bins);
}

bool QelAudioBackgroundNoiseTrackerAllocateMemory(QelAudioBackgroundNoiseTracker* tracker) {
  bool allocated = true;
  for (QelFloat32** array : BgnFloatArrays(tracker)) {
    *array = AllocateArray<QelFloat32>(tracker->allocator, tracker->bins);
    allocated = allocated && *array != nullptr;
  }
  tracker->minimaStore = AllocateArray<QelFloat32>(tracker->allocator, tracker->storeSize);
  tracker->newMinimum = AllocateArray<QelUint8>(tracker->allocator, tracker->bins);
  tracker->smoothedInteger = AllocateArray<QelUint64>(tracker->allocator, tracker->bins);
  tracker->noiseInteger = AllocateArray<QelUint64>(tracker->allocator, tracker->bins);
  allocated =
      allocated && tracker->minimaStore && tracker->newMinimum && tracker->smoothedInteger && tracker->noiseInteger;
  if (!allocated) BGN_LOG(QEL_LOGLEVEL_Error, "can't allocate memory.");
  return allocated;
}

void BgnSeed(QelAudioBackgroundNoiseTracker* t) {
  const QelUint k = t->bins;
  std::copy(t->input, t->input + k, t->noise);
  std::copy(t->input, t->input + k, t->smoothed);
  std::copy(t->input, t->input + k, t->firstMoment);
  for (QelUint i = 0; i < k; ++i) t->secondMoment[i] = t->input[i] * t->input[i];
  t->frames = 1;
}

void QelAudioBackgroundNoiseTrackerMainProcessingMartin(QelAudioBackgroundNoiseTracker* t) {
  const QelUint k = t->bins;
  QelFloat32 sumY = 0, sumP = 0, sumNoise = 0;
  for (QelUint i = 0; i < k; ++i) {
    sumY += t->input[i];
    sumP += t->smoothed[i];
    sumNoise += t->noise[i];
  }
  const QelFloat32 snr = sumP / sumNoise;
  const QelFloat32 ratio = sumP / sumY - 1.0f;
  const QelFloat32 alphaTilde = 1.0f / (ratio * ratio + 1.0f);
  t->alphaCorrection =
      alphaTilde > 0.7f ? 0.7f * t->alphaCorrection + 0.3f * alphaTilde : 0.7f * t->alphaCorrection + 0.21f;
  const QelFloat32 alphaMin =
      std::min(0.3f, static_cast<QelFloat32>(std::pow(static_cast<double>(snr), t->snrExponent)));
  QelFloat32 sumInverseQ = 0;
  for (QelUint i = 0; i < k; ++i) {
    const QelFloat32 r = t->smoothed[i] / t->noise[i] - 1.0f;
    const QelFloat32 a = std::max(0.96f * t->alphaCorrection / (1.0f + r * r), alphaMin);
    t->alpha[i] = a;
    const QelFloat32 p = a * t->smoothed[i] + (1.0f - a) * t->input[i];
    t->smoothed[i] = p;
    const QelFloat32 beta = std::min(a * a, 0.8f);
    t->firstMoment[i] = beta * t->firstMoment[i] + (1.0f - beta) * p;
    t->secondMoment[i] = beta * t->secondMoment[i] + (1.0f - beta) * p * p;
    const QelFloat32 variance = t->secondMoment[i] - t->firstMoment[i] * t->firstMoment[i];
    const QelFloat32 inverseQ = std::max(std::min(variance / (2 * t->noise[i] * t->noise[i]), 0.5f), 0.0714f);
    t->inverseQeq[i] = inverseQ;
    sumInverseQ += inverseQ;
  }
  const QelFloat32 bc = 1.0f + 2.12f * std::sqrt(sumInverseQ / static_cast<QelFloat32>(k));
  for (QelUint i = 0; i < k; ++i) {
    const QelFloat32 qeq = 1.0f / t->inverseQeq[i];
    const QelFloat32 bmin = 1.0f + t->constantD / (qeq - t->twiceBiasD);
    const QelFloat32 bminSub = 1.0f + t->constantV / (qeq - t->twiceBiasV);
    const QelFloat32 candidate = t->smoothed[i] * bmin * bc;
    t->newMinimum[i] = candidate < t->actmin[i];
    if (t->newMinimum[i]) {
      t->actmin[i] = candidate;
      t->actminSub[i] = t->smoothed[i] * bminSub * bc;
    }
  }
  if (t->subWindowCounter != t->subWindowLength) {
    if (t->subWindowCounter > 1) {
      QelAudioVectorMinimum(t->actminSub, t->pminU, t->noise, k);
      std::copy(t->noise, t->noise + k, t->pminU);
    }
    ++t->subWindowCounter;
    return;
  }
  std::copy(t->actmin, t->actmin + k, t->minimaStore + t->storePosition);
  QelAudioVectorMinOfRows(t->minimaStore, t->storeSize, t->pminU, k);
  t->storePosition = (t->storePosition + k) % t->storeSize;
  t->subWindowCounter = 1;
  QelAudioVectorFillMax(t->actmin, k);
  QelAudioVectorFillMax(t->actminSub, k);
}

QelAudioBackgroundNoiseTracker* BgnProcess(QelAudioBackgroundNoiseTracker* tracker) {
  if (tracker->frames == 0) {
    BgnSeed(tracker);
  } else {
    QelAudioBackgroundNoiseTrackerMainProcessingMartin(tracker);
  }
  return tracker;
}

bool BgnCountMatches(const QelAudioBackgroundNoiseTracker* tracker, QelUint count) {
  if (count == tracker->bins) return true;
  BGN_LOG(QEL_LOGLEVEL_Error, "input length is not correct.");
  return false;
}

}  // namespace

QelAudioBackgroundNoiseTracker* QelAudioBackgroundNoiseTrackerConstruct(QelAudioBackgroundNoiseTracker* tracker,
                                                                        QelUint sampleRate, QelUint windowSeconds,
                                                                        QelUint hopMs, QelUint bins,
                                                                        QelAllocator* allocator) {
  Clear(tracker);
  if (hopMs == 0 || bins == 0) return nullptr;
  tracker->sampleRate = sampleRate;
  tracker->windowSeconds = windowSeconds;
  tracker->hopMs = hopMs;
  tracker->bins = bins;
  tracker->allocator = allocator;
  const QelFloat32 windowMs = static_cast<QelFloat32>(windowSeconds) * 1000.0f;
  QelUint u = 20;
  QelUint v = static_cast<QelUint>(std::floor(windowMs / (20.0f * static_cast<QelFloat32>(hopMs)) + 0.5f));
  if (v < 4) {
    v = 4;
    u = std::max(1u, static_cast<QelUint>(std::ceil(windowMs / (4.0f * static_cast<QelFloat32>(hopMs)) - 0.5f)));
  }
  tracker->subWindows = u;
  tracker->subWindowLength = v;
  tracker->windowFrames = u * v;
  tracker->storeSize = u * bins;
  if (!QelAudioBackgroundNoiseTrackerAllocateMemory(tracker)) {
    BGN_LOG(QEL_LOGLEVEL_Error, "background noise object can't allocate the memory it needs.");
    BgnRelease(tracker);
    Clear(tracker);
    return nullptr;
  }
  QelAudioBackgroundNoiseTrackerInitialize(tracker);
  return tracker;
}

void QelAudioBackgroundNoiseTrackerDestruct(QelAudioBackgroundNoiseTracker* tracker) {
  BgnRelease(tracker);
  Clear(tracker);
}

void QelAudioBackgroundNoiseTrackerInitialize(QelAudioBackgroundNoiseTracker* t) {
  const QelUint k = t->bins;
  t->frames = 0;
  t->biasD = BgnBias(t->windowFrames);
  t->biasV = BgnBias(t->subWindowLength);
  t->alphaCorrection = 1.0f;
  t->constantD = static_cast<QelFloat32>(t->windowFrames - 1) * 2.0f * (1.0f - t->biasD);
  t->constantV = static_cast<QelFloat32>(t->subWindowLength - 1) * 2.0f * (1.0f - t->biasV);
  t->twiceBiasD = 2.0f * t->biasD;
  t->twiceBiasV = 2.0f * t->biasV;
  t->snrExponent = static_cast<QelFloat32>(t->hopMs) / 64.0f;
  std::fill(t->firstMoment, t->firstMoment + k, 0.0f);
  std::fill(t->secondMoment, t->secondMoment + k, 0.0f);
  std::fill(t->pminU, t->pminU + k, 0.0f);
  QelAudioVectorClearBytes(t->newMinimum, k);
  QelAudioVectorFillMax(t->actmin, k);
  QelAudioVectorFillMax(t->minimaStore, t->storeSize);
  QelAudioVectorFillMax(t->actminSub, k);
  t->storePosition = 0;
  t->subWindowCounter = t->subWindowLength;
}

QelAudioBackgroundNoiseTracker* QelAudioBackgroundNoiseTrackerInsertDataFloat32(QelAudioBackgroundNoiseTracker* tracker,
                                                                                QelFloat32* power, QelUint count) {
  if (!BgnCountMatches(tracker, count)) return nullptr;
  if (!std::all_of(power, power + count, [](QelFloat32 v) { return std::isfinite(v); })) {
    BGN_LOG(QEL_LOGLEVEL_Warning, "power is not finite, frame skipped.");
    return nullptr;
  }
  QelAudioVectorAddScalar(power, 1e-9f, count);
  std::copy(power, power + count, tracker->input);
  return BgnProcess(tracker);
}

QelAudioBackgroundNoiseTracker* QelAudioBackgroundNoiseTrackerInsertDataUint64(QelAudioBackgroundNoiseTracker* tracker,
                                                                               QelUint64* power, QelUint count) {
  if (!BgnCountMatches(tracker, count)) return nullptr;
  QelAudioVectorAddScalarUint64(power, 1, count);
  QelAudioVectorUint64ToFloat32(power, tracker->input, count);
  return BgnProcess(tracker);
}

const QelFloat32* QelAudioBackgroundNoiseTrackerGetPFloat32(const QelAudioBackgroundNoiseTracker* tracker) {
  return tracker->smoothed;
}

const QelFloat32* QelAudioBackgroundNoiseTrackerGets2nFloat32(const QelAudioBackgroundNoiseTracker* tracker) {
  return tracker->noise;
}

const QelUint64* QelAudioBackgroundNoiseTrackerGetPUint64(QelAudioBackgroundNoiseTracker* tracker) {
  QelAudioVectorFloat32ToUint64(tracker->smoothed, tracker->smoothedInteger, tracker->bins);
  return tracker->smoothedInteger;
}

const QelUint64* QelAudioBackgroundNoiseTrackerGets2nUint64(QelAudioBackgroundNoiseTracker* tracker) {
  QelAudioVectorFloat32ToUint64(tracker->noise, tracker->noiseInteger, tracker->bins);
  return tracker->noiseInteger;
}
