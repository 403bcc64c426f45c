#include "Client/Conference/QelLocalParticipant.h"

#include "Client/Conference/Private/QelLocalParticipantInternal.h"
#include "MediaSession/QelClientMediaSessionBandwidth.h"
#include "MediaSession/QelClientModule.h"
#include "Net/QelNetworkInterface.h"
#include "Net/QelTransportManager.h"
#include "Os/QelRandom.h"
#include "Os/QelRefCount.h"
#include "Os/QelVersion.h"
#include "Utils/QelBase64.h"

#include <new>

namespace {

// ---- Log-in ----

QelLocalParticipant* LocalParticipantOfLogin(QelUserLoginListener* l) {
  return QelLocalParticipantFrom(l, offsetof(QelLocalParticipant, loginListener));
}

void LocalParticipantUnbindListeners(QelUserSignalingInterface* user) {
  user->functions->setIncomingCallListener(user, nullptr);
  QelUserLoginInterface* login = user->functions->getLoginInterface(user);
  login->functions->setListener(login, nullptr);
}

// Under the lock: unbound, with the interface handed to the caller to let go.
QelUserSignalingInterface* LocalParticipantForget(QelLocalParticipant* p) {
  QelUserSignalingInterface* user = p->user;
  p->user = nullptr;
  p->loginState = QEL_USERSTATE_Unbound;
  return user;
}

void LocalParticipantLetGo(QelUserSignalingInterface* user) {
  if (user == nullptr) return;
  LocalParticipantUnbindListeners(user);
  QelRefCountDecrement(user->refCount);
}

void LocalParticipantLoginCompleted(QelUserLoginListener* l, QelUserLoginInterface*, QelInt result) {
  QelLocalParticipant* p = LocalParticipantOfLogin(l);
  QelMutexLock(&p->lock);
  QelUserSignalingInterface* dropped = nullptr;
  if (result == 0) {
    p->loginState = QEL_USERSTATE_LoggedIn;
  } else {
    dropped = LocalParticipantForget(p);
  }
  QelMutexUnlock(&p->lock);
  LocalParticipantLetGo(dropped);
  QelLocalParticipantRaise(p, &QelLocalParticipantCallbacks::loginCompleted, result);
}

void LocalParticipantLogoutCompleted(QelUserLoginListener* l, QelUserLoginInterface*, QelInt reason) {
  QelLocalParticipant* p = LocalParticipantOfLogin(l);
  QelMutexLock(&p->lock);
  QelUserSignalingInterface* dropped = LocalParticipantForget(p);
  QelMutexUnlock(&p->lock);
  LocalParticipantLetGo(dropped);
  QelLocalParticipantRaise(p, &QelLocalParticipantCallbacks::logoutCompleted, reason);
}

void LocalParticipantTokenReceived(QelUserLoginListener*, QelUserLoginInterface*, const char*) {}
void LocalParticipantWatchdogExpired(QelUserLoginListener*, QelUserLoginInterface*) {}
void LocalParticipantStatusChanged(QelUserLoginListener*, QelUserLoginInterface*, QelInt) {}

constexpr QelUserLoginListenerFunctions kLocalParticipantLoginListener = {
    LocalParticipantLoginCompleted, LocalParticipantLogoutCompleted, LocalParticipantTokenReceived,
    LocalParticipantWatchdogExpired, LocalParticipantStatusChanged};

// On the interface manager's thread.
void LocalParticipantInterfacesChanged(void* context, const QelVector_QelNetworkInterface* interfaces) {
  QelLocalParticipantRaise(static_cast<QelLocalParticipant*>(context),
                           &QelLocalParticipantCallbacks::networkInterfacesChanged, interfaces);
}

// 15 random bytes in standard Base64: 20 characters.
QelBool LocalParticipantMakeId(char (&id)[21]) {
  unsigned char bytes[15];
  if (!QelRandomGetBytes(bytes, sizeof bytes)) return false;
  QelBase64Encode(bytes, sizeof bytes, id, false);
  return true;
}

// Every network interface's addresses, UDP first, then TCP; logged when
// there are none.
QelBool LocalParticipantComputeAddresses(QelLocalParticipant* p, QelVector_QelTransportAddress* addresses) {
  QelTransportManager* manager = QelTransportManagerGetDefault();
  QelTransport* udp = QelTransportManagerGetTransport(manager, "UDP");
  QelTransport* tcp = QelTransportManagerGetTransport(manager, "TCP");
  if (udp == nullptr || tcp == nullptr) return false;
  QelVector_QelNetworkInterface interfaces;
  QelVector_QelNetworkInterfaceConstructDefault(&interfaces, p->allocator);
  QelBool ok = QelNetworkInterfaceGetInterfaces(&interfaces, p->allocator);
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
  ok = ok && addresses->begin != addresses->end;
  if (!ok) QEL_CLIENT_LOG(QEL_CLIENTLOG_Client, QEL_LOGLEVEL_Error, "No network interfaces found");
  return ok;
}

void LocalParticipantDestroyParts(QelLocalParticipant* p) {
  QelTimeoutDestruct(&p->watchdog);
  QelNetworkInterfaceManagerClientDestruct(&p->networkInterfaces);
  QelSemaphoreDestruct(&p->idleGate);
  QelVector_QelTransportAddressDestruct(&p->pendingAddresses);
  QelStringDestruct(&p->callTarget);
  QelLocalParticipantMessagesDestruct(&p->messages);
  QelVector_QelSessionPropertyDestruct(&p->properties);
  QelVector_QelLocalSourceDestruct(&p->localSources);
}

// Destruction found the call ending: the conference and the call are let
// go here, so TERMINATED and the return to IDLE follow on this thread.
void LocalParticipantForceEnd(QelLocalParticipant* p) {
  QelMutexLock(&p->lock);
  QelLocalParticipantProgressBeginOperation(&p->progress);
  QelClientConference* conference = p->conference;
  p->conference = nullptr;
  QelCallSignalingInterface* call = p->call;
  QelMutexUnlock(&p->lock);
  if (conference != nullptr) {
    QelLocalParticipantDestroyConference(p, conference);
    QelLocalParticipantConferenceStopped(p);
  }
  // The far end is told before the session stops, or it would stay
  // connected until its own watchdog gave up.
  if (call != nullptr) {
    call->functions->terminate(call);
    call->functions->stop(call);
  }
  QelLocalParticipantCallReleased(p);
  QelLocalParticipantEndOperation(p);
}

// Until the return to IDLE has finished on whichever thread runs it.
void LocalParticipantWaitForIdle(QelLocalParticipant* p) {
  for (;;) {
    QelMutexLock(&p->lock);
    const QelUint state = p->progress.state;
    QelMutexUnlock(&p->lock);
    if (state == QEL_LOCALPARTICIPANTSTATE_Idle) break;
    QelSemaphoreWait(&p->idleGate);
    QelSemaphorePost(&p->idleGate);
  }
  QelSemaphoreWait(&p->idleGate);
  QelSemaphorePost(&p->idleGate);
}

}  // namespace

