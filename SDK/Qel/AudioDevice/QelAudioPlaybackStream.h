// One source of sound on one speaker (a remote participant, a loopback, the
// device's own "SOUND" stream). The producer pushes decoded frames with
// PlayAudioFrame; the device's playout thread asks for exactly the samples
// of its period with GetSamples, which are served from a byte ring refilled
// one jitter-buffer frame (one interval) at a time. Volume and mute apply
// before buffering. Start and stop hold the stream lock; every buffer
// operation is refused while stopping and counted while it runs, and stop
// clears "started" before waiting for that count, so nothing reaches buffers
// that stop is destroying. Samples handed out are 32-bit float.
#pragma once

#include "Audio/QelAudioDataBuffer.h"
#include "AudioDevice/QelAudioBuffer.h"
#include "Os/QelMutex.h"

struct QelAudioPlaybackDevice;

struct QelAudioPlaybackStream {
  QelInt started;  // 0 or 1, compare-and-swap
  QelInt inUse;    // buffer operations running
  QelInt stopping;
  QelMutex lock;
  QelAudioPlaybackDevice* playbackDevice;  // may be null
  QelUint tag;
  QelAllocator* allocator;
  QelAudioBuffer jitterBuffer;
  QelAudioFrame readFrame;
  QelUint frameSizeCapacity;
  QelUint frameSize;  // samples of one interval over all channels
  QelAudioDataBuffer dataBuffer;
  QelUint bytesPerSample;
  QelBool lastSpeech;
  QelUint sampleRate;
  QelUint numberOfChannels;
  QelMediaFormat format;
  QelInt volume;  // percent
  QelInt muted;
  QelInt active;
  QelInt dejitter;
  QelString name;
  QelBool paused;
  QelUint unplayed;  // frames offered while not started
};

QelBool QelAudioPlaybackStreamInitialize(void);
void QelAudioPlaybackStreamUninitialize(void);
// Null for a null name or when it cannot be copied.
QelAudioPlaybackStream* QelAudioPlaybackStreamConstruct(QelAudioPlaybackStream* stream, QelUint tag,
                                                        QelAudioPlaybackDevice* device, const char* name,
                                                        QelAllocator* allocator);
void QelAudioPlaybackStreamDestruct(QelAudioPlaybackStream* stream);
const QelString* QelAudioPlaybackStreamGetName(const QelAudioPlaybackStream* stream);
QelAudioPlaybackDevice* QelAudioPlaybackStreamGetPlaybackDevice(const QelAudioPlaybackStream* stream);
QelUint QelAudioPlaybackStreamGetTag(const QelAudioPlaybackStream* stream);
// Builds the buffers for the device's rate, channels, format and interval.
QelBool QelAudioPlaybackStreamStart(QelAudioPlaybackStream* stream);
// The same for a given shape (the device's, read by Start).
QelBool QelAudioPlaybackStreamStartInternal(QelAudioPlaybackStream* stream, QelUint sampleRate,
                                            QelUint numberOfChannels, const QelMediaFormat* format, QelUint interval);
void QelAudioPlaybackStreamStop(QelAudioPlaybackStream* stream);
QelBool QelAudioPlaybackStreamIsStarted(const QelAudioPlaybackStream* stream);
void QelAudioPlaybackStreamMute(QelAudioPlaybackStream* stream);
void QelAudioPlaybackStreamUnmute(QelAudioPlaybackStream* stream);
QelInt QelAudioPlaybackStreamIsMuted(const QelAudioPlaybackStream* stream);
QelInt QelAudioPlaybackStreamGetVolume(const QelAudioPlaybackStream* stream);
void QelAudioPlaybackStreamSetVolume(QelAudioPlaybackStream* stream, QelInt volume);
void QelAudioPlaybackStreamSetActiveStatus(QelAudioPlaybackStream* stream, QelBool active);
QelBool QelAudioPlaybackStreamIsActive(const QelAudioPlaybackStream* stream);
// Producer side: false while stopping, before start, or when buffering fails.
QelBool QelAudioPlaybackStreamPlayAudioFrame(QelAudioPlaybackStream* stream, const QelAudioFrame* frame);
// Device side: `count` float samples; false, the rest zeroed, when fewer are
// buffered (before start the output stays untouched).
QelBool QelAudioPlaybackStreamGetSamples(QelAudioPlaybackStream* stream, QelFloat32* out, QelUint count,
                                         QelBool* speech);
void QelAudioPlaybackStreamSetDejitter(QelAudioPlaybackStream* stream, QelBool dejitter);
// A copy of the jitter buffer's figures, or false while stopped or stopping.
QelBool QelAudioPlaybackStreamGetDebugInfo(QelAudioPlaybackStream* stream, QelAudioBufferStatistics* statistics);
QelInt64 QelAudioPlaybackStreamGetLatency(QelAudioPlaybackStream* stream);
QelInt64 QelAudioPlaybackStreamGetBufferDelay(QelAudioPlaybackStream* stream);
QelBool QelAudioPlaybackStreamPause(QelAudioPlaybackStream* stream);
void QelAudioPlaybackStreamResume(QelAudioPlaybackStream* stream);
QelBool QelAudioPlaybackStreamIsPaused(QelAudioPlaybackStream* stream);
// The level change (dB) of a software volume of 0..100.
QelInt QelAudioPlaybackStreamVolumeToDecibels(QelInt volume);
