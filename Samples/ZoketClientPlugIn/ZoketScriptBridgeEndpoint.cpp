// The endpoint family of the script bridge: construction and release, the
// logging and debugging controls, identity, and the two log events.
#include "Api/ZoketEndpoint.h"
#include "Os/QelCStr.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeArguments.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeEvents.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeMethods.h"

namespace {

ZoketEndpointImpl* BridgeEndpoint(ZoketScriptBridge* bridge, const QelUri* request) {
  const auto* endpoint = static_cast<const ZoketEndpoint*>(
      ZoketScriptBridgeArgumentHandle(bridge, request, "e", ZOKET_SCRIPTBRIDGEOBJECTTYPE_Endpoint));
  return endpoint != nullptr ? endpoint->object : nullptr;
}

// A text argument that may be absent: null then, the text otherwise.
const char* BridgeOptionalText(const QelUri* request, const char* name) {
  return QelUriGetQueryParameterCStr(request, name);
}

// The skeleton of a method with a "retValue": the subject must resolve, then
// `call` gives the value.
template <class Call>
QelBool BridgeEndpointBool(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply, Call call) {
  ZoketEndpointImpl* endpoint = BridgeEndpoint(bridge, request);
  if (endpoint == nullptr) return qel::bridge::ReplyUnresolvedSubjectValue(bridge, request, reply);
  return qel::bridge::ReplyBool(bridge, call(endpoint), reply);
}

// The same for a method without a value.
template <class Call>
QelBool BridgeEndpointVoid(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply, Call call) {
  ZoketEndpointImpl* endpoint = BridgeEndpoint(bridge, request);
  if (endpoint == nullptr) return qel::bridge::ReplyUnresolvedSubject(bridge, request, reply);
  call(endpoint);
  ZoketScriptBridgeReplyOk(bridge, nullptr, reply);
  return true;
}

// "levelName", "categoryName" and "on" for one of the loggers.
QelBool BridgeEndpointLevelAndCategory(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply,
                                       QelBool (*set)(ZoketEndpointImpl*, const char*, const char*, QelBool)) {
  return BridgeEndpointBool(bridge, request, reply, [&](ZoketEndpointImpl* e) {
    return set(e, ZoketScriptBridgeArgumentString(request, "levelName"),
               ZoketScriptBridgeArgumentString(request, "categoryName"), ZoketScriptBridgeArgumentBool(request, "on"));
  });
}

QelBool BridgeEndpointRelease(ZoketScriptBridge* bridge, const QelUri* request, const char* key, QelString* reply) {
  ZoketScriptBridgeObjectTableRelease(bridge, ZoketScriptBridgeArgumentUint(request, key),
                                      ZOKET_SCRIPTBRIDGEOBJECTTYPE_Endpoint);
  ZoketScriptBridgeReplyOk(bridge, nullptr, reply);
  return true;
}

// The log record of "ZoketEndpointOnLog".
QelBool BridgeLogRecordMember(QelJson* record, QelVoidPtr context) {
  QelJson form;
  if (QelJsonConstructObject(&form, QelJsonGetAllocator(record)) == nullptr) return false;
  ZoketLogRecordToJson(static_cast<const ZoketLogRecord*>(context), &form);
  const QelBool set = QelJsonObjectSet(record, "ZoketLogRecord", &form);
  QelJsonDestruct(&form);
  return set;
}

void BridgeOnLog(const ZoketEndpoint* endpoint, const ZoketLogRecord* record) {
  const ZoketScriptBridgeEventObject objects[] = {{endpoint, ZOKET_SCRIPTBRIDGEOBJECTTYPE_Endpoint}};
  ZoketScriptBridgeProduceEvent(ZoketEndpointGetUserData(endpoint->object), "ZoketEndpointOnLog", objects, 1,
                                BridgeLogRecordMember, const_cast<ZoketLogRecord*>(record));
}

struct BridgeCompression {
  const char* fileName;
  ZoketEndpointLogCompressionResult result;
};

QelBool BridgeCompressionMembers(QelJson* record, QelVoidPtr context) {
  const auto* compression = static_cast<const BridgeCompression*>(context);
  if (!QelJsonObjectSetString(record, "compressedFileName", compression->fileName)) return false;
  switch (compression->result) {
    case ZOKET_ENDPOINTLOGCOMPRESSIONRESULT_Success:
      return QelJsonObjectSetString(record, "result", "ZOKET_ENDPOINTLOGCOMPRESSIONRESULT_Success");
    case ZOKET_ENDPOINTLOGCOMPRESSIONRESULT_MiscError:
      return QelJsonObjectSetString(record, "result", "ZOKET_ENDPOINTLOGCOMPRESSIONRESULT_MiscError");
    default: return true;
  }
}

void BridgeOnLogCompressionComplete(const ZoketEndpoint* endpoint, const char* fileName,
                                    ZoketEndpointLogCompressionResult result) {
  const ZoketScriptBridgeEventObject objects[] = {{endpoint, ZOKET_SCRIPTBRIDGEOBJECTTYPE_Endpoint}};
  BridgeCompression compression{fileName != nullptr ? fileName : "", result};
  ZoketScriptBridgeProduceEvent(ZoketEndpointGetUserData(endpoint->object), "ZoketEndpointOnLogCompressionComplete",
                                objects, 1, BridgeCompressionMembers, &compression);
}

}  // namespace

