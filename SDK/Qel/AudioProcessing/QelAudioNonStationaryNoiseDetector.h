// Whether the captured sound is non-stationary noise: hops that the voice
// detector flags but that show no voiced periodicity. Between two confirmed
// extremes of the band level (40 dB apart) it collects the periodicity of the
// flagged hops and answers from the smallest of them; a hop that is clearly
// periodic (cumulative mean normalised difference at most 0.1) is speech.
#pragma once

#include "AudioProcessing/QelAudioExtremes.h"
#include "AudioProcessing/QelAudioPeakPicking.h"
#include "AudioProcessing/QelAudioPeriodicityDetector.h"
#include "AudioProcessing/QelAudioRFFT.h"
#include "AudioProcessing/QelAudioSegment.h"
#include "Os/QelAllocator.h"
#include "Types/QelTypes.h"

struct QelAudioNonStationaryNoiseDetector {
  QelAllocator* allocator;
  QelUint historyLength;  // H = W / A + 1 hops
  QelFloat32* levels;     // dB
  QelFloat32* periodicities;
  QelUint8* speechFlags;
  QelUint position;
  QelFloat32 lastPeriodicity;
  QelFloat32 lastDecisionValue;
  QelUint positionAfterExtremum;
  QelAudioExtremaPicker extrema;
  QelAudioSortedExtremes smallest;
  QelAudioPeriodicityDetector periodicity;
  QelFloat32* timeBuffer;  // FFT length
  QelFloat32* spectrum;    // FFT length
  QelAudioRFFT rfft;
  QelUint frameSamples;    // L
  QelUint advanceSamples;  // a
  QelUint fftLength;
  QelUint firstBin;
  QelUint endBin;
  QelBool decision;
  QelUint hold;
  QelUint frames;
  QelUint framesSinceExtremum;
  QelUint collected;
  QelBool firstHop;
  QelBool enabled;
  QelUint collectedLimit;
  QelUint holdLength;
  QelUint holdThreshold;
};

// (window ms, rate, frame ms, advance ms, low Hz, high Hz); the frame must be
// a multiple of the advance.
QelAudioNonStationaryNoiseDetector* QelAudioNonStationaryNoiseDetectorConstruct(
    QelAudioNonStationaryNoiseDetector* detector, QelUint windowMs, QelUint sampleRate, QelUint frameMs,
    QelUint advanceMs, QelUint lowHz, QelUint highHz, QelAllocator* allocator);
void QelAudioNonStationaryNoiseDetectorDestruct(QelAudioNonStationaryNoiseDetector* detector);
// Enabling a disabled detector resets it.
void QelAudioNonStationaryNoiseDetectorEnable(QelAudioNonStationaryNoiseDetector* detector);
void QelAudioNonStationaryNoiseDetectorDisable(QelAudioNonStationaryNoiseDetector* detector);
QelBool QelAudioNonStationaryNoiseDetectorIsEnabled(const QelAudioNonStationaryNoiseDetector* detector);
void QelAudioNonStationaryNoiseDetectorReset(QelAudioNonStationaryNoiseDetector* detector);
// One hop from an analysis segment whose power is computed (its second speech
// flag decides); false for a segment of another frame length.
QelBool QelAudioNonStationaryNoiseDetectorProcessSegment(QelAudioNonStationaryNoiseDetector* detector,
                                                         const QelAudioSegment* segment, QelBool* decision);
// One hop of exactly the advance in raw samples; `extra` is not used.
QelBool QelAudioNonStationaryNoiseDetectorProcessSamples(QelAudioNonStationaryNoiseDetector* detector,
                                                         const QelFloat32* samples, QelUint count, QelBool speech,
                                                         QelFloat32 extra, QelBool* decision);
QelBool QelAudioNonStationaryNoiseDetectorInsertData(QelAudioNonStationaryNoiseDetector* detector, QelFloat32 level,
                                                     QelFloat32 periodicity, QelBool speech, QelBool* decision);
