#include "Client/Conference/QelCall.h"

#include "Client/Conference/Private/QelCallInternal.h"
#include "Client/ResourceManager/QelResourceManagerSources.h"
#include "Ice/QelIceMultimediaSession.h"
#include "Os/QelRefCount.h"
#include "Os/QelSharedPtrTraits.h"
#include "Os/QelTimeInline.h"
#include "Session/QelSessionDescription.h"

#include <new>

QelCallEndReason QelCallEndReasonFromTerminateReason(QelSessionTerminateReason reason) {
  switch (reason) {
    case QEL_SESSIONTERMINATEREASON_ConnectionFailure: return QEL_CALLENDREASON_ConnectionFailed;
    case QEL_SESSIONTERMINATEREASON_NoResponse: return QEL_CALLENDREASON_ConnectionLost;
    case QEL_SESSIONTERMINATEREASON_RemoteBusy: return QEL_CALLENDREASON_ParticipantBusy;
    case QEL_SESSIONTERMINATEREASON_Glare:
    case QEL_SESSIONTERMINATEREASON_RemoteReject: return QEL_CALLENDREASON_ParticipantRejected;
    case QEL_SESSIONTERMINATEREASON_RemoteTerminated: return QEL_CALLENDREASON_ParticipantEnded;
    case QEL_SESSIONTERMINATEREASON_TerminateCompleted: return QEL_CALLENDREASON_Ended;
    default: return QEL_CALLENDREASON_MiscError;
  }
}

// ---- Listener tables ----

