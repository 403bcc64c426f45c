// A pool that hands out frames of whatever shape the caller asks for (tone
// generation, the PCMU plug-in, the mixer) and reuses each once its users have
// released it. It keeps at most `capacity` frames: when the next frame is
// still held outside and the pool is full, the pool lets go of that frame and
// makes a new one. Hand-outs may come from several threads.
#pragma once

#include "Audio/QelAudioFrame.h"
#include "Os/QelMutex.h"
#include "Os/QelPointerList.h"
#include "Os/QelString.h"

struct QelAudioFramePool {
  QelAllocator* allocator;
  QelMutex lock;
  QelString name;
  QelInt capacity;
  QelInt frameCount;
  QelListNode_QelVoidPtr* cursor;  // the node handed out next; null while the pool is empty
  QelList_QelVoidPtr frames;       // of QelAudioFrame handles from the allocator, in hand-out order
};

QelAudioFramePool* QelAudioFramePoolConstruct(QelAudioFramePool* pool, QelInt capacity, QelAllocator* allocator);
// The capacity and allocator of another pool, none of its frames.
QelAudioFramePool* QelAudioFramePoolConstructCopy(QelAudioFramePool* pool, const QelAudioFramePool* source);
void QelAudioFramePoolDestruct(QelAudioFramePool* pool);
// The name used in messages.
QelBool QelAudioFramePoolSetName(QelAudioFramePool* pool, const char* name);
// A reference to an unshared pool frame reshaped as asked, in `frame` (which
// must be unset); null, `frame` untouched, when memory runs out.
QelAudioFrame* QelAudioFramePoolConstructEmptyFrame(QelAudioFramePool* pool, QelAudioFrame* frame,
                                                    QelUint numberOfSamples, QelUint sampleRate,
                                                    QelUint numberOfChannels, const QelMediaFormat* format);
