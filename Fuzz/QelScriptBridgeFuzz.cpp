// The whole request path of a page: each line of the input is a request
// text, checked and parsed as the shells do (relative to
// "http://localhost/", within the request limits) and dispatched to the
// script bridge. A line "repeat N TEXT" sends TEXT repeated N times, so that
// short inputs reach requests of megabytes; a line "event TEXT" instead
// queues an event record whose callback name and text are TEXT, so that the
// polls write any bytes. A request over the byte limit must be refused
// before anything is allocated; one that parses must keep within the
// parameter limit and hold no NUL in its method name or parameter names.
// Every reply the bridge writes must be UTF-8 JSON that a strict reference
// parser accepts, and our own parser must read it back. One bridge serves
// every input; each input ends with a poll that empties its queue.
#include "Api/ZoketClient.h"
#include "Json/QelJson.h"
#include "Os/QelMallocAllocator.h"
#include "QelFuzzHeap.h"
#include "Utils/QelUri.h"
#include "ZoketClientPlugIn/ZoketScriptBridge.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeRequest.h"

#include <rapidjson/document.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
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

// The fuzz heap, counting the blocks asked for.
std::size_t allocations = 0;

QelAllocator* CountingHeap() {
  static QelAllocator heap{
      [](QelAllocator*, QelSizeT size) {
        ++allocations;
        return QelAllocatorAllocate(QelFuzzHeap(), size);
      },
      [](QelAllocator*, void* block, QelSizeT size) { QelAllocatorDeallocate(QelFuzzHeap(), block, size); },
      static_cast<QelSizeT>(-1), nullptr};
  return &heap;
}

bool HasNul(const QelString* text) { return std::memchr(QelStringCStr(text), '\0', text->length) != nullptr; }

void CheckParsed(const QelUri* request) {
  Check(QelUriGetPathSegmentCount(request) + QelUriGetQueryParameterCount(request) <=
        ZoketScriptBridgeGetRequestParameterLimit());
  const QelString* method = QelUriGetPathSegment(request, 1);
  Check(method == nullptr || !HasNul(method));
  for (QelSizeT i = 0; i < QelUriGetQueryParameterCount(request); ++i) {
    Check(!HasNul(&QelUriGetQueryParameter(request, i)->first));
  }
}

void Request(ZoketScriptBridge* bridge, const std::string& text) {
  QelUri request;
  allocations = 0;
  const bool parsed = ZoketScriptBridgeParseRequest(&request, text.data(), text.size(), CountingHeap());
  if (text.size() > ZoketScriptBridgeGetRequestByteLimit()) Check(!parsed && allocations == 0);
  if (!parsed) return;
  CheckParsed(&request);
  QelString reply;
  QelStringConstructDefault(&reply, QelFuzzHeap());
  ZoketScriptBridgeDispatch(bridge, &request, &reply);
  if (reply.length != 0) {
    rapidjson::Document strict;
    strict.Parse<rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseValidateEncodingFlag>(QelStringCStr(&reply),
                                                                                                reply.length);
    Check(!strict.HasParseError() && strict.IsObject() && strict.HasMember("result"));
    QelJson parsed;
    Check(QelJsonConstruct(&parsed, QelStringCStr(&reply), QelFuzzHeap()) != nullptr);
    QelJsonDestruct(&parsed);
  }
  QelStringDestruct(&reply);
  QelUriDestruct(&request);
}

// "repeat N TEXT": TEXT N times over, up to just past the byte limit.
std::string Repeated(const std::string& line) {
  char* rest = nullptr;
  const unsigned long long times = std::strtoull(line.c_str() + 7, &rest, 10);
  const std::string piece = *rest == ' ' ? line.substr(static_cast<std::size_t>(rest + 1 - line.c_str())) : "";
  if (piece.empty()) return "";
  const std::size_t most = ZoketScriptBridgeGetRequestByteLimit() / piece.size() + 2;
  const std::size_t count = times < most ? static_cast<std::size_t>(times) : most;
  std::string text;
  text.reserve(count * piece.size());
  for (std::size_t i = 0; i < count; ++i) text += piece;
  return text;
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
    // Texts reach the bridge with their length, NUL bytes and all.
    const std::string line = input.substr(start, end - start);
    if (line.rfind("event ", 0) == 0) {
      QueueEvent(bridge, line.substr(6).c_str());
    } else if (line.rfind("repeat ", 0) == 0) {
      Request(bridge, Repeated(line));
    } else {
      Request(bridge, line);
    }
    start = end + 1;
  }
  Request(bridge, "api/GetCallbacks");
  Check(ZoketScriptBridgeEventQueueSize(&bridge->object->events) == 0);
  return 0;
}
