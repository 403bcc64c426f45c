#include "MediaSession/QelClientMediaSessionSources.h"

#include "MediaSession/Private/QelClientMediaSessionInternal.h"
#include "MediaSession/Private/QelClientSenderInternal.h"
#include "MediaSession/QelClientMediaSessionBandwidth.h"
#include "Os/QelLog.h"

#include <vector>

namespace {

QelUint SourcesPrimary(const QelSourceDescription* source) {
  return source->ssrcs.begin != source->ssrcs.end ? source->ssrcs.begin->ssrc : 0;
}

bool SourcesHasSecondary(const QelSourceDescription* source) {
  return source->ssrcs.begin != source->ssrcs.end && source->ssrcs.begin->hasSecondarySsrc;
}

QelUint SourcesSecondary(const QelSourceDescription* source) {
  return SourcesHasSecondary(source) ? source->ssrcs.begin->secondarySsrc : 0;
}

const char* SourcesId(const QelSourceDescription* source) { return QelStringCStr(&source->id); }

void SourcesLogClash(const char* side, const QelSourceDescription* source) {
  if (SourcesHasSecondary(source)) {
    QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Error,
                         "Register of %s source '%s' failed. Source with primary ssrc %u and/or secondary ssrc %u "
                         "already exists.",
                         side, SourcesId(source), SourcesPrimary(source), SourcesSecondary(source));
  } else {
    QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Error,
                         "Register of %s source '%s' failed. Source with primary ssrc %u already exists.", side,
                         SourcesId(source), SourcesPrimary(source));
  }
}

// The sender's connection handle, copied under its lock.
void SourcesConnectionOf(QelClientSender* sender, QelMediaConnection* out) {
  qel::MutexLock lock(&sender->lock);
  QelMediaConnectionConstructCopy(out, &sender->connection);
}

// The encoder restarts its stream: its next frame is intra.
void SourcesRestartEncoder(QelClientSender* sender) {
  qel::client::MediaSessionWithEncoder(sender, 0, [](QelCodecPlugInInstance* encoder) {
    encoder->functions.encoder->stop(encoder);
    return 0;
  });
  qel::MutexLock lock(&sender->lock);
  QelClientSenderSetHasSent(sender, false);
}

void SourcesRemoveQueued(QelClientMediaSession* session, QelClientSender* sender) {
  const QelUint category = QelClientSenderBandwidthCategory(sender);
  if (category >= QEL_BANDWIDTHMANAGER_CATEGORIES) return;
  QelBandwidthManagerRemoveSourcePackets(&session->bandwidthManager, category, qel::client::SenderPrimarySsrc(sender),
                                         0, 0);
}

void SourcesForgetThresholds(QelClientMediaSession* session, QelClientSender* sender) {
  const QelUint category = QelClientSenderBandwidthCategory(sender);
  if (category >= QEL_BANDWIDTHMANAGER_CATEGORIES) return;
  QelBandwidthManagerResetThreshold(&session->bandwidthManager, category, QEL_RATESHAPERTHRESHOLD_All);
}

// What goes when a sender leaves the session, outside its locks.
void SourcesRetireSender(QelClientMediaSession* session, QelClientSender* sender, bool allUses) {
  QelMediaConnection connection;
  SourcesConnectionOf(sender, &connection);
  if (!allUses && connection.impl != nullptr) {
    if (qel::client::SenderHasSecondarySsrc(sender)) {
      QelRtcpSessionRemoveLocalMember(&connection.impl->rtpSession.rtcp, qel::client::SenderSecondarySsrc(sender),
                                      "Source removed");
    }
    QelRtcpSessionRemoveLocalMember(&connection.impl->rtpSession.rtcp, qel::client::SenderPrimarySsrc(sender),
                                    "Source removed");
  }
  QelMediaConnectionDestruct(&connection);
  SourcesRemoveQueued(session, sender);
  bool enabled;
  {
    qel::MutexLock lock(&sender->lock);
    enabled = sender->enabled;
  }
  if (allUses) {
    qel::client::MediaSessionReleaseAllConnectionUses(session, sender);
  } else if (enabled) {
    qel::client::MediaSessionReleaseConnectionUse(session, sender);
  }
  QelClientSenderStopEncoder(sender);
  SourcesForgetThresholds(session, sender);
}

}  // namespace

