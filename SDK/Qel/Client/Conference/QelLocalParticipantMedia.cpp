// The local participant's media: the media session's notices become its
// callbacks, its local sources report through the local-source listener,
// and the remote sources of the peer or the conference ask for media
// through the remote-source owner.
#include "Client/Conference/Private/QelLocalParticipantInternal.h"
#include "MediaSession/QelClientModule.h"
#include "Os/QelRefCount.h"
#include "Os/QelTimeInline.h"

#include <cstdio>

namespace {

QelLocalParticipant* LocalParticipantMediaOf(void* data) { return static_cast<QelLocalParticipant*>(data); }

// ---- Media session ----

template <void (*QelLocalParticipantCallbacks::*Slot)(QelLocalParticipant*, void*, QelCodecPlugInInstance*, void*)>
void LocalParticipantMediaCodec(QelClientMediaSession*, const QelSourceDescription*, QelUint,
                                QelCodecPlugInInstance* codec, void* userData, void* owner) {
  QelLocalParticipantRaise(LocalParticipantMediaOf(userData), Slot, owner, codec);
}

void LocalParticipantMediaReceived(QelClientMediaSession*, const QelSourceDescription*, QelUint, void* receiverData,
                                   QelUint, const QelSharedPtr_QelMediaFrame* frame, void* data) {
  QelLocalParticipantRaise(LocalParticipantMediaOf(data), &QelLocalParticipantCallbacks::mediaReceived, receiverData,
                           frame);
}

void LocalParticipantMediaTransportStatus(QelClientMediaSession*, const char* status, QelInt isRtcp, QelInt kind,
                                          void* data) {
  QelLocalParticipantRaise(LocalParticipantMediaOf(data), &QelLocalParticipantCallbacks::transportStatus, status,
                           isRtcp, kind);
}

QelBool LocalParticipantMediaRtpReceived(QelClientMediaSession*, const QelRtpPacket* header,
                                         const QelMediaPayload* payload, QelInt descriptionId, void* data) {
  return QelLocalParticipantRaise(LocalParticipantMediaOf(data), &QelLocalParticipantCallbacks::rtpReceived, header,
                                  payload, descriptionId);
}

// Media of a source the far end never announced: a source of the peer
// under the SSRC's decimal id, so its receiver exists and the session can
// look it up again.
QelBool LocalParticipantMediaUnknownSource(QelClientMediaSession*, QelUint ssrc, const QelMediaConnection*, QelUint,
                                           void* data) {
  QelLocalParticipant* p = LocalParticipantMediaOf(data);
  if (!QelLocalParticipantBeginConnectedOperation(p)) return false;
  QelMutexLock(&p->lock);
  QelRemoteParticipant peer{};
  if (p->peer.ref != nullptr) QelSharedPtr_QelRemoteParticipantImplConstructCopy(&peer, &p->peer);
  QelMutexUnlock(&p->lock);
  QelBool added = false;
  if (peer.ref != nullptr) {
    char text[16];
    std::snprintf(text, sizeof text, "%u", ssrc);
    QelString id;
    QelSourceDescription description;
    if (QelStringConstructCStr(&id, text, p->allocator) != nullptr) {
      if (QelSourceDescriptionConstruct(&description, static_cast<QelSourceType>(2), &id, p->allocator) != nullptr) {
        QelSourceDescriptionSetPrimarySsrc(&description, ssrc);
        QelRemoteSource source{};
        added = QelRemoteParticipantAddSourceFromDescription(&peer, &description, &source) != nullptr;
        if (added) {
          QelLocalParticipantRaiseSource(p, &QelLocalParticipantCallbacks::remoteSourceAdded, &source);
          QelSharedPtr_QelRemoteSourceImplDestruct(&source);
        }
        QelSourceDescriptionDestruct(&description);
      }
      QelStringDestruct(&id);
    }
    QelSharedPtr_QelRemoteParticipantImplDestruct(&peer);
  }
  QelLocalParticipantEndOperation(p);
  return added;
}

void LocalParticipantMediaGathered(QelClientMediaSession*, void* data) {
  QelLocalParticipantGatheringComplete(LocalParticipantMediaOf(data));
}

void LocalParticipantMediaConnectivity(QelClientMediaSession*, QelBool success, void* data) {
  QelLocalParticipant* p = LocalParticipantMediaOf(data);
  QelLocalParticipantRaise(p, &QelLocalParticipantCallbacks::connectivityResult, success);
  if (success) {
    QEL_CLIENT_LOG(QEL_CLIENTLOG_Client, QEL_LOGLEVEL_Info, "Connectivity checking successful");
  } else {
    QEL_CLIENT_LOG(QEL_CLIENTLOG_Client, QEL_LOGLEVEL_Warning, "Connectivity checking failed");
  }
  QelLocalParticipantSendLocalSession(p);
}

// Media keeps the call alive, restarting the watchdog at most every 2 s.
void LocalParticipantMediaActivity(QelClientMediaSession*, const QelSocketPacketInfo*, void* data) {
  QelLocalParticipant* p = LocalParticipantMediaOf(data);
  QelMutexLock(&p->lock);
  const QelBool restart = QelLocalParticipantProgressNoteActivity(&p->progress, QelTimeGetCurrentMonotonicTime()) &&
                          p->progress.state == QEL_LOCALPARTICIPANTSTATE_Connected;
  QelMutexUnlock(&p->lock);
  if (restart) QelTimeoutRestart(&p->watchdog);
}

void LocalParticipantMediaSourceShow(QelClientMediaSession*, const QelString* id,
                                     const QelLocalSourceShowParameters* parameters, void* data) {
  QEL_CLIENT_LOG(QEL_CLIENTLOG_Client, QEL_LOGLEVEL_Debug,
                 "Show source received for local source: %s. Calling local source show.",
                 id != nullptr ? QelStringCStr(id) : "");
  if (id == nullptr) return;
  // The session's parameters are the encoder's, not the technology's.
  QelLocalParticipantShowSource(LocalParticipantMediaOf(data), id, parameters, nullptr);
}

void LocalParticipantMediaSourceHide(QelClientMediaSession*, const QelString* id, void* data) {
  if (id != nullptr) QelLocalParticipantHideSource(LocalParticipantMediaOf(data), id);
}

// ---- Local sources ----

QelLocalParticipant* LocalParticipantMediaOfSources(QelLocalSourceListener* l) {
  return QelLocalParticipantFrom(l, offsetof(QelLocalParticipant, localSourceListener));
}

QelUint LocalParticipantMediaNextNumber(QelLocalSourceListener* l) {
  QelLocalParticipant* p = LocalParticipantMediaOfSources(l);
  QelMutexLock(&p->lock);
  const QelUint number = QelLocalParticipantNextSourceNumber(&p->nextSourceNumber);
  QelMutexUnlock(&p->lock);
  return number;
}

void LocalParticipantMediaSourceStarted(QelLocalSourceListener* l, const QelLocalSource* source) {
  QelLocalParticipant* p = LocalParticipantMediaOfSources(l);
  QelMutexLock(&p->lock);
  QelVector_QelLocalSourcePushBack(&p->localSources, source);
  QelMutexUnlock(&p->lock);
  QelLocalParticipantSendLocalSession(p);
}

void LocalParticipantMediaSourceStopped(QelLocalSourceListener* l, const QelLocalSource* source) {
  QelLocalParticipant* p = LocalParticipantMediaOfSources(l);
  QelLocalSource removed;
  QelMutexLock(&p->lock);
  QelLocalSourceVectorTake(&p->localSources, source, &removed);
  QelMutexUnlock(&p->lock);
  QelSharedPtr_QelLocalSourceImplDestruct(&removed);
  QelLocalParticipantSendLocalSession(p);
}

void LocalParticipantMediaSourceChanged(QelLocalSourceListener* l, const QelLocalSource*) {
  QelLocalParticipantSendLocalSession(LocalParticipantMediaOfSources(l));
}

QelSizeT LocalParticipantMediaChooseCodec(QelLocalSourceListener* l, const QelLocalSource* source,
                                          const QelVector_QelPayloadFormat* offered) {
  QelLocalParticipant* p = LocalParticipantMediaOfSources(l);
  QelMutexLock(&p->lock);
  const QelBool asked = p->callbacks.sourceCountQuery != nullptr;
  QelMutexUnlock(&p->lock);
  if (asked) return QelLocalParticipantRaise(p, &QelLocalParticipantCallbacks::sourceCountQuery, source, offered);
  return offered != nullptr ? static_cast<QelSizeT>(offered->end - offered->begin) : 0;
}

// ---- Remote sources ----

QelLocalParticipant* LocalParticipantMediaOfOwner(QelRemoteSourceOwner* owner) {
  return QelLocalParticipantFrom(owner, offsetof(QelLocalParticipant, remoteSourceOwner));
}

// The view while there is one, the call otherwise; each used under a unit.
template <class WithConference, class WithCall>
QelBool LocalParticipantMediaAsk(QelLocalParticipant* p, WithConference withConference, WithCall withCall) {
  QelLocalParticipantBeginOperation(p);
  QelMutexLock(&p->lock);
  QelClientConference* conference = p->conference;
  QelCallSignalingInterface* call = p->call;
  if (call != nullptr) QelRefCountIncrement(call->refCount);
  QelMutexUnlock(&p->lock);
  QelBool answer = false;
  if (conference != nullptr) {
    answer = withConference(conference);
  } else if (call != nullptr) {
    answer = withCall(call);
  }
  if (call != nullptr) QelRefCountDecrement(call->refCount);
  QelLocalParticipantEndOperation(p);
  return answer;
}

QelBool LocalParticipantMediaShow(QelRemoteSourceOwner* owner, const QelRemoteSource* source,
                                  const QelShowParameters* parameters) {
  return LocalParticipantMediaAsk(
      LocalParticipantMediaOfOwner(owner),
      [&](QelClientConference* c) { return QelClientConferenceShow(c, source, parameters); },
      [&](QelCallSignalingInterface* call) {
        return call->functions->show(call, &QelRemoteSourceGetSourceDescription(source)->id, parameters);
      });
}

QelBool LocalParticipantMediaShowAuto(QelRemoteSourceOwner* owner, const QelRemoteSource* source) {
  return LocalParticipantMediaAsk(
      LocalParticipantMediaOfOwner(owner),
      [&](QelClientConference* c) { return QelClientConferenceShowAuto(c, source); },
      [](QelCallSignalingInterface*) { return QelBool{false}; });
}

QelBool LocalParticipantMediaHide(QelRemoteSourceOwner* owner, const QelRemoteSource* source) {
  return LocalParticipantMediaAsk(
      LocalParticipantMediaOfOwner(owner), [&](QelClientConference* c) { return QelClientConferenceHide(c, source); },
      [&](QelCallSignalingInterface* call) {
        return call->functions->hide(call, &QelRemoteSourceGetSourceDescription(source)->id);
      });
}

QelBool LocalParticipantMediaControlCamera(QelRemoteSourceOwner*, const QelRemoteSource*,
                                           const QelCameraControlAction*) {
  return false;
}

void LocalParticipantMediaSourceDestroyed(QelRemoteSourceOwner* owner, const QelRemoteParticipant* participant,
                                          void* userData) {
  QelLocalParticipantRaise(LocalParticipantMediaOfOwner(owner), &QelLocalParticipantCallbacks::sourceDestroyed,
                           participant, userData);
}

// The running local source with that id, as a counted copy.
QelBool LocalParticipantMediaFindSource(QelLocalParticipant* p, const QelString* id, QelLocalSource* source) {
  QelMutexLock(&p->lock);
  const QelBool found = QelLocalSourceVectorFind(&p->localSources, id, source);
  QelMutexUnlock(&p->lock);
  return found;
}

}  // namespace

