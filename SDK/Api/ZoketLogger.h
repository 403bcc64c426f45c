// The API's log outputs, each a consumer of the framework's log wrapped in a
// small object: the console logger (standard error), the file logger
// (rotating files), the log listener sink (hands records to a callback) and
// the memory logger (the newest records, numbered, for the debug log
// service). Every output starts with the filter "warning", joins the log when
// it is made and leaves it before it goes; ZoketLogger is the base through
// which the endpoint's controls change their filters.
#pragma once

#include "Api/Records/ZoketLogRecord.h"
#include "Os/QelLogConsoleConsumer.h"
#include "Os/QelLogConsumer.h"
#include "Os/QelLogFileConsumer.h"
#include "Os/QelLogHistoryConsumer.h"

struct ZoketLogger {
  QelAllocator* allocator;
  QelLogConsumer* consumer;
};

// Wraps a consumer that exists already: the filter "warning", then added to
// the log. False (nothing added) when either is refused.
QelBool ZoketLoggerConstruct(ZoketLogger* logger, QelLogConsumer* consumer, QelAllocator* allocator);
// Removes the consumer from the log; the consumer stays its owner's.
void ZoketLoggerDestruct(ZoketLogger* logger);
// The consumer's filter text; a refused text keeps the previous filter.
QelBool ZoketLoggerSetFilter(ZoketLogger* logger, const char* filter);
// One level of one category on or off; false for an unknown level or category.
QelBool ZoketLoggerSetLevelAndCategory(ZoketLogger* logger, const char* level, const char* category, QelBool on);
// Appends every registered category with the names of the levels this
// output passes for it.
QelBool ZoketLoggerGetCategoryList(ZoketLogger* logger, QelVector_ZoketLoggerCategory* categories);

struct ZoketConsoleLogger {
  QelLogConsoleConsumer consumer;
  ZoketLogger base;
};

// Reads QEL_LOG_COLUMNS (column layout), QEL_LOG_COLORING (console colours)
// and, only without it, QEL_LOG_ANSICOLORING (ANSI colours) once.
ZoketConsoleLogger* ZoketConsoleLoggerConstruct(ZoketConsoleLogger* logger, QelAllocator* allocator);
void ZoketConsoleLoggerDestruct(ZoketConsoleLogger* logger);
ZoketLogger* ZoketConsoleLoggerGetBase(ZoketConsoleLogger* logger);

typedef QelBool (*ZoketLogListenerSinkCallback)(QelLogConsumer* consumer, const QelLogRecord* record);

struct ZoketLogListenerSink {
  QelLogConsumer consumer;
  ZoketLogger base;
};

ZoketLogListenerSink* ZoketLogListenerSinkConstruct(ZoketLogListenerSink* sink, ZoketLogListenerSinkCallback callback,
                                                    void* userData, QelAllocator* allocator);
void ZoketLogListenerSinkDestruct(ZoketLogListenerSink* sink);
ZoketLogger* ZoketLogListenerSinkGetBase(ZoketLogListenerSink* sink);

struct ZoketFileLogger {
  QelLogFileConsumer consumer;
  ZoketLogger base;
};

// Files of at most 20,000,000 bytes and 24 hours, five of them.
ZoketFileLogger* ZoketFileLoggerConstruct(ZoketFileLogger* logger, const char* fileName, QelAllocator* allocator);
void ZoketFileLoggerDestruct(ZoketFileLogger* logger);
ZoketLogger* ZoketFileLoggerGetBase(ZoketFileLogger* logger);
// Compression of the log files is not offered: false, and nothing written.
QelBool ZoketFileLoggerCompress(ZoketFileLogger* logger, const char* outputName);

struct ZoketMemoryLogger {
  QelLogHistoryConsumer consumer;
  ZoketLogger base;
};

ZoketMemoryLogger* ZoketMemoryLoggerConstruct(ZoketMemoryLogger* logger, QelUint64 capacity, QelAllocator* allocator);
void ZoketMemoryLoggerDestruct(ZoketMemoryLogger* logger);
ZoketLogger* ZoketMemoryLoggerGetBase(ZoketMemoryLogger* logger);
// Appends at most `maxCount` kept records from `first` on that pass the
// filters (null: none); returns the index to ask for next.
QelUint64 ZoketMemoryLoggerGetRecords(ZoketMemoryLogger* logger, QelUint64 first, QelUint64 maxCount,
                                      const char* bodyFilter, const char* notInBodyFilter,
                                      const char* levelCategoryFilter,
                                      QelVector_QelSharedPtr_QelLogHistoryRecord* records);
