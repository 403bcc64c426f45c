#include "Os/QelLogHistoryConsumer.h"

#include "Os/QelCStr.h"
#include "Os/QelLog.h"
#include "Os/QelSharedPtrTraits.h"
#include "Os/QelVectorDefine.h"

#include <cstring>

QEL_SHAREDPTR_ELEMENT(QelLogHistoryRecord)
QEL_VECTOR_DEFINE(QelSharedPtr_QelLogHistoryRecord)

namespace {

using RecordPtr = QelSharedPtr_QelLogHistoryRecord;
using RecordVector = QelVector_QelSharedPtr_QelLogHistoryRecord;

const char* OrEmpty(const char* text) { return text != nullptr ? text : ""; }

void DestroyRecord(QelLogHistoryRecord* record, QelAllocator* allocator) {
  QelStringDestruct(&record->threadName);
  QelStringDestruct(&record->message);
  QelStringDestruct(&record->function);
  QelStringDestruct(&record->file);
  QelStringDestruct(&record->categoryName);
  QelAllocatorDeallocate(allocator, record, sizeof *record);
}

// A shared copy of the record, or an empty pointer when memory runs out.
RecordPtr Copy(const QelLogRecord* source, QelAllocator* allocator) {
  RecordPtr copy = {};
  auto* record = static_cast<QelLogHistoryRecord*>(QelAllocatorAllocate(allocator, sizeof(QelLogHistoryRecord)));
  if (record == nullptr) return copy;
  record->allocator = allocator;
  record->index = 0;
  record->level = source->level;
  record->category = source->category;
  record->line = source->line;
  record->threadId = source->threadId;
  record->time = source->time;
  QelString* strings[] = {&record->categoryName, &record->file, &record->function, &record->message,
                          &record->threadName};
  const char* texts[] = {QelLogCategoryGetName(source->category), source->file, source->function, source->message,
                         source->threadName};
  for (QelString* string : strings) QelStringConstructDefault(string, allocator);
  bool copied = true;
  for (QelSizeT i = 0; copied && i < sizeof strings / sizeof strings[0]; ++i) {
    copied = QelStringAssignCStr(strings[i], OrEmpty(texts[i])) != nullptr;
  }
  if (!copied || QelSharedPtr_QelLogHistoryRecordConstruct(&copy, record, &DestroyRecord, allocator) == nullptr) {
    DestroyRecord(record, allocator);
    copy = RecordPtr{};
  }
  return copy;
}

// Record i lives at (i - 1) % size: in order while the ring fills, cyclic once full.
RecordPtr* SlotOf(QelLogHistoryConsumer* consumer, QelUint64 index) {
  const QelSizeT size = QelVector_QelSharedPtr_QelLogHistoryRecordSize(&consumer->entries);
  return QelVector_QelSharedPtr_QelLogHistoryRecordAt(&consumer->entries, (index - 1) % size);
}

QelBool Keep(QelLogConsumer* base, const QelLogRecord* source) {
  auto* consumer = static_cast<QelLogHistoryConsumer*>(base->userData);
  RecordPtr record = Copy(source, consumer->allocator);
  if (record.ref == nullptr) return true;
  {
    qel::MutexLock lock(&consumer->lock);
    const QelUint64 index = consumer->received + 1;
    record.object->index = index;
    const QelUint64 slot = consumer->received % consumer->capacity;
    bool kept = true;
    if (slot == QelVector_QelSharedPtr_QelLogHistoryRecordSize(&consumer->entries)) {
      kept = QelVector_QelSharedPtr_QelLogHistoryRecordPushBack(&consumer->entries, &record);
    } else {
      QelSharedPtr_QelLogHistoryRecordAssign(SlotOf(consumer, index), &record);
    }
    if (kept) consumer->received = index;
  }
  QelSharedPtr_QelLogHistoryRecordDestruct(&record);
  return true;
}

bool Contains(const QelString* text, const char* part) {
  return QelMemoryFind(QelStringCStr(text), QelStringLength(text), part, std::strlen(part)) != nullptr;
}

struct Filter {
  QelLogConsumer levels;  // never added to the log: tested without the log lock
  bool hasLevels;
  const char* body;
  const char* notInBody;

  bool Passes(const QelLogHistoryRecord* record) const {
    return (!hasLevels || QelLogConsumerIsEnabledUnlocked_(&levels, record->level, record->category)) &&
           (body[0] == '\0' || Contains(&record->message, body)) &&
           (notInBody[0] == '\0' || !Contains(&record->message, notInBody));
  }
};

}  // namespace

QelLogHistoryConsumer* QelLogHistoryConsumerConstruct(QelLogHistoryConsumer* consumer, QelUint64 capacity,
                                                      QelAllocator* allocator) {
  if (capacity == 0 || QelMutexConstruct(&consumer->lock) == nullptr) return nullptr;
  consumer->allocator = allocator;
  QelLogConsumerConstruct(&consumer->base, &Keep, consumer, allocator);
  QelVector_QelSharedPtr_QelLogHistoryRecordConstructDefault(&consumer->entries, allocator);
  consumer->capacity = capacity;
  consumer->received = 0;
  return consumer;
}

