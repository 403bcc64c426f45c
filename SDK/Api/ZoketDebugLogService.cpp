// The debug log service's server and its one request, "logRecords".
#include "Api/ZoketDebugLogService.h"

#include "Api/ZoketTransport.h"
#include "Json/QelJsonValue.h"
#include "Os/QelLog.h"

#include <strings.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr QelUint64 kDebugLogCapacity = 1000;
constexpr const char* kDebugLogLevelNames[] = {
    "QEL_LOGLEVEL_FATAL", "QEL_LOGLEVEL_ERROR",    "QEL_LOGLEVEL_WARNING", "QEL_LOGLEVEL_INFO",  "QEL_LOGLEVEL_DEBUG",
    "QEL_LOGLEVEL_SENT",  "QEL_LOGLEVEL_RECEIVED", "QEL_LOGLEVEL_ENTER",   "QEL_LOGLEVEL_LEAVE", "QEL_LOGLEVEL_INVALID",
};

// A decimal 64-bit number, or `absent` when the parameter is missing or
// not a number.
QelUint64 DebugLogNumber(const char* text, QelUint64 absent) {
  if (text == nullptr || *text < '0' || *text > '9') return absent;
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = strtoull(text, &end, 10);
  return errno != 0 || *end != '\0' ? absent : value;
}

bool DebugLogRecordJson(const QelLogHistoryRecord* record, QelJson* item, QelAllocator* allocator) {
  const QelInt level = record->level >= 0 && record->level < 9 ? record->level : 9;
  return QelJsonConstructObject(item, allocator) != nullptr && QelJsonObjectSetUint64(item, "index", record->index) &&
         QelJsonObjectSetUint64(item, "category", static_cast<QelUint>(record->category)) &&
         QelJsonObjectSetString(item, "categoryName", QelStringCStr(&record->categoryName)) &&
         QelJsonObjectSetUint64(item, "eventTime", static_cast<QelUint64>(record->time)) &&
         QelJsonObjectSetString(item, "file", QelStringCStr(&record->file)) &&
         QelJsonObjectSetString(item, "functionName", QelStringCStr(&record->function)) &&
         QelJsonObjectSetString(item, "level", kDebugLogLevelNames[level]) &&
         QelJsonObjectSetInt64(item, "line", record->line) &&
         QelJsonObjectSetString(item, "message", QelStringCStr(&record->message)) &&
         QelJsonObjectSetString(item, "threadName", QelStringCStr(&record->threadName)) &&
         QelJsonObjectSetUint64(item, "threadId", static_cast<QelUint64>(record->threadId));
}

// The reply object; false when memory runs out.
bool DebugLogReply(ZoketDebugLogService* service, const QelUri* uri, QelJson* reply, QelAllocator* allocator) {
  const QelUint64 index = DebugLogNumber(QelUriGetQueryParameterCStr(uri, "index"), 0);
  const char* maxText = QelUriGetQueryParameterCStr(uri, "maxRecords");
  const QelUint64 maxRecords = DebugLogNumber(maxText, ~QelUint64{0});
  const char* body = QelUriGetQueryParameterCStr(uri, "bodyFilter");
  const char* notInBody = QelUriGetQueryParameterCStr(uri, "notInBodyFilter");
  const char* levelCategory = QelUriGetQueryParameterCStr(uri, "levelCategoryFilter");
  QelVector_QelSharedPtr_QelLogHistoryRecord records;
  QelVector_QelSharedPtr_QelLogHistoryRecordConstructDefault(&records, allocator);
  const QelUint64 next =
      ZoketMemoryLoggerGetRecords(&service->memoryLogger, index, maxRecords, body, notInBody, levelCategory, &records);
  QelJson array;
  bool built = QelJsonConstructArray(&array, allocator) != nullptr;
  for (const QelSharedPtr_QelLogHistoryRecord* record = records.begin; built && record != records.end; ++record) {
    QelJson item;
    built = DebugLogRecordJson(record->object, &item, allocator) && QelJsonArrayAppend(&array, &item);
    QelJsonDestruct(&item);
  }
  QelVector_QelSharedPtr_QelLogHistoryRecordDestruct(&records);
  built = built && QelJsonConstructObject(reply, allocator) != nullptr;
  if (built) {
    built = QelJsonObjectSet(reply, "records", &array) &&
            QelJsonObjectSetInt64(reply, "index", static_cast<QelInt64>(index)) &&
            QelJsonObjectSetInt64(reply, "nextIndex", static_cast<QelInt64>(next)) &&
            (body == nullptr || QelJsonObjectSetString(reply, "bodyFilter", body)) &&
            (maxText == nullptr || QelJsonObjectSetString(reply, "maxRecords", maxText)) &&
            (notInBody == nullptr || QelJsonObjectSetString(reply, "notInBodyFilter", notInBody)) &&
            (levelCategory == nullptr || QelJsonObjectSetString(reply, "levelCategoryFilter", levelCategory));
    if (!built) QelJsonDestruct(reply);
  }
  QelJsonDestruct(&array);
  return built;
}

