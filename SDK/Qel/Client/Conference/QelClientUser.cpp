#include "Client/Conference/QelClientUser.h"

#include "Client/Conference/QelCall.h"
#include "Client/Conference/QelRoom.h"
#include "Client/Model/QelContact.h"
#include "Media/QelPayloadFormat.h"
#include "MediaSession/QelClientMediaSession.h"
#include "Net/QelTransportManager.h"
#include "Os/QelRefCount.h"
#include "Os/QelVersion.h"

#include <cstddef>
#include <new>

namespace {

template <class Listener>
QelClientUser* UserFrom(Listener* listener, QelSizeT offset) {
  return reinterpret_cast<QelClientUser*>(reinterpret_cast<char*>(listener) - offset);
}

// Called with the lock held, on the paths that end a log-in or log-out.
void UserUnbindListeners(QelUserSignalingInterface* signaling) {
  const QelUserSignalingInterfaceFunctions* f = signaling->functions;
  f->setRoomInvitationListener(signaling, nullptr);
  f->setIncomingCallListener(signaling, nullptr);
  f->setChatListener(signaling, nullptr);
  f->setChatNoticeListener(signaling, nullptr);
  QelUserRosterInterface* roster = f->getRosterInterface(signaling);
  if (roster != nullptr) roster->functions->setListener(roster, nullptr);
  QelUserLoginInterface* login = f->getLoginInterface(signaling);
  if (login != nullptr) login->functions->setListener(login, nullptr);
}

// Drops the bound technology: state 0, listeners unbound; the caller
// releases the returned reference outside the lock.
QelUserSignalingInterface* UserForget(QelClientUser* user) {
  QelUserSignalingInterface* signaling = user->signaling;
  user->state = QEL_USERSTATE_Unbound;
  user->signaling = nullptr;
  if (signaling != nullptr) UserUnbindListeners(signaling);
  return signaling;
}

void UserRelease(QelUserSignalingInterface* signaling) {
  if (signaling != nullptr) QelRefCountDecrement(signaling->refCount);
}

// The bound interface with a reference, only while logged in.
QelUserSignalingInterface* UserTakeLoggedIn(QelClientUser* user) {
  QelMutexLock(&user->lock);
  QelUserSignalingInterface* signaling = nullptr;
  if (user->state == QEL_USERSTATE_LoggedIn && user->signaling != nullptr) {
    signaling = user->signaling;
    QelRefCountIncrement(signaling->refCount);
  }
  QelMutexUnlock(&user->lock);
  return signaling;
}

// Runs `call` with the roster or search sub-interface, holding its count.
template <class Sub, class Call>
auto UserWithSub(QelClientUser* user, Sub* (*get)(QelUserSignalingInterface*), Call call) -> decltype(call(nullptr)) {
  QelUserSignalingInterface* signaling = UserTakeLoggedIn(user);
  if (signaling == nullptr) return {};
  Sub* sub = get(signaling);
  decltype(call(nullptr)) result{};
  if (sub != nullptr) {
    QelRefCountIncrement(sub->refCount);
    UserRelease(signaling);
    result = call(sub);
    QelRefCountDecrement(sub->refCount);
  } else {
    UserRelease(signaling);
  }
  return result;
}

template <class Call>
auto UserWithRoster(QelClientUser* user, Call call) {
  return UserWithSub<QelUserRosterInterface>(
      user, [](QelUserSignalingInterface* s) { return s->functions->getRosterInterface(s); }, call);
}

template <class Call>
auto UserWithSearch(QelClientUser* user, Call call) {
  return UserWithSub<QelUserSearchInterface>(
      user, [](QelUserSignalingInterface* s) { return s->functions->getSearchInterface(s); }, call);
}

template <class Call>
auto UserWithMain(QelClientUser* user, Call call) -> decltype(call(nullptr)) {
  QelUserSignalingInterface* signaling = UserTakeLoggedIn(user);
  if (signaling == nullptr) return {};
  auto result = call(signaling);
  UserRelease(signaling);
  return result;
}

// ---- Listeners ----

QelClientUser* UserOfLogin(QelUserLoginListener* l) { return UserFrom(l, offsetof(QelClientUser, loginListener)); }

void UserLoginCompleted(QelUserLoginListener* l, QelUserLoginInterface* login, QelInt result) {
  QelClientUser* user = UserOfLogin(l);
  QelUserSignalingInterface* dropped = nullptr;
  QelMutexLock(&user->lock);
  if (result == 0) {
    user->state = QEL_USERSTATE_LoggedIn;
  } else {
    dropped = UserForget(user);
  }
  QelMutexUnlock(&user->lock);
  UserRelease(dropped);
  if (user->callbacks.loginCompleted != nullptr) {
    const QelBool secure = login->functions->isConnectionSecure(login);
    user->callbacks.loginCompleted(user, result, secure, user->owner);
  }
}

void UserLogoutCompleted(QelUserLoginListener* l, QelUserLoginInterface*, QelInt reason) {
  QelClientUser* user = UserOfLogin(l);
  QelMutexLock(&user->lock);
  QelUserSignalingInterface* dropped = UserForget(user);
  QelMutexUnlock(&user->lock);
  UserRelease(dropped);
  if (user->callbacks.logoutCompleted != nullptr) user->callbacks.logoutCompleted(user, reason, user->owner);
}

void UserTokenReceived(QelUserLoginListener* l, QelUserLoginInterface*, const char* token) {
  QelClientUser* user = UserOfLogin(l);
  if (user->callbacks.tokenReceived != nullptr) user->callbacks.tokenReceived(user, token, user->owner);
}

void UserWatchdogExpired(QelUserLoginListener* l, QelUserLoginInterface*) {
  QelClientUser* user = UserOfLogin(l);
  if (user->callbacks.connectionWatchdogExpired != nullptr) {
    user->callbacks.connectionWatchdogExpired(user, user->owner);
  }
}

void UserStatusChanged(QelUserLoginListener* l, QelUserLoginInterface*, QelInt status) {
  QelClientUser* user = UserOfLogin(l);
  if (user->callbacks.connectionStatusChanged != nullptr) {
    user->callbacks.connectionStatusChanged(user, status, user->owner);
  }
}

constexpr QelUserLoginListenerFunctions kUserLoginListener = {
    UserLoginCompleted, UserLogoutCompleted, UserTokenReceived, UserWatchdogExpired, UserStatusChanged};

QelClientUser* UserOfRoster(QelUserRosterListener* l) { return UserFrom(l, offsetof(QelClientUser, rosterListener)); }

void UserRosterReceived(QelUserRosterListener* l, QelUserRosterInterface*, const QelVector_QelContact* contacts,
                        const QelVector_QelString* removed) {
  QelClientUser* user = UserOfRoster(l);
  if (contacts != nullptr && user->callbacks.rosterContactUpdated != nullptr) {
    for (const QelContact* c = contacts->begin; c != contacts->end; ++c) {
      user->callbacks.rosterContactUpdated(user, c, user->owner);
    }
  }
  if (removed != nullptr && user->callbacks.rosterContactRemoved != nullptr) {
    for (const QelString* a = removed->begin; a != removed->end; ++a) {
      user->callbacks.rosterContactRemoved(user, QelStringCStr(a), user->owner);
    }
  }
}

void UserContactUpdated(QelUserRosterListener* l, QelUserRosterInterface*, const QelContact* contact) {
  QelClientUser* user = UserOfRoster(l);
  if (user->callbacks.rosterContactUpdated != nullptr) user->callbacks.rosterContactUpdated(user, contact, user->owner);
}

void UserContactRemoved(QelUserRosterListener* l, QelUserRosterInterface*, const char* address) {
  QelClientUser* user = UserOfRoster(l);
  if (user->callbacks.rosterContactRemoved != nullptr) user->callbacks.rosterContactRemoved(user, address, user->owner);
}

constexpr QelUserRosterListenerFunctions kUserRosterListener = {UserRosterReceived, UserContactUpdated,
                                                                UserContactRemoved, nullptr, nullptr};

QelClientUser* UserOfChat(QelUserChatListener* l) { return UserFrom(l, offsetof(QelClientUser, chatListener)); }

void UserChatReceived(QelUserChatListener* l, const QelChatMessage* message, QelBool* sendReceipt) {
  QelClientUser* user = UserOfChat(l);
  if (user->callbacks.chatMessageReceived != nullptr) {
    user->callbacks.chatMessageReceived(user, message, sendReceipt, user->owner);
  }
}

void UserChatReceipt(QelUserChatListener* l, const char* sender, QelUint64 messageId, QelInt value) {
  QelClientUser* user = UserOfChat(l);
  if (user->callbacks.chatMessageReceipt != nullptr) {
    user->callbacks.chatMessageReceipt(user, sender, messageId, value, user->owner);
  }
}

constexpr QelUserChatListenerFunctions kUserChatListener = {UserChatReceived, UserChatReceipt};

void UserChatNotice(QelUserChatNoticeListener* l, const QelChatMessage* notice) {
  QelClientUser* user = UserFrom(l, offsetof(QelClientUser, chatNoticeListener));
  if (user->callbacks.chatNotice != nullptr) user->callbacks.chatNotice(user, notice, user->owner);
}

constexpr QelUserChatNoticeListenerFunctions kUserChatNoticeListener = {UserChatNotice};

// The technology declines the call unless it was taken: 5 when the call
// could not be prepared, 6 when its media could not start; either way no
// call is left behind.
constexpr QelInt kUserCallNotPrepared = 5;
constexpr QelInt kUserCallMediaFailed = 6;
QelInt UserIncomingCall(QelUserIncomingCallListener* l, QelCallSignalingInterface* signaling) {
  QelClientUser* user = UserFrom(l, offsetof(QelClientUser, incomingCallListener));
  QelCall call{};
  if (QelCallConstructFromSignaling(&call, user, signaling, user->allocator) == nullptr) return kUserCallNotPrepared;
  QelMutexLock(&user->lock);
  const QelBool copied = QelCallSetLocalMediaDescriptions(&call, &user->mediaDescriptions);
  QelMutexUnlock(&user->lock);
  QelInt result = kUserCallNotPrepared;
  if (copied) {
    if (user->callbacks.inviteToCall != nullptr) user->callbacks.inviteToCall(user, &call, user->owner);
    result = QelCallApplyLocalMediaDescriptions(&call) ? 0 : kUserCallMediaFailed;
  }
  QelSharedPtr_QelCallImplDestruct(&call);
  return result;
}

constexpr QelUserIncomingCallListenerFunctions kUserIncomingCallListener = {UserIncomingCall};

void UserPrepareRoom(QelClientUser* user, QelRoomSignalingInterface* room) {
  QelMutexLock(&user->lock);
  room->functions->setDisplayName(room, QelStringCStr(&user->displayName));
  room->functions->setProperties(room, &user->properties);
  QelMutexUnlock(&user->lock);
}

void UserRoomInvitation(QelUserRoomInvitationListener* l, QelRoomSignalingInterface* signaling, const char* inviter,
                        const char* reason, const char* password) {
  QelClientUser* user = UserFrom(l, offsetof(QelClientUser, roomInvitationListener));
  QelConferenceMedia* media =
      user->mediaProvider != nullptr ? user->mediaProvider(user->mediaProviderContext) : nullptr;
  QelRoom room;
  if (!QelRoomConstructFromSignaling(&room, user, signaling, media, user->allocator)) return;
  UserPrepareRoom(user, signaling);
  if (user->callbacks.inviteToRoom != nullptr) {
    user->callbacks.inviteToRoom(user, &room, inviter, reason, password, user->owner);
  }
  QelSharedPtr_QelRoomImplDestruct(&room);
}

constexpr QelUserRoomInvitationListenerFunctions kUserRoomInvitationListener = {UserRoomInvitation};

struct UserContactRequest {
  QelClientUser* user;
  QelClientUserContactCompletion completion;
  void* context;
};

void UserContactFetched(void* context, const QelContact* contact, QelInt result) {
  auto* request = static_cast<UserContactRequest*>(context);
  const QelUserRequestResult mapped =
      (result >= 0 && result <= 4) ? static_cast<QelUserRequestResult>(result) : QEL_USERREQUESTRESULT_MiscLocalError;
  QelClientUser* user = request->user;
  if (request->completion != nullptr) request->completion(user, contact, mapped, request->context);
  QelAllocatorDeallocate(user->allocator, request, sizeof *request);
}

}  // namespace

