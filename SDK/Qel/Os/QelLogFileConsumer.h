// A log consumer that writes records in the long form to a text file and
// ends the file at a size or time limit. What happens then depends on the
// file count N: with 0 the same file is written again from its start; with 1
// it is deleted and started afresh; with 2 or more it becomes numbered file 0
// ("stem-0.ext"), older numbered files move up one number, the oldest beyond
// N - 2 is deleted, and a new file starts. Each ended file gets a marker line.
#pragma once

#include "Os/QelFile.h"
#include "Os/QelLogConsumer.h"
#include "Os/QelString.h"
#include "Os/QelStringVector.h"
#include "Os/QelTime.h"

struct QelLogFileConsumer {
  QelAllocator* allocator;
  QelLogConsumer base;  // userData: this record
  QelFile file;
  QelBool open;
  QelInt64 sizeLimit;     // bytes; negative: no limit
  QelUint64 maxPosition;  // the furthest position reached in the current file
  QelBool busy;           // while a record is written: records logged meanwhile are dropped
  QelString path;
  QelTime startTime;  // wall clock at construction; time periods count from it
  QelTime timeLimit;  // QEL_TIME_INFINITE (or 0 or less): no limit
  QelInt64 period;    // the current time period; QEL_TIME_INFINITE while unset
  QelUint fileCount;
};

// Null when the path cannot be copied or the file not opened.
QelLogFileConsumer* QelLogFileConsumerConstructLimited(QelLogFileConsumer* consumer, const char* path,
                                                       QelInt64 sizeLimit, QelTime timeLimit, QelUint fileCount,
                                                       QelAllocator* allocator);
// Without time limit, rewriting one file.
QelLogFileConsumer* QelLogFileConsumerConstruct(QelLogFileConsumer* consumer, const char* path, QelInt64 sizeLimit,
                                                QelAllocator* allocator);
void QelLogFileConsumerDestruct(QelLogFileConsumer* consumer);

QelBool QelLogFileConsumerSetPlain(QelLogFileConsumer* consumer, QelBool plain);
QelBool QelLogFileConsumerIsPlain(const QelLogFileConsumer* consumer);
QelBool QelLogFileConsumerSetSizeLimit(QelLogFileConsumer* consumer, QelInt64 sizeLimit);
QelInt64 QelLogFileConsumerGetSizeLimit(const QelLogFileConsumer* consumer);
QelBool QelLogFileConsumerSetTimeLimit(QelLogFileConsumer* consumer, QelTime timeLimit);
QelTime QelLogFileConsumerGetTimeLimit(const QelLogFileConsumer* consumer);
QelBool QelLogFileConsumerSetFileCount(QelLogFileConsumer* consumer, QelUint fileCount);
QelUint QelLogFileConsumerGetFileCount(const QelLogFileConsumer* consumer);
// Appends the current file's name, then the numbered names 0 to N - 1.
QelBool QelLogFileConsumerGetFileNames(QelLogFileConsumer* consumer, QelVector_QelString* names);
QelLogConsumer* QelLogFileConsumerGetBase(QelLogFileConsumer* consumer);