namespace {

constexpr QelTime kCallWatchdogDuration = 30'000'000'000;

void CallAccepted(QelCallListener* l, QelCallSignalingInterface*) { QelCallImplConnect(QelCallFromListener(l), false); }

void CallTerminated(QelCallListener* l, QelCallSignalingInterface*, QelSessionTerminateReason reason) {
  QelCallImplEnd(QelCallFromListener(l), QelCallEndReasonFromTerminateReason(reason));
}

void CallEndedByPeer(QelCallListener* l, QelCallSignalingInterface*) {
  QelCallImplEnd(QelCallFromListener(l), QEL_CALLENDREASON_Ended);
}

// Events of the technology run with the call held, so a handle released
// meanwhile on another thread does not free it under them.
template <class Body>
void CallWhileHeld(QelCallListener* l, Body body) {
  QelCallImpl* call = QelCallFromListener(l);
  QelCall held;
  if (QelSharedPtr_QelCallImplConstructFromWeakPtr(&held, &call->self) == nullptr) return;
  body(call);
  QelSharedPtr_QelCallImplDestruct(&held);
}

void CallRemoteUpdated(QelCallListener* l, QelCallSignalingInterface* signaling, QelBool offer) {
  CallWhileHeld(l, [&](QelCallImpl* call) {
    QelCallImplRemoteUpdated(call);
    if (!offer) return;
    QelCallImplSendLocalDescription(call);
    signaling->functions->answerUpdate(signaling, true);
  });
}

void CallUpdateAnswered(QelCallListener* l, QelCallSignalingInterface*, QelBool) {
  CallWhileHeld(l, QelCallImplRemoteUpdated);
}

void CallShowReceived(QelCallListener* l, QelCallSignalingInterface*, const QelString* id,
                      const QelShowParameters* parameters) {
  CallWhileHeld(l, [&](QelCallImpl* call) {
    QelLocalSource source{};
    if (!QelCallImplFindLocalSource(call, id, &source)) return;
    QelLocalSourceShow_(&source, parameters);
    QelCallReport(call, &QelClientUserCallbacks::callLocalSourceShow, static_cast<const QelLocalSource*>(&source),
                  parameters);
    QelSharedPtr_QelLocalSourceImplDestruct(&source);
  });
}

void CallHideReceived(QelCallListener* l, QelCallSignalingInterface*, const QelString* id) {
  CallWhileHeld(l, [&](QelCallImpl* call) {
    QelLocalSource source{};
    if (!QelCallImplFindLocalSource(call, id, &source)) return;
    QelCallReport(call, &QelClientUserCallbacks::callLocalSourceHide, static_cast<const QelLocalSource*>(&source));
    QelLocalSourceHide_(&source);
    QelSharedPtr_QelLocalSourceImplDestruct(&source);
  });
}

void CallReserved7(QelCallListener*, QelCallSignalingInterface*) {}

void CallKickWatchdog(QelCallListener* l, QelCallSignalingInterface*) {
  QelCallImpl* call = QelCallFromListener(l);
  if (call->hasWatchdog) QelTimeoutRestart(&call->watchdog);
}

QelTime CallWatchdogDuration(QelCallListener* l, QelCallSignalingInterface*) {
  QelCallImpl* call = QelCallFromListener(l);
  return call->hasWatchdog ? QelTimeoutGetDuration(&call->watchdog) : kCallWatchdogDuration;
}

constexpr QelCallListenerFunctions kCallListener = {
    CallAccepted,     CallTerminated,   CallEndedByPeer, CallRemoteUpdated, CallUpdateAnswered,
    CallShowReceived, CallHideReceived, CallReserved7,   CallKickWatchdog,  CallWatchdogDuration,
};

// 0 is never handed out: after the largest value the count goes on with 1.
QelUint CallNextSourceNumber(QelLocalSourceListener* l) {
  QelCallImpl* call = QelCallFromLocalSourceListener(l);
  QelMutexLock(&call->lock);
  QelUint number = call->nextLocalSourceNumber;
  if (number == 0) number = 1;
  call->nextLocalSourceNumber = number == 0xFFFFFFFFu ? 1 : number + 1;
  QelMutexUnlock(&call->lock);
  return number;
}

void CallLocalSourceStarted(QelLocalSourceListener* l, const QelLocalSource* source) {
  QelCallImpl* call = QelCallFromLocalSourceListener(l);
  QelMutexLock(&call->lock);
  QelVector_QelLocalSourcePushBack(&call->localSources, source);
  const QelBool show = call->autoShow && call->connectState == QEL_CALLCONNECTSTATE_Connected;
  QelMutexUnlock(&call->lock);
  QelCallImplSendLocalDescription(call);
  if (!show) return;
  QelCallReport(call, &QelClientUserCallbacks::callLocalSourceShow, source,
                static_cast<const QelShowParameters*>(nullptr));
}

void CallLocalSourceStopped(QelLocalSourceListener* l, const QelLocalSource* source) {
  QelCallImpl* call = QelCallFromLocalSourceListener(l);
  QelLocalSource removed;
  QelMutexLock(&call->lock);
  QelLocalSourceVectorTake(&call->localSources, source, &removed);
  QelMutexUnlock(&call->lock);
  QelSharedPtr_QelLocalSourceImplDestruct(&removed);
  QelCallImplSendLocalDescription(call);
}

void CallLocalSourceChanged(QelLocalSourceListener* l, const QelLocalSource*) {
  QelCallImplSendLocalDescription(QelCallFromLocalSourceListener(l));
}

QelSizeT CallChooseCodec(QelLocalSourceListener* l, const QelLocalSource* source,
                         const QelVector_QelPayloadFormat* offered) {
  return QelClientUserChooseCodec(QelCallFromLocalSourceListener(l)->clientUser, source, offered);
}

constexpr QelLocalSourceListenerFunctions kCallLocalSourceListener = {
    CallNextSourceNumber, CallLocalSourceStarted, CallLocalSourceStopped, CallLocalSourceChanged, CallChooseCodec};

QelBool CallShowSource(QelRemoteSourceOwner* owner, const QelRemoteSource* source,
                       const QelShowParameters* parameters) {
  QelCallSignalingInterface* s = QelCallFromRemoteSourceOwner(owner)->signaling;
  return s->functions->show(s, &QelRemoteSourceGetSourceDescription(source)->id, parameters);
}

QelBool CallShowSourceAuto(QelRemoteSourceOwner*, const QelRemoteSource*) { return false; }

QelBool CallHideSource(QelRemoteSourceOwner* owner, const QelRemoteSource* source) {
  QelCallSignalingInterface* s = QelCallFromRemoteSourceOwner(owner)->signaling;
  return s->functions->hide(s, &QelRemoteSourceGetSourceDescription(source)->id);
}

QelBool CallControlCamera(QelRemoteSourceOwner*, const QelRemoteSource*, const QelCameraControlAction*) {
  return false;
}

void CallSourceDestroyed(QelRemoteSourceOwner*, const QelRemoteParticipant*, void*) {}

constexpr QelRemoteSourceOwnerFunctions kCallRemoteSourceOwner = {CallShowSource, CallShowSourceAuto, CallHideSource,
                                                                  CallControlCamera, CallSourceDestroyed};

// ---- Media session ----

QelCallImpl* CallOfSession(void* userData) { return static_cast<QelCallImpl*>(userData); }

// Reports that carry no call, under the same rule: nothing once it goes.
template <class Subject, class Slot>
void CallCodecEvent(void* userData, const Subject* subject, QelCodecPlugInInstance* codec,
                    Slot QelClientUserCallbacks::*slot) {
  QelCallImpl* call = CallOfSession(userData);
  QelCall held;
  if (QelSharedPtr_QelCallImplConstructFromWeakPtr(&held, &call->self) == nullptr) return;
  QelCallRaise(call, slot, subject, static_cast<void*>(codec));
  QelSharedPtr_QelCallImplDestruct(&held);
}

template <class Slot>
void CallEncoderEvent(void* userData, void* owner, QelCodecPlugInInstance* encoder,
                      Slot QelClientUserCallbacks::*slot) {
  if (owner != nullptr) CallCodecEvent(userData, static_cast<const QelLocalSource*>(owner), encoder, slot);
}

void CallEncoderCreated(QelClientMediaSession*, const QelSourceDescription*, QelUint, QelCodecPlugInInstance* encoder,
                        void* userData, void* owner) {
  CallEncoderEvent(userData, owner, encoder, &QelClientUserCallbacks::encoderCreated);
}

void CallEncoderDestroyed(QelClientMediaSession*, const QelSourceDescription*, QelUint, QelCodecPlugInInstance* encoder,
                          void* userData, void* owner) {
  CallEncoderEvent(userData, owner, encoder, &QelClientUserCallbacks::encoderDestroyed);
}

// Decoders are reported only while their source is announced.
template <class Slot>
void CallDecoderEvent(void* userData, void* owner, QelCodecPlugInInstance* decoder,
                      Slot QelClientUserCallbacks::*slot) {
  if (owner == nullptr) return;
  const auto* source = static_cast<const QelRemoteSource*>(owner);
  QelActionToken token{};
  if (QelRemoteSourceGetAnnouncement(source, &token) == nullptr) return;
  CallCodecEvent(userData, source, decoder, slot);
  QelSharedPtr_QelActionTokenImplDestruct(&token);
}

void CallDecoderCreated(QelClientMediaSession*, const QelSourceDescription*, QelUint, QelCodecPlugInInstance* decoder,
                        void* userData, void* owner) {
  CallDecoderEvent(userData, owner, decoder, &QelClientUserCallbacks::decoderCreated);
}

void CallDecoderDestroyed(QelClientMediaSession*, const QelSourceDescription*, QelUint, QelCodecPlugInInstance* decoder,
                          void* userData, void* owner) {
  CallDecoderEvent(userData, owner, decoder, &QelClientUserCallbacks::decoderDestroyed);
}

void CallMediaReceived(QelClientMediaSession*, const QelSourceDescription*, QelUint, void* receiverData, QelUint,
                       const QelSharedPtr_QelMediaFrame* frame, void* data) {
  QelCallImpl* call = CallOfSession(data);
  QelCallImplMediaActivity(call, QelTimeGetCurrentMonotonicTime());
  if (receiverData == nullptr || frame == nullptr) return;
  const auto* source = static_cast<const QelRemoteSource*>(receiverData);
  QelActionToken token{};
  if (QelRemoteSourceGetAnnouncement(source, &token) == nullptr) return;
  QelCallReport(call, &QelClientUserCallbacks::peerMediaReceived, source,
                static_cast<const QelMediaFrame*>(frame->object));
  QelSharedPtr_QelActionTokenImplDestruct(&token);
}

// Runs `hook` with the call held when the public object set it.
template <class Hook, class... Args>
void CallResourceHook(void* data, Hook QelCallImpl::*member, Args... args) {
  QelCallImpl* call = CallOfSession(data);
  QelCall held;
  if (QelSharedPtr_QelCallImplConstructFromWeakPtr(&held, &call->self) == nullptr) return;
  QelMutexLock(&call->lock);
  const Hook hook = call->*member;
  void* userData = call->userData;
  QelMutexUnlock(&call->lock);
  if (hook != nullptr) hook(&held, args..., userData);
  QelSharedPtr_QelCallImplDestruct(&held);
}

QelBool CallBuildSession(QelCallImpl* call) {
  if (!QelClientUserConstructMediaSession(call->clientUser, &call->session, call)) return false;
  call->hasSession = true;
  QelClientMediaSessionCallbacks* callbacks = &call->session.callbacks;
  callbacks->receiverDestroyed = QelConferenceSessionMediaReceiverDestroyed;
  callbacks->senderDestroyed = [](QelClientMediaSession*, void* senderData, void*) {
    if (senderData != nullptr) QelLocalSourceReleaseRegistration(senderData);
  };
  callbacks->mediaReceived = CallMediaReceived;
  callbacks->activity = [](QelClientMediaSession*, const QelSocketPacketInfo*, void* data) {
    QelCallImplMediaActivity(CallOfSession(data), QelTimeGetCurrentMonotonicTime());
  };
  callbacks->encoderConfig = [](QelClientMediaSession*, void* data, QelUint tag,
                                const QelResourceManagerEncoderSettings* settings, void* encoder) {
    CallResourceHook(data, &QelCallImpl::encoderConfigHook, tag, settings, encoder);
  };
  callbacks->sinkConfig = [](QelClientMediaSession*, void* data, const QelVideoSinkConfiguration* configuration) {
    CallResourceHook(data, &QelCallImpl::sinkConfigHook, configuration);
  };
  callbacks->sinkCount = [](QelClientMediaSession*, void* data, QelUint count) {
    CallResourceHook(data, &QelCallImpl::sinkCountHook, count);
  };
  callbacks->resourceUpdate = [](QelClientMediaSession*, void* data) {
    CallResourceHook(data, &QelCallImpl::resourceUpdateHook);
  };
  callbacks->encoderConfigUserData = call;
  callbacks->sinkConfigUserData = call;
  callbacks->sinkCountUserData = call;
  callbacks->resourceUpdateUserData = call;
  QelClientMediaSessionListeners* listeners = QelClientMediaSessionGetListeners(&call->session);
  QelMutexLock(&call->session.connectionsLock);
  QelClientMediaSessionListenersAddEncoderCreated(listeners, CallEncoderCreated, call);
  QelClientMediaSessionListenersAddEncoderDestroyed(listeners, CallEncoderDestroyed, call);
  QelClientMediaSessionListenersAddDecoderCreated(listeners, CallDecoderCreated, call);
  QelClientMediaSessionListenersAddDecoderDestroyed(listeners, CallDecoderDestroyed, call);
  QelMutexUnlock(&call->session.connectionsLock);
  call->media = QelConferenceSessionMediaConstruct(&call->sessionMedia, &call->session);
  return true;
}

void CallWatchdogExpired(QelTimeout*, void* data) {
  QelCallReport(CallOfSession(data), &QelClientUserCallbacks::callWatchdogExpired, 1);
}

// Without a timer manager the call keeps no watchdog; without ICE it never
// expires.
QelBool CallBuildWatchdog(QelCallImpl* call) {
  QelClientUser* user = call->clientUser;
  if (user->timerManager == nullptr) return true;
  if (!QelTimeoutConstruct(&call->watchdog, kCallWatchdogDuration, CallWatchdogExpired, call, user->timerManager)) {
    return false;
  }
  if (!user->iceEnabled) QelTimeoutDisable(&call->watchdog);
  call->hasWatchdog = true;
  return true;
}

void CallDestroy(QelCallImpl* call, QelAllocator* allocator) {
  // Media no longer restarts the watchdog once the call goes.
  if (call->hasSession) call->session.callbacks.activity = nullptr;
  if (call->hasWatchdog) QelTimeoutDestruct(&call->watchdog);
  QelCallSignalingInterface* signaling = call->signaling;
  signaling->functions->stop(signaling);
  QelRefCountDecrement(signaling->refCount);
  if (call->hasSession) QelClientMediaSessionStop(&call->session);
  // The technology is silent now; the peer goes without reports.
  QelCallImplReleasePeer(call, &call->peer, &call->connection);
  QelVector_QelLocalSourceDestruct(&call->localSources);
  if (call->hasSession) QelClientMediaSessionDestruct(&call->session);
  QelVector_QelMediaDescriptionDestruct(&call->localMediaDescriptions);
  QelVector_QelTransportAddressDestruct(&call->pendingAddresses);
  QelMutexDestruct(&call->lock);
  QelMutexDestruct(&call->peerLock);
  QelWeakPtr_QelCallImplDestruct(&call->self);
  QelAllocatorDeallocate(allocator, call, sizeof *call);
}

}  // namespace

