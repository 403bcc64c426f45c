// Endpoint notifications: a source reports that audio endpoints were added,
// removed, changed state or that a default changed, and the notification
// client turns each report into one call of its callback. The source is a
// seam: on Linux the udev source watches the "sound" subsystem on a thread
// of its own; tests give a source of their own and raise events by hand.
// ALSA has no notion of a changing default: only injected sources report it.
#pragma once

#include "Os/QelThread.h"

struct CMMNotificationClient {
  QelInt referenceCount;  // changed atomically; the client goes at 0
  void* released;         // nothing here
  void (*callback)(void* context);
  void* context;
  QelAllocator* allocator;
};

// Count 1; null when memory runs out.
CMMNotificationClient* CMMNotificationClientCreate(void (*callback)(void*), void* context, QelAllocator* allocator);
QelUint CMMNotificationClientAddRef(CMMNotificationClient* client);
// Frees the client when the count reaches 0.
QelUint CMMNotificationClientRelease(CMMNotificationClient* client);
// Each calls the callback once, whatever the endpoint, flow, role or state.
void CMMNotificationClientOnDeviceStateChanged(CMMNotificationClient* client, const char* id, QelUint state);
void CMMNotificationClientOnDeviceAdded(CMMNotificationClient* client, const char* id);
void CMMNotificationClientOnDeviceRemoved(CMMNotificationClient* client, const char* id);
void CMMNotificationClientOnDefaultDeviceChanged(CMMNotificationClient* client, QelBool render, QelInt role,
                                                 const char* id);
// Property changes are not endpoint changes: nothing happens.
void CMMNotificationClientOnPropertyValueChanged(CMMNotificationClient* client, const char* id);

// The source behind the client: start reports to `client` until stop.
struct QelAudioEndpointNotificationSource {
  QelBool (*start)(void* context, CMMNotificationClient* client);
  void (*stop)(void* context);
  void* context;
};

// The udev "sound" subsystem: add, remove and change events of sound devices.
const QelAudioEndpointNotificationSource* QelAudioEndpointNotificationSourceGetUdev(void);
