#include "Media/QelMediaProductCapabilities.h"
#include "MediaSession/Private/QelClientMediaSessionInternal.h"
#include "MediaSession/QelClientModule.h"
#include "Net/QelSocketStatus.h"
#include "Os/QelLog.h"
#include "Os/QelRandom.h"

#include <vector>

namespace {

// What a start-up report leaves to do once the connections lock is left.
struct MediaSessionPendingReport {
  bool gatheringComplete = false;
  bool connectivityComplete = false;
  bool success = true;
};

void MediaSessionRaise(QelClientMediaSession* session, const MediaSessionPendingReport& report) {
  if (report.gatheringComplete && session->callbacks.gatheringComplete != nullptr) {
    session->callbacks.gatheringComplete(session, session->userData);
  }
  if (report.connectivityComplete && session->callbacks.connectivityComplete != nullptr) {
    session->callbacks.connectivityComplete(session, report.success, session->userData);
  }
}

QelUint MediaSessionReceiverSsrc() {
  QelUint ssrc = 0;
  while (ssrc == 0) QelRandomGetBytes(&ssrc, sizeof ssrc);
  return ssrc;
}

const QelMediaConnectionPrecedence* MediaSessionPrecedenceOf(QelClientMediaSession* session, QelMediaType type) {
  return type < QEL_CLIENTMEDIASESSION_MEDIA_TYPES ? &session->precedence[type] : nullptr;
}

void MediaSessionApplyPrecedence(QelMediaConnection* connection, const QelMediaConnectionPrecedence* precedence) {
  QelMediaConnectionSetPrecedence(connection, precedence->rtpClass0, precedence->rtpClass1, precedence->rtpClass2,
                                  precedence->rtcp);
}

// Connections lock held.
void MediaSessionClearConnections(QelClientMediaSession* session) {
  for (QelMediaConnectionEntry* entry = session->connections.begin; entry != session->connections.end; ++entry) {
    QelMediaConnectionStop(&entry->connection);
  }
  QelVector_QelMediaConnectionEntryClear(&session->connections);
}

bool MediaSessionAnyStartupPending(QelClientMediaSession* session) {
  for (QelMediaConnectionEntry* entry = session->connections.begin; entry != session->connections.end; ++entry) {
    if (entry->connection.impl->starting || entry->connection.impl->checking) return true;
  }
  return false;
}

// Connections lock held. Addresses set while ICE was busy are applied once
// it is not.
void MediaSessionApplyBufferedAddresses(QelClientMediaSession* session) {
  QelVector_QelTransportAddress* buffered = &session->startup.bufferedLocalAddresses;
  if (buffered->begin == buffered->end || MediaSessionAnyStartupPending(session)) return;
  QelVector_QelTransportAddress addresses;
  QelVector_QelTransportAddressConstructDefault(&addresses, session->allocator);
  QelVector_QelTransportAddressSwap(&addresses, buffered);
  QelClientMediaSessionSetLocalTransportAddresses(session, &addresses);
  QelVector_QelTransportAddressDestruct(&addresses);
}

void MediaSessionHandleSetDestinationSuccess(QelClientMediaSession* session, QelMediaConnectionImpl* impl) {
  QelRtpSession* rtp = &impl->rtpSession;
  QelInt size = 0;
  if (QelRtpSessionGetRtpReceiveBufferSize(rtp, &size) && size >= 0 &&
      static_cast<QelUint>(size) < session->receiveBufferMinimum) {
    QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Debug, "RTP receive buffer for connection %d: was %zu bytes, increasing to %zu",
                         impl->localDescription.id, static_cast<QelSizeT>(size),
                         static_cast<QelSizeT>(session->receiveBufferMinimum));
    QelRtpSessionSetRtpReceiveBufferSize(rtp, static_cast<QelInt>(session->receiveBufferMinimum));
  }
  if (QelRtpSessionGetRtpSendBufferSize(rtp, &size) && size >= 0 &&
      static_cast<QelUint>(size) < session->sendBufferMinimum) {
    QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Debug, "RTP send buffer for connection %d: was %zu bytes, increasing to %zu",
                         impl->localDescription.id, static_cast<QelSizeT>(size),
                         static_cast<QelSizeT>(session->sendBufferMinimum));
    QelRtpSessionSetRtpSendBufferSize(rtp, static_cast<QelInt>(session->sendBufferMinimum));
  }
  if (impl->precedence[QEL_MEDIACONNECTION_PRECEDENCE_RTCP] != QEL_MEDIACONNECTIONPRECEDENCE_UNSET) {
    QelRtpSessionSetRtcpPrecedence(rtp, impl->precedence[QEL_MEDIACONNECTION_PRECEDENCE_RTCP]);
  }
  QelMediaConnection view{impl};  // uncounted: the caller holds the connection
  QelMediaConnectionMarkConnected(&view);
}

