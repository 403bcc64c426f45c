// The room's record, its construction over an engine room, its states and
// its entry and exit.
#include "Api/Private/ZoketRoomImpl.h"
#include "Api/ZoketClient.h"
#include "Api/ZoketTransport.h"
#include "Client/Conference/QelClientUser.h"
#include "Client/Model/QelRoomProperties.h"
#include "Os/QelLog.h"

#include <array>
#include <cstddef>

namespace {

QelInt ZoketRoomCategory() { return ZoketClientGetLogCategory(); }

constexpr std::array<const char*, 12> kZoketRoomStateNames = {
    "ZOKET_ROOMSTATE_Creating",
    "ZOKET_ROOMSTATE_Created",
    "ZOKET_ROOMSTATE_Entering",
    "ZOKET_ROOMSTATE_Entered",
    "ZOKET_ROOMSTATE_MediaRouteAcquiring",
    "ZOKET_ROOMSTATE_MediaRouteAcquired",
    "ZOKET_ROOMSTATE_MediaEnabling",
    "ZOKET_ROOMSTATE_MediaEnabled",
    "ZOKET_ROOMSTATE_MediaDisabling",
    "ZOKET_ROOMSTATE_MediaDisabled",
    "ZOKET_ROOMSTATE_Exiting",
    "ZOKET_ROOMSTATE_Exited",
};

void ZoketRoomImplDestruct(ZoketRoomImpl* room);

// Fills the id from the engine room while it is empty.
void ZoketRoomFillId(ZoketRoomImpl* room) {
  qel::MutexLock hold(&room->stateLock);
  if (!QelStringIsEmpty(&room->id)) return;
  const QelString* engineId = QelRoomGetId(&room->room);
  if (engineId != nullptr) QelStringAssign(&room->id, engineId);
}

QelBool ZoketRoomBuild(ZoketRoomImpl* room, const ZoketRoom* self, const ZoketUser* user, const QelRoom* engineRoom,
                       const char* createToken, ZoketRoomType type, QelAllocator* allocator) {
  QelClientUser* clientUser = ZoketUserGetClientUser(user->object);
  if (clientUser == nullptr) return false;
  if (QelCallbackGuardConstruct(&room->propertiesGuard, allocator) == nullptr) return false;
  if (QelCallbackGuardConstruct(&room->subjectGuard, allocator) == nullptr) {
    QelCallbackGuardDestruct(&room->propertiesGuard);
    return false;
  }
  if (QelCallbackGuardConstruct(&room->messageGuard, allocator) == nullptr) {
    QelCallbackGuardDestruct(&room->subjectGuard);
    QelCallbackGuardDestruct(&room->propertiesGuard);
    return false;
  }
  if (QelCallbackGuardConstruct(&room->resourceGuard, allocator) == nullptr) {
    QelCallbackGuardDestruct(&room->messageGuard);
    QelCallbackGuardDestruct(&room->subjectGuard);
    QelCallbackGuardDestruct(&room->propertiesGuard);
    return false;
  }
  if (!ZoketRoomParticipantsConstruct(&room->participants, allocator)) {
    QelCallbackGuardDestruct(&room->resourceGuard);
    QelCallbackGuardDestruct(&room->messageGuard);
    QelCallbackGuardDestruct(&room->subjectGuard);
    QelCallbackGuardDestruct(&room->propertiesGuard);
    return false;
  }
  QelMutexConstruct(&room->stateLock);
  QelWeakPtr_ZoketRoomImplConstructFromSharedPtr(&room->self, self);
  ZoketUserConstructCopy(&room->user, user);
  ZoketEndpoint endpoint{};
  if (ZoketUserGetEndpoint(user->object, &endpoint) != nullptr) {
    QelWeakPtr_ZoketEndpointImplConstructFromSharedPtr(&room->endpoint, &endpoint);
    ZoketEndpointDestruct(&endpoint);
  } else {
    room->endpoint.ref = nullptr;
  }
  room->allocator = allocator;
  room->userData = nullptr;
  room->onEntered = nullptr;
  room->onExited = nullptr;
  room->onMediaRouteAcquired = nullptr;
  room->onMediaEnabled = nullptr;
  room->onMediaFailed = nullptr;
  room->onMediaDisabled = nullptr;
  room->onGetRoomPropertiesResult = nullptr;
  room->onSetRoomPropertiesResult = nullptr;
  room->onGetHistoryResults = nullptr;
  room->onMessageSearchResults = nullptr;
  room->onSetFavoriteResult = nullptr;
  room->onDeleteResult = nullptr;
  room->onRoomPropertiesChanged = nullptr;
  room->onSetSubject = nullptr;
  room->onMessageReceived = nullptr;
  room->onMessageAcknowledged = nullptr;
  room->onMessageRead = nullptr;
  room->onMessageTypingIndication = nullptr;
  room->onAvailableResourcesChanged = nullptr;
  room->onMaxRemoteSourcesChanged = nullptr;
  QelStringConstructCStr(&room->createToken, createToken != nullptr ? createToken : "", allocator);
  QelStringConstructDefault(&room->id, allocator);
  QelSharedPtr_QelRoomImplConstructCopy(&room->room, engineRoom);
  room->state = ZOKET_ROOMSTATE_Exited;
  room->type = type;
  QelVector_QelStringConstructDefault(&room->conversationMembers, allocator);
  room->maxAudioSources = 3;
  room->maxVideoSources = 16;
  room->currentMaxVideoSources = 16;
  QelMediaReflectorConstruct(&room->mediaReflector, allocator);
  QelVector_QelMediaDescriptionConstructDefault(&room->mediaDescriptions, allocator);
  room->webProxyTransport = nullptr;
  room->proxyTransport = nullptr;
  QelVector_QelStringConstructDefault(&room->turnServers, allocator);
  ZoketRoomInstallEngineCallbacks(clientUser);
  QelRoomSetUserData(&room->room, &room->self);
  ZoketRoomInstallPropertyCallbacks(&room->room);
  room->constructed = true;
  ZoketRoomSetState_(room, ZOKET_ROOMSTATE_Creating);
  return true;
}

// Makes the API room over an engine room that `makeEngineRoom` fills in.
template <class MakeEngineRoom>
ZoketRoom* ZoketRoomMake(ZoketRoom* room, const ZoketUser* user, const char* createToken, ZoketRoomType type,
                         QelAllocator* allocator, MakeEngineRoom&& makeEngineRoom) {
  if (user == nullptr || user->object == nullptr || ZoketUserGetClientUser(user->object) == nullptr) {
    room->ref = nullptr;
    return nullptr;
  }
  QelRoom engineRoom{};
  if (!makeEngineRoom(&engineRoom)) {
    room->ref = nullptr;
    return nullptr;
  }
  ZoketRoom* made = qel::api::MakeObject<ZoketRoomImpl, ZoketRoomImplDestruct>(
      room, allocator, [&](ZoketRoomImpl* impl, const ZoketRoom* self) {
        return ZoketRoomBuild(impl, self, user, &engineRoom, createToken, type, allocator);
      });
  if (made == nullptr) QelRoomTerminate(&engineRoom);
  QelSharedPtr_QelRoomImplDestruct(&engineRoom);
  return made;
}

// A new engine room through the user's client user, made with `properties`:
// under `roomId`, or named by the technology when it is null.
bool ZoketRoomMakeEngineRoom(QelRoom* engine, const ZoketUser* user, const char* roomId,
                             const QelRoomProperties* properties, QelAllocator* allocator) {
  return QelRoomConstructFromId(engine, ZoketUserGetClientUser(user->object), roomId, properties, nullptr, nullptr,
                                allocator) != nullptr;
}

void ZoketRoomImplDestruct(ZoketRoomImpl* room) {
  const QelString* engineId = QelRoomGetId(&room->room);
  QEL_LOG(QEL_LOGLEVEL_Info, ZoketRoomCategory(), "ZoketRoomDestruct %p %s", static_cast<void*>(room),
          engineId != nullptr ? QelStringCStr(engineId) : "NONE");
  ZoketRoomTerminate(room);
  QelRoomSetUserData(&room->room, nullptr);
  QelSharedPtr_QelRoomImplDestruct(&room->room);
  ZoketRoomParticipantsDestruct(&room->participants);
  QelCallbackGuardDestruct(&room->resourceGuard);
  QelCallbackGuardDestruct(&room->messageGuard);
  QelCallbackGuardDestruct(&room->subjectGuard);
  QelCallbackGuardDestruct(&room->propertiesGuard);
  QelVector_QelMediaDescriptionDestruct(&room->mediaDescriptions);
  QelVector_QelStringDestruct(&room->turnServers);
  // The conference-server proxy may sit over the web proxy.
  ZoketTransportDestroyProxyTransport(room->proxyTransport, room->allocator);
  ZoketTransportDestroyWebProxyTransport(room->webProxyTransport, room->allocator);
  QelMediaReflectorDestruct(&room->mediaReflector);
  QelVector_QelStringDestruct(&room->conversationMembers);
  QelStringDestruct(&room->id);
  QelStringDestruct(&room->createToken);
  QelMutexDestruct(&room->stateLock);
  QelWeakPtr_ZoketEndpointImplDestruct(&room->endpoint);
  ZoketUserDestruct(&room->user);
  QelWeakPtr_ZoketRoomImplDestruct(&room->self);
}

// A conversation is private to its members, all of them owners, so that any
// of them can keep it up; false when a member could not be added.
bool ZoketRoomConversationProperties(QelRoomProperties* properties, const QelVector_QelString* members) {
  QelRoomPropertiesSetPublic(properties, false);
  QelRoomPropertiesSetType(properties, QEL_ROOMTYPE_Conversation);
  QelRoomPropertiesSetMembersOnly(properties, true);
  QelRoomPropertiesSetAllowVisitors(properties, false);
  bool added = true;
  for (const QelString* member = members->begin; member != members->end; ++member)
    added = QelRoomPropertiesSetClearance(properties, member, QEL_ROOMCLEARANCE_OWNER) && added;
  return added;
}

// Enter and Leave: the state test and change in one section, the engine's
// answer decides whether the change stands.
QelBool ZoketRoomRequest(ZoketRoomImpl* room, ZoketRoomState next, ZoketRoomState refused1, ZoketRoomState refused2,
                         QelBool (*request)(const QelRoom*)) {
  ZoketRoomState before;
  {
    qel::MutexLock hold(&room->stateLock);
    if (room->state == refused1 || room->state == refused2) return false;
    before = room->state;
    ZoketRoomSetStateLocked_(room, next);
  }
  if (request(&room->room)) return true;
  qel::MutexLock hold(&room->stateLock);
  if (room->state == next) ZoketRoomSetStateLocked_(room, before);
  return false;
}

}  // namespace

