// The process-wide log. Modules register named categories at start-up and log
// with a level, a category, their source position and a printf-style text;
// a record nobody wants costs one unlocked bit test. Wanted records are
// stamped with the wall-clock time and the calling thread and handed to each
// interested consumer under the log lock (recursive: a consumer may log).
//
// Lock order: the log lock is taken before any consumer's own lock.
#pragma once

#include "Os/QelLogConsumer.h"
#include "Os/QelLogRecord.h"
#include "Os/QelString.h"
#include "Os/QelStringVector.h"
#include "Types/QelTypes.h"

#include <cstdarg>

typedef QelInt QelLogLevel;

enum : QelLogLevel {
  QEL_LOGLEVEL_Fatal = 0,
  QEL_LOGLEVEL_Error = 1,
  QEL_LOGLEVEL_Warning = 2,
  QEL_LOGLEVEL_Info = 3,
  QEL_LOGLEVEL_Debug = 4,
  QEL_LOGLEVEL_Sent = 5,
  QEL_LOGLEVEL_Received = 6,
  QEL_LOGLEVEL_Enter = 7,
  QEL_LOGLEVEL_Leave = 8,
  QEL_LOGLEVEL_None = 9,  // a failed name look-up; never a record's level
};

constexpr QelInt QEL_LOG_MAX_CATEGORIES = 512;

// Use-counted; the first start also starts random numbers (the key of
// identifier hashing) and registers "QelUnknown".
QelBool QelLogInitialize(void);
void QelLogUninitialize(void);

// "FATAL" ... "LEAVE"; null outside 0..8.
const char* QelLogLevelGetName(QelLogLevel level);
// Any letter case; QEL_LOGLEVEL_None when no level has that name.
QelLogLevel QelLogLevelFromName(const char* name);
QelLogLevel QelLogLevelClamp(QelLogLevel level);
QelInt QelLogLevelGetCount(void);

// Name and description are kept as given and must outlive the log (modules
// pass literals). Registering a name again returns its first index; -1 when
// all 512 are taken.
QelInt QelLogRegisterCategory(const char* name, const char* description);
// Case-sensitive; -1 when absent.
QelInt QelLogCategoryFind(const char* name);
const char* QelLogCategoryGetName(QelInt category);
const char* QelLogCategoryGetDescription(QelInt category);
QelInt QelLogCategoryGetCount(void);
// The index when registered, else -1.
QelInt QelLogCategoryIsRegistered(QelInt category);
// Appends a copy of every name in index order.
QelBool QelLogGetCategoryNames(QelVector_QelString* names);
// Makes the set hold every index 0..511.
QelBool QelLogGetAllCategories(QelBitSet* categories);

// A consumer added twice is called twice per record. False when the list
// cannot grow.
QelBool QelLogAddConsumer(QelLogConsumer* consumer);
// Removes the first occurrence; false when it was not added.
QelBool QelLogRemoveConsumer(QelLogConsumer* consumer);

// Texts of 1024 bytes or more are cut to 1023 and followed by a WARNING.
// Levels outside 0..8 are ignored.
void QelLogPrintf(QelLogLevel level, QelInt category, const char* file, QelInt line, const char* function,
                  const char* format, ...) QEL_PRINTF_FORMAT(6, 7);
void QelLogVPrintf(QelLogLevel level, QelInt category, const char* file, QelInt line, const char* function,
                   const char* format, va_list arguments) QEL_PRINTF_FORMAT(6, 0);
void QelLogWrite(QelLogLevel level, QelInt category, const char* file, QelInt line, const char* function,
                 const char* message);
// Whether any consumer wants the pair; lets callers skip costly arguments.
QelBool QelLogIsEnabled(QelLogLevel level, QelInt category);

// Identifier hashing: while the switch is 1, QelLogHashString gives the 40
// hexadecimal digits of an HMAC-SHA1 of the identifier under a key drawn per
// process; otherwise the identifier itself.
QelInt QelLogIsHashingEnabled(void);
void QelLogSetHashingEnabled(QelInt value);
QelString* QelLogHashString(const QelString* source, QelString* destination);

// Logs from the calling source position.
#define QEL_LOG(level, category, ...) QelLogPrintf((level), (category), __FILE_NAME__, __LINE__, __func__, __VA_ARGS__)