bool MediaSessionDescriptionListed(const QelVector_QelMediaDescription* list, QelInt id) {
  for (const QelMediaDescription* description = list->begin; description != list->end; ++description) {
    if (description->id == id) return true;
  }
  return false;
}

// Connections lock held. The connections the far end did not answer go; a
// lone survivor takes the codecs of all, and senders whose connection went
// move to the one their source type now finds.
void MediaSessionDeleteRejectedConnections(QelClientMediaSession* session,
                                           const QelVector_QelMediaDescription* remote) {
  if (remote->begin == remote->end) return;
  QelVector_QelMediaCodec codecs;
  QelVector_QelMediaCodecConstructDefault(&codecs, session->allocator);
  bool erased = false;
  for (QelMediaConnectionEntry* entry = session->connections.begin; entry != session->connections.end;) {
    QelMediaConnectionImpl* impl = entry->connection.impl;
    {
      qel::MutexLock lock(&impl->lock);
      QelMediaConnectionUpdateConnection_(impl);
      for (const QelPayloadFormat* format = impl->localDescription.payloadFormats.begin;
           format != impl->localDescription.payloadFormats.end; ++format) {
        QelVector_QelMediaCodecPushBack(&codecs, &format->codec);
      }
    }
    if (MediaSessionDescriptionListed(remote, impl->localDescription.id)) {
      ++entry;
      continue;
    }
    QelMediaConnectionStop(&entry->connection);
    entry = QelVector_QelMediaConnectionEntryErase(&session->connections, entry);
    erased = true;
  }
  if (erased && session->connections.end - session->connections.begin == 1) {
    QelVector_QelMediaCodecRemoveDuplicates(&codecs);
    QelMediaConnectionSetLocalReceiveMedia(&session->connections.begin->connection, &codecs);
  }
  QelVector_QelMediaCodecDestruct(&codecs);
  if (!erased) return;
  for (auto* node = QelUnordered_QelString__QelClientSenderPtrBegin(&session->localSourceIds);
       node != QelUnordered_QelString__QelClientSenderPtrEnd(&session->localSourceIds);
       node = QelUnordered_QelString__QelClientSenderPtrNext(node)) {
    QelClientSender* sender = node->element.second;
    qel::MutexLock senderLock(&sender->lock);
    if (sender->connection.impl != nullptr && qel::client::MediaSessionFindEntry(session, sender->connection.impl)) {
      continue;
    }
    QelMediaConnection chosen;
    if (qel::client::MediaSessionChooseConnection(session, sender->sourceDescription.type, &chosen)) {
      QelMediaConnectionAssign(&sender->connection, &chosen);
    } else {
      QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Warning, "No matching media connection found for source type %s",
                           QelSourceTypeGetName(sender->sourceDescription.type));
    }
    QelMediaConnectionDestruct(&chosen);
  }
}

}  // namespace