QelLocalParticipant* QelLocalParticipantConstruct(QelLocalParticipant* participant, const char* displayName,
                                                  QelBool useIce, const char* stunServer, QelTimerManager* timerManager,
                                                  QelSrtpFactory* srtpFactory, void* owner, QelAllocator* allocator,
                                                  QelInt* status) {
  QelLocalParticipant* p = participant;
  *status = 2;
  new (p) QelLocalParticipant{};
  p->loginListener.functions = &kLocalParticipantLoginListener;
  p->incomingCallListener.functions = &kQelLocalParticipantIncomingCallListener;
  p->callListener.functions = &kQelLocalParticipantCallListener;
  p->localSourceListener.functions = &kQelLocalParticipantLocalSourceListener;
  p->remoteSourceOwner.functions = &kQelLocalParticipantRemoteSourceOwner;
  p->allocator = allocator;
  p->timerManager = timerManager;
  p->owner = owner;
  p->addressMode = -1;
  p->nextSourceNumber = 1;
  QelLocalParticipantProgressInit(&p->progress);
  QelMediaStateClear(&p->mediaState);
  if (QelStringConstructCStr(&p->displayName, displayName != nullptr ? displayName : "", allocator) == nullptr) {
    return nullptr;
  }
  QelMutexConstruct(&p->lock);
  QelCodecRegistryConstruct(&p->codecRegistry, allocator);
  char id[21];
  if (!LocalParticipantMakeId(id) ||
      QelClientMediaSessionConstruct(&p->session, id, QelStringCStr(&p->displayName), useIce, stunServer,
                                     &p->codecRegistry, srtpFactory, timerManager, false, nullptr, nullptr, allocator,
                                     p) == nullptr) {
    QelCodecRegistryDestruct(&p->codecRegistry);
    QelMutexDestruct(&p->lock);
    QelStringDestruct(&p->displayName);
    *status = 1;
    return nullptr;
  }
  QelConferenceSessionMediaConstruct(&p->sessionMedia, &p->session);
  QelVector_QelLocalSourceConstructDefault(&p->localSources, allocator);
  QelVector_QelSessionPropertyConstructDefault(&p->properties, allocator);
  QelVector_QelTransportAddressConstructDefault(&p->pendingAddresses, allocator);
  QelSemaphoreConstruct(&p->idleGate, 1);
  const QelBool built = QelLocalParticipantMessagesConstruct(&p->messages, allocator) != nullptr &&
                        QelStringConstructDefault(&p->callTarget, allocator) != nullptr &&
                        QelNetworkInterfaceManagerClientConstruct(&p->networkInterfaces, allocator) != nullptr &&
                        QelLocalParticipantConstructWatchdog(p);
  if (!built) {
    // The parts are built in order; what follows the failed one is still
    // zeroed and destructs as empty.
    QelClientMediaSessionStop(&p->session);
    QelClientMediaSessionDestruct(&p->session);
    LocalParticipantDestroyParts(p);
    QelCodecRegistryDestruct(&p->codecRegistry);
    QelMutexDestruct(&p->lock);
    QelStringDestruct(&p->displayName);
    *status = 1;
    return nullptr;
  }
  QelLocalParticipantRouteSession(p);
  QelLocalParticipantRegisterProperty(p, "ZoketTechnology", QelVersionGetString());
  *status = 0;
  return p;
}

