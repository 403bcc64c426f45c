// Start and stop of the audio codec modules: each module (Opus, Speex, RED,
// L16) is use-counted and registers its three log categories (plug-in,
// encoder, decoder) once the utilities and operating-system modules run. The
// PCMU plug-ins log nothing and have no module.
#pragma once

#include "Types/QelTypes.h"

enum QelAudioCodecLogCategoryId : QelInt {
  QEL_AUDIOCODECLOG_OpusPlugIn,
  QEL_AUDIOCODECLOG_OpusEncoderPlugIn,
  QEL_AUDIOCODECLOG_OpusDecoderPlugIn,
  QEL_AUDIOCODECLOG_SpeexPlugIn,
  QEL_AUDIOCODECLOG_SpeexEncoderPlugIn,
  QEL_AUDIOCODECLOG_SpeexDecoderPlugIn,
  QEL_AUDIOCODECLOG_RedPlugIn,
  QEL_AUDIOCODECLOG_RedEncoderPlugIn,
  QEL_AUDIOCODECLOG_RedDecoderPlugIn,
  QEL_AUDIOCODECLOG_L16PlugIn,
  QEL_AUDIOCODECLOG_L16EncoderPlugIn,
  QEL_AUDIOCODECLOG_L16DecoderPlugIn,
  QEL_AUDIOCODECLOG_Count
};

QelBool QelOpusPlugInInitialize(void);
void QelOpusPlugInUninitialize(void);
QelBool QelSpeexPlugInInitialize(void);
void QelSpeexPlugInUninitialize(void);
QelBool QelRedPlugInInitialize(void);
void QelRedPlugInUninitialize(void);
// L16 has no plug-ins: its module only keeps its categories.
QelBool QelL16PlugInInitialize(void);
void QelL16PlugInUninitialize(void);

// The handle of a category, -1 before its module started or for an unknown id.
QelInt QelAudioCodecLogCategory(QelAudioCodecLogCategoryId id);
