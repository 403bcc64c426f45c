// Background noise power per bin from one short-time power spectrum per hop,
// by minimum statistics: the power is smoothed with a time-varying factor and
// its bias-compensated minimum is searched over a window of U sub-windows of
// V hops (about T seconds), so a noise floor is forgotten after D = U V hops
// and a rise of the input shows only once the older minima have left.
#pragma once

#include "Os/QelAllocator.h"
#include "Types/QelTypes.h"

struct QelAudioBackgroundNoiseTracker {
  QelUint sampleRate;
  QelUint windowSeconds;  // T
  QelUint hopMs;          // h
  QelUint bins;           // K
  QelAllocator* allocator;
  QelUint frames;
  QelFloat32* input;        // Y
  QelFloat32* smoothed;     // P
  QelFloat32* noise;        // sigma^2
  QelUint windowFrames;     // D
  QelUint subWindows;       // U
  QelUint subWindowLength;  // V
  QelFloat32 biasD;         // M(D)
  QelFloat32 biasV;         // M(V)
  QelFloat32 alphaCorrection;
  QelFloat32 snrExponent;
  QelFloat32* firstMoment;   // mean of P
  QelFloat32* secondMoment;  // mean of P^2
  QelFloat32* actmin;
  QelFloat32* minimaStore;  // U rows of K
  QelFloat32* actminSub;
  QelUint subWindowCounter;
  QelFloat32* pminU;
  QelFloat32 constantD;  // (D - 1) 2 (1 - M(D))
  QelFloat32 constantV;
  QelFloat32 twiceBiasD;  // 2 M(D)
  QelFloat32 twiceBiasV;
  QelFloat32* alpha;
  QelFloat32* inverseQeq;
  QelUint8* newMinimum;
  QelUint storePosition;
  QelUint storeSize;
  QelUint64* smoothedInteger;
  QelUint64* noiseInteger;
};

QelAudioBackgroundNoiseTracker* QelAudioBackgroundNoiseTrackerConstruct(QelAudioBackgroundNoiseTracker* tracker,
                                                                        QelUint sampleRate, QelUint windowSeconds,
                                                                        QelUint hopMs, QelUint bins,
                                                                        QelAllocator* allocator);
void QelAudioBackgroundNoiseTrackerDestruct(QelAudioBackgroundNoiseTracker* tracker);
// Back to the unseeded state: the next frame seeds the estimates.
void QelAudioBackgroundNoiseTrackerInitialize(QelAudioBackgroundNoiseTracker* tracker);
// One frame of `count` = K powers. Adds 1e-9 to each value of `power` in
// place (so silence divides by nothing). Null, nothing changed, for another
// count or a NaN or infinite power.
QelAudioBackgroundNoiseTracker* QelAudioBackgroundNoiseTrackerInsertDataFloat32(QelAudioBackgroundNoiseTracker* tracker,
                                                                                QelFloat32* power, QelUint count);
// As above from integer powers, each raised by 1 in place.
QelAudioBackgroundNoiseTracker* QelAudioBackgroundNoiseTrackerInsertDataUint64(QelAudioBackgroundNoiseTracker* tracker,
                                                                               QelUint64* power, QelUint count);
const QelFloat32* QelAudioBackgroundNoiseTrackerGetPFloat32(const QelAudioBackgroundNoiseTracker* tracker);
const QelFloat32* QelAudioBackgroundNoiseTrackerGets2nFloat32(const QelAudioBackgroundNoiseTracker* tracker);
// Truncated to integers.
const QelUint64* QelAudioBackgroundNoiseTrackerGetPUint64(QelAudioBackgroundNoiseTracker* tracker);
const QelUint64* QelAudioBackgroundNoiseTrackerGets2nUint64(QelAudioBackgroundNoiseTracker* tracker);
