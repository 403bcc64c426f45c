// ZoketLogRecord: one log record as the application's log listener receives
// it, lent for the duration of the callback, and its JSON form. Its texts
// belong to the log core's record, so building and destroying it copy and
// free nothing; a text is never null. ZoketLoggerCategory: one log category
// of an API logger with the levels the logger passes for it.
#pragma once

#include "Json/QelJsonValue.h"
#include "Os/QelLogRecord.h"
#include "Os/QelStringVector.h"
#include "Os/QelThreadId.h"
#include "Os/QelTime.h"

// The log core's levels, unchanged.
enum ZoketLogLevel : QelInt {
  ZOKET_LOGLEVEL_FATAL = 0,
  ZOKET_LOGLEVEL_ERROR = 1,
  ZOKET_LOGLEVEL_WARNING = 2,
  ZOKET_LOGLEVEL_INFO = 3,
  ZOKET_LOGLEVEL_DEBUG = 4,
  ZOKET_LOGLEVEL_SENT = 5,
  ZOKET_LOGLEVEL_RECEIVED = 6,
  ZOKET_LOGLEVEL_ENTER = 7,
  ZOKET_LOGLEVEL_LEAVE = 8,
  ZOKET_LOGLEVEL_INVALID = 9,
};

struct ZoketLogRecord {
  ZoketLogLevel level;
  QelUint categoryIndex;
  const char* categoryName;
  const char* file;
  QelInt line;
  const char* functionName;
  const char* message;
  const char* threadName;
  QelThreadId threadId;
  QelTime eventTime;  // wall clock, nanoseconds since 1970
};

// From the core's record; the category's name is looked up by its index. A
// null text of the core's record becomes the empty text.
ZoketLogRecord* ZoketLogRecordConstruct(ZoketLogRecord* record, const QelLogRecord* source);
void ZoketLogRecordDestruct(ZoketLogRecord* record);

const char* ZoketLogLevelGetName(ZoketLogLevel level);

// Sets "categoryName" (the category's number), "eventTime", "file",
// "functionName", "level", "line", "message", "name" (the category's name)
// and "threadName" in that order; a level without a name is left out, the
// thread id is not written.
QelJson* ZoketLogRecordToJson(const ZoketLogRecord* record, QelJson* object);
// Reads "categoryName" (the number), "eventTime", "level" and "line"; every
// text is empty, the thread id 0, absent members and unmatched levels give
// category 0, time 0, level INVALID and line 0. Always returns the record.
ZoketLogRecord* ZoketLogRecordFromJson(ZoketLogRecord* record, const QelJson* value);

struct ZoketLoggerCategory {
  const char* name;            // the log registry's text, never copied
  const char* description;     // the log registry's text, never copied
  QelVector_QelString levels;  // names of the levels passed for the category
};

// No name or description (empty texts), no levels.
ZoketLoggerCategory* ZoketLoggerCategoryConstruct(ZoketLoggerCategory* category, QelAllocator* allocator);
// The texts as given (null is empty), the levels copied; null when refused.
ZoketLoggerCategory* ZoketLoggerCategoryConstructFromValues(ZoketLoggerCategory* category, const char* name,
                                                            const char* description, const QelVector_QelString* levels);
ZoketLoggerCategory* ZoketLoggerCategoryConstructCopy(ZoketLoggerCategory* category, const ZoketLoggerCategory* source);
ZoketLoggerCategory* ZoketLoggerCategoryAssign(ZoketLoggerCategory* category, const ZoketLoggerCategory* source);
void ZoketLoggerCategoryDestruct(ZoketLoggerCategory* category);

QEL_VECTOR_DECLARE(ZoketLoggerCategory)
