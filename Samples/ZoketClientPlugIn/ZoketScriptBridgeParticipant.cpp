// The participant family of the script bridge: the participant's methods,
// the room's participant listener, and the joined and left events with the
// reference the page keeps while a participant is in the room.
#include "Api/ZoketRoomParticipants.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeArguments.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeEvents.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeMethods.h"

#include <iterator>

namespace {

struct BridgeParticipantEvent {
  const ZoketRoom* room;
  const ZoketParticipant* participant;
};

// The room's form and the participant's in the members the event skeleton
// made.
QelBool BridgeParticipantMembers(QelJson* record, QelVoidPtr context) {
  const auto* event = static_cast<const BridgeParticipantEvent*>(context);
  return qel::bridge::RoomSetForm(record, event->room) && qel::bridge::ParticipantSetForm(record, event->participant);
}

void BridgeParticipantOnJoined(const ZoketRoom* room, const ZoketParticipant* participant) {
  const QelVoidPtr link = ZoketRoomGetUserData(room->object);
  ZoketParticipantSetUserData(participant->object, link);
  // The participant is counted twice: once for this event, once for its
  // presence in the room, which the left event gives back.
  const ZoketScriptBridgeEventObject objects[] = {{room, ZOKET_SCRIPTBRIDGEOBJECTTYPE_Room},
                                                  {participant, ZOKET_SCRIPTBRIDGEOBJECTTYPE_Participant},
                                                  {participant, ZOKET_SCRIPTBRIDGEOBJECTTYPE_Participant}};
  BridgeParticipantEvent event{room, participant};
  ZoketScriptBridgeProduceEvent(link, "ZoketRoomOnParticipantJoined", objects, std::size(objects),
                                BridgeParticipantMembers, &event);
}

void BridgeParticipantOnLeft(const ZoketRoom* room, const ZoketParticipant* participant) {
  const QelVoidPtr link = ZoketRoomGetUserData(room->object);
  const ZoketScriptBridgeEventObject objects[] = {{room, ZOKET_SCRIPTBRIDGEOBJECTTYPE_Room},
                                                  {participant, ZOKET_SCRIPTBRIDGEOBJECTTYPE_Participant}};
  BridgeParticipantEvent event{room, participant};
  ZoketScriptBridgeProduceEvent(link, "ZoketRoomOnParticipantLeft", objects, std::size(objects),
                                BridgeParticipantMembers, &event);
  // The event holds its own reference until the page acknowledges it.
  ZoketScriptBridge bridge;
  if (ZoketScriptBridgeAcquire(&bridge, link) == nullptr) return;
  ZoketScriptBridgeObjectTableRelease(&bridge, ZoketScriptBridgeObjectIdGet(participant),
                                      ZOKET_SCRIPTBRIDGEOBJECTTYPE_Participant);
  QelSharedPtr_ZoketScriptBridgeImplDestruct(&bridge);
}

ZoketParticipantImpl* BridgeParticipant(ZoketScriptBridge* bridge, const QelUri* request) {
  const auto* participant = static_cast<const ZoketParticipant*>(
      ZoketScriptBridgeArgumentHandle(bridge, request, "p", ZOKET_SCRIPTBRIDGEOBJECTTYPE_Participant));
  return participant != nullptr ? participant->object : nullptr;
}

template <class Get>
QelBool BridgeParticipantText(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply, Get get) {
  ZoketParticipantImpl* participant = BridgeParticipant(bridge, request);
  if (participant == nullptr) return qel::bridge::ReplyUnresolvedSubjectValue(bridge, request, reply);
  QelString text;
  QelStringConstructCStr(&text, get(participant), ZoketScriptBridgeGetAllocator(bridge));
  const QelBool replied = qel::bridge::ReplyText(bridge, &text, reply);
  QelStringDestruct(&text);
  return replied;
}

QelBool BridgeParticipantBool(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply,
                              QelBool (*get)(ZoketParticipantImpl*)) {
  ZoketParticipantImpl* participant = BridgeParticipant(bridge, request);
  if (participant == nullptr) return qel::bridge::ReplyUnresolvedSubjectValue(bridge, request, reply);
  return qel::bridge::ReplyBool(bridge, get(participant), reply);
}

ZoketRoomImpl* BridgeParticipantRoom(ZoketScriptBridge* bridge, const QelUri* request) {
  const auto* room = static_cast<const ZoketRoom*>(
      ZoketScriptBridgeArgumentHandle(bridge, request, "r", ZOKET_SCRIPTBRIDGEOBJECTTYPE_Room));
  return room != nullptr ? room->object : nullptr;
}

}  // namespace