void DebugLogOnRequest(QelHttpServer*, QelHttpRequest* request, QelHttpResponse* response, void* userData) {
  ZoketDebugLogServiceHandleRequest(static_cast<ZoketDebugLogService*>(userData), request, response);
}

}  // namespace

QelBool ZoketDebugLogServiceIsCallbackName(const char* name) {
  if (name == nullptr || *name == '\0') return false;
  for (const char* c = name; *c != '\0'; ++c) {
    const bool allowed = (*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
                         *c == '_' || *c == '$' || *c == '.';
    if (!allowed) return false;
  }
  return true;
}

QelBool ZoketDebugLogServiceHandleRequest(ZoketDebugLogService* service, QelHttpRequest* request,
                                          QelHttpResponse* response) {
  const QelUri* uri = QelHttpRequestGetUri(request);
  if (QelUriGetPathSegmentCount(uri) == 0 || strcasecmp(QelUriGetPathSegmentCStr(uri, 0), "logRecords") != 0)
    return false;
  QelAllocator* allocator = service->allocator;
  // The callback is echoed into script the page runs: anything but a name is
  // refused rather than sent back.
  const char* callback = QelUriGetQueryParameterCStr(uri, "callback");
  if (callback != nullptr && !ZoketDebugLogServiceIsCallbackName(callback)) {
    QelHttpResponseSetStatusCode(response, 400);
    return true;
  }
  QelJson reply;
  if (!DebugLogReply(service, uri, &reply, allocator)) {
    QelHttpResponseSetStatusCode(response, 500);
    return true;
  }
  QelString json, body;
  QelStringConstructDefault(&json, allocator);
  QelStringConstructDefault(&body, allocator);
  bool built = QelJsonSerialize(&reply, &json);
  if (built && callback != nullptr)
    built = QelStringAssignCStr(&body, callback) != nullptr && QelStringAppendCStr(&body, "(") != nullptr &&
            QelStringAppend(&body, &json) != nullptr && QelStringAppendCStr(&body, ")") != nullptr;
  if (built) {
    QelHttpResponseSetStatusCode(response, 200);
    built = QelHttpResponseSetBody(response, callback != nullptr ? "text/javascript" : "application/json",
                                   callback != nullptr ? &body : &json) &&
            QelHttpResponseAddHeader(response, "Cache-Control", "no-cache");
  }
  if (!built) QelHttpResponseSetStatusCode(response, 500);
  QelStringDestruct(&json);
  QelStringDestruct(&body);
  QelJsonDestruct(&reply);
  return true;
}

ZoketDebugLogService* ZoketDebugLogServiceConstruct(ZoketDebugLogService* service, ZoketTransportImpl* transport,
                                                    QelUint16 port, QelAllocator* allocator) {
  service->allocator = allocator;
  service->server = static_cast<QelHttpServer*>(QelAllocatorAllocate(allocator, sizeof(QelHttpServer)));
  if (service->server == nullptr) return nullptr;
  QelTransport* tcp = QelTcpTransportGetBase(ZoketTransportGetBaseTransport(transport));
  QelTransportAddress local;
  // Loopback only: the records may name users and rooms.
  bool built = ZoketTransportBuildListenAddress(transport, &local, "127.0.0.1", port, false, nullptr) != nullptr;
  if (built) {
    built = QelHttpServerConstruct(service->server, tcp, &local, DebugLogOnRequest, service, allocator) != nullptr;
    QelTransportAddressDestruct(&local);
  }
  if (built && ZoketMemoryLoggerConstruct(&service->memoryLogger, kDebugLogCapacity, allocator) == nullptr) {
    QelHttpServerDestruct(service->server);
    built = false;
  }
  if (!built) {
    QelAllocatorDeallocate(allocator, service->server, sizeof(QelHttpServer));
    return nullptr;
  }
  return service;
}

void ZoketDebugLogServiceDestruct(ZoketDebugLogService* service) {
  // The server goes first: no request may read the records while they go.
  QelHttpServerDestruct(service->server);
  QelAllocatorDeallocate(service->allocator, service->server, sizeof(QelHttpServer));
  ZoketMemoryLoggerDestruct(&service->memoryLogger);
}

ZoketLogger* ZoketDebugLogServiceGetBase(ZoketDebugLogService* service) {
  return ZoketMemoryLoggerGetBase(&service->memoryLogger);
}
