// The capture-side voice pipeline of one microphone. The capture processing
// thread queues each captured frame and takes processed frames back in order;
// the playback thread hands in what the speaker played as echo reference. A
// captured frame is released only once reference audio covering it has
// arrived, so that its echo can be cancelled. Two modes, fixed at
// construction: the old mode runs its own analysis, echo canceller, spectral
// suppression and resynthesis hop by hop; the new mode hands each frame to
// the voice processing chain.
//
// Threads: capture input, output and processing on one thread; reference
// processing on the playback thread; control calls, the stopped notice among
// them, on any other. Two capacity-1 queues are the locks: control calls
// take both, capture processing waits for its own, reference processing only
// tries its own and skips the frame when it is held.
#pragma once

#include "Audio/QelAudioFrame.h"
#include "Audio/QelAudioFrameBuffer.h"
#include "Audio/QelAudioFrameFactory.h"
#include "Audio/QelAudioFrameRepacketizer.h"
#include "AudioProcessing/QelAudioAec.h"
#include "AudioProcessing/QelAudioAgc.h"
#include "AudioProcessing/QelAudioBackgroundNoiseTracker.h"
#include "AudioProcessing/QelAudioNS.h"
#include "AudioProcessing/QelAudioNonStationaryNoiseDetector.h"
#include "AudioProcessing/QelAudioPreEmphasisFilter.h"
#include "AudioProcessing/QelAudioProcessingWindow.h"
#include "AudioProcessing/QelAudioRFFT.h"
#include "AudioProcessing/QelAudioSegment.h"
#include "AudioProcessing/QelAudioSignalDivider.h"
#include "AudioProcessing/QelAudioSlidingWindow.h"
#include "AudioProcessing/QelAudioVadInternal.h"
#include "AudioProcessing/QelAudioVoiceProcessing.h"
#include "Os/QelQueue.h"
#include "Os/QelString.h"
#include "Utils/QelMediaFormat.h"

constexpr QelUint kQelAudioProcessingReferenceRing = 2500;  // 10 s of 4 ms hops
constexpr QelUint kQelAudioProcessingNoiseFloorWindow = 2500;

// Old mode, capture side: analysis, suppression and resynthesis state.
struct QelAudioProcessingCapture {
  QelAudioNS ns;
  QelAudioAgc agc;
  QelAudioSignalDivider divider;
  QelAudioVadInternal vadA;
  QelAudioVadInternal vadB;
  QelAudioBackgroundNoiseTracker noise;
  QelAudioSegment segment;
  QelAudioRFFT rfft;
  QelAudioProcessingWindow analysisWindow;
  QelAudioProcessingWindow synthesisWindow;
  QelAudioSlidingWindow noiseFloor;
  QelAudioPreEmphasisFilter preEmphasis;
  QelAudioVadInternal vadC;
  QelAudioNonStationaryNoiseDetector nonStationary;
  QelFloat32* levelRatio;       // bins
  QelFloat32* overSubtraction;  // bins
  QelFloat32 floor;
  QelInt speechSeen;
  QelFloat32* frequencyWeight;  // bins
  QelFloat32* targetPower;      // bins
  QelUint segmentLength;
  QelUint fftLength;
  QelUint bins;
  QelUint hop;
  QelFloat32* output;  // output buffer length
  QelFloat32 lastPeak;
};

// Old mode, reference side: built while a reference is attached. The ring has
// one writer (the playback thread) and one reader (the capture thread).
struct QelAudioProcessingReference {
  QelFloat32 lastPeak;
  QelAudioAec aec;
  QelAudioSignalDivider divider;
  QelAudioVadInternal vad;
  QelAudioBackgroundNoiseTracker noise;
  QelAudioSegment segment;
  QelAudioRFFT rfft;
  QelAudioSegment* ring;  // kQelAudioProcessingReferenceRing
  QelInt writeIndex;
  QelInt readIndex;
};

struct QelAudioProcessing {
  QelBool useOldVoiceProcessing;
  QelBool bypass;
  QelBool playbackAdded;
  QelUint sampleRate;
  QelUint numberOfChannels;
  QelMediaFormat format;
  QelUint packetInterval;
  QelString name;
  QelQueue syncQueue;
  QelQueue playbackSyncQueue;
  QelInt samplesPerFrame;
  QelInt outputBufferLength;
  QelAudioFrameBuffer captureFrames;
  QelUint playbackFrames;  // since attach or the last stop; read by the capture thread
  QelUint playbackFramesLogAt;
  QelBool repacketizerBuilt;
  QelAudioFrameRepacketizer repacketizer;
  QelAudioFrameFactory referenceFactory;
  QelAudioVoiceProcessing* chain;          // new mode
  QelAudioFrameBuffer referenceFrames;     // new mode, while attached
  QelBool playbackReceived;                // new mode; written by the playback thread
  QelAudioProcessingCapture* capture;      // old mode
  QelAudioProcessingReference* reference;  // old mode, while attached
  QelUint referenceSegmentsWritten;        // never reset
  const QelAudioVoiceProcessingSink* beforeGainRecording;
  const QelAudioVoiceProcessingSink* afterGainRecording;
  const QelAudioVoiceProcessingSink* timingFile;
  QelFloat32 aecLevel;
  QelFloat32 nsLevel;
  QelBool lastSpeech;
  QelUint captureCalls;
  QelUint captureCallsLogAt;
  QelAudioSlidingWindow skewWindow;
  QelInt64 expectedCaptureTime;
  QelInt64 skewCompensation;
  QelAllocator* allocator;
};

