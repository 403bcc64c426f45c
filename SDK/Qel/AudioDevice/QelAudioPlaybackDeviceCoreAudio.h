// The platform layer under the playback device: it opens the device's
// endpoint (ALSA PCM or null device) and, on a thread of its own at the
// highest priority (real-time scheduling when the process may have it),
// pulls one packet interval of mixed float samples from the device per
// period, converts them to the endpoint's sample format and writes them. A
// period in which the device has nothing writes nothing. The endpoint paces
// the thread, or the clock given with SetClock (the null device's own clock
// by default).
#pragma once

#include "AudioDevice/QelAudioPcm.h"
#include "AudioDevice/QelAudioPlaybackDevice.h"

struct QelAudioPlaybackDeviceCoreAudio {
  QelAudioPcm pcm;
  QelBool pcmOpen;
  QelInt shutdown;  // set by stop, read by the thread
  QelUint bufferFrames;
  QelMediaFormat format;  // the device's
  QelUint sampleRate;
  QelUint numberOfChannels;
  QelUint bitsPerSample;
  QelInt sampleFormat;  // the endpoint's, QEL_AUDIOPCM_*
  QelAllocator* allocator;
  const QelAudioClock* clock;  // null: the endpoint paces
  QelThread thread;
  QelUint masterVolume;  // percent, for endpoints without a mixer
};

QelBool QelAudioPlaybackDeviceCoreAudioInitialize(void);
void QelAudioPlaybackDeviceCoreAudioUninitialize(void);
// Null (logged) when no listed render endpoint has the device's id.
QelAudioPlaybackDeviceCoreAudio* QelAudioPlaybackDeviceCoreAudioConstruct(QelAudioPlaybackDevice* device);
void QelAudioPlaybackDeviceCoreAudioDestruct(QelAudioPlaybackDevice* device);
// Paces the playback thread of `device` on `clock` (before start).
void QelAudioPlaybackDeviceCoreAudioSetClock(QelAudioPlaybackDevice* device, const QelAudioClock* clock);
QelBool QelAudioPlaybackDeviceCoreAudioStart(QelAudioPlaybackDevice* device);
QelBool QelAudioPlaybackDeviceCoreAudioStart_(QelAudioPlaybackDevice* device, QelUint sampleRate,
                                              QelUint numberOfChannels, const QelMediaFormat* format,
                                              const QelString* id, const QelString* name);
void QelAudioPlaybackDeviceCoreAudioStop(QelAudioPlaybackDevice* device);
QelInt QelAudioPlaybackDeviceLoop(QelThread* thread, void* device);
// Converts `count` device samples ("fl32" or "in16") for an endpoint of
// `sampleFormat` into `out`; false for another device format.
QelBool QelAudioPlaybackDeviceCoreAudioConvert(const void* samples, const QelMediaFormat* format, QelUint count,
                                               QelInt sampleFormat, void* out);
QelBool QelAudioPlaybackDeviceCoreAudioSetMasterVolume(QelAudioPlaybackDevice* device, QelUint volume);
QelBool QelAudioPlaybackDeviceCoreAudioGetMasterVolume(QelAudioPlaybackDevice* device, QelUint* volume);
// The endpoint offers no playback modes.
QelBool QelAudioPlaybackDeviceCoreAudioSetMode(QelAudioPlaybackDevice* device, QelInt mode);
QelBool QelAudioPlaybackDeviceCoreAudioCanGetMasterVolume(QelAudioPlaybackDevice* device, QelBool* can);
QelBool QelAudioPlaybackDeviceCoreAudioCanSetMasterVolume(QelAudioPlaybackDevice* device, QelBool* can);
