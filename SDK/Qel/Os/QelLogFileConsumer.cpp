#include "Os/QelLogFileConsumer.h"

#include "Os/QelTime.h"

#include <unistd.h>

#include <climits>
#include <cstring>

namespace {

// Splits the path at its last dot, unless that dot is its first or last
// character: "ZoketClient.log" numbers as "ZoketClient-0.log".
QelSizeT StemLength(const QelString* path) {
  const QelSizeT dot = QelStringFindLastChar(path, QEL_STRING_NOT_FOUND, '.');
  return dot == QEL_STRING_NOT_FOUND || dot == 0 || dot + 1 == path->length ? path->length : dot;
}

QelString* ConstructNumberedName(QelString* name, const QelLogFileConsumer* consumer, QelSizeT number) {
  const QelSizeT stem = StemLength(&consumer->path);
  const char* path = QelStringCStr(&consumer->path);
  return QelStringConstructFormat(name, consumer->allocator, "%.*s-%zu%s", static_cast<int>(stem), path, number,
                                  path + stem);
}

// Failures are not reported: the logger must not log about itself.
void RenameNumbered(const QelLogFileConsumer* consumer, const QelString* from, QelSizeT to) {
  QelString target;
  if (ConstructNumberedName(&target, consumer, to) == nullptr) return;
  QelFileRenameNoLog(QelStringCStr(from), QelStringCStr(&target));
  QelStringDestruct(&target);
}

// With N files: numbered file N - 2 goes, every other moves up one number and
// the current file becomes number 0.
void Rotate(const QelLogFileConsumer* consumer) {
  const QelSizeT oldest = consumer->fileCount - 2;
  QelString name;
  if (ConstructNumberedName(&name, consumer, oldest) != nullptr) {
    unlink(QelStringCStr(&name));
    QelStringDestruct(&name);
  }
  for (QelSizeT number = oldest; number-- > 0;) {
    if (ConstructNumberedName(&name, consumer, number) == nullptr) continue;
    RenameNumbered(consumer, &name, number + 1);
    QelStringDestruct(&name);
  }
  RenameNumbered(consumer, &consumer->path, 0);
}

bool OpenFile(QelLogFileConsumer* consumer) {
  consumer->open = QelFileOpen(&consumer->file, QelStringCStr(&consumer->path), QEL_FILEMODE_Write) != nullptr;
  return consumer->open;
}

void Restart(QelLogFileConsumer* consumer) {
  if (consumer->fileCount == 0) {
    // Written over from the start; maxPosition stays for the blanking.
    QelFileSetPosition(&consumer->file, 0);
    return;
  }
  consumer->maxPosition = 0;
  QelFileClose(&consumer->file);
  if (consumer->fileCount == 1) {
    QelFileDelete(QelStringCStr(&consumer->path));
  } else {
    Rotate(consumer);
  }
  OpenFile(consumer);
}

QEL_PRINTF_FORMAT(2, 3) int WriteToFile(void* file, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int written = QelFileVPrintf(static_cast<QelFile*>(file), format, arguments);
  va_end(arguments);
  return written;
}

// Blanks out the rest of a longer earlier pass over the same file.
void WriteBlanks(QelFile* file, QelUint64 count) {
  for (; count > 0;) {
    const int chunk = count > INT_MAX ? INT_MAX : static_cast<int>(count);
    QelFilePrintf(file, "%*s", chunk, "");
    count -= static_cast<QelUint64>(chunk);
  }
}

bool HasTimeLimit(const QelLogFileConsumer* consumer) {
  return consumer->timeLimit != QEL_TIME_INFINITE && consumer->timeLimit > 0;
}

void WriteRecord(QelLogFileConsumer* consumer, const QelLogRecord* record) {
  QelLogRecordFormat(record, consumer->base.decorated, false, &WriteToFile, &consumer->file);
  QelFileFlush(&consumer->file);
  const QelInt64 position = QelFileGetPosition(&consumer->file);
  if (position < 0) {
    Restart(consumer);
    return;
  }
  if (static_cast<QelUint64>(position) > consumer->maxPosition)
    consumer->maxPosition = static_cast<QelUint64>(position);
  if (consumer->sizeLimit >= 0 && position > consumer->sizeLimit) {
    WriteBlanks(&consumer->file, consumer->maxPosition - static_cast<QelUint64>(position));
    QelFilePrintf(&consumer->file, "### END FILE SIZE LIMIT ###\n");
    Restart(consumer);
    return;
  }
  if (!HasTimeLimit(consumer)) return;
  const QelInt64 period = (record->time - consumer->startTime) / consumer->timeLimit;
  if (consumer->period == QEL_TIME_INFINITE) {
    consumer->period = period;
  } else if (period != consumer->period) {
    QelFilePrintf(&consumer->file, "### END TIME LIMIT ###\n");
    consumer->period = period;
    Restart(consumer);
  }
}

QelBool LogFileConsumerWrite(QelLogConsumer* base, const QelLogRecord* record) {
  auto* consumer = static_cast<QelLogFileConsumer*>(base->userData);
  // Records that the file operations below log come back here: dropped.
  if (consumer->busy) return true;
  consumer->busy = true;
  if (consumer->open) WriteRecord(consumer, record);
  consumer->busy = false;
  return true;
}

}  // namespace