void QelLocalParticipantDestruct(QelLocalParticipant* participant) {
  QelLocalParticipant* p = participant;
  QelLocalParticipantHangUp(p);
  QelMutexLock(&p->lock);
  const QelBool disconnecting = p->progress.state == QEL_LOCALPARTICIPANTSTATE_Disconnecting;
  QelMutexUnlock(&p->lock);
  if (disconnecting) LocalParticipantForceEnd(p);
  LocalParticipantWaitForIdle(p);

  QelMutexLock(&p->lock);
  QelUserSignalingInterface* user = LocalParticipantForget(p);
  QelClientConference* previous = p->previousConference;
  p->previousConference = nullptr;
  const QelBool subscribed = p->callbacks.networkInterfacesChanged != nullptr;
  QelMutexUnlock(&p->lock);
  LocalParticipantLetGo(user);
  QelLocalParticipantDestroyConference(p, previous);
  if (subscribed) QelNetworkInterfaceManagerClientStop(&p->networkInterfaces);
  QelTimeoutStop(&p->watchdog);
  QelClientMediaSessionStop(&p->session);
  QelClientMediaSessionDestruct(&p->session);
  LocalParticipantDestroyParts(p);
  QelCodecRegistryDestruct(&p->codecRegistry);
  QelMutexDestruct(&p->lock);
  QelStringDestruct(&p->displayName);
}

void QelLocalParticipantSetCallbacks(QelLocalParticipant* participant, const QelLocalParticipantCallbacks* callbacks) {
  QelMutexLock(&participant->lock);
  const auto changed = participant->callbacks.networkInterfacesChanged;
  participant->callbacks = *callbacks;
  participant->callbacks.networkInterfacesChanged = changed;
  QelMutexUnlock(&participant->lock);
}