namespace qel::client {

QelClientMediaSession* MediaSessionOfConnection(QelMediaConnectionImpl* impl, QelMediaConnection* out) {
  if (QelMediaConnectionConstructFromImpl(out, impl) == nullptr) return nullptr;
  auto* session = static_cast<QelClientMediaSession*>(impl->owner);
  if (session == nullptr) QelMediaConnectionDestruct(out);
  return session;
}

QelClientMediaSession* MediaSessionOfRtpSession(QelRtpSession* rtpSession) {
  auto* impl = static_cast<QelMediaConnectionImpl*>(rtpSession->owner);
  return impl != nullptr ? static_cast<QelClientMediaSession*>(impl->owner) : nullptr;
}

QelMediaConnectionEntry* MediaSessionFindEntry(QelClientMediaSession* session, const QelMediaConnectionImpl* impl) {
  for (QelMediaConnectionEntry* entry = session->connections.begin; entry != session->connections.end; ++entry) {
    if (entry->connection.impl == impl) return entry;
  }
  return nullptr;
}

void MediaSessionStopConnections(QelClientMediaSession* session) {
  std::vector<QelMediaConnection> stopping;
  {
    qel::MutexLock lock(&session->connectionsLock);
    for (QelMediaConnectionEntry* entry = session->connections.begin; entry != session->connections.end; ++entry) {
      QelMediaConnection copy;
      QelMediaConnectionConstructCopy(&copy, &entry->connection);
      stopping.push_back(copy);
    }
  }
  for (QelMediaConnection& connection : stopping) {
    QelMediaConnectionStop(&connection);
    QelMediaConnectionDestruct(&connection);
  }
}

QelBool MediaSessionChooseConnection(QelClientMediaSession* session, QelSourceType type, QelMediaConnection* out) {
  QelMediaConnectionConstructDefault(out);
  qel::MutexLock lock(&session->connectionsLock);
  const QelMediaConnectionEntry* begin = session->connections.begin;
  const QelMediaConnectionEntry* end = session->connections.end;
  if (begin == end) return false;
  if (end - begin == 1) {
    QelMediaConnectionAssign(out, &begin->connection);
    return true;
  }
  const QelMediaType wanted = type == QEL_SOURCETYPE_InteractiveAudio || type == QEL_SOURCETYPE_NoninteractiveAudio
                                  ? QEL_MEDIATYPE_Audio
                              : type == QEL_SOURCETYPE_InteractiveVideo ? QEL_MEDIATYPE_Video
                                                                        : QEL_MEDIATYPE_Application;
  const QelMediaConnectionEntry* last[QEL_CLIENTMEDIASESSION_MEDIA_TYPES] = {};
  for (const QelMediaConnectionEntry* entry = begin; entry != end; ++entry) {
    const QelMediaType mediaType = entry->connection.impl->localDescription.mediaType;
    if (mediaType == wanted) {
      QelMediaConnectionAssign(out, &entry->connection);
      return true;
    }
    if (mediaType < QEL_CLIENTMEDIASESSION_MEDIA_TYPES) last[mediaType] = entry;
  }
  static constexpr QelMediaType kFallbacks[QEL_CLIENTMEDIASESSION_MEDIA_TYPES][2] = {
      {QEL_MEDIATYPE_Video, QEL_MEDIATYPE_Application},
      {QEL_MEDIATYPE_Audio, QEL_MEDIATYPE_Application},
      {QEL_MEDIATYPE_Video, QEL_MEDIATYPE_Audio},
  };
  for (QelMediaType fallback : kFallbacks[wanted]) {
    if (last[fallback] != nullptr) {
      QelMediaConnectionAssign(out, &last[fallback]->connection);
      return true;
    }
  }
  return false;
}

void MediaSessionOnDataArrived(QelRtpSession* rtpSession, const QelSocketPacketInfo* info) {
  auto* impl = static_cast<QelMediaConnectionImpl*>(rtpSession->owner);
  QelMediaConnection connection;
  QelClientMediaSession* session = impl != nullptr ? MediaSessionOfConnection(impl, &connection) : nullptr;
  if (session == nullptr) return;
  if (session->callbacks.activity != nullptr) session->callbacks.activity(session, info, session->userData);
  QelMediaConnectionDestruct(&connection);
}

void MediaSessionOnTransportStatus(QelRtpSession* rtpSession, QelInt status, QelBool isRtcp, QelInt kind) {
  QelClientMediaSession* session = MediaSessionOfRtpSession(rtpSession);
  if (session == nullptr || session->callbacks.transportStatus == nullptr) return;
  if (!QelUsageGuardAcquire(&session->guard)) return;
  session->callbacks.transportStatus(session, QelSocketStatusToString(status), isRtcp, kind, session->userData);
  QelUsageGuardRelease(&session->guard);
}

void MediaSessionOnAddressState(QelRtpSession* rtpSession, QelIceInstanceReference*, QelBool complete,
                                QelBool success) {
  auto* impl = static_cast<QelMediaConnectionImpl*>(rtpSession->owner);
  if (impl != nullptr) QelClientMediaSessionOnStartupProgress(impl, complete, success);
}

void MediaSessionOnConnected(QelRtpSession* rtpSession, QelIceInstanceReference*, QelBool success) {
  auto* impl = static_cast<QelMediaConnectionImpl*>(rtpSession->owner);
  if (impl != nullptr) QelClientMediaSessionOnSetDestinationComplete(impl, success);
}

}  // namespace qel::client

