// What the local participant tells the far end and keeps of it: the local
// session it sends, the far end's address flag, the peer of a two-party
// call with its sources, and the conference view of a conference call.
#include "Client/Conference/Private/QelLocalParticipantInternal.h"
#include "Os/QelRefCount.h"
#include "Session/QelSessionDescription.h"

QelCallSignalingInterface* QelLocalParticipantTakeCall(QelLocalParticipant* participant) {
  QelMutexLock(&participant->lock);
  QelCallSignalingInterface* call = participant->call;
  if (call != nullptr) QelRefCountIncrement(call->refCount);
  QelMutexUnlock(&participant->lock);
  return call;
}

void QelLocalParticipantSendLocalSession(QelLocalParticipant* participant) {
  QelLocalParticipant* p = participant;
  QelVector_QelSourceDescription sources;
  QelVector_QelSourceDescriptionConstructDefault(&sources, p->allocator);
  QelMutexLock(&p->lock);
  QelCallSignalingInterface* call = p->call;
  if (call != nullptr) QelRefCountIncrement(call->refCount);
  for (const QelLocalSource* s = p->localSources.begin; s != p->localSources.end; ++s) {
    QelLocalSourceAppendDescription(s, &sources);
  }
  QelMutexUnlock(&p->lock);
  if (call != nullptr) {
    QelVector_QelMediaDescription media;
    QelVector_QelMediaDescriptionConstructDefault(&media, p->allocator);
    QelClientMediaSessionGetMediaDescriptions(&p->session, &media);
    const QelInt bandwidth = static_cast<QelInt>(QelClientMediaSessionGetOwnerBandwidth(&p->session));
    QelSessionDescription local;
    if (QelSessionDescriptionConstructFromParts(&local, &sources, &media, bandwidth, false, p->allocator) != nullptr) {
      // The source list travels also when it is empty: the far end drops
      // the sources it no longer finds.
      local.hasSources = true;
      local.index = -1;
      // This side asks for the far end's sources itself, so the far end
      // waits for those requests rather than sending everything at once.
      local.complete = true;
      QelMutexLock(&p->lock);
      const QelBool named = QelLocalParticipantMessagesGetHandlerNames(&p->messages, &local.infos);
      QelMutexUnlock(&p->lock);
      local.hasInfos = named && local.infos.begin != local.infos.end;
      call->functions->setLocalCapabilities(call, &local);
      QelSessionDescriptionDestruct(&local);
    }
    QelVector_QelMediaDescriptionDestruct(&media);
    QelRefCountDecrement(call->refCount);
  }
  QelVector_QelSourceDescriptionDestruct(&sources);
}

void QelLocalParticipantTakeRemoteNames(QelLocalParticipant* participant, const QelSessionDescription* remote) {
  if (!remote->hasInfos) return;
  QelMutexLock(&participant->lock);
  QelLocalParticipantMessagesSetRecipients(&participant->messages, &remote->infos);
  QelMutexUnlock(&participant->lock);
}

void QelLocalParticipantTakeAddressFlag(QelLocalParticipant* participant, const QelSessionDescription* remote) {
  QelLocalParticipant* p = participant;
  const QelInt flag = remote->iceRestartSupported ? 1 : 0;
  QelMutexLock(&p->lock);
  p->addressMode = flag;
  QelVector_QelTransportAddress pending = p->pendingAddresses;
  QelVector_QelTransportAddressConstructDefault(&p->pendingAddresses, p->allocator);
  const QelBool hasPending = pending.begin != pending.end;
  if (hasPending) p->gatheringPending = true;
  QelMutexUnlock(&p->lock);
  if (hasPending && flag == 1) QelClientMediaSessionSetLocalTransportAddresses(&p->session, &pending);
  QelVector_QelTransportAddressDestruct(&pending);
}

void QelLocalParticipantNegotiate(QelLocalParticipant* participant, const QelVector_QelMediaDescription* remote) {
  QelVector_QelLocalSource sources;
  QelVector_QelLocalSourceConstructDefault(&sources, participant->allocator);
  QelLocalParticipantGetLocalSources(participant, &sources);
  for (const QelLocalSource* s = sources.begin; s != sources.end; ++s) QelLocalSourceNegotiateCodec(s, remote);
  QelVector_QelLocalSourceDestruct(&sources);
}

// ---- Peer ----

// The handler gets a copy: another update may reassign the source's own
// description while the handler reads it.
void QelLocalParticipantRaiseSource(QelLocalParticipant* participant, QelLocalParticipantSourceSlot slot,
                                    const QelRemoteSource* source) {
  QelRemoteSourceWithSourceDescription(source, [&](const QelSourceDescription* d) {
    QelLocalParticipantRaise(participant, slot, d, source);
    return true;
  });
}

