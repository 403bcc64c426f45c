// One microphone. The platform capture thread hands it device blocks, which
// are re-cut, mono and resampled, into packets of the processing rate and
// queued in a ring of ten seconds; the processing thread runs each packet
// through the capture pipeline (echo cancellation against one registered
// playback device, noise suppression, gain control, voice activity), overlays
// DTMF tones, applies mute and the software volume, measures the energy,
// converts to the caller's format and hands it to the frame callback. It
// keeps timing statistics and can record every stage for offline analysis.
//
// Threads: settings, start and stop on API threads; AddSamples on the
// platform capture thread; processing and the callback on the processing
// thread; the echo reference on the playback device's thread. The recursive
// lock guards settings, state and the registered device; the start/stop
// guard serialises start, stop, registration and the playback notices.
#pragma once

#include "Audio/QelAudioFrameConverter.h"
#include "Audio/QelAudioFrameFactory.h"
#include "Audio/QelAudioRepacketizer.h"
#include "AudioDevice/QelAudioCapturerCoreAudio.h"
#include "AudioDevice/QelAudioDeviceInfo.h"
#include "AudioDevice/QelAudioGenericFile.h"
#include "AudioDevice/QelAudioPlaybackDevice.h"
#include "AudioDevice/QelAudioRecording.h"
#include "AudioDevice/QelAudioRingBuffer.h"
#include "AudioDevice/QelAudioToneGenerator.h"
#include "AudioProcessing/QelAudioProcessingPipeline.h"
#include "Os/QelFile.h"
#include "Os/QelMutex.h"
#include "Os/QelThread.h"

enum : QelInt {
  QEL_AUDIOCAPTURER_SignalVoice = 0,
  QEL_AUDIOCAPTURER_SignalOther = 1,  // processing bypassed, the processing rate follows the device
};
enum : QelInt {
  QEL_AUDIOCAPTURER_ModeOwn = 0,
  QEL_AUDIOCAPTURER_ModePlatform = 1,
};
enum : QelUint64 {
  QEL_AUDIOCAPTURER_VoiceProcessing = 1,  // echo cancellation and noise suppression
  QEL_AUDIOCAPTURER_SpecialVoiceProcessing = 2,
  QEL_AUDIOCAPTURER_AutoGain = 4,
};
enum : QelInt {
  QEL_AUDIOCAPTURER_Started = 0,
  QEL_AUDIOCAPTURER_Stopping = 1,
  QEL_AUDIOCAPTURER_Stopped = 2,
};

struct QelAudioCapturer;
typedef void (*QelAudioCapturerFrameCallback)(QelAudioCapturer* capturer, const QelAudioFrame* frame, void* data);

// The debug recordings of every stage and their side files.
struct QelAudioCapturerRecordings {
  QelBool busy;  // start/stop of the recordings
  QelBool captureActive;
  QelBool playbackActive;
  QelBool captureWriting;
  QelBool playbackWriting;
  QelAudioRecording device;
  QelAudioRecording input;
  QelAudioRecording aec;
  QelAudioRecording agc;
  QelAudioRecording tone;
  QelFile processingInfoFile;
  QelAudioGenericFile processingInfo;
  QelAudioRecording playback;
  QelFile syncFile;
  QelAudioGenericFile sync;
  QelFile deviceInputFile;
  QelAudioGenericFile deviceInput;
  QelAudioVoiceProcessingSink aecSink;
  QelAudioVoiceProcessingSink agcSink;
  QelAudioVoiceProcessingSink infoSink;
  QelString directory;
  QelBool directoryBusy;
};

struct QelAudioCapturer {
  QelMutex lock;
  QelAllocator* allocator;
  QelString name;
  QelString id;
  QelString manufacturer;
  QelBool running;
  QelInt startStopGuard;  // 0 free, 1 held; compare-and-swap only
  QelAudioCapturerFrameCallback callback;
  void* userData;
  QelUint packetInterval;
  QelAudioCapturerCoreAudio platform;
  QelUint volume;
  QelBool muted;
  QelInt signalType;
  QelUint64 components;
  QelBool debugRecordingRequested;
  QelUint deviceRate;
  QelUint deviceChannels;
  QelMediaFormat deviceFormat;
  QelUint outputRate;
  QelMediaFormat outputFormat;
  QelUint outputChannels;
  QelUint processingRate;
  QelMediaFormat processingFormat;
  QelUint processingChannels;
  QelInt state;
  QelUint64 elapsedTime;  // ns of audio packetised since start
  QelAudioToneGenerator tones;
  QelAudioFrameConverter outputConverter;
  QelAudioRingBuffer ring;
  QelAudioRepacketizer repacketizer;
  QelAudioFrameFactory processingFactory;  // filled by the repacketizer callback
  QelAudioFrameFactory threadFactory;      // read by the processing thread
  QelAudioFrameFactory outputFactory;
  QelInt64 nextTimestamp;
  QelUint64 droppedDuration;
  QelInt64 previousBlockTime;
  QelInt64 skewWindowStart;
  QelUint skewSampleCount;
  QelUint measuredRate;
  QelBool platformVoiceProcessingAvailable;
  QelBool platformAutoGainAvailable;
  QelAudioProcessing processing;
  QelBool processingBuilt;
  QelAudioPlaybackDevice* playbackDevice;
  QelAudioCapturerRecordings recordings;
  QelThread thread;
  QelBool threadRunning;
  QelInt voiceProcessingMode;
  QelBool useOldVoiceProcessing;
  QelUint64 pushedDuration;
  QelUint64 processingTime;
};