QelBool QelLocalParticipantSetNetworkInterfacesChangedCallback(QelLocalParticipant* participant,
                                                               void (*changed)(QelLocalParticipant*,
                                                                               const QelVector_QelNetworkInterface*,
                                                                               void*)) {
  QelLocalParticipant* p = participant;
  QelMutexLock(&p->lock);
  const QelBool wasSet = p->callbacks.networkInterfacesChanged != nullptr;
  p->callbacks.networkInterfacesChanged = changed;
  QelMutexUnlock(&p->lock);
  if (changed == nullptr) {
    if (wasSet) QelNetworkInterfaceManagerClientStop(&p->networkInterfaces);
    return true;
  }
  if (wasSet) return true;
  if (QelNetworkInterfaceManagerClientStart(&p->networkInterfaces, LocalParticipantInterfacesChanged, p)) return true;
  QelMutexLock(&p->lock);
  p->callbacks.networkInterfacesChanged = nullptr;
  QelMutexUnlock(&p->lock);
  return false;
}

QelInt QelLocalParticipantBind(QelLocalParticipant* participant, QelUserSignalingInterface* user) {
  QelLocalParticipant* p = participant;
  QelMutexLock(&p->lock);
  if (p->loginState != QEL_USERSTATE_Unbound) {
    QelMutexUnlock(&p->lock);
    return 1;
  }
  QelRefCountIncrement(user->refCount);
  p->user = user;
  p->loginState = QEL_USERSTATE_LoggingIn;
  QelMutexUnlock(&p->lock);
  QelUserLoginInterface* login = user->functions->getLoginInterface(user);
  login->functions->setListener(login, &p->loginListener);
  user->functions->setIncomingCallListener(user, &p->incomingCallListener);
  const QelInt result = login->functions->startLogin(login);
  if (result == 0) return 0;
  QelMutexLock(&p->lock);
  // The log-in may have reported already and dropped the binding.
  QelUserSignalingInterface* dropped = p->user == user ? LocalParticipantForget(p) : nullptr;
  QelMutexUnlock(&p->lock);
  LocalParticipantLetGo(dropped);
  return result;
}

QelInt QelLocalParticipantLogout(QelLocalParticipant* participant) {
  QelLocalParticipant* p = participant;
  QelMutexLock(&p->lock);
  if (p->loginState != QEL_USERSTATE_LoggedIn) {
    QelMutexUnlock(&p->lock);
    return 2;
  }
  QelUserSignalingInterface* user = p->user;
  QelRefCountIncrement(user->refCount);
  p->loginState = QEL_USERSTATE_LoggingOut;
  QelMutexUnlock(&p->lock);
  QelUserLoginInterface* login = user->functions->getLoginInterface(user);
  const QelInt result = login->functions->startLogout(login);
  if (result != 0) {
    QelMutexLock(&p->lock);
    QelUserSignalingInterface* dropped = p->user == user ? LocalParticipantForget(p) : nullptr;
    QelMutexUnlock(&p->lock);
    LocalParticipantLetGo(dropped);
  }
  QelRefCountDecrement(user->refCount);
  return result;
}

QelUserState QelLocalParticipantGetLoginState(QelLocalParticipant* participant) {
  QelMutexLock(&participant->lock);
  const QelUserState state = participant->loginState;
  QelMutexUnlock(&participant->lock);
  return state;
}

QelLocalParticipantState QelLocalParticipantGetState(QelLocalParticipant* participant) {
  QelMutexLock(&participant->lock);
  const auto state = static_cast<QelLocalParticipantState>(participant->progress.state);
  QelMutexUnlock(&participant->lock);
  return state;
}

// ---- Media connections and addresses ----

