// The method table as data: every method of the script interface, grouped
// by the API type it belongs to, with its handler. A family's handlers are
// the generic answers for objects that cannot exist yet until its API lands;
// then its rows name the family's own handlers.
#pragma once

#include "ZoketClientPlugIn/ZoketScriptBridge.h"

struct QelSharedPtr_ZoketRoomImpl;
struct QelSharedPtr_ZoketParticipantImpl;

// The endpoint's operations in the object table.
extern const ZoketScriptBridgeObjectTypeOps ZoketScriptBridgeEndpointOps;
extern const ZoketScriptBridgeObjectTypeOps ZoketScriptBridgeConnectorOps;
extern const ZoketScriptBridgeObjectTypeOps ZoketScriptBridgeGatewayOps;
extern const ZoketScriptBridgeObjectTypeOps ZoketScriptBridgeLocalRendererOps;
extern const ZoketScriptBridgeObjectTypeOps ZoketScriptBridgeParticipantOps;
extern const ZoketScriptBridgeObjectTypeOps ZoketScriptBridgeRoomOps;
extern const ZoketScriptBridgeObjectTypeOps ZoketScriptBridgeUserOps;

struct ZoketScriptBridgeMethodFamily {
  const char* type;  // the API type, "" for the bridge's own methods
  const ZoketScriptBridgeMethodRow* rows;
  QelSizeT count;
};

