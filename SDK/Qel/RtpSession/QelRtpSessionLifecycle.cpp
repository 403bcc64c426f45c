// Construction, start, stop and destruction of the RTP session, its SRTP
// context, the owner's callbacks and the send-delay history.
#include "Net/QelTransportCalls.h"
#include "RtpSession/Private/QelRtpSessionLog.h"
#include "RtpSession/Private/QelRtpSessionPrivate.h"

using namespace qel::rtp;

namespace {

constexpr const char* kTerminated = "Session terminated";

QelUint PayloadTypeHash(const QelUint8* type) { return *type; }

void NoDataArrived(QelRtpSession*, const QelSocketPacketInfo*) {}

void ForwardSubpacket(QelRtcpSession* rtcp, const QelRtcpSubpacket* subpacket) {
  QelRtpSession* session = SessionOf(rtcp);
  session->rtcpSubpacketReceived(session, subpacket);
}

void ForwardCompound(QelRtcpSession* rtcp, const QelRtcpPacket* packets, void* source, void* info) {
  QelRtpSession* session = SessionOf(rtcp);
  QelMutexLock(&session->mutex);
  const QelRtpSessionRtcpCompoundCallback callback = session->rtcpCompoundReceived;
  QelMutexUnlock(&session->mutex);
  if (callback != nullptr) {
    callback(session, packets, static_cast<const QelTransportAddress*>(source),
             static_cast<const QelSocketPacketInfo*>(info));
  }
}

void ForwardAbandoned(QelRtcpSession* rtcp, QelUint ssrc) {
  QelRtpSession* session = SessionOf(rtcp);
  QelMutexLock(&session->mutex);
  const QelRtpSessionSsrcCallback callback = session->abandonedFeedback;
  QelMutexUnlock(&session->mutex);
  if (callback != nullptr) callback(session, ssrc);
}

void RemoveLocalSource(QelRtcpSession* rtcp, QelUint ssrc) {
  QelRtpSession* session = SessionOf(rtcp);
  if (session->srtp != nullptr) session->srtp->ops->removeLocalSource(session->srtp, ssrc);
}

void RemoveRemoteSource(QelRtcpSession* rtcp, QelUint ssrc) {
  QelRtpSession* session = SessionOf(rtcp);
  if (session->srtp != nullptr) session->srtp->ops->removeRemoteSource(session->srtp, ssrc);
}

void DecideMux(QelRtpSession* session, const QelMediaDescription* remote) {
  session->rtcpMuxOffered = session->localDescription.rtcpMux != 0;
  if (!session->rtcpMuxOffered) {
    session->rtcpMux = false;
  } else if (!session->rtcpMux) {
    session->rtcpMux = session->localDescription.rtcpMuxRequired != 0 || (remote != nullptr && remote->rtcpMux != 0);
  }
}

// Makes and keys a context when the factory is there and the description asks for SRTP.
QelBool MakeSrtpContext(QelRtpSession* session, QelSrtpFactory* factory, QelSrtpContext** out) {
  *out = nullptr;
  if (factory == nullptr || !DescriptionAsksForSrtp(&session->localDescription)) return true;
  SrtpDescription srtp;
  QelSrtpContext* context = factory->ops->createSession(factory);
  if (context == nullptr) return false;
  if (!DescribeSrtp(&session->localDescription, &srtp) ||
      !context->ops->setLocalCryptoData(context, &srtp.key, srtp.rtpCipherPtr, srtp.rtpAuthPtr, srtp.rtcpCipherPtr,
                                        srtp.rtcpAuthPtr)) {
    factory->ops->destroySession(factory, context);
    return false;
  }
  *out = context;
  return true;
}

void DestroySrtpContext(QelRtpSession* session) {
  if (session->srtp == nullptr) return;
  session->srtpFactory->ops->destroySession(session->srtpFactory, session->srtp);
  session->srtp = nullptr;
}

void DestroySockets(QelRtpSession* session) {
  QelRtpSessionSockets* s = &session->sockets;
  if (s->rtcpSocket != nullptr) QelTransportDestroySocket(s->transport, s->rtcpSocket);
  if (s->rtpSocket != nullptr) QelTransportDestroySocket(s->transport, s->rtpSocket);
  s->rtcpSocket = nullptr;
  s->rtpSocket = nullptr;
}

// Destroys the parts made by steps 1 to 2 of construction. The RTCP session
// goes before the mutex: its destruction waits for a timer callback that may
// be holding that mutex (RTCP can still run when its path closed before Stop).
void UndoConstruction(QelRtpSession* session) {
  QelUnordered_QelUint8__QelUintDestruct(&session->sendClockRates);
  QelUnordered_QelUint8__QelUintDestruct(&session->receiveClockRates);
  QelMediaDescriptionDestruct(&session->localDescription);
  QelRtpPacketDestruct(&session->receivedPacket);
  QelDataBufferDestruct(&session->encryptedRtp);
  QelDataBufferKeeperDestruct(&session->receivedBlock);
  QelRtcpSessionDestruct(&session->rtcp);
  QelMutexDestruct(&session->mutex);
}

}  // namespace

