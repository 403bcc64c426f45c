// Bounds and parse of the page's request text.
#include "ZoketClientPlugIn/ZoketScriptBridgeRequest.h"

#include "Os/QelString.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeLog.h"

#include <atomic>
#include <cstring>
#include <string_view>

namespace {

std::atomic<QelSizeT> byteLimit{ZOKET_SCRIPTBRIDGE_REQUEST_BYTE_LIMIT_DEFAULT};
std::atomic<QelSizeT> parameterLimit{ZOKET_SCRIPTBRIDGE_REQUEST_PARAMETER_LIMIT_DEFAULT};

constexpr const char kBase[] = "http://localhost/";

// The argument names under which methods take objects (the object ids).
constexpr std::string_view kObjectKeys[] = {
    "c",
    "cal",
    "calendar",
    "calendarMgr",
    "calMgr",
    "call",
    "camera",
    "cm",
    "d",
    "device",
    "e",
    "endpoint",
    "f",
    "feedback",
    "gateway",
    "localCamera",
    "localMicrophone",
    "localMonitor",
    "localRenderer",
    "localSpeaker",
    "localWindowShare",
    "m",
    "meeting",
    "microphone",
    "monitor",
    "obj",
    "other",
    "p",
    "participant",
    "r",
    "remoteCamera",
    "remoteMicrophone",
    "remoteRenderer",
    "remoteSpeaker",
    "remoteWindowShare",
    "renderer",
    "room",
    "s",
    "speaker",
    "u",
    "user",
    "w",
    "windowShare",
};

bool IsObjectKey(const QelString* name) {
  const std::string_view key(QelStringCStr(name), name->length);
  for (std::string_view objectKey : kObjectKeys) {
    if (key == objectKey) return true;
  }
  return false;
}

bool HasNul(const QelString* text) { return std::memchr(QelStringCStr(text), '\0', text->length) != nullptr; }

// The parameters the request splits into, as the address parser splits it:
// before any "#", the path's non-empty pieces between "/", ";" and "&", then
// after the first "?" the query's non-empty pieces between "&" and ";".
QelSizeT CountParameters(std::string_view text) {
  text = text.substr(0, text.find('#'));
  const std::size_t query = text.find('?');
  auto count = [](std::string_view part, std::string_view separators) {
    QelSizeT pieces = 0;
    bool inPiece = false;
    for (char c : part) {
      const bool separator = separators.find(c) != std::string_view::npos;
      if (!separator && !inPiece) ++pieces;
      inPiece = !separator;
    }
    return pieces;
  };
  if (query == std::string_view::npos) return count(text, "/;&");
  return count(text.substr(0, query), "/;&") + count(text.substr(query + 1), "&;");
}

QelBool Refuse(const char* reason, QelSizeT length) {
  QEL_LOG(QEL_LOGLEVEL_Warning, qel::bridge::LogCategory(), "Request of %zu bytes refused: %s", length, reason);
  return false;
}

// What the address's decoding may not produce: a method name, parameter
// name or object id holding a NUL.
const char* DecodedNul(const QelUri* request) {
  const QelString* method = QelUriGetPathSegment(request, 1);
  if (method != nullptr && HasNul(method)) return "NUL in the method name";
  for (QelSizeT i = 0; i < QelUriGetQueryParameterCount(request); ++i) {
    const QelPair_QelString__QelString* parameter = QelUriGetQueryParameter(request, i);
    if (HasNul(&parameter->first)) return "NUL in a parameter name";
    if (IsObjectKey(&parameter->first) && HasNul(&parameter->second)) return "NUL in an object parameter";
  }
  return nullptr;
}

}  // namespace

void ZoketScriptBridgeSetRequestLimits(QelSizeT bytes, QelSizeT parameters) {
  byteLimit.store(bytes != 0 ? bytes : ZOKET_SCRIPTBRIDGE_REQUEST_BYTE_LIMIT_DEFAULT, std::memory_order_relaxed);
  parameterLimit.store(parameters != 0 ? parameters : ZOKET_SCRIPTBRIDGE_REQUEST_PARAMETER_LIMIT_DEFAULT,
                       std::memory_order_relaxed);
}

QelSizeT ZoketScriptBridgeGetRequestByteLimit(void) { return byteLimit.load(std::memory_order_relaxed); }

QelSizeT ZoketScriptBridgeGetRequestParameterLimit(void) { return parameterLimit.load(std::memory_order_relaxed); }

QelBool ZoketScriptBridgeRequestLengthAcceptable(QelSizeT length) {
  return length <= ZoketScriptBridgeGetRequestByteLimit() || Refuse("longer than the limit", length);
}

QelBool ZoketScriptBridgeParseRequest(QelUri* request, const char* text, QelSizeT length, QelAllocator* allocator) {
  if (!ZoketScriptBridgeRequestLengthAcceptable(length)) return false;
  const std::string_view view(text, length);
  if (view.find('\0') != std::string_view::npos) return Refuse("NUL in the text", length);
  if (CountParameters(view) > ZoketScriptBridgeGetRequestParameterLimit()) {
    return Refuse("more parameters than the limit", length);
  }

  QelString address;
  if (QelStringConstructCStr(&address, kBase, allocator) == nullptr) return false;
  const bool parsed = QelStringAppendCStrLen(&address, text, length) != nullptr &&
                      QelUriConstructCStr(request, QelStringCStr(&address), allocator) != nullptr;
  QelStringDestruct(&address);
  if (!parsed) return false;
  if (const char* reason = DecodedNul(request)) {
    QelUriDestruct(request);
    return Refuse(reason, length);
  }
  return true;
}