const QelLocalSourceListenerFunctions kQelLocalParticipantLocalSourceListener = {
    LocalParticipantMediaNextNumber, LocalParticipantMediaSourceStarted, LocalParticipantMediaSourceStopped,
    LocalParticipantMediaSourceChanged, LocalParticipantMediaChooseCodec};

const QelRemoteSourceOwnerFunctions kQelLocalParticipantRemoteSourceOwner = {
    LocalParticipantMediaShow, LocalParticipantMediaShowAuto, LocalParticipantMediaHide,
    LocalParticipantMediaControlCamera, LocalParticipantMediaSourceDestroyed};

QelBool QelLocalParticipantShowSource(QelLocalParticipant* participant, const QelString* id,
                                      const void* sourceParameters, const QelShowParameters* reported) {
  QelLocalSource source{};
  if (!LocalParticipantMediaFindSource(participant, id, &source)) return false;
  QelLocalSourceShow_(&source, sourceParameters);
  const QelBool answer = QelLocalParticipantRaise(participant, &QelLocalParticipantCallbacks::localSourceShow,
                                                  static_cast<const QelLocalSource*>(&source), reported);
  QelSharedPtr_QelLocalSourceImplDestruct(&source);
  return answer;
}

QelBool QelLocalParticipantHideSource(QelLocalParticipant* participant, const QelString* id) {
  QelLocalSource source{};
  if (!LocalParticipantMediaFindSource(participant, id, &source)) return false;
  QelLocalParticipantRaise(participant, &QelLocalParticipantCallbacks::localSourceHide,
                           static_cast<const QelLocalSource*>(&source));
  const QelBool hidden = QelLocalSourceHide_(&source);
  QelSharedPtr_QelLocalSourceImplDestruct(&source);
  return hidden;
}

