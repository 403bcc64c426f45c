#include "Os/QelLog.h"

#include "Os/Private/QelLogPrivate.h"
#include "Os/QelCStr.h"
#include "Os/QelRandom.h"
#include "Os/QelThread.h"
#include "Os/QelTime.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr QelSizeT kMaskWords = QEL_LOG_MAX_CATEGORIES / 64;
constexpr QelSizeT kHashKeyBytes = 20;
constexpr QelSizeT kMessageBytes = 1024;

// Start-up and shut-down run on one thread, before and after every other use.
QelInt useCount = 0;
QelInt unknownCategory = -1;
QelLogRegistry registry = {QEL_MUTEX_INITIALIZER, {}, {}, {}, {}, {}, {}, {}, {0}, {}};

void* HeapAllocate(QelAllocator*, QelSizeT size) { return std::malloc(size); }
void HeapDeallocate(QelAllocator*, void* block, QelSizeT) { std::free(block); }

// A bit set of exactly kMaskWords zero words.
bool ConstructMask(QelBitSet* set, QelAllocator* allocator) {
  QelBitSetConstructDefault(set, allocator);
  const QelUint64 zero = 0;
  return QelVector_QelUint64Resize(set, kMaskWords, &zero);
}

QelUint64 LoadWord(const QelUint64* word) { return __atomic_load_n(word, __ATOMIC_ACQUIRE); }

// The unlocked test of the hot path: bits beyond the masks read as clear, and
// so do all bits before the registry exists.
bool MergedHas(QelLogLevel level, QelInt category) {
  if (static_cast<QelUint>(level) >= static_cast<QelUint>(QEL_LOG_LEVEL_COUNT) ||
      static_cast<QelUint>(category) >= static_cast<QelUint>(QEL_LOG_MAX_CATEGORIES)) {
    return false;
  }
  const QelUint64* words = registry.merged[level].begin;
  return words != nullptr && (LoadWord(words + category / 64) >> (category % 64) & 1) != 0;
}

void DestroyRegistry() {
  for (QelBitSet& set : registry.merged) QelBitSetDestruct(&set);
  QelVector_QelVoidPtrDestruct(&registry.consumers);
  QelBitSetDestruct(&registry.allCategories);
  QelVector_QelVoidPtrDestruct(&registry.descriptions);
  QelVector_QelVoidPtrDestruct(&registry.names);
  QelBitSetDestruct(&registry.registered);
  QelAllocatorDestruct(&registry.allocator);
}

bool ConstructRegistry() {
  QelAllocator* allocator =
      QelAllocatorConstruct(&registry.allocator, &HeapAllocate, &HeapDeallocate, static_cast<QelSizeT>(-1), nullptr);
  QelVector_QelVoidPtrConstructDefault(&registry.names, allocator);
  QelVector_QelVoidPtrConstructDefault(&registry.descriptions, allocator);
  QelBitSetConstructDefault(&registry.allCategories, allocator);
  QelVector_QelVoidPtrConstructDefault(&registry.consumers, allocator);
  bool built = ConstructMask(&registry.registered, allocator) &&
               QelVector_QelVoidPtrReserve(&registry.names, QEL_LOG_MAX_CATEGORIES) &&
               QelVector_QelVoidPtrReserve(&registry.descriptions, QEL_LOG_MAX_CATEGORIES) &&
               QelBitSetSetRange(&registry.allCategories, 0, QEL_LOG_MAX_CATEGORIES);
  for (QelBitSet& set : registry.merged) built = ConstructMask(&set, allocator) && built;
  registry.hashing.store(0, std::memory_order_relaxed);
  QelUint8 key[kHashKeyBytes];
  if (!built || !QelRandomGetBytes(key, sizeof key) ||
      QelHmacSha1Construct(&registry.hashState, key, sizeof key) == nullptr) {
    DestroyRegistry();
    return false;
  }
  return true;
}

void Stamp(QelLogRecord* record) {
  const QelThread* thread = QelThreadGetCurrent();
  record->threadName = thread != nullptr ? QelThreadGetName(thread) : "[System thread]";
  record->threadId = QelThreadGetCurrentId_();
  record->time = QelTimeGetCurrentWallClockTime();
}

}  // namespace

