// A lock-free ring of audio frames for exactly one producer thread and one
// consumer thread (the processing pipeline's capture and playback sides). It
// holds at most capacity - 1 frames; a full ring stores nothing and says so.
#pragma once

#include "Audio/QelAudioFrame.h"
#include "Os/QelString.h"

struct QelAudioFrameBuffer {
  QelAllocator* allocator;
  QelUint readIndex;   // written by the consumer only
  QelUint writeIndex;  // written by the producer only
  QelAudioFrame* frames;
  QelAudioFrame held;  // receives each popped frame
  QelUint capacity;
  QelString name;
};

// Null, nothing left behind, for capacity 0 or when memory runs out.
QelAudioFrameBuffer* QelAudioFrameBufferConstruct(QelAudioFrameBuffer* buffer, QelUint capacity, const char* name,
                                                  QelAllocator* allocator);
void QelAudioFrameBufferDestruct(QelAudioFrameBuffer* buffer);
// Producer side: one more reference stored and published, *full false; a
// full ring stores nothing and sets *full. True either way.
QelBool QelAudioFrameBufferPush(QelAudioFrameBuffer* buffer, const QelAudioFrame* frame, QelBool* full);
// Consumer side: the oldest frame moved into the held frame, whose address is
// returned (valid until the next Pop); null, *empty true, when empty.
QelAudioFrame* QelAudioFrameBufferPop(QelAudioFrameBuffer* buffer, QelBool* empty);
// Consumer side: the oldest stored frame, left in place; null when empty.
QelAudioFrame* QelAudioFrameBufferFront(QelAudioFrameBuffer* buffer, QelBool* empty);
// Producer side: the newest stored frame, left in place; null when empty.
QelAudioFrame* QelAudioFrameBufferBack(QelAudioFrameBuffer* buffer, QelBool* empty);
QelUint QelAudioFrameBufferGetSize(const QelAudioFrameBuffer* buffer);
QelBool QelAudioFrameBufferIsEmpty(const QelAudioFrameBuffer* buffer);