QelBool QelClientMediaSessionSetMediaDescriptions(QelClientMediaSession* session,
                                                  const QelVector_QelMediaDescription* descriptions) {
  qel::MutexLock lock(&session->connectionsLock);
  MediaSessionClearConnections(session);
  QelClientMediaSessionStartupState* startup = &session->startup;
  startup->startupInProgress = startup->checkingInProgress = 0;
  startup->connectionsStarted = startup->connectionsGathered = 0;
  startup->connectionsChecking = startup->connectionsChecked = 0;
  // TURN settings made before the first gathering apply to it as to later address sets.
  const bool relayed = QelClientMediaSessionRelayIsActive(&session->relay);
  for (const QelMediaDescription* description = descriptions->begin; description != descriptions->end; ++description) {
    QelMediaDescription composed;
    if (relayed && QelClientMediaSessionRelayComposeDescription(&session->relay, description, &composed) == nullptr) {
      MediaSessionClearConnections(session);
      return false;
    }
    QelMediaConnection connection;
    const bool constructed = QelMediaConnectionConstruct(
                                 &connection, &session->connectionOptions, relayed ? &composed : description, nullptr,
                                 QelStringCStr(&session->participantId), QelStringCStr(&session->displayName),
                                 MediaSessionReceiverSsrc(), session->usesIce ? &session->iceSession : nullptr,
                                 &session->receiveRate, session, session->allocator) != nullptr;
    if (relayed) QelMediaDescriptionDestruct(&composed);
    if (!constructed) {
      MediaSessionClearConnections(session);
      return false;
    }
    QelMediaConnectionEntry entry;
    const bool made = QelMediaConnectionEntryConstruct(&entry, &connection, session->allocator) != nullptr;
    const bool added = made && QelVector_QelMediaConnectionEntryPushBack(&session->connections, &entry);
    if (made) QelMediaConnectionEntryDestruct(&entry);
    if (added) {
      const QelMediaConnectionPrecedence* precedence = MediaSessionPrecedenceOf(session, description->mediaType);
      if (precedence != nullptr) {
        session->connections.end[-1].precedence = *precedence;
        MediaSessionApplyPrecedence(&connection, precedence);
      }
    }
    QelMediaConnectionDestruct(&connection);
    if (!added) {
      MediaSessionClearConnections(session);
      return false;
    }
  }
  return true;
}

void QelClientMediaSessionRemoveAllMediaConnections(QelClientMediaSession* session) {
  qel::MutexLock lock(&session->connectionsLock);
  MediaSessionClearConnections(session);
}

void QelClientMediaSessionRemoveMediaConnection(QelClientMediaSession* session,
                                                const QelMediaDescription* description) {
  qel::MutexLock lock(&session->connectionsLock);
  for (QelMediaConnectionEntry* entry = session->connections.begin; entry != session->connections.end; ++entry) {
    if (entry->connection.impl->localDescription.id == description->id) {
      QelMediaConnectionStop(&entry->connection);
      QelVector_QelMediaConnectionEntryErase(&session->connections, entry);
      return;
    }
  }
}