QelLogRegistry* QelLogGetRegistry_(void) { return &registry; }

QelBool QelLogInitialize(void) {
  if (useCount > 0) {
    ++useCount;
    return true;
  }
  if (!QelRandomInitialize()) return false;
  if (!ConstructRegistry()) {
    QelRandomUninitialize();
    return false;
  }
  unknownCategory = QelLogRegisterCategory("QelUnknown", "Log records with an unknown or unregistered log category");
  if (unknownCategory < 0) {
    QelHmacSha1Destruct(&registry.hashState);
    DestroyRegistry();
    QelRandomUninitialize();
    return false;
  }
  useCount = 1;
  return true;
}

void QelLogUninitialize(void) {
  if (useCount == 0 || --useCount > 0) return;
  QelHmacSha1Destruct(&registry.hashState);
  DestroyRegistry();
  unknownCategory = -1;
  QelRandomUninitialize();
}

QelInt QelLogRegisterCategory(const char* name, const char* description) {
  qel::MutexLock lock(&registry.lock);
  const auto count = static_cast<QelInt>(QelVector_QelVoidPtrSize(&registry.names));
  for (QelInt i = 0; i < count; ++i) {
    if (std::strcmp(static_cast<const char*>(registry.names.begin[i]), name) == 0) return i;
  }
  if (count >= QEL_LOG_MAX_CATEGORIES || registry.registered.begin == nullptr) return -1;
  // The tables have room for every category: the entry is written in place
  // and then published, count first and registered bit last.
  registry.names.begin[count] = const_cast<char*>(name);
  registry.descriptions.begin[count] = const_cast<char*>(description);
  __atomic_store_n(&registry.names.end, registry.names.begin + count + 1, __ATOMIC_RELEASE);
  __atomic_store_n(&registry.descriptions.end, registry.descriptions.begin + count + 1, __ATOMIC_RELEASE);
  __atomic_fetch_or(&registry.registered.begin[count / 64], QelUint64{1} << (count % 64), __ATOMIC_RELEASE);
  return count;
}

QelInt QelLogCategoryFind(const char* name) {
  // Registration writes an entry in place before it publishes the end, so
  // the published entries are read without the lock: some modules look
  // their category up for every packet. Names are unique and such callers
  // usually pass the very literal that was registered, so addresses are
  // compared before any text.
  void* const* names = registry.names.begin;
  void* const* end = __atomic_load_n(&registry.names.end, __ATOMIC_ACQUIRE);
  for (void* const* entry = names; entry != end; ++entry) {
    if (*entry == name) return static_cast<QelInt>(entry - names);
  }
  for (void* const* entry = names; entry != end; ++entry) {
    if (std::strcmp(static_cast<const char*>(*entry), name) == 0) return static_cast<QelInt>(entry - names);
  }
  return -1;
}

QelBool QelLogIsRegisteredLocked_(QelInt category) {
  const QelUint64* words = registry.registered.begin;
  return static_cast<QelUint>(category) < static_cast<QelUint>(QEL_LOG_MAX_CATEGORIES) && words != nullptr &&
         (LoadWord(words + category / 64) >> (category % 64) & 1) != 0;
}

const char* QelLogCategoryGetName(QelInt category) {
  return QelLogIsRegisteredLocked_(category) ? static_cast<const char*>(registry.names.begin[category]) : nullptr;
}

const char* QelLogCategoryGetDescription(QelInt category) {
  return QelLogIsRegisteredLocked_(category) ? static_cast<const char*>(registry.descriptions.begin[category])
                                             : nullptr;
}

QelInt QelLogCategoryGetCount(void) {
  const QelVoidPtr* end = __atomic_load_n(&registry.names.end, __ATOMIC_ACQUIRE);
  return static_cast<QelInt>(end - registry.names.begin);
}

QelInt QelLogCategoryIsRegistered(QelInt category) {
  qel::MutexLock lock(&registry.lock);
  return QelLogIsRegisteredLocked_(category) ? category : -1;
}

QelBool QelLogGetCategoryNames(QelVector_QelString* names) {
  qel::MutexLock lock(&registry.lock);
  const QelSizeT count = QelVector_QelVoidPtrSize(&registry.names);
  if (!QelVector_QelStringReserve(names, QelVector_QelStringSize(names) + count)) return false;
  for (QelSizeT i = 0; i < count; ++i) {
    if (!QelVector_QelStringAppendCStr(names, static_cast<const char*>(registry.names.begin[i]), false)) return false;
  }
  return true;
}

