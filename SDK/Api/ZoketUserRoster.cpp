// The user's roster, contacts and presence.
#include "Api/Private/ZoketUserImpl.h"
#include "Api/ZoketClient.h"
#include "Client/Model/QelContactPresence.h"
#include "Os/QelLog.h"

#include <new>

namespace {

// Runs `call` on the page's contact listener, unless it is being changed.
template <class Call>
void ZoketUserRosterNotify(ZoketUserImpl* user, Call call) {
  if (!QelCallbackGuardEnter(&user->contactGuard)) return;
  call();
  QelCallbackGuardLeave(&user->contactGuard);
}

// A request for one contact: the user and the id asked for.
struct ZoketUserContactRequest {
  ZoketUser user;
  QelString id;
};

void ZoketUserContactRequestFree(ZoketUserContactRequest* request, QelAllocator* allocator) {
  QelStringDestruct(&request->id);
  ZoketUserDestruct(&request->user);
  QelAllocatorDeallocate(allocator, request, sizeof *request);
}

void ZoketUserGetContactCallback(QelClientUser*, const QelContact* contact, QelUserRequestResult result,
                                 void* context) {
  auto* request = static_cast<ZoketUserContactRequest*>(context);
  ZoketUserImpl* user = request->user.object;
  QelAllocator* allocator = user->allocator;
  static constexpr const char* kMessages[] = {
      "ZoketUserGetContactCallback %p %s ZOKET_USERGETCONTACTRESULT_OK",
      "ZoketUserGetContactCallback %p %s ZOKET_USERGETCONTACTRESULT_NoResponse",
      "ZoketUserGetContactCallback %p %s ZOKET_USERGETCONTACTRESULT_Unauthorized",
      "ZoketUserGetContactCallback %p %s ZOKET_USERGETCONTACTRESULT_MiscLocalError",
      "ZoketUserGetContactCallback %p %s ZOKET_USERGETCONTACTRESULT_MiscRemoteError",
  };
  const bool known = result >= 0 && result <= ZOKET_USERGETCONTACTRESULT_MiscRemoteError;
  if (known) {
    ZOKET_USER_LOG(QEL_LOGLEVEL_Info, kMessages[result], static_cast<void*>(user), QelStringCStr(&request->id));
  }
  ZoketContact built;
  const bool made = contact != nullptr ? ZoketContactConstructFromQelContact(&built, contact, allocator) != nullptr
                                       : ZoketContactConstruct(&built, &request->id, allocator) != nullptr;
  ZoketUserOnGetContactResult report = user->onGetContactResult.load();
  if (made) {
    if (report != nullptr) {
      report(&request->user, &built, known ? result : ZOKET_USERGETCONTACTRESULT_MiscRemoteError);
    }
    ZoketContactDestruct(&built);
  }
  ZoketUserContactRequestFree(request, allocator);
}

void ZoketUserUpdateRosterContactCallback(QelClientUser*, const QelContact* contact, void* owner) {
  auto* user = static_cast<ZoketUserImpl*>(owner);
  ZoketUser strong{};
  if (!ZoketUserLockSelf(user, &strong)) return;
  ZoketContact built;
  if (ZoketContactConstructFromQelContact(&built, contact, user->allocator) != nullptr) {
    ZOKET_USER_LOG(QEL_LOGLEVEL_Info, "ZoketUserUpdateRosterContactCallback %p %s", static_cast<void*>(user),
                   QelStringCStr(&built.id));
    bool self = false;
    {
      qel::MutexLock hold(&user->servicesLock);
      self = QelStringCompare(&built.id, &user->id) == 0;
    }
    ZoketUserRosterNotify(user, [&] {
      if (self && user->onUpdateSelf != nullptr) user->onUpdateSelf(&strong, &built);
      if (!self && user->onUpdateRosterContact != nullptr) user->onUpdateRosterContact(&strong, &built);
    });
    {
      qel::MutexLock hold(&user->rosterLock);
      auto [entry, inserted] = user->roster.try_emplace(QelStringCStr(&built.id));
      if (inserted) {
        if (ZoketContactConstructCopy(&entry->second, &built) == nullptr) user->roster.erase(entry);
      } else {
        ZoketContactAssign(&entry->second, &built);
      }
    }
    ZoketContactDestruct(&built);
  }
  ZoketUserReleaseFromReport(&strong);
}

void ZoketUserRemoveRosterContactCallback(QelClientUser*, const char* address, void* owner) {
  auto* user = static_cast<ZoketUserImpl*>(owner);
  ZoketUser strong{};
  if (address == nullptr || !ZoketUserLockSelf(user, &strong)) return;
  ZOKET_USER_LOG(QEL_LOGLEVEL_Info, "ZoketUserRemoveRosterContactCallback %p %s", static_cast<void*>(user), address);
  ZoketUserRosterNotify(user, [&] {
    if (user->onRemoveRosterContact != nullptr) user->onRemoveRosterContact(&strong, address);
  });
  {
    qel::MutexLock hold(&user->rosterLock);
    auto entry = user->roster.find(address);
    if (entry != user->roster.end()) {
      ZoketContactDestruct(&entry->second);
      user->roster.erase(entry);
    }
  }
  ZoketUserReleaseFromReport(&strong);
}

// Runs a client-user request while the client user lives.
template <class Call>
QelBool ZoketUserRosterRequest(ZoketUserImpl* user, Call call) {
  qel::MutexLock hold(&user->lock);
  return user->clientUserAlive && call(&user->clientUser);
}

}  // namespace