QelBool QelClientMediaSessionGetMediaDescriptions(QelClientMediaSession* session, QelVector_QelMediaDescription* out) {
  qel::MutexLock lock(&session->connectionsLock);
  for (QelMediaConnectionEntry* entry = session->connections.begin; entry != session->connections.end; ++entry) {
    QelMediaConnectionImpl* impl = entry->connection.impl;
    qel::MutexLock connectionLock(&impl->lock);
    QelMediaConnectionUpdateConnection_(impl);
    if (!QelVector_QelMediaDescriptionPushBack(out, &impl->localDescription)) return false;
  }
  return true;
}

QelBool QelClientMediaSessionGetMediaConnections(QelClientMediaSession* session, QelVector_QelMediaConnection* out) {
  qel::MutexLock lock(&session->connectionsLock);
  for (QelMediaConnectionEntry* entry = session->connections.begin; entry != session->connections.end; ++entry) {
    if (!QelVector_QelMediaConnectionPushBack(out, &entry->connection)) return false;
  }
  return true;
}

QelBool QelClientMediaSessionGetConnectionStatistics(QelClientMediaSession* session,
                                                     QelVector_QelMediaConnectionStatistics* out) {
  qel::MutexLock lock(&session->connectionsLock);
  for (QelMediaConnectionEntry* entry = session->connections.begin; entry != session->connections.end; ++entry) {
    QelMediaConnectionStatistics statistics;
    if (!QelMediaConnectionGetStatistics(&entry->connection, &statistics) ||
        !QelVector_QelMediaConnectionStatisticsPushBack(out, &statistics)) {
      return false;
    }
  }
  return true;
}

QelBool QelClientMediaSessionGatherAddresses(QelClientMediaSession* session) {
  MediaSessionPendingReport report;
  QelBool opened = true;
  {
    qel::MutexLock lock(&session->connectionsLock);
    QelClientMediaSessionStartupState* startup = &session->startup;
    startup->startupInProgress = 0;
    startup->connectionsStarted = startup->connectionsGathered = 0;
    for (QelMediaConnectionEntry* entry = session->connections.begin; entry != session->connections.end; ++entry) {
      QelBool atOnce = false;
      if (!QelMediaConnectionOpen(&entry->connection, &atOnce)) {
        opened = false;
        continue;
      }
      if (!atOnce) QelClientMediaSessionStartupStateGatheringStarted(startup);
    }
    startup->startupInProgress = 1;
    if (startup->connectionsStarted == 0) {
      startup->startupInProgress = 0;
      report.gatheringComplete = true;
    }
    for (QelUint category = 0; category < QEL_BANDWIDTHMANAGER_CATEGORIES; ++category) {
      QelBandwidthManagerRegisterThreshold(&session->bandwidthManager, category, QEL_RATESHAPERTHRESHOLD_Frames, 2,
                                           qel::client::MediaSessionOnShaperThreshold, session);
    }
  }
  MediaSessionRaise(session, report);
  return opened;
}

void QelClientMediaSessionOnStartupProgress(QelMediaConnectionImpl* impl, QelBool complete, QelBool success) {
  QelMediaConnection connection;
  QelClientMediaSession* session = qel::client::MediaSessionOfConnection(impl, &connection);
  if (session == nullptr) return;
  MediaSessionPendingReport report;
  {
    qel::MutexLock lock(&session->connectionsLock);
    QelClientMediaSessionStartupState* startup = &session->startup;
    QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Info,
                         "Media startup progress for connection %d: complete=%s, success=%s. %d of %d connections "
                         "complete.",
                         impl->localDescription.id, complete ? "TRUE" : "FALSE", success ? "TRUE" : "FALSE",
                         static_cast<QelInt>(startup->connectionsGathered),
                         static_cast<QelInt>(startup->connectionsStarted));
    if (impl->starting && complete) {
      report.gatheringComplete = QelClientMediaSessionStartupStateGatheringCompleted(startup) != 0;
      qel::MutexLock connectionLock(&impl->lock);
      impl->starting = false;
      QelMediaConnectionUpdateConnection_(impl);
    }
    MediaSessionApplyBufferedAddresses(session);
  }
  MediaSessionRaise(session, report);
  QelMediaConnectionDestruct(&connection);
}