// ---- Construction ----

QelCall* QelCallConstructFromSignaling(QelCall* call, QelClientUser* user, QelCallSignalingInterface* signaling,
                                       QelAllocator* allocator) {
  auto* c = static_cast<QelCallImpl*>(QelAllocatorAllocate(allocator, sizeof(QelCallImpl)));
  if (c == nullptr) return nullptr;
  new (c) QelCallImpl{};
  c->callListener.functions = &kCallListener;
  c->localSourceListener.functions = &kCallLocalSourceListener;
  c->remoteSourceOwner.functions = &kCallRemoteSourceOwner;
  QelMutexConstruct(&c->peerLock);
  QelMutexConstruct(&c->lock);
  QelVector_QelLocalSourceConstructDefault(&c->localSources, allocator);
  QelVector_QelTransportAddressConstructDefault(&c->pendingAddresses, allocator);
  QelVector_QelMediaDescriptionConstructDefault(&c->localMediaDescriptions, allocator);
  c->addressMode = -1;
  c->nextLocalSourceNumber = 1;
  c->autoShow = true;
  c->signaling = signaling;
  c->clientUser = user;
  c->allocator = allocator;
  QelRefCountIncrement(signaling->refCount);
  QelConferenceMedia* provided =
      user->mediaProvider != nullptr ? user->mediaProvider(user->mediaProviderContext) : nullptr;
  c->media = provided;
  if (!CallBuildWatchdog(c) || (provided == nullptr && !CallBuildSession(c)) ||
      !QelSharedPtr_QelCallImplConstruct(call, c, CallDestroy, allocator)) {
    CallDestroy(c, allocator);
    return nullptr;
  }
  QelWeakPtr_QelCallImplConstructFromSharedPtr(&c->self, call);
  return call;
}