const ZoketScriptBridgeObjectTypeOps ZoketScriptBridgeParticipantOps =
    qel::bridge::ObjectTypeOps<ZoketParticipant, ZoketParticipantSetUserData>();

namespace qel::bridge {

QelBool ParticipantSetForm(QelJson* record, const ZoketParticipant* participant) {
  QelJson* form = QelJsonObjectGet(record, "ZoketParticipant");
  return form != nullptr && QelJsonObjectSetString(form, "id", ZoketParticipantGetId(participant->object)) &&
         QelJsonObjectSetString(form, "name", ZoketParticipantGetName(participant->object)) &&
         QelJsonObjectSetString(form, "userId", ZoketParticipantGetUserId(participant->object));
}

QelBool ParticipantDestruct(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  ZoketScriptBridgeObjectTableRelease(bridge, ZoketScriptBridgeArgumentUint(request, "obj"),
                                      ZOKET_SCRIPTBRIDGEOBJECTTYPE_Participant);
  ZoketScriptBridgeReplyOk(bridge, nullptr, reply);
  return true;
}

QelBool ParticipantGetId(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeParticipantText(bridge, request, reply, ZoketParticipantGetId);
}
QelBool ParticipantGetName(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeParticipantText(bridge, request, reply, ZoketParticipantGetName);
}
QelBool ParticipantGetUserId(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeParticipantText(bridge, request, reply, ZoketParticipantGetUserId);
}
QelBool ParticipantIsHidden(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeParticipantBool(bridge, request, reply, ZoketParticipantIsHidden);
}
QelBool ParticipantIsLocal(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeParticipantBool(bridge, request, reply, ZoketParticipantIsLocal);
}
QelBool ParticipantIsRecording(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeParticipantBool(bridge, request, reply, ZoketParticipantIsRecording);
}
QelBool ParticipantIsSelectable(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeParticipantBool(bridge, request, reply, ZoketParticipantIsSelectable);
}

QelBool RoomRegisterParticipantEventListener(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  ZoketRoomImpl* room = BridgeParticipantRoom(bridge, request);
  if (room == nullptr) return ReplyUnresolvedSubjectValue(bridge, request, reply);
  return ReplyBool(bridge,
                   ZoketRoomRegisterParticipantEventListener(room, BridgeParticipantOnJoined, BridgeParticipantOnLeft),
                   reply);
}

QelBool RoomUnregisterParticipantEventListener(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  ZoketRoomImpl* room = BridgeParticipantRoom(bridge, request);
  if (room == nullptr) return ReplyUnresolvedSubjectValue(bridge, request, reply);
  return ReplyBool(bridge, ZoketRoomUnregisterParticipantEventListener(room), reply);
}

QelBool RoomParticipantAcknowledge(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  ZoketScriptBridgeObjectTableRelease(bridge, ZoketScriptBridgeArgumentUint(request, "room"),
                                      ZOKET_SCRIPTBRIDGEOBJECTTYPE_Room);
  ZoketScriptBridgeObjectTableRelease(bridge, ZoketScriptBridgeArgumentUint(request, "participant"),
                                      ZOKET_SCRIPTBRIDGEOBJECTTYPE_Participant);
  ZoketScriptBridgeReplyOk(bridge, nullptr, reply);
  return true;
}

}  // namespace qel::bridge