QelBool QelClientMediaSessionSetTurnAddresses(QelClientMediaSession* session, const QelVector_QelTransportAddress* turn,
                                              QelBool relayOnly) {
  qel::MutexLock lock(&session->connectionsLock);
  return QelClientMediaSessionRelaySet(&session->relay, turn, relayOnly);
}

QelBool QelClientMediaSessionSetLocalTransportAddresses(QelClientMediaSession* session,
                                                        const QelVector_QelTransportAddress* given) {
  MediaSessionPendingReport report;
  QelVector_QelTransportAddress composed;
  QelVector_QelTransportAddressConstructDefault(&composed, session->allocator);
  const QelVector_QelTransportAddress* addresses = &composed;
  struct ComposedGuard {
    QelVector_QelTransportAddress* vector;
    ~ComposedGuard() { QelVector_QelTransportAddressDestruct(vector); }
  } composedGuard{&composed};
  {
    qel::MutexLock lock(&session->connectionsLock);
    if (session->connections.begin == session->connections.end) return true;
    if (!QelClientMediaSessionRelayCompose(&session->relay, given, &composed)) return false;
    QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Debug, "Setting new set of local transport addresses on client media session");
    QelClientMediaSessionStartupState* startup = &session->startup;
    if (session->usesIce && MediaSessionAnyStartupPending(session)) {
      QelVector_QelTransportAddressAssign(&startup->bufferedLocalAddresses, addresses);
      QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Debug,
                           "Buffering set local addresses on media session: %p since there is pending ICE activity",
                           static_cast<void*>(session));
      return true;
    }
    startup->connectionsStarted = startup->connectionsGathered = 0;
    for (QelMediaConnectionEntry* entry = session->connections.begin; entry != session->connections.end; ++entry) {
      QelMediaConnectionImpl* impl = entry->connection.impl;
      QelBool finished = false;
      if (!QelRtpSessionSetLocalTransportAddresses(&impl->rtpSession, addresses, addresses, &impl->iceInstance,
                                                   &finished)) {
        QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Error, "Set receive address on RTP session failed for media connection: %s",
                             QelStringCStr(&impl->name));
        continue;
      }
      if (!finished) {
        impl->starting = true;
        QelClientMediaSessionStartupStateGatheringStarted(startup);
      }
    }
    startup->startupInProgress = 1;
    if (session->usesIce) {
      QelIceMultimediaSessionSetOfferer(session->iceSession.object, true);
      QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Debug,
                           "Setting the client as offerer since setting new local addresses will initiate ICE restart");
    }
    if (startup->connectionsStarted != 0) {
      QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Info, "Media startup begun for %d connections",
                           static_cast<QelInt>(startup->connectionsStarted));
    } else {
      startup->startupInProgress = 0;
      report.gatheringComplete = true;
    }
  }
  MediaSessionRaise(session, report);
  return true;
}