QelInt QelLocalParticipantSetMediaConnections(QelLocalParticipant* participant,
                                              const QelVector_QelMediaDescription* descriptions) {
  QelLocalParticipant* p = participant;
  QelVector_QelMediaDescription copy;
  QelVector_QelMediaDescriptionConstructDefault(&copy, p->allocator);
  if (QelVector_QelMediaDescriptionAssign(&copy, descriptions) == nullptr) {
    QelVector_QelMediaDescriptionDestruct(&copy);
    return 5;
  }
  QelVector_QelTransportAddress own;
  QelVector_QelTransportAddressConstructDefault(&own, p->allocator);
  QelInt result = 0;
  for (QelMediaDescription* d = copy.begin; result == 0 && d != copy.end; ++d) {
    // Only feedback-profile lines, the ones ICE calls run, are taken.
    if (d->profile != QEL_MEDIAPROFILE_Avpf) result = 2;
    for (QelMediaComponent* c = d->components.begin; result == 0 && c != d->components.end; ++c) {
      if (c->addresses.begin != c->addresses.end) continue;
      if (own.begin == own.end && !LocalParticipantComputeAddresses(p, &own)) {
        result = 3;
      } else if (QelVector_QelTransportAddressAssign(&c->addresses, &own) == nullptr) {
        result = 5;
      }
    }
  }
  QelVector_QelTransportAddressDestruct(&own);
  if (result == 0) {
    QelMutexLock(&p->lock);
    p->gatheringPending = true;
    QelMutexUnlock(&p->lock);
    result = QelClientMediaSessionSetMediaDescriptions(&p->session, &copy) ? 0 : 4;
  }
  QelVector_QelMediaDescriptionDestruct(&copy);
  if (result == 0) QelLocalParticipantSendLocalSession(p);
  return result;
}

QelBool QelLocalParticipantClearMediaConnections(QelLocalParticipant* participant) {
  QelClientMediaSessionRemoveAllMediaConnections(&participant->session);
  QelLocalParticipantSendLocalSession(participant);
  return true;
}

QelBool QelLocalParticipantSetLocalTransportAddresses(QelLocalParticipant* participant,
                                                      const QelVector_QelTransportAddress* addresses) {
  QelLocalParticipant* p = participant;
  QelVector_QelTransportAddress own;
  QelVector_QelTransportAddressConstructDefault(&own, p->allocator);
  if (addresses == nullptr) {
    if (!LocalParticipantComputeAddresses(p, &own)) {
      QelVector_QelTransportAddressDestruct(&own);
      return false;
    }
    addresses = &own;
  }
  QelMutexLock(&p->lock);
  const QelBool refused = p->addressMode == 0;
  const QelBool held = !refused && p->progress.state != QEL_LOCALPARTICIPANTSTATE_Idle && p->addressMode == -1;
  QelBool done = !refused;
  if (held) {
    done = QelVector_QelTransportAddressInsertRange(&p->pendingAddresses, p->pendingAddresses.end, addresses->begin,
                                                    addresses->end);
  } else if (!refused) {
    p->gatheringPending = true;
  }
  QelMutexUnlock(&p->lock);
  if (!refused && !held) done = QelClientMediaSessionSetLocalTransportAddresses(&p->session, addresses);
  QelVector_QelTransportAddressDestruct(&own);
  return done;
}

QelBool QelLocalParticipantGetNetworkInterfaces(QelLocalParticipant* participant,
                                                QelVector_QelNetworkInterface* interfaces) {
  return QelNetworkInterfaceManagerClientGetInterfaces(&participant->networkInterfaces, interfaces);
}

void QelLocalParticipantSetMaxSendBandwidth(QelLocalParticipant* participant, QelUint bitsPerSecond) {
  QelClientMediaSessionSetMaxSendBandwidth(&participant->session, bitsPerSecond);
}

void QelLocalParticipantSetOwnerBandwidth(QelLocalParticipant* participant, QelUint value) {
  if (QelClientMediaSessionGetOwnerBandwidth(&participant->session) == value) return;
  QelClientMediaSessionSetOwnerBandwidth(&participant->session, value);
  QelLocalParticipantSendLocalSession(participant);
}

QelBool QelLocalParticipantSetReceiveMedia(QelLocalParticipant* participant, const QelInt* descriptionIds,
                                           const QelVector_QelMediaCodec* codecs, QelSizeT count) {
  QelBool all = true;
  for (QelSizeT i = 0; i < count; ++i) {
    all = QelClientMediaSessionSetConnectionReceiveMedia(&participant->session, descriptionIds[i], &codecs[i]) && all;
  }
  QelLocalParticipantSendLocalSession(participant);
  return all;
}

