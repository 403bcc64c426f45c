// The log outputs of the API and their common filter controls.
#include "Api/ZoketLogger.h"

#include "Os/QelBitSet.h"
#include "Os/QelLog.h"

#include <cstdlib>

namespace {

constexpr QelInt64 kFileLoggerSizeLimit = 20000000;
constexpr QelInt64 kFileLoggerHours = 24;
constexpr QelUint kFileLoggerFiles = 5;
constexpr QelInt kLoggerLevelCount = 9;  // FATAL to LEAVE

}  // namespace

QelBool ZoketLoggerConstruct(ZoketLogger* logger, QelLogConsumer* consumer, QelAllocator* allocator) {
  logger->allocator = allocator;
  logger->consumer = consumer;
  return QelLogConsumerConfigure(consumer, "warning", false) && QelLogAddConsumer(consumer);
}

void ZoketLoggerDestruct(ZoketLogger* logger) { QelLogRemoveConsumer(logger->consumer); }

QelBool ZoketLoggerSetFilter(ZoketLogger* logger, const char* filter) {
  return filter != nullptr && QelLogConsumerConfigure(logger->consumer, filter, false);
}

QelBool ZoketLoggerSetLevelAndCategory(ZoketLogger* logger, const char* level, const char* category, QelBool on) {
  if (level == nullptr || category == nullptr) return false;
  const QelLogLevel levelIndex = QelLogLevelFromName(level);
  const QelInt categoryIndex = QelLogCategoryFind(category);
  if (levelIndex < 0 || levelIndex >= kLoggerLevelCount || categoryIndex < 0) return false;
  return QelLogConsumerSetEnabled(logger->consumer, levelIndex, categoryIndex, on);
}

QelBool ZoketLoggerGetCategoryList(ZoketLogger* logger, QelVector_ZoketLoggerCategory* categories) {
  const QelInt count = QelLogCategoryGetCount();
  for (QelInt category = 0; category < count; ++category) {
    if (QelLogCategoryIsRegistered(category) < 0) continue;
    QelVector_QelString levels;
    QelVector_QelStringConstructDefault(&levels, logger->allocator);
    bool built = true;
    for (QelInt level = 0; level < kLoggerLevelCount && built; ++level) {
      if (!QelLogConsumerIsEnabled(logger->consumer, level, category)) continue;
      QelString name;
      built = QelStringConstructCStr(&name, QelLogLevelGetName(static_cast<QelLogLevel>(level)), logger->allocator) !=
              nullptr;
      if (built) {
        built = QelVector_QelStringPushBack(&levels, &name);
        QelStringDestruct(&name);
      }
    }
    ZoketLoggerCategory entry;
    built = built && ZoketLoggerCategoryConstructFromValues(&entry, QelLogCategoryGetName(category),
                                                            QelLogCategoryGetDescription(category), &levels) != nullptr;
    QelVector_QelStringDestruct(&levels);
    if (!built) return false;
    built = QelVector_ZoketLoggerCategoryPushBack(categories, &entry);
    ZoketLoggerCategoryDestruct(&entry);
    if (!built) return false;
  }
  return true;
}

ZoketConsoleLogger* ZoketConsoleLoggerConstruct(ZoketConsoleLogger* logger, QelAllocator* allocator) {
  if (QelLogConsoleConsumerConstruct(&logger->consumer, allocator) == nullptr) return nullptr;
  if (std::getenv("QEL_LOG_COLUMNS") != nullptr) QelLogConsoleConsumerSetColumns(&logger->consumer, true);
  if (std::getenv("QEL_LOG_COLORING") != nullptr)
    QelLogConsoleConsumerSetConsoleColoring(&logger->consumer, true);
  else if (std::getenv("QEL_LOG_ANSICOLORING") != nullptr)
    QelLogConsoleConsumerSetAnsiColoring(&logger->consumer, true);
  if (!ZoketLoggerConstruct(&logger->base, QelLogConsoleConsumerGetBase(&logger->consumer), allocator)) {
    QelLogConsoleConsumerDestruct(&logger->consumer);
    return nullptr;
  }
  return logger;
}

