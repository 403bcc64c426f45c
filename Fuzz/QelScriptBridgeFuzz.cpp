// The whole request path of a page: each line of the input is a request
// text, read as a URL relative to "http://localhost/" and dispatched to the
// script bridge; a line "event TEXT" instead queues an event record whose
// callback name and text are TEXT, so that the polls write any bytes. Every
// reply the bridge writes must be JSON that a strict reference parser
// accepts, and our own parser must read it back. One bridge serves every
// input; each input ends with a poll that empties its queue.
#include "Api/ZoketClient.h"
#include "Json/QelJson.h"
#include "Os/QelMallocAllocator.h"
#include "QelFuzzHeap.h"
#include "Utils/QelUri.h"
#include "ZoketClientPlugIn/ZoketScriptBridge.h"

#include <rapidjson/document.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void QueueEvent(ZoketScriptBridge* bridge, const std::string& text) {
  QelJson record;
  Check(QelJsonConstructObject(&record, QelFuzzHeap()) != nullptr);
  ZoketScriptBridgeSetCallback(text.c_str(), &record);
  QelJsonObjectSetString(&record, "text", text.c_str());
  ZoketScriptBridgeQueueEvent(bridge, &record);
  QelJsonDestruct(&record);
}

void Request(ZoketScriptBridge* bridge, const std::string& text) {
  QelUri request;
  if (QelUriConstructCStr(&request, ("http://localhost/" + text).c_str(), QelFuzzHeap()) == nullptr) return;
  QelString reply;
  QelStringConstructDefault(&reply, QelFuzzHeap());
  ZoketScriptBridgeDispatch(bridge, &request, &reply);
  if (reply.length != 0) {
    rapidjson::Document strict;
    strict.Parse<rapidjson::kParseNumbersAsStringsFlag>(QelStringCStr(&reply), reply.length);
    Check(!strict.HasParseError() && strict.IsObject() && strict.HasMember("result"));
    QelJson parsed;
    Check(QelJsonConstruct(&parsed, QelStringCStr(&reply), QelFuzzHeap()) != nullptr);
    QelJsonDestruct(&parsed);
  }
  QelStringDestruct(&reply);
  QelUriDestruct(&request);
}

ZoketScriptBridge* Bridge() {
  static ZoketScriptBridge bridge;
  static const bool made = ZoketClientInitialize() && ZoketScriptBridgeConstruct(&bridge, QelFuzzHeap()) != nullptr;
  Check(made);
  return &bridge;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  ZoketScriptBridge* bridge = Bridge();
  const std::string input(reinterpret_cast<const char*>(data), size);
  for (std::size_t start = 0; start <= input.size();) {
    std::size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    // Texts reach the bridge NUL-terminated.
    const std::string line = input.substr(start, end - start).c_str();
    if (line.rfind("event ", 0) == 0) {
      QueueEvent(bridge, line.substr(6));
    } else {
      Request(bridge, line);
    }
    start = end + 1;
  }
  Request(bridge, "api/GetCallbacks");
  Check(ZoketScriptBridgeEventQueueSize(&bridge->object->events) == 0);
  return 0;
}
