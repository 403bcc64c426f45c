#include "AudioDevice/QelAudioPlaybackManager.h"

#include "AudioDevice/Private/QelAudioDeviceLog.h"
#include "AudioDevice/QelAudioCommonCoreAudio.h"
#include "AudioDevice/QelAudioManagerPlatform.h"
#include "Os/QelMallocAllocator.h"

#include <cstddef>

namespace {

static_assert(offsetof(QelAudioPlaybackManager, userData) == offsetof(QelAudioManagerListener, userData) &&
              offsetof(QelAudioPlaybackManager, internal) == offsetof(QelAudioManagerListener, internal));

QelAudioManagerInternal playbackManagerRecord;
QelAudioManagerKind playbackManagerKind;

void* PlaybackManagerCreate(const QelAudioDeviceInfo* description, QelAllocator* allocator) {
  void* block = QelAllocatorAllocate(allocator, sizeof(QelAudioPlaybackDevice));
  if (block == nullptr) return nullptr;
  auto* device = static_cast<QelAudioPlaybackDevice*>(block);
  if (QelAudioPlaybackDeviceConstruct(device, description, allocator) == nullptr) {
    QelAllocatorDeallocate(allocator, block, sizeof(QelAudioPlaybackDevice));
    return nullptr;
  }
  return device;
}

void PlaybackManagerDestroy(void* device, QelAllocator* allocator) {
  QelAudioPlaybackDeviceDestruct(static_cast<QelAudioPlaybackDevice*>(device));
  QelAllocatorDeallocate(allocator, device, sizeof(QelAudioPlaybackDevice));
}

const QelString* PlaybackManagerId(const void* device) {
  return QelAudioPlaybackDeviceGetId(static_cast<const QelAudioPlaybackDevice*>(device));
}

const QelString* PlaybackManagerName(const void* device) {
  return QelAudioPlaybackDeviceGetName(static_cast<const QelAudioPlaybackDevice*>(device));
}

QelAudioManagerListener* PlaybackManagerListener(QelAudioPlaybackManager* manager) {
  return reinterpret_cast<QelAudioManagerListener*>(manager);
}

}  // namespace

QelBool QelAudioPlaybackManagerInitialize(void) {
  QelAudioDeviceLogRegister(QEL_AUDIODEVICELOG_PlaybackManager);
  if (!QelMallocAllocatorInitialize()) return false;
  if (!QelAudioCommonCoreAudioInitialize()) {
    QelMallocAllocatorUninitialize();
    return false;
  }
  if (!QelAudioPlaybackDeviceInitialize()) {
    QelAudioCommonCoreAudioUninitialize();
    QelMallocAllocatorUninitialize();
    return false;
  }
  if (!QelAudioPlaybackStreamInitialize()) {
    QelAudioPlaybackDeviceUninitialize();
    QelAudioCommonCoreAudioUninitialize();
    QelMallocAllocatorUninitialize();
    return false;
  }
  QelAudioPlaybackManagerInternalConstruct(&playbackManagerRecord);
  return true;
}

void QelAudioPlaybackManagerUninitialize(void) {
  QelAudioPlaybackManagerInternalDestruct(&playbackManagerRecord);
  QelAudioPlaybackStreamUninitialize();
  QelAudioPlaybackDeviceUninitialize();
  QelAudioCommonCoreAudioUninitialize();
  QelMallocAllocatorUninitialize();
  QelAudioDeviceLogForget(QEL_AUDIODEVICELOG_PlaybackManager);
}

void QelAudioPlaybackManagerConstruct(QelAudioPlaybackManager* manager) { *manager = {nullptr, nullptr, nullptr}; }

void QelAudioPlaybackManagerDestruct(QelAudioPlaybackManager* manager) { *manager = {nullptr, nullptr, nullptr}; }

QelBool QelAudioPlaybackManagerStart(QelAudioPlaybackManager* manager, QelAudioPlaybackManagerCallback callback,
                                     void* data) {
  manager->callback = callback;
  manager->userData = data;
  return QelAudioManagerStart(&playbackManagerRecord, PlaybackManagerListener(manager));
}

void QelAudioPlaybackManagerStop(QelAudioPlaybackManager* manager) {
  QelAudioManagerStop(PlaybackManagerListener(manager));
}

QelUint QelAudioPlaybackManagerGetNumberOfDevices(QelAudioPlaybackManager* manager) {
  return QelAudioManagerGetNumberOfDevices(PlaybackManagerListener(manager));
}

QelAudioPlaybackDevice* QelAudioPlaybackManagerGetDevice(QelAudioPlaybackManager* manager, QelUint index) {
  return static_cast<QelAudioPlaybackDevice*>(QelAudioManagerGetDevice(PlaybackManagerListener(manager), index));
}

QelAudioPlaybackDevice* QelAudioPlaybackManagerGetDefaultDevice(QelAudioPlaybackManager* manager) {
  return static_cast<QelAudioPlaybackDevice*>(QelAudioManagerGetDefaultDevice(PlaybackManagerListener(manager)));
}

QelBool QelAudioPlaybackManagerUpdate(void) { return QelAudioManagerUpdate(&playbackManagerRecord); }

void QelAudioPlaybackManagerInternalConstruct(QelAudioManagerInternal* record) {
  playbackManagerKind = {
      PlaybackManagerCreate,
      PlaybackManagerDestroy,
      PlaybackManagerId,
      PlaybackManagerName,
      nullptr,
      "Audio Playback Manager",
      "Audio Playback Device",
      "playback device",
      "Failed to get system default playback device",
      "playback device",
      "Failed to construct platform specific audio playback manager",
      QelAudioDeviceLogCategory(QEL_AUDIODEVICELOG_PlaybackManager),
  };
  QelAudioManagerInternalConstruct(record, &playbackManagerKind, &qelAudioPlaybackManagerPlatform,
                                   QelAllocatorGetDefault());
}

void QelAudioPlaybackManagerInternalDestruct(QelAudioManagerInternal* record) {
  QelAudioManagerInternalDestruct(record);
}

QelBool QelAudioPlaybackManagerInternalProcessDeviceChange(QelAudioManagerInternal* record) {
  return QelAudioManagerInternalProcessDeviceChange(record);
}

QelBool QelAudioPlaybackManagerInternalRemoveAllDevices(QelAudioManagerInternal* record) {
  return QelAudioManagerInternalRemoveAllDevices(record);
}

void QelAudioPlaybackManagerSetPlatform_(const QelAudioManagerPlatform* platform) {
  playbackManagerRecord.platformOps = platform != nullptr ? platform : &qelAudioPlaybackManagerPlatform;
}
