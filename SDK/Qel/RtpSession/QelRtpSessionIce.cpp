// The ICE form of the transport: the session's ICE media stream gathers
// candidates, learns the peer's candidates and credentials and checks
// connectivity; RTCP starts once the checks succeeded and stops when the
// stream loses its RTCP component.
#include "RtpSession/Private/QelRtpSessionLog.h"
#include "RtpSession/Private/QelRtpSessionPrivate.h"

using namespace qel::rtp;

namespace {

void IceDataArrived(QelIceMediaStream* stream, QelUint, const QelSocketPacketInfo* info) {
  QelRtpSession* session = SessionOf(stream);
  session->dataArrived(session, info);
}

// Finished checks that gave every checked component a selected pair.
bool ChecksSucceeded(QelIceMediaStream* stream, QelIceInstanceReference* instance) {
  if (QelIceMediaStreamGetCheckingState(stream, instance) != QEL_ICEPROGRESS_Finished) return false;
  const QelUint count = QelIceMediaStreamGetActiveComponentCount(stream, instance);
  bool selected = count != 0;
  for (QelUint component = 1; component <= count && selected; ++component) {
    QelTransportAddress remote;
    QelTransportAddressConstruct(&remote, stream->interfaces.begin->plugIn);
    selected = QelIceMediaStreamGetSelectedRemoteCandidate(stream, component, instance, &remote);
    QelTransportAddressDestruct(&remote);
  }
  return selected;
}

QelBool StartChecks(QelRtpSession* session, QelIceInstanceReference* instance) {
  return QelIceMediaStreamStartConnectivityChecking(&session->iceStream, instance,
                                                    QelRtpSessionOnIceConnectivityCheckingComplete, session);
}

QelBool StartGathering(QelRtpSession* session, QelIceInstanceReference* instance, QelBool* finished) {
  return QelIceMediaStreamStartAddressGathering(&session->iceStream, instance,
                                                QelRtpSessionOnIceAddressGatheringProgress, session, finished);
}

QelBool Unlock(QelRtpSession* session, QelBool result) {
  QelMutexUnlock(&session->mutex);
  return result;
}

}  // namespace

namespace qel::rtp {

QelBool ConstructIceStream(QelRtpSession* session, const QelVector_QelTransportAddress* localRtp,
                           const QelSharedPtr_QelIceMultimediaSession* iceSession, QelBool withDataHook) {
  return localRtp != nullptr &&
         QelIceMediaStreamConstruct(&session->iceStream, 2, iceSession, localRtp,
                                    withDataHook ? IceDataArrived : nullptr, QelRtpSessionOnIcePacketReceived,
                                    QelRtpSessionOnIceComponentClosed, session, session->allocator) != nullptr;
}

QelBool StartIce(QelRtpSession* session, QelIceInstanceReference* instance, QelBool* finishedAtOnce) {
  QelIceMediaStream* stream = &session->iceStream;
  QelSharedPtr_QelIceStreamInstanceRelease(instance);
  *instance = QelSharedPtr_QelIceStreamInstance{};
  QelBool finished = false;
  const bool ok = QelIceMediaStreamReset(stream) && QelIceMediaStreamGetCurrentInstance(stream, instance) &&
                  (!session->rtcpMux || QelIceMediaStreamSetActiveComponentCount(stream, instance, 1)) &&
                  StartGathering(session, instance, &finished);
  if (finishedAtOnce != nullptr) *finishedAtOnce = ok && finished;
  if (!ok) QelIceMediaStreamCloseAllInstances(stream);
  return ok;
}

QelBool SetIceDestinations(QelRtpSession* session, const QelVector_QelTransportAddress* remoteRtp,
                           const QelVector_QelTransportAddress* remoteRtcp, const QelMediaDescription* remote,
                           QelBool localOfferer, QelIceInstanceReference* instance, QelBool* gatheringFinished,
                           QelBool* connectedNow) {
  QelIceMediaStream* stream = &session->iceStream;
  if (remoteRtp == nullptr ||
      !QelIceMediaStreamSetRemoteIceState(stream, QelMediaDescriptionGetIceUfrag(remote),
                                          QelMediaDescriptionGetIcePassword(remote), remote->iceLite != 0, localOfferer,
                                          instance) ||
      !QelIceMediaStreamSetRemoteAddresses(stream, 1, instance, remoteRtp)) {
    return Unlock(session, false);
  }
  // Checks leave out the components the peer gave no candidates for, so an
  // answer that turns multiplexing on needs nothing more here.
  if (!session->rtcpMux && remoteRtcp != nullptr &&
      !QelIceMediaStreamSetRemoteAddresses(stream, 2, instance, remoteRtcp)) {
    return Unlock(session, false);
  }
  if (QelIceMediaStreamGetCheckingState(stream, instance) == QEL_ICEPROGRESS_Startup) {
    QelBool finished = false;
    switch (QelIceMediaStreamGetGatheringState(stream, instance)) {
      case QEL_ICEPROGRESS_Startup:
        if (!StartGathering(session, instance, &finished)) return Unlock(session, false);
        *gatheringFinished = finished;
        if (!finished) {
          if (connectedNow != nullptr) *connectedNow = false;
          return Unlock(session, true);
        }
        break;
      case QEL_ICEPROGRESS_Running:
        *gatheringFinished = false;
        if (connectedNow != nullptr) *connectedNow = false;
        return Unlock(session, true);
      default: *gatheringFinished = true; break;
    }
    if (!StartChecks(session, instance)) return Unlock(session, false);
  }
  if (connectedNow != nullptr) *connectedNow = ChecksSucceeded(stream, instance);
  return Unlock(session, true);
}

QelBool SetIceLocalAddresses(QelRtpSession* session, const QelVector_QelTransportAddress* localRtp,
                             QelIceInstanceReference* instance, QelBool* gatheringFinished) {
  QelBool added = false;
  if (localRtp == nullptr || !QelIceMediaStreamSetLocalAddresses(&session->iceStream, localRtp, &added)) {
    return Unlock(session, false);
  }
  if (session->started && !added) {
    return Unlock(session, StartGathering(session, instance, gatheringFinished));
  }
  if (gatheringFinished != nullptr) *gatheringFinished = !session->started;
  return Unlock(session, instance == nullptr || QelIceMediaStreamGetCurrentInstance(&session->iceStream, instance));
}

}  // namespace qel::rtp

