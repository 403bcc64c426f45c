// The audio managers' platform part on Linux: glue over the shared device
// manager (QelAudioDeviceManagerCoreAudio.h), which lists ALSA's PCMs and the
// null devices, names "default" as the system default and refreshes both
// managers from its detector thread, the playback side first. Each manager's
// record sits in its own slot of the shared record; the shared record goes
// when both slots are empty.
#pragma once

#include "AudioDevice/QelAudioManagerCore.h"

QelAudioManagerInternal* QelAudioCapturerManagerConstruct_(QelAudioManagerInternal* record);
void QelAudioCapturerManagerDestructCoreAudio_(QelAudioManagerInternal* record);
QelBool QelAudioCapturerManagerGetDeviceList_(QelAudioManagerInternal* record, QelVector_QelAudioDeviceInfo* list);
QelBool QelAudioCapturerManagerHasSystemDefault_(QelAudioManagerInternal* record);
void* QelAudioCapturerManagerGetDefaultDevice_(QelAudioManagerInternal* record);
void QelAudioCapturerManagerDefaultDeviceChanged_(QelAudioManagerInternal* record);
QelBool QelAudioCapturerManagerStartDeviceDetector_(QelAudioManagerInternal* record);
QelBool QelAudioCapturerManagerStopDeviceDetector_(QelAudioManagerInternal* record);

QelAudioManagerInternal* QelAudioPlaybackManagerConstruct_(QelAudioManagerInternal* record);
void QelAudioPlaybackManagerDestructCoreAudio_(QelAudioManagerInternal* record);
QelBool QelAudioPlaybackManagerGetDeviceList_(QelAudioManagerInternal* record, QelVector_QelAudioDeviceInfo* list);
QelBool QelAudioPlaybackManagerHasSystemDefault_(QelAudioManagerInternal* record);
void* QelAudioPlaybackManagerGetDefaultDevice_(QelAudioManagerInternal* record);
void QelAudioPlaybackManagerDefaultDeviceChanged_(QelAudioManagerInternal* record);
QelBool QelAudioPlaybackManagerStartDeviceDetector_(QelAudioManagerInternal* record);
QelBool QelAudioPlaybackManagerStopDeviceDetector_(QelAudioManagerInternal* record);

// The operations above as each kind's platform table.
extern const QelAudioManagerPlatform qelAudioCapturerManagerPlatform;
extern const QelAudioManagerPlatform qelAudioPlaybackManagerPlatform;