void ZoketConsoleLoggerDestruct(ZoketConsoleLogger* logger) {
  ZoketLoggerDestruct(&logger->base);
  QelLogConsoleConsumerDestruct(&logger->consumer);
}

ZoketLogger* ZoketConsoleLoggerGetBase(ZoketConsoleLogger* logger) { return &logger->base; }

ZoketLogListenerSink* ZoketLogListenerSinkConstruct(ZoketLogListenerSink* sink, ZoketLogListenerSinkCallback callback,
                                                    void* userData, QelAllocator* allocator) {
  if (QelLogConsumerConstruct(&sink->consumer, callback, userData, allocator) == nullptr) return nullptr;
  if (!ZoketLoggerConstruct(&sink->base, &sink->consumer, allocator)) {
    QelLogConsumerDestruct(&sink->consumer);
    return nullptr;
  }
  return sink;
}

void ZoketLogListenerSinkDestruct(ZoketLogListenerSink* sink) {
  ZoketLoggerDestruct(&sink->base);
  QelLogConsumerDestruct(&sink->consumer);
}

ZoketLogger* ZoketLogListenerSinkGetBase(ZoketLogListenerSink* sink) { return &sink->base; }

ZoketFileLogger* ZoketFileLoggerConstruct(ZoketFileLogger* logger, const char* fileName, QelAllocator* allocator) {
  if (fileName == nullptr || QelLogFileConsumerConstructLimited(&logger->consumer, fileName, kFileLoggerSizeLimit,
                                                                QelTimeFromSeconds(kFileLoggerHours * 3600),
                                                                kFileLoggerFiles, allocator) == nullptr)
    return nullptr;
  if (!ZoketLoggerConstruct(&logger->base, QelLogFileConsumerGetBase(&logger->consumer), allocator)) {
    QelLogFileConsumerDestruct(&logger->consumer);
    return nullptr;
  }
  return logger;
}

void ZoketFileLoggerDestruct(ZoketFileLogger* logger) {
  ZoketLoggerDestruct(&logger->base);
  QelLogFileConsumerDestruct(&logger->consumer);
}

ZoketLogger* ZoketFileLoggerGetBase(ZoketFileLogger* logger) { return &logger->base; }

QelBool ZoketFileLoggerCompress(ZoketFileLogger*, const char*) { return false; }

ZoketMemoryLogger* ZoketMemoryLoggerConstruct(ZoketMemoryLogger* logger, QelUint64 capacity, QelAllocator* allocator) {
  if (QelLogHistoryConsumerConstruct(&logger->consumer, capacity, allocator) == nullptr) return nullptr;
  if (!ZoketLoggerConstruct(&logger->base, QelLogHistoryConsumerGetBase(&logger->consumer), allocator)) {
    QelLogHistoryConsumerDestruct(&logger->consumer);
    return nullptr;
  }
  return logger;
}

void ZoketMemoryLoggerDestruct(ZoketMemoryLogger* logger) {
  ZoketLoggerDestruct(&logger->base);
  QelLogHistoryConsumerDestruct(&logger->consumer);
}

ZoketLogger* ZoketMemoryLoggerGetBase(ZoketMemoryLogger* logger) { return &logger->base; }

QelUint64 ZoketMemoryLoggerGetRecords(ZoketMemoryLogger* logger, QelUint64 first, QelUint64 maxCount,
                                      const char* bodyFilter, const char* notInBodyFilter,
                                      const char* levelCategoryFilter,
                                      QelVector_QelSharedPtr_QelLogHistoryRecord* records) {
  return QelLogHistoryConsumerGetRecords(&logger->consumer, first, maxCount, bodyFilter, notInBodyFilter,
                                         levelCategoryFilter, records);
}
