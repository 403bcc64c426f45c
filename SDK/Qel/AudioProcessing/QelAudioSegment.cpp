#include "AudioProcessing/QelAudioSegment.h"

#include "AudioProcessing/Private/QelAudioProcessingLog.h"
#include "AudioProcessing/Private/QelAudioProcessingMemory.h"

#include <algorithm>
#include <array>

using qel::audioprocessing::AllocateArray;
using qel::audioprocessing::Clear;
using qel::audioprocessing::ReleaseArray;

namespace {

#define SEGMENT_LOG(level, ...) QEL_AP_LOG(level, QEL_AUDIOLOG_Segment, __VA_ARGS__)

struct SegmentArray {
  QelFloat32* QelAudioSegment::*member;
  QelUint QelAudioSegment::*length;
  bool dualOnly;
};

constexpr std::array<SegmentArray, 9> kSegmentArrays = {{
    {&QelAudioSegment::inputBuffer, &QelAudioSegment::fftLength, true},
    {&QelAudioSegment::inputSpectrum, &QelAudioSegment::fftLength, true},
    {&QelAudioSegment::historyBuffer, &QelAudioSegment::frameLength, false},
    {&QelAudioSegment::timeBuffer, &QelAudioSegment::fftLength, false},
    {&QelAudioSegment::spectrum, &QelAudioSegment::fftLength, false},
    {&QelAudioSegment::power, &QelAudioSegment::bins, false},
    {&QelAudioSegment::preEchoPower, &QelAudioSegment::bins, false},
    {&QelAudioSegment::smoothedPower, &QelAudioSegment::bins, false},
    {&QelAudioSegment::noisePower, &QelAudioSegment::bins, false},
}};

void SegmentRelease(QelAudioSegment* segment) {
  for (const SegmentArray& array : kSegmentArrays) {
    ReleaseArray(segment->allocator, segment->*array.member, segment->*array.length);
  }
}

void SegmentClear(QelFloat32* values, QelUint count) { std::fill(values, values + count, 0.0f); }

}  // namespace

QelAudioSegment* QelAudioSegmentConstruct(QelAudioSegment* segment, QelUint frameLength, QelUint fftLength,
                                          QelUint bandCount, QelUint binsPerBand, QelBool dualInput,
                                          QelAllocator* allocator) {
  Clear(segment);
  const char* problem = nullptr;
  if (frameLength == 0) {
    problem = "Audio segment can't have zero framelength.";
  } else if (fftLength < frameLength) {
    problem = "Audio segment fft length can't be smaller than framelength.";
  } else if ((fftLength & (fftLength - 1)) != 0) {
    problem = "Audio segment fft length must be a power of 2.";
  } else if (static_cast<QelUint64>(bandCount) * binsPerBand > fftLength) {
    problem = "number of bins * bin length can't be greater than framelength fft.";
  }
  if (problem != nullptr) {
    SEGMENT_LOG(QEL_LOGLEVEL_Error, "%s", problem);
    return nullptr;
  }
  segment->frameLength = frameLength;
  segment->fftLength = fftLength;
  segment->bins = fftLength / 2 + 1;
  segment->bandCount = bandCount;
  segment->binsPerBand = binsPerBand;
  segment->dualInput = dualInput;
  segment->allocator = allocator;
  for (const SegmentArray& array : kSegmentArrays) {
    if (array.dualOnly && !dualInput) continue;
    segment->*array.member = AllocateArray<QelFloat32>(allocator, segment->*array.length);
    if (segment->*array.member == nullptr) {
      SEGMENT_LOG(QEL_LOGLEVEL_Error, "Can't allocate memory.");
      SegmentRelease(segment);
      Clear(segment);
      return nullptr;
    }
  }
  return segment;
}

QelAudioSegment* QelAudioSegmentConstructCopy(QelAudioSegment* segment, const QelAudioSegment* source) {
  if (QelAudioSegmentConstruct(segment, source->frameLength, source->fftLength, source->bandCount, source->binsPerBand,
                               source->dualInput, source->allocator) == nullptr) {
    return nullptr;
  }
  return QelAudioSegmentAssign(segment, source);
}

QelAudioSegment* QelAudioSegmentAssign(QelAudioSegment* target, const QelAudioSegment* source) {
  if (target->frameLength != source->frameLength || target->fftLength != source->fftLength ||
      target->bins != source->bins || target->bandCount != source->bandCount ||
      target->binsPerBand != source->binsPerBand) {
    return nullptr;
  }
  for (const SegmentArray& array : kSegmentArrays) {
    QelFloat32* to = target->*array.member;
    const QelFloat32* from = source->*array.member;
    if (array.dualOnly && (to == nullptr || from == nullptr)) continue;
    std::copy(from, from + source->*array.length, to);
  }
  target->energy = source->energy;
  target->speech = source->speech;
  target->secondSpeech = source->secondSpeech;
  target->speechValue = source->speechValue;
  target->silent = source->silent;
  target->clipped = source->clipped;
  target->timestamp = source->timestamp;
  // A single-input segment has no buffers for the raw input: it stays single.
  target->dualInput = source->dualInput && target->inputBuffer != nullptr;
  return target;
}

void QelAudioSegmentDestruct(QelAudioSegment* segment) {
  SegmentRelease(segment);
  Clear(segment);
}

