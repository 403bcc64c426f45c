#include "AudioDevice/QelAudioCommonCoreAudio.h"

#include "AudioDevice/Private/QelAudioDeviceLog.h"
#include "AudioDevice/QelAudioNullDevice.h"

#include <alsa/asoundlib.h>
#include <pthread.h>
#include <sched.h>

namespace {

QelInt commonCoreAudioUseCount = 0;

// The sound card mixer's main element of a direction: "Master" or "Capture".
snd_mixer_elem_t* CommonCoreAudioMixerElement(snd_mixer_t** mixer, QelBool render) {
  *mixer = nullptr;
  if (snd_mixer_open(mixer, 0) < 0) return nullptr;
  snd_mixer_selem_id_t* id;
  snd_mixer_selem_id_alloca(&id);
  snd_mixer_selem_id_set_name(id, render ? "Master" : "Capture");
  snd_mixer_elem_t* element = nullptr;
  if (snd_mixer_attach(*mixer, "default") == 0 && snd_mixer_selem_register(*mixer, nullptr, nullptr) == 0 &&
      snd_mixer_load(*mixer) == 0) {
    element = snd_mixer_find_selem(*mixer, id);
  }
  if (element == nullptr) {
    snd_mixer_close(*mixer);
    *mixer = nullptr;
  }
  return element;
}

}  // namespace

// The audio core's start brings up the runtime and the allocator the shared
// device manager takes its memory from.
QelBool QelAudioCommonCoreAudioInitialize(void) {
  if (!QelAudioCommonInitialize()) return false;
  if (__atomic_fetch_add(&commonCoreAudioUseCount, 1, __ATOMIC_ACQ_REL) == 0) {
    QelAudioDeviceLogRegister(QEL_AUDIODEVICELOG_CommonCoreAudio);
    QelAudioDeviceLogRegister(QEL_AUDIODEVICELOG_DeviceManager);
  }
  return true;
}

void QelAudioCommonCoreAudioUninitialize(void) {
  if (__atomic_sub_fetch(&commonCoreAudioUseCount, 1, __ATOMIC_ACQ_REL) == 0) {
    QelAudioDeviceLogForget(QEL_AUDIODEVICELOG_DeviceManager);
    QelAudioDeviceLogForget(QEL_AUDIODEVICELOG_CommonCoreAudio);
  }
  QelAudioCommonUninitialize();
}

QelBool QelAudioCommonCoreAudioIsWindowsVersionOrGreater(QelUint, QelUint, QelUint) { return true; }

QelBool QelAudioCommonCoreAudioIsVistaOrGreater(void) {
  return QelAudioCommonCoreAudioIsWindowsVersionOrGreater(6, 0, 0);
}

QelBool QelAudioCommonCoreAudioGetRenderDevices(QelAudioDeviceManagerCoreAudio* manager,
                                                QelVector_QelAudioDeviceInfo* list) {
  return QelAudioDeviceManagerCoreAudioGetDevices(manager, list, true);
}

QelBool QelAudioCommonCoreAudioGetCaptureDevices(QelAudioDeviceManagerCoreAudio* manager,
                                                 QelVector_QelAudioDeviceInfo* list) {
  return QelAudioDeviceManagerCoreAudioGetDevices(manager, list, false);
}

QelBool QelAudioCommonCoreAudioJoinProAudio(void) {
  sched_param parameters{};
  parameters.sched_priority = sched_get_priority_min(SCHED_FIFO) + 10;
  return pthread_setschedparam(pthread_self(), SCHED_FIFO, &parameters) == 0;
}

namespace {

QelBool CommonCoreAudioReadVolume(const char* id, QelBool render, QelUint* volume) {
  QelAudioNullDeviceConfig config;
  if (QelAudioNullDeviceFind(id, &config)) {
    *volume = config.volume;
    return true;
  }
  snd_mixer_t* mixer = nullptr;
  snd_mixer_elem_t* element = CommonCoreAudioMixerElement(&mixer, render);
  if (element == nullptr) return false;
  long low = 0, high = 0, value = 0;
  QelBool got = false;
  if (render) {
    got = snd_mixer_selem_get_playback_volume_range(element, &low, &high) == 0 &&
          snd_mixer_selem_get_playback_volume(element, SND_MIXER_SCHN_FRONT_LEFT, &value) == 0;
  } else {
    got = snd_mixer_selem_get_capture_volume_range(element, &low, &high) == 0 &&
          snd_mixer_selem_get_capture_volume(element, SND_MIXER_SCHN_FRONT_LEFT, &value) == 0;
  }
  if (got) *volume = high > low ? static_cast<QelUint>((value - low) * 100 / (high - low)) : 0;
  snd_mixer_close(mixer);
  return got;
}

QelBool CommonCoreAudioWriteVolume(const char* id, QelBool render, QelUint volume, QelUint* previous) {
  if (volume > 100 || !CommonCoreAudioReadVolume(id, render, previous)) return false;
  QelAudioNullDeviceConfig config;
  if (QelAudioNullDeviceFind(id, &config)) return QelAudioNullDeviceSetVolume(id, volume);
  snd_mixer_t* mixer = nullptr;
  snd_mixer_elem_t* element = CommonCoreAudioMixerElement(&mixer, render);
  if (element == nullptr) return false;
  long low = 0, high = 0;
  QelBool set = false;
  if (render) {
    set = snd_mixer_selem_get_playback_volume_range(element, &low, &high) == 0 &&
          snd_mixer_selem_set_playback_volume_all(element, low + (high - low) * static_cast<long>(volume) / 100) == 0;
  } else {
    set = snd_mixer_selem_get_capture_volume_range(element, &low, &high) == 0 &&
          snd_mixer_selem_set_capture_volume_all(element, low + (high - low) * static_cast<long>(volume) / 100) == 0;
  }
  snd_mixer_close(mixer);
  return set;
}

}  // namespace

QelBool QelAudioCommonCoreAudioGetMasterVolume(const char* id, QelBool render, QelUint* volume, QelInt category) {
  if (CommonCoreAudioReadVolume(id, render, volume)) return true;
  QEL_LOG(QEL_LOGLEVEL_Error, category, "Failed to get master volume with error %d", -1);
  return false;
}

QelBool QelAudioCommonCoreAudioSetMasterVolume(const char* id, QelBool render, QelUint volume, QelInt category) {
  QelUint previous = 0;
  if (!CommonCoreAudioWriteVolume(id, render, volume, &previous)) {
    QEL_LOG(QEL_LOGLEVEL_Error, category, "Failed to set master volume to %f with error %d", volume / 100.0, -1);
    return false;
  }
  QEL_LOG(QEL_LOGLEVEL_Info, category, "Master volume changed: %u --> %u", previous, volume);
  return true;
}
