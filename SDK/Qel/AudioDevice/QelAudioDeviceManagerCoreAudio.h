// The platform part shared by the audio capturer and playback managers: the
// lists of capture and render endpoints (ALSA's PCM hints and the registered
// null devices; a PCM's id is its name, the default endpoint is "default"),
// lookups by id, and the detector that turns endpoint notifications into
// refreshes of both managers on the thread
// "QelAudioCapturerManagerDeviceProcessing". Notifications only push a
// marker into a queue of one, so a burst collapses into the refresh running
// plus at most one more. The managers attach a refresh function for their
// side; the playback side is refreshed first.
#pragma once

#include "AudioDevice/QelAudioDeviceInfo.h"
#include "AudioDevice/QelAudioEndpointNotifications.h"
#include "Os/QelQueue.h"

// One attached manager: its record and how to refresh it.
struct QelAudioDeviceManagerCoreAudioSlot {
  void* manager;  // null when detached
  QelBool (*processDeviceChange)(void* manager);
};

struct QelAudioDeviceManagerCoreAudio {
  const QelAudioEndpointNotificationSource* enumerator;  // the notification source
  CMMNotificationClient* notificationClient;
  QelAllocator* allocator;
  QelQueue changeQueue;
  QelUint8 running;
  QelThread processingThread;
  QelUint8 started;
  QelAudioDeviceManagerCoreAudioSlot capturerManager;
  QelAudioDeviceManagerCoreAudioSlot playbackManager;
};

// The process's record, made on first use; null when it cannot be made.
QelAudioDeviceManagerCoreAudio* QelAudioDeviceManagerCoreAudioConstruct_(void);
void QelAudioDeviceManagerCoreAudioDestruct_(void);
// The notification source of records made from now on; null for udev.
void QelAudioDeviceManagerCoreAudioSetNotificationSource(const QelAudioEndpointNotificationSource* source);
// Appends the capture (render false) or render endpoints; false when the
// system's list cannot be read.
QelBool QelAudioDeviceManagerCoreAudioGetDevices(QelAudioDeviceManagerCoreAudio* manager,
                                                 QelVector_QelAudioDeviceInfo* list, QelBool render);
// Appends one endpoint, "[Unknown]" for a name or description it lacks.
QelBool CreateCoreAudioDevice_(QelAudioDeviceManagerCoreAudio* manager, const char* id, const char* name,
                               const char* description, QelVector_QelAudioDeviceInfo* list);
QelBool QelAudioDeviceManagerCoreAudioGetDefaultDeviceId(QelAudioDeviceManagerCoreAudio* manager, QelBool render,
                                                         QelString* id);
// The listed endpoint with this id in `endpoint` (built with `allocator`);
// null when none has it.
QelAudioDeviceInfo* QelAudioDeviceManagerCoreAudioGetDeviceFromId(const QelString* id, QelBool render,
                                                                  QelAllocator* allocator,
                                                                  QelAudioDeviceInfo* endpoint);
QelBool QelAudioDeviceManagerCoreAudioRegisterEndpointNotificationCallback(QelAudioDeviceManagerCoreAudio* manager,
                                                                           void (*callback)(void*), void* context);
void QelAudioDeviceManagerCoreAudioUnregisterEndpointNotificationCallback(QelAudioDeviceManagerCoreAudio* manager);
QelBool QelAudioDeviceManagerCoreAudioStartDeviceDetector_(QelAudioDeviceManagerCoreAudio* manager);
void QelAudioDeviceManagerCoreAudioStopDeviceDetector_(QelAudioDeviceManagerCoreAudio* manager);
void DeviceChangeCallback(void* manager);
QelInt ProcessDeviceChange_(QelThread* thread, void* manager);