QelBool QelAudioSegmentSetTimeData(QelAudioSegment* segment, const QelFloat32* samples, QelUint count) {
  const QelUint frame = segment->frameLength;
  QelFloat32* target = segment->dualInput ? segment->inputBuffer : segment->timeBuffer;
  SegmentClear(target + frame, segment->fftLength - frame);
  if ((!segment->dualInput && segment->silent) || count != frame) return true;
  std::copy(samples, samples + frame, target);
  return true;
}

QelFloat32* QelAudioSegmentGetTimeData(QelAudioSegment* segment) {
  return segment->dualInput ? segment->inputBuffer : segment->timeBuffer;
}

QelBool QelAudioSegmentApplyWindow(QelAudioSegment* segment, const QelAudioProcessingWindow* window) {
  const QelUint frame = segment->frameLength;
  if (segment->dualInput) {
    std::copy(segment->inputBuffer, segment->inputBuffer + frame, segment->timeBuffer);
    SegmentClear(segment->timeBuffer + frame, segment->fftLength - frame);
  }
  if (segment->silent) return true;
  return QelAudioProcessingWindowApplyWindowInPlace(window, segment->timeBuffer, frame);
}

QelBool QelAudioSegmentForwardTransform(QelAudioSegment* segment, QelAudioRFFT* rfft) {
  const QelUint n = segment->fftLength;
  if (segment->dualInput) {
    return QelAudioRFFTForwardTransform(rfft, segment->inputBuffer, n, segment->inputSpectrum) &&
           QelAudioRFFTForwardTransform(rfft, segment->timeBuffer, n, segment->spectrum);
  }
  if (segment->silent) {
    SegmentClear(segment->spectrum, n);
    return true;
  }
  return QelAudioRFFTForwardTransform(rfft, segment->timeBuffer, n, segment->spectrum);
}

QelBool QelAudioSegmentInverseTransform(QelAudioSegment* segment, QelAudioRFFT* rfft) {
  const QelUint n = segment->fftLength;
  if (segment->silent) {
    SegmentClear(segment->timeBuffer, n);
    return true;
  }
  if (!QelAudioRFFTInverseTransform(rfft, segment->spectrum, n, segment->timeBuffer)) return false;
  SegmentClear(segment->timeBuffer + segment->frameLength, n - segment->frameLength);
  return true;
}

QelFloat32* QelAudioSegmentGetFrequencyData(QelAudioSegment* segment) {
  return segment->dualInput ? segment->inputSpectrum : segment->spectrum;
}

QelBool QelAudioSegmentSetFrequencyData(QelAudioSegment* segment, const QelFloat32* values, QelUint count) {
  if (count != segment->fftLength) return false;
  std::copy(values, values + count, QelAudioSegmentGetFrequencyData(segment));
  return true;
}

QelBool QelAudioSegmentCalculatePower(QelAudioSegment* segment) {
  const QelUint bins = segment->bins;
  if (segment->silent) {
    SegmentClear(segment->power, bins);
    return true;
  }
  const QelFloat32* x = segment->spectrum;
  segment->power[0] = x[0] * x[0];
  for (QelUint k = 1; k + 1 < bins; ++k) segment->power[k] = x[2 * k - 1] * x[2 * k - 1] + x[2 * k] * x[2 * k];
  segment->power[bins - 1] = x[segment->fftLength - 1] * x[segment->fftLength - 1];
  return true;
}

QelBool QelAudioSegmentCalculateNoisePower(QelAudioSegment* segment, QelAudioBackgroundNoiseTracker* tracker) {
  const QelUint bins = segment->bins;
  if (segment->silent) {
    SegmentClear(segment->noisePower, bins);
    return true;
  }
  if (QelAudioBackgroundNoiseTrackerInsertDataFloat32(tracker, segment->power, bins) == nullptr) {
    SEGMENT_LOG(QEL_LOGLEVEL_Error, "can't calculate noise power.\n");
    return false;
  }
  const QelFloat32* smoothed = QelAudioBackgroundNoiseTrackerGetPFloat32(tracker);
  const QelFloat32* noise = QelAudioBackgroundNoiseTrackerGets2nFloat32(tracker);
  std::copy(smoothed, smoothed + bins, segment->smoothedPower);
  std::copy(noise, noise + bins, segment->noisePower);
  return true;
}

QelBool QelAudioSegmentComputeVad(QelAudioSegment* segment, QelAudioVadInternal* detector) {
  if (segment->silent) {
    segment->speech = false;
    segment->speechValue = 0.0f;
    return true;
  }
  return QelAudioVadInternalComputeVad(detector, segment->power, segment->noisePower, segment->fftLength,
                                       &segment->speech, &segment->speechValue);
}

QelFloat32* QelAudioSegmentGetPower(QelAudioSegment* segment) { return segment->power; }
QelFloat32* QelAudioSegmentGetNoisePower(QelAudioSegment* segment) { return segment->noisePower; }
QelBool QelAudioSegmentGetSpeechFlag(const QelAudioSegment* segment) { return segment->speech; }
QelFloat32 QelAudioSegmentGetSpeechValue(const QelAudioSegment* segment) { return segment->speechValue; }
QelUint QelAudioSegmentGetFftLength(const QelAudioSegment* segment) { return segment->fftLength; }
QelInt64 QelAudioSegmentGetTimestamp(const QelAudioSegment* segment) { return segment->timestamp; }