QelLogFileConsumer* QelLogFileConsumerConstructLimited(QelLogFileConsumer* consumer, const char* path,
                                                       QelInt64 sizeLimit, QelTime timeLimit, QelUint fileCount,
                                                       QelAllocator* allocator) {
  consumer->allocator = allocator;
  QelLogConsumerConstruct(&consumer->base, &LogFileConsumerWrite, consumer, allocator);
  consumer->file.stream = nullptr;
  consumer->open = false;
  consumer->sizeLimit = sizeLimit;
  consumer->maxPosition = 0;
  consumer->busy = false;
  if (QelStringConstructCStr(&consumer->path, path, allocator) == nullptr) {
    QelLogConsumerDestruct(&consumer->base);
    return nullptr;
  }
  consumer->startTime = QelTimeGetCurrentWallClockTime();
  consumer->timeLimit = timeLimit;
  consumer->period = QEL_TIME_INFINITE;
  consumer->fileCount = fileCount;
  if (fileCount >= 2) Rotate(consumer);
  if (!OpenFile(consumer)) {
    QelStringDestruct(&consumer->path);
    QelLogConsumerDestruct(&consumer->base);
    return nullptr;
  }
  return consumer;
}

QelLogFileConsumer* QelLogFileConsumerConstruct(QelLogFileConsumer* consumer, const char* path, QelInt64 sizeLimit,
                                                QelAllocator* allocator) {
  return QelLogFileConsumerConstructLimited(consumer, path, sizeLimit, QEL_TIME_INFINITE, 0, allocator);
}

void QelLogFileConsumerDestruct(QelLogFileConsumer* consumer) {
  QelStringDestruct(&consumer->path);
  if (consumer->open) {
    QelFilePrintf(&consumer->file, "### END ###\n");
    QelFileClose(&consumer->file);
    consumer->open = false;
  }
  QelLogConsumerDestruct(&consumer->base);
}

QelBool QelLogFileConsumerSetPlain(QelLogFileConsumer* consumer, QelBool plain) {
  consumer->base.decorated = !plain;
  return true;
}

QelBool QelLogFileConsumerIsPlain(const QelLogFileConsumer* consumer) { return !consumer->base.decorated; }

QelBool QelLogFileConsumerSetSizeLimit(QelLogFileConsumer* consumer, QelInt64 sizeLimit) {
  consumer->sizeLimit = sizeLimit;
  return true;
}

QelInt64 QelLogFileConsumerGetSizeLimit(const QelLogFileConsumer* consumer) { return consumer->sizeLimit; }

QelBool QelLogFileConsumerSetTimeLimit(QelLogFileConsumer* consumer, QelTime timeLimit) {
  consumer->timeLimit = timeLimit;
  return true;
}

QelTime QelLogFileConsumerGetTimeLimit(const QelLogFileConsumer* consumer) { return consumer->timeLimit; }

QelBool QelLogFileConsumerSetFileCount(QelLogFileConsumer* consumer, QelUint fileCount) {
  consumer->fileCount = fileCount;
  return true;
}

QelUint QelLogFileConsumerGetFileCount(const QelLogFileConsumer* consumer) { return consumer->fileCount; }

QelBool QelLogFileConsumerGetFileNames(QelLogFileConsumer* consumer, QelVector_QelString* names) {
  if (!QelVector_QelStringPushBack(names, &consumer->path)) return false;
  for (QelSizeT number = 0; number < consumer->fileCount; ++number) {
    QelString name;
    if (ConstructNumberedName(&name, consumer, number) == nullptr) return false;
    const bool added = QelVector_QelStringPushBack(names, &name);
    QelStringDestruct(&name);
    if (!added) return false;
  }
  return true;
}

QelLogConsumer* QelLogFileConsumerGetBase(QelLogFileConsumer* consumer) { return &consumer->base; }
