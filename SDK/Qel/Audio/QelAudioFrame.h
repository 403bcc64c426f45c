// Audio frames: one block of interleaved PCM samples ("in16" or "fl32") with
// its shape (samples over all channels, rate, channels) and per-frame facts
// kept as properties (level, speech, discontinuity; times and codec from the
// media frame). A frame is a shared handle over a media frame of audio type,
// so every media frame operation applies to it; copies share the samples.
//
// A frame is filled and reshaped only by the holder of its only reference;
// properties may be read and written from any thread.
#pragma once

#include "Audio/QelAudioLevels.h"
#include "Media/QelMediaFrame.h"
#include "Os/QelProperties.h"
#include "Utils/QelMediaFormat.h"

// The handle: empty when its count block is null.
typedef QelSharedPtr_QelMediaFrame QelAudioFrame;

struct QelAudioFrameImpl {
  QelMediaFrame base;       // first: the handle points here
  QelUint numberOfSamples;  // over all channels; a multiple of the channels when both are non-zero
  QelUint sampleRate;       // per channel, in Hz
  QelUint numberOfChannels;
};

// `data` (when not null) gives the first `size` bytes of a new buffer of
// `size` bytes; size 0 makes no buffer. Null, the handle left unset and
// nothing allocated, when the samples are not a multiple of the channels or
// the buffer is too small for "in16" or "fl32" samples.
QelAudioFrame* QelAudioFrameConstruct(QelAudioFrame* frame, const QelMediaFormat* format, const void* data,
                                      QelUint size, QelUint numberOfSamples, QelUint sampleRate,
                                      QelUint numberOfChannels, const QelProperties* properties,
                                      QelAllocator* allocator);
// Over the caller's buffer, without a copy: release(buffer, size, context)
// runs when the last reference goes. On failure release is not called.
QelAudioFrame* QelAudioFrameConstructWithExternalBuffer(QelAudioFrame* frame, const QelMediaFormat* format,
                                                        QelUint8* buffer, QelUint size, void* releaseContext,
                                                        QelMediaFrameReleaseFunction release, QelUint numberOfSamples,
                                                        QelUint sampleRate, QelUint numberOfChannels,
                                                        const QelProperties* properties, QelAllocator* allocator);
// Format "NULL", no buffer, no samples, rate 0, no channels.
QelAudioFrame* QelAudioFrameConstructDefault(QelAudioFrame* frame, QelAllocator* allocator);
QelAudioFrame* QelAudioFrameConstructCopy(QelAudioFrame* frame, const QelAudioFrame* source);
// Shares a media frame built as an audio frame; null for any other frame.
QelAudioFrame* QelAudioFrameConstructFromMediaFrame(QelAudioFrame* frame, const QelSharedPtr_QelMediaFrame* media);
QelAudioFrame* QelAudioFrameAssign(QelAudioFrame* frame, const QelAudioFrame* source);
void QelAudioFrameDestruct(QelAudioFrame* frame);

enum : QelInt {
  QEL_AUDIOFRAME_RECONSTRUCT_NewBuffer = 0,
  QEL_AUDIOFRAME_RECONSTRUCT_KeptBuffer = 1,
  QEL_AUDIOFRAME_RECONSTRUCT_Failed = 2,
};
// Reshapes an unshared frame for reuse. The buffer is kept when it is large
// enough ("energy", "speechDetected" and "discontinuous" are dropped, other
// properties stay); otherwise a new frame without properties replaces it.
// Failed, the frame unchanged, for an empty or shared frame, samples that are
// not a multiple of the channels, or when memory runs out.
QelInt QelAudioFrameReconstruct(QelAudioFrame* frame, const QelMediaFormat* format, QelUint numberOfSamples,
                                QelUint sampleRate, QelUint numberOfChannels);

// The accessors need a frame that is not empty.
QelUint QelAudioFrameGetNumberOfSamples(const QelAudioFrame* frame);
QelUint QelAudioFrameGetSampleRate(const QelAudioFrame* frame);
QelUint QelAudioFrameGetNumberOfChannels(const QelAudioFrame* frame);
// 32 for "fl32", 16 for "in16", 0 otherwise.
QelUint QelAudioFrameGetBitsPerSample(const QelAudioFrame* frame);
// Nanoseconds; 0 for a frame without rate or channels.
QelInt64 QelAudioFrameGetDuration(const QelAudioFrame* frame);

QelBool QelAudioFrameSetEnergy(const QelAudioFrame* frame, QelInt energy);
// QEL_AUDIO_SILENCE_DB unless "energy" holds an int.
QelInt QelAudioFrameGetEnergy(const QelAudioFrame* frame);
QelBool QelAudioFrameHasEnergy(const QelAudioFrame* frame);
QelBool QelAudioFrameSetSpeechDetected(const QelAudioFrame* frame, QelBool speechDetected);
// False, and the output false, unless "speechDetected" holds a bool.
QelBool QelAudioFrameGetSpeechDetected(const QelAudioFrame* frame, QelBool* speechDetected);
QelBool QelAudioFrameSetDiscontinuityBit(const QelAudioFrame* frame, QelBool discontinuous);
// False, the output unchanged, unless "discontinuous" holds a bool.
QelBool QelAudioFrameGetDiscontinuityBit(const QelAudioFrame* frame, QelBool* discontinuous);
// Copies `count` samples of `format` to the start of the frame's buffer.
// Refused for another format than the frame's, fewer samples than the frame
// has, or more than its buffer holds.
QelBool QelAudioFrameCopyFromBuffer(const QelAudioFrame* frame, const void* source, QelUint count,
                                    const QelMediaFormat* format);

inline QelAudioFrameImpl* QelAudioFrameGetImpl(const QelAudioFrame* frame) {
  return reinterpret_cast<QelAudioFrameImpl*>(frame->object);
}
inline QelProperties* QelAudioFrameGetProperties(const QelAudioFrame* frame) { return &frame->object->properties; }
inline QelUint8* QelAudioFrameGetData(const QelAudioFrame* frame) { return frame->object->data; }
inline QelUint QelAudioFrameGetDataSize(const QelAudioFrame* frame) { return frame->object->size; }
inline QelAllocator* QelAudioFrameGetAllocator(const QelAudioFrame* frame) { return frame->object->allocator; }
inline QelBool QelAudioFrameIsEmpty(const QelAudioFrame* frame) { return frame->ref == nullptr; }
inline QelBool QelAudioFrameIsUnique(const QelAudioFrame* frame) {
  return frame->ref != nullptr && QelSharedPtrRefCountGetUseCount(frame->ref) == 1;
}
