#include "AudioDevice/QelAudioDeviceManagerCoreAudio.h"

#include "AudioDevice/Private/QelAudioDeviceLog.h"
#include "AudioDevice/QelAudioNullDevice.h"
#include "Os/QelMallocAllocator.h"

#include <alsa/asoundlib.h>

#include <cstring>

#define DEVICE_MANAGER_LOG(level, ...) QEL_AUDIODEVICE_LOG((level), QEL_AUDIODEVICELOG_DeviceManager, __VA_ARGS__)

namespace {

QelAudioDeviceManagerCoreAudio deviceManagerRecord;
QelAudioDeviceManagerCoreAudio* deviceManagerShared = nullptr;
const QelAudioEndpointNotificationSource* deviceManagerSource = nullptr;
QelMutex deviceManagerLock = QEL_MUTEX_INITIALIZER;

// The card's long name for a hint name with "CARD=", else null.
char* DeviceManagerCardName(const char* hintName) {
  const char* card = std::strstr(hintName, "CARD=");
  if (card == nullptr) return nullptr;
  card += 5;
  char cardId[64];
  QelSizeT length = 0;
  while (card[length] != '\0' && card[length] != ',' && length + 1 < sizeof(cardId)) {
    cardId[length] = card[length];
    ++length;
  }
  cardId[length] = '\0';
  const int index = snd_card_get_index(cardId);
  char* longName = nullptr;
  if (index < 0 || snd_card_get_longname(index, &longName) < 0) return nullptr;
  return longName;
}

// The first line of a hint's description, in place.
char* DeviceManagerFirstLine(char* description) {
  if (description == nullptr) return nullptr;
  char* end = std::strchr(description, '\n');
  if (end != nullptr) *end = '\0';
  return description;
}

// The hint's direction: "Input", "Output" or both when absent.
QelBool DeviceManagerHintMatches(const char* ioid, QelBool render) {
  return ioid == nullptr || std::strcmp(ioid, render ? "Output" : "Input") == 0;
}

}  // namespace

void QelAudioDeviceManagerCoreAudioSetNotificationSource(const QelAudioEndpointNotificationSource* source) {
  deviceManagerSource = source;
}

QelAudioDeviceManagerCoreAudio* QelAudioDeviceManagerCoreAudioConstruct_(void) {
  qel::MutexLock lock(&deviceManagerLock);
  if (deviceManagerShared != nullptr) return deviceManagerShared;
  QelAudioDeviceManagerCoreAudio* manager = &deviceManagerRecord;
  manager->enumerator =
      deviceManagerSource != nullptr ? deviceManagerSource : QelAudioEndpointNotificationSourceGetUdev();
  manager->notificationClient = nullptr;
  manager->allocator = QelAllocatorGetDefault();
  manager->running = 0;
  manager->started = 0;
  manager->capturerManager = {nullptr, nullptr};
  manager->playbackManager = {nullptr, nullptr};
  deviceManagerShared = manager;
  return manager;
}

void QelAudioDeviceManagerCoreAudioDestruct_(void) {
  qel::MutexLock lock(&deviceManagerLock);
  if (deviceManagerShared == nullptr) return;
  QelAudioDeviceManagerCoreAudioStopDeviceDetector_(deviceManagerShared);
  deviceManagerShared = nullptr;
}

QelBool QelAudioDeviceManagerCoreAudioGetDevices(QelAudioDeviceManagerCoreAudio* manager,
                                                 QelVector_QelAudioDeviceInfo* list, QelBool render) {
  void** hints = nullptr;
  const int error = snd_device_name_hint(-1, "pcm", &hints);
  if (error < 0) {
    DEVICE_MANAGER_LOG(QEL_LOGLEVEL_Error, "Unable to get device collection error: %s", snd_strerror(error));
    return false;
  }
  QelUint index = 0;
  for (void** hint = hints; *hint != nullptr; ++hint, ++index) {
    char* name = snd_device_name_get_hint(*hint, "NAME");
    char* description = snd_device_name_get_hint(*hint, "DESC");
    char* ioid = snd_device_name_get_hint(*hint, "IOID");
    if (name != nullptr && DeviceManagerHintMatches(ioid, render)) {
      char* card = DeviceManagerCardName(name);
      if (!CreateCoreAudioDevice_(manager, name, DeviceManagerFirstLine(description), card, list)) {
        DEVICE_MANAGER_LOG(QEL_LOGLEVEL_Error, "Failed to create core audio capturer device %u", index);
      }
      free(card);
    }
    free(name);
    free(description);
    free(ioid);
  }
  snd_device_name_free_hint(hints);
  QelAudioNullDeviceConfig config;
  for (QelUint i = 0; QelAudioNullDeviceGetAt(i, &config); ++i) {
    if (!CreateCoreAudioDevice_(manager, config.id, config.name, "Null audio device", list)) {
      DEVICE_MANAGER_LOG(QEL_LOGLEVEL_Error, "Failed to create core audio capturer device %u", index + i);
    }
  }
  return true;
}

