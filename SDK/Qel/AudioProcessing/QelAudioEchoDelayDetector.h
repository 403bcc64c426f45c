// The delay, in 4 ms segments, between the reference (what the speaker
// played) and its echo in the capture. Each segment both sides become bit
// patterns of band activity; every candidate delay scores how well the near
// pattern matches the far pattern that many segments earlier, summed over a
// history of Lh segments, and the estimate moves to the best score under
// rules that favour staying put. Segments without a far side are drift.
#pragma once

#include "AudioProcessing/QelAudioSlidingWindow.h"
#include "Os/QelAllocator.h"
#include "Types/QelTypes.h"

// Band sums of a power spectrum, DC skipped: band b holds bins
// 1 + b n .. n + b n for n bins per band.
struct QelAudioPowerAccumulator {
  QelUint bandCount;
  QelUint binsPerBand;
  QelUint firstBin;
  QelAllocator* allocator;
  QelFloat32* bands;
};

QelAudioPowerAccumulator* QelAudioPowerAccumulatorConstruct(QelAudioPowerAccumulator* accumulator, QelUint bandCount,
                                                            QelUint binsPerBand, QelAllocator* allocator);
void QelAudioPowerAccumulatorDestruct(QelAudioPowerAccumulator* accumulator);
// Null when `count` is below band count x bins per band + 1.
const QelFloat32* QelAudioPowerAccumulatorCalculateBins(QelAudioPowerAccumulator* accumulator, const QelFloat32* power,
                                                        QelUint count);

constexpr QelUint kQelAudioEchoDelayMaxBands = 32;

struct QelAudioEchoDelayDetector {
  QelUint historyLength;     // Lh
  QelUint farHistoryLength;  // Lh + Nd
  QelUint delays;            // Nd
  QelUint bandCount;         // B
  QelUint* nearHistory;      // newest last
  QelUint* farHistory;
  QelAudioSlidingWindow farActivity;
  QelFloat32* scores;        // Nd
  QelFloat32* scoreHistory;  // Nd rows of Lh
  QelUint scorePosition;
  QelFloat32 farActivityPeak;
  QelUint delay;
  QelBool farPresent;
  QelBool drifting;
  QelBool initial;
  QelUint driftLength;
  QelUint accumulatedDrift;
  QelAllocator* allocator;
};

// Null for more than 32 bands.
QelAudioEchoDelayDetector* QelAudioEchoDelayDetectorConstruct(QelAudioEchoDelayDetector* detector,
                                                              QelUint historyLength, QelUint delays, QelUint bandCount,
                                                              QelAllocator* allocator);
void QelAudioEchoDelayDetectorDestruct(QelAudioEchoDelayDetector* detector);
QelBool QelAudioEchoDelayDetectorReset(QelAudioEchoDelayDetector* detector);
// A full reset that keeps the delay and a fifth of the far activity peak.
QelBool QelAudioEchoDelayDetectorSoftReset(QelAudioEchoDelayDetector* detector);
// One segment; the far arrays are null when no reference segment was there.
QelBool QelAudioEchoDelayDetectorInsertBins(QelAudioEchoDelayDetector* detector, const QelFloat32* nearPower,
                                            const QelFloat32* nearNoise, const QelFloat32* farPower,
                                            const QelFloat32* farNoise, QelUint count);
QelUint QelAudioEchoDelayDetectorGetDelay(const QelAudioEchoDelayDetector* detector);