namespace qel::client {

QelUint MediaSessionPreferredBitRate(QelClientSender* sender) {
  {
    qel::MutexLock lock(&sender->lock);
    if (sender->maxBitRateOverride >= 0) return static_cast<QelUint>(sender->maxBitRateOverride);
  }
  return MediaSessionWithEncoder(sender, 0u, [](QelCodecPlugInInstance* encoder) {
    return encoder->functions.encoder->getPreferredBitRate(encoder);
  });
}

void MediaSessionBitRateRange(QelClientSender* sender, QelUint* minimum, QelUint* maximum) {
  *minimum = *maximum = 0;
  MediaSessionWithEncoder(sender, 0, [&](QelCodecPlugInInstance* encoder) {
    encoder->functions.encoder->getBitRateRange(encoder, minimum, maximum);
    return 0;
  });
}

std::vector<QelClientSender*> MediaSessionSenders(QelClientMediaSession* session) {
  std::vector<QelClientSender*> senders;
  qel::MutexLock lock(&session->localSourcesLock);
  for (auto* node = QelUnordered_QelString__QelClientSenderPtrBegin(&session->localSourceIds);
       node != QelUnordered_QelString__QelClientSenderPtrEnd(&session->localSourceIds);
       node = QelUnordered_QelString__QelClientSenderPtrNext(node)) {
    QelClientSenderAcquire(node->element.second);
    senders.push_back(node->element.second);
  }
  return senders;
}

void MediaSessionReleaseSenders(const std::vector<QelClientSender*>& senders) {
  for (QelClientSender* sender : senders) QelClientSenderRelease(sender);
}

QelClientSender* MediaSessionFindSenderBySsrc(QelClientMediaSession* session, QelUint ssrc) {
  qel::MutexLock lock(&session->localSourcesLock);
  auto* node = QelUnordered_QelUint__QelClientSenderPtrFind(&session->localSsrcs, &ssrc);
  if (node == QelUnordered_QelUint__QelClientSenderPtrEnd(&session->localSsrcs)) return nullptr;
  QelClientSenderAcquire(node->element.second);
  return node->element.second;
}

QelClientReceiver* MediaSessionFindReceiverBySsrc(QelClientMediaSession* session, QelUint ssrc) {
  qel::MutexLock lock(&session->remoteSourcesLock);
  auto* node = QelUnordered_QelUint__QelClientReceiverPtrFind(&session->remoteSsrcs, &ssrc);
  if (node == QelUnordered_QelUint__QelClientReceiverPtrEnd(&session->remoteSsrcs)) return nullptr;
  QelClientReceiverAcquire(node->element.second);
  return node->element.second;
}

QelClientSender* MediaSessionFindSender(QelClientMediaSession* session, const QelString* sourceId) {
  qel::MutexLock lock(&session->localSourcesLock);
  auto* node = QelUnordered_QelString__QelClientSenderPtrFind(&session->localSourceIds, sourceId);
  if (node == QelUnordered_QelString__QelClientSenderPtrEnd(&session->localSourceIds)) return nullptr;
  QelClientSenderAcquire(node->element.second);
  return node->element.second;
}

QelClientReceiver* MediaSessionFindReceiver(QelClientMediaSession* session, const QelString* sourceId) {
  qel::MutexLock lock(&session->remoteSourcesLock);
  auto* node = QelUnordered_QelString__QelClientReceiverPtrFind(&session->remoteSourceIds, sourceId);
  if (node == QelUnordered_QelString__QelClientReceiverPtrEnd(&session->remoteSourceIds)) return nullptr;
  QelClientReceiverAcquire(node->element.second);
  return node->element.second;
}

void MediaSessionTakeConnectionUse(QelClientMediaSession* session, QelClientSender* sender) {
  {
    qel::MutexLock lock(&session->connectionsLock);
    QelMediaConnectionEntry* entry = MediaSessionFindEntry(session, sender->connection.impl);
    if (entry != nullptr) {
      ++entry->enabledSenderCount;
      QelMediaConnectionEnable(&entry->connection);
    }
    const QelUint category = QelClientSenderBandwidthCategory(sender);
    if (category < QEL_BANDWIDTHMANAGER_CATEGORIES && !sender->bandwidthCounted) {
      QelBandwidthManagerIncrementCount(&session->bandwidthManager, category, 1);
      sender->bandwidthCounted = true;
    }
  }
  QelClientMediaSessionReallocateBandwidth(session);
}

void MediaSessionReleaseConnectionUse(QelClientMediaSession* session, QelClientSender* sender) {
  bool disabled = false;
  {
    qel::MutexLock lock(&session->connectionsLock);
    QelMediaConnectionEntry* entry = MediaSessionFindEntry(session, sender->connection.impl);
    if (entry != nullptr && entry->enabledSenderCount > 0 && --entry->enabledSenderCount == 0) {
      QelMediaConnectionDisable(&entry->connection);
      disabled = true;
    }
    if (sender->bandwidthCounted) {
      QelBandwidthManagerDecrementCount(&session->bandwidthManager, QelClientSenderBandwidthCategory(sender), 1);
      sender->bandwidthCounted = false;
    }
  }
  if (!disabled) QelClientMediaSessionReallocateBandwidth(session);
}

void MediaSessionReleaseAllConnectionUses(QelClientMediaSession* session, QelClientSender* sender) {
  qel::MutexLock lock(&session->connectionsLock);
  QelMediaConnectionEntry* entry = MediaSessionFindEntry(session, sender->connection.impl);
  if (entry == nullptr) return;
  const QelUint category = QelClientSenderBandwidthCategory(sender);
  if (entry->enabledSenderCount != 0 && category < QEL_BANDWIDTHMANAGER_CATEGORIES) {
    QelBandwidthManagerResetCount(&session->bandwidthManager, category);
  }
  sender->bandwidthCounted = false;
  entry->enabledSenderCount = 0;
  QelMediaConnectionDisable(&entry->connection);
}

}  // namespace qel::client

