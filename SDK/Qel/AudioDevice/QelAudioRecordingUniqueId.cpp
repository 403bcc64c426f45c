#include "AudioDevice/QelAudioRecordingUniqueId.h"

#include "AudioDevice/Private/QelAudioDeviceLog.h"
#include "AudioDevice/QelAudioTimeStamp.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelMutex.h"
#include "Os/QelStringTraits.h"
#include "Os/QelThread.h"
#include "Os/QelUnorderedDefine.h"

#include <atomic>

QEL_UNORDERED_DEFINE(QelThreadId, QelString)

namespace {

#define UNIQUE_ID_LOG(level, ...) QEL_AUDIOCORE_LOG((level), QEL_AUDIOLOG_Recording, __VA_ARGS__)

struct UniqueIdRegistry {
  QelMutex lock;
  QelUnordered_QelThreadId__QelString map;
  std::atomic<bool> ready{false};
  std::atomic<bool> busy{false};  // serialises set-up and tear-down
};

UniqueIdRegistry uniqueIdRegistry;

// Set-up and tear-down are rare and short: the other side polls.
class UniqueIdBusy {
 public:
  UniqueIdBusy() {
    while (uniqueIdRegistry.busy.exchange(true, std::memory_order_acquire)) QelThreadSleep(1000000);
  }
  ~UniqueIdBusy() { uniqueIdRegistry.busy.store(false, std::memory_order_release); }
  UniqueIdBusy(const UniqueIdBusy&) = delete;
  UniqueIdBusy& operator=(const UniqueIdBusy&) = delete;
};

bool UniqueIdSetUp() {
  if (uniqueIdRegistry.ready.load(std::memory_order_acquire)) return true;
  UniqueIdBusy busy;
  if (uniqueIdRegistry.ready.load(std::memory_order_relaxed)) return true;
  QelAllocator* allocator = QelAllocatorGetDefault();
  QelMutexConstruct(&uniqueIdRegistry.lock);
  if (QelUnordered_QelThreadId__QelStringConstruct(&uniqueIdRegistry.map, QelThreadIdHash, 0, allocator, allocator) ==
      nullptr) {
    UNIQUE_ID_LOG(QEL_LOGLEVEL_Error, "Can't construct thread to unique id map.");
    QelMutexDestruct(&uniqueIdRegistry.lock);
    return false;
  }
  UNIQUE_ID_LOG(QEL_LOGLEVEL_Info, "QelAudioRecording UniqueID architecture initialized.");
  uniqueIdRegistry.ready.store(true, std::memory_order_release);
  return true;
}

bool UniqueIdSet(const char* text) {
  if (!UniqueIdSetUp()) {
    UNIQUE_ID_LOG(QEL_LOGLEVEL_Error, "Can't initialize unique id.");
    return false;
  }
  const QelThreadId thread = QelThreadGetCurrentId_();
  qel::MutexLock lock(&uniqueIdRegistry.lock);
  auto* node = QelUnordered_QelThreadId__QelStringFind(&uniqueIdRegistry.map, &thread);
  if (node != QelUnordered_QelThreadId__QelStringEnd(&uniqueIdRegistry.map)) {
    if (QelStringAssignCStr(&node->element.second, text) == nullptr) {
      UNIQUE_ID_LOG(QEL_LOGLEVEL_Error, "Can't update string in uid map for thread %u.", thread);
      return false;
    }
    UNIQUE_ID_LOG(QEL_LOGLEVEL_Info, "Update string in uid map for thread %u.", thread);
    return true;
  }
  QelPair_QelThreadId__QelString pair;
  pair.first = thread;
  if (QelStringConstructCStr(&pair.second, text, QelAllocatorGetDefault()) == nullptr) {
    UNIQUE_ID_LOG(QEL_LOGLEVEL_Error, "Can't construct unique string from cstr %s.", text);
    return false;
  }
  const bool inserted = QelUnordered_QelThreadId__QelStringInsert(&uniqueIdRegistry.map, &pair).first != nullptr;
  QelStringDestruct(&pair.second);
  UNIQUE_ID_LOG(inserted ? QEL_LOGLEVEL_Info : QEL_LOGLEVEL_Error,
                inserted ? "Inserted pair with thread %u and string %s to uid map."
                         : "Can't insert pair with thread %u and string %s to uid map.",
                thread, text);
  return inserted;
}

}  // namespace

QelBool QelAudioRecordingSetUniqueID(void) {
  QelAudioTimeStamp stamp;
  if (QelAudioTimeStampConstruct(&stamp, QelAllocatorGetDefault()) == nullptr) return false;
  const QelString* text = QelAudioTimeStampGetTimeStamp(&stamp);
  bool set = false;
  if (text == nullptr) {
    UNIQUE_ID_LOG(QEL_LOGLEVEL_Error, "Can't get audio time stamp.");
  } else if (!(set = UniqueIdSet(QelStringCStr(text)))) {
    UNIQUE_ID_LOG(QEL_LOGLEVEL_Error, "Can't update unique id with time stamp.");
  }
  QelAudioTimeStampDestruct(&stamp);
  return set;
}

QelBool QelAudioRecordingSetUniqueIDCStr(const char* text) {
  if (text == nullptr) {
    UNIQUE_ID_LOG(QEL_LOGLEVEL_Error, "input is null.");
    return false;
  }
  if (!UniqueIdSet(text)) {
    UNIQUE_ID_LOG(QEL_LOGLEVEL_Error, "Can't update unique id with given cstr.");
    return false;
  }
  return true;
}

QelBool QelAudioRecordingGetUniqueID(QelString* id) {
  if (!UniqueIdSetUp()) {
    UNIQUE_ID_LOG(QEL_LOGLEVEL_Error, "Problem with initializing unique id, returning empty string.");
    return QelStringAssignCStr(id, "") != nullptr;
  }
  const QelThreadId thread = QelThreadGetCurrentId_();
  qel::MutexLock lock(&uniqueIdRegistry.lock);
  const auto* node = QelUnordered_QelThreadId__QelStringFindConst(&uniqueIdRegistry.map, &thread);
  const bool found = node != QelUnordered_QelThreadId__QelStringEndConst(&uniqueIdRegistry.map);
  const char* text = found ? QelStringCStr(&node->element.second) : "";
  UNIQUE_ID_LOG(QEL_LOGLEVEL_Info, "Using unique id %s.", text);
  return QelStringAssignCStr(id, text) != nullptr;
}

void QelAudioRecordingUniqueIdUninitialize(void) {
  UniqueIdBusy busy;
  if (!uniqueIdRegistry.ready.load(std::memory_order_relaxed)) return;
  uniqueIdRegistry.ready.store(false, std::memory_order_release);
  QelUnordered_QelThreadId__QelStringDestruct(&uniqueIdRegistry.map);
  QelMutexDestruct(&uniqueIdRegistry.lock);
  UNIQUE_ID_LOG(QEL_LOGLEVEL_Info, "UniqueID architecture uninitialized.");
}