const char* ZoketRoomStateGetName(ZoketRoomState state) {
  if (state < 0 || static_cast<std::size_t>(state) >= kZoketRoomStateNames.size()) return "";
  return kZoketRoomStateNames[static_cast<std::size_t>(state)];
}

const char* ZoketRoomIdText(ZoketRoomImpl* room) { return QelStringCStr(ZoketRoomGetId(room)); }

void ZoketRoomSetStateLocked_(ZoketRoomImpl* room, ZoketRoomState state) {
  room->state = state;
  QEL_LOG(QEL_LOGLEVEL_Info, ZoketRoomCategory(), "ZoketRoomSetState %s %p %s", ZoketRoomStateGetName(state),
          static_cast<void*>(room), QelStringCStr(&room->id));
}

void ZoketRoomSetState_(ZoketRoomImpl* room, ZoketRoomState state) {
  qel::MutexLock hold(&room->stateLock);
  ZoketRoomSetStateLocked_(room, state);
}

QelBool ZoketRoomFromEngine(const QelRoom* engineRoom, ZoketRoom* room) {
  room->ref = nullptr;
  const auto* self = static_cast<const QelWeakPtr_ZoketRoomImpl*>(QelRoomGetUserData(engineRoom));
  if (self == nullptr) return false;
  return ZoketRoomConstructFromWeakPtr(room, self) != nullptr && room->ref != nullptr;
}

