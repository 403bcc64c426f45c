// One speaker. It owns its playback streams and, once per period of its
// platform playback thread, asks every active stream for exactly the samples
// of the period, adds any DTMF tone, sums them (clipped to +-0.999999) and
// hands the mix to the platform; registered callbacks (the capturer's echo
// reference) get a copy on that thread under the device lock and are told of
// every start and stop. A stream that cannot fill a period leaves the active
// list until its next frame. At most 50 streams, since a period mixes in 50
// preallocated buffers of 8192 samples; periods above 8192 samples are
// refused and play nothing.
#pragma once

#include "Audio/QelAudioFrameFactory.h"
#include "AudioDevice/QelAudioDeviceInfo.h"
#include "AudioDevice/QelAudioPlaybackStream.h"
#include "AudioDevice/QelAudioRequestTiming.h"
#include "AudioDevice/QelAudioToneGenerator.h"
#include "Os/QelBasicVectors.h"
#include "Os/QelPointerList.h"
#include "Os/QelThread.h"

struct QelAudioPlaybackDeviceCoreAudio;

typedef void (*QelAudioPlaybackDeviceFrameCallback)(QelAudioPlaybackDevice* device, const QelAudioFrame* frame,
                                                    void* data);
typedef void (*QelAudioPlaybackDeviceStateCallback)(QelAudioPlaybackDevice* device, QelInt event, void* data);
QEL_VECTOR_DECLARE_PLAIN(QelAudioPlaybackDeviceFrameCallback)
QEL_VECTOR_DECLARE_PLAIN(QelAudioPlaybackDeviceStateCallback)

enum : QelInt {
  QEL_AUDIOPLAYBACKDEVICE_Started = 0,
  QEL_AUDIOPLAYBACKDEVICE_Stopping = 1,
  QEL_AUDIOPLAYBACKDEVICE_Stopped = 2,
};

constexpr QelUint QEL_AUDIOPLAYBACKDEVICE_MIX_BUFFERS = 50;
constexpr QelUint QEL_AUDIOPLAYBACKDEVICE_MIX_SAMPLES = 8192;

struct QelAudioPlaybackDevice {
  QelString name;
  QelString id;
  QelString manufacturer;
  QelInt kind;
  QelMutex lock;
  QelAllocator* allocator;
  QelBool started;
  QelInt startInProgress;
  QelVector_QelVoidPtr streams;  // of QelAudioPlaybackStream*, owned, in creation order
  QelAudioPlaybackDeviceCoreAudio* platform;
  QelThread* platformThread;
  QelBool paused;
  QelUint volume;
  QelMediaFormat format;  // always "fl32"
  QelUint sampleRate;
  QelUint numberOfChannels;
  QelFloat32* mixBuffers[QEL_AUDIOPLAYBACKDEVICE_MIX_BUFFERS];
  QelUint previousRequestSize;
  QelList_QelVoidPtr activeStreams;
  QelVector_QelAudioPlaybackDeviceFrameCallback frameCallbacks;
  QelVector_QelVoidPtr callbackData;
  QelVector_QelAudioPlaybackDeviceStateCallback stateCallbacks;
  QelInt state;
  QelAudioToneGenerator toneGenerator;
  QelAudioRequestTiming timing;  // measuredClock: samples per second (clock skew)
  QelBool neverSet;
  QelAudioPlaybackStream* soundStream;
  QelBool soundLooping;
  QelThread soundThread;
  QelBool soundThreadBuilt;
  QelAudioFrame soundFrame;
  QelUint packetInterval;  // ms
  QelBool streamsPaused;
  QelAudioFrameFactory frameFactory;
  QelBool frameFactoryBuilt;
};

QelBool QelAudioPlaybackDeviceInitialize(void);
void QelAudioPlaybackDeviceUninitialize(void);
// Null, after logging, when a copy or a member cannot be built or the
// endpoint is not found.
QelAudioPlaybackDevice* QelAudioPlaybackDeviceConstruct(QelAudioPlaybackDevice* device,
                                                        const QelAudioDeviceInfo* description, QelAllocator* allocator);
