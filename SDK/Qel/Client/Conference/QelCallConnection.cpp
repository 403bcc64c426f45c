// The call's connection state machine: 0 idle, 1 connecting, 2 connected,
// 3 ended (from any state). Whichever thread finds the peer under the lock
// tears it down, so the peer's removal and the end are reported once.
#include "Client/Conference/Private/QelCallInternal.h"
#include "Os/QelTimeInline.h"
#include "Session/QelSessionDescription.h"

namespace {

void CallConnectionAnswered(const QelSharedPtr_void*, const QelSharedPtr_void* owner) {
  const QelCall* call = QelCallFromTokenOwner(owner);
  QelCallRaise(call->object, &QelClientUserCallbacks::callAnswered, call);
}

// An inbound call was answered by us: nothing to tell the owner.
void CallConnectionInbound(const QelSharedPtr_void*, const QelSharedPtr_void*) {}

void CallConnectionDisconnected(const QelActionTokenImpl*, const QelSharedPtr_void* owner) {
  const QelCall* call = QelCallFromTokenOwner(owner);
  QelCallImpl* c = call->object;
  QelMutexLock(&c->lock);
  const QelCallEndReason reason = c->endReason;
  QelMutexUnlock(&c->lock);
  QelCallRaise(c, &QelClientUserCallbacks::callEnded, call, static_cast<QelInt>(reason));
  if (c->hasSession) QelClientMediaSessionStop(&c->session);
}

void CallConnectionPeerAdded(const QelSharedPtr_void* subject, const QelSharedPtr_void* owner) {
  const QelCall* call = QelCallFromTokenOwner(owner);
  QelCallRaise(call->object, &QelClientUserCallbacks::peerCreated, call,
               reinterpret_cast<const QelRemoteParticipant*>(subject));
}

void CallConnectionPeerRemoved(const QelActionTokenImpl* token, const QelSharedPtr_void* owner) {
  const QelCall* call = QelCallFromTokenOwner(owner);
  QelCallRaise(call->object, &QelClientUserCallbacks::peerDestroyed, call,
               reinterpret_cast<const QelRemoteParticipant*>(&token->subject));
}

void CallConnectionSourceAdded(const QelSharedPtr_void* subject, const QelSharedPtr_void* owner) {
  const QelCall* call = QelCallFromTokenOwner(owner);
  const auto* source = reinterpret_cast<const QelRemoteSource*>(subject);
  QelCallRaise(call->object, &QelClientUserCallbacks::peerSourceAdded, call, QelRemoteSourceGetParticipant(source),
               source);
}

void CallConnectionSourceRemoved(const QelActionTokenImpl* token, const QelSharedPtr_void* owner) {
  const QelCall* call = QelCallFromTokenOwner(owner);
  const auto* source = reinterpret_cast<const QelRemoteSource*>(&token->subject);
  QelCallRaise(call->object, &QelClientUserCallbacks::peerSourceRemoved, call, QelRemoteSourceGetParticipant(source),
               source);
}

void CallConnectionAnnounceSource(QelCallImpl* call, const QelRemoteSource* source, const QelActionToken* joined) {
  QelRemoteSourceAnnounce(source, joined, nullptr, CallConnectionSourceAdded, CallConnectionSourceRemoved,
                          call->allocator);
}

// The peer's sources follow `descriptions`; reports only while the peer is
// announced.
void CallConnectionUpdatePeerSources(QelCallImpl* call, const QelRemoteParticipant* peer,
                                     const QelVector_QelSourceDescription* descriptions) {
  QelVector_QelRemoteSource added, removed, updated;
  QelVector_QelRemoteSourceConstructDefault(&added, call->allocator);
  QelVector_QelRemoteSourceConstructDefault(&removed, call->allocator);
  QelVector_QelRemoteSourceConstructDefault(&updated, call->allocator);
  QelRemoteParticipantUpdateSources(peer, descriptions, &added, &removed, &updated);
  QelActionToken joined{};
  if (QelRemoteParticipantGetAnnouncement(peer, &joined) != nullptr) {
    for (const QelRemoteSource* s = added.begin; s != added.end; ++s) CallConnectionAnnounceSource(call, s, &joined);
    for (const QelRemoteSource* s = updated.begin; s != updated.end; ++s) {
      QelActionToken token{};
      if (QelRemoteSourceGetAnnouncement(s, &token) == nullptr) continue;
      QelCallReport(call, &QelClientUserCallbacks::peerSourceUpdated, peer, s);
      QelSharedPtr_QelActionTokenImplDestruct(&token);
    }
    QelSharedPtr_QelActionTokenImplDestruct(&joined);
  }
  for (const QelRemoteSource* s = removed.begin; s != removed.end; ++s) QelRemoteSourceWithdraw(s);
  QelVector_QelRemoteSourceDestruct(&updated);
  QelVector_QelRemoteSourceDestruct(&removed);
  QelVector_QelRemoteSourceDestruct(&added);
}

void CallConnectionNegotiate(QelCallImpl* call, QelVector_QelMediaDescription* remote) {
  if (call->hasSession) {
    QelVector_QelMediaDescription local;
    QelVector_QelMediaDescriptionConstructDefault(&local, call->allocator);
    QelClientMediaSessionGetMediaDescriptions(&call->session, &local);
    QelCallImplMatchRemoteLines(&local, remote);
    QelVector_QelMediaDescriptionDestruct(&local);
    QelClientMediaSessionConnect(&call->session, remote, true);
  }
  QelVector_QelLocalSource sources;
  QelVector_QelLocalSourceConstructDefault(&sources, call->allocator);
  QelMutexLock(&call->lock);
  QelVector_QelLocalSourceInsertRange(&sources, sources.end, call->localSources.begin, call->localSources.end);
  QelMutexUnlock(&call->lock);
  for (const QelLocalSource* s = sources.begin; s != sources.end; ++s) QelLocalSourceNegotiateCodec(s, remote);
  QelVector_QelLocalSourceDestruct(&sources);
}

// Every local source is shown as soon as the call connects.
void CallConnectionShowAll(QelCallImpl* call) {
  QelVector_QelLocalSource sources;
  QelVector_QelLocalSourceConstructDefault(&sources, call->allocator);
  QelMutexLock(&call->lock);
  QelVector_QelLocalSourceInsertRange(&sources, sources.end, call->localSources.begin, call->localSources.end);
  QelMutexUnlock(&call->lock);
  for (const QelLocalSource* s = sources.begin; s != sources.end; ++s) {
    QelCallReport(call, &QelClientUserCallbacks::callLocalSourceShow, s,
                  static_cast<const QelShowParameters*>(nullptr));
    QelLocalSourceShow_(s, nullptr);
  }
  QelVector_QelLocalSourceDestruct(&sources);
}

// The texts the technology names the peer by; false without them.
struct CallConnectionPeerNames {
  QelString id;
  QelString name;
  QelSessionDescription remote;
};

QelBool CallConnectionReadPeer(QelCallImpl* call, CallConnectionPeerNames* names) {
  QelCallSignalingInterface* s = call->signaling;
  QelStringConstructDefault(&names->id, call->allocator);
  QelStringConstructDefault(&names->name, call->allocator);
  QelSessionDescriptionConstruct(&names->remote, call->allocator);
  return s->functions->getRemoteName(s, &names->name) && s->functions->getRemoteAddress(s, &names->id) &&
         s->functions->getRemoteCapabilities(s, &names->remote) && !QelStringIsEmpty(&names->id);
}

void CallConnectionFreePeer(CallConnectionPeerNames* names) {
  QelSessionDescriptionDestruct(&names->remote);
  QelStringDestruct(&names->name);
  QelStringDestruct(&names->id);
}

}  // namespace

