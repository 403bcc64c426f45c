#include "AudioDevice/Private/QelAudioDeviceLog.h"

#include <iterator>

namespace {

struct AudioDeviceLogCategory {
  const char* name;
  const char* description;
  QelInt index;
};

AudioDeviceLogCategory audioDeviceLogCategories[] = {
    {"QelAudioPlaybackStream", "Audio Playback Stream logging", -1},
    {"QelAudioPlaybackDevice", "Audio Playback Device logging", -1},
    {"QelAudioDeviceManagerCoreAudio", "Core Audio Device Manager logging", -1},
    {"QelAudioCommonCoreAudio", "Common Core Audio logging", -1},
    {"QelAudioCapturerCoreAudio", "Audio capturer for CoreAudio", -1},
    {"QelAudioPlaybackDeviceCoreAudio", "Audio playback device for CoreAudio", -1},
    {"QelAudioCapturerManager", "Audio Capturer Manager logging", -1},
    {"QelAudioPlaybackManager", "Audio Playback Manager logging", -1},
    {"QelAudioCapturer", "Audio Device Capturer Management", -1},
};
static_assert(std::size(audioDeviceLogCategories) == QEL_AUDIODEVICELOG_Count);

}  // namespace

void QelAudioDeviceLogRegister(QelAudioDeviceLogCategoryId id) {
  AudioDeviceLogCategory& category = audioDeviceLogCategories[id];
  if (category.index == -1) category.index = QelLogRegisterCategory(category.name, category.description);
}

// The log forgets its categories when it stops; a later start registers again.
void QelAudioDeviceLogForget(QelAudioDeviceLogCategoryId id) { audioDeviceLogCategories[id].index = -1; }

QelInt QelAudioDeviceLogCategory(QelAudioDeviceLogCategoryId id) {
  return id >= 0 && id < QEL_AUDIODEVICELOG_Count ? audioDeviceLogCategories[id].index : -1;
}
