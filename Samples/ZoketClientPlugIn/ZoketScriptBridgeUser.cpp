// The user family of the script bridge: construction and release, settings,
// the five log-ins and the log-out, searches, roster and presence, and the
// producers of the user's events that need no room or call.
#include "Api/Records/ZoketStatsJson.h"
#include "Api/ZoketRoom.h"
#include "Api/ZoketUser.h"
#include "Json/QelJsonValue.h"
#include "Os/QelCStr.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeArguments.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeEvents.h"
#include "ZoketClientPlugIn/ZoketScriptBridgeMethods.h"

#include <iterator>

namespace {

// ---- Names of the enumerations the events write ----

template <QelSizeT N>
const char* BridgeUserName(const char* const (&names)[N], QelInt value) {
  return value >= 0 && static_cast<QelSizeT>(value) < N ? names[value] : nullptr;
}

constexpr const char* kBridgeLoginResults[] = {
    "ZOKET_USERLOGINRESULT_OK",
    "ZOKET_USERLOGINRESULT_ConnectionFailed",
    "ZOKET_USERLOGINRESULT_ConnectionLost",
    "ZOKET_USERLOGINRESULT_ConnectionTimeout",
    "ZOKET_USERLOGINRESULT_NoResponse",
    "ZOKET_USERLOGINRESULT_Terminated",
    "ZOKET_USERLOGINRESULT_InvalidUser",
    "ZOKET_USERLOGINRESULT_InvalidPassword",
    "ZOKET_USERLOGINRESULT_MiscAuthError",
    "ZOKET_USERLOGINRESULT_Cancelled",
    "ZOKET_USERLOGINRESULT_MiscError",
    "ZOKET_USERLOGINRESULT_WebProxyAuthenticationRequired",
};
constexpr const char* kBridgeLogoutReasons[] = {
    "ZOKET_USERLOGOUTREASON_LoggedOut",         "ZOKET_USERLOGOUTREASON_ConnectionLost",
    "ZOKET_USERLOGOUTREASON_ConnectionTimeout", "ZOKET_USERLOGOUTREASON_NoResponse",
    "ZOKET_USERLOGOUTREASON_Terminated",        "ZOKET_USERLOGOUTREASON_MiscError",
};
constexpr const char* kBridgeConnectionReasons[] = {
    "ZOKET_USERCONNECTIONSTATUSCHANGEDREASON_OK",
    "ZOKET_USERCONNECTIONSTATUSCHANGEDREASON_LostContactWithServer",
    "ZOKET_USERCONNECTIONSTATUSCHANGEDREASON_NoCommunicationWithServer",
    "ZOKET_USERCONNECTIONSTATUSCHANGEDREASON_NoValidNetworkInterfaces",
    "ZOKET_USERCONNECTIONSTATUSCHANGEDREASON_NetworkInterfaceChanged",
    "ZOKET_USERCONNECTIONSTATUSCHANGEDREASON_MiscNetworkError",
    "ZOKET_USERCONNECTIONSTATUSCHANGEDREASON_ConnectionError",
};
constexpr const char* kBridgeTokenTypes[] = {"ZOKET_USERTOKENTYPE_RefreshToken", "ZOKET_USERTOKENTYPE_AccessToken"};
constexpr const char* kBridgeSearchResults[] = {
    "ZOKET_USERSEARCHRESULT_OK",
    "ZOKET_USERSEARCHRESULT_NoRecords",
    "ZOKET_USERSEARCHRESULT_NoResponse",
    "ZOKET_USERSEARCHRESULT_MiscLocalError",
    "ZOKET_USERSEARCHRESULT_MiscRemoteError",
};
constexpr const char* kBridgeContactResults[] = {
    "ZOKET_USERGETCONTACTRESULT_OK",
    "ZOKET_USERGETCONTACTRESULT_NoResponse",
    "ZOKET_USERGETCONTACTRESULT_Unauthorized",
    "ZOKET_USERGETCONTACTRESULT_MiscLocalError",
    "ZOKET_USERGETCONTACTRESULT_MiscRemoteError",
};

// Names the page may send, in value order.
constexpr const char* kBridgePresenceStates[] = {
    "ZOKET_CONTACTPRESENCESTATE_Unavailable",  "ZOKET_CONTACTPRESENCESTATE_DoNotDisturb",
    "ZOKET_CONTACTPRESENCESTATE_ExtendedAway", "ZOKET_CONTACTPRESENCESTATE_Away",
    "ZOKET_CONTACTPRESENCESTATE_Available",    "ZOKET_CONTACTPRESENCESTATE_InterestedInChat",
};
constexpr const char* kBridgeRoomSearchFields[] = {
    "ZOKET_ROOMSEARCHFIELD_Owner",      "ZOKET_ROOMSEARCHFIELD_Admin", "ZOKET_ROOMSEARCHFIELD_Moderator",
    "ZOKET_ROOMSEARCHFIELD_Member",     "ZOKET_ROOMSEARCHFIELD_User",  "ZOKET_ROOMSEARCHFIELD_Name",
    "ZOKET_ROOMSEARCHFIELD_Subject",    "ZOKET_ROOMSEARCHFIELD_Type",  "ZOKET_ROOMSEARCHFIELD_Public",
    "ZOKET_ROOMSEARCHFIELD_NonMembers",
};
constexpr const char* kBridgeRoomSearchRelations[] = {"ZOKET_ROOMSEARCHFIELDRELATION_OR",
                                                      "ZOKET_ROOMSEARCHFIELDRELATION_AND"};
constexpr const char* kBridgeUserSearchFields[] = {"ZOKET_USERSEARCHFIELD_UID", "ZOKET_USERSEARCHFIELD_EMAIL",
                                                   "ZOKET_USERSEARCHFIELD_NAME", "ZOKET_USERSEARCHFIELD_TELNO"};

// The value of the name equal to `text` ignoring ASCII case, or -1.
template <QelSizeT N>
QelInt BridgeUserValueOf(const char* const (&names)[N], const char* text) {
  for (QelSizeT i = 0; i < N; ++i) {
    if (QelCStrCompareNoCase(names[i], text) == 0) return static_cast<QelInt>(i);
  }
  return -1;
}

// ---- Events ----

// The further members of one event, written by `write`.
template <class Write>
QelBool BridgeUserMembers(QelJson* record, QelVoidPtr context) {
  return (*static_cast<Write*>(context))(record);
}

// `room`, when given, is carried beside the user; `text`, when given, is a
// member written as text whose placeholder `write` sets.
template <class Write>
void BridgeUserProduce(const ZoketUser* user, const char* event, Write write, const ZoketRoom* room = nullptr,
                       const ZoketScriptBridgeTextMember* text = nullptr) {
  const ZoketScriptBridgeEventObject objects[] = {{user, ZOKET_SCRIPTBRIDGEOBJECTTYPE_User},
                                                  {room, ZOKET_SCRIPTBRIDGEOBJECTTYPE_Room}};
  ZoketScriptBridgeProduceEventWith(ZoketUserGetUserData(user->object), event, objects, std::size(objects),
                                    BridgeUserMembers<Write>, &write, text, text != nullptr ? 1 : 0);
}

// The text of an array of one form per element of the vector `data` points at.
template <class Vector, class Element, QelBool (*kWrite)(const Element*, QelString*)>
QelBool BridgeUserWriteArray(const void* data, QelString* output) {
  const auto* list = static_cast<const Vector*>(data);
  if (QelStringAppendChar(output, '[') == nullptr) return false;
  for (const Element* element = list->begin; element != list->end; ++element) {
    const QelSizeT before = output->length;
    if ((element != list->begin && QelStringAppendChar(output, ',') == nullptr) || !kWrite(element, output))
      return false;
    // Room for the rest at the first form's size and an eighth more, so
    // that a list of thousands is not copied at every doubling; a refusal
    // leaves the growth to the appends.
    if (element == list->begin) {
      const QelSizeT rest = static_cast<QelSizeT>(list->end - element - 1);
      const QelSizeT size = output->length - before + 1;
      if (rest != 0 && rest <= output->allocator->maxSingleAllocation / size)
        QelStringReserve(output, output->length + rest * size + rest * size / 8);
    }
  }
  return QelStringAppendChar(output, ']') != nullptr;
}

// A name member, left out for a value outside its table.
template <QelSizeT N>
bool BridgeUserSetName(QelJson* record, const char* member, const char* const (&names)[N], QelInt value) {
  const char* name = BridgeUserName(names, value);
  return name == nullptr || QelJsonObjectSetString(record, member, name);
}

// An array member of one form per element.
template <class Element, class ToJson>
bool BridgeUserSetArray(QelJson* record, const char* member, const Element* begin, const Element* end, ToJson toJson) {
  QelAllocator* allocator = QelJsonGetAllocator(record);
  QelJson array;
  if (QelJsonConstructArray(&array, allocator) == nullptr) return false;
  bool ok = true;
  // Forms and the array are moved into place: a roster of thousands would
  // otherwise be copied whole twice.
  for (const Element* element = begin; ok && element != end; ++element) {
    QelJson form;
    ok = QelJsonConstructObject(&form, allocator) != nullptr;
    if (ok) {
      ok = toJson(element, &form, allocator) != nullptr && QelJsonArrayAppendTake(&array, &form) != nullptr;
      QelJsonDestruct(&form);
    }
  }
  ok = ok && QelJsonObjectSetTake(record, member, &array) != nullptr;
  QelJsonDestruct(&array);
  return ok;
}

bool BridgeUserSetContact(QelJson* record, const ZoketContact* contact) {
  if (contact == nullptr) return true;
  QelJson form;
  if (QelJsonConstructObject(&form, QelJsonGetAllocator(record)) == nullptr) return false;
  const bool ok = ZoketContactToJson(contact, &form, QelJsonGetAllocator(record)) != nullptr &&
                  QelJsonObjectSet(record, "ZoketContact", &form);
  QelJsonDestruct(&form);
  return ok;
}

void BridgeOnLoginComplete(const ZoketUser* user, ZoketUserLoginResult result, QelBool secure) {
  BridgeUserProduce(user, "ZoketUserOnLoginComplete", [&](QelJson* record) {
    return BridgeUserSetName(record, "result", kBridgeLoginResults, result) &&
           QelJsonObjectSetBool(record, "secure", secure);
  });
}

void BridgeOnLoggedOut(const ZoketUser* user, ZoketUserLogoutReason reason) {
  BridgeUserProduce(user, "ZoketUserOnLoggedOut",
                    [&](QelJson* record) { return BridgeUserSetName(record, "reason", kBridgeLogoutReasons, reason); });
}

void BridgeOnConnectionStatusChanged(const ZoketUser* user, ZoketUserConnectionStatusChangedReason reason) {
  BridgeUserProduce(user, "ZoketUserOnConnectionStatusChanged", [&](QelJson* record) {
    return BridgeUserSetName(record, "reason", kBridgeConnectionReasons, reason);
  });
}

void BridgeOnTokenReceived(const ZoketUser* user, const char* token, ZoketUserTokenType type) {
  BridgeUserProduce(user, "ZoketUserOnTokenReceived", [&](QelJson* record) {
    return QelJsonObjectSetString(record, "token", token != nullptr ? token : "") &&
           BridgeUserSetName(record, "tokenType", kBridgeTokenTypes, type);
  });
}

void BridgeOnWebProxyCredentialsRequest(const ZoketUser* user) {
  BridgeUserProduce(user, "ZoketUserOnWebProxyCredentialsRequest", [](QelJson*) { return true; });
}

void BridgeOnGetContactResult(const ZoketUser* user, const ZoketContact* contact, ZoketUserGetContactResult result) {
  BridgeUserProduce(user, "ZoketUserOnGetContactResult", [&](QelJson* record) {
    return BridgeUserSetContact(record, contact) && BridgeUserSetName(record, "result", kBridgeContactResults, result);
  });
}

void BridgeOnUpdateSelf(const ZoketUser* user, const ZoketContact* contact) {
  BridgeUserProduce(user, "ZoketUserOnUpdateSelf",
                    [&](QelJson* record) { return BridgeUserSetContact(record, contact); });
}

void BridgeOnUpdateRosterContact(const ZoketUser* user, const ZoketContact* contact) {
  BridgeUserProduce(user, "ZoketUserOnUpdateRosterContact",
                    [&](QelJson* record) { return BridgeUserSetContact(record, contact); });
}

void BridgeOnRemoveRosterContact(const ZoketUser* user, const char* address) {
  BridgeUserProduce(user, "ZoketUserOnRemoveRosterContact", [&](QelJson* record) {
    return QelJsonObjectSetString(record, "uri", address != nullptr ? address : "");
  });
}

constexpr const char* kBridgeRoomCreateResults[] = {
    "ZOKET_USERROOMCREATERESULT_OK",
    "ZOKET_USERROOMCREATERESULT_NoResponse",
    "ZOKET_USERROOMCREATERESULT_NotFound",
    "ZOKET_USERROOMCREATERESULT_Unauthorized",
    "ZOKET_USERROOMCREATERESULT_MiscLocalError",
    "ZOKET_USERROOMCREATERESULT_MiscRemoteError",
    "ZOKET_USERROOMCREATERESULT_DuplicateName",
};

// A room the user hands the page gets the bridge link its own events need,
// and joins the object table with a reference of the page's own, which
// "ZoketRoomDestruct" gives back.
void BridgeUserKeepRoom(const ZoketUser* user, const ZoketRoom* room) {
  ZoketScriptBridge bridge;
  const QelVoidPtr link = ZoketUserGetUserData(user->object);
  if (room == nullptr || ZoketScriptBridgeAcquire(&bridge, link) == nullptr) return;
  ZoketRoomSetUserData(room->object, link);
  ZoketScriptBridgeObjectTableAdd(&bridge, ZoketScriptBridgeObjectIdGet(room), room, ZOKET_SCRIPTBRIDGEOBJECTTYPE_Room);
  QelSharedPtr_ZoketScriptBridgeImplDestruct(&bridge);
}

// The room's form inside the member the event wrote for it.
bool BridgeUserSetRoomForm(QelJson* record, const ZoketRoom* room) {
  return room == nullptr || qel::bridge::RoomSetForm(record, room);
}

void BridgeOnRoomCreated(const ZoketUser* user, const ZoketRoom* room, ZoketUserRoomCreateResult result,
                         const char* createToken) {
  BridgeUserKeepRoom(user, room);
  BridgeUserProduce(
      user, "ZoketUserOnRoomCreated",
      [&](QelJson* record) {
        return BridgeUserSetRoomForm(record, room) &&
               BridgeUserSetName(record, "result", kBridgeRoomCreateResults, result) &&
               QelJsonObjectSetString(record, "createToken", createToken != nullptr ? createToken : "");
      },
      room);
}

void BridgeOnRoomCreatedByInvite(const ZoketUser* user, const ZoketRoom* room, const ZoketContact* contact,
                                 const char* message) {
  BridgeUserKeepRoom(user, room);
  BridgeUserProduce(
      user, "ZoketUserOnRoomCreatedByInvite",
      [&](QelJson* record) {
        return BridgeUserSetRoomForm(record, room) && BridgeUserSetContact(record, contact) &&
               QelJsonObjectSetString(record, "message", message != nullptr ? message : "");
      },
      room);
}

bool BridgeUserSetRooms(QelJson* record, const QelVector_ZoketRoomInfo* rooms) {
  return BridgeUserSetArray(record, "roomInfo", rooms->begin, rooms->end, ZoketRoomInfoToJson);
}

void BridgeOnRoomSearchResults(const ZoketUser* user, const char* text, ZoketUserSearchResult result,
                               const QelVector_ZoketRoomInfo* rooms, QelSizeT numRecords) {
  BridgeUserProduce(user, "ZoketUserOnRoomSearchResults", [&](QelJson* record) {
    return QelJsonObjectSetString(record, "searchText", text != nullptr ? text : "") &&
           BridgeUserSetName(record, "searchResult", kBridgeSearchResults, result) &&
           BridgeUserSetRooms(record, rooms) && QelJsonObjectSetUint64(record, "numRecords", numRecords);
  });
}

void BridgeOnUserSearchResults(const ZoketUser* user, const char* text, ZoketUserSearchResult result,
                               const QelVector_ZoketUserSearchContact* contacts, QelSizeT numRecords) {
  const ZoketScriptBridgeTextMember found{
      "contacts",
      BridgeUserWriteArray<QelVector_ZoketUserSearchContact, ZoketUserSearchContact, ZoketContactInfoWriteJson>,
      contacts};
  BridgeUserProduce(
      user, "ZoketUserOnUserSearchResults",
      [&](QelJson* record) {
        return QelJsonObjectSetString(record, "searchText", text != nullptr ? text : "") &&
               BridgeUserSetName(record, "searchResult", kBridgeSearchResults, result) &&
               ZoketScriptBridgeSetTextPlaceholder(record, found.name) &&
               QelJsonObjectSetUint64(record, "numRecords", numRecords);
      },
      nullptr, &found);
}

void BridgeOnRecentRoomResults(const ZoketUser* user, ZoketUserSearchResult result,
                               const QelVector_ZoketRoomInfo* rooms) {
  BridgeUserProduce(user, "ZoketUserOnRecentRoomResults", [&](QelJson* record) {
    return BridgeUserSetName(record, "searchResult", kBridgeSearchResults, result) && BridgeUserSetRooms(record, rooms);
  });
}

void BridgeOnFavoriteRoomResults(const ZoketUser* user, ZoketUserSearchResult result,
                                 const QelVector_ZoketRoomInfo* rooms) {
  BridgeUserProduce(user, "ZoketUserOnFavoriteRoomResults", [&](QelJson* record) {
    return BridgeUserSetName(record, "searchResult", kBridgeSearchResults, result) && BridgeUserSetRooms(record, rooms);
  });
}

// ---- Arguments ----

ZoketUserImpl* BridgeUser(ZoketScriptBridge* bridge, const QelUri* request, const char* name = "u") {
  const auto* user = static_cast<const ZoketUser*>(
      ZoketScriptBridgeArgumentHandle(bridge, request, name, ZOKET_SCRIPTBRIDGEOBJECTTYPE_User));
  return user != nullptr ? user->object : nullptr;
}

// A text that is not passed when empty.
const char* BridgeUserNonEmpty(const QelUri* request, const char* name) {
  const char* text = ZoketScriptBridgeArgumentString(request, name);
  return *text != '\0' ? text : nullptr;
}

// The array of the list argument `name`: its JSON text holds an object whose
// member of the same name is the array; null when it does not.
const QelJson* BridgeUserList(const QelUri* request, const char* name, QelJson* parsed, QelAllocator* allocator) {
  QelJsonConstruct(parsed, ZoketScriptBridgeArgumentString(request, name), allocator);
  if (!QelJsonIsObject(parsed)) return nullptr;
  const QelJson* array = QelJsonObjectGet(parsed, name);
  return array != nullptr && QelJsonIsArray(array) ? array : nullptr;
}

// Calls take(element) for each element of a list argument, in order.
template <class Take>
bool BridgeUserReadList(const QelUri* request, const char* name, QelAllocator* allocator, Take take) {
  QelJson parsed;
  const QelJson* array = BridgeUserList(request, name, &parsed, allocator);
  bool ok = true;
  for (QelSizeT i = 0; array != nullptr && ok && i < QelJsonArrayGetSize(array); ++i) {
    ok = take(QelJsonArrayGetAt(array, i));
  }
  QelJsonDestruct(&parsed);
  return ok;
}

bool BridgeUserReadStrings(const QelUri* request, const char* name, QelVector_QelString* strings) {
  return BridgeUserReadList(request, name, strings->allocator, [&](const QelJson* element) {
    const QelString* text = QelJsonIsString(element) ? QelJsonGetString(element) : nullptr;
    QelString empty;
    QelStringConstructDefault(&empty, strings->allocator);
    const bool pushed = QelVector_QelStringPushBack(strings, text != nullptr ? text : &empty);
    QelStringDestruct(&empty);
    return pushed;
  });
}

// Each element by its name; one that names nothing takes the element before
// it's value (the first one the table's first).
template <class Vector, QelSizeT N, class PushBack>
bool BridgeUserReadNames(const QelUri* request, const char* name, const char* const (&names)[N], Vector* values,
                         PushBack pushBack) {
  QelInt last = 0;
  return BridgeUserReadList(request, name, values->allocator, [&](const QelJson* element) {
    const QelString* text = QelJsonIsString(element) ? QelJsonGetString(element) : nullptr;
    const QelInt value = text != nullptr ? BridgeUserValueOf(names, QelStringCStr(text)) : -1;
    if (value >= 0) last = value;
    return pushBack(values, &last);
  });
}

template <class Call>
QelBool BridgeUserBool(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply, Call call,
                       const char* name = "u") {
  ZoketUserImpl* user = BridgeUser(bridge, request, name);
  if (user == nullptr) return qel::bridge::ReplyUnresolvedSubjectValue(bridge, request, reply);
  return qel::bridge::ReplyBool(bridge, call(user), reply);
}

// Creations whose token the API may write back: `call` gets the user and
// the page's token as a text of its own.
template <class Call>
QelBool BridgeUserWithToken(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply, Call call) {
  return BridgeUserBool(bridge, request, reply, [&](ZoketUserImpl* user) {
    QelString token;
    if (QelStringConstructCStr(&token, ZoketScriptBridgeArgumentString(request, "createToken"),
                               ZoketScriptBridgeGetAllocator(bridge)) == nullptr)
      return QelBool{false};
    const QelBool asked = call(user, &token);
    QelStringDestruct(&token);
    return asked;
  });
}

template <class Call>
QelBool BridgeUserVoid(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply, Call call) {
  ZoketUserImpl* user = BridgeUser(bridge, request);
  if (user == nullptr) return qel::bridge::ReplyUnresolvedSubject(bridge, request, reply);
  call(user);
  ZoketScriptBridgeReplyOk(bridge, nullptr, reply);
  return true;
}

// The five log-ins share their arguments after the first one.
typedef QelBool (*BridgeUserLoginFunction)(ZoketUserImpl*, const char*, const char*, QelUint, const char*,
                                           ZoketUserOnLoginComplete, ZoketUserOnLoggedOut,
                                           ZoketUserOnConnectionStatusChanged, ZoketUserOnTokenReceived,
                                           ZoketUserOnWebProxyCredentialsRequest);

QelBool BridgeUserLogin(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply,
                        BridgeUserLoginFunction login, const char* secret, bool emptyGivesNone = false) {
  return BridgeUserBool(bridge, request, reply, [&](ZoketUserImpl* user) {
    const char* text = ZoketScriptBridgeArgumentString(request, secret);
    return login(user, emptyGivesNone && *text == '\0' ? nullptr : text,
                 ZoketScriptBridgeArgumentString(request, "host"), ZoketScriptBridgeArgumentUint(request, "port"),
                 ZoketScriptBridgeArgumentString(request, "serviceType"), BridgeOnLoginComplete, BridgeOnLoggedOut,
                 BridgeOnConnectionStatusChanged, BridgeOnTokenReceived, BridgeOnWebProxyCredentialsRequest);
  });
}

typedef QelBool (*BridgeUserTextSearch)(ZoketUserImpl*, const char*, QelUint, QelUint, ZoketUserOnRoomSearchResults);

QelBool BridgeUserRoomSearch(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply,
                             BridgeUserTextSearch search) {
  return BridgeUserBool(bridge, request, reply, [&](ZoketUserImpl* user) {
    return search(user, ZoketScriptBridgeArgumentString(request, "searchText"),
                  ZoketScriptBridgeArgumentUint(request, "index"), ZoketScriptBridgeArgumentUint(request, "pageSize"),
                  BridgeOnRoomSearchResults);
  });
}

typedef QelBool (*BridgeUserIdRequest)(ZoketUserImpl*, const char*);

QelBool BridgeUserIdBool(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply, BridgeUserIdRequest call) {
  return BridgeUserBool(bridge, request, reply, [&](ZoketUserImpl* user) {
    return call(user, ZoketScriptBridgeArgumentString(request, "userId"));
  });
}

QelBool BridgeUserRelease(ZoketScriptBridge* bridge, const QelUri* request, const char* key, QelString* reply) {
  ZoketScriptBridgeObjectTableRelease(bridge, ZoketScriptBridgeArgumentUint(request, key),
                                      ZOKET_SCRIPTBRIDGEOBJECTTYPE_User);
  ZoketScriptBridgeReplyOk(bridge, nullptr, reply);
  return true;
}

}  // namespace