QelBool QelAudioCapturerInitialize(void);
void QelAudioCapturerUninitialize(void);
// Null, nothing left behind, when a member cannot be built or no capture
// endpoint has the description's id.
QelAudioCapturer* QelAudioCapturerConstruct(QelAudioCapturer* capturer, const QelAudioDeviceInfo* description,
                                            QelAllocator* allocator);
// Capturers cannot be copied: both answer null.
QelAudioCapturer* QelAudioCapturerConstructCopy(QelAudioCapturer* capturer, const QelAudioCapturer* source);
QelAudioCapturer* QelAudioCapturerAssign(QelAudioCapturer* capturer, const QelAudioCapturer* source);
void QelAudioCapturerDestruct(QelAudioCapturer* capturer);
QelBool QelAudioCapturerEqual(const QelAudioCapturer* a, const QelAudioCapturer* b);
const QelString* QelAudioCapturerGetName(const QelAudioCapturer* capturer);
const QelString* QelAudioCapturerGetId(const QelAudioCapturer* capturer);
const QelString* QelAudioCapturerGetManufacturer(const QelAudioCapturer* capturer);
QelUint QelAudioCapturerGetPacketInterval(QelAudioCapturer* capturer);
void QelAudioCapturerSetUserData(QelAudioCapturer* capturer, void* data);
void* QelAudioCapturerGetUserData(QelAudioCapturer* capturer);
QelBool QelAudioCapturerIsStarted(QelAudioCapturer* capturer);
// Output "fl32" or "in16", an interval that is a positive multiple of 20 ms.
QelBool QelAudioCapturerStart(QelAudioCapturer* capturer, QelUint outputRate, QelUint outputChannels,
                              const QelMediaFormat* outputFormat, QelUint packetInterval,
                              QelAudioCapturerFrameCallback callback, void* data);
void QelAudioCapturerStop(QelAudioCapturer* capturer);

QelUint QelAudioCapturerGetVolume(QelAudioCapturer* capturer);
void QelAudioCapturerSetVolume(QelAudioCapturer* capturer, QelUint volume);
void QelAudioCapturerMute(QelAudioCapturer* capturer);
void QelAudioCapturerUnmute(QelAudioCapturer* capturer);
QelBool QelAudioCapturerIsMuted(QelAudioCapturer* capturer);
QelUint QelAudioCapturerGetSampleRate(QelAudioCapturer* capturer);
QelMediaFormat QelAudioCapturerGetFormat(QelAudioCapturer* capturer);
QelUint QelAudioCapturerGetNumberOfChannels(QelAudioCapturer* capturer);
QelBool QelAudioCapturerCanGetMasterVolume(QelAudioCapturer* capturer, QelBool* can);
QelBool QelAudioCapturerCanSetMasterVolume(QelAudioCapturer* capturer, QelBool* can);
QelBool QelAudioCapturerGetMasterVolume(QelAudioCapturer* capturer, QelUint* volume);
QelBool QelAudioCapturerSetMasterVolume(QelAudioCapturer* capturer, QelUint volume);
QelBool QelAudioCapturerSetSignalType(QelAudioCapturer* capturer, QelInt type);
QelInt QelAudioCapturerGetSignalType(QelAudioCapturer* capturer);
QelBool QelAudioCapturerSetVoiceProcessingComponents(QelAudioCapturer* capturer, QelUint64 components);
QelUint64 QelAudioCapturerGetVoiceProcessingComponents(QelAudioCapturer* capturer);
QelBool QelAudioCapturerSetVoiceProcessingMode(QelAudioCapturer* capturer, QelInt mode);
QelInt QelAudioCapturerGetVoiceProcessingMode(QelAudioCapturer* capturer);
QelBool QelAudioCapturerUsesOwnVoiceProcessing(QelAudioCapturer* capturer);
QelBool QelAudioCapturerUsesPlatformVoiceProcessing(QelAudioCapturer* capturer);
QelBool QelAudioCapturerUseOldVoiceProcessing(QelAudioCapturer* capturer, QelBool old);
QelBool QelAudioCapturerIsUsingOldVoiceProcessing(QelAudioCapturer* capturer, QelBool* old);
QelBool QelAudioCapturerIsPlatformAutoGainAvailable(QelAudioCapturer* capturer);
QelUint QelAudioCapturerGetClockSkew(QelAudioCapturer* capturer);

