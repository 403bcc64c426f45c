// One short-time analysis frame of a mono float signal with everything the
// voice blocks derive from it: windowed time data, packed spectrum, power,
// the noise tracker's smoothed power and noise estimate, the voice decision.
// A dual-input segment also keeps the raw samples and their own spectrum.
// A segment the caller marks silent clears its outputs instead of computing.
#pragma once

#include "AudioProcessing/QelAudioBackgroundNoiseTracker.h"
#include "AudioProcessing/QelAudioProcessingWindow.h"
#include "AudioProcessing/QelAudioRFFT.h"
#include "AudioProcessing/QelAudioVadInternal.h"
#include "Os/QelAllocator.h"
#include "Types/QelTypes.h"

struct QelAudioSegment {
  QelUint frameLength;
  QelUint fftLength;
  QelUint bins;
  QelFloat32* inputBuffer;  // dual input only
  QelFloat32* historyBuffer;
  QelFloat32* inputSpectrum;  // dual input only
  QelFloat32* timeBuffer;
  QelFloat32* spectrum;
  QelFloat32* power;
  QelFloat32* preEchoPower;
  QelFloat32* smoothedPower;
  QelFloat32* noisePower;
  QelUint bandCount;
  QelUint binsPerBand;
  QelFloat32 energy;
  QelBool speech;
  QelBool secondSpeech;
  QelFloat32 speechValue;
  QelBool silent;
  QelBool clipped;
  QelInt64 timestamp;
  QelBool dualInput;
  QelAllocator* allocator;
};

QelAudioSegment* QelAudioSegmentConstruct(QelAudioSegment* segment, QelUint frameLength, QelUint fftLength,
                                          QelUint bandCount, QelUint binsPerBand, QelBool dualInput,
                                          QelAllocator* allocator);
QelAudioSegment* QelAudioSegmentConstructCopy(QelAudioSegment* segment, const QelAudioSegment* source);
// Null, nothing copied, unless the sizes and band layouts are equal.
QelAudioSegment* QelAudioSegmentAssign(QelAudioSegment* target, const QelAudioSegment* source);
void QelAudioSegmentDestruct(QelAudioSegment* segment);
// Copies `count` = frame length samples (other counts copy nothing).
QelBool QelAudioSegmentSetTimeData(QelAudioSegment* segment, const QelFloat32* samples, QelUint count);
QelFloat32* QelAudioSegmentGetTimeData(QelAudioSegment* segment);
QelBool QelAudioSegmentApplyWindow(QelAudioSegment* segment, const QelAudioProcessingWindow* window);
QelBool QelAudioSegmentForwardTransform(QelAudioSegment* segment, QelAudioRFFT* rfft);
QelBool QelAudioSegmentInverseTransform(QelAudioSegment* segment, QelAudioRFFT* rfft);
QelFloat32* QelAudioSegmentGetFrequencyData(QelAudioSegment* segment);
QelBool QelAudioSegmentSetFrequencyData(QelAudioSegment* segment, const QelFloat32* values, QelUint count);
QelBool QelAudioSegmentCalculatePower(QelAudioSegment* segment);
QelBool QelAudioSegmentCalculateNoisePower(QelAudioSegment* segment, QelAudioBackgroundNoiseTracker* tracker);
QelBool QelAudioSegmentComputeVad(QelAudioSegment* segment, QelAudioVadInternal* detector);
QelFloat32* QelAudioSegmentGetPower(QelAudioSegment* segment);
QelFloat32* QelAudioSegmentGetNoisePower(QelAudioSegment* segment);
QelBool QelAudioSegmentGetSpeechFlag(const QelAudioSegment* segment);
QelFloat32 QelAudioSegmentGetSpeechValue(const QelAudioSegment* segment);
QelUint QelAudioSegmentGetFftLength(const QelAudioSegment* segment);
QelInt64 QelAudioSegmentGetTimestamp(const QelAudioSegment* segment);