namespace qel::rtp {

ConnectionParts DetachConnection(QelRtpSession* session, bool rtcp) {
  QelRtpSessionSockets* s = &session->sockets;
  ConnectionParts parts{};
  if (rtcp) {
    parts = {s->rtcpConnection, s->rtcpReceiveBuffer, s->rtcpFramer};
    s->rtcpConnection = nullptr;
    s->rtcpFramer = nullptr;
    s->rtcpReceiveBuffer = nullptr;
  } else {
    parts = {s->rtpConnection, s->rtpReceiveBuffer, s->rtpFramer};
    s->rtpConnection = nullptr;
    s->rtpFramer = nullptr;
    s->rtpReceiveBuffer = nullptr;
  }
  return parts;
}

void DestroyConnection(QelRtpSession* session, QelTransportSocketBase* socket, ConnectionParts* parts) {
  if (parts->connection != nullptr && socket != nullptr) QelTransportSocketDestroyConnection(socket, parts->connection);
  if (parts->buffer != nullptr) {
    QelDataBufferDestruct(parts->buffer);
    QelAllocatorDeallocate(session->allocator, parts->buffer, sizeof(QelDataBuffer));
  }
  if (parts->framer != nullptr) {
    QelRtpStreamFramerDestruct(parts->framer);
    QelAllocatorDeallocate(session->allocator, parts->framer, sizeof(QelRtpStreamFramer));
  }
  *parts = ConnectionParts{};
}

void AddSendDelay(QelRtpSendDelays* delays, QelTime delay) {
  if (delay > delays->maximum) delays->maximum = delay;
  delays->samples[delays->next] = delay;
  if (delays->count < QEL_RTPSESSION_SEND_DELAY_SAMPLES) ++delays->count;
  delays->next = (delays->next + 1) % QEL_RTPSESSION_SEND_DELAY_SAMPLES;
}

}  // namespace qel::rtp