const ZoketScriptBridgeObjectTypeOps ZoketScriptBridgeEndpointOps =
    qel::bridge::ObjectTypeOps<ZoketEndpoint, ZoketEndpointSetUserData>();

namespace qel::bridge {

QelBool EndpointConstruct(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  const char* viewId = ZoketScriptBridgeArgumentString(request, "viewId");
  const char* style = ZoketScriptBridgeArgumentString(request, "viewStyle");
  const ZoketLocalRendererViewStyle viewStyle = QelCStrCompareNoCase(style, "ZOKET_LOCALRENDERERVIEWSTYLE_Tiles") == 0
                                                    ? ZOKET_LOCALRENDERERVIEWSTYLE_Tiles
                                                    : ZOKET_LOCALRENDERERVIEWSTYLE_Default;
  ZoketEndpoint endpoint;
  if (ZoketEndpointConstruct(&endpoint, *viewId != '\0' ? viewId : nullptr, viewStyle,
                             ZoketScriptBridgeArgumentUint(request, "remoteParticipants"),
                             BridgeOptionalText(request, "consoleLogFilter"),
                             BridgeOptionalText(request, "fileLogFilter"), BridgeOptionalText(request, "fileLogName"),
                             ZoketScriptBridgeGetAllocator(bridge)) == nullptr)
    return ReplyUnresolvedSubject(bridge, request, reply);
  ZoketEndpointSetUserData(endpoint.object, ZoketScriptBridgeGetUserData(bridge));
  const QelUint id = ZoketScriptBridgeObjectIdGet(&endpoint);
  const bool held =
      id != 0 && ZoketScriptBridgeObjectTableAdd(bridge, id, &endpoint, ZOKET_SCRIPTBRIDGEOBJECTTYPE_Endpoint);
  if (!held) ZoketEndpointSetUserData(endpoint.object, nullptr);
  ZoketEndpointDestruct(&endpoint);
  if (!held) return ReplyUnresolvedSubject(bridge, request, reply);
  QelJson data;
  if (QelJsonConstructObject(&data, ZoketScriptBridgeGetAllocator(bridge)) == nullptr) return false;
  ZoketScriptBridgeAddObjectMember(bridge, id, "ZoketEndpoint", &data);
  ZoketScriptBridgeReplyOk(bridge, &data, reply);
  QelJsonDestruct(&data);
  return true;
}

QelBool EndpointDestruct(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeEndpointRelease(bridge, request, "obj", reply);
}

QelBool EndpointAcknowledge(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeEndpointRelease(bridge, request, "e", reply);
}

QelBool EndpointDisable(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeEndpointVoid(bridge, request, reply, ZoketEndpointDisable);
}

QelBool EndpointGetId(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  ZoketEndpointImpl* endpoint = BridgeEndpoint(bridge, request);
  if (endpoint == nullptr) return ReplyUnresolvedSubjectValue(bridge, request, reply);
  return ReplyText(bridge, ZoketEndpointGetId(endpoint), reply);
}

QelBool EndpointGetApplicationTag(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  ZoketEndpointImpl* endpoint = BridgeEndpoint(bridge, request);
  if (endpoint == nullptr) return ReplyUnresolvedSubjectValue(bridge, request, reply);
  return ReplyText(bridge, ZoketEndpointGetApplicationTag(endpoint), reply);
}

QelBool EndpointSetApplicationTag(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeEndpointBool(bridge, request, reply, [&](ZoketEndpointImpl* e) {
    return ZoketEndpointSetApplicationTag(e, ZoketScriptBridgeArgumentString(request, "applicationTag"));
  });
}

QelBool EndpointEnableDebug(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeEndpointBool(bridge, request, reply, [&](ZoketEndpointImpl* e) {
    return ZoketEndpointEnableDebug(e, static_cast<QelUint16>(ZoketScriptBridgeArgumentUint(request, "port")),
                                    BridgeOptionalText(request, "logFilter"));
  });
}

QelBool EndpointDisableDebug(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeEndpointVoid(bridge, request, reply, ZoketEndpointDisableDebug);
}

QelBool EndpointIsDebugEnabled(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeEndpointBool(bridge, request, reply, ZoketEndpointIsDebugEnabled);
}

QelBool EndpointSetDebugFilter(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeEndpointBool(bridge, request, reply, [&](ZoketEndpointImpl* e) {
    return ZoketEndpointSetDebugFilter(e, BridgeOptionalText(request, "debugLogFilter"));
  });
}

QelBool EndpointEnableFileLogger(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeEndpointBool(bridge, request, reply, [&](ZoketEndpointImpl* e) {
    return ZoketEndpointEnableFileLogger(e, BridgeOptionalText(request, "fileLogName"),
                                         BridgeOptionalText(request, "fileLogFilter"));
  });
}

QelBool EndpointSetFileLoggerFilter(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeEndpointBool(bridge, request, reply, [&](ZoketEndpointImpl* e) {
    return ZoketEndpointSetFileLoggerFilter(e, BridgeOptionalText(request, "fileLogFilter"));
  });
}

QelBool EndpointSetFileLoggerLevelAndCategory(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeEndpointLevelAndCategory(bridge, request, reply, ZoketEndpointSetFileLoggerLevelAndCategory);
}

QelBool EndpointSetConsoleLoggerFilter(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeEndpointBool(bridge, request, reply, [&](ZoketEndpointImpl* e) {
    return ZoketEndpointSetConsoleLoggerFilter(e, BridgeOptionalText(request, "consoleLogFilter"));
  });
}

QelBool EndpointSetConsoleLoggerLevelAndCategory(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeEndpointLevelAndCategory(bridge, request, reply, ZoketEndpointSetConsoleLoggerLevelAndCategory);
}

QelBool EndpointCompressLogs(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeEndpointBool(bridge, request, reply, [&](ZoketEndpointImpl* e) {
    return ZoketEndpointCompressLogs(e, ZoketScriptBridgeArgumentString(request, "compressedFileName"),
                                     BridgeOnLogCompressionComplete);
  });
}

QelBool EndpointRegisterLogEventListener(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeEndpointBool(bridge, request, reply, [&](ZoketEndpointImpl* e) {
    return ZoketEndpointRegisterLogEventListener(e, BridgeOnLog, BridgeOptionalText(request, "filter"));
  });
}

QelBool EndpointUnregisterLogEventListener(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeEndpointBool(bridge, request, reply, ZoketEndpointUnregisterLogEventListener);
}

}  // namespace qel::bridge

namespace qel::bridge {

// The page's view id is an element's id: text that the API only ever looks
// up, never a window.
QelBool EndpointCreateRendererFromViewId(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeEndpointBool(bridge, request, reply, [&](ZoketEndpointImpl* e) {
    const char* viewId = ZoketScriptBridgeArgumentString(request, "viewId");
    return ZoketEndpointCreateRendererFromViewId(
        e, *viewId != '\0' ? viewId : nullptr, ZoketScriptBridgeArgumentInt(request, "x"),
        ZoketScriptBridgeArgumentInt(request, "y"), ZoketScriptBridgeArgumentUint(request, "width"),
        ZoketScriptBridgeArgumentUint(request, "height"));
  });
}

}  // namespace qel::bridge
