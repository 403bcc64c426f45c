// The process's speakers as QelAudioPlaybackDevice objects, kept by one shared
// record for every started QelAudioPlaybackManager (QelAudioManagerCore.h
// says how lists, defaults and events move). Callbacks run on the caller's
// thread during Start and Stop and on the detector thread for refreshes.
#pragma once

#include "AudioDevice/QelAudioManagerCore.h"
#include "AudioDevice/QelAudioPlaybackDevice.h"

struct QelAudioPlaybackManager;
typedef void (*QelAudioPlaybackManagerCallback)(QelAudioPlaybackManager* manager, QelUint event,
                                                QelAudioPlaybackDevice* device, void* data);

// Laid out as QelAudioManagerListener.
struct QelAudioPlaybackManager {
  QelAudioPlaybackManagerCallback callback;  // may be null
  void* userData;
  QelAudioManagerInternal* internal;  // null while stopped
};

QelBool QelAudioPlaybackManagerInitialize(void);
void QelAudioPlaybackManagerUninitialize(void);
void QelAudioPlaybackManagerConstruct(QelAudioPlaybackManager* manager);
void QelAudioPlaybackManagerDestruct(QelAudioPlaybackManager* manager);
QelBool QelAudioPlaybackManagerStart(QelAudioPlaybackManager* manager, QelAudioPlaybackManagerCallback callback,
                                     void* data);
void QelAudioPlaybackManagerStop(QelAudioPlaybackManager* manager);
QelUint QelAudioPlaybackManagerGetNumberOfDevices(QelAudioPlaybackManager* manager);
QelAudioPlaybackDevice* QelAudioPlaybackManagerGetDevice(QelAudioPlaybackManager* manager, QelUint index);
// The listed device that the system names as default now.
QelAudioPlaybackDevice* QelAudioPlaybackManagerGetDefaultDevice(QelAudioPlaybackManager* manager);
QelBool QelAudioPlaybackManagerUpdate(void);
void QelAudioPlaybackManagerInternalConstruct(QelAudioManagerInternal* record);
void QelAudioPlaybackManagerInternalDestruct(QelAudioManagerInternal* record);
QelBool QelAudioPlaybackManagerInternalProcessDeviceChange(QelAudioManagerInternal* record);
QelBool QelAudioPlaybackManagerInternalRemoveAllDevices(QelAudioManagerInternal* record);
// Swaps the platform part while no manager is started; null restores the
// system's. For tests that play the platform.
void QelAudioPlaybackManagerSetPlatform_(const QelAudioManagerPlatform* platform);