namespace {

// Builds the call on the technology's new session and starts gathering;
// the technology's reference is given back in every case.
QelCall* CallAdopt(QelCall* call, QelClientUser* user, QelCallSignalingInterface* signaling, QelAllocator* allocator) {
  if (signaling == nullptr) return nullptr;
  QelCall* made = QelCallConstructFromSignaling(call, user, signaling, allocator);
  QelRefCountDecrement(signaling->refCount);
  if (made == nullptr) return nullptr;
  QelCallImpl* c = call->object;
  if (c->hasSession && !QelClientUserApplyMediaDescriptions(user, &c->session)) {
    QelSharedPtr_QelCallImplDestruct(call);
    return nullptr;
  }
  return made;
}

}  // namespace

QelCall* QelCallConstructOutgoing(QelCall* call, QelClientUser* user, const QelString* address,
                                  QelAllocator* allocator) {
  return CallAdopt(call, user, QelClientUserCreateCallToAddress(user, address), allocator);
}

QelCall* QelCallCreate(QelCall* call, QelClientUser* user, const char* peer, QelAllocator* allocator) {
  return CallAdopt(call, user, QelClientUserCreateCall(user, peer), allocator);
}

// ---- Operations ----

namespace {

QelCallSignalingInterface* CallSignaling(const QelCall* call) { return call->object->signaling; }

// Which side of the ICE exchange controls it: the caller.
void CallSetIceRole(QelCallImpl* call, QelBool controlling) {
  if (call->hasSession && call->session.usesIce) {
    QelIceMultimediaSessionSetOfferer(call->session.iceSession.object, controlling);
  }
}

}  // namespace