ZoketRoom* ZoketRoomConstructFromId(ZoketRoom* room, const ZoketUser* user, const char* roomId, const char* createToken,
                                    QelAllocator* allocator) {
  // A room made under the id lets visitors in.
  QelRoomProperties properties;
  const bool configured = QelRoomPropertiesConstruct(&properties, allocator) != nullptr;
  if (configured) QelRoomPropertiesSetAllowVisitors(&properties, true);
  ZoketRoom* made = ZoketRoomMake(room, user, createToken, ZOKET_ROOMTYPE_Unknown, allocator, [&](QelRoom* engine) {
    return roomId != nullptr && configured && ZoketRoomMakeEngineRoom(engine, user, roomId, &properties, allocator);
  });
  if (configured) QelRoomPropertiesDestruct(&properties);
  if (made == nullptr) return nullptr;
  ZoketRoomImpl* impl = made->object;
  {
    qel::MutexLock hold(&impl->stateLock);
    QelStringAssignCStr(&impl->id, roomId);
  }
  QEL_LOG(QEL_LOGLEVEL_Info, ZoketRoomCategory(), "ZoketRoomConstructFromId %p %s", static_cast<void*>(impl), roomId);
  return made;
}

ZoketRoom* ZoketRoomConstructExisting(ZoketRoom* room, const ZoketUser* user, const char* roomId,
                                      const char* createToken, QelAllocator* allocator) {
  // The engine asks its technology for the room either way; an existing id
  // is answered with that room.
  return ZoketRoomConstructFromId(room, user, roomId, createToken, allocator);
}