void QelCallImplReleasePeer(QelCallImpl* call, QelRemoteParticipant* peer, QelActionToken* connection) {
  if (peer->ref != nullptr) {
    QelMutexLock(&call->peerLock);
    QelVector_QelSourceDescription none;
    QelVector_QelSourceDescriptionConstructDefault(&none, call->allocator);
    CallConnectionUpdatePeerSources(call, peer, &none);
    QelVector_QelSourceDescriptionDestruct(&none);
    QelRemoteParticipantWithdraw(peer);
    QelMutexUnlock(&call->peerLock);
    QelSharedPtr_QelRemoteParticipantImplDestruct(peer);
    *peer = QelRemoteParticipant{};
  }
  QelSharedPtr_QelActionTokenImplDestruct(connection);
  *connection = QelActionToken{};
}

QelBool QelCallImplConnect(QelCallImpl* call, QelBool inbound) {
  CallConnectionPeerNames names;
  if (!CallConnectionReadPeer(call, &names)) {
    CallConnectionFreePeer(&names);
    return false;
  }
  const QelContact* contact = call->signaling->functions->getContact(call->signaling);

  QelMutexLock(&call->lock);
  if (call->connectState != QEL_CALLCONNECTSTATE_Idle) {
    QelMutexUnlock(&call->lock);
    CallConnectionFreePeer(&names);
    return false;
  }
  call->connectState = QEL_CALLCONNECTSTATE_Connecting;
  QelMutexUnlock(&call->lock);

  QelWeakPtr_void owner;
  static_assert(sizeof owner == sizeof call->self);
  __builtin_memcpy(&owner, &call->self, sizeof owner);
  QelActionToken connection{};
  QelActionTokenConstructRoot(&connection, &owner, inbound ? CallConnectionInbound : CallConnectionAnswered,
                              CallConnectionDisconnected, call->allocator);

  QelRemoteParticipant peer{};
  if (QelRemoteParticipantConstruct(&peer, QelStringCStr(&names.id), QelStringCStr(&names.name), "", contact, false,
                                    names.remote.hasSources ? &names.remote.sources : nullptr, call->media,
                                    &call->remoteSourceOwner, call->allocator) != nullptr) {
    QelRemoteParticipantAnnounce(&peer, &connection, CallConnectionPeerAdded, CallConnectionPeerRemoved,
                                 call->allocator);
    QelActionToken joined{};
    if (QelRemoteParticipantGetAnnouncement(&peer, &joined) != nullptr) {
      QelVector_QelRemoteSource sources;
      QelVector_QelRemoteSourceConstructDefault(&sources, call->allocator);
      QelRemoteParticipantGetSources(&peer, &sources);
      for (const QelRemoteSource* s = sources.begin; s != sources.end; ++s) {
        CallConnectionAnnounceSource(call, s, &joined);
      }
      QelVector_QelRemoteSourceDestruct(&sources);
      QelSharedPtr_QelActionTokenImplDestruct(&joined);
    }
  }

  QelMutexLock(&call->lock);
  const QelBool ended = call->connectState == QEL_CALLCONNECTSTATE_Ended;
  if (!ended) {
    call->connectState = QEL_CALLCONNECTSTATE_Connected;
    call->peer = peer;
    call->connection = connection;
  }
  QelMutexUnlock(&call->lock);
  // Ended meanwhile: the end found nothing to tear down, so this thread
  // does, and the call goes no further.
  if (ended) {
    QelCallImplReleasePeer(call, &peer, &connection);
    CallConnectionFreePeer(&names);
    return false;
  }

  if (call->hasSession)
    QelClientMediaSessionSetOwnerBandwidth(&call->session, static_cast<QelUint>(names.remote.bandwidth));
  if (names.remote.hasMedia) CallConnectionNegotiate(call, &names.remote.media);
  // A peer that asks for sources itself gets none until it asks.
  const QelBool peerAsks = names.remote.complete;
  CallConnectionFreePeer(&names);
  QelMutexLock(&call->lock);
  call->autoShow = !peerAsks;
  const QelBool autoShow = call->autoShow;
  QelMutexUnlock(&call->lock);
  if (autoShow) CallConnectionShowAll(call);
  if (call->hasWatchdog) QelTimeoutStart(&call->watchdog);
  return true;
}

