// The jitter buffer of one received audio stream. Decoded frames of any
// length go in as they arrive; the repacketizer re-cuts them into frames of
// the buffer's interval, which wait in a ring (at most capacity / interval - 1
// of them). Playout takes one frame per interval: nothing while charging
// (until more than T1 is queued, see QelAudioBufferStateCalculator.h), and
// above T4 it drops queued frames down to T2 in one request, never a frame
// marked as speech once the sender's speech marking has been seen to change.
//
// Order: a frame is queued when its media time ("elapsedTime") follows the
// previous one within half a frame, when it is 0 or marked discontinuous, or
// after a gap (the gap is logged). A frame from before the expected time is a
// late duplicate or reordering and is dropped, unless it lies further back
// than the whole ring, which means the sender restarted its timeline. Media
// times are compared modulo 2^64. A deactivation forgets the expected time.
//
// One thread inserts, one thread fills; the statistics are read from any
// thread. Playout never waits: it only tries the locks it shares.
#pragma once

#include "Audio/QelAudioFrameFactory.h"
#include "Audio/QelAudioFrameRepacketizer.h"
#include "AudioDevice/QelAudioBufferStatistics.h"
#include "AudioDevice/QelAudioRingBuffer.h"

struct QelAudioBuffer {
  QelAllocator* allocator;
  QelAudioFrameFactory frameFactory;
  QelAudioFrameRepacketizer repacketizer;
  QelAudioRingBuffer ringBuffer;
  QelString name;
  QelAudioBufferStateCalculator stateCalculator;
  QelBool speechAware;
  QelBool firstSpeechValuePending;
  QelBool firstSpeechValue;
  QelInt64 expectedElapsedTime;  // 0: none
  QelInt64 intervalNs;
  QelAudioBufferStatistics workingStatistics;
  QelAudioBufferStatistics publishedStatistics;
  QelAudioBufferStatistics readerStatistics;
  QelAudioSpinLock statisticsLock;
  QelInt deactivationRequest;  // 1: pending
};

// Null, nothing left behind, for a format other than "in16" or "fl32", an
// interval that is not a multiple of 10 ms, or when memory runs out.
QelAudioBuffer* QelAudioBufferConstruct(QelAudioBuffer* buffer, QelUint sampleRate, QelUint numberOfChannels,
                                        const QelMediaFormat* format, QelUint interval, QelUint capacity,
                                        const char* name, QelAllocator* allocator);
void QelAudioBufferDestruct(QelAudioBuffer* buffer);
// True also when the frame was dropped; false when re-cutting or storing failed.
QelBool QelAudioBufferInsertAudioFrame(QelAudioBuffer* buffer, const QelAudioFrame* frame);
// The same with the arrival time (monotonic ns) given by the caller.
QelBool QelAudioBufferInsertAudioFrameAt(QelAudioBuffer* buffer, const QelAudioFrame* frame, QelInt64 arrivalTime);
// Fills `frame` (of the buffer's shape) with the next playout frame; false
// while charging, when nothing is queued, or when the copy fails.
QelBool QelAudioBufferFillAudioFrame(QelAudioBuffer* buffer, const QelAudioFrame* frame);
// False asks the next insert to start a new sequence; true does nothing.
void QelAudioBufferSetActiveStatus(QelAudioBuffer* buffer, QelBool active);
QelBool QelAudioBufferSetDeJitter(QelAudioBuffer* buffer, QelBool deJitter);
// The reader's copy of the published figures, valid until the next call.
const QelAudioBufferStatistics* QelAudioBufferGetStatistics(QelAudioBuffer* buffer);
QelUint QelAudioBufferGetBufferedMs(QelAudioBuffer* buffer);
QelUint QelAudioBufferGetTargetDelayMs(QelAudioBuffer* buffer);
// The buffer has no recording hook: start refuses, the state is off.
QelBool QelAudioBufferStartHook(QelAudioBuffer* buffer);
void QelAudioBufferStopHook(QelAudioBuffer* buffer);
QelBool QelAudioBufferGetHookState(QelAudioBuffer* buffer);