void QelRtpSessionOnIceAddressGatheringProgress(QelIceMediaStream* stream, QelBool complete, QelBool success,
                                                QelIceInstanceReference* instance, void* userData) {
  QelRtpSession* session = static_cast<QelRtpSession*>(userData);
  QelMutexLock(&session->mutex);
  if (!session->started) {
    QelMutexUnlock(&session->mutex);
    return;
  }
  if (complete && success && QelIceMediaStreamGetCheckingState(stream, instance) == QEL_ICEPROGRESS_Startup &&
      QelIceMediaStreamHasRemoteIceState(stream, instance) && !StartChecks(session, instance)) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Error, LogRtp,
                "RTP session %p: error starting ICE connectivity chekcing from within ICE address gathering callback",
                static_cast<void*>(session));
  }
  const QelRtpSessionAddressStateCallback addressState = session->addressState;
  QelMutexUnlock(&session->mutex);
  if (addressState != nullptr) addressState(session, instance, complete, success);
}

void QelRtpSessionOnIceConnectivityCheckingComplete(QelIceMediaStream*, QelBool success, QelIceInstanceReference*,
                                                    void* userData) {
  QelRtpSession* session = static_cast<QelRtpSession*>(userData);
  QelMutexLock(&session->mutex);
  if (!session->started) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtp,
                "RTP session %p: connectivity checking complete (success=%s) when !started -- race with shutdown?",
                static_cast<void*>(session), success ? "true" : "false");
    QelMutexUnlock(&session->mutex);
    return;
  }
  if (success) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtp, "RTP session %p: connectivity checking complete, success=true",
                static_cast<void*>(session));
  } else {
    QEL_RTP_LOG(QEL_LOGLEVEL_Warning, LogRtp, "RTP session %p: connectivity checking complete, success=false",
                static_cast<void*>(session));
  }
  session->iceChecksSucceeded = success;
  const QelRtpSessionConnectedCallback connected = session->connected;
  QelMutexUnlock(&session->mutex);
  if (success) QelRtcpSessionStartRtcp(&session->rtcp);
  if (connected != nullptr) connected(session, nullptr, success);
}

void QelRtpSessionOnIceComponentClosed(QelIceMediaStream* stream, QelUint component) {
  QelRtpSession* session = SessionOf(stream);
  if (component == 2) {
    QEL_RTP_LOG(QEL_LOGLEVEL_Info, LogRtcp, "RTP session %p: ICE component 2 (RTCP connection) closed.  Stopping RTCP.",
                static_cast<void*>(session));
    QelRtcpSessionStopRtcp(&session->rtcp);
  } else {
    QEL_RTP_LOG(QEL_LOGLEVEL_Info, LogRtcp, "RTP session %p: ICE component %lu closed.", static_cast<void*>(session),
                static_cast<unsigned long>(component));
  }
}