// ---- Properties, names, sources, messages ----

QelBool QelLocalParticipantRegisterProperty(QelLocalParticipant* participant, const char* name, const char* value) {
  if (!QelLocalParticipantIsPropertyText(name) || !QelLocalParticipantIsPropertyText(value)) return false;
  QelSessionProperty property;
  if (QelSessionPropertyConstructCStr(&property, name, value, participant->allocator) == nullptr) return false;
  QelMutexLock(&participant->lock);
  const QelBool added = QelVector_QelSessionPropertyPushBack(&participant->properties, &property);
  QelMutexUnlock(&participant->lock);
  QelSessionPropertyDestruct(&property);
  return added;
}

QelBool QelLocalParticipantSetDisplayName(QelLocalParticipant* participant, const char* name) {
  QelMutexLock(&participant->lock);
  const QelBool set = QelStringAssignCStr(&participant->displayName, name) != nullptr;
  QelMutexUnlock(&participant->lock);
  return set;
}

QelBool QelLocalParticipantGetOwnAddress(QelLocalParticipant* participant, QelString* address) {
  QelMutexLock(&participant->lock);
  QelUserSignalingInterface* user = participant->user;
  if (user != nullptr) QelRefCountIncrement(user->refCount);
  QelMutexUnlock(&participant->lock);
  if (user == nullptr) return false;
  QelUserLoginInterface* login = user->functions->getLoginInterface(user);
  const char* own = login->functions->getOwnAddress(login);
  const QelBool copied = own != nullptr && QelStringAssignCStr(address, own) != nullptr;
  QelRefCountDecrement(user->refCount);
  return copied;
}

QelBool QelLocalParticipantCreateLocalSource(QelLocalParticipant* participant, QelLocalSource* source,
                                             QelSourceType type, const char* name, void* deviceContext) {
  return QelLocalSourceConstruct(source, type, name, deviceContext, &participant->session,
                                 &participant->localSourceListener, participant->allocator) != nullptr;
}

QelBool QelLocalParticipantGetLocalSources(QelLocalParticipant* participant, QelVector_QelLocalSource* sources) {
  QelMutexLock(&participant->lock);
  const QelBool done = QelVector_QelLocalSourceInsertRange(sources, sources->end, participant->localSources.begin,
                                                           participant->localSources.end);
  QelMutexUnlock(&participant->lock);
  return done;
}

QelBool QelLocalParticipantRegisterMessageHandler(QelLocalParticipant* participant, const char* name,
                                                  QelNamedHandlerCallback handler, void* context) {
  QelMutexLock(&participant->lock);
  const QelBool registered = QelLocalParticipantMessagesRegister(&participant->messages, name, handler, context);
  QelMutexUnlock(&participant->lock);
  return registered;
}

QelInt QelLocalParticipantSendAppMessage(QelLocalParticipant* participant, const char* recipient, QelUint, QelUint) {
  if (!QelLocalParticipantBeginConnectedOperation(participant)) return 2;
  QelMutexLock(&participant->lock);
  const QelBool listed = QelLocalParticipantMessagesMayReach(&participant->messages, recipient);
  QelCallSignalingInterface* call = participant->call;
  QelMutexUnlock(&participant->lock);
  QelInt result = 1;
  if (listed) {
    // The call's message slot carries no message in this interface: it only
    // says whether the technology would take one.
    result = call->functions->reserved19(call) ? 0 : 3;
  }
  QelLocalParticipantEndOperation(participant);
  return result;
}

QelBool QelLocalParticipantGetMessageHandlerNames(QelLocalParticipant* participant, QelVector_QelString* names) {
  QelMutexLock(&participant->lock);
  const QelBool listed = QelLocalParticipantMessagesGetHandlerNames(&participant->messages, names);
  QelMutexUnlock(&participant->lock);
  return listed;
}
