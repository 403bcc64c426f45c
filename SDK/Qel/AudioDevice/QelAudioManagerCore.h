// What the audio capturer manager and the audio playback manager share: one
// static record per kind holding the device objects, the default device and
// the started listeners. The first listener's start attaches the platform
// part, fills the list and starts change detection; the last stop destroys
// every device object and detaches it. A refresh re-reads the platform's
// list and reports to every listener, in this order: devices added (event
// 0), a new default (event 2), devices removed (event 1, the object still
// valid during the call). A removed default is replaced by the first
// remaining device (event 2) before its removal is reported. Both locks are
// recursive, so listeners may ask the manager from their callbacks.
#pragma once

#include "AudioDevice/QelAudioDeviceInfo.h"
#include "Os/QelBasicVectors.h"
#include "Os/QelMutex.h"
#include "Os/QelPointerList.h"

enum : QelUint {
  QEL_AUDIOMANAGER_DeviceAdded = 0,
  QEL_AUDIOMANAGER_DeviceRemoved = 1,
  QEL_AUDIOMANAGER_DefaultDeviceChanged = 2,
};

struct QelAudioManagerInternal;

// A listener as both kinds lay it out: their callbacks differ only in types.
struct QelAudioManagerListener {
  void (*callback)(QelAudioManagerListener* manager, QelUint event, void* device, void* data);
  void* userData;
  QelAudioManagerInternal* internal;  // null while stopped
};

// How one kind builds, names and ends its device objects, and its texts.
struct QelAudioManagerKind {
  void* (*create)(const QelAudioDeviceInfo* description, QelAllocator* allocator);  // null on failure
  void (*destroy)(void* device, QelAllocator* allocator);
  const QelString* (*getId)(const void* device);
  const QelString* (*getName)(const void* device);
  void (*beforeDestroy)(void* device);  // null for none
  const char* managerName;              // "Audio Capturer Manager"
  const char* deviceName;               // "Audio Capturer Device"
  const char* defaultName;              // "Audio capturer"
  const char* defaultMissing;           // "Failed to get system default capturer"
  const char* deviceWord;               // "capturer", "playback device"
  const char* platformMissing;          // "Failed to construct platform specific audio capturer manager"
  QelInt logCategory;
};

// The platform part under one kind (the shared device manager here; tests
// put their own).
struct QelAudioManagerPlatform {
  QelBool (*attach)(QelAudioManagerInternal* record);
  void (*detach)(QelAudioManagerInternal* record);
  QelBool (*getDeviceList)(QelAudioManagerInternal* record, QelVector_QelAudioDeviceInfo* list);
  QelBool (*hasSystemDefault)(QelAudioManagerInternal* record);
  void* (*getDefaultDevice)(QelAudioManagerInternal* record);
  void (*defaultDeviceChanged)(QelAudioManagerInternal* record);
  QelBool (*startDeviceDetector)(QelAudioManagerInternal* record);
  QelBool (*stopDeviceDetector)(QelAudioManagerInternal* record);
};

struct QelAudioManagerInternal {
  QelMutex lock;           // devices, default, listeners
  QelMutex startStopLock;  // Start, Stop, Update; always taken before `lock`
  QelAllocator* allocator;
  QelList_QelVoidPtr listeners;  // QelAudioManagerListener*, appended at the tail
  QelVector_QelVoidPtr devices;  // owned device objects in order of addition
  void* defaultDevice;
  QelUint listenerCount;
  void* platform;  // the platform's record while attached
  const QelAudioManagerKind* kind;
  const QelAudioManagerPlatform* platformOps;
};

void QelAudioManagerInternalConstruct(QelAudioManagerInternal* record, const QelAudioManagerKind* kind,
                                      const QelAudioManagerPlatform* platform, QelAllocator* allocator);
void QelAudioManagerInternalDestruct(QelAudioManagerInternal* record);
QelBool QelAudioManagerStart(QelAudioManagerInternal* record, QelAudioManagerListener* manager);
void QelAudioManagerStop(QelAudioManagerListener* manager);
QelUint QelAudioManagerGetNumberOfDevices(QelAudioManagerListener* manager);
void* QelAudioManagerGetDevice(QelAudioManagerListener* manager, QelUint index);
void* QelAudioManagerGetDefaultDevice(QelAudioManagerListener* manager);
QelBool QelAudioManagerUpdate(QelAudioManagerInternal* record);
QelBool QelAudioManagerInternalProcessDeviceChange(QelAudioManagerInternal* record);
QelBool QelAudioManagerInternalRemoveAllDevices(QelAudioManagerInternal* record);
// The listed device whose id equals `id`, or null; under the caller's lock.
void* QelAudioManagerInternalFindDevice(QelAudioManagerInternal* record, const QelString* id);