QelClientSender* QelClientMediaSessionRegisterLocalSource(QelClientMediaSession* session,
                                                          const QelSourceDescription* source, void* ownerValue,
                                                          QelClientMediaSessionRegisterResult* result) {
  QelMediaConnection connection;
  if (!qel::client::MediaSessionChooseConnection(session, source->type, &connection)) {
    QelMediaConnectionDestruct(&connection);
    *result = QEL_CLIENTMEDIASESSIONREGISTER_NoConnection;
    return nullptr;
  }
  const QelUint primary = SourcesPrimary(source);
  const QelUint secondary = SourcesSecondary(source);
  const bool hasSecondary = SourcesHasSecondary(source);
  {
    qel::MutexLock lock(&session->localSourcesLock);
    if (QelUnordered_QelUint__QelClientSenderPtrCount(&session->localSsrcs, &primary) != 0 ||
        (hasSecondary && QelUnordered_QelUint__QelClientSenderPtrCount(&session->localSsrcs, &secondary) != 0) ||
        QelUnordered_QelString__QelClientSenderPtrCount(&session->localSourceIds, &source->id) != 0) {
      SourcesLogClash("local", source);
      QelMediaConnectionDestruct(&connection);
      *result = QEL_CLIENTMEDIASESSIONREGISTER_AlreadyRegistered;
      return nullptr;
    }
  }
  const QelClientSenderSession host = QelClientMediaSessionSenderHost(session);
  QelClientSender* sender = QelClientSenderCreate(source, &host, &connection, ownerValue, session->allocator);
  if (sender == nullptr) {
    QelMediaConnectionDestruct(&connection);
    *result = QEL_CLIENTMEDIASESSIONREGISTER_SenderFailed;
    return nullptr;
  }
  {
    qel::MutexLock lock(&session->localSourcesLock);
    const QelPair_QelString__QelClientSenderPtr byId = {sender->sourceDescription.id, sender};
    if (!QelUnordered_QelString__QelClientSenderPtrInsert(&session->localSourceIds, &byId).second) {
      QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Error, "Failed while inserting data to source id map with source id %s.",
                           SourcesId(source));
      QelClientSenderRelease(sender);
      QelMediaConnectionDestruct(&connection);
      *result = QEL_CLIENTMEDIASESSIONREGISTER_AlreadyRegistered;
      return nullptr;
    }
    QelClientSenderAcquire(sender);
    QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Info, "Local source id %s registered.", SourcesId(source));
    const QelPair_QelUint__QelClientSenderPtr byPrimary = {primary, sender};
    bool inserted = QelUnordered_QelUint__QelClientSenderPtrInsert(&session->localSsrcs, &byPrimary).second;
    if (inserted) {
      QelClientSenderAcquire(sender);
      QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Info, "Local primary ssrc %u registered.", primary);
    } else {
      QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Error, "Failed while inserting data to the ssrc map %u.", primary);
    }
    if (inserted && hasSecondary) {
      const QelPair_QelUint__QelClientSenderPtr bySecondary = {secondary, sender};
      inserted = QelUnordered_QelUint__QelClientSenderPtrInsert(&session->localSsrcs, &bySecondary).second;
      if (inserted) {
        QelClientSenderAcquire(sender);
        QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Info, "Local secondary ssrc %u registered.", secondary);
      } else {
        QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Error, "Failed while inserting data to the ssrc map %u (secondary).",
                             secondary);
        if (QelUnordered_QelUint__QelClientSenderPtrEraseKey(&session->localSsrcs, &primary) != 0) {
          QelClientSenderRelease(sender);
        }
      }
    }
    if (!inserted) {
      QelUnordered_QelString__QelClientSenderPtrEraseKey(&session->localSourceIds, &source->id);
      QelClientSenderRelease(sender);
      QelClientSenderRelease(sender);
      QelMediaConnectionDestruct(&connection);
      *result =
          hasSecondary ? QEL_CLIENTMEDIASESSIONREGISTER_NoMemory : QEL_CLIENTMEDIASESSIONREGISTER_AlreadyRegistered;
      return nullptr;
    }
  }
  QelRtcpSession* rtcp = &connection.impl->rtpSession.rtcp;
  QelRtcpSessionSetLocalMemberSdesItem(rtcp, primary, QEL_RTCPSDESITEMTYPE_Cname,
                                       QelStringCStr(&session->participantId));
  QelRtcpSessionSetLocalMemberSdesItem(rtcp, primary, QEL_RTCPSDESITEMTYPE_Name, QelStringCStr(&source->name));
  if (hasSecondary) {
    QelRtcpSessionSetLocalMemberSdesItem(rtcp, secondary, QEL_RTCPSDESITEMTYPE_Cname,
                                         QelStringCStr(&session->participantId));
  }
  QelMediaConnectionDestruct(&connection);
  *result = QEL_CLIENTMEDIASESSIONREGISTER_Ok;
  return sender;
}

void QelClientMediaSessionUnregisterLocalSource(QelClientMediaSession* session, const QelString* sourceId) {
  QelClientSender* sender;
  {
    qel::MutexLock lock(&session->localSourcesLock);
    auto* node = QelUnordered_QelString__QelClientSenderPtrFind(&session->localSourceIds, sourceId);
    if (node == QelUnordered_QelString__QelClientSenderPtrEnd(&session->localSourceIds)) {
      QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Warning, "Cannot unregister local source %s. Not found.",
                           QelStringCStr(sourceId));
      return;
    }
    sender = node->element.second;  // the id entry's reference is ours now
    QelUnordered_QelString__QelClientSenderPtrErase(&session->localSourceIds, node);
    QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Info, "Local source %s unregistered.", QelStringCStr(sourceId));
    const QelUint primary = qel::client::SenderPrimarySsrc(sender);
    if (QelUnordered_QelUint__QelClientSenderPtrEraseKey(&session->localSsrcs, &primary) != 0) {
      QelClientSenderRelease(sender);
    } else {
      QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Warning, "Cannot unregister local ssrc %u. Not found.", primary);
    }
    if (qel::client::SenderHasSecondarySsrc(sender)) {
      const QelUint secondary = qel::client::SenderSecondarySsrc(sender);
      if (QelUnordered_QelUint__QelClientSenderPtrEraseKey(&session->localSsrcs, &secondary) != 0) {
        QelClientSenderRelease(sender);
        QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Info, "Local secondary ssrc %u unregistered.", secondary);
      }
    }
    QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Info, "Local ssrc %u unregistered.", primary);
  }
  SourcesRetireSender(session, sender, false);
  QelClientSenderRelease(sender);
}