const char* QelClientUserResultGetText(QelUserRequestResult result) {
  switch (result) {
    case QEL_USERREQUESTRESULT_OK: return "OK";
    case QEL_USERREQUESTRESULT_NoResponse: return "No response";
    case QEL_USERREQUESTRESULT_Unauthorized: return "Unauthorized";
    case QEL_USERREQUESTRESULT_MiscLocalError: return "Miscellaneous local error";
    case QEL_USERREQUESTRESULT_MiscRemoteError: return "Miscellaneous remote error";
  }
  return "";
}

// On the interface manager's thread, which may report while the owner is
// still installing its table.
void UserNetworkInterfacesChanged(void* context, const QelVector_QelNetworkInterface* interfaces) {
  auto* user = static_cast<QelClientUser*>(context);
  QelMutexLock(&user->lock);
  const auto changed = user->callbacks.networkInterfacesChanged;
  void* owner = user->owner;
  QelMutexUnlock(&user->lock);
  if (changed != nullptr) changed(user, interfaces, owner);
}

QelClientUser* QelClientUserConstruct(QelClientUser* user, QelTimerManager* timerManager, QelSrtpFactory* srtpFactory,
                                      void* owner, QelAllocator* allocator) {
  new (user) QelClientUser{};
  user->timerManager = timerManager;
  user->srtpFactory = srtpFactory;
  user->loginListener.functions = &kUserLoginListener;
  user->rosterListener.functions = &kUserRosterListener;
  user->chatListener.functions = &kUserChatListener;
  user->chatNoticeListener.functions = &kUserChatNoticeListener;
  user->incomingCallListener.functions = &kUserIncomingCallListener;
  user->roomInvitationListener.functions = &kUserRoomInvitationListener;
  QelMutexConstruct(&user->lock);
  if (QelNetworkInterfaceManagerClientConstruct(&user->networkInterfaces, allocator) == nullptr) {
    QelMutexDestruct(&user->lock);
    return nullptr;
  }
  user->iceEnabled = true;
  user->owner = owner;
  user->allocator = allocator;
  QelVector_QelSessionPropertyConstructDefault(&user->properties, allocator);
  QelVector_QelMediaDescriptionConstructDefault(&user->mediaDescriptions, allocator);
  QelCodecRegistryConstruct(&user->codecRegistry, allocator);
  QelResourceManagerConfigConstructDefault(&user->resourceManagerConfig);
  if (QelStringConstructCStr(&user->displayName, "", allocator) &&
      QelStringConstructCStr(&user->stunServer, "", allocator)) {
    QelSessionProperty technology;
    if (QelSessionPropertyConstructCStr(&technology, "ZoketTechnology", QelVersionGetString(), allocator)) {
      const QelBool added = QelVector_QelSessionPropertyPushBack(&user->properties, &technology);
      QelSessionPropertyDestruct(&technology);
      if (added &&
          QelNetworkInterfaceManagerClientStart(&user->networkInterfaces, UserNetworkInterfacesChanged, user)) {
        return user;
      }
    }
  }
  QelClientUserDestruct(user);
  return nullptr;
}

