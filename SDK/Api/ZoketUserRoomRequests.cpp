// Rooms that reach the user other than by a new creation: a room of an
// existing id, made once its properties say what it is, and the rooms of
// invitations, handed to the room listener.
#include "Api/Private/ZoketRoomImpl.h"
#include "Api/Private/ZoketUserImpl.h"
#include "Api/ZoketClient.h"
#include "Api/ZoketRoom.h"
#include "Client/Conference/QelRoom.h"
#include "Client/Model/QelRoomProperties.h"

namespace {

void ZoketUserRoomPropertiesForIdCallback(const QelRoom* engineRoom, const QelRoomProperties* properties,
                                          QelRoomGetPropertiesResult result, void*) {
  ZoketRoom room{};
  if (!ZoketRoomFromEngine(engineRoom, &room)) return;
  ZoketUser self{};
  ZoketUserImpl* user = ZoketRoomGetUser(room.object)->object;
  if (user != nullptr && ZoketUserLockSelf(user, &self)) {
    if (result == 0 && properties != nullptr) {
      ZoketUserTypeRoom(room.object, properties, user->allocator);
      ZoketUserReportRoomCreated(user, &self, &room, 0);
    } else {
      const std::string token = QelStringCStr(ZoketRoomGetCreateToken(room.object));
      ZoketRoom pending = ZoketUserDropPendingRoom(user, token);
      if (ZoketUserOnRoomCreated report = user->onRoomCreated.load())
        report(&self, nullptr, ZOKET_USERROOMCREATERESULT_MiscLocalError, token.c_str());
      if (pending.ref != nullptr) ZoketRoomDestruct(&pending);
    }
    ZoketUserReleaseFromReport(&self);
  }
  ZoketRoomDestruct(&room);
}

// The inviter as the page sees contacts: the roster's record when the
// inviter is on the roster, else a record of the address alone.
bool ZoketUserInviterContact(ZoketUserImpl* user, const char* inviter, ZoketContact* contact) {
  {
    qel::MutexLock hold(&user->rosterLock);
    auto entry = user->roster.find(inviter);
    if (entry != user->roster.end()) return ZoketContactConstructCopy(contact, &entry->second) != nullptr;
  }
  QelString id;
  if (QelStringConstructCStr(&id, inviter, user->allocator) == nullptr) return false;
  const bool made = ZoketContactConstruct(contact, &id, user->allocator) != nullptr;
  QelStringDestruct(&id);
  return made;
}

void ZoketUserInviteToRoomCallback(QelClientUser*, const QelRoom* engineRoom, const char* inviter, const char* reason,
                                   const char*, void* owner) {
  auto* user = static_cast<ZoketUserImpl*>(owner);
  ZoketUser self{};
  if (!ZoketUserLockSelf(user, &self)) return;
  ZoketRoom room{};
  ZoketContact contact{};
  if (ZoketRoomConstructIncoming(&room, engineRoom, &self, user->allocator) == nullptr) {
    ZOKET_USER_LOG(QEL_LOGLEVEL_Error, "ZoketUserInviteToRoomCallback %p Failed to create room",
                   static_cast<void*>(user));
  } else if (ZoketUserInviterContact(user, inviter != nullptr ? inviter : "", &contact)) {
    ZOKET_USER_LOG(QEL_LOGLEVEL_Info, "ZoketUserInviteToRoomCallback %p", static_cast<void*>(user));
    // The engine's invitation carries no properties.
    ZoketUserTypeRoom(room.object, nullptr, user->allocator);
    if (QelCallbackGuardEnter(&user->roomGuard)) {
      if (user->onRoomCreatedByInvite != nullptr)
        user->onRoomCreatedByInvite(&self, &room, &contact, reason != nullptr ? reason : "");
      QelCallbackGuardLeave(&user->roomGuard);
    }
    ZoketContactDestruct(&contact);
  }
  if (room.ref != nullptr) ZoketRoomDestruct(&room);
  ZoketUserReleaseFromReport(&self);
}

}  // namespace

void ZoketUserFillInvitationCallbacks(QelClientUserCallbacks* callbacks) {
  callbacks->inviteToRoom = ZoketUserInviteToRoomCallback;
}

void ZoketUserTypeRoom(ZoketRoomImpl* room, const QelRoomProperties* properties, QelAllocator* allocator) {
  const QelInt type = properties != nullptr ? properties->type : 0;
  switch (type) {
    case QEL_ROOMTYPE_Conversation: {
      ZoketRoomSetType(room, ZOKET_ROOMTYPE_Conversation);
      QelVector_QelString owners;
      if (QelVector_QelStringConstructDefault(&owners, allocator) == nullptr) return;
      if (QelRoomPropertiesGetUsersByClearance(properties, QEL_ROOMCLEARANCE_OWNER, &owners))
        ZoketRoomSetConversationMembers(room, &owners);
      QelVector_QelStringDestruct(&owners);
      return;
    }
    case QEL_ROOMTYPE_Topic: ZoketRoomSetType(room, ZOKET_ROOMTYPE_Topic); return;
    case QEL_ROOMTYPE_Scheduled: ZoketRoomSetType(room, ZOKET_ROOMTYPE_Scheduled); return;
    default: ZoketRoomSetType(room, ZOKET_ROOMTYPE_Unknown); return;
  }
}

QelBool ZoketUserCreateRoomFromId(ZoketUserImpl* user, const char* roomId, QelString* createToken) {
  ZOKET_USER_LOG(QEL_LOGLEVEL_Info, "ZoketUserGetRoom %p", static_cast<void*>(user));
  if (roomId == nullptr || createToken == nullptr) return false;
  std::string token;
  if (!ZoketUserTakeCreateToken(QelStringCStr(createToken), user->allocator, &token) ||
      QelStringAssignCStr(createToken, token.c_str()) == nullptr)
    return false;
  ZoketUser self{};
  if (!ZoketUserLockSelf(user, &self)) return false;
  ZoketRoom room{};
  QelBool asked = false;
  if (ZoketRoomConstructExisting(&room, &self, roomId, token.c_str(), user->allocator) == nullptr) {
    ZOKET_USER_LOG(QEL_LOGLEVEL_Error, "Failed to create room from uri");
  } else {
    // What the engine reported while the room was made is not the answer:
    // the properties are.
    if (ZoketUserHoldPendingRoom(user, token, &room, "ZoketUserGetRoom", QEL_LOGLEVEL_Warning) != kZoketUserNotHeld) {
      asked = QelRoomGetProperties(ZoketRoomGetQelRoom(room.object), ZoketUserRoomPropertiesForIdCallback, nullptr);
      if (!asked) {
        ZoketRoom pending = ZoketUserDropPendingRoom(user, token);
        if (pending.ref != nullptr) ZoketRoomDestruct(&pending);
      }
    }
    ZoketRoomDestruct(&room);
  }
  ZoketUserDestruct(&self);
  return asked;
}