QelBool QelClientMediaSessionConnect(QelClientMediaSession* session, const QelVector_QelMediaDescription* remote,
                                     QelBool assignPayloadTypes) {
  const QelBool offerer = session->usesIce ? QelIceMultimediaSessionGetOfferer(session->iceSession.object) : true;
  MediaSessionPendingReport report;
  QelBool connectedAll = true;
  {
    qel::MutexLock lock(&session->connectionsLock);
    MediaSessionDeleteRejectedConnections(session, remote);
    QelClientMediaSessionStartupState* startup = &session->startup;
    QelUint setAtOnce = 0;
    for (const QelMediaDescription* description = remote->begin; description != remote->end; ++description) {
      QelMediaConnectionEntry* found = nullptr;
      for (QelMediaConnectionEntry* entry = session->connections.begin; entry != session->connections.end; ++entry) {
        if (entry->connection.impl->localDescription.id == description->id) found = entry;
        if (found != nullptr) break;
      }
      if (found == nullptr) continue;
      QelMediaConnection connection;
      QelMediaConnectionConstructCopy(&connection, &found->connection);
      QelMediaConnectionImpl* impl = connection.impl;
      const bool wasSet = QelMediaConnectionIsConnected(&connection);
      const bool wasChecking = impl->checking != 0;
      QelBool now = false;
      if (!QelMediaConnectionConnect(&connection, description, assignPayloadTypes, offerer, &now)) {
        connectedAll = false;
      } else {
        if (found->enabledSenderCount > 0) QelMediaConnectionEnable(&connection);
        QelClientMediaSessionSetAbaFeedbackForm(
            session, description->noBandwidthFeedback
                         ? 0
                         : static_cast<QelUint>(QelMediaDescriptionGetBandwidthFeedbackKind(description)));
        if (now && !wasSet) {
          MediaSessionHandleSetDestinationSuccess(session, impl);
          ++setAtOnce;
        } else if (!now && !wasChecking) {
          impl->checking = true;
          QelClientMediaSessionStartupStateCheckingStarted(startup);
        }
      }
      QelMediaConnectionDestruct(&connection);
    }
    if (startup->connectionsChecking != 0) {
      QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Info, "Media connectivity checking in progress for %d connections",
                           static_cast<QelInt>(startup->connectionsChecking));
      startup->checkingInProgress = 1;
    } else if (setAtOnce != 0) {
      report.connectivityComplete = true;
    }
  }
  MediaSessionRaise(session, report);
  QelTimerStart(&session->reallocationTimer, QEL_CLIENTMEDIASESSION_REALLOCATION_PERIOD);
  return connectedAll;
}

void QelClientMediaSessionOnSetDestinationComplete(QelMediaConnectionImpl* impl, QelBool success) {
  QelMediaConnection connection;
  QelClientMediaSession* session = qel::client::MediaSessionOfConnection(impl, &connection);
  if (session == nullptr) return;
  MediaSessionPendingReport report;
  {
    qel::MutexLock lock(&session->connectionsLock);
    QelClientMediaSessionStartupState* startup = &session->startup;
    QEL_MEDIASESSION_LOG(
        QEL_LOGLEVEL_Info, "Media connectivity complete for connection %d: success=%s. %d of %d connections complete.",
        impl->localDescription.id, success ? "TRUE" : "FALSE", static_cast<QelInt>(startup->connectionsChecked),
        static_cast<QelInt>(startup->connectionsChecking));
    if (impl->checking && startup->checkingInProgress) {
      const bool ended = QelClientMediaSessionStartupStateCheckingCompleted(startup) != 0;
      if (!success || ended) {
        startup->connectionsChecking = startup->connectionsChecked = 0;
        startup->checkingInProgress = 0;
        report.connectivityComplete = true;
        report.success = success;
      }
    }
    impl->checking = false;
  }
  // The destination is set before the owner hears that checking ended, so
  // that media it sends on hearing it finds the connection ready.
  if (success) MediaSessionHandleSetDestinationSuccess(session, impl);
  MediaSessionRaise(session, report);
  {
    qel::MutexLock lock(&session->connectionsLock);
    MediaSessionApplyBufferedAddresses(session);
  }
  QelMediaConnectionDestruct(&connection);
}

void QelClientMediaSessionDisconnect(QelClientMediaSession* session) {
  QelTimerStop(&session->reallocationTimer);
  qel::client::MediaSessionStopConnections(session);
  const std::vector<QelClientSender*> senders = qel::client::MediaSessionSenders(session);
  for (QelClientSender* sender : senders) QelClientSenderStopEncoder(sender);
  qel::client::MediaSessionReleaseSenders(senders);
  if (session->usesIce) QelIceMultimediaSessionRegenerateCredentials(session->iceSession.object);
  QelAbaReset(&session->aba);
}

QelBool QelClientMediaSessionSetStunServer(QelClientMediaSession* session, const char* host, QelUint16 port) {
  if (!session->usesIce) return false;
  return QelIceMultimediaSessionSetStunServer(session->iceSession.object, host, port);
}

