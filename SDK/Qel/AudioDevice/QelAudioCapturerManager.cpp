#include "AudioDevice/QelAudioCapturerManager.h"

#include "AudioDevice/Private/QelAudioDeviceLog.h"
#include "AudioDevice/QelAudioCommonCoreAudio.h"
#include "AudioDevice/QelAudioManagerPlatform.h"
#include "Os/QelMallocAllocator.h"

#include <cstddef>

namespace {

static_assert(offsetof(QelAudioCapturerManager, userData) == offsetof(QelAudioManagerListener, userData) &&
              offsetof(QelAudioCapturerManager, internal) == offsetof(QelAudioManagerListener, internal));

QelAudioManagerInternal capturerManagerRecord;
QelAudioManagerKind capturerManagerKind;

void* CapturerManagerCreate(const QelAudioDeviceInfo* description, QelAllocator* allocator) {
  void* block = QelAllocatorAllocate(allocator, sizeof(QelAudioCapturer));
  if (block == nullptr) return nullptr;
  auto* device = static_cast<QelAudioCapturer*>(block);
  if (QelAudioCapturerConstruct(device, description, allocator) == nullptr) {
    QelAllocatorDeallocate(allocator, block, sizeof(QelAudioCapturer));
    return nullptr;
  }
  return device;
}

void CapturerManagerDestroy(void* device, QelAllocator* allocator) {
  QelAudioCapturerDestruct(static_cast<QelAudioCapturer*>(device));
  QelAllocatorDeallocate(allocator, device, sizeof(QelAudioCapturer));
}

const QelString* CapturerManagerId(const void* device) {
  return QelAudioCapturerGetId(static_cast<const QelAudioCapturer*>(device));
}

const QelString* CapturerManagerName(const void* device) {
  return QelAudioCapturerGetName(static_cast<const QelAudioCapturer*>(device));
}

void CapturerManagerBeforeDestroy(void* device) {
  QelAudioCapturerManagerInternalRemoveDevice(static_cast<QelAudioCapturer*>(device));
}

QelAudioManagerListener* CapturerManagerListener(QelAudioCapturerManager* manager) {
  return reinterpret_cast<QelAudioManagerListener*>(manager);
}

}  // namespace

QelBool QelAudioCapturerManagerInitialize(void) {
  QelAudioDeviceLogRegister(QEL_AUDIODEVICELOG_CapturerManager);
  if (!QelMallocAllocatorInitialize()) return false;
  if (!QelAudioCommonCoreAudioInitialize()) {
    QelMallocAllocatorUninitialize();
    return false;
  }
  if (!QelAudioCapturerInitialize()) {
    QelAudioCommonCoreAudioUninitialize();
    QelMallocAllocatorUninitialize();
    return false;
  }
  QelAudioCapturerManagerInternalConstruct(&capturerManagerRecord);
  return true;
}

void QelAudioCapturerManagerUninitialize(void) {
  QelAudioCapturerManagerInternalDestruct(&capturerManagerRecord);
  QelAudioCapturerUninitialize();
  QelAudioCommonCoreAudioUninitialize();
  QelMallocAllocatorUninitialize();
  QelAudioDeviceLogForget(QEL_AUDIODEVICELOG_CapturerManager);
}

void QelAudioCapturerManagerConstruct(QelAudioCapturerManager* manager) { *manager = {nullptr, nullptr, nullptr}; }

void QelAudioCapturerManagerDestruct(QelAudioCapturerManager* manager) { *manager = {nullptr, nullptr, nullptr}; }

QelBool QelAudioCapturerManagerStart(QelAudioCapturerManager* manager, QelAudioCapturerManagerCallback callback,
                                     void* data) {
  manager->callback = callback;
  manager->userData = data;
  return QelAudioManagerStart(&capturerManagerRecord, CapturerManagerListener(manager));
}

void QelAudioCapturerManagerStop(QelAudioCapturerManager* manager) {
  QelAudioManagerStop(CapturerManagerListener(manager));
}

QelUint QelAudioCapturerManagerGetNumberOfDevices(QelAudioCapturerManager* manager) {
  return QelAudioManagerGetNumberOfDevices(CapturerManagerListener(manager));
}

QelAudioCapturer* QelAudioCapturerManagerGetDevice(QelAudioCapturerManager* manager, QelUint index) {
  return static_cast<QelAudioCapturer*>(QelAudioManagerGetDevice(CapturerManagerListener(manager), index));
}

QelAudioCapturer* QelAudioCapturerManagerGetDefaultDevice(QelAudioCapturerManager* manager) {
  return static_cast<QelAudioCapturer*>(QelAudioManagerGetDefaultDevice(CapturerManagerListener(manager)));
}

QelBool QelAudioCapturerManagerUpdate(void) { return QelAudioManagerUpdate(&capturerManagerRecord); }

void QelAudioCapturerManagerInternalConstruct(QelAudioManagerInternal* record) {
  capturerManagerKind = {
      CapturerManagerCreate,
      CapturerManagerDestroy,
      CapturerManagerId,
      CapturerManagerName,
      CapturerManagerBeforeDestroy,
      "Audio Capturer Manager",
      "Audio Capturer Device",
      "Audio capturer",
      "Failed to get system default capturer",
      "capturer",
      "Failed to construct platform specific audio capturer manager",
      QelAudioDeviceLogCategory(QEL_AUDIODEVICELOG_CapturerManager),
  };
  QelAudioManagerInternalConstruct(record, &capturerManagerKind, &qelAudioCapturerManagerPlatform,
                                   QelAllocatorGetDefault());
}

void QelAudioCapturerManagerInternalDestruct(QelAudioManagerInternal* record) {
  QelAudioManagerInternalDestruct(record);
}

QelBool QelAudioCapturerManagerInternalProcessDeviceChange(QelAudioManagerInternal* record) {
  return QelAudioManagerInternalProcessDeviceChange(record);
}

QelBool QelAudioCapturerManagerInternalRemoveAllDevices(QelAudioManagerInternal* record) {
  return QelAudioManagerInternalRemoveAllDevices(record);
}

void QelAudioCapturerManagerInternalRemoveDevice(QelAudioCapturer* capturer) {
  QelAudioPlaybackDevice* device = QelAudioCapturerGetPlaybackDevice(capturer);
  if (device == nullptr) return;
  QEL_AUDIODEVICE_LOG(QEL_LOGLEVEL_Warning, QEL_AUDIODEVICELOG_CapturerManager,
                      "Removed capturer %s still has playback device %s registered, unregistering prior to destroying "
                      "capturer.",
                      QelStringCStr(QelAudioCapturerGetName(capturer)), QelStringCStr(&device->name));
  QelAudioCapturerUnregisterPlaybackDevice(capturer, device);
}

void QelAudioCapturerManagerSetPlatform_(const QelAudioManagerPlatform* platform) {
  capturerManagerRecord.platformOps = platform != nullptr ? platform : &qelAudioCapturerManagerPlatform;
}
