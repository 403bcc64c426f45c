// A log consumer that keeps the last N records in memory, numbered from 1 in
// the order received, and answers range queries with level, category and
// message filters. Kept records are shared: a query's result stays valid
// after the ring has replaced them.
#pragma once

#include "Os/QelLogConsumer.h"
#include "Os/QelMutex.h"
#include "Os/QelSharedPtrInline.h"
#include "Os/QelString.h"
#include "Os/QelTime.h"
#include "Os/QelVector.h"

struct QelLogHistoryRecord {
  QelAllocator* allocator;
  QelUint64 index;  // 1 for the first record received
  QelInt level;
  QelInt category;
  QelString categoryName;
  QelString file;
  QelInt line;
  QelString function;
  QelString message;
  QelString threadName;
  QelThreadId threadId;
  QelTime time;
};

QEL_SHAREDPTR_DECLARE(QelLogHistoryRecord)
QEL_VECTOR_DECLARE(QelSharedPtr_QelLogHistoryRecord)

struct QelLogHistoryConsumer {
  QelAllocator* allocator;
  QelLogConsumer base;  // userData: this record
  // The ring: record i is at entries[(i - 1) % size]; slots of records that a
  // resize dropped hold empty pointers.
  QelVector_QelSharedPtr_QelLogHistoryRecord entries;
  QelUint64 capacity;  // at least 1
  QelUint64 received;
  QelMutex lock;  // the history lock, always taken after the log lock
};

// Null for a capacity of 0.
QelLogHistoryConsumer* QelLogHistoryConsumerConstruct(QelLogHistoryConsumer* consumer, QelUint64 capacity,
                                                      QelAllocator* allocator);
void QelLogHistoryConsumerDestruct(QelLogHistoryConsumer* consumer);
// Keeps the newest records that fit. False for a capacity of 0 or when the
// ring cannot be rebuilt (it then stays as it was).
QelBool QelLogHistoryConsumerSetCapacity(QelLogHistoryConsumer* consumer, QelUint64 capacity);
QelUint64 QelLogHistoryConsumerGetCapacity(QelLogHistoryConsumer* consumer);
// Appends to `records` at most `max` kept records from position `start` on
// (position p holds record p + 1; a position no longer kept means the oldest
// kept one) that pass the level/category filter text, contain bodyFilter and
// do not contain notInBodyFilter (null or empty filters pass everything).
// Returns the position after the last record looked at, where the next query
// goes on without losing records.
QelUint64 QelLogHistoryConsumerGetRecords(QelLogHistoryConsumer* consumer, QelUint64 start, QelUint64 max,
                                          const char* bodyFilter, const char* notInBodyFilter,
                                          const char* levelCategoryFilter,
                                          QelVector_QelSharedPtr_QelLogHistoryRecord* records);
QelLogConsumer* QelLogHistoryConsumerGetBase(QelLogHistoryConsumer* consumer);

QelUint64 QelLogHistoryRecordGetIndex(const QelSharedPtr_QelLogHistoryRecord* record);
QelInt QelLogHistoryRecordGetLevel(const QelSharedPtr_QelLogHistoryRecord* record);
QelInt QelLogHistoryRecordGetCategory(const QelSharedPtr_QelLogHistoryRecord* record);
const QelString* QelLogHistoryRecordGetCategoryName(const QelSharedPtr_QelLogHistoryRecord* record);
const QelString* QelLogHistoryRecordGetFile(const QelSharedPtr_QelLogHistoryRecord* record);
QelInt QelLogHistoryRecordGetLine(const QelSharedPtr_QelLogHistoryRecord* record);
const QelString* QelLogHistoryRecordGetFunction(const QelSharedPtr_QelLogHistoryRecord* record);
const QelString* QelLogHistoryRecordGetMessage(const QelSharedPtr_QelLogHistoryRecord* record);
const QelString* QelLogHistoryRecordGetThreadName(const QelSharedPtr_QelLogHistoryRecord* record);
QelThreadId QelLogHistoryRecordGetThreadId(const QelSharedPtr_QelLogHistoryRecord* record);
QelTime QelLogHistoryRecordGetTime(const QelSharedPtr_QelLogHistoryRecord* record);
