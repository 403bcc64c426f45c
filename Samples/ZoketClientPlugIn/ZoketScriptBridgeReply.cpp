// The reply forms and the members that name objects and events.
#include "ZoketClientPlugIn/ZoketScriptBridge.h"

namespace {

// Writes {"result":result} or {"result":result,"data":data} into the reply.
// A reply object has two members set in this order, so "result" comes first.
void Reply(ZoketScriptBridge* bridge, const char* result, const QelJson* data, QelString* reply) {
  QelJson object;
  if (QelJsonConstructObject(&object, ZoketScriptBridgeGetAllocator(bridge)) == nullptr) return;
  if (QelJsonObjectSetString(&object, "result", result) &&
      (data == nullptr || QelJsonObjectSet(&object, "data", data))) {
    QelJsonSerialize(&object, reply);
  }
  QelJsonDestruct(&object);
}

}  // namespace

void ZoketScriptBridgeReplyOk(ZoketScriptBridge* bridge, const QelJson* data, QelString* reply) {
  Reply(bridge, "ok", data, reply);
}

void ZoketScriptBridgeReplyFail(ZoketScriptBridge* bridge, const QelJson* data, QelString* reply) {
  Reply(bridge, "fail", data, reply);
}

void ZoketScriptBridgeSetResultOk(const QelJson* data, QelJson* target) {
  if (QelJsonObjectSetString(target, "result", "ok") && data != nullptr) QelJsonObjectSet(target, "data", data);
}

void ZoketScriptBridgeAddObjectMember(ZoketScriptBridge* bridge, QelUint id, const char* typeName, QelJson* target) {
  ZoketScriptBridgeAddNamedObjectMember(bridge, id, typeName, typeName, target);
}

void ZoketScriptBridgeAddNamedObjectMember(ZoketScriptBridge* bridge, QelUint id, const char* typeName,
                                           const char* memberName, QelJson* target) {
  QelJson member;
  if (QelJsonConstructObject(&member, ZoketScriptBridgeGetAllocator(bridge)) == nullptr) return;
  if (ZoketScriptBridgeSetObjectId(id, &member) && ZoketScriptBridgeSetObjectType(typeName, &member)) {
    QelJsonObjectSet(target, memberName, &member);
  }
  QelJsonDestruct(&member);
}

QelBool ZoketScriptBridgeSetObjectId(QelUint id, QelJson* target) {
  return QelJsonObjectSetUint64(target, "objId", id);
}

QelBool ZoketScriptBridgeSetObjectType(const char* typeName, QelJson* target) {
  return QelJsonObjectSetString(target, "objType", typeName);
}

QelBool ZoketScriptBridgeSetCallback(const char* eventName, QelJson* target) {
  return QelJsonObjectSetString(target, "callback", eventName);
}