void QelCallImplEnd(QelCallImpl* call, QelCallEndReason reason) {
  QelMutexLock(&call->lock);
  const QelCallConnectState previous = call->connectState;
  if (previous == QEL_CALLCONNECTSTATE_Ended) {
    QelMutexUnlock(&call->lock);
    return;
  }
  call->endReason = reason;
  call->connectState = QEL_CALLCONNECTSTATE_Ended;
  QelRemoteParticipant peer = call->peer;
  QelActionToken connection = call->connection;
  call->peer = QelRemoteParticipant{};
  call->connection = QelActionToken{};
  QelMutexUnlock(&call->lock);
  if (call->hasWatchdog) QelTimeoutStop(&call->watchdog);

  if (previous == QEL_CALLCONNECTSTATE_Idle) {
    // Never connected: no token to release, so the end is reported here.
    QelCall held;
    if (QelSharedPtr_QelCallImplConstructFromWeakPtr(&held, &call->self) == nullptr) return;
    QelCallRaise(call, &QelClientUserCallbacks::callEnded, static_cast<const QelCall*>(&held),
                 static_cast<QelInt>(reason));
    if (call->hasSession) QelClientMediaSessionStop(&call->session);
    QelSharedPtr_QelCallImplDestruct(&held);
    return;
  }
  if (previous == QEL_CALLCONNECTSTATE_Connected) {
    if (call->hasSession) QelClientMediaSessionDisableAllEncoders(&call->session);
    QelCallImplReleasePeer(call, &peer, &connection);
  }
}

