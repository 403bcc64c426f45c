// A bounded ring of equal audio frames of one shape: the store of the jitter
// buffer and the capture ring of the capturer. Frames are held by reference
// (no copy on insert) and copied out into the reader's frame. One thread
// inserts and one thread takes; neither waits. A ring of C ms at an interval
// of I ms has ceil(C / I) slots and holds one frame less.
#pragma once

#include "Audio/QelAudioFrameBuffer.h"
#include "Audio/QelAudioFrameConverter.h"

struct QelAudioRingBuffer {
  QelAllocator* allocator;
  QelAudioFrameConverter outputConverter;
  QelUint sampleRate;
  QelUint numberOfChannels;
  QelMediaFormat format;  // "in16" or "fl32"
  QelUint interval;       // ms
  QelInt64 intervalNs;
  QelUint samplesPerSlot;
  QelUint slotCount;
  QelAudioFrameBuffer ring;
  QelString name;
};

// Null for another format, an interval or capacity of 0, or when memory runs out.
QelAudioRingBuffer* QelAudioRingBufferConstruct(QelAudioRingBuffer* ring, QelUint sampleRate, QelUint numberOfChannels,
                                                const QelMediaFormat* format, QelUint interval, QelUint capacity,
                                                const char* name, QelAllocator* allocator);
void QelAudioRingBufferDestruct(QelAudioRingBuffer* ring);
QelBool QelAudioRingBufferIsEmpty(const QelAudioRingBuffer* ring);
// False for a frame of another shape; a full ring keeps what it has, drops
// the new frame and sets *full.
QelBool QelAudioRingBufferInsertAudioFrame(QelAudioRingBuffer* ring, const QelAudioFrame* frame, QelBool* full);
// Copies the oldest frame, properties included, into `frame` (of the ring's
// shape). An empty ring answers true with *empty set and `frame` untouched;
// false when the copy fails (the frame is lost).
QelBool QelAudioRingBufferGetAudioFrame(QelAudioRingBuffer* ring, const QelAudioFrame* frame, QelBool* empty);
// Queued frames times the interval.
QelInt64 QelAudioRingBufferGetBufferedDuration(const QelAudioRingBuffer* ring);