void QelClientMediaSessionUnregisterAllLocalSources(QelClientMediaSession* session) {
  std::vector<QelClientSender*> senders;
  {
    qel::MutexLock lock(&session->localSourcesLock);
    for (auto* node = QelUnordered_QelUint__QelClientSenderPtrBegin(&session->localSsrcs);
         node != QelUnordered_QelUint__QelClientSenderPtrEnd(&session->localSsrcs);
         node = QelUnordered_QelUint__QelClientSenderPtrNext(node)) {
      QelClientSenderRelease(node->element.second);  // the sender stays held by its id entry
    }
    QelUnordered_QelUint__QelClientSenderPtrClear(&session->localSsrcs);
    for (auto* node = QelUnordered_QelString__QelClientSenderPtrBegin(&session->localSourceIds);
         node != QelUnordered_QelString__QelClientSenderPtrEnd(&session->localSourceIds);
         node = QelUnordered_QelString__QelClientSenderPtrNext(node)) {
      senders.push_back(node->element.second);
    }
    QelUnordered_QelString__QelClientSenderPtrClear(&session->localSourceIds);
  }
  for (QelClientSender* sender : senders) {
    QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Info, "Local source %s unregistered.", SourcesId(&sender->sourceDescription));
    SourcesRetireSender(session, sender, true);
    QelClientSenderRelease(sender);
  }
}

void QelClientMediaSessionEnableEncoder(QelClientMediaSession* session, const QelString* sourceId,
                                        const void* showParameters) {
  QelClientSender* sender = qel::client::MediaSessionFindSender(session, sourceId);
  if (sender == nullptr) return;
  if (showParameters != nullptr) {
    {
      qel::MutexLock lock(&sender->lock);
      sender->serverParams = showParameters;
    }
    qel::client::MediaSessionWithEncoder(sender, 0, [showParameters](QelCodecPlugInInstance* encoder) {
      encoder->functions.encoder->setServerParams(encoder, showParameters);
      return 0;
    });
  }
  bool enable;
  {
    qel::MutexLock lock(&sender->lock);
    enable = !sender->enabled;
    sender->enabled = true;
  }
  if (enable) {
    SourcesRestartEncoder(sender);
    qel::client::MediaSessionTakeConnectionUse(session, sender);
  }
  QelClientSenderRelease(sender);
}

void QelClientMediaSessionDisableEncoder(QelClientMediaSession* session, const QelString* sourceId) {
  QelClientSender* sender = qel::client::MediaSessionFindSender(session, sourceId);
  if (sender == nullptr) {
    QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Warning, "Cannot find a sender for source: %s", QelStringCStr(sourceId));
    return;
  }
  bool disable;
  {
    qel::MutexLock lock(&sender->lock);
    disable = sender->enabled;
    sender->enabled = false;
  }
  if (disable) {
    SourcesRestartEncoder(sender);
    SourcesRemoveQueued(session, sender);
    qel::client::MediaSessionReleaseConnectionUse(session, sender);
  }
  QelClientSenderRelease(sender);
}

void QelClientMediaSessionSetSenderInteractive(QelClientMediaSession* session, QelClientSender* sender,
                                               QelBool interactive) {
  // Under the lock that enabling and disabling count under, so that the count
  // an enable took leaves from the category it went to.
  qel::MutexLock lock(&session->connectionsLock);
  const QelUint before = QelClientSenderBandwidthCategory(sender);
  QelClientSenderSetInteractive(sender, interactive);
  const QelUint after = QelClientSenderBandwidthCategory(sender);
  if (!sender->bandwidthCounted || before == after) return;
  QelBandwidthManagerDecrementCount(&session->bandwidthManager, before, 1);
  QelBandwidthManagerIncrementCount(&session->bandwidthManager, after, 1);
}

void QelClientMediaSessionDisableAllEncoders(QelClientMediaSession* session) {
  const std::vector<QelClientSender*> senders = qel::client::MediaSessionSenders(session);
  for (QelClientSender* sender : senders) {
    QelClientSenderSetEnabled(sender, false);
    qel::client::MediaSessionReleaseAllConnectionUses(session, sender);
  }
  qel::client::MediaSessionReleaseSenders(senders);
}

QelClientSenderStatus QelClientMediaSessionEncode(QelClientMediaSession* session, const QelString* sourceId,
                                                  const QelSharedPtr_QelMediaFrame* frame) {
  QelClientSender* sender = qel::client::MediaSessionFindSender(session, sourceId);
  if (sender == nullptr) return QEL_CLIENTSENDERSTATUS_NotRegistered;
  QelMediaConnection connection;
  SourcesConnectionOf(sender, &connection);
  const QelClientSenderStatus status = QelMediaConnectionIsConnected(&connection) ? QelClientSenderEncode(sender, frame)
                                                                                  : QEL_CLIENTSENDERSTATUS_NotConnected;
  QelMediaConnectionDestruct(&connection);
  QelClientSenderRelease(sender);
  return status;
}