void QelClientUserDestruct(QelClientUser* user) {
  QelMutexLock(&user->lock);
  QelUserSignalingInterface* signaling = user->signaling;
  user->signaling = nullptr;
  user->state = QEL_USERSTATE_Unbound;
  QelMutexUnlock(&user->lock);
  if (signaling != nullptr) {
    UserUnbindListeners(signaling);
    UserRelease(signaling);
  }
  QelNetworkInterfaceManagerClientStop(&user->networkInterfaces);
  QelNetworkInterfaceManagerClientDestruct(&user->networkInterfaces);
  QelCodecRegistryDestruct(&user->codecRegistry);
  QelVector_QelMediaDescriptionDestruct(&user->mediaDescriptions);
  QelStringDestruct(&user->stunServer);
  QelVector_QelSessionPropertyDestruct(&user->properties);
  QelStringDestruct(&user->displayName);
  QelMutexDestruct(&user->lock);
}

void QelClientUserSetCallbacks(QelClientUser* user, const QelClientUserCallbacks* callbacks, void* owner) {
  QelMutexLock(&user->lock);
  user->callbacks = *callbacks;
  user->owner = owner;
  QelMutexUnlock(&user->lock);
}

void QelClientUserSetDisplayName(QelClientUser* user, const char* name) {
  QelMutexLock(&user->lock);
  QelStringAssignCStr(&user->displayName, name != nullptr ? name : "");
  QelMutexUnlock(&user->lock);
}

