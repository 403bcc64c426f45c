// The old voice processing of the capture pipeline, shared between its
// lifecycle (QelAudioProcessingPipeline.cpp) and its processing
// (QelAudioProcessingPipelineOld.cpp).
#pragma once

#include "AudioProcessing/Private/QelAudioProcessingLog.h"
#include "AudioProcessing/QelAudioProcessingPipeline.h"

#define AP_LOG(level, ...) QEL_AP_LOG(level, QEL_AUDIOLOG_Processing, __VA_ARGS__)

constexpr QelInt64 kQelAudioProcessingHopNs = 4000000;

inline const char* QelAudioProcessingName(const QelAudioProcessing* processing) {
  return QelStringCStr(&processing->name);
}

// The old mode's work on one frame that passed the format test, in place.
QelBool QelAudioProcessingProcessCaptureDataOld(QelAudioProcessing* processing, const QelAudioFrame* frame);
// One reference frame of the pipeline's shape into the reference ring.
void QelAudioProcessingAnalysePlaybackFrame(QelAudioProcessing* processing, const QelAudioFrame* frame);
// Back to the start: skew state, suppression latch and the capture blocks;
// false when a block's reset failed.
QelBool QelAudioProcessingResetOld(QelAudioProcessing* processing);
// Counts a call and answers whether it reached the next power of ten (up to
// a million), moving the threshold on.
bool QelAudioProcessingCountForLog(QelUint* count, QelUint* threshold);
