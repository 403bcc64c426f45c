// One log record, built on the stack of the log call and lent to each
// interested consumer for the duration of its callback. Consumers copy what
// they keep.
#pragma once

#include "Os/QelThreadId.h"
#include "Os/QelTime.h"
#include "Types/QelTypes.h"

struct QelLogRecord {
  QelInt level;     // 0..8
  QelInt category;  // already "QelUnknown" when the caller's was not registered
  const char* file;
  QelInt line;
  const char* function;
  const char* message;
  const char* threadName;
  QelThreadId threadId;
  QelTime time;  // wall clock
};

QelInt QelLogRecordGetLevel(const QelLogRecord* record);
QelInt QelLogRecordGetCategory(const QelLogRecord* record);
const char* QelLogRecordGetFile(const QelLogRecord* record);
QelInt QelLogRecordGetLine(const QelLogRecord* record);
const char* QelLogRecordGetFunction(const QelLogRecord* record);
const char* QelLogRecordGetMessage(const QelLogRecord* record);
const char* QelLogRecordGetThreadName(const QelLogRecord* record);
QelThreadId QelLogRecordGetThreadId(const QelLogRecord* record);
QelTime QelLogRecordGetTime(const QelLogRecord* record);

// A printf-like output for record texts.
typedef int (*QelLogRecordSink)(void* sinkData, const char* format, ...) QEL_PRINTF_FORMAT(2, 3);

// Writes one record through sink. Undecorated: the message and a line feed
// (nothing for an empty message). Decorated with columns:
// "time|LEVEL   |category       |thread         |message" (the function name
// for ENTER and LEAVE records); decorated without columns: the long form
// "time: LEVEL: category: thread[: file:line][: function][: message]".
void QelLogRecordFormat(const QelLogRecord* record, QelBool decorated, QelBool columns, QelLogRecordSink sink,
                        void* sinkData);
