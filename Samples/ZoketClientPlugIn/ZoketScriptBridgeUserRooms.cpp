// Rooms the page asks the user for: the request, the room-created event that
// hands the room to the page, and that event's acknowledgement.
#include "Api/ZoketRoom.h"
#include "Api/ZoketUser.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeArguments.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeEvents.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeMethods.h"

#include <iterator>

namespace {

constexpr const char* kBridgeUserRoomCreateResults[] = {
    "ZOKET_USERROOMCREATERESULT_OK",
    "ZOKET_USERROOMCREATERESULT_NoResponse",
    "ZOKET_USERROOMCREATERESULT_NotFound",
    "ZOKET_USERROOMCREATERESULT_Unauthorized",
    "ZOKET_USERROOMCREATERESULT_MiscLocalError",
    "ZOKET_USERROOMCREATERESULT_MiscRemoteError",
    "ZOKET_USERROOMCREATERESULT_DuplicateName",
};

struct BridgeUserRoomCreated {
  const ZoketRoom* room;
  ZoketUserRoomCreateResult result;
  const char* createToken;
};

QelBool BridgeUserRoomCreatedMembers(QelJson* record, QelVoidPtr context) {
  const auto* event = static_cast<const BridgeUserRoomCreated*>(context);
  if (event->room != nullptr && !qel::bridge::RoomSetForm(record, event->room)) return false;
  const bool known = event->result >= 0 && event->result < static_cast<QelInt>(std::size(kBridgeUserRoomCreateResults));
  return (!known || QelJsonObjectSetString(record, "result", kBridgeUserRoomCreateResults[event->result])) &&
         QelJsonObjectSetString(record, "createToken", event->createToken != nullptr ? event->createToken : "");
}

void BridgeUserOnRoomCreated(const ZoketUser* user, const ZoketRoom* room, ZoketUserRoomCreateResult result,
                             const char* createToken) {
  const QelVoidPtr link = ZoketUserGetUserData(user->object);
  // The room's events reach the page through the same link from now on.
  if (room != nullptr) ZoketRoomSetUserData(room->object, link);
  // The room is counted twice: once for this event, once for the page's
  // hold on the new room that "ZoketRoomDestruct" gives back.
  const ZoketScriptBridgeEventObject objects[] = {{user, ZOKET_SCRIPTBRIDGEOBJECTTYPE_User},
                                                  {room, ZOKET_SCRIPTBRIDGEOBJECTTYPE_Room},
                                                  {room, ZOKET_SCRIPTBRIDGEOBJECTTYPE_Room}};
  BridgeUserRoomCreated event{room, result, createToken};
  ZoketScriptBridgeProduceEvent(link, "ZoketUserOnRoomCreated", objects, std::size(objects),
                                BridgeUserRoomCreatedMembers, &event);
}

ZoketUserImpl* BridgeUserRoomsUser(ZoketScriptBridge* bridge, const QelUri* request) {
  const auto* user = static_cast<const ZoketUser*>(
      ZoketScriptBridgeArgumentHandle(bridge, request, "u", ZOKET_SCRIPTBRIDGEOBJECTTYPE_User));
  return user != nullptr ? user->object : nullptr;
}

}  // namespace

namespace qel::bridge {

QelBool UserCreateRoomWithId(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  ZoketUserImpl* user = BridgeUserRoomsUser(bridge, request);
  if (user == nullptr) return ReplyUnresolvedSubjectValue(bridge, request, reply);
  const char* token = ZoketScriptBridgeArgumentString(request, "createToken");
  return ReplyBool(bridge,
                   ZoketUserCreateRoomWithId(user, ZoketScriptBridgeArgumentString(request, "id"),
                                             *token != '\0' ? token : nullptr, BridgeUserOnRoomCreated),
                   reply);
}

QelBool UserRoomAcknowledge(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  ZoketScriptBridgeObjectTableRelease(bridge, ZoketScriptBridgeArgumentUint(request, "u"),
                                      ZOKET_SCRIPTBRIDGEOBJECTTYPE_User);
  ZoketScriptBridgeObjectTableRelease(bridge, ZoketScriptBridgeArgumentUint(request, "room"),
                                      ZOKET_SCRIPTBRIDGEOBJECTTYPE_Room);
  ZoketScriptBridgeReplyOk(bridge, nullptr, reply);
  return true;
}

}  // namespace qel::bridge