QelClientReceiver* QelClientMediaSessionRegisterRemoteSource(QelClientMediaSession* session,
                                                             const QelSourceDescription* source, void* userData) {
  QelMediaConnection connection;
  if (!qel::client::MediaSessionChooseConnection(session, source->type, &connection)) {
    QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Error, "Cannot find a matching media connection for sourceType: %s",
                         QelSourceTypeGetName(source->type));
    QelMediaConnectionDestruct(&connection);
    return nullptr;
  }
  const QelUint primary = SourcesPrimary(source);
  const QelUint secondary = SourcesSecondary(source);
  const bool hasSecondary = SourcesHasSecondary(source);
  {
    qel::MutexLock lock(&session->remoteSourcesLock);
    if (QelUnordered_QelUint__QelClientReceiverPtrCount(&session->remoteSsrcs, &primary) != 0 ||
        (hasSecondary && QelUnordered_QelUint__QelClientReceiverPtrCount(&session->remoteSsrcs, &secondary) != 0) ||
        QelUnordered_QelString__QelClientReceiverPtrCount(&session->remoteSourceIds, &source->id) != 0) {
      SourcesLogClash("remote", source);
      QelMediaConnectionDestruct(&connection);
      return nullptr;
    }
  }
  const QelClientReceiverSession host = QelClientMediaSessionReceiverHost(session);
  QelClientReceiver* receiver = QelClientReceiverCreate(source, &host, &connection, userData, session->allocator);
  QelMediaConnectionDestruct(&connection);
  if (receiver == nullptr) return nullptr;
  qel::MutexLock lock(&session->remoteSourcesLock);
  const QelPair_QelString__QelClientReceiverPtr byId = {receiver->sourceDescription.id, receiver};
  if (!QelUnordered_QelString__QelClientReceiverPtrInsert(&session->remoteSourceIds, &byId).second) {
    QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Error, "Failed while inserting data to source id map with source id %s.",
                         SourcesId(source));
    QelClientReceiverRelease(receiver);
    return nullptr;
  }
  QelClientReceiverAcquire(receiver);
  QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Info, "Remote source id %s registered.", SourcesId(source));
  const QelPair_QelUint__QelClientReceiverPtr byPrimary = {primary, receiver};
  bool inserted = QelUnordered_QelUint__QelClientReceiverPtrInsert(&session->remoteSsrcs, &byPrimary).second;
  if (inserted) {
    QelClientReceiverAcquire(receiver);
    QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Info, "Remote primary ssrc %u registered.", primary);
  } else {
    QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Error, "Failed while inserting data to the ssrc map %u.", primary);
  }
  if (inserted && hasSecondary) {
    const QelPair_QelUint__QelClientReceiverPtr bySecondary = {secondary, receiver};
    inserted = QelUnordered_QelUint__QelClientReceiverPtrInsert(&session->remoteSsrcs, &bySecondary).second;
    if (inserted) {
      QelClientReceiverAcquire(receiver);
      QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Info, "Remote secondary ssrc %u registered.", secondary);
    } else {
      QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Error, "Failed while inserting data to the ssrc map %u (secondary).",
                           secondary);
      if (QelUnordered_QelUint__QelClientReceiverPtrEraseKey(&session->remoteSsrcs, &primary) != 0) {
        QelClientReceiverRelease(receiver);
      }
    }
  }
  if (!inserted) {
    QelUnordered_QelString__QelClientReceiverPtrEraseKey(&session->remoteSourceIds, &source->id);
    QelClientReceiverRelease(receiver);
    QelClientReceiverRelease(receiver);
    return nullptr;
  }
  return receiver;
}

void QelClientMediaSessionUnregisterRemoteSource(QelClientMediaSession* session, const QelString* sourceId) {
  QelClientReceiver* receiver;
  {
    qel::MutexLock lock(&session->remoteSourcesLock);
    auto* node = QelUnordered_QelString__QelClientReceiverPtrFind(&session->remoteSourceIds, sourceId);
    if (node == QelUnordered_QelString__QelClientReceiverPtrEnd(&session->remoteSourceIds)) {
      QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Warning, "Cannot unregister remote source %s. Not found.",
                           QelStringCStr(sourceId));
      return;
    }
    receiver = node->element.second;
    QelUnordered_QelString__QelClientReceiverPtrErase(&session->remoteSourceIds, node);
    QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Info, "Remote source %s unregistered.", QelStringCStr(sourceId));
    qel::client::MediaSessionForgetCachedDecoder(session, receiver);
    const QelUint primary = SourcesPrimary(&receiver->sourceDescription);
    if (QelUnordered_QelUint__QelClientReceiverPtrEraseKey(&session->remoteSsrcs, &primary) != 0) {
      QelClientReceiverRelease(receiver);
    } else {
      QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Warning, "Cannot unregister remote ssrc %u. Not found.", primary);
    }
    if (SourcesHasSecondary(&receiver->sourceDescription)) {
      const QelUint secondary = SourcesSecondary(&receiver->sourceDescription);
      if (QelUnordered_QelUint__QelClientReceiverPtrEraseKey(&session->remoteSsrcs, &secondary) != 0) {
        QelClientReceiverRelease(receiver);
        QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Info, "Remote secondary source %u unregistered.", secondary);
      }
    }
    QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Info, "Remote ssrc %u unregistered.", primary);
  }
  QelClientReceiverRelease(receiver);
}

void QelClientMediaSessionUnregisterAllRemoteSources(QelClientMediaSession* session) {
  std::vector<QelClientReceiver*> receivers;
  {
    qel::MutexLock lock(&session->remoteSourcesLock);
    for (auto* node = QelUnordered_QelUint__QelClientReceiverPtrBegin(&session->remoteSsrcs);
         node != QelUnordered_QelUint__QelClientReceiverPtrEnd(&session->remoteSsrcs);
         node = QelUnordered_QelUint__QelClientReceiverPtrNext(node)) {
      QelClientReceiverRelease(node->element.second);  // the receiver stays held by its id entry
    }
    QelUnordered_QelUint__QelClientReceiverPtrClear(&session->remoteSsrcs);
    for (auto* node = QelUnordered_QelString__QelClientReceiverPtrBegin(&session->remoteSourceIds);
         node != QelUnordered_QelString__QelClientReceiverPtrEnd(&session->remoteSourceIds);
         node = QelUnordered_QelString__QelClientReceiverPtrNext(node)) {
      receivers.push_back(node->element.second);
    }
    QelUnordered_QelString__QelClientReceiverPtrClear(&session->remoteSourceIds);
    QelList_QelClientMediaSessionCachedDecoderClear(&session->decoderCache);
    session->cachedDecoderCount = 0;
  }
  for (QelClientReceiver* receiver : receivers) {
    QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Info, "Remote source %s unregistered.", SourcesId(&receiver->sourceDescription));
    QelClientReceiverRelease(receiver);
  }
}

