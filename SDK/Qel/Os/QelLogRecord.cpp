#include "Os/QelLogRecord.h"
#include "Os/QelLog.h"
#include "Os/QelTimeFields.h"

QelInt QelLogRecordGetLevel(const QelLogRecord* record) { return record->level; }
QelInt QelLogRecordGetCategory(const QelLogRecord* record) { return record->category; }
const char* QelLogRecordGetFile(const QelLogRecord* record) { return record->file; }
QelInt QelLogRecordGetLine(const QelLogRecord* record) { return record->line; }
const char* QelLogRecordGetFunction(const QelLogRecord* record) { return record->function; }
const char* QelLogRecordGetMessage(const QelLogRecord* record) { return record->message; }
const char* QelLogRecordGetThreadName(const QelLogRecord* record) { return record->threadName; }
QelThreadId QelLogRecordGetThreadId(const QelLogRecord* record) { return record->threadId; }
QelTime QelLogRecordGetTime(const QelLogRecord* record) { return record->time; }

namespace {

const char* LogRecordOrEmpty(const char* text) { return text != nullptr ? text : ""; }

bool IsSet(const char* text) { return text != nullptr && text[0] != '\0'; }

}  // namespace

void QelLogRecordFormat(const QelLogRecord* record, QelBool decorated, QelBool columns, QelLogRecordSink sink,
                        void* sinkData) {
  if (!decorated) {
    if (IsSet(record->message)) sink(sinkData, "%s\n", record->message);
    return;
  }
  char time[64] = "";
  QelTimeFields fields;
  if (QelTimeFieldsConstructLocalFromTime(&fields, record->time) != nullptr) {
    QelTimeFieldsFormat(&fields, time, sizeof time);
  }
  const char* level = LogRecordOrEmpty(QelLogLevelGetName(record->level));
  const char* category = LogRecordOrEmpty(QelLogCategoryGetName(record->category));
  const char* thread = LogRecordOrEmpty(record->threadName);
  if (columns) {
    const bool showsFunction = record->level == QEL_LOGLEVEL_Enter || record->level == QEL_LOGLEVEL_Leave;
    sink(sinkData, "%s|%-8s|%-15.15s|%-15.15s|%s\n", time, level, category, thread,
         LogRecordOrEmpty(showsFunction ? record->function : record->message));
    return;
  }
  sink(sinkData, "%s: %s: %s: %s", time, level, category, thread);
  if (IsSet(record->file) && record->line != 0) sink(sinkData, ": %s:%d", record->file, record->line);
  if (IsSet(record->function)) sink(sinkData, ": %s", record->function);
  if (IsSet(record->message)) sink(sinkData, ": %s", record->message);
  sink(sinkData, "\n");
}
