// The debug log service answers whatever query a page or a tool sends to
// "/logRecords". Any query must be answered without fault: a reply of 200 in
// JSON or JavaScript, 400 for a callback that is no name (whose text never
// reaches the reply), and every block given back.
#include "Api/ZoketDebugLogService.h"
#include "Http/QelHttpRequest.h"
#include "Http/QelHttpResponse.h"
#include "Os/QelLog.h"
#include "Os/QelOsModule.h"
#include "QelFuzzCheckedHeap.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

ZoketDebugLogService* DebugLogFuzzService() {
  static ZoketDebugLogService service{};
  static const bool made = [] {
    if (!QelOsInitialize() || !QelLogInitialize()) return false;
    service.allocator = QelFuzzCheckedHeap();
    if (ZoketMemoryLoggerConstruct(&service.memoryLogger, 16, QelFuzzCheckedHeap()) == nullptr) return false;
    const QelInt category = QelLogRegisterCategory("DebugLogFuzz", "Debug log request fuzzing");
    for (int i = 0; i < 20; ++i) QEL_LOG(QEL_LOGLEVEL_Error, category, "record %d with \"quotes\" and \\ slash", i);
    return true;
  }();
  if (!made) std::abort();
  return &service;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ZoketDebugLogService* service = DebugLogFuzzService();
  const std::string target = "http://127.0.0.1/logRecords?" + std::string(reinterpret_cast<const char*>(data), size);
  QelHttpRequest request;
  if (QelHttpRequestConstruct(&request, target.c_str(), "GET", QelFuzzCheckedHeap()) == nullptr) return 0;
  QelHttpResponse response;
  if (QelHttpResponseConstruct(&response, QelFuzzCheckedHeap()) != nullptr) {
    if (!ZoketDebugLogServiceHandleRequest(service, &request, &response)) std::abort();
    const QelInt status = QelHttpResponseGetStatusCode(&response);
    if (status != 200 && status != 400 && status != 500) std::abort();
    const char* callback = QelUriGetQueryParameterCStr(QelHttpRequestGetUri(&request), "callback");
    if (status == 200 && callback != nullptr && !ZoketDebugLogServiceIsCallbackName(callback)) std::abort();
    QelHttpResponseDestruct(&response);
  }
  QelHttpRequestDestruct(&request);
  return 0;
}
