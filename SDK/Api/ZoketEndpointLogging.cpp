// The endpoint's controls over its log outputs: the console logger and the
// log listener, which share one filter, and the file logger.
#include "Api/Private/ZoketEndpointImpl.h"
#include "Api/ZoketClient.h"
#include "Os/QelLog.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr char kEndpointLogFileName[] = "ZoketClient.log";

// The listener sink's record handler, on whichever thread logs.
QelBool EndpointOnLogRecord(QelLogConsumer* consumer, const QelLogRecord* record) {
  auto* self = static_cast<QelWeakPtr_ZoketEndpointImpl*>(consumer->userData);
  ZoketEndpoint endpoint;
  if (ZoketEndpointConstructFromWeakPtr(&endpoint, self) == nullptr) return true;
  ZoketEndpointImpl* impl = endpoint.object;
  if (impl->constructed && QelCallbackGuardEnter(&impl->logListenerGuard)) {
    if (impl->onLog != nullptr) {
      ZoketLogRecord entry;
      ZoketLogRecordConstruct(&entry, record);
      impl->onLog(&endpoint, &entry);
      ZoketLogRecordDestruct(&entry);
    }
    QelCallbackGuardLeave(&impl->logListenerGuard);
  }
  ZoketEndpointDestruct(&endpoint);
  return true;
}

bool EndpointFileLoggerReady(ZoketEndpointImpl* endpoint) {
  if (endpoint->fileLoggerEnabled) return true;
  QEL_LOG(QEL_LOGLEVEL_Error, ZoketClientGetLogCategory(), "Invalid File Logger");
  return false;
}

// The temporary folder: $TMPDIR, else the system's.
bool EndpointDefaultLogFile(char* path, QelSizeT size) {
  const char* folder = std::getenv("TMPDIR");
  if (folder == nullptr || *folder == '\0') folder = P_tmpdir;
  const int length = snprintf(path, size, "%s/%s", folder, kEndpointLogFileName);
  return length > 0 && static_cast<QelSizeT>(length) < size;
}

}  // namespace

QelBool ZoketEndpointSetConsoleLoggerFilter(ZoketEndpointImpl* endpoint, const char* filter) {
  if (filter == nullptr) return true;
  if (!ZoketLoggerSetFilter(&endpoint->consoleLogger.base, filter) ||
      (endpoint->logListenerSinkRegistered && !ZoketLoggerSetFilter(&endpoint->logListenerSink.base, filter))) {
    QEL_LOG(QEL_LOGLEVEL_Error, ZoketClientGetLogCategory(), "Invalid console log filter");
    return false;
  }
  return true;
}

QelBool ZoketEndpointSetConsoleLoggerLevelAndCategory(ZoketEndpointImpl* endpoint, const char* level,
                                                      const char* category, QelBool on) {
  const QelBool console = ZoketLoggerSetLevelAndCategory(&endpoint->consoleLogger.base, level, category, on);
  if (!endpoint->logListenerSinkRegistered) return console;
  return ZoketLoggerSetLevelAndCategory(&endpoint->logListenerSink.base, level, category, on);
}

QelBool ZoketEndpointGetConsoleLoggerCategoryList(ZoketEndpointImpl* endpoint,
                                                  QelVector_ZoketLoggerCategory* categories) {
  return ZoketLoggerGetCategoryList(&endpoint->consoleLogger.base, categories);
}

QelBool ZoketEndpointEnableFileLogger(ZoketEndpointImpl* endpoint, const char* fileName, const char* filter) {
  const QelInt category = ZoketClientGetLogCategory();
  if (endpoint->fileLoggerEnabled) {
    QEL_LOG(QEL_LOGLEVEL_Error, category, "File Logger already enabled");
    return false;
  }
  char path[PATH_MAX];
  if (fileName == nullptr || *fileName == '\0') {
    if (!EndpointDefaultLogFile(path, sizeof path)) return false;
    fileName = path;
  }
  QEL_LOG(QEL_LOGLEVEL_Info, category, "ZoketEndpointEnableFileLogger %s", fileName);
  if (ZoketFileLoggerConstruct(&endpoint->fileLogger, fileName, endpoint->allocator) == nullptr) return false;
  if (filter != nullptr && !ZoketLoggerSetFilter(&endpoint->fileLogger.base, filter))
    QEL_LOG(QEL_LOGLEVEL_Error, category, "Invalid file log filter");
  if (!ZoketLoggerSetLevelAndCategory(&endpoint->fileLogger.base, "info", "QelIce", true))
    QEL_LOG(QEL_LOGLEVEL_Error, category, "Failed to set mandatory log level and category");
  QEL_LOG(QEL_LOGLEVEL_Info, category, "ZoketEndpointEnableFileLogger file:%s", fileName);
  endpoint->fileLoggerEnabled = true;
  return true;
}