// Mono "fl32" at 16, 24, 32 or 48 kHz, an interval that is a multiple of 20
// ms (at most 360 ms in the old mode). Null, logged, otherwise.
QelAudioProcessing* QelAudioProcessingConstruct(QelAudioProcessing* processing, QelUint sampleRate,
                                                QelUint numberOfChannels, const QelMediaFormat* format,
                                                QelUint packetInterval, QelBool useOldVoiceProcessing, const char* name,
                                                QelAllocator* allocator);
void QelAudioProcessingDestruct(QelAudioProcessing* processing);
QelBool QelAudioProcessingAddPlayback(QelAudioProcessing* processing);
void QelAudioProcessingRemovePlayback(QelAudioProcessing* processing);
// True also when the buffer was full and the frame was dropped.
QelBool QelAudioProcessingInputCaptureData(QelAudioProcessing* processing, const QelAudioFrame* frame);
// Writes the next processed frame into `frame` (*produced true) once it is
// ready; *produced false while nothing is ready.
QelBool QelAudioProcessingOutputCaptureData(QelAudioProcessing* processing, QelAudioFrame* frame, QelBool* produced);
QelBool QelAudioProcessingProcessPlaybackData(QelAudioProcessing* processing, const QelAudioFrame* frame);
// The reference device stopped: captured audio is no longer held for it and
// the echo canceller waits for reference audio to resume.
void QelAudioProcessingPlaybackStopped(QelAudioProcessing* processing);
QelBool QelAudioProcessingSetBypass(QelAudioProcessing* processing, QelBool bypass);
QelBool QelAudioProcessingGetBypass(QelAudioProcessing* processing);
QelBool QelAudioProcessingSetVoiceProcessing(QelAudioProcessing* processing, QelBool on);
QelBool QelAudioProcessingGetVoiceProcessing(QelAudioProcessing* processing, QelBool* on);
QelBool QelAudioProcessingSetAutoGain(QelAudioProcessing* processing, QelBool on);
QelBool QelAudioProcessingGetAutoGain(QelAudioProcessing* processing, QelBool* on);
QelBool QelAudioProcessingSetSpecialVoiceProcessing(QelAudioProcessing* processing, QelBool on);
QelBool QelAudioProcessingGetSpecialVoiceProcessing(QelAudioProcessing* processing, QelBool* on);
// The sinks stay the caller's; hops of float samples before and after gain
// control, and 16-byte timing records (kind, nanoseconds).
QelBool QelAudioProcessingSetDebugRecordings(QelAudioProcessing* processing,
                                             const QelAudioVoiceProcessingSink* beforeGain,
                                             const QelAudioVoiceProcessingSink* afterGain,
                                             const QelAudioVoiceProcessingSink* timingFile);
QelBool QelAudioProcessingClearDebugRecordings(QelAudioProcessing* processing);
QelBool QelAudioProcessingReset(QelAudioProcessing* processing);
QelBool QelAudioProcessingSetLevels(QelAudioProcessing* processing, QelFloat32 aecLevel, QelFloat32 nsLevel);
QelBool QelAudioProcessingGetLevels(QelAudioProcessing* processing, QelFloat32* aecLevel, QelFloat32* nsLevel);
QelBool QelAudioProcessingGetUseOldVoiceProcessing(QelAudioProcessing* processing, QelBool* old);

// Internal steps, shared by the pipeline's two source files.
QelBool QelAudioProcessingLock(QelAudioProcessing* processing);
void QelAudioProcessingUnlock(QelAudioProcessing* processing);
QelBool QelAudioProcessingProcessCaptureData(QelAudioProcessing* processing, const QelAudioFrame* frame);
QelBool QelAudioProcessingConstructCaptureObjects(QelAudioProcessing* processing);
void QelAudioProcessingDestructCaptureObjects(QelAudioProcessing* processing);
QelBool QelAudioProcessingConstructPlaybackObjects(QelAudioProcessing* processing);
void QelAudioProcessingDestructPlaybackObjects(QelAudioProcessing* processing);
void QelAudioProcessingGetPlaybackSegmentsIntoAec(QelAudioProcessing* processing, QelInt64 captureTime);
void QelAudioProcessingAlignPlaybackSegmentsToTime(QelAudioProcessing* processing, QelInt64 time);
QelBool QelAudioProcessingSetVoiceProcessing_(QelAudioProcessing* processing, QelBool on);
QelBool QelAudioProcessingGetVoiceProcessing_(QelAudioProcessing* processing, QelBool* on);
QelBool QelAudioProcessingSetAutoGain_(QelAudioProcessing* processing, QelBool on);
QelBool QelAudioProcessingGetAutoGain_(QelAudioProcessing* processing, QelBool* on);
QelBool QelAudioProcessingSetSpecialVoiceProcessing_(QelAudioProcessing* processing, QelBool on);
QelBool QelAudioProcessingGetSpecialVoiceProcessing_(QelAudioProcessing* processing, QelBool* on);
