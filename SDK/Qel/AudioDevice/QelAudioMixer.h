// The mixer over received streams (QelAudioStream): every request asks each
// active stream for one frame of the requested shape, sums what they have
// (clamped to [-1, 1]; one stream passes through as it is), applies volume
// and mute, and measures energy and speech. A stream with nothing to give
// leaves the active list until its next insert. With "always output" a
// request with no audio gives a silent frame instead of none. The lock guards
// the stream lists and the walk over them.
#pragma once

#include "Audio/QelAudioFrameConverter.h"
#include "Audio/QelAudioFramePool.h"
#include "AudioDevice/QelAudioStream.h"
#include "Os/QelDataBuffer.h"

struct QelAudioMixerImpl {
  QelString name;
  QelAllocator* allocator;
  QelUint volume;  // percent
  QelBool mute;
  QelBool alwaysOutput;
  QelInt64 runningTimestamp;  // ns of audio produced so far
  QelMutex lock;
  QelVector_QelAudioStream allStreams;
  QelVector_QelAudioStream activeStreams;
  QelAudioFramePool framePool;
  QelDataBuffer accumulator;  // float sums of two or more streams
  QelAudioRequestTiming timing;
  QelAudioFrameConverter outputConverter;  // to "in16"
  QelAudioFrame floatFrame;                // the mix before an "in16" conversion
};

typedef QelSharedPtr_QelAudioMixerImpl QelAudioMixer;

// Null, after logging, when memory runs out.
QelAudioMixer* QelAudioMixerConstruct(QelAudioMixer* mixer, const QelString* name, QelBool alwaysOutput,
                                      QelAllocator* allocator);
QelAudioMixer* QelAudioMixerConstructCopy(QelAudioMixer* mixer, const QelAudioMixer* source);
QelAudioMixer* QelAudioMixerAssign(QelAudioMixer* mixer, const QelAudioMixer* source);
void QelAudioMixerDestruct(QelAudioMixer* mixer);
QelBool QelAudioMixerEqual(const QelAudioMixer* a, const QelAudioMixer* b);
// A new stream handle from the allocator, owned by the caller (give it back
// with QelAudioMixerRemoveStream); null on failure.
QelAudioStream* QelAudioMixerCreateStream(const QelAudioMixer* mixer, const QelString* name, QelBool deJitter);
void QelAudioMixerRemoveStream(const QelAudioMixer* mixer, QelAudioStream* stream);
// False only when the active list cannot grow.
QelBool QelAudioMixerSetStreamActive(const QelAudioMixer* mixer, const QelAudioStream* stream, QelBool active);
// One mixed frame of `duration` ns in "fl32" or "in16" into `frame`; null
// when nothing was produced.
QelAudioFrame* QelAudioMixerImplConstructMixedAudioFrame(QelAudioMixerImpl* mixer, QelAudioFrame* frame,
                                                         QelUint sampleRate, QelUint numberOfChannels,
                                                         const QelMediaFormat* format, QelInt64 duration);
QelUint QelAudioMixerGetVolume(const QelAudioMixer* mixer);
void QelAudioMixerSetVolume(const QelAudioMixer* mixer, QelUint volume);
// Sets the mute switch (silent frames of energy -96 while set).
void QelAudioMixerSetMute(const QelAudioMixer* mixer, QelBool mute);
// Single-precision power through the double-precision function.
QelFloat32 QelAudioPowf(QelFloat32 x, QelFloat32 y);
