#include "AudioDevice/QelAudioManagerCore.h"

#include "Os/QelLog.h"

namespace {

#define MANAGER_LOG(record, level, ...) QEL_LOG((level), (record)->kind->logCategory, __VA_ARGS__)

using ManagerNode = QelListNode_QelVoidPtr;

ManagerNode* ManagerNext(ManagerNode* node) { return reinterpret_cast<ManagerNode*>(node->link.next); }

void ManagerReport(QelAudioManagerListener* listener, QelUint event, void* device) {
  if (listener->callback != nullptr) listener->callback(listener, event, device, listener->userData);
}

void ManagerReportAll(QelAudioManagerInternal* record, QelUint event, void* device) {
  ManagerNode* end = QelList_QelVoidPtrEnd(&record->listeners);
  for (ManagerNode* node = QelList_QelVoidPtrBegin(&record->listeners); node != end; node = ManagerNext(node)) {
    ManagerReport(static_cast<QelAudioManagerListener*>(node->element), event, device);
  }
}

const char* ManagerText(const QelString* text) { return QelStringCStr(text); }

bool ManagerListed(const QelVector_QelAudioDeviceInfo* list, const QelString* id) {
  for (const QelAudioDeviceInfo* it = list->begin; it != list->end; ++it) {
    if (QelStringEqual(&it->id, id)) return true;
  }
  return false;
}

bool ManagerAppend(QelAudioManagerInternal* record, void* device) {
  QelVector_QelVoidPtr* devices = &record->devices;
  if (devices->end == devices->capacityEnd) {
    const QelSizeT size = QelVector_QelVoidPtrSize(devices);
    if (!QelVector_QelVoidPtrReserve(devices, size == 0 ? 2 : 2 * size)) return false;
  }
  return QelVector_QelVoidPtrPushBack(devices, &device);
}

void ManagerAddDevices(QelAudioManagerInternal* record, const QelVector_QelAudioDeviceInfo* list) {
  const QelAudioManagerKind* kind = record->kind;
  for (const QelAudioDeviceInfo* it = list->begin; it != list->end; ++it) {
    if (QelAudioManagerInternalFindDevice(record, &it->id) != nullptr) continue;
    void* device = kind->create(it, record->allocator);
    if (device != nullptr && !ManagerAppend(record, device)) {
      kind->destroy(device, record->allocator);
      device = nullptr;
    }
    if (device == nullptr) {
      MANAGER_LOG(record, QEL_LOGLEVEL_Warning, "Unable to add %s: %s (%s)", kind->deviceName, ManagerText(&it->name),
                  ManagerText(&it->id));
      continue;
    }
    ManagerReportAll(record, QEL_AUDIOMANAGER_DeviceAdded, device);
    MANAGER_LOG(record, QEL_LOGLEVEL_Info, "%s added: %s (%s)", kind->deviceName, ManagerText(&it->name),
                ManagerText(&it->id));
  }
}

void ManagerUpdateVirtualDevice(QelAudioManagerInternal* record) {
  const QelAudioManagerPlatform* platform = record->platformOps;
  if (!platform->hasSystemDefault(record) || QelVector_QelVoidPtrSize(&record->devices) == 0) return;
  void* device = platform->getDefaultDevice(record);
  if (device == nullptr) {
    MANAGER_LOG(record, QEL_LOGLEVEL_Warning, "%s", record->kind->defaultMissing);
    return;
  }
  if (device == record->defaultDevice) return;
  record->defaultDevice = device;
  platform->defaultDeviceChanged(record);
  MANAGER_LOG(record, QEL_LOGLEVEL_Info, "Changing default %s to %s (%s)", record->kind->defaultName,
              ManagerText(record->kind->getName(device)), ManagerText(record->kind->getId(device)));
  ManagerReportAll(record, QEL_AUDIOMANAGER_DefaultDeviceChanged, device);
}

void ManagerRemoveDevices(QelAudioManagerInternal* record, const QelVector_QelAudioDeviceInfo* list) {
  const QelAudioManagerKind* kind = record->kind;
  for (QelVoidPtr* it = record->devices.begin; it != record->devices.end;) {
    void* device = *it;
    if (ManagerListed(list, kind->getId(device))) {
      ++it;
      continue;
    }
    MANAGER_LOG(record, QEL_LOGLEVEL_Info, "%s removed: %s (%s)", kind->deviceName, ManagerText(kind->getName(device)),
                ManagerText(kind->getId(device)));
    it = QelVector_QelVoidPtrErase(&record->devices, it);
    if (device == record->defaultDevice) {
      MANAGER_LOG(record, QEL_LOGLEVEL_Warning,
                  "%s received device removed event prior to default device changed event for %s %s (%s), attempting "
                  "to recover by selecting the first remaining device on the list as the default.",
                  kind->managerName, kind->deviceWord, ManagerText(kind->getName(device)),
                  ManagerText(kind->getId(device)));
      record->defaultDevice = QelVector_QelVoidPtrSize(&record->devices) != 0 ? *record->devices.begin : nullptr;
      ManagerReportAll(record, QEL_AUDIOMANAGER_DefaultDeviceChanged, record->defaultDevice);
    }
    ManagerReportAll(record, QEL_AUDIOMANAGER_DeviceRemoved, device);
    if (kind->beforeDestroy != nullptr) kind->beforeDestroy(device);
    kind->destroy(device, record->allocator);
  }
}

void ManagerDestroyAllDevices(QelAudioManagerInternal* record) {
  for (QelVoidPtr* it = record->devices.begin; it != record->devices.end; ++it) {
    if (record->kind->beforeDestroy != nullptr) record->kind->beforeDestroy(*it);
    record->kind->destroy(*it, record->allocator);
  }
  QelVector_QelVoidPtrClear(&record->devices);
  record->defaultDevice = nullptr;
}

}  // namespace

