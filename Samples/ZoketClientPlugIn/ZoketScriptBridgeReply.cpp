// The reply forms and the members that name objects and events.
#include "ZoketClientPlugIn/ZoketScriptBridge.h"

namespace {

constexpr QelSizeT kScriptBridgeReplyRoom = 120;

// Writes {"result":"<result>"} or {"result":"<result>","data":data} after
// the reply's text, or nothing when the reply cannot grow. The text is what
// an object with these two members set in this order writes ("result" comes
// first by the placement rules), written straight out rather than through a
// copy of the data.
void Reply(const char* result, const QelJson* data, QelString* reply,
           const ZoketScriptBridgeTextMember* members = nullptr, QelSizeT count = 0) {
  const QelSizeT start = reply->length;
  // Most replies fit this room; one allocation instead of a few growths.
  // Without it the appends below grow the reply as they need.
  if (reply->capacity - start < kScriptBridgeReplyRoom) QelStringReserve(reply, start + kScriptBridgeReplyRoom);
  const bool written =
      QelStringAppendCStr(reply, "{\"result\":\"") != nullptr && QelStringAppendCStr(reply, result) != nullptr &&
      (data == nullptr ||
       (QelStringAppendCStr(reply, "\",\"data\":") != nullptr &&
        (count != 0 ? ZoketScriptBridgeWriteObject(data, members, count, reply) : QelJsonSerialize(data, reply)))) &&
      QelStringAppendCStr(reply, data == nullptr ? "\"}" : "}") != nullptr;
  if (!written) QelStringErase(reply, start, reply->length - start);
}

}  // namespace

void ZoketScriptBridgeReplyOk(ZoketScriptBridge*, const QelJson* data, QelString* reply) { Reply("ok", data, reply); }

void ZoketScriptBridgeReplyOkWith(ZoketScriptBridge*, const QelJson* data, const ZoketScriptBridgeTextMember* members,
                                  QelSizeT count, QelString* reply) {
  Reply("ok", data, reply, members, count);
}

void ZoketScriptBridgeReplyFail(ZoketScriptBridge*, const QelJson* data, QelString* reply) {
  Reply("fail", data, reply);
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
    QelJsonObjectSetTake(target, memberName, &member);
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