void ZoketUserFillRosterCallbacks(QelClientUserCallbacks* callbacks) {
  callbacks->rosterContactUpdated = ZoketUserUpdateRosterContactCallback;
  callbacks->rosterContactRemoved = ZoketUserRemoveRosterContactCallback;
}

QelBool ZoketUserUpdatePresence(ZoketUserImpl* user, ZoketContactPresenceState state, const char* status) {
  ZOKET_USER_LOG(QEL_LOGLEVEL_Info, "ZoketUserUpdatePresence %p", static_cast<void*>(user));
  QelContactPresence presence;
  if (QelContactPresenceConstruct(&presence, static_cast<QelContactPresenceState>(state),
                                  status != nullptr ? status : "", user->allocator) == nullptr) {
    return false;
  }
  const QelBool sent = ZoketUserRosterRequest(
      user, [&](QelClientUser* client) { return QelClientUserUpdatePresence(client, &presence); });
  QelContactPresenceDestruct(&presence);
  return sent;
}

QelBool ZoketUserAddRosterContact(ZoketUserImpl* user, const char* userId) {
  if (userId == nullptr) return false;
  ZOKET_USER_LOG(QEL_LOGLEVEL_Info, "ZoketUserAddRosterContact %p %s", static_cast<void*>(user), userId);
  QelString id;
  QelContact contact;
  if (QelStringConstructCStr(&id, userId, user->allocator) == nullptr) return false;
  QelBool sent = false;
  if (QelContactConstruct(&contact, &id, user->allocator) != nullptr) {
    sent =
        ZoketUserRosterRequest(user, [&](QelClientUser* client) { return QelClientUserAddContact(client, &contact); });
    QelContactDestruct(&contact);
  }
  QelStringDestruct(&id);
  return sent;
}

QelBool ZoketUserRemoveRosterContact(ZoketUserImpl* user, const char* userId) {
  if (userId == nullptr) return false;
  ZOKET_USER_LOG(QEL_LOGLEVEL_Info, "ZoketUserRemoveRosterContact %p %s", static_cast<void*>(user), userId);
  return ZoketUserRosterRequest(user,
                                [&](QelClientUser* client) { return QelClientUserRemoveContact(client, userId); });
}