QelBool QelLogGetAllCategories(QelBitSet* categories) {
  qel::MutexLock lock(&registry.lock);
  return QelBitSetAssign(categories, &registry.allCategories) != nullptr;
}

QelBool QelLogAddConsumer(QelLogConsumer* consumer) {
  qel::MutexLock lock(&registry.lock);
  const QelVoidPtr entry = consumer;
  if (!QelVector_QelVoidPtrPushBack(&registry.consumers, &entry)) return false;
  QelLogRecomputeMasks_();
  return true;
}

QelBool QelLogRemoveConsumer(QelLogConsumer* consumer) {
  qel::MutexLock lock(&registry.lock);
  bool found = false;
  for (QelVoidPtr* entry = registry.consumers.begin; entry != registry.consumers.end; ++entry) {
    if (*entry == consumer) {
      QelVector_QelVoidPtrErase(&registry.consumers, entry);
      found = true;
      break;
    }
  }
  QelLogRecomputeMasks_();
  return found;
}

void QelLogRecomputeMasks_(void) {
  for (QelInt level = 0; level < QEL_LOG_LEVEL_COUNT; ++level) {
    QelUint64* words = registry.merged[level].begin;
    if (words == nullptr) continue;
    for (QelSizeT i = 0; i < kMaskWords; ++i) {
      QelUint64 word = 0;
      for (const QelVoidPtr* entry = registry.consumers.begin; entry != registry.consumers.end; ++entry) {
        word |= QelBitSetGetWord(&static_cast<const QelLogConsumer*>(*entry)->levels[level], i);
      }
      __atomic_store_n(words + i, word, __ATOMIC_RELEASE);
    }
  }
}

QelBool QelLogIsEnabled(QelLogLevel level, QelInt category) {
  if (!MergedHas(level, category)) return false;
  qel::MutexLock lock(&registry.lock);
  return MergedHas(level, category);
}

void QelLogWrite(QelLogLevel level, QelInt category, const char* file, QelInt line, const char* function,
                 const char* message) {
  if (!MergedHas(level, category)) return;
  bool replaced = false;
  {
    qel::MutexLock lock(&registry.lock);
    if (!QelLogIsRegisteredLocked_(category)) {
      category = unknownCategory;
      replaced = true;
    }
    QelLogRecord record = {level, category, file, line, function, message, nullptr, 0, QEL_TIME_INFINITE};
    bool stamped = false;
    // A callback may add or remove consumers: the size is read anew each time.
    for (QelSizeT i = 0; i < QelVector_QelVoidPtrSize(&registry.consumers); ++i) {
      auto* consumer = static_cast<QelLogConsumer*>(registry.consumers.begin[i]);
      if (!QelBitSetIsSet(&consumer->levels[level], static_cast<QelSizeT>(category))) continue;
      if (!stamped) {
        Stamp(&record);
        stamped = true;
      }
      consumer->callback(consumer, &record);
    }
  }
  if (replaced) {
    QelLogWrite(QEL_LOGLEVEL_Warning, unknownCategory, file, line, function,
                "Log called with unknown or uninitialized category");
  }
}

void QelLogVPrintf(QelLogLevel level, QelInt category, const char* file, QelInt line, const char* function,
                   const char* format, va_list arguments) {
  if (!QelLogIsEnabled(level, category)) return;
  char message[kMessageBytes];
  const int needed = QelVsnprintf(message, sizeof message, format, arguments);
  QelLogWrite(level, category, file, line, function, message);
  if (needed >= static_cast<int>(kMessageBytes)) {
    QelLogWrite(QEL_LOGLEVEL_Warning, category, file, line, function, "Formatted log message truncated");
  }
}

void QelLogPrintf(QelLogLevel level, QelInt category, const char* file, QelInt line, const char* function,
                  const char* format, ...) {
  if (!MergedHas(level, category)) return;
  va_list arguments;
  va_start(arguments, format);
  QelLogVPrintf(level, category, file, line, function, format, arguments);
  va_end(arguments);
}