ZoketRoom* ZoketRoomConstructConversation(ZoketRoom* room, const ZoketUser* user, const QelVector_QelString* members,
                                          const char* createToken, QelAllocator* allocator) {
  QelRoomProperties properties;
  if (members == nullptr || user == nullptr || user->object == nullptr ||
      QelRoomPropertiesConstruct(&properties, allocator) == nullptr) {
    room->ref = nullptr;
    return nullptr;
  }
  const bool configured = ZoketRoomConversationProperties(&properties, members);
  ZoketRoom* made =
      ZoketRoomMake(room, user, createToken, ZOKET_ROOMTYPE_Conversation, allocator, [&](QelRoom* engine) {
        // No id: the technology names the new room.
        return configured && ZoketRoomMakeEngineRoom(engine, user, nullptr, &properties, allocator);
      });
  QelRoomPropertiesDestruct(&properties);
  if (made == nullptr) return nullptr;
  if (!ZoketRoomSetConversationMembers(made->object, members)) {
    ZoketRoomDestruct(made);
    return nullptr;
  }
  QEL_LOG(QEL_LOGLEVEL_Info, ZoketRoomCategory(), "ZoketRoomConstructConversation %p %s",
          static_cast<void*>(made->object), createToken != nullptr ? createToken : "");
  return made;
}

ZoketRoom* ZoketRoomConstructTopic(ZoketRoom* room, const ZoketUser* user, const char* name, const char* description,
                                   const char* createToken, QelAllocator* allocator) {
  QelRoomProperties properties;
  if (QelRoomPropertiesConstruct(&properties, allocator) == nullptr) {
    room->ref = nullptr;
    return nullptr;
  }
  // A setter reports false when it could not copy its text: a topic room
  // without the name or description the page gave is not made.
  QelString about;
  const bool built = QelStringConstructCStr(&about, description != nullptr ? description : "", allocator) != nullptr;
  const bool described = built && QelRoomPropertiesSetDescription(&properties, &about) &&
                         QelRoomPropertiesSetNameCStr(&properties, name != nullptr ? name : "");
  if (built) QelStringDestruct(&about);
  QelRoomPropertiesSetPublic(&properties, true);
  QelRoomPropertiesSetType(&properties, QEL_ROOMTYPE_Topic);
  ZoketRoom* made = ZoketRoomMake(room, user, createToken, ZOKET_ROOMTYPE_Topic, allocator, [&](QelRoom* engine) {
    // No id: the technology names the new room.
    return described && ZoketRoomMakeEngineRoom(engine, user, nullptr, &properties, allocator);
  });
  QelRoomPropertiesDestruct(&properties);
  if (made == nullptr) return nullptr;
  QEL_LOG(QEL_LOGLEVEL_Info, ZoketRoomCategory(), "ZoketRoomConstruct %p %s", static_cast<void*>(made->object),
          name != nullptr ? name : "");
  return made;
}

