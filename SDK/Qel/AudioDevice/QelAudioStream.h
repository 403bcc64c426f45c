// One input of the audio mixer: the received audio of one source in its own
// jitter buffer, read out in frames of the mixer's output shape. The jitter
// buffer is built at the mixer's first request (only then is the shape
// known) and rebuilt, losing what it held, when the rate, channel count or
// format changes. Inserting into a stream that the mixer took off its active
// list puts it back. Inserts come from the receiving thread, requests from the
// mixer under its lock; the stream never keeps its mixer alive.
#pragma once

#include "AudioDevice/QelAudioBuffer.h"
#include "AudioDevice/QelAudioRequestTiming.h"
#include "Os/QelMutex.h"
#include "Os/QelSharedPtrInline.h"
#include "Os/QelVector.h"

struct QelAudioMixerImpl;
QEL_SHAREDPTR_DECLARE(QelAudioMixerImpl)

struct QelAudioStreamImpl {
  QelAllocator* allocator;
  QelMutex lock;  // the jitter buffer's creation, replacement and inserts
  QelAudioFrame outputFrame;
  QelAudioBuffer jitterBuffer;
  QelInt jitterBufferBuilt;
  QelString name;
  QelMediaFormat format;  // of the jitter buffer; "NULL" before the first
  QelUint sampleRate;
  QelUint numberOfChannels;
  QelBool deJitter;
  QelBool active;  // in the mixer's active list; changed under the mixer's lock
  QelInt volume;
  QelAudioRequestTiming timing;
  QelWeakPtr_QelAudioMixerImpl mixer;
};

QEL_SHAREDPTR_DECLARE(QelAudioStreamImpl)
typedef QelSharedPtr_QelAudioStreamImpl QelAudioStream;
QEL_VECTOR_DECLARE(QelAudioStream)

// Null, after logging, when memory runs out.
QelAudioStream* QelAudioStreamConstruct(QelAudioStream* stream, const QelWeakPtr_QelAudioMixerImpl* mixer,
                                        const QelString* name, QelBool deJitter, QelAllocator* allocator);
QelAudioStream* QelAudioStreamConstructCopy(QelAudioStream* stream, const QelAudioStream* source);
QelAudioStream* QelAudioStreamAssign(QelAudioStream* stream, const QelAudioStream* source);
void QelAudioStreamDestruct(QelAudioStream* stream);
QelBool QelAudioStreamEqual(const QelAudioStream* a, const QelAudioStream* b);
// False before the mixer's first request (no jitter buffer yet) or when the
// jitter buffer refuses the frame.
QelBool QelAudioStreamInsertAudioFrame(const QelAudioStream* stream, const QelAudioFrame* frame);
// The next playout frame of the shape asked for, shared into `frame`; null
// while the jitter buffer has none.
QelAudioFrame* QelAudioStreamImplConstructAudioFrame(QelAudioStreamImpl* stream, QelAudioFrame* frame,
                                                     QelUint sampleRate, QelUint numberOfChannels,
                                                     const QelMediaFormat* format, QelInt64 duration);
void QelAudioStreamSetActive(const QelAudioStream* stream, QelBool active);
QelInt QelAudioStreamGetVolume(const QelAudioStream* stream);
void QelAudioStreamSetVolume(const QelAudioStream* stream, QelInt volume);
