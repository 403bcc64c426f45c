// The room family of the script bridge: entry and exit, media, the limits on
// received sources, chat and the subject, with the producers of their
// events. A room reaches the page through the user's events; every record
// that carries it writes the room's form ("id", "type") into its member.
#include "Api/ZoketRoom.h"
#include "Api/ZoketRoomParticipants.h"
#include "Os/QelCStr.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeArguments.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeEvents.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeMethods.h"

#include <cstdint>
#include <iterator>

namespace {

constexpr const char* kBridgeRoomTypes[] = {"ZOKET_ROOMTYPE_Unknown", "ZOKET_ROOMTYPE_Conversation",
                                            "ZOKET_ROOMTYPE_Topic", "ZOKET_ROOMTYPE_Scheduled"};
constexpr const char* kBridgeRoomEnterResults[] = {
    "ZOKET_ROOMENTERRESULT_OK",
    "ZOKET_ROOMENTERRESULT_Cancelled",
    "ZOKET_ROOMENTERRESULT_NoResponse",
    "ZOKET_ROOMENTERRESULT_InvalidPassword",
    "ZOKET_ROOMENTERRESULT_UnknownRoom",
    "ZOKET_ROOMENTERRESULT_RoomFull",
    "ZOKET_ROOMENTERRESULT_NotMember",
    "ZOKET_ROOMENTERRESULT_Banned",
    "ZOKET_ROOMENTERRESULT_MiscLocalError",
    "ZOKET_ROOMENTERRESULT_MiscRemoteError",
};
constexpr const char* kBridgeRoomExitReasons[] = {
    "ZOKET_ROOMEXITREASON_Left",
    "ZOKET_ROOMEXITREASON_ConnectionLost",
    "ZOKET_ROOMEXITREASON_SessionConnectionLost",
    "ZOKET_ROOMEXITREASON_MembershipConnectionLost",
    "ZOKET_ROOMEXITREASON_NoResponse",
    "ZOKET_ROOMEXITREASON_ProtocolViolation",
    "ZOKET_ROOMEXITREASON_Booted",
    "ZOKET_ROOMEXITREASON_ShuttingDown",
    "ZOKET_ROOMEXITREASON_MiscLocalError",
    "ZOKET_ROOMEXITREASON_MiscRemoteError",
};
constexpr const char* kBridgeRoomMediaFailReasons[] = {
    "ZOKET_ROOMMEDIAFAILREASON_Cancelled",
    "ZOKET_ROOMMEDIAFAILREASON_NoConference",
    "ZOKET_ROOMMEDIAFAILREASON_SignalingConnectionLost",
    "ZOKET_ROOMMEDIAFAILREASON_MediaConnectionLost",
    "ZOKET_ROOMMEDIAFAILREASON_MiscLocalError",
    "ZOKET_ROOMMEDIAFAILREASON_MiscRemoteError",
};
constexpr const char* kBridgeRoomMediaDisableReasons[] = {
    "ZOKET_ROOMMEDIADISABLEREASON_Disabled",
    "ZOKET_ROOMMEDIADISABLEREASON_SignalingConnectionLost",
    "ZOKET_ROOMMEDIADISABLEREASON_MediaConnectionLost",
    "ZOKET_ROOMMEDIADISABLEREASON_Booted",
    "ZOKET_ROOMMEDIADISABLEREASON_SessionTerminated",
    "ZOKET_ROOMMEDIADISABLEREASON_ServerShuttingDown",
    "ZOKET_ROOMMEDIADISABLEREASON_ConferenceDestroyed",
    "ZOKET_ROOMMEDIADISABLEREASON_MiscLocalError",
    "ZOKET_ROOMMEDIADISABLEREASON_MiscRemoteError",
};
constexpr const char* kBridgeRoomTypingIndications[] = {
    "ZOKET_CHATMESSAGETYPINGINDICATION_Active", "ZOKET_CHATMESSAGETYPINGINDICATION_Composing",
    "ZOKET_CHATMESSAGETYPINGINDICATION_Gone",   "ZOKET_CHATMESSAGETYPINGINDICATION_Inactive",
    "ZOKET_CHATMESSAGETYPINGINDICATION_Paused", "ZOKET_CHATMESSAGETYPINGINDICATION_None",
};

template <QelSizeT N>
const char* BridgeRoomName(const char* const (&names)[N], QelInt value) {
  return value >= 0 && static_cast<QelSizeT>(value) < N ? names[value] : nullptr;
}

// What one event adds beside the room: a named value, a number or a message.
struct BridgeRoomEvent {
  const ZoketRoom* room;
  const char* member;  // the name of the value member, or null
  const char* name;    // an enumerator name or a text; null leaves the member out
  const char* numberMember;
  QelInt64 number;
  const ZoketChatMessage* message;
  // Further members an event writes itself, with its data.
  QelBool (*extra)(QelJson* record, const void* data);
  const void* data;
  // The participant a chat event comes from, when the room knows it.
  const ZoketParticipant* participant = nullptr;
};

// The room's form inside its member, then the event's own members.
QelBool BridgeRoomMembers(QelJson* record, QelVoidPtr context) {
  const auto* event = static_cast<const BridgeRoomEvent*>(context);
  if (!qel::bridge::RoomSetForm(record, event->room)) return false;
  if (event->participant != nullptr && !qel::bridge::ParticipantSetForm(record, event->participant)) return false;
  if (event->member != nullptr && event->name != nullptr && !QelJsonObjectSetString(record, event->member, event->name))
    return false;
  if (event->numberMember != nullptr && !QelJsonObjectSetInt64(record, event->numberMember, event->number))
    return false;
  if (event->extra != nullptr && !event->extra(record, event->data)) return false;
  if (event->message == nullptr) return true;
  QelJson message;
  if (QelJsonConstructObject(&message, QelJsonGetAllocator(record)) == nullptr) return false;
  const QelBool set = ZoketChatMessageToJson(event->message, &message) != nullptr &&
                      QelJsonObjectSet(record, "ZoketChatMessage", &message);
  QelJsonDestruct(&message);
  return set;
}

void BridgeRoomProduce(const char* eventName, const BridgeRoomEvent& event) {
  // Without a participant its entry gives no member and no reference.
  const ZoketScriptBridgeEventObject objects[] = {{event.room, ZOKET_SCRIPTBRIDGEOBJECTTYPE_Room},
                                                  {event.participant, ZOKET_SCRIPTBRIDGEOBJECTTYPE_Participant}};
  ZoketScriptBridgeProduceEvent(ZoketRoomGetUserData(event.room->object), eventName, objects, std::size(objects),
                                BridgeRoomMembers, const_cast<BridgeRoomEvent*>(&event));
}

void BridgeRoomNamed(const ZoketRoom* room, const char* eventName, const char* member, const char* name) {
  BridgeRoomProduce(eventName, BridgeRoomEvent{room, member, name, nullptr, 0, nullptr, nullptr, nullptr});
}

void BridgeRoomOnEntered(const ZoketRoom* room, ZoketRoomEnterResult result) {
  BridgeRoomNamed(room, "ZoketRoomOnEntered", "result", BridgeRoomName(kBridgeRoomEnterResults, result));
}
void BridgeRoomOnExited(const ZoketRoom* room, ZoketRoomExitReason reason) {
  BridgeRoomNamed(room, "ZoketRoomOnExited", "reason", BridgeRoomName(kBridgeRoomExitReasons, reason));
}
void BridgeRoomOnMediaRouteAcquired(const ZoketRoom* room) {
  BridgeRoomNamed(room, "ZoketRoomOnMediaRouteAcquired", nullptr, nullptr);
}
void BridgeRoomOnMediaEnabled(const ZoketRoom* room) {
  BridgeRoomNamed(room, "ZoketRoomOnMediaEnabled", nullptr, nullptr);
}
void BridgeRoomOnMediaFailed(const ZoketRoom* room, ZoketRoomMediaFailReason reason) {
  BridgeRoomNamed(room, "ZoketRoomOnMediaFailed", "reason", BridgeRoomName(kBridgeRoomMediaFailReasons, reason));
}
void BridgeRoomOnMediaDisabled(const ZoketRoom* room, ZoketRoomMediaDisableReason reason) {
  BridgeRoomNamed(room, "ZoketRoomOnMediaDisabled", "reason", BridgeRoomName(kBridgeRoomMediaDisableReasons, reason));
}
void BridgeRoomOnSetSubject(const ZoketRoom* room, const char* subject) {
  BridgeRoomNamed(room, "ZoketRoomOnSetSubject", "subject", subject != nullptr ? subject : "");
}
void BridgeRoomOnMessageReceived(const ZoketRoom* room, const ZoketParticipant* participant,
                                 const ZoketChatMessage* message) {
  BridgeRoomProduce("ZoketRoomOnMessageReceived",
                    BridgeRoomEvent{room, nullptr, nullptr, nullptr, 0, message, nullptr, nullptr, participant});
}
void BridgeRoomOnMessageAcknowledged(const ZoketRoom* room, const ZoketChatMessage* message) {
  BridgeRoomProduce("ZoketRoomOnMessageAcknowledged",
                    BridgeRoomEvent{room, nullptr, nullptr, nullptr, 0, message, nullptr, nullptr});
}
void BridgeRoomOnMessageRead(const ZoketRoom* room, const ZoketParticipant* participant, QelInt64 messageId) {
  BridgeRoomProduce("ZoketRoomOnMessageRead", BridgeRoomEvent{room, nullptr, nullptr, "messageId", messageId, nullptr,
                                                              nullptr, nullptr, participant});
}
void BridgeRoomOnMessageTypingIndication(const ZoketRoom* room, const ZoketParticipant* participant,
                                         ZoketChatMessageTypingIndication indication) {
  BridgeRoomProduce("ZoketRoomOnMessageTypingIndication",
                    BridgeRoomEvent{room, "typingIndication", BridgeRoomName(kBridgeRoomTypingIndications, indication),
                                    nullptr, 0, nullptr, nullptr, nullptr, participant});
}

constexpr const char* kBridgeRoomSearchResults[] = {
    "ZOKET_ROOMSEARCHRESULT_OK",
    "ZOKET_ROOMSEARCHRESULT_NoRecords",
    "ZOKET_ROOMSEARCHRESULT_NoResponse",
    "ZOKET_ROOMSEARCHRESULT_Unauthorized",
    "ZOKET_ROOMSEARCHRESULT_MiscLocalError",
    "ZOKET_ROOMSEARCHRESULT_MiscRemoteError",
};
constexpr const char* kBridgeRoomGetResults[] = {
    "ZOKET_ROOMGETPROPERTIESRESULT_OK",
    "ZOKET_ROOMGETPROPERTIESRESULT_NoResponse",
    "ZOKET_ROOMGETPROPERTIESRESULT_Unauthorized",
    "ZOKET_ROOMGETPROPERTIESRESULT_MiscLocalError",
    "ZOKET_ROOMGETPROPERTIESRESULT_MiscRemoteError",
};
constexpr const char* kBridgeRoomSetResults[] = {
    "ZOKET_ROOMSETPROPERTIESRESULT_OK",
    "ZOKET_ROOMSETPROPERTIESRESULT_NoResponse",
    "ZOKET_ROOMSETPROPERTIESRESULT_Conflict",
    "ZOKET_ROOMSETPROPERTIESRESULT_Unauthorized",
    "ZOKET_ROOMSETPROPERTIESRESULT_NotAcceptable",
    "ZOKET_ROOMSETPROPERTIESRESULT_NotAllowed",
    "ZOKET_ROOMSETPROPERTIESRESULT_MiscLocalError",
    "ZOKET_ROOMSETPROPERTIESRESULT_MiscRemoteError",
};
constexpr const char* kBridgeRoomFavoriteResults[] = {
    "ZOKET_ROOMSETFAVORITERESULT_OK",
    "ZOKET_ROOMSETFAVORITERESULT_NoResponse",
    "ZOKET_ROOMSETFAVORITERESULT_Conflict",
    "ZOKET_ROOMSETFAVORITERESULT_Unauthorized",
    "ZOKET_ROOMSETFAVORITERESULT_NotAcceptable",
    "ZOKET_ROOMSETFAVORITERESULT_NotAllowed",
    "ZOKET_ROOMSETFAVORITERESULT_MiscLocalError",
    "ZOKET_ROOMSETFAVORITERESULT_MiscRemoteError",
};
constexpr const char* kBridgeRoomDeleteResults[] = {
    "ZOKET_ROOMDELETERESULT_OK",           "ZOKET_ROOMDELETERESULT_NoResponse",
    "ZOKET_ROOMDELETERESULT_Unauthorized", "ZOKET_ROOMDELETERESULT_OutOfResources",
    "ZOKET_ROOMDELETERESULT_MiscError",
};

void BridgeRoomWith(const ZoketRoom* room, const char* eventName, const char* member, const char* name,
                    QelBool (*extra)(QelJson*, const void*), const void* data) {
  BridgeRoomProduce(eventName, BridgeRoomEvent{room, member, name, nullptr, 0, nullptr, extra, data});
}

struct BridgeRoomHistory {
  const QelVector_ZoketChatMessage* messages;
  QelInt64 size;
};

// The "records" member: the messages' forms.
QelBool BridgeRoomRecordsMember(QelJson* record, const QelVector_ZoketChatMessage* messages) {
  QelJson records;
  if (QelJsonConstructArray(&records, QelJsonGetAllocator(record)) == nullptr) return false;
  QelBool written = true;
  for (const ZoketChatMessage* m = messages->begin; written && m != messages->end; ++m) {
    QelJson item;
    written = QelJsonConstructObject(&item, QelJsonGetAllocator(record)) != nullptr &&
              ZoketChatMessageToJson(m, &item) != nullptr && QelJsonArrayAppend(&records, &item);
    QelJsonDestruct(&item);
  }
  written = written && QelJsonObjectSet(record, "records", &records);
  QelJsonDestruct(&records);
  return written;
}

QelBool BridgeRoomHistoryMembers(QelJson* record, const void* data) {
  const auto* history = static_cast<const BridgeRoomHistory*>(data);
  return BridgeRoomRecordsMember(record, history->messages) &&
         QelJsonObjectSetInt64(record, "historySize", history->size);
}

struct BridgeRoomSearch {
  const char* text;
  const QelVector_ZoketChatMessage* messages;
};

QelBool BridgeRoomSearchMembers(QelJson* record, const void* data) {
  const auto* search = static_cast<const BridgeRoomSearch*>(data);
  return QelJsonObjectSetString(record, "searchText", search->text != nullptr ? search->text : "") &&
         BridgeRoomRecordsMember(record, search->messages);
}

QelBool BridgeRoomPropertiesMember(QelJson* record, const void* data) {
  if (data == nullptr) return true;
  QelJson form;
  if (QelJsonConstructObject(&form, QelJsonGetAllocator(record)) == nullptr) return false;
  const QelBool written = ZoketRoomPropertiesToJson(static_cast<const ZoketRoomProperties*>(data), &form,
                                                    QelJsonGetAllocator(record)) != nullptr &&
                          QelJsonObjectSet(record, "ZoketRoomProperties", &form);
  QelJsonDestruct(&form);
  return written;
}

QelBool BridgeRoomFavoriteMember(QelJson* record, const void* data) {
  return QelJsonObjectSetBool(record, "isFavorite", *static_cast<const QelBool*>(data));
}

QelBool BridgeRoomResourcesMembers(QelJson* record, const void* data) {
  const auto* values = static_cast<const QelUint*>(data);
  return QelJsonObjectSetUint64(record, "cpuEncode", values[0]) &&
         QelJsonObjectSetUint64(record, "cpuDecode", values[1]) &&
         QelJsonObjectSetUint64(record, "bandwidthSend", values[2]) &&
         QelJsonObjectSetUint64(record, "bandwidthReceive", values[3]);
}

QelBool BridgeRoomMaxSourcesMember(QelJson* record, const void* data) {
  return QelJsonObjectSetUint64(record, "maxRemoteSources", *static_cast<const QelUint*>(data));
}

void BridgeRoomOnGetHistoryResults(const ZoketRoom* room, const QelVector_ZoketChatMessage* messages,
                                   QelInt64 historySize, ZoketRoomSearchResult result) {
  const BridgeRoomHistory history{messages, historySize};
  BridgeRoomWith(room, "ZoketRoomOnGetHistoryResults", "result", BridgeRoomName(kBridgeRoomSearchResults, result),
                 BridgeRoomHistoryMembers, &history);
}
void BridgeRoomOnMessageSearchResults(const ZoketRoom* room, const char* searchText,
                                      const QelVector_ZoketChatMessage* messages, ZoketRoomSearchResult result) {
  const BridgeRoomSearch search{searchText, messages};
  BridgeRoomWith(room, "ZoketRoomOnMessageSearchResults", "result", BridgeRoomName(kBridgeRoomSearchResults, result),
                 BridgeRoomSearchMembers, &search);
}
void BridgeRoomOnGetRoomPropertiesResult(const ZoketRoom* room, ZoketRoomGetPropertiesResult result,
                                         const ZoketRoomProperties* properties) {
  BridgeRoomWith(room, "ZoketRoomOnGetRoomPropertiesResult", "result", BridgeRoomName(kBridgeRoomGetResults, result),
                 BridgeRoomPropertiesMember, properties);
}
void BridgeRoomOnSetRoomPropertiesResult(const ZoketRoom* room, ZoketRoomSetPropertiesResult result) {
  BridgeRoomNamed(room, "ZoketRoomOnSetRoomPropertiesResult", "result", BridgeRoomName(kBridgeRoomSetResults, result));
}
void BridgeRoomOnRoomPropertiesChanged(const ZoketRoom* room, const ZoketRoomProperties* properties) {
  BridgeRoomWith(room, "ZoketRoomOnRoomPropertiesChanged", nullptr, nullptr, BridgeRoomPropertiesMember, properties);
}
void BridgeRoomOnSetFavoriteResult(const ZoketRoom* room, QelBool isFavorite, ZoketRoomSetFavoriteResult result) {
  BridgeRoomWith(room, "ZoketRoomOnSetFavoriteResult", "result", BridgeRoomName(kBridgeRoomFavoriteResults, result),
                 BridgeRoomFavoriteMember, &isFavorite);
}
void BridgeRoomOnDeleteResult(const ZoketRoom* room, ZoketRoomDeleteResult result) {
  BridgeRoomNamed(room, "ZoketRoomOnDeleteResult", "result", BridgeRoomName(kBridgeRoomDeleteResults, result));
}
void BridgeRoomOnAvailableResourcesChanged(const ZoketRoom* room, QelUint cpuEncode, QelUint cpuDecode,
                                           QelUint bandwidthSend, QelUint bandwidthReceive) {
  const QelUint values[] = {cpuEncode, cpuDecode, bandwidthSend, bandwidthReceive};
  BridgeRoomWith(room, "ZoketRoomOnAvailableResourcesChanged", nullptr, nullptr, BridgeRoomResourcesMembers, values);
}
void BridgeRoomOnMaxRemoteSourcesChanged(const ZoketRoom* room, QelUint maxRemoteSources) {
  BridgeRoomWith(room, "ZoketRoomOnMaxRemoteSourcesChanged", nullptr, nullptr, BridgeRoomMaxSourcesMember,
                 &maxRemoteSources);
}

ZoketRoomImpl* BridgeRoom(ZoketScriptBridge* bridge, const QelUri* request) {
  const auto* room = static_cast<const ZoketRoom*>(
      ZoketScriptBridgeArgumentHandle(bridge, request, "r", ZOKET_SCRIPTBRIDGEOBJECTTYPE_Room));
  return room != nullptr ? room->object : nullptr;
}

// A method answering the API function's bool.
template <class Call>
QelBool BridgeRoomBool(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply, Call&& call) {
  ZoketRoomImpl* room = BridgeRoom(bridge, request);
  if (room == nullptr) return qel::bridge::ReplyUnresolvedSubjectValue(bridge, request, reply);
  return qel::bridge::ReplyBool(bridge, call(room), reply);
}

// Page names match ignoring case; any other text is None.
ZoketChatMessageTypingIndication BridgeRoomTypingArgument(const QelUri* request) {
  const char* text = ZoketScriptBridgeArgumentString(request, "typingIndication");
  for (QelSizeT i = 0; i < std::size(kBridgeRoomTypingIndications); ++i)
    if (QelCStrCompareNoCase(text, kBridgeRoomTypingIndications[i]) == 0) return static_cast<QelInt>(i);
  return ZOKET_CHATMESSAGETYPINGINDICATION_None;
}

}  // namespace