QelBool QelCallGetId(const QelCall* call, QelString* id) {
  QelCallSignalingInterface* s = CallSignaling(call);
  return s->functions->getId(s, id);
}

QelBool QelCallStart(const QelCall* call) {
  QelCallImpl* c = call->object;
  QelCallImplSendLocalDescription(c);
  CallSetIceRole(c, true);
  return c->signaling->functions->initiate(c->signaling, &c->callListener);
}

QelBool QelCallAccept(const QelCall* call) {
  QelCallImpl* c = call->object;
  QelCallSignalingInterface* s = c->signaling;
  if (!s->functions->setListener(s, &c->callListener)) return false;
  QelCallImplSendLocalDescription(c);
  CallSetIceRole(c, false);
  if (!s->functions->accept(s)) return false;
  return QelCallImplConnect(c, true);
}

QelBool QelCallReject(const QelCall* call) {
  QelCallSignalingInterface* s = CallSignaling(call);
  return s->functions->terminate(s);
}

QelBool QelCallHangUp(const QelCall* call) { return QelCallReject(call); }

const QelContact* QelCallGetPeerInfo(const QelCall* call) {
  QelCallSignalingInterface* s = CallSignaling(call);
  return s->functions->getContact(s);
}

QelBool QelCallGetPeer(const QelCall* call, QelRemoteParticipant* peer) {
  QelCallImpl* c = call->object;
  QelMutexLock(&c->lock);
  const QelBool connected = c->connectState == QEL_CALLCONNECTSTATE_Connected && c->peer.ref != nullptr;
  if (connected) QelSharedPtr_QelRemoteParticipantImplConstructCopy(peer, &c->peer);
  QelMutexUnlock(&c->lock);
  return connected;
}