ZoketRoom* ZoketRoomConstructIncoming(ZoketRoom* room, const QelRoom* engineRoom, const ZoketUser* user,
                                      QelAllocator* allocator) {
  return ZoketRoomMake(room, user, nullptr, ZOKET_ROOMTYPE_Unknown, allocator, [&](QelRoom* engine) {
    return engineRoom != nullptr && engineRoom->ref != nullptr &&
           QelSharedPtr_QelRoomImplConstructCopy(engine, engineRoom) != nullptr;
  });
}

QelBool ZoketRoomEnter(ZoketRoomImpl* room, ZoketRoomOnEntered onEntered, ZoketRoomOnExited onExited) {
  QEL_LOG(QEL_LOGLEVEL_Info, ZoketRoomCategory(), "ZoketRoomEnter %p %s", static_cast<void*>(room),
          ZoketRoomIdText(room));
  {
    qel::MutexLock hold(&room->stateLock);
    if (room->state == ZOKET_ROOMSTATE_Entering || room->state == ZOKET_ROOMSTATE_Entered) return false;
    room->onEntered = onEntered;
    room->onExited = onExited;
  }
  return ZoketRoomRequest(room, ZOKET_ROOMSTATE_Entering, ZOKET_ROOMSTATE_Entering, ZOKET_ROOMSTATE_Entered,
                          QelRoomEnter);
}

QelBool ZoketRoomAcceptIncoming(ZoketRoomImpl* room, ZoketRoomOnEntered onEntered, ZoketRoomOnExited onExited) {
  QEL_LOG(QEL_LOGLEVEL_Info, ZoketRoomCategory(), "ZoketRoomAcceptIncoming %p %s", static_cast<void*>(room),
          ZoketRoomIdText(room));
  {
    qel::MutexLock hold(&room->stateLock);
    room->onEntered = onEntered;
    room->onExited = onExited;
  }
  ZoketUserOnRoomAdded(room->user.object, &room->self, ZoketRoomIdText(room));
  ZoketRoomSetState_(room, ZOKET_ROOMSTATE_Entering);
  return QelRoomEnter(&room->room);
}

QelBool ZoketRoomRejectIncoming(ZoketRoomImpl* room) {
  QEL_LOG(QEL_LOGLEVEL_Info, ZoketRoomCategory(), "ZoketRoomRejectIncoming %p %s", static_cast<void*>(room),
          ZoketRoomIdText(room));
  ZoketRoomSetState_(room, ZOKET_ROOMSTATE_Exited);
  return QelRoomReject(&room->room);
}

QelBool ZoketRoomLeave(ZoketRoomImpl* room) {
  QEL_LOG(QEL_LOGLEVEL_Info, ZoketRoomCategory(), "ZoketRoomLeave %p %s", static_cast<void*>(room),
          ZoketRoomIdText(room));
  return ZoketRoomRequest(room, ZOKET_ROOMSTATE_Exiting, ZOKET_ROOMSTATE_Exiting, ZOKET_ROOMSTATE_Exited, QelRoomLeave);
}

void ZoketRoomTerminate(ZoketRoomImpl* room) {
  QEL_LOG(QEL_LOGLEVEL_Info, ZoketRoomCategory(), "ZoketRoomTerminate");
  QelRoomTerminate(&room->room);
  ZoketRoomFillId(room);
  ZoketRoom self{};
  if (ZoketRoomConstructFromWeakPtr(&self, &room->self) != nullptr && self.ref != nullptr)
    ZoketUserOnRoomRemoved(room->user.object, &self, QelStringCStr(&room->id));
  ZoketRoomDestruct(&self);
}

const QelString* ZoketRoomGetId(ZoketRoomImpl* room) {
  ZoketRoomFillId(room);
  return &room->id;
}

ZoketRoomType ZoketRoomGetType(ZoketRoomImpl* room) { return room->type; }
void ZoketRoomSetType(ZoketRoomImpl* room, ZoketRoomType type) { room->type = type; }

