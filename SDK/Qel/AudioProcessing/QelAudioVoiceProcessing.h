// The voice processing chain of one microphone stream. Mono float capture
// frames of a fixed duration (a multiple of 4 ms) are processed in place:
// analysed in 8 ms segments every 4 ms, the echo of the attached reference
// (what the speaker played) removed by five magnitude filters around the
// detected echo delay and a residual stage, background noise suppressed, the
// level controlled, and the frame marked with a speech decision. The chain
// allocates only at construction and when the reference side is attached.
//
// Threads: one capture thread processes capture frames; the playback thread
// may queue reference frames at the same time (a single-producer ring).
// Everything else must not overlap either processing call.
#pragma once

#include "Audio/QelAudioFrame.h"
#include "Audio/QelAudioFrameBuffer.h"
#include "AudioProcessing/QelAudioAgc.h"
#include "AudioProcessing/QelAudioBackgroundNoiseTracker.h"
#include "AudioProcessing/QelAudioEchoDelayDetector.h"
#include "AudioProcessing/QelAudioFDAF.h"
#include "AudioProcessing/QelAudioNonStationaryNoiseDetector.h"
#include "AudioProcessing/QelAudioPreEmphasisFilter.h"
#include "AudioProcessing/QelAudioProcessingWindow.h"
#include "AudioProcessing/QelAudioRFFT.h"
#include "AudioProcessing/QelAudioSegment.h"
#include "AudioProcessing/QelAudioSignalDivider.h"
#include "AudioProcessing/QelAudioSlidingWindow.h"
#include "AudioProcessing/QelAudioVadInternal.h"
#include "Os/QelAllocator.h"
#include "Types/QelTypes.h"

// A debug sink: receives hops of output samples (recordings) or bytes (the
// debug file). Answers false when it could not take them.
struct QelAudioVoiceProcessingSink {
  QelBool (*write)(void* context, const void* data, QelUint bytes);
  void* context;
};

constexpr QelUint kQelAudioVoiceProcessingFilters = 5;
constexpr QelUint kQelAudioVoiceProcessingCaptureSegments = 250;
constexpr QelUint kQelAudioVoiceProcessingReferenceSegments = 125;

struct QelAudioVoiceProcessing {
  QelAllocator* allocator;
  QelUint sampleRate;
  QelUint frameMs;
  QelUint frameSamples;
  QelUint hop;
  QelUint segmentLength;
  QelUint fftLength;
  QelUint bins;
  QelBool firstFrame;
  QelInt detectorBinsPerBand;
  QelInt detectorBands;
  QelBool afterSilence;
  QelFloat32* captureWork;       // FFT length
  QelFloat32* referenceWork;     // FFT length, reference side only
  QelFloat32* overlapAdd;        // segment length
  QelFloat32* detectorAnalysis;  // hop + frame samples
  QelFloat32* linearGain;        // bins
  QelAudioPreEmphasisFilter preEmphasis;
  QelAudioBackgroundNoiseTracker captureNoise;
  QelAudioRFFT rfft;
  QelAudioSignalDivider captureDivider;
  QelAudioProcessingWindow window;
  QelAudioVadInternal captureVad;
  QelAudioVadInternal afterEchoVad;
  QelAudioVadInternal specialVad;
  QelAudioFDAF filters[kQelAudioVoiceProcessingFilters];
  QelAudioAgc agc;
  QelAudioNonStationaryNoiseDetector nonStationary;
  QelAudioSlidingWindow captureJumps;
  QelInt64 expectedCaptureTime;
  QelInt64 captureJump;
  QelAudioSegment* captureSegments;  // 250
  QelInt captureWrite;
  QelInt captureRead;
  QelAudioEchoDelayDetector echoDelay;
  QelAudioPowerAccumulator bands;
  QelFloat32* nearPowerBands;
  QelFloat32* nearNoiseBands;
  QelFloat32* farPowerBands;
  QelFloat32* farNoiseBands;
  QelAudioSegment* referenceSegments;  // 125
  QelInt referenceWrite;
  QelInt referenceRead;
  QelAudioProcessingWindow referenceWindow;
  QelAudioSignalDivider referenceDivider;
  QelAudioVadInternal referenceVad;
  QelAudioBackgroundNoiseTracker referenceNoise;
  QelAudioFrameBuffer referenceFrames;
  QelInt64 referenceJump;
  QelInt64 expectedReferenceTime;
  QelAudioSlidingWindow referenceJumps;
  const QelAudioVoiceProcessingSink* echoSuppressedRecording;
  const QelAudioVoiceProcessingSink* gainControlledRecording;
  const QelAudioVoiceProcessingSink* debugFile;
  QelBool referenceAttached;
  QelBool referenceDataReceived;  // written by the playback thread
  QelBool firstReferenceSegment;
  QelBool voiceProcessing;
  QelFloat32* overSubtraction;  // bins
  QelFloat32 gainFloor;
  QelFloat32 speechFloor;
  QelInt speechSeen;
  QelFloat32* frequencyWeights;  // bins
  QelFloat32* residualTarget;    // bins
  QelAudioSlidingWindow noiseLevels;
};

// Frame ms a multiple of 4; rate 16000, 24000, 32000 or 48000 Hz.
QelAudioVoiceProcessing* QelAudioVoiceProcessingConstruct(QelAudioVoiceProcessing* vp, QelUint frameMs,
                                                          QelUint sampleRate, QelAllocator* allocator);
void QelAudioVoiceProcessingDestruct(QelAudioVoiceProcessing* vp);
QelBool QelAudioVoiceProcessingSetVP(QelAudioVoiceProcessing* vp, QelBool on);
QelBool QelAudioVoiceProcessingGetVP(const QelAudioVoiceProcessing* vp, QelBool* on);
QelBool QelAudioVoiceProcessingSetAgc(QelAudioVoiceProcessing* vp, QelBool on);
QelBool QelAudioVoiceProcessingGetAgc(const QelAudioVoiceProcessing* vp, QelBool* on);
QelBool QelAudioVoiceProcessingSetSpecialVoiceProcessing(QelAudioVoiceProcessing* vp, QelBool on);
QelBool QelAudioVoiceProcessingGetSpecialVoiceProcessing(const QelAudioVoiceProcessing* vp, QelBool* on);
QelBool QelAudioVoiceProcessingAddPlayback(QelAudioVoiceProcessing* vp);
void QelAudioVoiceProcessingRemovePlayback(QelAudioVoiceProcessing* vp);
// Playback thread: queues one reference frame (mono float at the chain's rate
// and frame length).
QelBool QelAudioVoiceProcessingProcessPlaybackData(QelAudioVoiceProcessing* vp, const QelAudioFrame* frame);
// Capture thread: processes one mono float frame in place and sets its
// "speechDetected" property. NaN and infinite samples are taken as silence.
QelBool QelAudioVoiceProcessingProcessCaptureData(QelAudioVoiceProcessing* vp, const QelAudioFrame* frame);
void QelAudioVoiceProcessingResetPlayback(QelAudioVoiceProcessing* vp);
QelBool QelAudioVoiceProcessingReset(QelAudioVoiceProcessing* vp);
QelBool QelAudioVoiceProcessingSetRecordings(QelAudioVoiceProcessing* vp,
                                             const QelAudioVoiceProcessingSink* echoSuppressedRecording,
                                             const QelAudioVoiceProcessingSink* gainControlledRecording,
                                             const QelAudioVoiceProcessingSink* debugFile);
void QelAudioVoiceProcessingClearRecordings(QelAudioVoiceProcessing* vp);
