// Re-cuts a stream of audio frames of any length into frames of a fixed
// interval in milliseconds, converted on the way out. Input one frame; while
// data is available, give an output frame of the target shape to Fill; then
// input the next. A change of the input's shape restarts the cutting.
#pragma once

#include "Audio/QelAudioFrame.h"
#include "Audio/QelAudioFrameConverter.h"
#include "Os/QelString.h"

struct QelAudioFrameRepacketizer {
  QelAllocator* allocator;
  QelUint interval;  // milliseconds
  QelBool needsPriming;
  QelAudioFrame inputFrame;         // empty once consumed
  QelAudioFrame accumulationFrame;  // in the input's shape
  QelUint inputRate;
  QelUint inputChannels;
  QelUint bytesPerSample;
  QelMediaFormat inputFormat;
  QelUint readPosition;  // samples of the input frame consumed
  QelUint samplesPerOutputFrame;
  QelUint fillPosition;  // samples held in the accumulation frame; more than a frame after a shorter interval
  QelAudioFrameConverter converter;
  QelBool hasSpeech, speech;
  QelBool hasMarker, marker;
  QelTime inputElapsedTime;
  QelTime inputTimestamp;
  QelBool outputReady;
  QelString name;
};

// Null, nothing left behind, for an interval that is not a positive multiple
// of 10 ms, a converter that cannot be built, or when memory runs out.
QelAudioFrameRepacketizer* QelAudioFrameRepacketizerConstruct(QelAudioFrameRepacketizer* repacketizer,
                                                              const QelMediaFormat* outputFormat, QelUint outputRate,
                                                              QelUint outputChannels, QelUint interval,
                                                              QelAllocator* allocator);
void QelAudioFrameRepacketizerDestruct(QelAudioFrameRepacketizer* repacketizer);
QelBool QelAudioFrameRepacketizerSetName(QelAudioFrameRepacketizer* repacketizer, const char* name);
// Refused while an output frame waits, or for a frame without samples' shape
// ("in16" or "fl32", a rate and channels).
QelBool QelAudioFrameRepacketizerInputAudioFrame(QelAudioFrameRepacketizer* repacketizer, const QelAudioFrame* input,
                                                 QelBool* dataAvailable);
// Converts the waiting frame into `output` (already of the target shape) with
// times moved to its first sample and its level; refused when none waits.
QelBool QelAudioFrameRepacketizerFillAudioFrame(QelAudioFrameRepacketizer* repacketizer, const QelAudioFrame* output,
                                                QelBool* dataAvailable);
// Any positive interval; refused while an output frame waits.
QelBool QelAudioFrameRepacketizerSetFrameInterval(QelAudioFrameRepacketizer* repacketizer, QelUint interval,
                                                  QelBool* dataAvailable);
// Forgets the saved times and flags and restarts with the next input.
QelBool QelAudioFrameRepacketizerReset(QelAudioFrameRepacketizer* repacketizer);