void QelAudioPlaybackDeviceDestruct(QelAudioPlaybackDevice* device);
QelBool QelAudioPlaybackDeviceEqual(const QelAudioPlaybackDevice* a, const QelAudioPlaybackDevice* b);
const QelString* QelAudioPlaybackDeviceGetName(const QelAudioPlaybackDevice* device);
const QelString* QelAudioPlaybackDeviceGetId(const QelAudioPlaybackDevice* device);
const QelString* QelAudioPlaybackDeviceGetManufacturer(const QelAudioPlaybackDevice* device);
QelBool QelAudioPlaybackDeviceStart(QelAudioPlaybackDevice* device);
void QelAudioPlaybackDeviceStop(QelAudioPlaybackDevice* device);
QelBool QelAudioPlaybackDeviceIsStarted(QelAudioPlaybackDevice* device);
QelUint QelAudioPlaybackDeviceGetSampleRate(QelAudioPlaybackDevice* device);
QelUint QelAudioPlaybackDeviceGetNumberOfChannels(QelAudioPlaybackDevice* device);
QelMediaFormat QelAudioPlaybackDeviceGetFormat(QelAudioPlaybackDevice* device);
QelUint QelAudioPlaybackDeviceGetPacketInterval(QelAudioPlaybackDevice* device);
QelUint QelAudioPlaybackDeviceGetVolume(QelAudioPlaybackDevice* device);
void QelAudioPlaybackDeviceSetVolume(QelAudioPlaybackDevice* device, QelUint volume);
void QelAudioPlaybackDevicePause(QelAudioPlaybackDevice* device);
void QelAudioPlaybackDeviceResume(QelAudioPlaybackDevice* device);
QelBool QelAudioPlaybackDeviceIsPaused(QelAudioPlaybackDevice* device);
// A new stream owned by the device; null on failure or when the device has
// its 50 streams.
QelAudioPlaybackStream* QelAudioPlaybackDeviceAddStream(QelAudioPlaybackDevice* device, const char* name, QelUint tag);
QelBool QelAudioPlaybackDeviceRemoveStream(QelAudioPlaybackDevice* device, QelAudioPlaybackStream* stream);
void QelAudioPlaybackDeviceActivateStream(QelAudioPlaybackDevice* device, QelAudioPlaybackStream* stream);
QelUint QelAudioPlaybackDeviceGetNumberOfStreams(QelAudioPlaybackDevice* device);
QelAudioPlaybackStream* QelAudioPlaybackDeviceGetStreamAt(QelAudioPlaybackDevice* device, QelUint index);
// Appends a copy of each active stream's jitter-buffer figures; false when
// the vector cannot grow.
QelBool QelAudioPlaybackDeviceGetActiveStreamDebug(QelAudioPlaybackDevice* device, QelVector_QelVoidPtr* statistics);
QelUint QelAudioPlaybackDeviceGetClockSkew(QelAudioPlaybackDevice* device);
QelBool QelAudioPlaybackDeviceRegisterCallbacks(QelAudioPlaybackDevice* device,
                                                QelAudioPlaybackDeviceFrameCallback frameCallback,
                                                QelAudioPlaybackDeviceStateCallback stateCallback, void* data);
void QelAudioPlaybackDeviceUnregisterCallbacks(QelAudioPlaybackDevice* device,
                                               QelAudioPlaybackDeviceFrameCallback frameCallback,
                                               QelAudioPlaybackDeviceStateCallback stateCallback, void* data);
// The platform thread's request for `count` samples of the period.
QelBool QelAudioPlaybackDeviceGetSamples(QelAudioPlaybackDevice* device, QelFloat32* out, QelUint count);
QelBool QelAudioPlaybackDeviceMixSamplesFromStreams(QelAudioPlaybackDevice* device, QelFloat32* out, QelUint count,
                                                    QelBool* speech);
QelBool QelAudioPlaybackDevicePlayTone(QelAudioPlaybackDevice* device, char tone, QelUint duration);
QelBool QelAudioPlaybackDevicePlayToneContinuously(QelAudioPlaybackDevice* device, char tone);
void QelAudioPlaybackDeviceStopTones(QelAudioPlaybackDevice* device);
QelBool QelAudioPlaybackDevicePlaySound(QelAudioPlaybackDevice* device, const QelAudioFrame* frame, QelBool loop);
QelBool QelAudioPlaybackDeviceStopSound(QelAudioPlaybackDevice* device);
QelInt QelAudioPlaybackDeviceSoundThread(QelThread* thread, void* device);
// 0 exclusive, 1 mixed, 2 ducked: the platform offers none.
QelBool QelAudioPlaybackDeviceSetMode(QelAudioPlaybackDevice* device, QelInt mode);
QelBool QelAudioPlaybackDevicePauseStreams(QelAudioPlaybackDevice* device);
void QelAudioPlaybackDeviceResumeStreams(QelAudioPlaybackDevice* device);
QelBool QelAudioPlaybackDeviceAreStreamsPaused(QelAudioPlaybackDevice* device);
QelBool QelAudioPlaybackDeviceGetMasterVolume(QelAudioPlaybackDevice* device, QelUint* volume);
QelBool QelAudioPlaybackDeviceSetMasterVolume(QelAudioPlaybackDevice* device, QelUint volume);
QelBool QelAudioPlaybackDeviceCanGetMasterVolume(QelAudioPlaybackDevice* device, QelBool* can);
QelBool QelAudioPlaybackDeviceCanSetMasterVolume(QelAudioPlaybackDevice* device, QelBool* can);
QelBool QelAudioPlaybackDeviceIsStartingOrStopping(QelAudioPlaybackDevice* device);
