// The process's microphones as QelAudioCapturer objects, kept by one shared
// record for every started QelAudioCapturerManager (QelAudioManagerCore.h
// says how lists, defaults and events move). A capturer removed while a
// playback device is still registered as its echo reference is unregistered
// from it before it is destroyed.
#pragma once

#include "AudioDevice/QelAudioCapturer.h"
#include "AudioDevice/QelAudioManagerCore.h"

struct QelAudioCapturerManager;
typedef void (*QelAudioCapturerManagerCallback)(QelAudioCapturerManager* manager, QelUint event,
                                                QelAudioCapturer* device, void* data);

// Laid out as QelAudioManagerListener.
struct QelAudioCapturerManager {
  QelAudioCapturerManagerCallback callback;  // may be null
  void* userData;
  QelAudioManagerInternal* internal;  // null while stopped
};

QelBool QelAudioCapturerManagerInitialize(void);
void QelAudioCapturerManagerUninitialize(void);
void QelAudioCapturerManagerConstruct(QelAudioCapturerManager* manager);
void QelAudioCapturerManagerDestruct(QelAudioCapturerManager* manager);
QelBool QelAudioCapturerManagerStart(QelAudioCapturerManager* manager, QelAudioCapturerManagerCallback callback,
                                     void* data);
void QelAudioCapturerManagerStop(QelAudioCapturerManager* manager);
QelUint QelAudioCapturerManagerGetNumberOfDevices(QelAudioCapturerManager* manager);
QelAudioCapturer* QelAudioCapturerManagerGetDevice(QelAudioCapturerManager* manager, QelUint index);
// The listed device that the system names as default now.
QelAudioCapturer* QelAudioCapturerManagerGetDefaultDevice(QelAudioCapturerManager* manager);
QelBool QelAudioCapturerManagerUpdate(void);
void QelAudioCapturerManagerInternalConstruct(QelAudioManagerInternal* record);
void QelAudioCapturerManagerInternalDestruct(QelAudioManagerInternal* record);
QelBool QelAudioCapturerManagerInternalProcessDeviceChange(QelAudioManagerInternal* record);
QelBool QelAudioCapturerManagerInternalRemoveAllDevices(QelAudioManagerInternal* record);
// Unregisters a still registered echo reference, with a warning.
void QelAudioCapturerManagerInternalRemoveDevice(QelAudioCapturer* capturer);
// Swaps the platform part while no manager is started; null restores the
// system's. For tests that play the platform.
void QelAudioCapturerManagerSetPlatform_(const QelAudioManagerPlatform* platform);