QelBool ZoketUserAllowSubscriber(ZoketUserImpl* user, const char* userId) {
  if (userId == nullptr) return false;
  ZOKET_USER_LOG(QEL_LOGLEVEL_Info, "ZoketUserAllowSubscriber %p %s", static_cast<void*>(user), userId);
  return ZoketUserRosterRequest(user,
                                [&](QelClientUser* client) { return QelClientUserAllowSubscriber(client, userId); });
}

QelBool ZoketUserBlockSubscriber(ZoketUserImpl* user, const char* userId) {
  if (userId == nullptr) return false;
  ZOKET_USER_LOG(QEL_LOGLEVEL_Info, "ZoketUserBlockSubscriber %p %s", static_cast<void*>(user), userId);
  return ZoketUserRosterRequest(user,
                                [&](QelClientUser* client) { return QelClientUserBlockSubscriber(client, userId); });
}

QelBool ZoketUserGetContact(ZoketUserImpl* user, const char* userId, ZoketUserOnGetContactResult onGetContactResult) {
  if (userId == nullptr) return false;
  auto* request =
      static_cast<ZoketUserContactRequest*>(QelAllocatorAllocate(user->allocator, sizeof(ZoketUserContactRequest)));
  if (request == nullptr) return false;
  request->user.ref = nullptr;
  if (!ZoketUserLockSelf(user, &request->user) ||
      QelStringConstructCStr(&request->id, userId, user->allocator) == nullptr) {
    ZoketUserDestruct(&request->user);
    QelAllocatorDeallocate(user->allocator, request, sizeof *request);
    return false;
  }
  ZOKET_USER_LOG(QEL_LOGLEVEL_Info, "ZoketUserGetContact %p %s", static_cast<void*>(user), userId);
  user->onGetContactResult.store(onGetContactResult);
  const QelBool sent = ZoketUserRosterRequest(user, [&](QelClientUser* client) {
    return QelClientUserGetContact(client, userId, ZoketUserGetContactCallback, request);
  });
  if (!sent) ZoketUserContactRequestFree(request, user->allocator);
  return sent;
}

QelBool ZoketUserGetCurrentRoster(ZoketUserImpl* user, QelVector_ZoketContact* roster) {
  ZOKET_USER_LOG(QEL_LOGLEVEL_Info, "ZoketUserGetCurrentRoster %p ", static_cast<void*>(user));
  QelString self;
  {
    qel::MutexLock hold(&user->servicesLock);
    if (QelStringConstructCopy(&self, &user->id) == nullptr) return false;
  }
  bool ok = true;
  {
    qel::MutexLock hold(&user->rosterLock);
    // Room for the whole roster first: a growing vector would copy every
    // contact again at each growth.
    QelVector_ZoketContactReserve(roster, QelVector_ZoketContactSize(roster) + user->roster.size());
    for (const auto& entry : user->roster) {
      if (QelStringCompare(&entry.second.id, &self) == 0) continue;
      ok = QelVector_ZoketContactPushBack(roster, &entry.second) && ok;
    }
  }
  QelStringDestruct(&self);
  return ok;
}

QelBool ZoketUserRegisterContactEventListener(ZoketUserImpl* user, ZoketUserOnUpdateSelf onUpdateSelf,
                                              ZoketUserOnUpdateRosterContact onUpdateRosterContact,
                                              ZoketUserOnRemoveRosterContact onRemoveRosterContact) {
  QelCallbackGuardDisable(&user->contactGuard);
  user->onUpdateSelf = onUpdateSelf;
  user->onUpdateRosterContact = onUpdateRosterContact;
  user->onRemoveRosterContact = onRemoveRosterContact;
  QelCallbackGuardEnable(&user->contactGuard);
  return true;
}

QelBool ZoketUserUnregisterContactEventListener(ZoketUserImpl* user) {
  return ZoketUserRegisterContactEventListener(user, nullptr, nullptr, nullptr);
}