namespace {

void LocalParticipantPeerRaiseSources(QelLocalParticipant* p, const QelVector_QelRemoteSource* sources,
                                      QelLocalParticipantSourceSlot slot) {
  for (const QelRemoteSource* s = sources->begin; s != sources->end; ++s) QelLocalParticipantRaiseSource(p, slot, s);
}

// A far end that sends no show requests of its own gets every local source
// from the start.
void LocalParticipantPeerShowAll(QelLocalParticipant* p) {
  QelVector_QelLocalSource sources;
  QelVector_QelLocalSourceConstructDefault(&sources, p->allocator);
  QelLocalParticipantGetLocalSources(p, &sources);
  for (const QelLocalSource* s = sources.begin; s != sources.end; ++s) {
    QelLocalParticipantRaise(p, &QelLocalParticipantCallbacks::localSourceShow, s,
                             static_cast<const QelShowParameters*>(nullptr));
    QelString id;
    if (QelStringConstructCStr(&id, QelLocalSourceGetId(s), p->allocator) != nullptr) {
      QelClientMediaSessionEnableEncoder(&p->session, &id, nullptr);
      QelStringDestruct(&id);
    }
  }
  QelVector_QelLocalSourceDestruct(&sources);
}

}  // namespace

void QelLocalParticipantUpdatePeerSources(QelLocalParticipant* participant,
                                          const QelVector_QelSourceDescription* descriptions) {
  QelLocalParticipant* p = participant;
  QelRemoteParticipant peer{};
  QelMutexLock(&p->lock);
  if (p->peer.ref != nullptr) QelSharedPtr_QelRemoteParticipantImplConstructCopy(&peer, &p->peer);
  QelMutexUnlock(&p->lock);
  if (peer.ref == nullptr) return;
  QelVector_QelRemoteSource added, removed, updated;
  QelVector_QelRemoteSourceConstructDefault(&added, p->allocator);
  QelVector_QelRemoteSourceConstructDefault(&removed, p->allocator);
  QelVector_QelRemoteSourceConstructDefault(&updated, p->allocator);
  QelRemoteParticipantUpdateSources(&peer, descriptions, &added, &removed, &updated);
  LocalParticipantPeerRaiseSources(p, &added, &QelLocalParticipantCallbacks::remoteSourceAdded);
  LocalParticipantPeerRaiseSources(p, &removed, &QelLocalParticipantCallbacks::remoteSourceRemoved);
  LocalParticipantPeerRaiseSources(p, &updated, &QelLocalParticipantCallbacks::remoteSourceUpdated);
  QelVector_QelRemoteSourceDestruct(&updated);
  QelVector_QelRemoteSourceDestruct(&removed);
  QelVector_QelRemoteSourceDestruct(&added);
  QelSharedPtr_QelRemoteParticipantImplDestruct(&peer);
}

QelBool QelLocalParticipantCreatePeer(QelLocalParticipant* participant) {
  QelLocalParticipant* p = participant;
  QelCallSignalingInterface* call = QelLocalParticipantTakeCall(p);
  if (call == nullptr) return false;
  QelString name, address;
  QelStringConstructDefault(&name, p->allocator);
  QelStringConstructDefault(&address, p->allocator);
  QelSessionDescription remote;
  QelSessionDescriptionConstruct(&remote, p->allocator);
  const QelBool read = call->functions->getRemoteName(call, &name) &&
                       call->functions->getRemoteAddress(call, &address) &&
                       call->functions->getRemoteCapabilities(call, &remote);
  QelRefCountDecrement(call->refCount);
  QelRemoteParticipant peer{};
  const QelBool made = read && QelRemoteParticipantConstruct(&peer, QelStringCStr(&address), QelStringCStr(&name), "",
                                                             nullptr, false, nullptr, &p->sessionMedia.media,
                                                             &p->remoteSourceOwner, p->allocator) != nullptr;
  if (made) {
    QelMutexLock(&p->lock);
    QelSharedPtr_QelRemoteParticipantImplAssign(&p->peer, &peer);
    QelMutexUnlock(&p->lock);
    QelLocalParticipantRaise(p, &QelLocalParticipantCallbacks::participantAdded,
                             static_cast<const QelRemoteParticipant*>(&peer));
    if (remote.hasSources) QelLocalParticipantUpdatePeerSources(p, &remote.sources);
    if (!remote.complete) LocalParticipantPeerShowAll(p);
    QelClientMediaSessionSetOwnerBandwidth(&p->session, static_cast<QelUint>(remote.bandwidth));
    QelLocalParticipantTakeAddressFlag(p, &remote);
    QelSharedPtr_QelRemoteParticipantImplDestruct(&peer);
  }
  QelSessionDescriptionDestruct(&remote);
  QelStringDestruct(&address);
  QelStringDestruct(&name);
  return made;
}

void QelLocalParticipantDropPeer(QelLocalParticipant* participant) {
  QelLocalParticipant* p = participant;
  QelMutexLock(&p->lock);
  QelRemoteParticipant peer = p->peer;
  p->peer = QelRemoteParticipant{};
  QelMutexUnlock(&p->lock);
  if (peer.ref == nullptr) return;
  // Taking the sources out unregisters them and breaks the cycle between
  // the sources and their participant.
  QelVector_QelRemoteSource removed;
  QelVector_QelRemoteSourceConstructDefault(&removed, p->allocator);
  QelRemoteParticipantRemoveAllSources(&peer, &removed);
  QelVector_QelRemoteSourceDestruct(&removed);
  QelLocalParticipantRaise(p, &QelLocalParticipantCallbacks::participantRemoved,
                           static_cast<const QelRemoteParticipant*>(&peer));
  QelSharedPtr_QelRemoteParticipantImplDestruct(&peer);
}