QelCallConnectState QelCallGetConnectState(const QelCall* call) {
  QelCallImpl* c = call->object;
  QelMutexLock(&c->lock);
  const QelCallConnectState state = c->connectState;
  QelMutexUnlock(&c->lock);
  return state;
}

void QelCallSetUserData(const QelCall* call, void* userData) {
  QelCallImpl* c = call->object;
  QelMutexLock(&c->lock);
  c->userData = userData;
  QelMutexUnlock(&c->lock);
}

void* QelCallGetUserData(const QelCall* call) {
  QelCallImpl* c = call->object;
  QelMutexLock(&c->lock);
  void* userData = c->userData;
  QelMutexUnlock(&c->lock);
  return userData;
}

QelBool QelCallCreateLocalSource(const QelCall* call, QelLocalSource* source, QelSourceType type, const char* name,
                                 void* deviceContext) {
  QelCallImpl* c = call->object;
  if (!c->hasSession) return false;
  return QelLocalSourceConstruct(source, type, name, deviceContext, &c->session, &c->localSourceListener,
                                 c->allocator) != nullptr;
}

QelBool QelCallGetLocalSources(const QelCall* call, QelVector_QelLocalSource* sources) {
  QelCallImpl* c = call->object;
  QelMutexLock(&c->lock);
  const QelBool done =
      QelVector_QelLocalSourceInsertRange(sources, sources->end, c->localSources.begin, c->localSources.end);
  QelMutexUnlock(&c->lock);
  return done;
}