namespace qel::bridge {

// The families in table order, the bridge's own two methods first.
const ZoketScriptBridgeMethodFamily* MethodFamilies(QelSizeT* count);
// The handler of the method whose name is exactly these bytes, or null.
ZoketScriptBridgeHandler FindMethod(const ZoketScriptBridgeMethodTable* table, const char* name, QelSizeT length);

// "GetVersion": {"result":"ok","data":{"version":V}}.
QelBool ReplyVersion(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
// What a method answers when its subject names no object (or a construction
// has no API to call): {"result":"fail"}, or for methods whose success reply
// carries "retValue" {"result":"fail","data":{"retValue":null}}.
QelBool ReplyUnresolvedSubject(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool ReplyUnresolvedSubjectValue(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
// A Destruct method or an acknowledgement naming objects that cannot be in
// the table: {"result":"ok"}.
QelBool ReplyNothingReleased(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
// {"result":"ok","data":{}}.
QelBool ReplyEmptyData(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
// {"result":"ok","data":{"retValue":V}} (or "fail" when `ok` is false), V
// the value or null; true when the reply is written and ok.
QelBool ReplyValue(ZoketScriptBridge* bridge, QelBool ok, const QelJson* value, QelString* reply);
QelBool ReplyBool(ZoketScriptBridge* bridge, QelBool value, QelString* reply);
// {"result":"ok","data":{"retValue":"<name>"}}, an enumerator's name; a
// value without a name replies {"result":"ok","data":{}}.
QelBool ReplyName(ZoketScriptBridge* bridge, const QelUri* request, const char* name, QelString* reply);
// A null text replies "fail" with a null value.
QelBool ReplyText(ZoketScriptBridge* bridge, const QelString* text, QelString* reply);
// {"result":"ok","data":{"retValue":{"objId":id,"objType":"<type>"}}}: an
// object named without a reference of the page's.
QelBool ReplyObject(ZoketScriptBridge* bridge, QelUint id, const char* typeName, QelString* reply);
// The device and gateway families' releases: one reference of the id under
// "device" (ZoketDevice) or "gateway" (ZoketGateway); {"result":"ok"}.
QelBool ReleaseDevice(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool ReleaseGateway(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);

// The endpoint family's own handlers (each calls the API function of its
// method's name); EndpointAcknowledge releases the endpoint under "e".
QelBool EndpointConstruct(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool EndpointDestruct(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool EndpointAcknowledge(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool EndpointDisable(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool EndpointGetId(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool EndpointGetApplicationTag(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool EndpointSetApplicationTag(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool EndpointEnableDebug(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool EndpointDisableDebug(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool EndpointIsDebugEnabled(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool EndpointSetDebugFilter(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool EndpointEnableFileLogger(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool EndpointSetFileLoggerFilter(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool EndpointSetFileLoggerLevelAndCategory(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool EndpointSetConsoleLoggerFilter(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool EndpointSetConsoleLoggerLevelAndCategory(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool EndpointCompressLogs(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool EndpointRegisterLogEventListener(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool EndpointUnregisterLogEventListener(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);

QelBool EndpointCreateRendererFromViewId(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);

// The local renderer family's own handlers.
QelBool LocalRendererDestruct(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool LocalRendererGetId(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool LocalRendererGetName(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool LocalRendererIsPaused(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool LocalRendererPause(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool LocalRendererResume(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool LocalRendererSetMaxStreams(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool LocalRendererSetPosition(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);

// The gateway family's own handlers.
// The connector family's own handlers; ConnectorRelease gives back one
// reference of the connector under "c" (Destruct and the acknowledgements).
QelBool ConnectorConstruct(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool ConnectorRelease(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool ConnectorConnect(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool ConnectorDisconnect(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool ConnectorDisable(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool ConnectorGetState(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool ConnectorSetLocation(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool ConnectorSetWebProxyAddressCredentials(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
// The room family's own handlers; RoomDestruct releases the room under
// "obj", RoomAcknowledge under "room" (the acknowledgements of its events).
QelBool RoomRelease(ZoketScriptBridge* bridge, const QelUri* request, const char* key, QelString* reply);
// Writes the room's record form ("id", "type") into the record's "ZoketRoom"
// member, which the event skeleton made.
QelBool RoomSetForm(QelJson* record, const QelSharedPtr_ZoketRoomImpl* room);
QelBool RoomDestruct(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool RoomAcknowledge(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool RoomEnter(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool RoomLeave(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool RoomAcquireMediaRoute(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool RoomEnableMedia(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool RoomDisableMedia(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool RoomSetMaxAudioSources(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool RoomSetMaxVideoSources(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool RoomSendMessage(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool RoomSendMessageAcknowledged(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool RoomSendMessageTypingIndication(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool RoomSetSubject(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool RoomGetId(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool RoomRegisterMessageEventListener(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool RoomUnregisterMessageEventListener(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool RoomRegisterSubjectEventListener(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool RoomUnregisterSubjectEventListener(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool RoomAcceptIncoming(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool RoomRejectIncoming(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool RoomGetType(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool RoomInvite(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool RoomInviteAll(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool RoomInviteN(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool RoomGetHistory(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool RoomGetHistoryById(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool RoomGetUser(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool RoomSetUserData(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool RoomGetUserData(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool RoomGetHistoryByTime(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool RoomMessageSearch(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool RoomGetRoomProperties(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool RoomSetRoomProperties(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool RoomSetFavorite(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool RoomDelete(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool RoomRegisterRoomPropertiesEventListener(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool RoomUnregisterRoomPropertiesEventListener(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool RoomRegisterResourceManagerEventListener(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool RoomUnregisterResourceManagerEventListener(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool GatewayConnect(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool GatewayDisconnect(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);

// The user family's own handlers (each calls the API function of its
// method's name); UserAcknowledge releases the user under "u".
QelBool UserConstruct(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool UserDestruct(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool UserAcknowledge(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool UserGetEndpoint(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool UserGetId(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool UserGetStats(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool UserSetDisplayName(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool UserSetCA(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool UserSetWebProxyAddressCredentials(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool UserLogin(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool UserLoginAsGuest(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool UserLoginWithAccessToken(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool UserLoginWithRefreshToken(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool UserLoginWithTenantToken(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool UserLogout(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool UserSearchUsers(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool UserAdvancedSearchUsers(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool UserAdvancedSearchRooms(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool UserSearchRooms(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool UserSearchConversationRooms(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool UserSearchTopicRooms(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool UserSearchRoomsWithName(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool UserSearchRoomsWithOwner(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool UserSearchRoomsWithSubject(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool UserGetRecentRooms(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool UserGetFavoriteRooms(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
// The participant family's own handlers, the room's participant listener,
// and the acknowledgement of the events that carry a participant ("room",
// then "participant"). ParticipantSetForm writes the participant's record form ("id", "name", "userId") into the
// record's "ZoketParticipant" member, which the event skeleton made.
QelBool ParticipantSetForm(QelJson* record, const QelSharedPtr_ZoketParticipantImpl* participant);
QelBool ParticipantDestruct(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool ParticipantGetId(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool ParticipantGetName(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool ParticipantGetUserId(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool ParticipantIsHidden(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool ParticipantIsLocal(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool ParticipantIsRecording(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool ParticipantIsSelectable(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool RoomRegisterParticipantEventListener(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool RoomUnregisterParticipantEventListener(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool RoomParticipantAcknowledge(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool UserGetContact(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool UserGetCurrentRoster(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool UserAddRosterContact(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool UserRemoveRosterContact(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool UserAllowSubscriber(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool UserBlockSubscriber(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool UserUpdatePresence(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool UserCreateRoomWithId(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool UserCreateRoomFromId(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool UserCreateTopicRoom(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool UserGetConversationRoom(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool UserRegisterRoomEventListener(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool UserUnregisterRoomEventListener(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
// The room events' acknowledgement: the user under "u", then the room under
// "room".
QelBool UserRoomAcknowledge(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool UserRegisterContactEventListener(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);
QelBool UserUnregisterContactEventListener(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply);

}  // namespace qel::bridge