QelBool CreateCoreAudioDevice_(QelAudioDeviceManagerCoreAudio* manager, const char* id, const char* name,
                               const char* description, QelVector_QelAudioDeviceInfo* list) {
  QelAllocator* allocator = manager != nullptr ? manager->allocator : list->allocator;
  QelString texts[3];
  const char* values[3] = {name != nullptr ? name : "[Unknown]", description != nullptr ? description : "[Unknown]",
                           id};
  QelInt built = 0;
  while (built < 3 && QelStringConstructCStr(&texts[built], values[built], allocator) != nullptr) ++built;
  QelBool added = false;
  if (built == 3) {
    QelAudioDeviceInfo info;
    if (QelAudioDeviceInfoConstruct(&info, &texts[0], &texts[1], &texts[2], 0, allocator) != nullptr) {
      if (list->end == list->capacityEnd) {
        const QelSizeT size = static_cast<QelSizeT>(list->end - list->begin);
        QelVector_QelAudioDeviceInfoReserve(list, size == 0 ? 2 : 2 * size);
      }
      added = QelVector_QelAudioDeviceInfoPushBack(list, &info);
      QelAudioDeviceInfoDestruct(&info);
    }
  }
  while (built > 0) QelStringDestruct(&texts[--built]);
  return added;
}

QelBool QelAudioDeviceManagerCoreAudioGetDefaultDeviceId(QelAudioDeviceManagerCoreAudio*, QelBool, QelString* id) {
  return QelStringAssignCStr(id, "default") != nullptr;
}

QelAudioDeviceInfo* QelAudioDeviceManagerCoreAudioGetDeviceFromId(const QelString* id, QelBool render,
                                                                  QelAllocator* allocator,
                                                                  QelAudioDeviceInfo* endpoint) {
  QelVector_QelAudioDeviceInfo list;
  QelVector_QelAudioDeviceInfoConstructDefault(&list, allocator);
  QelAudioDeviceInfo* found = nullptr;
  if (QelAudioDeviceManagerCoreAudioGetDevices(nullptr, &list, render)) {
    for (QelAudioDeviceInfo* it = list.begin; it != list.end && found == nullptr; ++it) {
      if (QelStringEqual(&it->id, id)) found = QelAudioDeviceInfoConstructCopy(endpoint, it);
    }
  }
  QelVector_QelAudioDeviceInfoDestruct(&list);
  return found;
}

QelBool QelAudioDeviceManagerCoreAudioRegisterEndpointNotificationCallback(QelAudioDeviceManagerCoreAudio* manager,
                                                                           void (*callback)(void*), void* context) {
  if (manager->notificationClient != nullptr) return false;
  CMMNotificationClient* client = CMMNotificationClientCreate(callback, context, manager->allocator);
  if (client == nullptr) return false;
  CMMNotificationClientAddRef(client);
  manager->notificationClient = client;
  if (manager->enumerator->start(manager->enumerator->context, client)) return true;
  DEVICE_MANAGER_LOG(QEL_LOGLEVEL_Error, "Failed to register notification callback %s", "the source did not start");
  CMMNotificationClientRelease(client);
  CMMNotificationClientRelease(client);
  manager->notificationClient = nullptr;
  return false;
}

