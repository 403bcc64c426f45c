// Receivers of log records. A consumer wants a record when the record's
// category is in the consumer's category set of the record's level. The sets
// are changed one operation at a time under the log lock, or all at once from
// a filter text such as "warning sent@QelRtp" (QelLogConsumerConfigure), and
// written back as such a text by QelLogConsumerDescribe. Concrete consumers
// (console, file, history) embed this record and set userData to themselves.
#pragma once

#include "Os/QelBitSet.h"
#include "Os/QelLogRecord.h"
#include "Os/QelString.h"
#include "Os/QelVector.h"
#include "Types/QelTypes.h"

constexpr QelInt QEL_LOG_LEVEL_COUNT = 9;

struct QelLogConsumer;

// Runs under the log lock, one record at a time; the result is not used.
typedef QelBool (*QelLogConsumerCallback)(QelLogConsumer* consumer, const QelLogRecord* record);

struct QelLogConsumer {
  QelLogConsumerCallback callback;
  QelBitSet levels[QEL_LOG_LEVEL_COUNT];  // the categories wanted at each level
  QelUint64 usedLevels;                   // bit i: level i has a category enabled
  QelBitSet usedCategories;               // categories enabled at one level at least
  QelBool decorated;                      // header before the message
  void* userData;
};

// Wants nothing until a filter is applied.
QelLogConsumer* QelLogConsumerConstruct(QelLogConsumer* consumer, QelLogConsumerCallback callback, void* userData,
                                        QelAllocator* allocator);
// The consumer must have been removed from the log first.
void QelLogConsumerDestruct(QelLogConsumer* consumer);

// Level masks: bit i stands for level i. A mask is accepted when its bits 9
// to 63 are all clear or all set (the all-ones mask means every level).
constexpr QelUint64 QEL_LOG_LEVELMASK_All = ~QelUint64{0};
constexpr QelUint64 QEL_LOG_LEVELMASK_None = 0;
constexpr QelUint64 QelLogLevelMaskOf(QelInt level) { return QelUint64{1} << level; }
constexpr QelBool QelLogLevelMaskHas(QelUint64 mask, QelInt level) { return (mask >> level & 1) != 0; }
constexpr QelBool QelLogLevelMaskIsAccepted(QelUint64 mask) {
  const QelUint64 upper = mask >> QEL_LOG_LEVEL_COUNT;
  return upper == 0 || upper == QEL_LOG_LEVELMASK_All >> QEL_LOG_LEVEL_COUNT;
}

// Locked queries. A level of 9 or more is refused with false (an empty set
// for GetCategories).
QelBool QelLogConsumerIsEnabled(QelLogConsumer* consumer, QelInt level, QelInt category);
QelBool QelLogConsumerGetCategories(QelLogConsumer* consumer, QelInt level, QelBitSet* categories);
QelUint64 QelLogConsumerGetLevels(QelLogConsumer* consumer, QelInt category);
QelUint64 QelLogConsumerGetUsedLevels(QelLogConsumer* consumer);
QelBool QelLogConsumerGetUsedCategories(QelLogConsumer* consumer, QelBitSet* categories);
// For code that holds the log lock already, or owns a consumer that was never
// added to the log.
QelBool QelLogConsumerIsEnabledUnlocked_(const QelLogConsumer* consumer, QelInt level, QelInt category);

// Changes. Each recomputes what the log dispatches before it returns. Refused
// without change: a level of 9 or more, an unregistered category, a mask that
// is not accepted, and a set holding some but not all unregistered categories.
QelBool QelLogConsumerSetEnabled(QelLogConsumer* consumer, QelInt level, QelInt category, QelBool enable);
QelBool QelLogConsumerSetCategories(QelLogConsumer* consumer, const QelBitSet* categories, QelInt level);
QelBool QelLogConsumerAddCategories(QelLogConsumer* consumer, const QelBitSet* categories, QelInt level);
QelBool QelLogConsumerRemoveCategories(QelLogConsumer* consumer, const QelBitSet* categories, QelInt level);
QelBool QelLogConsumerSetLevels(QelLogConsumer* consumer, QelUint64 levels, QelInt category);
QelBool QelLogConsumerAddLevels(QelLogConsumer* consumer, QelUint64 levels, QelInt category);
QelBool QelLogConsumerRemoveLevels(QelLogConsumer* consumer, QelUint64 levels, QelInt category);
QelBool QelLogConsumerClear(QelLogConsumer* consumer);

// Applies a filter text: tokens separated by blanks, tabs or commas, each
// [!|-|+|=]...level[@category] with "all"/"*" and "none" for either part. The
// first token replaces the filter unless it adds ("+") or removes, or keep is
// set. False on an unknown level or category name; earlier tokens stay applied.
QelBool QelLogConsumerConfigure(QelLogConsumer* consumer, const char* text, QelBool keep);
// Writes the filter as text like snprintf and returns its whole length.
QelSizeT QelLogConsumerDescribe(QelLogConsumer* consumer, char* buffer, QelSizeT size);
QelBool QelLogConsumerDescribeToString(QelLogConsumer* consumer, QelString* string);

// A registered category and its index, as the describer sorts them.
struct QelLogCategoryEntry {
  const char* name;
  QelInt index;
};

QEL_VECTOR_DECLARE_PLAIN(QelLogCategoryEntry)