void QelLogHistoryConsumerDestruct(QelLogHistoryConsumer* consumer) {
  QelMutexDestruct(&consumer->lock);
  QelVector_QelSharedPtr_QelLogHistoryRecordDestruct(&consumer->entries);
  QelLogConsumerDestruct(&consumer->base);
}

QelBool QelLogHistoryConsumerSetCapacity(QelLogHistoryConsumer* consumer, QelUint64 capacity) {
  if (capacity == 0) return false;
  qel::MutexLock lock(&consumer->lock);
  const QelSizeT size = QelVector_QelSharedPtr_QelLogHistoryRecordSize(&consumer->entries);
  if (size == 0) {
    consumer->capacity = capacity;
    return true;
  }
  // The newest records that fit move to their places in a ring of the new
  // size; the other slots stay empty until records reach them.
  const QelUint64 received = consumer->received;
  const RecordPtr empty = {};
  RecordVector resized;
  if (QelVector_QelSharedPtr_QelLogHistoryRecordConstructN(&resized, received < capacity ? received : capacity, &empty,
                                                           consumer->allocator) == nullptr) {
    return false;
  }
  const QelUint64 kept = size < capacity ? size : capacity;
  for (QelUint64 index = received - kept + 1; index <= received; ++index) {
    QelSharedPtr_QelLogHistoryRecordAssign(resized.begin + (index - 1) % capacity, SlotOf(consumer, index));
  }
  QelVector_QelSharedPtr_QelLogHistoryRecordSwap(&consumer->entries, &resized);
  QelVector_QelSharedPtr_QelLogHistoryRecordDestruct(&resized);
  consumer->capacity = capacity;
  return true;
}

QelUint64 QelLogHistoryConsumerGetCapacity(QelLogHistoryConsumer* consumer) {
  qel::MutexLock lock(&consumer->lock);
  return consumer->capacity;
}

QelUint64 QelLogHistoryConsumerGetRecords(QelLogHistoryConsumer* consumer, QelUint64 start, QelUint64 max,
                                          const char* bodyFilter, const char* notInBodyFilter,
                                          const char* levelCategoryFilter, RecordVector* records) {
  // The filter text is applied before the history lock is taken: applying it
  // takes the log lock, which comes first.
  Filter filter{{},
                levelCategoryFilter != nullptr && levelCategoryFilter[0] != '\0',
                OrEmpty(bodyFilter),
                OrEmpty(notInBodyFilter)};
  QelLogConsumerConstruct(&filter.levels, nullptr, nullptr, consumer->allocator);
  if (filter.hasLevels) QelLogConsumerConfigure(&filter.levels, levelCategoryFilter, false);

  QelUint64 position = start;
  for (QelUint64 delivered = 0;; ++position) {
    RecordPtr candidate = {};
    {
      qel::MutexLock lock(&consumer->lock);
      if (position >= consumer->received || delivered == max) break;
      const QelUint64 kept = QelVector_QelSharedPtr_QelLogHistoryRecordSize(&consumer->entries);
      if (consumer->received - position > kept) position = consumer->received - kept;
      QelSharedPtr_QelLogHistoryRecordConstructCopy(&candidate, SlotOf(consumer, position + 1));
    }
    const bool wanted = candidate.ref != nullptr && filter.Passes(candidate.object);
    const bool delivery = wanted && QelVector_QelSharedPtr_QelLogHistoryRecordPushBack(records, &candidate);
    QelSharedPtr_QelLogHistoryRecordDestruct(&candidate);
    if (wanted && !delivery) break;  // no room: the next query starts with this record
    if (delivery) ++delivered;
  }
  QelLogConsumerDestruct(&filter.levels);
  return position;
}

QelLogConsumer* QelLogHistoryConsumerGetBase(QelLogHistoryConsumer* consumer) { return &consumer->base; }

QelUint64 QelLogHistoryRecordGetIndex(const RecordPtr* record) { return record->object->index; }
QelInt QelLogHistoryRecordGetLevel(const RecordPtr* record) { return record->object->level; }
QelInt QelLogHistoryRecordGetCategory(const RecordPtr* record) { return record->object->category; }
const QelString* QelLogHistoryRecordGetCategoryName(const RecordPtr* record) { return &record->object->categoryName; }
const QelString* QelLogHistoryRecordGetFile(const RecordPtr* record) { return &record->object->file; }
QelInt QelLogHistoryRecordGetLine(const RecordPtr* record) { return record->object->line; }
const QelString* QelLogHistoryRecordGetFunction(const RecordPtr* record) { return &record->object->function; }
const QelString* QelLogHistoryRecordGetMessage(const RecordPtr* record) { return &record->object->message; }
const QelString* QelLogHistoryRecordGetThreadName(const RecordPtr* record) { return &record->object->threadName; }
QelThreadId QelLogHistoryRecordGetThreadId(const RecordPtr* record) { return record->object->threadId; }
QelTime QelLogHistoryRecordGetTime(const RecordPtr* record) { return record->object->time; }
