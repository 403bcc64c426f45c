#include "AudioProcessing/QelAudioFDAF.h"

#include "AudioProcessing/Private/QelAudioProcessingLog.h"
#include "AudioProcessing/Private/QelAudioProcessingMemory.h"
#include "AudioProcessing/QelAudioVectorOperations.h"

#include <algorithm>
#include <array>
#include <cmath>

using qel::audioprocessing::AllocateArray;
using qel::audioprocessing::Clear;
using qel::audioprocessing::ReleaseArray;

namespace {

#define FDAF_LOG(level, ...) QEL_AP_LOG(level, QEL_AUDIOLOG_FDAF, __VA_ARGS__)

template <class Filter>
auto FdafArrays(Filter* f) {
  return std::array{&f->crossAverage,   &f->cross,    &f->referenceAverage,
                    &f->referencePower, &f->coupling, &f->captureMagnitude,
                    &f->echo,           &f->gains};
}

void FdafRelease(QelAudioFDAF* filter) {
  for (QelFloat32** array : FdafArrays(filter)) ReleaseArray(filter->allocator, *array, filter->bins);
  ReleaseArray(filter->allocator, filter->mask, filter->bins);
}

bool QelAudioFDAFAllocateMemory(QelAudioFDAF* filter) {
  bool allocated = true;
  for (QelFloat32** array : FdafArrays(filter)) {
    *array = AllocateArray<QelFloat32>(filter->allocator, filter->bins);
    allocated = allocated && *array != nullptr;
  }
  filter->mask = AllocateArray<QelUint8>(filter->allocator, filter->bins);
  return allocated && filter->mask != nullptr;
}

// Magnitude of bin k of a packed spectrum.
QelFloat32 FdafMagnitude(const QelFloat32* x, QelUint n, QelUint k) {
  if (k == 0) return std::fabs(x[0]);
  if (k == n / 2) return std::fabs(x[n - 1]);
  return std::sqrt(x[2 * k - 1] * x[2 * k - 1] + x[2 * k] * x[2 * k]);
}

}  // namespace

QelAudioFDAF* QelAudioFDAFConstruct(QelAudioFDAF* filter, QelUint fftLength, QelFloat32 segmentsPerSecond,
                                    QelFloat32 averagingSeconds, QelAllocator* allocator) {
  Clear(filter);
  filter->fftLength = fftLength;
  filter->bins = fftLength / 2 + 1;
  filter->mu = 1.0f / (segmentsPerSecond * averagingSeconds);
  filter->allocator = allocator;
  if (fftLength < 2 || !QelAudioFDAFAllocateMemory(filter)) {
    FDAF_LOG(QEL_LOGLEVEL_Error, "problem with memory allocation.\n");
    FdafRelease(filter);
    Clear(filter);
    return nullptr;
  }
  std::fill(filter->gains, filter->gains + filter->bins, 1.0f);
  QelAudioFDAFReset(filter);
  return filter;
}

void QelAudioFDAFDestruct(QelAudioFDAF* filter) {
  FdafRelease(filter);
  Clear(filter);
}

QelBool QelAudioFDAFReset(QelAudioFDAF* filter) {
  std::fill(filter->coupling, filter->coupling + filter->bins, 1.0f);
  std::fill(filter->crossAverage, filter->crossAverage + filter->bins, 0.0f);
  std::fill(filter->referenceAverage, filter->referenceAverage + filter->bins, 0.0f);
  filter->silentReference = false;
  return true;
}

QelBool QelAudioFDAFInsertSegment(QelAudioFDAF* filter, QelAudioSegment* capture, QelAudioSegment* reference,
                                  QelUint fftLength) {
  const QelUint n = filter->fftLength;
  const QelUint bins = filter->bins;
  if (fftLength != n) {
    FDAF_LOG(QEL_LOGLEVEL_Error, "framelength of capSigAfter and QelAudioFDAF don't match.\n");
    return false;
  }
  if (QelAudioSegmentGetFftLength(capture) != n) {
    FDAF_LOG(QEL_LOGLEVEL_Error, "framelength of QelAudioFDAF and capAs don't match.\n");
    return false;
  }
  if (reference->silent) {
    filter->silentReference = true;
    return true;
  }
  if (QelAudioSegmentGetFftLength(reference) != n) {
    FDAF_LOG(QEL_LOGLEVEL_Error, "framelength of QelAudioFDAF and pbAs don't match.\n");
    return false;
  }
  filter->silentReference = false;
  const QelFloat32* xc = QelAudioSegmentGetFrequencyData(capture);
  const QelFloat32* xr = QelAudioSegmentGetFrequencyData(reference);
  const QelFloat32 keep = 1.0f - filter->mu;
  filter->cross[0] = std::fabs(xc[0] * xr[0]);
  filter->referencePower[0] = xr[0] * xr[0];
  for (QelUint k = 1; k + 1 < bins; ++k) {
    const QelFloat32 reR = xr[2 * k - 1], imR = xr[2 * k], reC = xc[2 * k - 1], imC = xc[2 * k];
    const QelFloat32 imaginary = reR * imC - imR * reC;
    const QelFloat32 real = reR * reC + imC * imR;
    filter->cross[k] = std::sqrt(imaginary * imaginary + real * real);
    filter->referencePower[k] = reR * reR + imR * imR;
  }
  filter->cross[bins - 1] = std::fabs(xc[n - 1] * xr[n - 1]);
  filter->referencePower[bins - 1] = xr[n - 1] * xr[n - 1];
  bool finite = true;
  for (QelUint k = 0; k < bins; ++k) {
    filter->crossAverage[k] = keep * filter->crossAverage[k] + filter->mu * filter->cross[k];
    filter->referenceAverage[k] = keep * filter->referenceAverage[k] + filter->mu * filter->referencePower[k];
    // A bin the reference never reached predicts no echo (rather than 0 / 0).
    filter->coupling[k] =
        filter->referenceAverage[k] > 0.0f ? 3.0f * (filter->crossAverage[k] / filter->referenceAverage[k]) : 0.0f;
    finite = finite && std::isfinite(filter->crossAverage[k]) && std::isfinite(filter->referenceAverage[k]);
  }
  if (!finite) {
    FDAF_LOG(QEL_LOGLEVEL_Warning, "spectrum is not finite, filter restarted.");
    QelAudioFDAFReset(filter);
    return true;
  }
  QelAudioVectorGreaterScaled(capture->power, 2.0f, capture->noisePower, filter->mask, bins);
  for (QelUint k = 0; k < bins; ++k) {
    if (filter->mask[k] != 1) {
      filter->gains[k] = 1.0f;
      continue;
    }
    const QelFloat32 magnitude = FdafMagnitude(xc, n, k);
    filter->captureMagnitude[k] = magnitude;
    filter->echo[k] = filter->coupling[k] * FdafMagnitude(xr, n, k);
    filter->gains[k] = std::max((magnitude - filter->echo[k]) / magnitude, 0.0f);
  }
  return true;
}

const QelFloat32* QelAudioFDAFGetGains(const QelAudioFDAF* filter) { return filter->gains; }