void QelClientMediaSessionSetPrecedence(QelClientMediaSession* session, QelInt mediaType, QelInt rtp0, QelInt rtp1,
                                        QelInt rtp2, QelInt rtcp) {
  if (mediaType < 0 || mediaType >= static_cast<QelInt>(QEL_CLIENTMEDIASESSION_MEDIA_TYPES)) return;
  qel::MutexLock lock(&session->connectionsLock);
  QelMediaConnectionPrecedence* precedence = &session->precedence[mediaType];
  QelMediaConnectionPrecedenceConstruct(precedence, rtp0, rtp1, rtp2, rtcp);
  for (QelMediaConnectionEntry* entry = session->connections.begin; entry != session->connections.end; ++entry) {
    if (static_cast<QelInt>(entry->connection.impl->localDescription.mediaType) != mediaType) continue;
    entry->precedence = *precedence;
    MediaSessionApplyPrecedence(&entry->connection, precedence);
  }
}

void QelClientMediaSessionSetConnectionCodec(QelClientMediaSession* session, QelInt descriptionId,
                                             const QelMediaCodec* codec) {
  qel::MutexLock lock(&session->connectionsLock);
  for (QelMediaConnectionEntry* entry = session->connections.begin; entry != session->connections.end; ++entry) {
    if (entry->connection.impl->localDescription.id == descriptionId) QelMediaConnectionEntrySetCodec(entry, codec);
  }
}

QelBool QelClientMediaSessionSetConnectionReceiveMedia(QelClientMediaSession* session, QelInt descriptionId,
                                                       const QelVector_QelMediaCodec* codecs) {
  qel::MutexLock lock(&session->connectionsLock);
  for (QelMediaConnectionEntry* entry = session->connections.begin; entry != session->connections.end; ++entry) {
    if (entry->connection.impl->localDescription.id == descriptionId) {
      return QelMediaConnectionSetLocalReceiveMedia(&entry->connection, codecs);
    }
  }
  return false;
}

void QelClientMediaSessionSetLocalReceiveMedia(QelClientMediaSession* session) {
  qel::MutexLock lock(&session->connectionsLock);
  for (QelMediaConnectionEntry* entry = session->connections.begin; entry != session->connections.end; ++entry) {
    QelMediaConnectionImpl* impl = entry->connection.impl;
    QelVector_QelMediaCodec kept;
    QelVector_QelMediaCodecConstructDefault(&kept, session->allocator);
    {
      qel::MutexLock connectionLock(&impl->lock);
      for (const QelPayloadFormat* format = impl->localDescription.payloadFormats.begin;
           format != impl->localDescription.payloadFormats.end; ++format) {
        void* context = nullptr;
        if (format->codec.object != nullptr &&
            QelCodecRegistryFindEncoder(session->codecRegistry, &format->codec.object->encodingName, &context) !=
                nullptr) {
          QelVector_QelMediaCodecPushBack(&kept, &format->codec);
        }
      }
    }
    QelMediaConnectionSetLocalReceiveMedia(&entry->connection, &kept);
    QelVector_QelMediaCodecDestruct(&kept);
  }
}

QelBool QelClientMediaSessionFindConnection(QelClientMediaSession* session, QelInt descriptionId,
                                            QelMediaConnection* out) {
  QelMediaConnectionConstructDefault(out);
  qel::MutexLock lock(&session->connectionsLock);
  for (QelMediaConnectionEntry* entry = session->connections.begin; entry != session->connections.end; ++entry) {
    if (entry->connection.impl->localDescription.id == descriptionId) {
      QelMediaConnectionAssign(out, &entry->connection);
      return true;
    }
  }
  return false;
}

QelInt QelClientMediaSessionGetConnectionPrecedence(QelClientMediaSession* session, QelInt descriptionId,
                                                    QelUint which) {
  qel::MutexLock lock(&session->connectionsLock);
  for (QelMediaConnectionEntry* entry = session->connections.begin; entry != session->connections.end; ++entry) {
    if (entry->connection.impl->localDescription.id == descriptionId && which < QEL_MEDIACONNECTION_PRECEDENCE_COUNT) {
      return entry->connection.impl->precedence[which];
    }
  }
  return QEL_MEDIACONNECTIONPRECEDENCE_UNSET;
}