const ZoketScriptBridgeObjectTypeOps ZoketScriptBridgeRoomOps =
    qel::bridge::ObjectTypeOps<ZoketRoom, ZoketRoomSetUserData>();

namespace qel::bridge {

QelBool RoomSetForm(QelJson* record, const ZoketRoom* room) {
  QelJson* form = QelJsonObjectGet(record, "ZoketRoom");
  if (form == nullptr || !QelJsonObjectSetString(form, "id", QelStringCStr(ZoketRoomGetId(room->object)))) return false;
  const char* type = BridgeRoomName(kBridgeRoomTypes, ZoketRoomGetType(room->object));
  return type == nullptr || QelJsonObjectSetString(form, "type", type);
}

QelBool RoomRelease(ZoketScriptBridge* bridge, const QelUri* request, const char* key, QelString* reply) {
  ZoketScriptBridgeObjectTableRelease(bridge, ZoketScriptBridgeArgumentUint(request, key),
                                      ZOKET_SCRIPTBRIDGEOBJECTTYPE_Room);
  ZoketScriptBridgeReplyOk(bridge, nullptr, reply);
  return true;
}

QelBool RoomDestruct(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return RoomRelease(bridge, request, "obj", reply);
}

QelBool RoomAcknowledge(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return RoomRelease(bridge, request, "room", reply);
}

QelBool RoomEnter(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeRoomBool(bridge, request, reply, [](ZoketRoomImpl* room) {
    return ZoketRoomEnter(room, BridgeRoomOnEntered, BridgeRoomOnExited);
  });
}

QelBool RoomLeave(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeRoomBool(bridge, request, reply, ZoketRoomLeave);
}

QelBool RoomAcquireMediaRoute(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeRoomBool(bridge, request, reply, [](ZoketRoomImpl* room) {
    return ZoketRoomAcquireMediaRoute(room, BridgeRoomOnMediaRouteAcquired);
  });
}

QelBool RoomEnableMedia(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeRoomBool(bridge, request, reply, [](ZoketRoomImpl* room) {
    return ZoketRoomEnableMedia(room, BridgeRoomOnMediaEnabled, BridgeRoomOnMediaFailed, BridgeRoomOnMediaDisabled);
  });
}

QelBool RoomDisableMedia(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeRoomBool(bridge, request, reply, ZoketRoomDisableMedia);
}

QelBool RoomSetMaxAudioSources(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeRoomBool(bridge, request, reply, [request](ZoketRoomImpl* room) {
    return ZoketRoomSetMaxAudioSources(room, ZoketScriptBridgeArgumentUint(request, "count"));
  });
}

QelBool RoomSetMaxVideoSources(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeRoomBool(bridge, request, reply, [request](ZoketRoomImpl* room) {
    return ZoketRoomSetMaxVideoSources(room, ZoketScriptBridgeArgumentUint(request, "count"));
  });
}

QelBool RoomSendMessage(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeRoomBool(bridge, request, reply, [request](ZoketRoomImpl* room) {
    return ZoketRoomSendMessage(room, ZoketScriptBridgeArgumentString(request, "message"));
  });
}

QelBool RoomSendMessageAcknowledged(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeRoomBool(bridge, request, reply, [request](ZoketRoomImpl* room) {
    return ZoketRoomSendMessageAcknowledged(room, ZoketScriptBridgeArgumentInt64(request, "messageId"));
  });
}

QelBool RoomSendMessageTypingIndication(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeRoomBool(bridge, request, reply, [request](ZoketRoomImpl* room) {
    return ZoketRoomSendMessageTypingIndication(room, BridgeRoomTypingArgument(request));
  });
}

QelBool RoomSetSubject(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeRoomBool(bridge, request, reply, [request](ZoketRoomImpl* room) {
    return ZoketRoomSetSubject(room, ZoketScriptBridgeArgumentString(request, "subject"));
  });
}

QelBool RoomGetId(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  ZoketRoomImpl* room = BridgeRoom(bridge, request);
  if (room == nullptr) return ReplyUnresolvedSubjectValue(bridge, request, reply);
  return ReplyText(bridge, ZoketRoomGetId(room), reply);
}

QelBool RoomGetUser(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  ZoketRoomImpl* room = BridgeRoom(bridge, request);
  if (room == nullptr) return ReplyUnresolvedSubjectValue(bridge, request, reply);
  return ReplyObject(bridge, ZoketScriptBridgeObjectIdGet(ZoketRoomGetUser(room)), "ZoketUser", reply);
}

// The page's value lives in the room's table entry: the room's own user
// data is the bridge link, which its events need.
QelBool RoomSetUserData(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  const QelUint id = ZoketScriptBridgeArgumentUint(request, "r");
  if (!ZoketScriptBridgeObjectTableSetPageUserData(bridge, id, ZOKET_SCRIPTBRIDGEOBJECTTYPE_Room,
                                                   ZoketScriptBridgeArgumentUint(request, "userData")))
    return ReplyUnresolvedSubject(bridge, request, reply);
  ZoketScriptBridgeReplyOk(bridge, nullptr, reply);
  return true;
}

// Until the page stores a value it reads the bridge link itself.
QelBool RoomGetUserData(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  ZoketRoomImpl* room = BridgeRoom(bridge, request);
  if (room == nullptr) return ReplyUnresolvedSubjectValue(bridge, request, reply);
  QelUint64 value = 0;
  if (!ZoketScriptBridgeObjectTableGetPageUserData(bridge, ZoketScriptBridgeArgumentUint(request, "r"),
                                                   ZOKET_SCRIPTBRIDGEOBJECTTYPE_Room, &value))
    value = static_cast<QelUint64>(reinterpret_cast<std::uintptr_t>(ZoketRoomGetUserData(room)));
  QelJson data;
  if (QelJsonConstructObject(&data, ZoketScriptBridgeGetAllocator(bridge)) == nullptr) return false;
  const QelBool set = QelJsonObjectSetUint64(&data, "retValue", value);
  if (set) ZoketScriptBridgeReplyOk(bridge, &data, reply);
  QelJsonDestruct(&data);
  return set;
}

QelBool RoomRegisterMessageEventListener(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeRoomBool(bridge, request, reply, [](ZoketRoomImpl* room) {
    return ZoketRoomRegisterMessageEventListener(room, BridgeRoomOnMessageReceived, BridgeRoomOnMessageAcknowledged,
                                                 BridgeRoomOnMessageRead, BridgeRoomOnMessageTypingIndication);
  });
}

QelBool RoomUnregisterMessageEventListener(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeRoomBool(bridge, request, reply, ZoketRoomUnregisterMessageEventListener);
}

QelBool RoomRegisterSubjectEventListener(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeRoomBool(bridge, request, reply, [](ZoketRoomImpl* room) {
    return ZoketRoomRegisterSubjectEventListener(room, BridgeRoomOnSetSubject);
  });
}

QelBool RoomUnregisterSubjectEventListener(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeRoomBool(bridge, request, reply, ZoketRoomUnregisterSubjectEventListener);
}

QelBool RoomGetHistory(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeRoomBool(bridge, request, reply, [request](ZoketRoomImpl* room) {
    return ZoketRoomGetHistory(room, ZoketScriptBridgeArgumentUint(request, "numMessages"),
                               BridgeRoomOnGetHistoryResults);
  });
}

// A history page around the apex argument `apex` (a message id or a time).
template <class AskAround>
QelBool BridgeRoomHistoryAround(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply, const char* apex,
                                AskAround ask) {
  return BridgeRoomBool(bridge, request, reply, [request, apex, ask](ZoketRoomImpl* room) {
    return ask(room, ZoketScriptBridgeArgumentInt64(request, apex),
               ZoketScriptBridgeArgumentUint(request, "numMessagesBefore"),
               ZoketScriptBridgeArgumentUint(request, "numMessagesAfter"), BridgeRoomOnGetHistoryResults);
  });
}

QelBool RoomGetHistoryById(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeRoomHistoryAround(bridge, request, reply, "messageId", ZoketRoomGetHistoryById);
}

QelBool RoomGetHistoryByTime(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeRoomHistoryAround(bridge, request, reply, "time", ZoketRoomGetHistoryByTime);
}

QelBool RoomMessageSearch(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeRoomBool(bridge, request, reply, [request](ZoketRoomImpl* room) {
    return ZoketRoomMessageSearch(room, ZoketScriptBridgeArgumentString(request, "searchText"),
                                  ZoketScriptBridgeArgumentUint(request, "index"),
                                  ZoketScriptBridgeArgumentUint(request, "pageSize"), BridgeRoomOnMessageSearchResults);
  });
}

QelBool RoomGetRoomProperties(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeRoomBool(bridge, request, reply, [](ZoketRoomImpl* room) {
    return ZoketRoomGetRoomProperties(room, BridgeRoomOnGetRoomPropertiesResult);
  });
}

QelBool RoomSetRoomProperties(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeRoomBool(bridge, request, reply, [bridge, request](ZoketRoomImpl* room) {
    QelAllocator* allocator = ZoketScriptBridgeGetAllocator(bridge);
    QelJson parsed;
    QelJsonConstruct(&parsed, ZoketScriptBridgeArgumentString(request, "roomProperties"), allocator);
    const QelJson* member = QelJsonObjectGet(&parsed, "roomProperties");
    ZoketRoomProperties properties{};
    QelBool set = false;
    if (member != nullptr && ZoketRoomPropertiesFromJson(&properties, member, allocator) != nullptr) {
      set = ZoketRoomSetRoomProperties(room, &properties, BridgeRoomOnSetRoomPropertiesResult);
      ZoketRoomPropertiesDestruct(&properties);
    }
    QelJsonDestruct(&parsed);
    return set;
  });
}

QelBool RoomSetFavorite(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  ZoketRoomImpl* room = BridgeRoom(bridge, request);
  if (room == nullptr) return ReplyUnresolvedSubject(bridge, request, reply);
  ZoketRoomSetFavorite(room, ZoketScriptBridgeArgumentBool(request, "isFavorite"), BridgeRoomOnSetFavoriteResult);
  ZoketScriptBridgeReplyOk(bridge, nullptr, reply);
  return true;
}

QelBool RoomDelete(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  ZoketRoomImpl* room = BridgeRoom(bridge, request);
  if (room == nullptr) return ReplyUnresolvedSubject(bridge, request, reply);
  ZoketRoomDelete(room, BridgeRoomOnDeleteResult);
  ZoketScriptBridgeReplyOk(bridge, nullptr, reply);
  return true;
}

QelBool RoomRegisterRoomPropertiesEventListener(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeRoomBool(bridge, request, reply, [](ZoketRoomImpl* room) {
    return ZoketRoomRegisterRoomPropertiesEventListener(room, BridgeRoomOnRoomPropertiesChanged);
  });
}

QelBool RoomUnregisterRoomPropertiesEventListener(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeRoomBool(bridge, request, reply, ZoketRoomUnregisterRoomPropertiesEventListener);
}

QelBool RoomRegisterResourceManagerEventListener(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeRoomBool(bridge, request, reply, [](ZoketRoomImpl* room) {
    return ZoketRoomRegisterResourceManagerEventListener(room, BridgeRoomOnAvailableResourcesChanged,
                                                         BridgeRoomOnMaxRemoteSourcesChanged);
  });
}

QelBool RoomUnregisterResourceManagerEventListener(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeRoomBool(bridge, request, reply, ZoketRoomUnregisterResourceManagerEventListener);
}

QelBool RoomAcceptIncoming(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeRoomBool(bridge, request, reply, [](ZoketRoomImpl* room) {
    return ZoketRoomAcceptIncoming(room, BridgeRoomOnEntered, BridgeRoomOnExited);
  });
}

QelBool RoomRejectIncoming(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeRoomBool(bridge, request, reply, ZoketRoomRejectIncoming);
}

QelBool RoomGetType(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  ZoketRoomImpl* room = BridgeRoom(bridge, request);
  if (room == nullptr) return ReplyUnresolvedSubjectValue(bridge, request, reply);
  const char* name = BridgeRoomName(kBridgeRoomTypes, ZoketRoomGetType(room));
  return ReplyName(bridge, request, name, reply);
}

QelBool RoomInvite(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeRoomBool(bridge, request, reply, [request](ZoketRoomImpl* room) {
    return ZoketRoomInvite(room, ZoketScriptBridgeArgumentString(request, "userId"),
                           ZoketScriptBridgeArgumentString(request, "message"));
  });
}

QelBool RoomInviteAll(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeRoomBool(bridge, request, reply, [request](ZoketRoomImpl* room) {
    return ZoketRoomInviteAll(room, ZoketScriptBridgeArgumentString(request, "message"));
  });
}

// "userIds" is JSON text whose member "userIds" is the array of ids; other
// text or a missing member invites nobody.
QelBool RoomInviteN(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeRoomBool(bridge, request, reply, [bridge, request](ZoketRoomImpl* room) {
    QelAllocator* allocator = ZoketScriptBridgeGetAllocator(bridge);
    QelJson parsed;
    QelJsonConstruct(&parsed, ZoketScriptBridgeArgumentString(request, "userIds"), allocator);
    const QelJson* ids = QelJsonObjectGet(&parsed, "userIds");
    QelVector_QelString userIds;
    QelVector_QelStringConstructDefault(&userIds, allocator);
    QelBool listed = ids != nullptr;
    for (QelSizeT i = 0; listed && i < QelJsonArrayGetSize(ids); ++i) {
      const QelString* id = QelJsonGetString(QelJsonArrayGetAt(ids, i));
      listed = id != nullptr && QelVector_QelStringPushBack(&userIds, id);
    }
    const QelBool sent =
        listed && ZoketRoomInviteN(room, &userIds, ZoketScriptBridgeArgumentString(request, "message"));
    QelVector_QelStringDestruct(&userIds);
    QelJsonDestruct(&parsed);
    return sent;
  });
}

}  // namespace qel::bridge
