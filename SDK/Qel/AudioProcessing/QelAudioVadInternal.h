// Voice activity from a power spectrum and its noise estimate: bins are
// grouped into bands (ranges in Hz), each band's peak power over the last H
// segments is compared with its current noise, and the mean ratio in dB is
// thresholded against a floor that follows the level in quiet periods.
#pragma once

#include "Os/QelAllocator.h"
#include "Types/QelTypes.h"

#include <cstdio>

struct QelAudioVadBand {
  QelUint firstBin;
  QelUint binCount;
};

struct QelAudioVadInternal {
  QelUint fftLength;
  QelUint historyFrames;  // H
  QelUint sampleRate;
  QelAllocator* allocator;
  QelAudioVadBand* bands;
  QelUint bandCount;         // B
  QelFloat32* powerHistory;  // (H + 10) frames of B band averages
  QelFloat32* noiseHistory;
  QelUint writePosition;  // in floats
  QelUint readPosition;
  QelUint ringSize;
  QelFloat32* bandPeaks;
  QelFloat32* bandRatios;
  QelFloat32 level;
  QelFloat32 smoothedFloor;
  QelFloat32 floor;
  QelFloat32 threshold;
};

// The two band tables of the callers, as (low Hz, high Hz) pairs.
extern const QelUint kQelAudioVadTwelveBands[12][2];
extern const QelUint kQelAudioVadFiveBands[5][2];

// Allocates nothing; bands come with QelAudioVadInternalSetBandInfo.
QelAudioVadInternal* QelAudioVadInternalConstruct(QelAudioVadInternal* detector, QelUint sampleRate, QelUint fftLength,
                                                  QelUint historyFrames, QelAllocator* allocator);
void QelAudioVadInternalDestruct(QelAudioVadInternal* detector);
// False for a range whose low end is not below its high end, or whose bins
// reach past the spectrum (FFT length / 2 + 1 bins): the detector is then
// left without bands.
QelBool QelAudioVadInternalSetBandInfo(QelAudioVadInternal* detector, const QelUint (*ranges)[2], QelUint count);
// Histories cleared, level 0, floor 3 dB; ring positions kept.
QelBool QelAudioVadInternalReset(QelAudioVadInternal* detector);
QelBool QelAudioVadInternalComputeVad(QelAudioVadInternal* detector, const QelFloat32* power, const QelFloat32* noise,
                                      QelUint length, QelBool* speech, QelFloat32* value);
void QelAudioVadInternalComputeLevel(QelAudioVadInternal* detector);
void QelAudioVadInternalUpdateFloor(QelAudioVadInternal* detector);
QelBool QelAudioVadInternalSetThreshold(QelAudioVadInternal* detector, QelFloat32 threshold);
QelBool QelAudioVadInternalGetThreshold(const QelAudioVadInternal* detector, QelFloat32* threshold);
// "vad_thold\t%f\n"
QelBool QelAudioVadInternalReadParameters(QelAudioVadInternal* detector, FILE* file);
QelBool QelAudioVadInternalWriteParameters(const QelAudioVadInternal* detector, FILE* file);