void QelClientUserSetResourceManager(QelClientUser* user, QelBool enabled, const QelResourceManagerConfig* config) {
  QelMutexLock(&user->lock);
  user->resourceManagerEnabled = enabled;
  if (config != nullptr) {
    QelResourceManagerConfigConstructCopy(&user->resourceManagerConfig, config);
  } else {
    QelResourceManagerConfigConstructDefault(&user->resourceManagerConfig);
  }
  QelMutexUnlock(&user->lock);
}

void QelClientUserSetIceEnabled(QelClientUser* user, QelBool enabled) {
  QelMutexLock(&user->lock);
  user->iceEnabled = enabled;
  QelMutexUnlock(&user->lock);
}

void QelClientUserSetStunServer(QelClientUser* user, const char* server) {
  QelMutexLock(&user->lock);
  QelStringAssignCStr(&user->stunServer, server != nullptr ? server : "");
  QelMutexUnlock(&user->lock);
}

void QelClientUserSetLocation(QelClientUser* user, const QelLocation* location) {
  QelMutexLock(&user->lock);
  user->location = *location;
  user->locationSet = true;
  QelMutexUnlock(&user->lock);
}

void QelClientUserClearLocation(QelClientUser* user) {
  QelMutexLock(&user->lock);
  user->locationSet = false;
  QelMutexUnlock(&user->lock);
}