QelRtpSession* QelRtpSessionConstructFull(
    QelRtpSession* session, QelInt profile, QelUint rtcpVersion, QelRtpSessionDataArrivedCallback dataArrived,
    QelRtpSessionRtpReceivedCallback rtpReceived, QelRtpSessionRtcpSubpacketCallback rtcpSubpacketReceived,
    QelRtpSessionErrorCallback error, QelRtpSessionAddressStateCallback addressState,
    QelRtpSessionConnectedCallback connected, QelTimerManager* timerManager, QelTime avpfMinInterval,
    QelBool reducedSize, QelSrtpFactory* srtpFactory, QelUint64 rtcpBandwidth,
    const QelVector_QelTransportAddress* localRtp, const QelVector_QelTransportAddress* localRtcp,
    const QelSharedPtr_QelIceMultimediaSession* iceSession, const QelMediaDescription* localDescription,
    const QelMediaDescription* remoteDescription, QelRateTracker* rateTracker, void* owner, QelAllocator* allocator) {
  if (QelRtcpSessionConstruct(&session->rtcp, profile, static_cast<QelInt>(rtcpVersion), SendRtcp, ForwardSubpacket,
                              RemoveLocalSource, RemoveRemoteSource, timerManager, avpfMinInterval, reducedSize,
                              rtcpBandwidth, session, &session->mutex, allocator) == nullptr) {
    return nullptr;
  }
  session->srtp = nullptr;
  if (QelMutexConstruct(&session->mutex) == nullptr) {
    QelRtcpSessionDestruct(&session->rtcp);
    return nullptr;
  }
  QelRtpPacketConstruct(&session->receivedPacket, allocator);
  if (QelMediaDescriptionConstructCopy(&session->localDescription, localDescription) == nullptr) {
    QelRtpPacketDestruct(&session->receivedPacket);
    QelMutexDestruct(&session->mutex);
    QelRtcpSessionDestruct(&session->rtcp);
    return nullptr;
  }
  if (QelUnordered_QelUint8__QelUintConstruct(&session->receiveClockRates, PayloadTypeHash, kClockRateBucketHint,
                                              allocator, allocator) == nullptr) {
    QelMediaDescriptionDestruct(&session->localDescription);
    QelRtpPacketDestruct(&session->receivedPacket);
    QelMutexDestruct(&session->mutex);
    QelRtcpSessionDestruct(&session->rtcp);
    return nullptr;
  }
  if (QelUnordered_QelUint8__QelUintConstruct(&session->sendClockRates, PayloadTypeHash, kClockRateBucketHint,
                                              allocator, allocator) == nullptr) {
    QelUnordered_QelUint8__QelUintDestruct(&session->receiveClockRates);
    QelMediaDescriptionDestruct(&session->localDescription);
    QelRtpPacketDestruct(&session->receivedPacket);
    QelMutexDestruct(&session->mutex);
    QelRtcpSessionDestruct(&session->rtcp);
    return nullptr;
  }
  QelDataBufferConstruct(&session->encryptedRtp, 0, allocator);  // no block yet: cannot fail
  QelDataBufferKeeperConstruct(&session->receivedBlock, allocator);
  session->allocator = allocator;
  session->sockets = QelRtpSessionSockets{};
  session->sockets.receiver.table = nullptr;
  if (!QelRtpSessionBuildSampleRateMap(&session->receiveClockRates, &session->localDescription)) {
    UndoConstruction(session);
    return nullptr;
  }
  session->owner = owner;
  session->started = false;
  session->rtcpMux = false;
  DecideMux(session, remoteDescription);
  session->usesIce = iceSession != nullptr;
  session->iceChecksSucceeded = false;
  session->iceStream = QelIceMediaStream{};
  session->sockets.receiver.table = ReceiverTable();
  const bool transportMade = session->usesIce
                                 ? ConstructIceStream(session, localRtp, iceSession, dataArrived != nullptr)
                                 : OpenReceiveSockets(session, localRtp, localRtcp, session->rtcpMux);
  if (!transportMade) {
    UndoConstruction(session);
    return nullptr;
  }
  session->dataArrived = dataArrived != nullptr ? dataArrived : NoDataArrived;
  session->rtpReceived = rtpReceived;
  session->rtcpSubpacketReceived = rtcpSubpacketReceived;
  session->rtcpCompoundReceived = nullptr;
  session->error = error;
  session->abandonedFeedback = nullptr;
  session->addressState = addressState;
  session->connected = connected;
  session->srtpFactory = srtpFactory;
  session->rateTracker = rateTracker;
  session->sendDelays = QelRtpSendDelays{};
  QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtp, "Constructed QelRtpSession %p", static_cast<void*>(session));
  return session;
}