void QelLocalParticipantRouteSession(QelLocalParticipant* participant) {
  QelLocalParticipant* p = participant;
  QelClientMediaSessionCallbacks* callbacks = &p->session.callbacks;
  callbacks->mediaReceived = LocalParticipantMediaReceived;
  callbacks->transportStatus = LocalParticipantMediaTransportStatus;
  callbacks->rtpReceived = LocalParticipantMediaRtpReceived;
  callbacks->senderDestroyed = [](QelClientMediaSession*, void* senderData, void*) {
    if (senderData != nullptr) QelLocalSourceReleaseRegistration(senderData);
  };
  callbacks->receiverDestroyed = QelConferenceSessionMediaReceiverDestroyed;
  callbacks->unknownSource = LocalParticipantMediaUnknownSource;
  callbacks->gatheringComplete = LocalParticipantMediaGathered;
  callbacks->connectivityComplete = LocalParticipantMediaConnectivity;
  callbacks->activity = LocalParticipantMediaActivity;
  QelClientMediaSessionListeners* listeners = QelClientMediaSessionGetListeners(&p->session);
  QelMutexLock(&p->session.connectionsLock);
  QelClientMediaSessionListenersAddEncoderCreated(
      listeners, LocalParticipantMediaCodec<&QelLocalParticipantCallbacks::encoderCreated>, p);
  QelClientMediaSessionListenersAddEncoderDestroyed(
      listeners, LocalParticipantMediaCodec<&QelLocalParticipantCallbacks::encoderDestroyed>, p);
  QelClientMediaSessionListenersAddDecoderCreated(
      listeners, LocalParticipantMediaCodec<&QelLocalParticipantCallbacks::decoderCreated>, p);
  QelClientMediaSessionListenersAddDecoderDestroyed(
      listeners, LocalParticipantMediaCodec<&QelLocalParticipantCallbacks::decoderDestroyed>, p);
  QelClientMediaSessionListenersAddSourceShow(listeners, LocalParticipantMediaSourceShow, p);
  QelClientMediaSessionListenersAddSourceHide(listeners, LocalParticipantMediaSourceHide, p);
  QelMutexUnlock(&p->session.connectionsLock);
}