QelBool QelCallGetMediaDescriptions(const QelCall* call, QelVector_QelMediaDescription* descriptions) {
  QelCallImpl* c = call->object;
  QelVector_QelMediaDescriptionClear(descriptions);
  if (c->hasSession) QelClientMediaSessionGetMediaDescriptions(&c->session, descriptions);
  return descriptions->begin != descriptions->end;
}

QelBool QelCallSetLocalMediaDescriptions(const QelCall* call, const QelVector_QelMediaDescription* descriptions) {
  QelCallImpl* c = call->object;
  QelMutexLock(&c->lock);
  const QelBool set = QelVector_QelMediaDescriptionAssign(&c->localMediaDescriptions, descriptions) != nullptr;
  QelMutexUnlock(&c->lock);
  return set;
}

QelBool QelCallApplyLocalMediaDescriptions(const QelCall* call) {
  QelCallImpl* c = call->object;
  QelVector_QelMediaDescription descriptions;
  QelVector_QelMediaDescriptionConstructDefault(&descriptions, c->allocator);
  QelMutexLock(&c->lock);
  QelVector_QelMediaDescriptionSwap(&descriptions, &c->localMediaDescriptions);
  QelMutexUnlock(&c->lock);
  const QelBool applied = !c->hasSession || (QelClientMediaSessionSetMediaDescriptions(&c->session, &descriptions) &&
                                             QelClientMediaSessionGatherAddresses(&c->session));
  QelVector_QelMediaDescriptionDestruct(&descriptions);
  return applied;
}

QelBool QelCallGetLocalMediaDescriptions(const QelCall* call, QelVector_QelMediaDescription* descriptions) {
  QelCallImpl* c = call->object;
  QelMutexLock(&c->lock);
  const QelBool copied = QelVector_QelMediaDescriptionAssign(descriptions, &c->localMediaDescriptions) != nullptr;
  QelMutexUnlock(&c->lock);
  return copied;
}

QelBool QelCallGetRemoteMediaDescriptions(const QelCall* call, QelVector_QelMediaDescription* descriptions) {
  QelCallImpl* c = call->object;
  QelSessionDescription remote;
  QelSessionDescriptionConstruct(&remote, c->allocator);
  QelBool copied = c->signaling->functions->getRemoteCapabilities(c->signaling, &remote) && remote.hasMedia;
  if (copied) copied = QelVector_QelMediaDescriptionAssign(descriptions, &remote.media) != nullptr;
  QelSessionDescriptionDestruct(&remote);
  return copied;
}

QelBool QelCallSetLocalTransportAddresses(const QelCall* call, const QelVector_QelTransportAddress* addresses) {
  QelCallImpl* c = call->object;
  if (addresses == nullptr) return false;
  QelMutexLock(&c->lock);
  const QelInt mode = c->addressMode;
  QelBool done = mode != 0;
  if (mode == -1) done = QelVector_QelTransportAddressAssign(&c->pendingAddresses, addresses) != nullptr;
  QelMutexUnlock(&c->lock);
  if (mode == -1 || mode == 0) return done;
  return c->hasSession && QelClientMediaSessionSetLocalTransportAddresses(&c->session, addresses);
}

QelBool QelCallGetConnectionStatistics(const QelCall* call, QelVector_QelMediaConnectionStatistics* statistics) {
  QelCallImpl* c = call->object;
  return c->hasSession && QelClientMediaSessionGetConnectionStatistics(&c->session, statistics);
}

