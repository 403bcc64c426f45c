// Rooms the user asks for by id (kept until a conference service is known)
// or as new topic rooms: made by the room object and held by their create
// token until the engine reports them.
#include "Api/Private/ZoketUserImpl.h"
#include "Api/ZoketClient.h"
#include "Api/ZoketRoom.h"
#include "Client/Conference/QelRoom.h"
#include "Os/QelLog.h"

#include <cstring>

namespace {

// The page's result for the engine's, or -1 for one the page has no name for.
QelInt ZoketUserRoomCreateResultOf(QelInt engineResult) {
  static constexpr ZoketUserRoomCreateResult kResults[] = {
      ZOKET_USERROOMCREATERESULT_OK,
      ZOKET_USERROOMCREATERESULT_NoResponse,
      ZOKET_USERROOMCREATERESULT_Unauthorized,
      ZOKET_USERROOMCREATERESULT_MiscLocalError,
      ZOKET_USERROOMCREATERESULT_MiscRemoteError,
      ZOKET_USERROOMCREATERESULT_DuplicateName,
  };
  return engineResult >= 0 && engineResult < 6 ? kResults[engineResult] : -1;
}

void ZoketUserRoomCreatedCallback(QelClientUser*, const QelRoom* engineRoom, QelInt result, void* owner) {
  auto* user = static_cast<ZoketUserImpl*>(owner);
  ZoketUser self{};
  if (engineRoom == nullptr || !ZoketUserLockSelf(user, &self)) return;
  ZoketRoom room{};
  const QelWeakPtr_ZoketRoomImpl* weak = nullptr;
  bool found = false;
  {
    // Requests make their room object and hold it as pending under
    // servicesLock: read outside it, a report racing the making could find
    // no room object yet and be parked after the hold had looked for it.
    qel::MutexLock hold(&user->servicesLock);
    weak = static_cast<const QelWeakPtr_ZoketRoomImpl*>(QelRoomGetUserData(engineRoom));
    // A technology that answers while the room is still being made: the
    // request reports it once the room object exists.
    if (weak == nullptr) user->earlyCreations[engineRoom->object] = result;
    found = weak != nullptr && ZoketRoomConstructFromWeakPtr(&room, weak) != nullptr && room.ref != nullptr;
  }
  if (weak != nullptr && !found) {
    ZOKET_USER_LOG(QEL_LOGLEVEL_Error, "ZoketUserRoomCreatedCallback on User %p  - Invalid ZoketRoom Handle %p",
                   static_cast<void*>(user), static_cast<const void*>(weak));
  } else if (found) {
    ZOKET_USER_LOG(QEL_LOGLEVEL_Info, "ZoketUserRoomCreatedCallback %p %s", static_cast<void*>(user),
                   QelStringCStr(ZoketRoomGetId(room.object)));
    ZoketUserReportRoomCreated(user, &self, &room, result);
  }
  ZoketRoomDestruct(&room);
  ZoketUserReleaseFromReport(&self);
}

}  // namespace

// The engine has the room (or refused it): a created room joins the user's
// rooms, the request is no longer pending, and the page hears of it.
void ZoketUserReportRoomCreated(ZoketUserImpl* user, const ZoketUser* self, const ZoketRoom* room,
                                QelInt engineResult) {
  const std::string token = QelStringCStr(ZoketRoomGetCreateToken(room->object));
  if (engineResult == 0) {
    ZoketRoomOnCreated_(room->object);
    ZoketUserOnRoomAdded(user, ZoketRoomGetWeakReference(room->object), QelStringCStr(ZoketRoomGetId(room->object)));
  }
  // The reference the request held goes only after the report: the page
  // may not have taken its own yet.
  ZoketRoom pending = ZoketUserDropPendingRoom(user, token);
  const QelInt result = ZoketUserRoomCreateResultOf(engineResult);
  ZoketUserOnRoomCreated report = user->onRoomCreated.load();
  if (result >= 0 && report != nullptr) report(self, engineResult == 0 ? room : nullptr, result, token.c_str());
  if (pending.ref != nullptr) ZoketRoomDestruct(&pending);
}

QelInt ZoketUserHoldPendingRoom(ZoketUserImpl* user, const std::string& token, const ZoketRoom* room,
                                const char* caller, QelLogLevel level) {
  qel::MutexLock hold(&user->servicesLock);
  // An early report goes with the attempt to hold, held or not: left behind,
  // it would be taken for the report of a later room at the same address.
  QelInt reported = kZoketUserNotReported;
  auto early = user->earlyCreations.find(ZoketRoomGetQelRoom(room->object)->object);
  if (early != user->earlyCreations.end()) {
    reported = early->second;
    user->earlyCreations.erase(early);
  }
  ZoketRoom held{};
  if (ZoketRoomConstructCopy(&held, room) == nullptr) {
    ZOKET_USER_LOG(QEL_LOGLEVEL_Error, "Failed to construct pending room pair");
    return kZoketUserNotHeld;
  }
  if (!user->pendingCreations.try_emplace(token, held).second) {
    ZOKET_USER_LOG(level, "%s %p Failed to add room to pending creation map %s", caller, static_cast<void*>(user),
                   token.c_str());
    ZoketRoomDestruct(&held);
    return kZoketUserNotHeld;
  }
  return reported;
}

ZoketRoom ZoketUserDropPendingRoom(ZoketUserImpl* user, const std::string& token) {
  ZoketRoom pending{};
  qel::MutexLock hold(&user->servicesLock);
  auto entry = user->pendingCreations.find(token);
  if (entry != user->pendingCreations.end()) {
    pending = entry->second;
    user->pendingCreations.erase(entry);
  }
  return pending;
}

