// Whether recent input is periodic, by the cumulative mean normalised
// difference over lags 1 .. rate / lowest frequency of the last W samples;
// blocks of B samples enter at a time.
#pragma once

#include "Os/QelAllocator.h"
#include "Types/QelTypes.h"

struct QelAudioPeriodicityDetector {
  QelAllocator* allocator;
  QelUint maximumLag;  // T
  QelUint length;      // W + T
  QelUint window;      // W
  QelUint blockSize;   // B
  QelFloat32* signal;
  QelFloat32* squares;
  QelBool periodic;
  QelFloat32 minimum;
};

// Null when T is 0 or W is not a multiple of B.
QelAudioPeriodicityDetector* QelAudioPeriodicityDetectorConstruct(QelAudioPeriodicityDetector* detector,
                                                                  QelUint sampleRate, QelUint lowestFrequency,
                                                                  QelUint window, QelUint blockSize,
                                                                  QelAllocator* allocator);
void QelAudioPeriodicityDetectorDestruct(QelAudioPeriodicityDetector* detector);
void QelAudioPeriodicityDetectorReset(QelAudioPeriodicityDetector* detector);
// Without `compute` the minimum is 1 (not periodic). Silence (zero energy at
// every lag) is not periodic either.
QelBool QelAudioPeriodicityDetectorProcess(QelAudioPeriodicityDetector* detector, const QelFloat32* block,
                                           QelBool compute, QelUint blockSize);
QelBool QelAudioPeriodicityDetectorGetPeriodic(const QelAudioPeriodicityDetector* detector);
QelFloat32 QelAudioPeriodicityDetectorGetMinimum(const QelAudioPeriodicityDetector* detector);