QelBool QelClientUserGetLocation(QelClientUser* user, QelLocation* location) {
  QelMutexLock(&user->lock);
  const QelBool set = user->locationSet;
  if (set) *location = user->location;
  QelMutexUnlock(&user->lock);
  return set;
}

QelBool QelClientUserRegisterProperty(QelClientUser* user, const char* name, const char* value) {
  QelSessionProperty property;
  if (!QelSessionPropertyConstructCStr(&property, name, value, user->allocator)) return false;
  QelMutexLock(&user->lock);
  const QelBool added = QelVector_QelSessionPropertyPushBack(&user->properties, &property);
  QelMutexUnlock(&user->lock);
  QelSessionPropertyDestruct(&property);
  return added;
}

QelVector_QelSessionProperty* QelClientUserGetProperties(QelClientUser* user,
                                                         QelVector_QelSessionProperty* properties) {
  QelMutexLock(&user->lock);
  QelVector_QelSessionProperty* result = QelVector_QelSessionPropertyAssign(properties, &user->properties);
  QelMutexUnlock(&user->lock);
  return result;
}

void QelClientUserSetMediaProvider(QelClientUser* user, QelClientUserMediaProvider provider, void* context) {
  QelMutexLock(&user->lock);
  user->mediaProvider = provider;
  user->mediaProviderContext = context;
  QelMutexUnlock(&user->lock);
}

QelInt QelClientUserBindSignalingInterface(QelClientUser* user, QelUserSignalingInterface* signaling) {
  QelMutexLock(&user->lock);
  if (user->state != QEL_USERSTATE_Unbound) {
    QelMutexUnlock(&user->lock);
    return 1;
  }
  user->signaling = signaling;
  QelRefCountIncrement(signaling->refCount);
  user->state = QEL_USERSTATE_LoggingIn;
  QelMutexUnlock(&user->lock);

  const QelUserSignalingInterfaceFunctions* f = signaling->functions;
  QelUserLoginInterface* login = f->getLoginInterface(signaling);
  QelUserRosterInterface* roster = f->getRosterInterface(signaling);
  login->functions->setListener(login, &user->loginListener);
  if (roster != nullptr) roster->functions->setListener(roster, &user->rosterListener);
  f->setChatListener(signaling, &user->chatListener);
  f->setChatNoticeListener(signaling, &user->chatNoticeListener);
  f->setIncomingCallListener(signaling, &user->incomingCallListener);
  f->setRoomInvitationListener(signaling, &user->roomInvitationListener);
  const QelInt result = login->functions->startLogin(login);
  if (result == 0) return 0;
  QelMutexLock(&user->lock);
  // A log-in outcome may have come in already and dropped the binding.
  QelUserSignalingInterface* dropped = user->signaling == signaling ? UserForget(user) : nullptr;
  QelMutexUnlock(&user->lock);
  UserRelease(dropped);
  return result;
}

