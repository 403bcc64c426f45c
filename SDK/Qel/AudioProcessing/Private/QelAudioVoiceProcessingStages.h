// The per-segment stages of the voice processing chain, shared between its
// lifecycle (QelAudioVoiceProcessing.cpp) and its processing
// (QelAudioVoiceProcessingStages.cpp).
#pragma once

#include "AudioProcessing/QelAudioVoiceProcessing.h"

#define VP_LOG(level, ...) QEL_AP_LOG(level, QEL_AUDIOLOG_VoiceProcessing, __VA_ARGS__)

constexpr QelInt64 kQelVoiceProcessingHopNs = 4000000;

enum class QelVoiceProcessingSide { Capture, Reference };

// A frame's timestamp; a frame without one continues the sequence it
// belongs to (`next`, the time its first sample was due).
QelInt64 QelAudioVoiceProcessingFrameTime(const QelAudioFrame* frame, QelInt64 next);

QelBool QelAudioVoiceProcessingSetUpAudioSegment(QelAudioVoiceProcessing* vp, const QelFloat32* samples,
                                                 QelVoiceProcessingSide side, QelAudioSegment* segment,
                                                 QelInt64 timestamp);
QelBool QelAudioVoiceProcessingProcessPlaybackData_(QelAudioVoiceProcessing* vp);
QelBool QelAudioVoiceProcessingProcessCaptureDataVoiceProcessing(QelAudioVoiceProcessing* vp,
                                                                 const QelAudioFrame* frame);
// Resets what adapts to the signal: the first audible segment after digital
// silence starts learning over.
void QelAudioVoiceProcessingResetAdaptiveBlocks(QelAudioVoiceProcessing* vp);
