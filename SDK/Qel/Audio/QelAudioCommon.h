// Start and stop of the audio core: the log categories of every audio module
// (their handles are process-wide, -1 until the first start) and the
// dependencies they log through.
#pragma once

#include "Types/QelTypes.h"

// The categories, in registration order.
enum QelAudioLogCategoryId : QelInt {
  QEL_AUDIOLOG_Audio,
  QEL_AUDIOLOG_Buffer,
  QEL_AUDIOLOG_Aec,
  QEL_AUDIOLOG_NewAec,
  QEL_AUDIOLOG_OldAgc,
  QEL_AUDIOLOG_AutoGain,
  QEL_AUDIOLOG_Stream,
  QEL_AUDIOLOG_Mixer,
  QEL_AUDIOLOG_File,
  QEL_AUDIOLOG_Frame,
  QEL_AUDIOLOG_Processing,
  QEL_AUDIOLOG_Recording,
  QEL_AUDIOLOG_Utils,
  QEL_AUDIOLOG_BgnTracker,
  QEL_AUDIOLOG_Vad,
  QEL_AUDIOLOG_Rfft,
  QEL_AUDIOLOG_WaveFileReader,
  QEL_AUDIOLOG_DataBuffer,
  QEL_AUDIOLOG_Segment,
  QEL_AUDIOLOG_VadInternal,
  QEL_AUDIOLOG_NoiseSuppression,
  QEL_AUDIOLOG_Interpolator,
  QEL_AUDIOLOG_VoiceProcessing,
  QEL_AUDIOLOG_FDAF,
  QEL_AUDIOLOG_EchoDelayDetector,
  QEL_AUDIOLOG_Count
};

// Use-counted: the first start runs the utilities and operating-system
// modules, then QelAudioCommonInit; the last stop runs them backwards.
QelBool QelAudioCommonInitialize(void);
void QelAudioCommonUninitialize(void);
// Registers each category that is still unregistered; always true, since a
// category the log refuses only silences its messages.
QelBool QelAudioCommonInit(void);
// Marks every category unregistered.
void QelAudioCommonUninit(void);
// The handle of a category, -1 before registration or for an unknown id.
QelInt QelAudioLogCategory(QelAudioLogCategoryId id);