void QelAudioManagerInternalConstruct(QelAudioManagerInternal* record, const QelAudioManagerKind* kind,
                                      const QelAudioManagerPlatform* platform, QelAllocator* allocator) {
  QelMutexConstruct(&record->lock);
  QelMutexConstruct(&record->startStopLock);
  record->allocator = allocator;
  QelList_QelVoidPtrConstruct(&record->listeners, allocator);
  QelVector_QelVoidPtrConstructDefault(&record->devices, allocator);
  record->defaultDevice = nullptr;
  record->listenerCount = 0;
  record->platform = nullptr;
  record->kind = kind;
  record->platformOps = platform;
}

void QelAudioManagerInternalDestruct(QelAudioManagerInternal* record) {
  QelVector_QelVoidPtrDestruct(&record->devices);
  QelList_QelVoidPtrDestruct(&record->listeners);
  QelMutexDestruct(&record->startStopLock);
  QelMutexDestruct(&record->lock);
}

QelBool QelAudioManagerStart(QelAudioManagerInternal* record, QelAudioManagerListener* manager) {
  qel::MutexLock startStop(&record->startStopLock);
  const bool first = record->listenerCount == 0;
  if (first) {
    if (!record->platformOps->attach(record)) {
      MANAGER_LOG(record, QEL_LOGLEVEL_Warning, "%s", record->kind->platformMissing);
      return false;
    }
    if (!QelAudioManagerInternalProcessDeviceChange(record) || !record->platformOps->startDeviceDetector(record)) {
      record->platformOps->detach(record);
      return false;
    }
  }
  qel::MutexLock lock(&record->lock);
  void* entry = manager;
  if (QelList_QelVoidPtrInsert(&record->listeners, QelList_QelVoidPtrEnd(&record->listeners), &entry) == nullptr) {
    // A detector left running would refresh through a detached platform.
    if (first) {
      record->platformOps->stopDeviceDetector(record);
      record->platformOps->detach(record);
    }
    return false;
  }
  manager->internal = record;
  ++record->listenerCount;
  if (manager->callback != nullptr) {
    for (QelVoidPtr* it = record->devices.begin; it != record->devices.end; ++it) {
      ManagerReport(manager, QEL_AUDIOMANAGER_DeviceAdded, *it);
    }
    ManagerReport(manager, QEL_AUDIOMANAGER_DefaultDeviceChanged, record->defaultDevice);
  }
  MANAGER_LOG(record, QEL_LOGLEVEL_Debug, "%s %u has been started", record->kind->managerName, record->listenerCount);
  return true;
}