ZoketRoomState ZoketRoomGetState(ZoketRoomImpl* room) {
  qel::MutexLock hold(&room->stateLock);
  return room->state;
}

const ZoketUser* ZoketRoomGetUser(ZoketRoomImpl* room) { return &room->user; }
const QelString* ZoketRoomGetCreateToken(ZoketRoomImpl* room) { return &room->createToken; }

QelBool ZoketRoomSetConversationMembers(ZoketRoomImpl* room, const QelVector_QelString* members) {
  return room != nullptr && QelVector_QelStringAssign(&room->conversationMembers, members) != nullptr;
}

const QelWeakPtr_ZoketRoomImpl* ZoketRoomGetWeakReference(ZoketRoomImpl* room) { return &room->self; }
const QelRoom* ZoketRoomGetQelRoom(ZoketRoomImpl* room) { return &room->room; }
void ZoketRoomSetUserData(ZoketRoomImpl* room, QelVoidPtr userData) { room->userData = userData; }
QelVoidPtr ZoketRoomGetUserData(ZoketRoomImpl* room) { return room->userData; }

void ZoketRoomOnCreated_(ZoketRoomImpl* room) {
  {
    qel::MutexLock hold(&room->stateLock);
    if (room->state != ZOKET_ROOMSTATE_Creating) return;
  }
  ZoketRoomSetState_(room, ZOKET_ROOMSTATE_Created);
}

QelBool ZoketRoomRegisterRoomPropertiesEventListener(ZoketRoomImpl* room,
                                                     ZoketRoomOnRoomPropertiesChanged onRoomPropertiesChanged) {
  return ZoketRoomChangeListener(&room->propertiesGuard,
                                 [&] { room->onRoomPropertiesChanged = onRoomPropertiesChanged; });
}

QelBool ZoketRoomUnregisterRoomPropertiesEventListener(ZoketRoomImpl* room) {
  return ZoketRoomRegisterRoomPropertiesEventListener(room, nullptr);
}

QelBool ZoketRoomRegisterSubjectEventListener(ZoketRoomImpl* room, ZoketRoomOnSetSubject onSetSubject) {
  return ZoketRoomChangeListener(&room->subjectGuard, [&] { room->onSetSubject = onSetSubject; });
}

QelBool ZoketRoomUnregisterSubjectEventListener(ZoketRoomImpl* room) {
  return ZoketRoomRegisterSubjectEventListener(room, nullptr);
}

QelBool ZoketRoomRegisterMessageEventListener(ZoketRoomImpl* room, ZoketRoomOnMessageReceived onMessageReceived,
                                              ZoketRoomOnMessageAcknowledged onMessageAcknowledged,
                                              ZoketRoomOnMessageRead onMessageRead,
                                              ZoketRoomOnMessageTypingIndication onMessageTypingIndication) {
  return ZoketRoomChangeListener(&room->messageGuard, [&] {
    room->onMessageReceived = onMessageReceived;
    room->onMessageAcknowledged = onMessageAcknowledged;
    room->onMessageRead = onMessageRead;
    room->onMessageTypingIndication = onMessageTypingIndication;
  });
}

QelBool ZoketRoomUnregisterMessageEventListener(ZoketRoomImpl* room) {
  return ZoketRoomRegisterMessageEventListener(room, nullptr, nullptr, nullptr, nullptr);
}

QelBool ZoketRoomRegisterResourceManagerEventListener(ZoketRoomImpl* room,
                                                      ZoketRoomOnAvailableResourcesChanged onAvailableResourcesChanged,
                                                      ZoketRoomOnMaxRemoteSourcesChanged onMaxRemoteSourcesChanged) {
  return ZoketRoomChangeListener(&room->resourceGuard, [&] {
    room->onAvailableResourcesChanged = onAvailableResourcesChanged;
    room->onMaxRemoteSourcesChanged = onMaxRemoteSourcesChanged;
  });
}

QelBool ZoketRoomUnregisterResourceManagerEventListener(ZoketRoomImpl* room) {
  return ZoketRoomRegisterResourceManagerEventListener(room, nullptr, nullptr);
}