QelInt QelCallGetAvailableBandwidth(const QelCall* call) {
  QelCallImpl* c = call->object;
  return c->hasSession ? QelClientMediaSessionGetAvailableBandwidth(&c->session) : -1;
}

QelUint QelCallGetTotalRate(const QelCall* call) {
  QelCallImpl* c = call->object;
  return c->hasSession ? QelClientMediaSessionGetTotalRate(&c->session) : 0;
}

QelUint QelCallGetReceiveRate(const QelCall* call) {
  QelCallImpl* c = call->object;
  return c->hasSession ? QelClientMediaSessionGetReceiveRate(&c->session) : 0;
}

QelUint QelCallGetCategoryRate(const QelCall* call, QelSourceType category) {
  QelCallImpl* c = call->object;
  return c->hasSession ? QelClientMediaSessionGetCategoryRate(&c->session, category) : 0;
}

QelUint QelCallGetCategoryReceiveRate(const QelCall* call, QelSourceType category) {
  QelCallImpl* c = call->object;
  return c->hasSession ? QelClientMediaSessionGetCategoryReceiveRate(&c->session, category) : 0;
}

QelUint QelCallGetRemoteMaxBandwidth(const QelCall* call) {
  QelCallImpl* c = call->object;
  return c->hasSession ? QelClientMediaSessionGetRemoteMaxBandwidth(&c->session) : 0;
}

namespace {

template <class Hook>
void CallSetHook(const QelCall* call, Hook QelCallImpl::*member, Hook hook) {
  QelCallImpl* c = call->object;
  QelMutexLock(&c->lock);
  c->*member = hook;
  QelMutexUnlock(&c->lock);
}

QelResourceManager* CallResourceManager(const QelCall* call) {
  QelCallImpl* c = call->object;
  return c->hasSession ? QelClientMediaSessionGetResourceManager(&c->session) : nullptr;
}

}  // namespace

void QelCallSetEncoderConfigurationCallback(const QelCall* call, QelCallEncoderConfigurationCallback callback) {
  CallSetHook(call, &QelCallImpl::encoderConfigHook, callback);
}

void QelCallSetReconfigureCallback(const QelCall* call, QelCallReconfigureCallback callback) {
  CallSetHook(call, &QelCallImpl::resourceUpdateHook, callback);
}

void QelCallSetSinkConfigurationCallback(const QelCall* call, QelCallSinkConfigurationCallback callback) {
  CallSetHook(call, &QelCallImpl::sinkConfigHook, callback);
}

void QelCallSetSinkCountCallback(const QelCall* call, QelCallSinkCountCallback callback) {
  CallSetHook(call, &QelCallImpl::sinkCountHook, callback);
}

QelBool QelCallUpdateVideoSinkConstraints(const QelCall* call, const QelVideoSinkConstraints* constraints) {
  QelResourceManager* manager = CallResourceManager(call);
  return manager != nullptr && QelResourceManagerUpdateVideoSinkConstraints(manager, constraints);
}

QelBool QelCallRemoveVideoSinkConstraints(const QelCall* call, const QelVideoSinkKey* key) {
  QelResourceManager* manager = CallResourceManager(call);
  return manager != nullptr && QelResourceManagerRemoveVideoSinkConstraints(manager, key);
}

QelBool QelCallProcessVideoSinkConstraints(const QelCall* call) {
  QelResourceManager* manager = CallResourceManager(call);
  return manager != nullptr && QelResourceManagerProcessVideoSinkConstraintsAfterRenderingUpdate(manager);
}

QelBool QelCallSetMaxSinkCount(const QelCall* call, QelUint count) {
  QelResourceManager* manager = CallResourceManager(call);
  return manager != nullptr && QelResourceManagerSetMaxSinkCount(manager, count);
}

QelBool QelCallClearMaxSinkCount(const QelCall* call) {
  QelResourceManager* manager = CallResourceManager(call);
  return manager != nullptr && QelResourceManagerClearMaxSinkCount(manager);
}