QelBool QelClientUserUnbindSignalingInterface(QelClientUser* user, QelUserSignalingInterface* signaling) {
  QelMutexLock(&user->lock);
  QelUserSignalingInterface* dropped =
      signaling != nullptr && user->signaling == signaling ? UserForget(user) : nullptr;
  QelMutexUnlock(&user->lock);
  UserRelease(dropped);
  return dropped != nullptr;
}

QelInt QelClientUserLogout(QelClientUser* user) {
  QelMutexLock(&user->lock);
  if (user->state != QEL_USERSTATE_LoggedIn) {
    QelMutexUnlock(&user->lock);
    return 2;
  }
  QelUserSignalingInterface* signaling = user->signaling;
  QelRefCountIncrement(signaling->refCount);
  user->state = QEL_USERSTATE_LoggingOut;
  QelMutexUnlock(&user->lock);
  QelUserLoginInterface* login = signaling->functions->getLoginInterface(signaling);
  const QelInt result = login->functions->startLogout(login);
  if (result != 0) {
    QelMutexLock(&user->lock);
    QelUserSignalingInterface* dropped = user->signaling == signaling ? UserForget(user) : nullptr;
    QelMutexUnlock(&user->lock);
    UserRelease(dropped);
  }
  UserRelease(signaling);
  return result;
}

QelUserState QelClientUserGetState(QelClientUser* user) {
  QelMutexLock(&user->lock);
  const QelUserState state = user->state;
  QelMutexUnlock(&user->lock);
  return state;
}

QelBool QelClientUserAddRosterContact(QelClientUser* user, const QelContact* contact) {
  return UserWithRoster(user, [&](QelUserRosterInterface* r) { return r->functions->addContact(r, contact); });
}

QelBool QelClientUserRemoveRosterContact(QelClientUser* user, const QelContact* contact) {
  return UserWithRoster(user, [&](QelUserRosterInterface* r) { return r->functions->removeContact(r, contact); });
}

QelBool QelClientUserFindRosterContact(QelClientUser* user, const char* address, QelContact* contact) {
  return UserWithRoster(user,
                        [&](QelUserRosterInterface* r) { return r->functions->findContact(r, address, contact); });
}

QelBool QelClientUserGetContact(QelClientUser* user, const char* address, QelClientUserContactCompletion completion,
                                void* context) {
  return UserWithRoster(user, [&](QelUserRosterInterface* r) -> QelBool {
    auto* request = static_cast<UserContactRequest*>(QelAllocatorAllocate(user->allocator, sizeof(UserContactRequest)));
    if (request == nullptr) return false;
    *request = {user, completion, context};
    if (r->functions->fetchContact(r, address, UserContactFetched, request)) return true;
    QelAllocatorDeallocate(user->allocator, request, sizeof *request);
    return false;
  });
}

QelBool QelClientUserUpdatePresence(QelClientUser* user, const QelContactPresence* presence) {
  return UserWithRoster(user, [&](QelUserRosterInterface* r) { return r->functions->updatePresence(r, presence); });
}

QelBool QelClientUserAllowSubscriber(QelClientUser* user, const char* address) {
  return UserWithRoster(user, [&](QelUserRosterInterface* r) -> QelBool {
    r->functions->allowSubscriber(r, address);
    return true;
  });
}

QelBool QelClientUserBlockSubscriber(QelClientUser* user, const char* address) {
  return UserWithRoster(user, [&](QelUserRosterInterface* r) -> QelBool {
    r->functions->blockSubscriber(r, address);
    return true;
  });
}

QelBool QelClientUserGetSearchFields(QelClientUser* user, const char* service, QelUserSearchFieldsCompletion completion,
                                     void* context) {
  return UserWithSearch(
      user, [&](QelUserSearchInterface* s) { return s->functions->getFields(s, service, completion, context); });
}

