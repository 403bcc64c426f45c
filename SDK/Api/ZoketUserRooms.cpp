// The user's maps of live rooms and calls and its invitation listeners.
#include "Api/Private/ZoketUserImpl.h"
#include "Api/ZoketClient.h"
#include "Os/QelLog.h"

namespace {

// Replaces the entry of `id` (dropping the weak use it held).
template <class Weak, void (*WeakCopy)(Weak*, const Weak*), void (*WeakDestruct)(Weak*)>
bool ZoketUserRoomsPut(std::map<std::string, Weak>* map, const char* id, const Weak* object) {
  Weak copy{};
  WeakCopy(&copy, object);
  auto [entry, inserted] = map->try_emplace(id, copy);
  if (!inserted) {
    WeakDestruct(&entry->second);
    entry->second = copy;
  }
  return true;
}

void ZoketUserRoomWeakCopy(QelWeakPtr_ZoketRoomImpl* to, const QelWeakPtr_ZoketRoomImpl* from) {
  QelWeakPtr_ZoketRoomImplConstructCopy(to, from);
}
void ZoketUserCallWeakCopy(QelWeakPtr_ZoketCallImpl* to, const QelWeakPtr_ZoketCallImpl* from) {
  QelWeakPtr_ZoketCallImplConstructCopy(to, from);
}
void ZoketUserRoomWeakDestruct(QelWeakPtr_ZoketRoomImpl* weak) { QelWeakPtr_ZoketRoomImplDestruct(weak); }
void ZoketUserCallWeakDestruct(QelWeakPtr_ZoketCallImpl* weak) { QelWeakPtr_ZoketCallImplDestruct(weak); }

// Appends a use of every entry that still locks.
template <class Handle, class Weak, class Vector, Handle* (*Lock)(Handle*, const Weak*),
          QelBool (*Push)(Vector*, const Handle*), void (*Release)(Handle*)>
bool ZoketUserRoomsCollect(const std::map<std::string, Weak>& map, Vector* out) {
  bool ok = true;
  for (const auto& entry : map) {
    Handle strong{};
    if (Lock(&strong, &entry.second) == nullptr) continue;
    ok = Push(out, &strong) && ok;
    Release(&strong);
  }
  return ok;
}

// Sets a listener's callback between disabling and enabling its guard, so a
// callback running on another thread finishes with the old value first.
template <class Callback>
QelBool ZoketUserRoomsSetListener(QelCallbackGuard* guard, Callback* slot, Callback value) {
  QelCallbackGuardDisable(guard);
  *slot = value;
  QelCallbackGuardEnable(guard);
  return true;
}

}  // namespace

QelBool ZoketUserOnRoomAdded(ZoketUserImpl* user, const QelWeakPtr_ZoketRoomImpl* room, const char* roomId) {
  if (roomId == nullptr) return false;
  qel::MutexLock hold(&user->roomsLock);
  return ZoketUserRoomsPut<QelWeakPtr_ZoketRoomImpl, ZoketUserRoomWeakCopy, ZoketUserRoomWeakDestruct>(&user->rooms,
                                                                                                       roomId, room);
}

void ZoketUserOnRoomRemoved(ZoketUserImpl* user, const ZoketRoom* room, const char* roomId) {
  if (roomId == nullptr) return;
  qel::MutexLock hold(&user->roomsLock);
  auto entry = user->rooms.find(roomId);
  if (entry == user->rooms.end()) return;
  // Only the room the entry names: a newer room of the same id stays.
  ZoketRoom listed{};
  const bool same = ZoketRoomConstructFromWeakPtr(&listed, &entry->second) == nullptr || ZoketRoomEqual(&listed, room);
  ZoketRoomDestruct(&listed);
  if (!same) return;
  QelWeakPtr_ZoketRoomImplDestruct(&entry->second);
  user->rooms.erase(entry);
}

QelBool ZoketUserGetRooms(ZoketUserImpl* user, QelVector_ZoketRoom* rooms) {
  qel::MutexLock hold(&user->roomsLock);
  return ZoketUserRoomsCollect<ZoketRoom, QelWeakPtr_ZoketRoomImpl, QelVector_ZoketRoom, ZoketRoomConstructFromWeakPtr,
                               QelVector_ZoketRoomPushBack, ZoketRoomDestruct>(user->rooms, rooms);
}

QelBool ZoketUserOnCallAdded(ZoketUserImpl* user, const QelWeakPtr_ZoketCallImpl* call, const char* callId) {
  if (callId == nullptr) return false;
  qel::MutexLock hold(&user->roomsLock);
  if (user->calls.count(callId) != 0) {
    ZOKET_USER_LOG(QEL_LOGLEVEL_Warning, "ZoketUserOnCallAdded %p Failed to add call %s", static_cast<void*>(user),
                   callId);
    return false;
  }
  return ZoketUserRoomsPut<QelWeakPtr_ZoketCallImpl, ZoketUserCallWeakCopy, ZoketUserCallWeakDestruct>(&user->calls,
                                                                                                       callId, call);
}

void ZoketUserOnCallRemoved(ZoketUserImpl* user, const char* callId) {
  if (callId == nullptr) return;
  qel::MutexLock hold(&user->roomsLock);
  auto entry = user->calls.find(callId);
  if (entry == user->calls.end()) return;
  QelWeakPtr_ZoketCallImplDestruct(&entry->second);
  user->calls.erase(entry);
}

QelBool ZoketUserGetCalls(ZoketUserImpl* user, QelVector_ZoketCall* calls) {
  qel::MutexLock hold(&user->roomsLock);
  return ZoketUserRoomsCollect<ZoketCall, QelWeakPtr_ZoketCallImpl, QelVector_ZoketCall, ZoketCallConstructFromWeakPtr,
                               QelVector_ZoketCallPushBack, ZoketCallDestruct>(user->calls, calls);
}

QelBool ZoketUserRegisterRoomEventListener(ZoketUserImpl* user, ZoketUserOnRoomCreatedByInvite onRoomCreatedByInvite) {
  return ZoketUserRoomsSetListener(&user->roomGuard, &user->onRoomCreatedByInvite, onRoomCreatedByInvite);
}

QelBool ZoketUserUnregisterRoomEventListener(ZoketUserImpl* user) {
  return ZoketUserRoomsSetListener<ZoketUserOnRoomCreatedByInvite>(&user->roomGuard, &user->onRoomCreatedByInvite,
                                                                   nullptr);
}

QelBool ZoketUserRegisterCallEventListener(ZoketUserImpl* user, ZoketUserOnCallCreatedByInvite onCallCreatedByInvite) {
  return ZoketUserRoomsSetListener(&user->callGuard, &user->onCallCreatedByInvite, onCallCreatedByInvite);
}

QelBool ZoketUserUnregisterCallEventListener(ZoketUserImpl* user) {
  return ZoketUserRoomsSetListener<ZoketUserOnCallCreatedByInvite>(&user->callGuard, &user->onCallCreatedByInvite,
                                                                   nullptr);
}