QelRtpSession* QelRtpSessionConstruct(QelRtpSession* session, QelInt profile, const QelRtpSessionOptions* options,
                                      QelUint64 rtcpBandwidth, const QelVector_QelTransportAddress* localRtp,
                                      const QelVector_QelTransportAddress* localRtcp,
                                      const QelSharedPtr_QelIceMultimediaSession* iceSession,
                                      const QelMediaDescription* localDescription,
                                      const QelMediaDescription* remoteDescription, QelRateTracker* rateTracker,
                                      void* owner) {
  return QelRtpSessionConstructFull(
      session, profile, options->rtcpVersion, options->dataArrived, options->rtpReceived,
      options->rtcpSubpacketReceived, options->error, options->addressState, options->connected, options->timerManager,
      options->avpfMinInterval, options->reducedSize, options->srtpFactory, rtcpBandwidth, localRtp, localRtcp,
      iceSession, localDescription, remoteDescription, rateTracker, owner, options->allocator);
}

void QelRtpSessionDestruct(QelRtpSession* session) {
  QEL_RTP_LOG(QEL_LOGLEVEL_Debug, LogRtp, "Destructed QelRtpSession %p", static_cast<void*>(session));
  QelRtpSessionStop(session, kTerminated);
  if (session->usesIce) {
    QelIceMediaStreamDestruct(&session->iceStream);
  } else {
    DestroySockets(session);
  }
  UndoConstruction(session);
}

QelBool QelRtpSessionStart(QelRtpSession* session, const QelMediaDescription* localDescription,
                           const QelMediaDescription* remoteDescription, QelIceInstanceReference* iceInstance,
                           QelBool* finishedAtOnce) {
  QelMutexLock(&session->mutex);
  if (localDescription != nullptr &&
      (QelMediaDescriptionAssign(&session->localDescription, localDescription) == nullptr ||
       !QelRtpSessionBuildSampleRateMap(&session->receiveClockRates, &session->localDescription))) {
    QelMutexUnlock(&session->mutex);
    return false;
  }
  DecideMux(session, remoteDescription);
  if (session->started) {
    QelMutexUnlock(&session->mutex);
    return true;
  }
  session->started = true;
  if (!MakeSrtpContext(session, session->srtpFactory, &session->srtp)) {
    session->started = false;
    QelMutexUnlock(&session->mutex);
    return false;
  }
  if (!session->usesIce) {
    StartSockets(session, finishedAtOnce);
    QelMutexUnlock(&session->mutex);
    return true;
  }
  QelIceInstanceReference scratch{};
  const bool started = StartIce(session, iceInstance != nullptr ? iceInstance : &scratch, finishedAtOnce);
  QelSharedPtr_QelIceStreamInstanceRelease(&scratch);
  if (!started) {
    DestroySrtpContext(session);
    session->started = false;
  }
  QelMutexUnlock(&session->mutex);
  return started;
}

void QelRtpSessionStop(QelRtpSession* session, const char* byeReason) {
  QelMutexLock(&session->mutex);
  const bool wasStarted = session->started;
  session->started = false;
  QelRtpSessionSockets* s = &session->sockets;
  const bool rtcpHasPath = session->usesIce
                               ? session->iceChecksSucceeded != 0
                               : s->rtcpConnection != nullptr || (session->rtcpMux && s->rtpConnection != nullptr);
  if (wasStarted && rtcpHasPath) {
    QelMutexUnlock(&session->mutex);
    QelRtcpSessionRemoveAllLocalMembers(&session->rtcp, byeReason);
    QelMutexLock(&session->mutex);
  }
  DestroySrtpContext(session);
  session->rtcpMux = false;
  if (session->usesIce) {
    QelMutexUnlock(&session->mutex);
    if (!wasStarted) return;
    // Closing the instances waits for their callbacks, which take the mutex.
    QelIceMediaStreamCloseAllInstances(&session->iceStream);
    QelMutexLock(&session->mutex);
    session->iceChecksSucceeded = false;
    QelMutexUnlock(&session->mutex);
    return;
  }
  ConnectionParts rtcp = DetachConnection(session, true);
  ConnectionParts rtp = DetachConnection(session, false);
  s->accepted = false;
  QelMutexUnlock(&session->mutex);
  DestroyConnection(session, s->rtcpSocket != nullptr ? s->rtcpSocket : s->rtpSocket, &rtcp);
  DestroyConnection(session, s->rtpSocket, &rtp);
  if (wasStarted) {
    if (s->rtcpSocket != nullptr) QelTransportSocketStop(s->rtcpSocket);
    if (s->rtpSocket != nullptr) QelTransportSocketStop(s->rtpSocket);
    s->rtpSocketState = QEL_RTPSOCKETSTATE_Closed;
    s->rtcpSocketState = QEL_RTPSOCKETSTATE_Closed;
  }
}

