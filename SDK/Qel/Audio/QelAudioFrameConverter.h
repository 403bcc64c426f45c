// Conversion of an audio frame to another sample format, channel count and
// rate, in that order of stages; each stage runs only when it changes
// something and reuses its own work frame. A zero channel count or rate, or
// the format "NULL", keeps the input's.
#pragma once

#include "Audio/QelAudioFrame.h"
#include "Audio/QelAudioInterpolator.h"
#include "Os/QelString.h"

struct QelAudioFrameConverter {
  QelString name;
  QelUint outputChannels;
  QelUint outputRate;
  QelMediaFormat outputFormat;
  QelAudioInterpolator floatInterpolator;    // built only with an output rate
  QelAudioInterpolator integerInterpolator;  // the same
  QelAudioFrame channelStage;
  QelAudioFrame formatStage;
  QelAudioFrame rateStage;
  const QelAudioFrame* current;  // the frame the next stage reads
  QelMediaFormat lastInputFormat;
  QelAllocator* allocator;
};

// Null, nothing left behind, for a rate without a channel count, an output
// format other than "in16", "fl32" or "NULL", or when memory runs out.
QelAudioFrameConverter* QelAudioFrameConverterConstruct(QelAudioFrameConverter* converter,
                                                        const QelMediaFormat* outputFormat, QelUint outputRate,
                                                        QelUint outputChannels, QelAllocator* allocator);
void QelAudioFrameConverterDestruct(QelAudioFrameConverter* converter);
QelBool QelAudioFrameConverterSetName(QelAudioFrameConverter* converter, const char* name);
QelBool QelAudioFrameConverterReset(QelAudioFrameConverter* converter);
// Writes the converted samples and the input's times, codec, level and flags
// into `output`, which must already have the target shape and sample count.
// False, the output's shape unchanged, otherwise or when a stage fails.
QelBool QelAudioFrameConverterConvertFrame(QelAudioFrameConverter* converter, const QelAudioFrame* output,
                                           const QelAudioFrame* input);