QelBool ZoketEndpointSetFileLoggerFilter(ZoketEndpointImpl* endpoint, const char* filter) {
  if (!EndpointFileLoggerReady(endpoint)) return false;
  if (filter == nullptr || ZoketLoggerSetFilter(&endpoint->fileLogger.base, filter)) return true;
  QEL_LOG(QEL_LOGLEVEL_Error, ZoketClientGetLogCategory(), "Invalid file log filter");
  return false;
}

QelBool ZoketEndpointSetFileLoggerLevelAndCategory(ZoketEndpointImpl* endpoint, const char* level, const char* category,
                                                   QelBool on) {
  if (!EndpointFileLoggerReady(endpoint)) return false;
  if (ZoketLoggerSetLevelAndCategory(&endpoint->fileLogger.base, level, category, on)) return true;
  QEL_LOG(QEL_LOGLEVEL_Error, ZoketClientGetLogCategory(), "Invalid Level and Category");
  return false;
}

QelBool ZoketEndpointGetFileLoggerCategoryList(ZoketEndpointImpl* endpoint, QelVector_ZoketLoggerCategory* categories) {
  if (!EndpointFileLoggerReady(endpoint)) return false;
  if (ZoketLoggerGetCategoryList(&endpoint->fileLogger.base, categories)) return true;
  QEL_LOG(QEL_LOGLEVEL_Error, ZoketClientGetLogCategory(), "Invalid Level and Category");
  return false;
}

QelBool ZoketEndpointCompressLogs(ZoketEndpointImpl* endpoint, const char* fileName,
                                  ZoketEndpointOnLogCompressionComplete onComplete) {
  if (!endpoint->fileLoggerEnabled) return false;
  const bool compressed = ZoketFileLoggerCompress(&endpoint->fileLogger, fileName);
  ZoketEndpoint self;
  if (onComplete != nullptr && ZoketEndpointConstructFromWeakPtr(&self, &endpoint->self) != nullptr) {
    onComplete(&self, fileName,
               compressed ? ZOKET_ENDPOINTLOGCOMPRESSIONRESULT_Success : ZOKET_ENDPOINTLOGCOMPRESSIONRESULT_MiscError);
    ZoketEndpointDestruct(&self);
  }
  return true;
}

QelBool ZoketEndpointRegisterLogEventListener(ZoketEndpointImpl* endpoint, ZoketEndpointOnLog onLog,
                                              const char* filter) {
  if (!endpoint->logListenerSinkRegistered) {
    if (ZoketLogListenerSinkConstruct(&endpoint->logListenerSink, EndpointOnLogRecord, &endpoint->self,
                                      endpoint->allocator) == nullptr)
      return false;
    endpoint->logListenerSinkRegistered = true;
  }
  if (filter != nullptr && !ZoketEndpointSetConsoleLoggerFilter(endpoint, filter)) {
    ZoketEndpointUnregisterLogEventListener(endpoint);
    return false;
  }
  QelCallbackGuardDisable(&endpoint->logListenerGuard);
  endpoint->onLog = onLog;
  QelCallbackGuardEnable(&endpoint->logListenerGuard);
  return true;
}

QelBool ZoketEndpointUnregisterLogEventListener(ZoketEndpointImpl* endpoint) {
  if (endpoint->logListenerSinkRegistered) {
    endpoint->logListenerSinkRegistered = false;
    ZoketLogListenerSinkDestruct(&endpoint->logListenerSink);
  }
  QelCallbackGuardDisable(&endpoint->logListenerGuard);
  endpoint->onLog = nullptr;
  QelCallbackGuardEnable(&endpoint->logListenerGuard);
  return true;
}
