// The handlers that need no client API object: the version, the generic
// answers of families whose objects cannot exist yet, and the device and
// gateway releases.
#include "Api/ZoketClient.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeArguments.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeMethods.h"

namespace {

// Replies "fail" with {"retValue":null} as data.
void ReplyFailWithNullValue(ZoketScriptBridge* bridge, QelString* reply) {
  QelJson data;
  if (QelJsonConstructObject(&data, ZoketScriptBridgeGetAllocator(bridge)) == nullptr) return;
  if (QelJsonObjectSetNull(&data, "retValue")) ZoketScriptBridgeReplyFail(bridge, &data, reply);
  QelJsonDestruct(&data);
}

QelBool Release(ZoketScriptBridge* bridge, const QelUri* request, const char* key, ZoketScriptBridgeObjectType type,
                QelString* reply) {
  ZoketScriptBridgeObjectTableRelease(bridge, ZoketScriptBridgeArgumentUint(request, key), type);
  ZoketScriptBridgeReplyOk(bridge, nullptr, reply);
  return true;
}

}  // namespace

namespace qel::bridge {

QelBool ReplyValue(ZoketScriptBridge* bridge, QelBool ok, const QelJson* value, QelString* reply) {
  QelJson data;
  if (QelJsonConstructObject(&data, ZoketScriptBridgeGetAllocator(bridge)) == nullptr) return false;
  const bool set =
      value != nullptr ? QelJsonObjectSet(&data, "retValue", value) : QelJsonObjectSetNull(&data, "retValue");
  if (set) ok ? ZoketScriptBridgeReplyOk(bridge, &data, reply) : ZoketScriptBridgeReplyFail(bridge, &data, reply);
  QelJsonDestruct(&data);
  return set && ok;
}

QelBool ReplyName(ZoketScriptBridge* bridge, const QelUri* request, const char* name, QelString* reply) {
  if (name == nullptr) return ReplyEmptyData(bridge, request, reply);
  QelJson data;
  if (QelJsonConstructObject(&data, ZoketScriptBridgeGetAllocator(bridge)) == nullptr) return false;
  const QelBool set = QelJsonObjectSetString(&data, "retValue", name);
  if (set) ZoketScriptBridgeReplyOk(bridge, &data, reply);
  QelJsonDestruct(&data);
  return set;
}

QelBool ReplyBool(ZoketScriptBridge* bridge, QelBool value, QelString* reply) {
  QelJson flag;
  const bool made = (value ? QelJsonConstructTrue(&flag, ZoketScriptBridgeGetAllocator(bridge))
                           : QelJsonConstructFalse(&flag, ZoketScriptBridgeGetAllocator(bridge))) != nullptr;
  const QelBool replied = made && ReplyValue(bridge, true, &flag, reply);
  if (made) QelJsonDestruct(&flag);
  return replied;
}

QelBool ReplyText(ZoketScriptBridge* bridge, const QelString* text, QelString* reply) {
  if (text == nullptr) return ReplyValue(bridge, false, nullptr, reply);
  QelJson value;
  const bool made = QelJsonConstructString(&value, text, ZoketScriptBridgeGetAllocator(bridge)) != nullptr;
  const QelBool replied = made && ReplyValue(bridge, true, &value, reply);
  if (made) QelJsonDestruct(&value);
  return replied;
}

QelBool ReplyObject(ZoketScriptBridge* bridge, QelUint id, const char* typeName, QelString* reply) {
  QelJson data;
  if (QelJsonConstructObject(&data, ZoketScriptBridgeGetAllocator(bridge)) == nullptr) return false;
  ZoketScriptBridgeAddNamedObjectMember(bridge, id, typeName, "retValue", &data);
  ZoketScriptBridgeReplyOk(bridge, &data, reply);
  QelJsonDestruct(&data);
  return true;
}

QelBool ReplyVersion(ZoketScriptBridge* bridge, const QelUri*, QelString* reply) {
  QelJson data;
  if (QelJsonConstructObject(&data, ZoketScriptBridgeGetAllocator(bridge)) == nullptr) return false;
  const QelString* version = ZoketClientGetVersionString();
  const bool set = QelJsonObjectSetString(&data, "version", version != nullptr ? QelStringCStr(version) : "");
  if (set) ZoketScriptBridgeReplyOk(bridge, &data, reply);
  QelJsonDestruct(&data);
  return set;
}

QelBool ReplyUnresolvedSubject(ZoketScriptBridge* bridge, const QelUri*, QelString* reply) {
  ZoketScriptBridgeReplyFail(bridge, nullptr, reply);
  return false;
}

QelBool ReplyUnresolvedSubjectValue(ZoketScriptBridge* bridge, const QelUri*, QelString* reply) {
  ReplyFailWithNullValue(bridge, reply);
  return false;
}

QelBool ReplyNothingReleased(ZoketScriptBridge* bridge, const QelUri*, QelString* reply) {
  ZoketScriptBridgeReplyOk(bridge, nullptr, reply);
  return true;
}

QelBool ReplyEmptyData(ZoketScriptBridge* bridge, const QelUri*, QelString* reply) {
  QelJson data;
  if (QelJsonConstructObject(&data, ZoketScriptBridgeGetAllocator(bridge)) == nullptr) return false;
  ZoketScriptBridgeReplyOk(bridge, &data, reply);
  QelJsonDestruct(&data);
  return true;
}

QelBool ReleaseDevice(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return Release(bridge, request, "device", ZOKET_SCRIPTBRIDGEOBJECTTYPE_Device, reply);
}

QelBool ReleaseGateway(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return Release(bridge, request, "gateway", ZOKET_SCRIPTBRIDGEOBJECTTYPE_Gateway, reply);
}

QelBool LocalRendererDestruct(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return Release(bridge, request, "obj", ZOKET_SCRIPTBRIDGEOBJECTTYPE_LocalRenderer, reply);
}

}  // namespace qel::bridge