QelBool QelAudioCapturerPlayTone(QelAudioCapturer* capturer, char tone, QelUint duration);
QelBool QelAudioCapturerPlayToneContinuously(QelAudioCapturer* capturer, char tone);
void QelAudioCapturerStopTones(QelAudioCapturer* capturer);

// The echo reference.
QelBool QelAudioCapturerRegisterPlaybackDevice(QelAudioCapturer* capturer, QelAudioPlaybackDevice* device);
QelBool QelAudioCapturerUnregisterPlaybackDevice(QelAudioCapturer* capturer, QelAudioPlaybackDevice* device);
QelAudioPlaybackDevice* QelAudioCapturerGetPlaybackDevice(QelAudioCapturer* capturer);
void QelAudioCapturerPlaybackFrameCallback_(QelAudioPlaybackDevice* device, const QelAudioFrame* frame, void* capturer);
void QelAudioCapturerPlaybackStateCallback_(QelAudioPlaybackDevice* device, QelInt event, void* capturer);
QelBool QelAudioCapturerProcessPlaybackAudio(QelAudioCapturer* capturer, QelAudioPlaybackDevice* device,
                                             const QelAudioFrame* frame);
QelBool QelAudioCapturerNotifyPlaybackDeviceStart(QelAudioCapturer* capturer, QelAudioPlaybackDevice* device);
QelBool QelAudioCapturerNotifyPlaybackDeviceStop(QelAudioCapturer* capturer, QelAudioPlaybackDevice* device);

// Debug recordings; the directory must lie inside the recording folder
// (QelAudioRecordingFolder.h), as every recording name does.
QelBool QelAudioCapturerEnableDebugRecording(QelAudioCapturer* capturer, const char* directory);
QelBool QelAudioCapturerDisableDebugRecording(QelAudioCapturer* capturer);
QelBool QelAudioCapturerIsDebugRecordingEnabled(QelAudioCapturer* capturer);
QelBool QelAudioCapturerSetDebugRecording(QelAudioCapturer* capturer, QelBool on);
QelBool QelAudioCapturerGetDebugRecording(QelAudioCapturer* capturer, QelBool* on);
QelBool QelAudioCapturerSetAudioDebugDirectory(QelAudioCapturer* capturer, const char* directory);
QelBool QelAudioCapturerStartDebugRecordings(QelAudioCapturer* capturer);
void QelAudioCapturerStopDebugRecordings(QelAudioCapturer* capturer);

// The platform side: `count` samples over all channels with the device time
// of the first, in ns.
QelBool QelAudioCapturerAddSamples(QelAudioCapturer* capturer, const void* samples, QelUint count,
                                   const QelMediaFormat* format, QelInt64 deviceTime);

// Internal steps, shared by the capturer's source files.
void QelAudioCapturerAddSamplesFrameReady(QelAudioRepacketizer* repacketizer, const void* packet, QelUint count,
                                          void* capturer);
QelInt QelAudioCapturerThread(QelThread* thread, void* capturer);
QelBool QelAudioCapturerProcessAudioFrame(QelAudioCapturer* capturer, const QelAudioFrame* frame);
QelBool QelAudioCapturerAddToneToSamples(QelAudioCapturer* capturer, QelFloat32* samples, QelUint count);
void QelAudioCapturerLogVoiceProcessingUsage(QelAudioCapturer* capturer);
void QelAudioCapturerLogAutoGainUsage(QelAudioCapturer* capturer);
struct QelAudioCapturerGuardHolder {
  QelAudioCapturer* capturer;
};
void QelAudioCapturerTryLockStartStop_(QelAudioCapturerGuardHolder* holder);
void QelAudioCapturerUnlockStartStop_(QelAudioCapturerGuardHolder* holder);
QelBool QelAudioCapturerIsStartingOrStopping_(QelAudioCapturerGuardHolder* holder);
