#include "Audio/QelAudioCommon.h"

#include "Os/QelLog.h"
#include "Os/QelModule.h"
#include "Os/QelOsModule.h"
#include "Os/QelUtilsModule.h"

#include <iterator>

namespace {

struct Category {
  const char* name;
  const char* description;
  QelInt index;
};

Category categories[] = {
    {"QelAudio", "Common Audio logging", -1},
    {"QelAudioBuffer", "Audio Buffer logging", -1},
    {"QelAudioAec", "Acoustic Echo Cancellation Audio logging", -1},
    {"QelAudioNewAec", "New Acoustic Echo Cancellation Audio logging", -1},
    {"QelAudioOldAgc", "Audio auto gain control logging", -1},
    {"QelAudioAutoGain", "System audio auto gain control logging", -1},
    {"QelAudioStream", "Audio stream logging", -1},
    {"QelAudioMixer", "Audio mixer logging", -1},
    {"QelAudioFile", "Audio File logging", -1},
    {"QelAudioFrame", "Audio Frame logging", -1},
    {"QelAudioProcessing", "Audio Processing logging", -1},
    {"QelAudioRecording", "Audio Recording logging", -1},
    {"QelAudioUtils", "Audio utility functions logging.", -1},
    {"QelAudioBgnTracker", "Audio background noise tracker logging.", -1},
    {"QelAudioVad", "Voice activity detection logging.", -1},
    {"QelAudioRfft", "Real fast fourier transform module logging.", -1},
    {"QelAudioWaveFileReader", "Audio wave file reader logging", -1},
    {"QelAudioDataBuffer", "Audio circular data buffer logging", -1},
    {"QelAudioSegment", "Audio segment module logging", -1},
    {"QelAudioVadInternal", "Logging for the VAD algorithm", -1},
    {"QelAudioNoiseSuppression", "Noise suppression module logging.", -1},
    {"QelAudioInterpolator", "audio data interpolation/resampling logging.", -1},
    {"QelAudioVoiceProcessing", "audio voice processing logging", -1},
    {"QelAudioFDAF", "audio frequency dependent adaptive filter logging", -1},
    {"QelAudioEchoDelayDetector", "audio echo delay detector logging", -1},
};
static_assert(std::size(categories) == QEL_AUDIOLOG_Count);

const QelModuleTableEntry kAudioCommonModules[] = {
    {QelUtilsInitialize, QelUtilsUninitialize},
    {QelOsInitialize, QelOsUninitialize},
    {QelAudioCommonInit, QelAudioCommonUninit},
};

QelInt audioCommonUseCount = 0;

}  // namespace

QelBool QelAudioCommonInitialize(void) {
  return QelModuleInitialize(kAudioCommonModules, std::size(kAudioCommonModules), &audioCommonUseCount);
}

void QelAudioCommonUninitialize(void) {
  QelModuleUninitialize(kAudioCommonModules, std::size(kAudioCommonModules), &audioCommonUseCount);
}

QelBool QelAudioCommonInit(void) {
  for (Category& category : categories) {
    if (category.index == -1) category.index = QelLogRegisterCategory(category.name, category.description);
  }
  return true;
}

// The log forgets its categories when it stops, so a later start registers
// them again.
void QelAudioCommonUninit(void) {
  for (Category& category : categories) category.index = -1;
}

QelInt QelAudioLogCategory(QelAudioLogCategoryId id) {
  return id >= 0 && id < QEL_AUDIOLOG_Count ? categories[id].index : -1;
}