QelBool QelClientUserSearch(QelClientUser* user, const QelUserSearchRequest* request, QelInt index, QelInt pageSize) {
  return UserWithSearch(
      user, [&](QelUserSearchInterface* s) { return s->functions->sendRequest(s, request, index, pageSize); });
}

QelBool QelClientUserGetAdvancedSearchFields(QelClientUser* user, const char* service, QelInt kind,
                                             QelUserSearchFieldsCompletion completion, void* context) {
  return UserWithSearch(user, [&](QelUserSearchInterface* s) {
    return s->functions->getFieldsAdvanced(s, service, kind, completion, context);
  });
}

QelBool QelClientUserAdvancedSearch(QelClientUser* user, const QelRoomSearchRequest* request, QelInt index,
                                    QelInt pageSize) {
  return UserWithSearch(
      user, [&](QelUserSearchInterface* s) { return s->functions->sendRequestAdvanced(s, request, index, pageSize); });
}

QelBool QelClientUserSendChatMessage(QelClientUser* user, const char* peer, QelUint64 messageId, const char* text) {
  return UserWithMain(
      user, [&](QelUserSignalingInterface* s) { return s->functions->sendChatMessage(s, peer, messageId, text); });
}

QelCallSignalingInterface* QelClientUserCreateCall(QelClientUser* user, const char* peer) {
  return UserWithMain(user,
                      [&](QelUserSignalingInterface* s) { return s->functions->createCall(s, peer, 0, 0, 0, 0); });
}

QelCallSignalingInterface* QelClientUserCreateCallToAddress(QelClientUser* user, const QelString* address) {
  return UserWithMain(
      user, [&](QelUserSignalingInterface* s) { return s->functions->createCallToAddress(s, QelStringCStr(address)); });
}

QelRoomSignalingInterface* QelClientUserCreateRoom(QelClientUser* user, const char* roomId,
                                                   const QelRoomProperties* properties, const char* service) {
  QelRoomSignalingInterface* room = UserWithMain(user, [&](QelUserSignalingInterface* s) {
    return s->functions->createRoom(s, roomId, properties, service, 0, 0);
  });
  if (room != nullptr) UserPrepareRoom(user, room);
  return room;
}

QelRoomSignalingInterface* QelClientUserCreateConversationRoom(QelClientUser* user, const char* peer) {
  QelRoomSignalingInterface* room = UserWithMain(
      user, [&](QelUserSignalingInterface* s) { return s->functions->createConversationRoom(s, peer, 0, 0); });
  if (room != nullptr) UserPrepareRoom(user, room);
  return room;
}

QelBool QelClientUserSetMediaDescriptions(QelClientUser* user, const QelVector_QelMediaDescription* descriptions) {
  QelMutexLock(&user->lock);
  const QelBool set = QelVector_QelMediaDescriptionAssign(&user->mediaDescriptions, descriptions) != nullptr;
  QelMutexUnlock(&user->lock);
  return set;
}

QelClientMediaSession* QelClientUserConstructMediaSession(QelClientUser* user, QelClientMediaSession* session,
                                                          void* sessionUserData) {
  QelMutexLock(&user->lock);
  QelClientMediaSession* made = QelClientMediaSessionConstruct(
      session, "localParticipantId", "localDisplayName", user->iceEnabled,
      QelStringIsEmpty(&user->stunServer) ? nullptr : QelStringCStr(&user->stunServer), &user->codecRegistry,
      user->srtpFactory, user->timerManager, user->resourceManagerEnabled, &user->resourceManagerConfig, nullptr,
      user->allocator, sessionUserData);
  QelMutexUnlock(&user->lock);
  return made;
}

QelSizeT QelClientUserChooseCodec(QelClientUser* user, const QelLocalSource* source,
                                  const QelVector_QelPayloadFormat* offered) {
  if (user->callbacks.sourceCountQuery != nullptr) {
    return user->callbacks.sourceCountQuery(user, source, offered, user->owner);
  }
  return offered != nullptr ? static_cast<QelSizeT>(offered->end - offered->begin) : 0;
}

QelBool QelClientUserApplyMediaDescriptions(QelClientUser* user, QelClientMediaSession* session) {
  QelMutexLock(&user->lock);
  const QelBool set = QelClientMediaSessionSetMediaDescriptions(session, &user->mediaDescriptions);
  QelMutexUnlock(&user->lock);
  return set && QelClientMediaSessionGatherAddresses(session);
}