QelBool QelClientMediaSessionSelectCodec(QelClientMediaSession* session, const QelString* sourceId,
                                         const QelMediaCodec* codec, QelUint payloadType) {
  QelClientSender* sender = qel::client::MediaSessionFindSender(session, sourceId);
  if (sender == nullptr) return false;
  const QelBool selected = QelClientSenderSelectCodec(sender, codec, payloadType);
  QelClientSenderRelease(sender);
  return selected;
}

void QelClientMediaSessionStopEncoder(QelClientMediaSession* session, const QelString* sourceId) {
  QelClientSender* sender = qel::client::MediaSessionFindSender(session, sourceId);
  if (sender == nullptr) return;
  QelClientSenderStopEncoder(sender);
  QelClientSenderRelease(sender);
}

void QelClientMediaSessionSetMaxEncodeBitRateSource(QelClientMediaSession* session, const QelString* sourceId,
                                                    QelUint bps) {
  QelClientSender* sender = qel::client::MediaSessionFindSender(session, sourceId);
  if (sender == nullptr) return;
  {
    qel::MutexLock lock(&sender->lock);
    sender->maxBitRateOverride = bps == 0xFFFFFFFFu ? -1 : static_cast<QelInt>(bps);
  }
  QEL_CLIENT_LOG(QEL_CLIENTLOG_BitRate, QEL_LOGLEVEL_Debug, "Max encode bitrate set to %u kbps on source %s [%s]",
                 bps / 1000, QelStringCStr(sourceId), QelStringCStr(&sender->sourceDescription.name));
  QelClientSenderRelease(sender);
}

QelUint QelClientMediaSessionGetMaxEncodeBitRateSource(QelClientMediaSession* session, const QelString* sourceId) {
  QelClientSender* sender = qel::client::MediaSessionFindSender(session, sourceId);
  if (sender == nullptr) return 0xFFFFFFFFu;
  const QelUint bps = qel::client::MediaSessionPreferredBitRate(sender);
  QelClientSenderRelease(sender);
  return bps;
}

QelUint QelClientMediaSessionGetAllocatedBitRate(QelClientMediaSession* session, const QelString* sourceId) {
  QelClientSender* sender = qel::client::MediaSessionFindSender(session, sourceId);
  if (sender == nullptr) return 0;
  QelUint bps;
  {
    qel::MutexLock lock(&sender->lock);
    bps = sender->allocatedBitRate;
  }
  QelClientSenderRelease(sender);
  return bps;
}

QelSourceType QelClientMediaSessionGetSourceType(QelClientMediaSession* session, const QelString* sourceId) {
  QelClientSender* sender = qel::client::MediaSessionFindSender(session, sourceId);
  if (sender == nullptr) return static_cast<QelSourceType>(6);
  const QelSourceType type = sender->sourceDescription.type;
  QelClientSenderRelease(sender);
  return type;
}

QelUint QelClientMediaSessionGetPrimarySsrc(QelClientMediaSession* session, const QelString* sourceId) {
  QelClientSender* sender = qel::client::MediaSessionFindSender(session, sourceId);
  if (sender == nullptr) return 0;
  const QelUint ssrc = qel::client::SenderPrimarySsrc(sender);
  QelClientSenderRelease(sender);
  return ssrc;
}

QelCodecPlugInInstance* QelClientMediaSessionGetEncoder(QelClientMediaSession* session, const QelString* sourceId) {
  QelClientSender* sender = qel::client::MediaSessionFindSender(session, sourceId);
  if (sender == nullptr) return nullptr;
  QelCodecPlugInInstance* encoder = QelClientSenderAcquireEncoder(sender);
  QelClientSenderRelease(sender);
  return encoder;
}

void QelClientMediaSessionReleaseEncoder(QelCodecPlugInInstance* encoder) { QelClientSenderReleaseEncoder(encoder); }

QelUint QelClientMediaSessionGetNominalBitRate(QelClientMediaSession* session, const QelString* sourceId) {
  QelClientSender* sender = qel::client::MediaSessionFindSender(session, sourceId);
  if (sender == nullptr) return 0;
  const QelUint bps = qel::client::MediaSessionWithEncoder(sender, 0u, [](QelCodecPlugInInstance* encoder) {
    return encoder->functions.encoder->getNominalBitRate(encoder);
  });
  QelClientSenderRelease(sender);
  return bps;
}

QelUint QelClientMediaSessionGetCurrentBitRate(QelClientMediaSession* session, const QelString* sourceId) {
  QelClientSender* sender = qel::client::MediaSessionFindSender(session, sourceId);
  if (sender == nullptr) return 0;
  const QelUint bps = qel::client::MediaSessionWithEncoder(sender, 0u, [](QelCodecPlugInInstance* encoder) {
    return encoder->functions.encoder->getCurrentBitRate(encoder);
  });
  QelClientSenderRelease(sender);
  return bps;
}

QelBool QelClientMediaSessionIsSending(QelClientMediaSession* session, const QelString* sourceId) {
  QelClientSender* sender = qel::client::MediaSessionFindSender(session, sourceId);
  if (sender == nullptr) return false;
  const QelBool sending = QelClientSenderIsSending(sender);
  QelClientSenderRelease(sender);
  return sending;
}