void QelCallImplRemoteUpdated(QelCallImpl* call) {
  QelSessionDescription remote;
  QelSessionDescriptionConstruct(&remote, call->allocator);
  QelCallSignalingInterface* s = call->signaling;
  // Without a description the peer is taken to accept address updates.
  QelBool takesAddresses = true;
  if (s->functions->getRemoteCapabilities(s, &remote)) {
    takesAddresses = remote.iceRestartSupported;
    if (call->hasSession)
      QelClientMediaSessionSetRemoteMaxBandwidth(&call->session, static_cast<QelUint>(remote.bandwidth));
    if (remote.hasMedia) CallConnectionNegotiate(call, &remote.media);
    // The peer is read again under the peer lock: an end that took it out
    // meanwhile has emptied it, and it stays empty.
    QelMutexLock(&call->peerLock);
    QelRemoteParticipant peer{};
    QelMutexLock(&call->lock);
    if (call->connectState == QEL_CALLCONNECTSTATE_Connected && call->peer.ref != nullptr) {
      QelSharedPtr_QelRemoteParticipantImplConstructCopy(&peer, &call->peer);
    }
    QelMutexUnlock(&call->lock);
    if (remote.hasSources && peer.ref != nullptr) CallConnectionUpdatePeerSources(call, &peer, &remote.sources);
    QelMutexUnlock(&call->peerLock);
    QelSharedPtr_QelRemoteParticipantImplDestruct(&peer);
  }
  QelSessionDescriptionDestruct(&remote);
  // Addresses kept back until now go to the session when the peer takes
  // updates and are dropped when it does not.
  QelMutexLock(&call->lock);
  call->addressMode = takesAddresses ? 1 : 0;
  QelVector_QelTransportAddress pending = call->pendingAddresses;
  QelVector_QelTransportAddressConstructDefault(&call->pendingAddresses, call->allocator);
  QelMutexUnlock(&call->lock);
  if (takesAddresses && call->hasSession && pending.begin != pending.end) {
    QelClientMediaSessionSetLocalTransportAddresses(&call->session, &pending);
  }
  QelVector_QelTransportAddressDestruct(&pending);
}

void QelCallImplSendLocalDescription(QelCallImpl* call) {
  QelVector_QelMediaDescription media;
  QelVector_QelMediaDescriptionConstructDefault(&media, call->allocator);
  QelUint bandwidth = 0;
  if (call->hasSession) {
    QelClientMediaSessionGetMediaDescriptions(&call->session, &media);
    bandwidth = QelClientMediaSessionGetOwnerBandwidth(&call->session);
  }
  QelVector_QelSourceDescription sources;
  QelVector_QelSourceDescriptionConstructDefault(&sources, call->allocator);
  QelMutexLock(&call->lock);
  for (const QelLocalSource* s = call->localSources.begin; s != call->localSources.end; ++s) {
    QelLocalSourceAppendDescription(s, &sources);
  }
  QelMutexUnlock(&call->lock);
  QelSessionDescription local;
  if (QelSessionDescriptionConstructFromParts(&local, &sources, &media, static_cast<QelInt>(bandwidth), false,
                                              call->allocator) != nullptr) {
    // A call always announces its source list, also when it is empty, and
    // asks for the peer's sources itself.
    local.hasSources = true;
    local.index = -1;
    local.complete = true;
    call->signaling->functions->setLocalCapabilities(call->signaling, &local);
    QelSessionDescriptionDestruct(&local);
  }
  QelVector_QelSourceDescriptionDestruct(&sources);
  QelVector_QelMediaDescriptionDestruct(&media);
}

constexpr QelTime kCallConnectionKickInterval = 2'000'000'001;

void QelCallImplMediaActivity(QelCallImpl* call, QelTime time) {
  QelMutexLock(&call->lock);
  if (time <= call->lastMediaTime) {
    QelMutexUnlock(&call->lock);
    return;
  }
  const QelBool kick = time - call->lastWatchdogKick >= kCallConnectionKickInterval;
  if (kick) call->lastWatchdogKick = time;
  call->lastMediaTime = time;
  const QelBool connected = call->connectState == QEL_CALLCONNECTSTATE_Connected;
  QelMutexUnlock(&call->lock);
  if (kick && connected && call->hasWatchdog) QelTimeoutRestart(&call->watchdog);
}

QelBool QelCallImplFindLocalSource(QelCallImpl* call, const QelString* id, QelLocalSource* source) {
  QelMutexLock(&call->lock);
  const QelBool found = QelLocalSourceVectorFind(&call->localSources, id, source);
  QelMutexUnlock(&call->lock);
  return found;
}
