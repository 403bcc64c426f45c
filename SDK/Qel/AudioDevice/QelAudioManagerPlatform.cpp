#include "AudioDevice/QelAudioManagerPlatform.h"

#include "AudioDevice/QelAudioDeviceManagerCoreAudio.h"

namespace {

QelAudioDeviceManagerCoreAudioSlot* ManagerPlatformSlot(QelAudioDeviceManagerCoreAudio* shared, bool render) {
  return render ? &shared->playbackManager : &shared->capturerManager;
}

QelBool ManagerPlatformRefresh(void* record) {
  return QelAudioManagerInternalProcessDeviceChange(static_cast<QelAudioManagerInternal*>(record));
}

QelAudioManagerInternal* ManagerPlatformAttach(QelAudioManagerInternal* record, bool render) {
  QelAudioDeviceManagerCoreAudio* shared = QelAudioDeviceManagerCoreAudioConstruct_();
  if (shared == nullptr) {
    QEL_LOG(QEL_LOGLEVEL_Error, record->kind->logCategory, "Failed to construct Core Audio");
    return nullptr;
  }
  *ManagerPlatformSlot(shared, render) = {record, ManagerPlatformRefresh};
  record->platform = shared;
  return record;
}

void ManagerPlatformDetach(QelAudioManagerInternal* record, bool render) {
  QelAudioDeviceManagerCoreAudio* shared = QelAudioDeviceManagerCoreAudioConstruct_();
  record->platform = nullptr;
  if (shared == nullptr) {
    QEL_LOG(QEL_LOGLEVEL_Error, record->kind->logCategory,
            "Can't find the internal core audio implementation something might have gone wrong.");
    return;
  }
  *ManagerPlatformSlot(shared, render) = {nullptr, nullptr};
  if (ManagerPlatformSlot(shared, !render)->manager == nullptr) {
    QelAudioDeviceManagerCoreAudioUnregisterEndpointNotificationCallback(shared);
    QelAudioDeviceManagerCoreAudioDestruct_();
  }
}

QelBool ManagerPlatformGetDeviceList(QelAudioManagerInternal* record, QelVector_QelAudioDeviceInfo* list, bool render) {
  return QelAudioDeviceManagerCoreAudioGetDevices(static_cast<QelAudioDeviceManagerCoreAudio*>(record->platform), list,
                                                  render);
}

void* ManagerPlatformGetDefaultDevice(QelAudioManagerInternal* record, bool render) {
  QelString id;
  QelStringConstructDefault(&id, record->allocator);
  void* device = nullptr;
  if (!QelAudioDeviceManagerCoreAudioGetDefaultDeviceId(static_cast<QelAudioDeviceManagerCoreAudio*>(record->platform),
                                                        render, &id)) {
    QEL_LOG(QEL_LOGLEVEL_Error, record->kind->logCategory, "Failed to get default device id");
  } else {
    device = QelAudioManagerInternalFindDevice(record, &id);
  }
  QelStringDestruct(&id);
  return device;
}

QelBool ManagerPlatformStartDetector(QelAudioManagerInternal* record) {
  return QelAudioDeviceManagerCoreAudioStartDeviceDetector_(
      static_cast<QelAudioDeviceManagerCoreAudio*>(record->platform));
}

QelBool ManagerPlatformStopDetector(QelAudioManagerInternal* record) {
  QelAudioDeviceManagerCoreAudioStopDeviceDetector_(static_cast<QelAudioDeviceManagerCoreAudio*>(record->platform));
  return true;
}

}  // namespace

QelAudioManagerInternal* QelAudioCapturerManagerConstruct_(QelAudioManagerInternal* record) {
  return ManagerPlatformAttach(record, false);
}
void QelAudioCapturerManagerDestructCoreAudio_(QelAudioManagerInternal* record) {
  ManagerPlatformDetach(record, false);
}
QelBool QelAudioCapturerManagerGetDeviceList_(QelAudioManagerInternal* record, QelVector_QelAudioDeviceInfo* list) {
  return ManagerPlatformGetDeviceList(record, list, false);
}
QelBool QelAudioCapturerManagerHasSystemDefault_(QelAudioManagerInternal*) { return true; }
void* QelAudioCapturerManagerGetDefaultDevice_(QelAudioManagerInternal* record) {
  return ManagerPlatformGetDefaultDevice(record, false);
}
void QelAudioCapturerManagerDefaultDeviceChanged_(QelAudioManagerInternal*) {}
QelBool QelAudioCapturerManagerStartDeviceDetector_(QelAudioManagerInternal* record) {
  return ManagerPlatformStartDetector(record);
}
QelBool QelAudioCapturerManagerStopDeviceDetector_(QelAudioManagerInternal* record) {
  return ManagerPlatformStopDetector(record);
}

QelAudioManagerInternal* QelAudioPlaybackManagerConstruct_(QelAudioManagerInternal* record) {
  return ManagerPlatformAttach(record, true);
}
void QelAudioPlaybackManagerDestructCoreAudio_(QelAudioManagerInternal* record) { ManagerPlatformDetach(record, true); }
QelBool QelAudioPlaybackManagerGetDeviceList_(QelAudioManagerInternal* record, QelVector_QelAudioDeviceInfo* list) {
  return ManagerPlatformGetDeviceList(record, list, true);
}
QelBool QelAudioPlaybackManagerHasSystemDefault_(QelAudioManagerInternal*) { return true; }
void* QelAudioPlaybackManagerGetDefaultDevice_(QelAudioManagerInternal* record) {
  return ManagerPlatformGetDefaultDevice(record, true);
}
void QelAudioPlaybackManagerDefaultDeviceChanged_(QelAudioManagerInternal*) {}
QelBool QelAudioPlaybackManagerStartDeviceDetector_(QelAudioManagerInternal* record) {
  return ManagerPlatformStartDetector(record);
}
QelBool QelAudioPlaybackManagerStopDeviceDetector_(QelAudioManagerInternal* record) {
  return ManagerPlatformStopDetector(record);
}

const QelAudioManagerPlatform qelAudioCapturerManagerPlatform = {
    [](QelAudioManagerInternal* record) -> QelBool { return QelAudioCapturerManagerConstruct_(record) != nullptr; },
    QelAudioCapturerManagerDestructCoreAudio_,
    QelAudioCapturerManagerGetDeviceList_,
    QelAudioCapturerManagerHasSystemDefault_,
    QelAudioCapturerManagerGetDefaultDevice_,
    QelAudioCapturerManagerDefaultDeviceChanged_,
    QelAudioCapturerManagerStartDeviceDetector_,
    QelAudioCapturerManagerStopDeviceDetector_,
};

const QelAudioManagerPlatform qelAudioPlaybackManagerPlatform = {
    [](QelAudioManagerInternal* record) -> QelBool { return QelAudioPlaybackManagerConstruct_(record) != nullptr; },
    QelAudioPlaybackManagerDestructCoreAudio_,
    QelAudioPlaybackManagerGetDeviceList_,
    QelAudioPlaybackManagerHasSystemDefault_,
    QelAudioPlaybackManagerGetDefaultDevice_,
    QelAudioPlaybackManagerDefaultDeviceChanged_,
    QelAudioPlaybackManagerStartDeviceDetector_,
    QelAudioPlaybackManagerStopDeviceDetector_,
};