const ZoketScriptBridgeObjectTypeOps ZoketScriptBridgeUserOps =
    qel::bridge::ObjectTypeOps<ZoketUser, ZoketUserSetUserData>();

namespace qel::bridge {

QelBool UserConstruct(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  const auto* endpoint = static_cast<const ZoketEndpoint*>(
      ZoketScriptBridgeArgumentHandle(bridge, request, "endpoint", ZOKET_SCRIPTBRIDGEOBJECTTYPE_Endpoint));
  ZoketUser user;
  if (endpoint == nullptr || ZoketUserConstruct(&user, const_cast<ZoketEndpoint*>(endpoint),
                                                ZoketScriptBridgeGetAllocator(bridge)) == nullptr) {
    return ReplyUnresolvedSubject(bridge, request, reply);
  }
  ZoketUserSetUserData(user.object, ZoketScriptBridgeGetUserData(bridge));
  const QelUint id = ZoketScriptBridgeObjectIdGet(&user);
  const bool held = id != 0 && ZoketScriptBridgeObjectTableAdd(bridge, id, &user, ZOKET_SCRIPTBRIDGEOBJECTTYPE_User);
  if (!held) ZoketUserSetUserData(user.object, nullptr);
  ZoketUserDestruct(&user);
  if (!held) return ReplyUnresolvedSubject(bridge, request, reply);
  QelJson data;
  if (QelJsonConstructObject(&data, ZoketScriptBridgeGetAllocator(bridge)) == nullptr) return false;
  ZoketScriptBridgeAddObjectMember(bridge, id, "ZoketUser", &data);
  ZoketScriptBridgeReplyOk(bridge, &data, reply);
  QelJsonDestruct(&data);
  return true;
}

QelBool UserDestruct(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeUserRelease(bridge, request, "obj", reply);
}

QelBool UserAcknowledge(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeUserRelease(bridge, request, "u", reply);
}

QelBool UserRoomAcknowledge(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  ZoketScriptBridgeObjectTableRelease(bridge, ZoketScriptBridgeArgumentUint(request, "u"),
                                      ZOKET_SCRIPTBRIDGEOBJECTTYPE_User);
  ZoketScriptBridgeObjectTableRelease(bridge, ZoketScriptBridgeArgumentUint(request, "room"),
                                      ZOKET_SCRIPTBRIDGEOBJECTTYPE_Room);
  ZoketScriptBridgeReplyOk(bridge, nullptr, reply);
  return true;
}

QelBool UserGetEndpoint(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  ZoketUserImpl* user = BridgeUser(bridge, request);
  if (user == nullptr) return ReplyUnresolvedSubjectValue(bridge, request, reply);
  ZoketEndpoint endpoint;
  ZoketUserGetEndpoint(user, &endpoint);
  const QelUint id = ZoketScriptBridgeObjectIdGet(&endpoint);
  ZoketEndpointDestruct(&endpoint);
  return ReplyObject(bridge, id, "ZoketEndpoint", reply);
}

QelBool UserGetId(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  ZoketUserImpl* user = BridgeUser(bridge, request);
  if (user == nullptr) return ReplyUnresolvedSubjectValue(bridge, request, reply);
  return ReplyText(bridge, ZoketUserGetId(user), reply);
}

QelBool UserGetStats(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  ZoketUserImpl* user = BridgeUser(bridge, request, "r");
  if (user == nullptr) return ReplyUnresolvedSubjectValue(bridge, request, reply);
  QelAllocator* allocator = ZoketScriptBridgeGetAllocator(bridge);
  ZoketUserStats stats;
  QelJson given;
  QelJsonConstruct(&given, ZoketScriptBridgeArgumentString(request, "stats"), allocator);
  const bool read = ZoketUserStatsFromJson(&stats, &given, allocator) != nullptr ||
                    ZoketUserStatsConstruct(&stats, allocator) != nullptr;
  QelJsonDestruct(&given);
  if (!read) return false;
  const QelBool filled = ZoketUserGetStats(user, &stats);
  QelJson data, form;
  bool ok = QelJsonConstructObject(&data, allocator) != nullptr;
  if (ok) {
    ok = QelJsonConstructObject(&form, allocator) != nullptr;
    if (ok) {
      ok = ZoketUserStatsToJson(&stats, &form, allocator) != nullptr && QelJsonObjectSet(&data, "stats", &form) &&
           QelJsonObjectSetBool(&data, "retValue", filled);
      QelJsonDestruct(&form);
    }
    if (ok) ZoketScriptBridgeReplyOk(bridge, &data, reply);
    QelJsonDestruct(&data);
  }
  ZoketUserStatsDestruct(&stats);
  return ok;
}

QelBool UserSetDisplayName(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeUserVoid(bridge, request, reply, [&](ZoketUserImpl* user) {
    ZoketUserSetDisplayName(user, ZoketScriptBridgeArgumentString(request, "displayName"));
  });
}

QelBool UserSetCA(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeUserVoid(bridge, request, reply, [&](ZoketUserImpl* user) {
    ZoketUserSetCA(user, BridgeUserNonEmpty(request, "ca"), BridgeUserNonEmpty(request, "caFilePath"),
                   BridgeUserNonEmpty(request, "caDir"));
  });
}

QelBool UserSetWebProxyAddressCredentials(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeUserVoid(bridge, request, reply, [&](ZoketUserImpl* user) {
    ZoketUserSetWebProxyAddressCredentials(user, ZoketScriptBridgeArgumentString(request, "proxyAddress"),
                                           ZoketScriptBridgeArgumentString(request, "username"),
                                           ZoketScriptBridgeArgumentString(request, "password"));
  });
}

QelBool UserLogin(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeUserBool(bridge, request, reply, [&](ZoketUserImpl* user) {
    return ZoketUserLogin(
        user, ZoketScriptBridgeArgumentString(request, "username"),
        ZoketScriptBridgeArgumentString(request, "password"), ZoketScriptBridgeArgumentString(request, "host"),
        ZoketScriptBridgeArgumentUint(request, "port"), ZoketScriptBridgeArgumentString(request, "serviceType"),
        BridgeOnLoginComplete, BridgeOnLoggedOut, BridgeOnConnectionStatusChanged, BridgeOnTokenReceived,
        BridgeOnWebProxyCredentialsRequest);
  });
}

QelBool UserLoginAsGuest(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeUserLogin(bridge, request, reply, ZoketUserLoginAsGuest, "displayName", true);
}

QelBool UserLoginWithAccessToken(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeUserLogin(bridge, request, reply, ZoketUserLoginWithAccessToken, "accessToken");
}

QelBool UserLoginWithRefreshToken(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeUserLogin(bridge, request, reply, ZoketUserLoginWithRefreshToken, "refreshToken");
}

QelBool UserLoginWithTenantToken(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeUserLogin(bridge, request, reply, ZoketUserLoginWithTenantToken, "provisionToken");
}

QelBool UserLogout(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeUserBool(bridge, request, reply, ZoketUserLogout, "user");
}

QelBool UserSearchUsers(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeUserBool(bridge, request, reply, [&](ZoketUserImpl* user) {
    return ZoketUserSearchUsers(user, ZoketScriptBridgeArgumentString(request, "searchText"),
                                ZoketScriptBridgeArgumentUint(request, "index"),
                                ZoketScriptBridgeArgumentUint(request, "pageSize"), BridgeOnUserSearchResults);
  });
}

QelBool UserAdvancedSearchUsers(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeUserBool(bridge, request, reply, [&](ZoketUserImpl* user) {
    QelAllocator* allocator = ZoketScriptBridgeGetAllocator(bridge);
    QelVector_ZoketUserSearchField fields;
    QelVector_QelString values;
    QelVector_ZoketUserSearchFieldConstructDefault(&fields, allocator);
    QelVector_QelStringConstructDefault(&values, allocator);
    const bool read = BridgeUserReadNames(request, "fieldSet", kBridgeUserSearchFields, &fields,
                                          QelVector_ZoketUserSearchFieldPushBack) &&
                      BridgeUserReadStrings(request, "fieldValues", &values);
    const QelBool sent = read && ZoketUserAdvancedSearchUsers(
                                     user, &fields, &values, ZoketScriptBridgeArgumentString(request, "searchToken"),
                                     ZoketScriptBridgeArgumentUint(request, "index"),
                                     ZoketScriptBridgeArgumentUint(request, "pageSize"), BridgeOnUserSearchResults);
    QelVector_QelStringDestruct(&values);
    QelVector_ZoketUserSearchFieldDestruct(&fields);
    return sent;
  });
}

QelBool UserAdvancedSearchRooms(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeUserBool(bridge, request, reply, [&](ZoketUserImpl* user) {
    QelAllocator* allocator = ZoketScriptBridgeGetAllocator(bridge);
    QelVector_ZoketRoomSearchField fields;
    QelVector_ZoketRoomSearchFieldRelation relations;
    QelVector_QelString values;
    QelVector_ZoketRoomSearchFieldConstructDefault(&fields, allocator);
    QelVector_ZoketRoomSearchFieldRelationConstructDefault(&relations, allocator);
    QelVector_QelStringConstructDefault(&values, allocator);
    const bool read = BridgeUserReadNames(request, "fieldSet", kBridgeRoomSearchFields, &fields,
                                          QelVector_ZoketRoomSearchFieldPushBack) &&
                      BridgeUserReadNames(request, "fieldRelations", kBridgeRoomSearchRelations, &relations,
                                          QelVector_ZoketRoomSearchFieldRelationPushBack) &&
                      BridgeUserReadStrings(request, "fieldValues", &values);
    const QelBool sent = read && ZoketUserAdvancedSearchRooms(user, &fields, &relations, &values,
                                                              ZoketScriptBridgeArgumentString(request, "searchToken"),
                                                              ZoketScriptBridgeArgumentUint(request, "index"),
                                                              ZoketScriptBridgeArgumentUint(request, "pageSize"),
                                                              BridgeOnRoomSearchResults);
    QelVector_QelStringDestruct(&values);
    QelVector_ZoketRoomSearchFieldRelationDestruct(&relations);
    QelVector_ZoketRoomSearchFieldDestruct(&fields);
    return sent;
  });
}

QelBool UserSearchRooms(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeUserRoomSearch(bridge, request, reply, ZoketUserSearchRooms);
}

QelBool UserSearchConversationRooms(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeUserRoomSearch(bridge, request, reply, ZoketUserSearchConversationRooms);
}

QelBool UserSearchTopicRooms(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeUserRoomSearch(bridge, request, reply, ZoketUserSearchTopicRooms);
}

QelBool UserSearchRoomsWithName(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeUserRoomSearch(bridge, request, reply, ZoketUserSearchRoomsWithName);
}

QelBool UserSearchRoomsWithOwner(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeUserRoomSearch(bridge, request, reply, ZoketUserSearchRoomsWithOwner);
}

QelBool UserSearchRoomsWithSubject(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeUserRoomSearch(bridge, request, reply, ZoketUserSearchRoomsWithSubject);
}

QelBool UserGetRecentRooms(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeUserBool(bridge, request, reply, [&](ZoketUserImpl* user) {
    return ZoketUserGetRecentRooms(user, ZoketScriptBridgeArgumentUint(request, "index"),
                                   ZoketScriptBridgeArgumentUint(request, "pageSize"), BridgeOnRecentRoomResults);
  });
}

QelBool UserGetFavoriteRooms(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeUserBool(bridge, request, reply, [&](ZoketUserImpl* user) {
    return ZoketUserGetFavoriteRooms(user, ZoketScriptBridgeArgumentUint(request, "index"),
                                     ZoketScriptBridgeArgumentUint(request, "pageSize"), BridgeOnFavoriteRoomResults);
  });
}

QelBool UserGetContact(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeUserBool(bridge, request, reply, [&](ZoketUserImpl* user) {
    return ZoketUserGetContact(user, ZoketScriptBridgeArgumentString(request, "userId"), BridgeOnGetContactResult);
  });
}

QelBool UserGetCurrentRoster(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  ZoketUserImpl* user = BridgeUser(bridge, request);
  if (user == nullptr) return ReplyUnresolvedSubjectValue(bridge, request, reply);
  QelAllocator* allocator = ZoketScriptBridgeGetAllocator(bridge);
  QelVector_ZoketContact roster;
  QelVector_ZoketContactConstructDefault(&roster, allocator);
  bool ok = BridgeUserReadList(request, "roster", allocator, [&](const QelJson* element) {
    ZoketContact contact;
    if (ZoketContactFromJson(&contact, element, allocator) == nullptr) return true;  // not a contact form
    const bool pushed = QelVector_ZoketContactPushBack(&roster, &contact);
    ZoketContactDestruct(&contact);
    return pushed;
  });
  const QelBool filled = ok && ZoketUserGetCurrentRoster(user, &roster);
  const ZoketScriptBridgeTextMember contacts{
      "roster", BridgeUserWriteArray<QelVector_ZoketContact, ZoketContact, ZoketContactWriteJson>, &roster};
  QelJson data;
  ok = ok && QelJsonConstructObject(&data, allocator) != nullptr;
  if (ok) {
    ok = ZoketScriptBridgeSetTextPlaceholder(&data, contacts.name) && QelJsonObjectSetBool(&data, "retValue", filled);
    if (ok) ZoketScriptBridgeReplyOkWith(bridge, &data, &contacts, 1, reply);
    QelJsonDestruct(&data);
  }
  QelVector_ZoketContactDestruct(&roster);
  return ok;
}

QelBool UserAddRosterContact(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeUserIdBool(bridge, request, reply, ZoketUserAddRosterContact);
}

QelBool UserRemoveRosterContact(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeUserIdBool(bridge, request, reply, ZoketUserRemoveRosterContact);
}

QelBool UserAllowSubscriber(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeUserIdBool(bridge, request, reply, ZoketUserAllowSubscriber);
}

QelBool UserBlockSubscriber(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeUserIdBool(bridge, request, reply, ZoketUserBlockSubscriber);
}

QelBool UserUpdatePresence(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeUserBool(bridge, request, reply, [&](ZoketUserImpl* user) {
    const QelInt state = BridgeUserValueOf(kBridgePresenceStates, ZoketScriptBridgeArgumentString(request, "state"));
    return ZoketUserUpdatePresence(
        user, state >= 0 ? static_cast<ZoketContactPresenceState>(state) : ZOKET_CONTACTPRESENCESTATE_Available,
        ZoketScriptBridgeArgumentString(request, "status"));
  });
}

QelBool UserRegisterContactEventListener(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeUserBool(bridge, request, reply, [](ZoketUserImpl* user) {
    return ZoketUserRegisterContactEventListener(user, BridgeOnUpdateSelf, BridgeOnUpdateRosterContact,
                                                 BridgeOnRemoveRosterContact);
  });
}

QelBool UserUnregisterContactEventListener(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeUserBool(bridge, request, reply, ZoketUserUnregisterContactEventListener);
}

QelBool UserCreateRoomWithId(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeUserBool(bridge, request, reply, [&](ZoketUserImpl* user) {
    return ZoketUserCreateRoomWithId(user, ZoketScriptBridgeArgumentString(request, "id"),
                                     BridgeUserNonEmpty(request, "createToken"), BridgeOnRoomCreated);
  });
}

QelBool UserCreateRoomFromId(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeUserWithToken(bridge, request, reply, [&](ZoketUserImpl* user, QelString* token) {
    return ZoketUserCreateRoomFromId(user, ZoketScriptBridgeArgumentString(request, "id"), token);
  });
}

// The page hears the token, a made one when it gave none, with the room.
QelBool UserCreateTopicRoom(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeUserWithToken(bridge, request, reply, [&](ZoketUserImpl* user, QelString* token) {
    return ZoketUserCreateTopicRoom(user, ZoketScriptBridgeArgumentString(request, "name"),
                                    ZoketScriptBridgeArgumentString(request, "description"), token,
                                    BridgeOnRoomCreated);
  });
}

QelBool UserGetConversationRoom(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeUserBool(bridge, request, reply, [&](ZoketUserImpl* user) {
    QelVector_QelString userIds;
    QelVector_QelStringConstructDefault(&userIds, ZoketScriptBridgeGetAllocator(bridge));
    const QelBool asked =
        BridgeUserReadStrings(request, "userIds", &userIds) &&
        ZoketUserGetConversationRoom(user, &userIds, BridgeUserNonEmpty(request, "createToken"), BridgeOnRoomCreated);
    QelVector_QelStringDestruct(&userIds);
    return asked;
  });
}

QelBool UserRegisterRoomEventListener(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeUserBool(bridge, request, reply, [](ZoketUserImpl* user) {
    return ZoketUserRegisterRoomEventListener(user, BridgeOnRoomCreatedByInvite);
  });
}

QelBool UserUnregisterRoomEventListener(ZoketScriptBridge* bridge, const QelUri* request, QelString* reply) {
  return BridgeUserBool(bridge, request, reply, ZoketUserUnregisterRoomEventListener);
}

}  // namespace qel::bridge