void QelAudioDeviceManagerCoreAudioUnregisterEndpointNotificationCallback(QelAudioDeviceManagerCoreAudio* manager) {
  CMMNotificationClient* client = manager->notificationClient;
  if (client == nullptr) return;
  manager->enumerator->stop(manager->enumerator->context);
  manager->notificationClient = nullptr;
  CMMNotificationClientRelease(client);
  CMMNotificationClientRelease(client);
}

QelBool QelAudioDeviceManagerCoreAudioStartDeviceDetector_(QelAudioDeviceManagerCoreAudio* manager) {
  if (manager->started) return true;
  if (!QelAudioDeviceManagerCoreAudioRegisterEndpointNotificationCallback(manager, DeviceChangeCallback, manager)) {
    DEVICE_MANAGER_LOG(QEL_LOGLEVEL_Error, "Failed to register notification callback");
    return false;
  }
  if (QelQueueConstruct(&manager->changeQueue, 1, manager->allocator) == nullptr) {
    QelAudioDeviceManagerCoreAudioUnregisterEndpointNotificationCallback(manager);
    return false;
  }
  __atomic_store_n(&manager->running, 1, __ATOMIC_RELEASE);
  if (QelThreadConstruct(&manager->processingThread, "QelAudioCapturerManagerDeviceProcessing",
                         QelThreadGetMaxPriority(), 0, ProcessDeviceChange_, manager) == nullptr) {
    DEVICE_MANAGER_LOG(QEL_LOGLEVEL_Error, "Failed to construct capturer change processing thread");
  } else if (!QelThreadStart(&manager->processingThread)) {
    DEVICE_MANAGER_LOG(QEL_LOGLEVEL_Error, "Failed to start capturer change processing thread");
    QelThreadDestruct(&manager->processingThread);
  } else {
    manager->started = 1;
    return true;
  }
  __atomic_store_n(&manager->running, 0, __ATOMIC_RELEASE);
  QelQueueDestruct(&manager->changeQueue);
  QelAudioDeviceManagerCoreAudioUnregisterEndpointNotificationCallback(manager);
  return false;
}

void QelAudioDeviceManagerCoreAudioStopDeviceDetector_(QelAudioDeviceManagerCoreAudio* manager) {
  if (!manager->started) return;
  manager->started = 0;
  QelAudioDeviceManagerCoreAudioUnregisterEndpointNotificationCallback(manager);
  __atomic_store_n(&manager->running, 0, __ATOMIC_RELEASE);
  QelQueueStop(&manager->changeQueue);
  QelThreadJoin(&manager->processingThread);
  QelThreadDestruct(&manager->processingThread);
  QelQueueDestruct(&manager->changeQueue);
}

void DeviceChangeCallback(void* argument) {
  auto* manager = static_cast<QelAudioDeviceManagerCoreAudio*>(argument);
  if (!QelQueuePush(&manager->changeQueue, reinterpret_cast<QelVoidPtr>(~static_cast<QelSizeT>(0)))) {
    DEVICE_MANAGER_LOG(QEL_LOGLEVEL_Warning,
                       "queue has been stopped, can't push to activate device change processing.");
  }
}

QelInt ProcessDeviceChange_(QelThread*, void* argument) {
  auto* manager = static_cast<QelAudioDeviceManagerCoreAudio*>(argument);
  for (;;) {
    QelVoidPtr item = nullptr;
    const QelQueueStatus status = QelQueuePop(&manager->changeQueue, &item);
    if (status == QEL_QUEUESTATUS_OK || (status == QEL_QUEUESTATUS_Stopped && item != nullptr)) {
      if (!__atomic_load_n(&manager->running, __ATOMIC_ACQUIRE)) return 0;
      const QelAudioDeviceManagerCoreAudioSlot playback = manager->playbackManager;
      const QelAudioDeviceManagerCoreAudioSlot capturer = manager->capturerManager;
      if (playback.manager != nullptr) playback.processDeviceChange(playback.manager);
      if (capturer.manager != nullptr) capturer.processDeviceChange(capturer.manager);
      continue;
    }
    if (!__atomic_load_n(&manager->running, __ATOMIC_ACQUIRE)) return 0;
    DEVICE_MANAGER_LOG(QEL_LOGLEVEL_Warning,
                       "queue has been stopped even though device processing thread is still on.");
    QelThreadSleep(1000000);
  }
}