QelBool QelRtpSessionSetLocalMediaDescription(QelRtpSession* session, const QelMediaDescription* description) {
  QelMutexLock(&session->mutex);
  const bool ok = QelMediaDescriptionAssign(&session->localDescription, description) != nullptr &&
                  QelRtpSessionBuildSampleRateMap(&session->receiveClockRates, &session->localDescription);
  if (ok) DecideMux(session, nullptr);
  QelMutexUnlock(&session->mutex);
  return ok;
}

QelBool QelRtpSessionSetSrtpFactory(QelRtpSession* session, QelSrtpFactory* factory) {
  QelMutexLock(&session->mutex);
  QelSrtpContext* context = nullptr;
  if (session->started && !MakeSrtpContext(session, factory, &context)) {
    QelMutexUnlock(&session->mutex);
    return false;
  }
  if (session->srtp != nullptr) session->srtpFactory->ops->destroySession(session->srtpFactory, session->srtp);
  session->srtpFactory = factory;
  session->srtp = context;
  QelMutexUnlock(&session->mutex);
  return true;
}

QelBool QelRtpSessionSetRtcpCompoundCallback(QelRtpSession* session, QelRtpSessionRtcpCompoundCallback callback) {
  QelMutexLock(&session->mutex);
  session->rtcpCompoundReceived = callback;
  session->rtcp.compoundReceived = callback != nullptr ? ForwardCompound : nullptr;
  QelMutexUnlock(&session->mutex);
  return true;
}

QelBool QelRtpSessionSetAbandonedFeedbackCallback(QelRtpSession* session, QelRtpSessionSsrcCallback callback) {
  QelMutexLock(&session->mutex);
  session->abandonedFeedback = callback;
  session->rtcp.abandonedFeedback = callback != nullptr ? ForwardAbandoned : nullptr;
  QelMutexUnlock(&session->mutex);
  return true;
}

QelBool QelRtpSessionGetLocalMemberInfo(QelRtpSession* session, QelUint ssrc, QelRtcpLocalMember* out) {
  QelMutexLock(&session->mutex);
  const QelRtcpLocalMember* member = QelRtcpSessionFindLocalMember(&session->rtcp, ssrc);
  const bool ok = member != nullptr && QelRtcpLocalMemberAssign(out, member) != nullptr;
  QelMutexUnlock(&session->mutex);
  return ok;
}

QelTime QelRtpSessionGetAverageSendDelay(QelRtpSession* session) {
  QelMutexLock(&session->mutex);
  const QelRtpSendDelays* delays = &session->sendDelays;
  QelTime sum = 0;
  for (QelUint i = 0; i < delays->count; ++i) sum += delays->samples[i];
  const QelTime average = delays->count == 0 ? 0 : sum / delays->count;
  QelMutexUnlock(&session->mutex);
  return average;
}

QelTime QelRtpSessionGetMaxSendDelay(QelRtpSession* session) {
  QelMutexLock(&session->mutex);
  const QelTime maximum = session->sendDelays.maximum;
  QelMutexUnlock(&session->mutex);
  return maximum;
}

QelBool QelRtpSessionResetSendDelays(QelRtpSession* session) {
  QelMutexLock(&session->mutex);
  session->sendDelays.count = 0;
  session->sendDelays.next = 0;
  session->sendDelays.maximum = 0;
  QelMutexUnlock(&session->mutex);
  return true;
}