QelBool QelClientUserSearchUsers(QelClientUser* user, const QelUserSearchRequest* request, QelInt index,
                                 QelInt pageSize) {
  return QelClientUserSearch(user, request, index, pageSize);
}

QelBool QelClientUserSearchRooms(QelClientUser* user, const QelRoomSearchRequest* request, QelInt index,
                                 QelInt pageSize) {
  return QelClientUserAdvancedSearch(user, request, index, pageSize);
}

QelBool QelClientUserAddContact(QelClientUser* user, const QelContact* contact) {
  return QelClientUserAddRosterContact(user, contact);
}

QelBool QelClientUserRemoveContact(QelClientUser* user, const char* contactId) {
  QelString id;
  if (!QelStringConstructCStr(&id, contactId, user->allocator)) return false;
  QelContact contact;
  const QelBool made = QelContactConstruct(&contact, &id, user->allocator) != nullptr;
  QelStringDestruct(&id);
  if (!made) return false;
  const QelBool removed = QelClientUserRemoveRosterContact(user, &contact);
  QelContactDestruct(&contact);
  return removed;
}

void QelNetworkInterfacesKeepUsable(QelVector_QelNetworkInterface* interfaces) {
  QelNetworkInterface* entry = interfaces->begin;
  while (entry != interfaces->end) {
    const QelBool usable = entry->up && entry->type != QEL_NETWORKINTERFACETYPE_Loopback;
    entry = usable ? entry + 1 : QelVector_QelNetworkInterfaceErase(interfaces, entry);
  }
}

QelVector_QelNetworkInterface* QelClientUserGetUsableNetworkInterfaces(QelClientUser* user,
                                                                       QelVector_QelNetworkInterface* interfaces) {
  if (!QelNetworkInterfaceManagerClientGetInterfaces(&user->networkInterfaces, interfaces)) return nullptr;
  QelNetworkInterfacesKeepUsable(interfaces);
  return interfaces;
}

QelBool QelClientUserGetLocalTransportAddresses(QelClientUser* user, QelVector_QelTransportAddress* addresses) {
  QelTransportManager* manager = QelTransportManagerGetDefault();
  QelTransport* udp = QelTransportManagerGetTransport(manager, "UDP");
  QelTransport* tcp = QelTransportManagerGetTransport(manager, "TCP");
  if (udp == nullptr || tcp == nullptr) return false;
  QelVector_QelNetworkInterface interfaces;
  QelVector_QelNetworkInterfaceConstructDefault(&interfaces, user->allocator);
  QelBool ok = QelClientUserGetUsableNetworkInterfaces(user, &interfaces) != nullptr;
  for (QelTransport* transport : {udp, tcp}) {
    for (const QelNetworkInterface* i = interfaces.begin; ok && i != interfaces.end; ++i) {
      QelTransportAddress address;
      ok = QelTransportAddressConstructFromSocketAddress(&address, transport, &i->address) != nullptr;
      if (!ok) break;
      ok = QelVector_QelTransportAddressPushBack(addresses, &address);
      QelTransportAddressDestruct(&address);
    }
  }
  QelVector_QelNetworkInterfaceDestruct(&interfaces);
  return ok && addresses->begin != addresses->end;
}

QelBool QelClientUserFillMediaDescriptionAddresses(QelClientUser* user,
                                                   const QelVector_QelTransportAddress* addresses) {
  QelVector_QelTransportAddress own;
  QelVector_QelTransportAddressConstructDefault(&own, user->allocator);
  QelBool filled = true;
  if (addresses == nullptr) {
    filled = QelClientUserGetLocalTransportAddresses(user, &own);
    addresses = &own;
  }
  QelMutexLock(&user->lock);
  for (QelMediaDescription* d = user->mediaDescriptions.begin; filled && d != user->mediaDescriptions.end; ++d) {
    for (QelMediaComponent* c = d->components.begin; filled && c != d->components.end; ++c) {
      filled = QelVector_QelTransportAddressAssign(&c->addresses, addresses) != nullptr;
    }
  }
  QelMutexUnlock(&user->lock);
  QelVector_QelTransportAddressDestruct(&own);
  return filled;
}
