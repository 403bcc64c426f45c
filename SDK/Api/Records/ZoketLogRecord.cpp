#include "Api/Records/ZoketLogRecord.h"

#include "Api/Records/Private/ZoketJsonForm.h"
#include "Os/QelElementTraits.h"
#include "Os/QelLog.h"
#include "Os/QelVectorDefine.h"

namespace {

constexpr const char* kLogLevels[] = {"ZOKET_LOGLEVEL_FATAL",    "ZOKET_LOGLEVEL_ERROR", "ZOKET_LOGLEVEL_WARNING",
                                      "ZOKET_LOGLEVEL_INFO",     "ZOKET_LOGLEVEL_DEBUG", "ZOKET_LOGLEVEL_SENT",
                                      "ZOKET_LOGLEVEL_RECEIVED", "ZOKET_LOGLEVEL_ENTER", "ZOKET_LOGLEVEL_LEAVE",
                                      "ZOKET_LOGLEVEL_INVALID"};

const char* LogRecordText(const char* text) { return text != nullptr ? text : ""; }

}  // namespace

ZoketLogRecord* ZoketLogRecordConstruct(ZoketLogRecord* record, const QelLogRecord* source) {
  record->level = static_cast<ZoketLogLevel>(source->level);
  record->categoryIndex = static_cast<QelUint>(source->category);
  record->categoryName = LogRecordText(QelLogCategoryGetName(source->category));
  record->file = LogRecordText(source->file);
  record->line = source->line;
  record->functionName = LogRecordText(source->function);
  record->message = LogRecordText(source->message);
  record->threadName = LogRecordText(source->threadName);
  record->threadId = source->threadId;
  record->eventTime = source->time;
  return record;
}

void ZoketLogRecordDestruct(ZoketLogRecord*) {}

const char* ZoketLogLevelGetName(ZoketLogLevel level) { return zoket::form::NameOf(kLogLevels, level); }

QelJson* ZoketLogRecordToJson(const ZoketLogRecord* record, QelJson* object) {
  QelJsonObjectSetUint64(object, "categoryName", record->categoryIndex);
  QelJsonObjectSetUint64(object, "eventTime", static_cast<QelUint64>(record->eventTime));
  QelJsonObjectSetString(object, "file", LogRecordText(record->file));
  QelJsonObjectSetString(object, "functionName", LogRecordText(record->functionName));
  zoket::form::WriteEnum(object, "level", kLogLevels, record->level);
  QelJsonObjectSetInt64(object, "line", record->line);
  QelJsonObjectSetString(object, "message", LogRecordText(record->message));
  QelJsonObjectSetString(object, "name", LogRecordText(record->categoryName));
  QelJsonObjectSetString(object, "threadName", LogRecordText(record->threadName));
  return object;
}

ZoketLogRecord* ZoketLogRecordFromJson(ZoketLogRecord* record, const QelJson* value) {
  *record = {ZOKET_LOGLEVEL_INVALID, 0, "", "", 0, "", "", "", {}, 0};
  if (!QelJsonIsObject(value)) return record;
  using namespace zoket::form;
  if (QelUint64 category; ReadUnsigned(value, "categoryName", &category))
    record->categoryIndex = static_cast<QelUint>(category);
  if (QelUint64 time; ReadUnsigned(value, "eventTime", &time)) record->eventTime = static_cast<QelTime>(time);
  ReadEnum(kLogLevels, value, "level", &record->level);
  if (QelInt64 line; ReadSigned(value, "line", &line)) record->line = static_cast<QelInt>(line);
  return record;
}

ZoketLoggerCategory* ZoketLoggerCategoryConstruct(ZoketLoggerCategory* category, QelAllocator* allocator) {
  category->name = "";
  category->description = "";
  QelVector_QelStringConstructDefault(&category->levels, allocator);
  return category;
}

ZoketLoggerCategory* ZoketLoggerCategoryConstructFromValues(ZoketLoggerCategory* category, const char* name,
                                                            const char* description,
                                                            const QelVector_QelString* levels) {
  if (QelVector_QelStringConstructCopy(&category->levels, levels) == nullptr) return nullptr;
  category->name = LogRecordText(name);
  category->description = LogRecordText(description);
  return category;
}

ZoketLoggerCategory* ZoketLoggerCategoryConstructCopy(ZoketLoggerCategory* category,
                                                      const ZoketLoggerCategory* source) {
  return ZoketLoggerCategoryConstructFromValues(category, source->name, source->description, &source->levels);
}

ZoketLoggerCategory* ZoketLoggerCategoryAssign(ZoketLoggerCategory* category, const ZoketLoggerCategory* source) {
  if (QelVector_QelStringAssign(&category->levels, &source->levels) == nullptr) return nullptr;
  category->name = source->name;
  category->description = source->description;
  return category;
}

void ZoketLoggerCategoryDestruct(ZoketLoggerCategory* category) { QelVector_QelStringDestruct(&category->levels); }

QEL_RECORD_ELEMENT(ZoketLoggerCategory)
QEL_VECTOR_DEFINE(ZoketLoggerCategory)