void ZoketUserFailPendingRooms(ZoketUserImpl* user, const ZoketUser* self) {
  std::map<std::string, ZoketRoom> pending;
  {
    qel::MutexLock hold(&user->servicesLock);
    pending.swap(user->pendingCreations);
    user->earlyCreations.clear();
  }
  ZoketUserOnRoomCreated report = user->onRoomCreated.load();
  for (auto& [token, room] : pending) {
    if (report != nullptr) report(self, nullptr, ZOKET_USERROOMCREATERESULT_NoResponse, token.c_str());
    ZoketRoomDestruct(&room);
  }
}

void ZoketUserFillRoomCallbacks(QelClientUserCallbacks* callbacks) {
  callbacks->roomCreated = ZoketUserRoomCreatedCallback;
}

QelBool ZoketUserCreateRoomWithId(ZoketUserImpl* user, const char* roomId, const char* createToken,
                                  ZoketUserOnRoomCreated onRoomCreated) {
  ZOKET_USER_LOG(QEL_LOGLEVEL_Info, "ZoketUserCreateRoomWithId %p", static_cast<void*>(user));
  if (user->state.load() != ZOKET_USERSTATE_LoggedIn) {
    ZOKET_USER_LOG(QEL_LOGLEVEL_Warning, "ZoketUserCreateRoomWithId %p not logged in", static_cast<void*>(user));
    return false;
  }
  std::string tokenText;
  if (!ZoketUserTakeCreateToken(createToken, user->allocator, &tokenText)) return false;
  const std::string id = roomId != nullptr ? roomId : "";
  user->onRoomCreated.store(onRoomCreated);
  ZoketUser self{};
  if (!ZoketUserLockSelf(user, &self)) return false;
  // An id with "@" names a room that exists already.
  const bool existing = id.find('@') != std::string::npos;
  ZoketRoom room{};
  QelInt reported = kZoketUserNotReported;
  {
    // The engine's report of the new room, should it come on another
    // thread, waits for the room to be held as pending.
    qel::MutexLock hold(&user->servicesLock);
    if (!user->conferenceServiceKnown.load()) {
      user->provisionalRooms.push_back({id, tokenText, onRoomCreated});
      ZoketUserDestruct(&self);
      return true;
    }
    const bool made =
        existing ? ZoketRoomConstructExisting(&room, &self, id.c_str(), tokenText.c_str(), user->allocator) != nullptr
                 : ZoketRoomConstructFromId(&room, &self, id.c_str(), tokenText.c_str(), user->allocator) != nullptr;
    if (!made) {
      ZOKET_USER_LOG(QEL_LOGLEVEL_Error, "Failed to create room from uri %s", id.c_str());
      ZoketUserDestruct(&self);
      return false;
    }
    const QelInt early = ZoketUserHoldPendingRoom(user, tokenText, &room, "ZoketUserGetRoom", QEL_LOGLEVEL_Error);
    if (early == kZoketUserNotHeld) {
      ZoketRoomDestruct(&room);
      ZoketUserDestruct(&self);
      return false;
    }
    reported = existing ? 0 : early;
  }
  // The report reaches the page, which may call back into the user (or its
  // connector, which calls the user under its own lock): not under
  // servicesLock.
  if (reported >= 0) ZoketUserReportRoomCreated(user, &self, &room, reported);
  ZoketRoomDestruct(&room);
  ZoketUserDestruct(&self);
  return true;
}

QelBool ZoketUserCreateTopicRoom(ZoketUserImpl* user, const char* name, const char* description, QelString* createToken,
                                 ZoketUserOnRoomCreated onRoomCreated) {
  ZOKET_USER_LOG(QEL_LOGLEVEL_Info, "ZoketUserCreateTopicRoom %p", static_cast<void*>(user));
  if (createToken == nullptr) return false;
  std::string token;
  if (!ZoketUserTakeCreateToken(QelStringCStr(createToken), user->allocator, &token) ||
      QelStringAssignCStr(createToken, token.c_str()) == nullptr)
    return false;
  user->onRoomCreated.store(onRoomCreated);
  ZoketUser self{};
  if (!ZoketUserLockSelf(user, &self)) return false;
  ZoketRoom room{};
  QelInt reported = kZoketUserNotReported;
  {
    // As for rooms by id: a report from another thread waits for the hold.
    qel::MutexLock hold(&user->servicesLock);
    if (ZoketRoomConstructTopic(&room, &self, name, description, token.c_str(), user->allocator) == nullptr) {
      ZOKET_USER_LOG(QEL_LOGLEVEL_Error, "Failed to create schedule room");
      ZoketUserDestruct(&self);
      return false;
    }
    if (ZoketRoomGetState(room.object) != ZOKET_ROOMSTATE_Created) {
      reported = ZoketUserHoldPendingRoom(user, token, &room, "ZoketUserCreateTopicRoom", QEL_LOGLEVEL_Warning);
      if (reported == kZoketUserNotHeld) {
        ZoketRoomDestruct(&room);
        ZoketUserDestruct(&self);
        return false;
      }
    }
  }
  if (reported >= 0) ZoketUserReportRoomCreated(user, &self, &room, reported);
  ZoketRoomDestruct(&room);
  ZoketUserDestruct(&self);
  return true;
}

void ZoketUserReplayProvisionalRooms(ZoketUserImpl* user, const char* conferenceService,
                                     std::vector<ZoketUserImpl::ProvisionalRoom>* waiting) {
  for (ZoketUserImpl::ProvisionalRoom& request : *waiting) {
    std::string id = request.roomId.empty() ? "default" : request.roomId;
    if (id.find('@') == std::string::npos) id += std::string("@") + conferenceService;
    ZoketUserCreateRoomWithId(user, id.c_str(), request.createToken.c_str(), request.onRoomCreated);
  }
}
