// Logging of the device layer: the audio core's categories for the jitter
// buffer, stream and mixer, and the layer's own categories, registered by the
// start functions of the parts that log under them.
#pragma once

#include "Audio/QelAudioCommon.h"
#include "Os/QelLog.h"

enum QelAudioDeviceLogCategoryId : QelInt {
  QEL_AUDIODEVICELOG_PlaybackStream,
  QEL_AUDIODEVICELOG_PlaybackDevice,
  QEL_AUDIODEVICELOG_DeviceManager,
  QEL_AUDIODEVICELOG_CommonCoreAudio,
  QEL_AUDIODEVICELOG_CapturerCoreAudio,
  QEL_AUDIODEVICELOG_PlaybackCoreAudio,
  QEL_AUDIODEVICELOG_CapturerManager,
  QEL_AUDIODEVICELOG_PlaybackManager,
  QEL_AUDIODEVICELOG_Capturer,
  QEL_AUDIODEVICELOG_Count
};

// Registers the category unless it is registered already.
void QelAudioDeviceLogRegister(QelAudioDeviceLogCategoryId id);
void QelAudioDeviceLogForget(QelAudioDeviceLogCategoryId id);
QelInt QelAudioDeviceLogCategory(QelAudioDeviceLogCategoryId id);

#define QEL_AUDIOCORE_LOG(level, id, ...) QEL_LOG((level), QelAudioLogCategory(id), __VA_ARGS__)
#define QEL_AUDIODEVICE_LOG(level, id, ...) QEL_LOG((level), QelAudioDeviceLogCategory(id), __VA_ARGS__)
