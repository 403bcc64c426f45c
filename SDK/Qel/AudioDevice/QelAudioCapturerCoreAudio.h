// The platform layer under the microphone capturer: it opens the capture
// endpoint (ALSA PCM or null device) and, on the thread "QelAudioCapturer" at
// the highest priority (real-time scheduling when allowed), reads one period
// at a time and hands each block with the device time of its first frame to
// the capturer through the sink. Float blocks pass as they are ("fl32");
// integer blocks become "in16" (32-bit samples keep their upper half) in a
// local area of 16000 samples, so longer blocks are handed over in pieces.
#pragma once

#include "AudioDevice/QelAudioPcm.h"
#include "Os/QelString.h"
#include "Os/QelThread.h"
#include "Utils/QelMediaFormat.h"

constexpr QelUint QEL_AUDIOCAPTURER_CONVERSION_SAMPLES = 16000;

// The capturer's side of the seam: `count` interleaved samples of `format`.
typedef void (*QelAudioCapturerCoreAudioSink)(void* capturer, const void* samples, QelUint count,
                                              const QelMediaFormat* format, QelUint sampleRate,
                                              QelUint numberOfChannels, QelInt64 deviceTime);

struct QelAudioCapturerCoreAudio {
  QelAudioPcm pcm;
  QelBool pcmOpen;
  QelInt shutdown;
  QelUint bufferFrames;
  QelUint sampleRate;
  QelUint numberOfChannels;
  QelInt sampleFormat;  // the endpoint's, QEL_AUDIOPCM_*
  QelAllocator* allocator;
  QelString id;
  QelString name;
  QelAudioCapturerCoreAudioSink sink;
  void* capturer;
  const QelAudioClock* clock;  // null: the endpoint paces
  QelThread thread;
  QelBool threadBuilt;
};

QelBool QelAudioCapturerCoreAudioInitialize(void);
void QelAudioCapturerCoreAudioUninitialize(void);
// Null (logged) when no listed capture endpoint has the id.
QelAudioCapturerCoreAudio* QelAudioCapturerCoreAudioConstruct(QelAudioCapturerCoreAudio* layer, const QelString* id,
                                                              const QelString* name, QelAudioCapturerCoreAudioSink sink,
                                                              void* capturer, QelAllocator* allocator);
void QelAudioCapturerCoreAudioDestruct(QelAudioCapturerCoreAudio* layer);
void QelAudioCapturerCoreAudioSetClock(QelAudioCapturerCoreAudio* layer, const QelAudioClock* clock);
// Opens the endpoint as close to the wish as it allows and starts the thread.
QelBool QelAudioCapturerCoreAudioStart(QelAudioCapturerCoreAudio* layer, QelUint sampleRate, QelUint numberOfChannels);
QelBool QelAudioCapturerCoreAudioStart_(QelAudioCapturerCoreAudio* layer, QelUint sampleRate, QelUint numberOfChannels);
void QelAudioCapturerCoreAudioStop(QelAudioCapturerCoreAudio* layer);
QelInt QelAudioCapturerLoop(QelThread* thread, void* layer);
// Hands `frames` frames read from the endpoint to the sink, converting
// integer samples in pieces of at most 16000 samples.
void QelAudioCapturerCoreAudioDeliver(QelAudioCapturerCoreAudio* layer, const void* data, QelUint frames,
                                      QelInt64 deviceTime);
QelBool QelAudioCapturerCoreAudioSetMasterVolume(QelAudioCapturerCoreAudio* layer, QelUint volume);
QelBool QelAudioCapturerCoreAudioGetMasterVolume(QelAudioCapturerCoreAudio* layer, QelUint* volume);