void QelClientMediaSessionSetSourceCname(QelClientMediaSession* session, const QelString* sourceId, const char* text) {
  QelClientSender* sender = qel::client::MediaSessionFindSender(session, sourceId);
  if (sender == nullptr) return;
  QelMediaConnection connection;
  SourcesConnectionOf(sender, &connection);
  if (connection.impl != nullptr) {
    QelRtcpSessionSetLocalMemberSdesItem(&connection.impl->rtpSession.rtcp, qel::client::SenderPrimarySsrc(sender),
                                         QEL_RTCPSDESITEMTYPE_Cname, text);
  }
  QelMediaConnectionDestruct(&connection);
  QelClientSenderRelease(sender);
}

void QelClientMediaSessionClearDecoder(QelClientMediaSession* session, const QelString* sourceId) {
  QelClientReceiver* receiver = qel::client::MediaSessionFindReceiver(session, sourceId);
  if (receiver == nullptr) return;
  QelClientReceiverClearDecoder(receiver);
  QelClientReceiverRelease(receiver);
}

QelBool QelClientMediaSessionProcessSenderReport(QelClientMediaSession* session, const QelString* sourceId,
                                                 const QelRtcpSr* report) {
  QelClientReceiver* receiver = qel::client::MediaSessionFindReceiver(session, sourceId);
  if (receiver == nullptr) return false;
  QelClientReceiverProcessSenderReport(receiver, report);
  QelClientReceiverRelease(receiver);
  return true;
}

void QelClientMediaSessionSetResourceManagerSettings(QelClientMediaSession* session, const QelString* sourceId,
                                                     const void* settings,
                                                     QelEncoderPlugInResourceManagerCallback callback,
                                                     void* resourceManager, QelUint value1, QelUint value2) {
  QelClientSender* sender = qel::client::MediaSessionFindSender(session, sourceId);
  if (sender == nullptr) return;
  qel::client::MediaSessionWithEncoder(sender, 0, [&](QelCodecPlugInInstance* encoder) {
    encoder->functions.encoder->setResourceManagerSettings(encoder, settings, callback, resourceManager, value1,
                                                           value2);
    return 0;
  });
  QelClientSenderRelease(sender);
}

QelBool QelClientMediaSessionGetOperatingPoint(QelClientMediaSession* session, const QelString* sourceId,
                                               const void* configuration, QelUint values[4]) {
  const std::vector<QelClientSender*> senders = qel::client::MediaSessionSenders(session);
  bool found = false;
  for (QelClientSender* sender : senders) {
    if (found || !QelStringEqual(&sender->sourceDescription.id, sourceId) || !QelClientSenderHasSent(sender)) continue;
    found = qel::client::MediaSessionWithEncoder(sender, false, [&](QelCodecPlugInInstance* encoder) {
      encoder->functions.encoder->getOperatingPoint(encoder, configuration, values);
      return true;
    });
  }
  qel::client::MediaSessionReleaseSenders(senders);
  return found;
}

QelBool QelClientMediaSessionGetRemoteSourceCodec(QelClientMediaSession* session, const QelString* sourceId,
                                                  QelMediaCodec* codec) {
  QelClientReceiver* receiver = qel::client::MediaSessionFindReceiver(session, sourceId);
  if (receiver == nullptr) return false;
  bool copied = false;
  {
    qel::MutexLock lock(&receiver->lock);
    copied = receiver->decoder != nullptr && QelMediaCodecConstructCopy(codec, &receiver->decoder->codec) != nullptr;
  }
  QelClientReceiverRelease(receiver);
  return copied;
}

QelClientReceiver* QelClientMediaSessionFindReceiver(QelClientMediaSession* session, const QelString* sourceId) {
  return qel::client::MediaSessionFindReceiver(session, sourceId);
}

QelBool QelClientMediaSessionGetRemoteSourceStatistics(QelClientMediaSession* session, const QelString* sourceId,
                                                       QelClientReceiverStatistics* statistics) {
  QelClientReceiver* receiver = qel::client::MediaSessionFindReceiver(session, sourceId);
  if (receiver == nullptr) return false;
  QelClientReceiverGetStatistics(receiver, statistics);
  QelClientReceiverRelease(receiver);
  return true;
}

QelBool QelClientMediaSessionSetSourceSelected(QelClientMediaSession* session, const QelString* sourceId,
                                               QelBool selected) {
  QelClientReceiver* receiver = qel::client::MediaSessionFindReceiver(session, sourceId);
  if (receiver == nullptr) return false;
  const QelBool done = QelClientReceiverSetSelected(receiver, selected);
  QelClientReceiverRelease(receiver);
  return done;
}

QelBool QelClientMediaSessionIsSourceSelectionSupported(QelClientMediaSession* session) {
  QelString show;
  QelStringConstructCStr(&show, "show", session->allocator);
  QelBool supported = false;
  qel::MutexLock lock(&session->connectionsLock);
  for (QelMediaConnectionEntry* entry = session->connections.begin; entry != session->connections.end && !supported;
       ++entry) {
    QelMediaConnectionImpl* impl = entry->connection.impl;
    qel::MutexLock connectionLock(&impl->lock);
    supported = impl->remoteDescription != nullptr &&
                QelMediaDescriptionFindFeedback(impl->remoteDescription, &show) != nullptr;
  }
  if (supported) QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Debug, "Peer supports Feedback Message SHOW");
  QelStringDestruct(&show);
  return supported;
}

QelUint QelClientMediaSessionGetEnabledSenderCount(QelClientMediaSession* session, QelUint category) {
  QelUint count = 0;
  qel::MutexLock lock(&session->localSourcesLock);
  for (auto* node = QelUnordered_QelString__QelClientSenderPtrBegin(&session->localSourceIds);
       node != QelUnordered_QelString__QelClientSenderPtrEnd(&session->localSourceIds);
       node = QelUnordered_QelString__QelClientSenderPtrNext(node)) {
    QelClientSender* sender = node->element.second;
    qel::MutexLock senderLock(&sender->lock);
    if (QelClientSenderBandwidthCategory(sender) == category && sender->enabled) ++count;
  }
  return count;
}