void QelAudioManagerStop(QelAudioManagerListener* manager) {
  QelAudioManagerInternal* record = manager->internal;
  if (record == nullptr) return;
  qel::MutexLock startStop(&record->startStopLock);
  {
    qel::MutexLock lock(&record->lock);
    manager->internal = nullptr;
    if (manager->callback != nullptr) {
      for (QelVoidPtr* it = record->devices.end; it != record->devices.begin;) {
        ManagerReport(manager, QEL_AUDIOMANAGER_DeviceRemoved, *--it);
      }
    }
    QelUint position = 0;
    ManagerNode* end = QelList_QelVoidPtrEnd(&record->listeners);
    for (ManagerNode* node = QelList_QelVoidPtrBegin(&record->listeners); node != end; node = ManagerNext(node)) {
      ++position;
      if (node->element == manager) {
        QelList_QelVoidPtrErase(&record->listeners, node);
        --record->listenerCount;
        MANAGER_LOG(record, QEL_LOGLEVEL_Debug, "%s %u has been stopped", record->kind->managerName, position);
        break;
      }
    }
  }
  if (record->listenerCount == 0) {
    record->platformOps->stopDeviceDetector(record);
    {
      qel::MutexLock lock(&record->lock);
      ManagerDestroyAllDevices(record);
    }
    record->platformOps->detach(record);
  }
}

QelUint QelAudioManagerGetNumberOfDevices(QelAudioManagerListener* manager) {
  QelAudioManagerInternal* record = manager->internal;
  if (record == nullptr) return 0;
  qel::MutexLock lock(&record->lock);
  return QelUint(QelVector_QelVoidPtrSize(&record->devices));
}

void* QelAudioManagerGetDevice(QelAudioManagerListener* manager, QelUint index) {
  QelAudioManagerInternal* record = manager->internal;
  if (record == nullptr) return nullptr;
  qel::MutexLock lock(&record->lock);
  return index < QelVector_QelVoidPtrSize(&record->devices) ? record->devices.begin[index] : nullptr;
}

void* QelAudioManagerGetDefaultDevice(QelAudioManagerListener* manager) {
  QelAudioManagerInternal* record = manager->internal;
  if (record == nullptr) return nullptr;
  qel::MutexLock lock(&record->lock);
  return record->platformOps->getDefaultDevice(record);
}

QelBool QelAudioManagerUpdate(QelAudioManagerInternal* record) {
  qel::MutexLock startStop(&record->startStopLock);
  if (record->listenerCount != 0) QelAudioManagerInternalProcessDeviceChange(record);
  return true;
}

QelBool QelAudioManagerInternalProcessDeviceChange(QelAudioManagerInternal* record) {
  QelVector_QelAudioDeviceInfo list;
  QelVector_QelAudioDeviceInfoConstructDefault(&list, record->allocator);
  {
    qel::MutexLock lock(&record->lock);
    if (record->platformOps->getDeviceList(record, &list)) {
      ManagerAddDevices(record, &list);
      ManagerUpdateVirtualDevice(record);
      ManagerRemoveDevices(record, &list);
    }
  }
  QelVector_QelAudioDeviceInfoDestruct(&list);
  return true;
}

QelBool QelAudioManagerInternalRemoveAllDevices(QelAudioManagerInternal* record) {
  QelVector_QelAudioDeviceInfo empty;
  QelVector_QelAudioDeviceInfoConstructDefault(&empty, record->allocator);
  {
    qel::MutexLock lock(&record->lock);
    ManagerRemoveDevices(record, &empty);
  }
  QelVector_QelAudioDeviceInfoDestruct(&empty);
  return true;
}

void* QelAudioManagerInternalFindDevice(QelAudioManagerInternal* record, const QelString* id) {
  for (QelVoidPtr* it = record->devices.begin; it != record->devices.end; ++it) {
    if (QelStringEqual(record->kind->getId(*it), id)) return *it;
  }
  return nullptr;
}
