// The endpoint's debug switch: the debug log service, and identifiers in
// clear in logs while it is on.
#include "Api/Private/ZoketEndpointImpl.h"
#include "Api/ZoketClient.h"
#include "Os/QelLog.h"

namespace {

void EndpointStopDebugService(ZoketEndpointImpl* endpoint) {
  if (!endpoint->debugServiceStarted) return;
  endpoint->debugServiceStarted = false;
  ZoketDebugLogServiceDestruct(&endpoint->debugLogService);
}

}  // namespace

QelBool ZoketEndpointEnableDebug(ZoketEndpointImpl* endpoint, QelUint16 port, const char* filter) {
  const QelInt category = ZoketClientGetLogCategory();
  if (!endpoint->debugServiceStarted) {
    ZoketTransport transport;
    if (ZoketClientGetTransport(&transport) == nullptr) return false;
    const bool started = ZoketDebugLogServiceConstruct(&endpoint->debugLogService, transport.object, port,
                                                       endpoint->allocator) != nullptr;
    ZoketTransportDestruct(&transport);
    if (!started) return false;
    endpoint->debugServiceStarted = true;
  }
  QEL_LOG(QEL_LOGLEVEL_Info, category, "ZoketEndpointEnableDebug port: %d filter: %s", port,
          filter != nullptr ? filter : "");
  ZoketLogger* logger = ZoketDebugLogServiceGetBase(&endpoint->debugLogService);
  if (filter != nullptr && !ZoketLoggerSetFilter(logger, filter) && !ZoketLoggerSetFilter(logger, "warning")) {
    QEL_LOG(QEL_LOGLEVEL_Error, category, "Invalid http log filter");
    EndpointStopDebugService(endpoint);
    return false;
  }
  if (endpoint->debugEnabled) return true;
  endpoint->debugEnabled = true;
  QelLogSetHashingEnabled(0);
  return true;
}

void ZoketEndpointDisableDebug(ZoketEndpointImpl* endpoint) {
  if (!endpoint->debugEnabled) return;
  endpoint->debugEnabled = false;
  QEL_LOG(QEL_LOGLEVEL_Info, ZoketClientGetLogCategory(), "ZoketEndpointDisableDebug");
  QelLogSetHashingEnabled(1);
  EndpointStopDebugService(endpoint);
}

QelBool ZoketEndpointSetDebugFilter(ZoketEndpointImpl* endpoint, const char* filter) {
  if (!endpoint->debugServiceStarted) return false;
  if (filter == nullptr || ZoketLoggerSetFilter(ZoketDebugLogServiceGetBase(&endpoint->debugLogService), filter))
    return true;
  QEL_LOG(QEL_LOGLEVEL_Error, ZoketClientGetLogCategory(), "Invalid debug log filter");
  return false;
}

QelBool ZoketEndpointIsDebugEnabled(ZoketEndpointImpl* endpoint) { return endpoint->debugEnabled; }