QelUint QelClientMediaSessionGetMaxEncodeBitRate(QelClientMediaSession* session, QelUint category) {
  const std::vector<QelClientSender*> senders = qel::client::MediaSessionSenders(session);
  QelUint sum = 0;
  for (QelClientSender* sender : senders) {
    bool counted;
    {
      qel::MutexLock lock(&sender->lock);
      counted = QelClientSenderBandwidthCategory(sender) == category && sender->enabled;
    }
    if (counted) sum += qel::client::MediaSessionPreferredBitRate(sender);
  }
  qel::client::MediaSessionReleaseSenders(senders);
  return sum;
}

void QelClientMediaSessionGetBitRateRange(QelClientMediaSession* session, QelUint category, QelUint* minimum,
                                          QelUint* maximum) {
  const std::vector<QelClientSender*> senders = qel::client::MediaSessionSenders(session);
  *minimum = *maximum = 0;
  for (QelClientSender* sender : senders) {
    if (QelClientSenderBandwidthCategory(sender) != category) continue;
    QelUint low = 0;
    QelUint high = 0;
    qel::client::MediaSessionBitRateRange(sender, &low, &high);
    *minimum += low;
    *maximum += high;
  }
  qel::client::MediaSessionReleaseSenders(senders);
}

QelUint QelClientMediaSessionGetNominalBitRateOfType(QelClientMediaSession* session, QelSourceType type) {
  const std::vector<QelClientSender*> senders = qel::client::MediaSessionSenders(session);
  QelUint sum = 0;
  for (QelClientSender* sender : senders) {
    if (sender->sourceDescription.type != type || !QelClientSenderHasSent(sender)) continue;
    sum += qel::client::MediaSessionWithEncoder(sender, 0u, [](QelCodecPlugInInstance* encoder) {
      return encoder->functions.encoder->getNominalBitRate(encoder);
    });
  }
  qel::client::MediaSessionReleaseSenders(senders);
  return sum;
}

QelInt QelClientMediaSessionGetPreferredBitRateOfType(QelClientMediaSession* session, QelSourceType type) {
  const std::vector<QelClientSender*> senders = qel::client::MediaSessionSenders(session);
  QelInt sum = 0;
  for (QelClientSender* sender : senders) {
    if (sender->sourceDescription.type != type || !QelClientSenderHasSent(sender)) continue;
    sum += qel::client::MediaSessionWithEncoder(sender, -1, [](QelCodecPlugInInstance* encoder) {
      return static_cast<QelInt>(encoder->functions.encoder->getPreferredBitRate(encoder));
    });
  }
  qel::client::MediaSessionReleaseSenders(senders);
  return sum;
}

QelUint QelClientMediaSessionGetEncodePixelRateFactor(QelClientMediaSession* session) {
  const std::vector<QelClientSender*> senders = qel::client::MediaSessionSenders(session);
  QelUint sum = 0;
  QelUint count = 0;
  for (QelClientSender* sender : senders) {
    const QelSourceType type = sender->sourceDescription.type;
    if (type != QEL_SOURCETYPE_InteractiveVideo && type != QEL_SOURCETYPE_NoninteractiveVideo) continue;
    const QelUint factor = qel::client::MediaSessionWithEncoder(sender, 0u, [](QelCodecPlugInInstance* encoder) {
      return encoder->functions.encoder->getPixelRateFactor(encoder);
    });
    if (factor == 0) continue;
    sum += factor;
    ++count;
  }
  qel::client::MediaSessionReleaseSenders(senders);
  return count == 0 ? 0 : sum / count;
}

QelUint QelClientMediaSessionGetDecodePixelRateFactor(QelClientMediaSession* session) {
  std::vector<QelClientReceiver*> receivers;
  {
    qel::MutexLock lock(&session->remoteSourcesLock);
    for (auto* node = QelUnordered_QelString__QelClientReceiverPtrBegin(&session->remoteSourceIds);
         node != QelUnordered_QelString__QelClientReceiverPtrEnd(&session->remoteSourceIds);
         node = QelUnordered_QelString__QelClientReceiverPtrNext(node)) {
      const QelSourceType type = node->element.second->sourceDescription.type;
      if (type != QEL_SOURCETYPE_InteractiveVideo && type != QEL_SOURCETYPE_NoninteractiveVideo) continue;
      QelClientReceiverAcquire(node->element.second);
      receivers.push_back(node->element.second);
    }
  }
  QelUint sum = 0;
  QelUint count = 0;
  for (QelClientReceiver* receiver : receivers) {
    const QelUint factor = QelClientReceiverGetDecoderPixelRateFactor(receiver);
    if (factor != 0) {
      sum += factor;
      ++count;
    }
    QelClientReceiverRelease(receiver);
  }
  return count == 0 ? 0 : sum / count;
}

QelUint QelClientMediaSessionGetMaxQuality(QelClientMediaSession* session, QelSourceType type) {
  const std::vector<QelClientSender*> senders = qel::client::MediaSessionSenders(session);
  QelUint best = 0;
  for (QelClientSender* sender : senders) {
    if (sender->sourceDescription.type != type) continue;
    const QelUint quality = qel::client::MediaSessionWithEncoder(sender, 0u, [](QelCodecPlugInInstance* encoder) {
      return encoder->functions.encoder->getCurrentQuality(encoder);
    });
    if (quality > best) best = quality;
  }
  qel::client::MediaSessionReleaseSenders(senders);
  return best;
}
