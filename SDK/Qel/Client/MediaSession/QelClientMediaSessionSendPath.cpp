#include "MediaSession/QelClientMediaSessionSendPath.h"

#include "MediaSession/Private/QelClientMediaSessionInternal.h"
#include "MediaSession/Private/QelClientSenderInternal.h"
#include "Os/QelLog.h"
#include "Os/QelPoolAllocator.h"
#include "Os/QelTimeInline.h"

namespace {

constexpr QelUint kSendPathNetworkHeaderBytes = 28;
constexpr QelUint kSendPathNoLimit = 0xFFFFFFFFu;
// Blocks per page of the send pools: a page of packets covers a few frames
// of a camera, a page of nodes a few more (a media packet carries one).
constexpr QelSizeT kSendPathPacketsPerPage = 64;
constexpr QelSizeT kSendPathNodesPerPage = 128;

// Per category: queue size, the eight delay levels (ms; the last is the
// base), whether expendable packets are refused when fed, the frames the
// delay drop needs queued, the thinning delay, and queue statistics.
const QelRateShaperConfig kSendPathShaperConfigs[QEL_BANDWIDTHMANAGER_CATEGORIES] = {
    {0, {0, 0, 0, 0, 0, 0, 0, 0}, false, 0, 0, false},
    {2000, {kSendPathNoLimit, kSendPathNoLimit, 200, 150, 120, 100, 80, 60}, false, 2, 2000, true},
    {4000, {kSendPathNoLimit, kSendPathNoLimit, 2500, 2000, 1800, 1600, 1200, 800}, true, 2, 10000, true},
};

// The packet travels on the sender's secondary SSRC as ULP FEC.
bool SendPathIsFec(QelClientSender* sender, const QelMediaConnectionPacket* packet) {
  return packet->option2 != 0 && QelClientSenderIsSecondarySsrc(sender, packet->header.ssrc);
}

void SendPathCountSent(QelClientMediaSession* session, QelUint category, QelUint bytes, bool retransmission,
                       QelTime now) {
  QelBandwidthManager* manager = &session->bandwidthManager;
  const QelUint bits = bytes * 8;
  QelBandwidthManagerUpdateRate(
      manager, category, retransmission ? QEL_CLIENTMEDIASESSIONRATE_Retransmitted : QEL_CLIENTMEDIASESSIONRATE_Sent,
      bits, now);
  if (retransmission) QelBandwidthManagerUpdateRate(manager, category, QEL_CLIENTMEDIASESSIONRATE_Sent, bits, now);
  QelBandwidthManagerUpdateRate(manager, QEL_CLIENTMEDIASESSION_ALL_CATEGORIES, QEL_CLIENTMEDIASESSIONRATE_Sent, bits,
                                now);
}

void SendPathAddBytes(QelClientSender* sender, QelUint bytes) {
  qel::MutexLock lock(&sender->lock);
  sender->statistics.bytesSent += bytes;
}

// A queued packet left the shaper one way or the other (local sources lock
// and sender lock held): one intra slice fewer waits, and the cached copy is
// no longer queued.
void SendPathLeftQueueLocked(QelClientSender* sender, const QelMediaConnectionPacket* packet, bool isFec) {
  if (packet->option1 != 0 && sender->intraSlicesQueued > 0) --sender->intraSlicesQueued;
  if (!isFec) {
    QelRtpPacketCacheSetQueued(&sender->retransmissionCache, static_cast<QelUint16>(packet->optionValue), false);
  }
}

void SendPathLeftQueue(QelClientSender* sender, const QelMediaConnectionPacket* packet, bool isFec) {
  qel::MutexLock lock(&sender->lock);
  SendPathLeftQueueLocked(sender, packet, isFec);
}

void SendPathFreePacket(QelMediaConnectionPacket* packet) {
  QelAllocator* allocator = packet->allocator;
  QelMediaConnectionPacketDestruct(packet);
  QelAllocatorDeallocate(allocator, packet, sizeof(QelMediaConnectionPacket));
}

bool SendPathSend(QelClientMediaSession* session, QelClientSender* sender, QelMediaConnection* connection,
                  QelMediaConnectionPacket* packet, QelUint kind, bool isFec, QelTime now) {
  if (packet->option1 != 0) {
    qel::MutexLock lock(&sender->lock);
    sender->lastIntraSendTime = now;
  }
  // Retransmissions travel in the high queue; their capture time says
  // nothing, since a sender without a capture clock gives none for any packet.
  if (kind == QEL_RATESHAPERQUEUE_High) {
    QelClientSenderMarkRetransmitted(sender, static_cast<QelUint16>(packet->optionValue), now);
  }
  const QelSizeT sent = QelMediaConnectionSendRtp(
      connection, &packet->header, packet->hasExtension ? &packet->extension : nullptr, &packet->payload, packet->time,
      packet->kind, &session->aba, packet->hasFecPackets ? &packet->fecPackets : nullptr);
  if (sent == 0) {
    QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Error, "Failed to send shaped RTP packet");
    return false;
  }
  const QelUint category = QelClientSenderBandwidthCategory(sender);
  SendPathCountSent(session, category, static_cast<QelUint>(sent), kind == QEL_RATESHAPERQUEUE_High, now);
  if (isFec) {
    QelBandwidthManagerUpdateRate(&session->bandwidthManager, category, QEL_CLIENTMEDIASESSIONRATE_Fec,
                                  static_cast<QelUint>(sent) * 8, now);
  }
  SendPathAddBytes(sender, static_cast<QelUint>(sent) - kSendPathNetworkHeaderBytes);
  return true;
}

const char* SendPathTruth(bool value) { return value ? "TRUE" : "FALSE"; }

}  // namespace

namespace qel::client {

void MediaSessionFillShaperConfigs(QelRateShaperConfig configs[QEL_BANDWIDTHMANAGER_CATEGORIES]) {
  for (QelUint i = 0; i < QEL_BANDWIDTHMANAGER_CATEGORIES; ++i) configs[i] = kSendPathShaperConfigs[i];
}

bool MediaSessionConstructSendPools(QelClientMediaSession* session, QelAllocator* allocator) {
  if (QelPoolAllocatorConstruct(&session->queuedPackets, allocator, allocator, sizeof(QelMediaConnectionPacket),
                                kSendPathPacketsPerPage) == nullptr) {
    return false;
  }
  if (QelPoolAllocatorConstruct(&session->fecListNodes, allocator, allocator,
                                sizeof(QelListNode_QelSharedPtr_QelUlpFecPacket), kSendPathNodesPerPage) == nullptr) {
    QelPoolAllocatorDestruct(&session->queuedPackets);
    return false;
  }
  return true;
}

void MediaSessionDestructSendPools(QelClientMediaSession* session) {
  QelPoolAllocatorDestruct(&session->fecListNodes);
  QelPoolAllocatorDestruct(&session->queuedPackets);
}

QelBool MediaSessionSendShapedPacket(void* context, void* packet, QelUint queue, QelUint) {
  return QelClientMediaSessionSendShaped(static_cast<QelClientMediaSession*>(context),
                                         static_cast<QelMediaConnectionPacket*>(packet), queue);
}

void MediaSessionDropShapedPacket(void* context, void* packet) {
  QelClientMediaSessionDropShaped(static_cast<QelClientMediaSession*>(context),
                                  static_cast<QelMediaConnectionPacket*>(packet));
}

void MediaSessionOnShaperThreshold(void* context, QelUint, QelUint shaperType, QelBool crossed) {
  QelClientMediaSessionOnShaperThreshold(static_cast<QelClientMediaSession*>(context), shaperType, crossed);
}

}  // namespace qel::client

QelUint QelClientMediaSessionSendRtp(QelClientMediaSession* session, QelClientSender* sender,
                                     const QelClientSenderPacket* packet) {
  const QelUint size = packet->payload->length + static_cast<QelUint>(QelRtpPacketGetHeaderSize(packet->header)) +
                       kSendPathNetworkHeaderBytes;
  const QelUint category = QelClientSenderBandwidthCategory(sender);
  const QelTime now = QelTimeGetCurrentMonotonicTime();
  if (!packet->isRetransmission) {
    QelBandwidthManagerUpdateRate(&session->bandwidthManager, category, QEL_CLIENTMEDIASESSIONRATE_EncoderOutput,
                                  size * 8, now);
  }
  QelMediaConnection connection;
  {
    qel::MutexLock lock(&sender->lock);
    QelMediaConnectionConstructCopy(&connection, &sender->connection);
  }
  if (connection.impl == nullptr) {
    QelMediaConnectionDestruct(&connection);
    return 0;
  }
  if (sender->sourceDescription.type == QEL_SOURCETYPE_InteractiveAudio) {
    const QelSizeT sent = QelMediaConnectionSendRtp(
        &connection, packet->header, packet->extension, packet->payload, packet->captureTime,
        static_cast<QelInt>(packet->importance > 2 ? 2 : packet->importance), &session->aba, packet->fecPackets);
    QelMediaConnectionDestruct(&connection);
    if (sent == 0) return 0;
    SendPathAddBytes(sender, static_cast<QelUint>(sent) - kSendPathNetworkHeaderBytes);
    SendPathCountSent(session, category, static_cast<QelUint>(sent), packet->isRetransmission, now);
    return static_cast<QelUint>(sent);
  }

  auto* queued = static_cast<QelMediaConnectionPacket*>(
      QelAllocatorAllocate(&session->queuedPackets, sizeof(QelMediaConnectionPacket)));
  const bool protection = packet->fecPackets != nullptr;
  const bool taking = protection && packet->ownedFecPackets == packet->fecPackets;
  const bool built =
      queued != nullptr && QelMediaConnectionPacketConstruct(
                               queued, connection.impl, packet->header, packet->extension, packet->payload, nullptr,
                               nullptr, taking ? nullptr : packet->fecPackets, qel::client::SenderPrimarySsrc(sender),
                               packet->isRetransmission ? QEL_TIME_INFINITE : packet->captureTime,
                               static_cast<QelInt>(packet->importance > 2 ? 2 : packet->importance), packet->isIntra,
                               protection, packet->cacheSequence, &session->queuedPackets) != nullptr;
  QelMediaConnectionDestruct(&connection);
  if (!built) {
    if (queued != nullptr) QelAllocatorDeallocate(&session->queuedPackets, queued, sizeof(QelMediaConnectionPacket));
    return 0;
  }
  if (taking) {
    // Taken rather than copied: a copy costs a node a packet.
    QelList_QelSharedPtr_QelUlpFecPacketConstruct(&queued->fecPackets, &session->fecListNodes);
    QelList_QelSharedPtr_QelUlpFecPacketSwap(&queued->fecPackets, packet->ownedFecPackets);
    queued->hasFecPackets = true;
  }
  const bool onSecondary = QelClientSenderIsSecondarySsrc(sender, packet->header->ssrc);
  {
    qel::MutexLock lock(&session->localSourcesLock);
    const QelBool taken = QelBandwidthManagerFeed(
        &session->bandwidthManager, category, queued, size, packet->header->timestamp, packet->header->sequenceNumber,
        packet->isRetransmission ? QEL_RATESHAPERQUEUE_High : QEL_RATESHAPERQUEUE_Normal, packet->shaperLevel,
        packet->header->ssrc);
    if (taken) {
      qel::MutexLock senderLock(&sender->lock);
      if (packet->isIntra) ++sender->intraSlicesQueued;
      if (!(protection && onSecondary)) {
        QelRtpPacketCacheSetQueued(&sender->retransmissionCache, packet->cacheSequence, true);
      }
      return size;
    }
  }
  // Refused (stopped, full, or above the drop level): the shaper leaves the
  // packet with us.
  SendPathFreePacket(queued);
  return size;
}

QelBool QelClientMediaSessionSendShaped(QelClientMediaSession* session, QelMediaConnectionPacket* packet,
                                        QelUint kind) {
  QelClientSender* sender = qel::client::MediaSessionFindSenderBySsrc(session, packet->ssrc);
  if (sender == nullptr) {
    QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Info, "Failed to find client sender when sending queued RTP packet (ssrc: %d)",
                         static_cast<QelInt>(packet->ssrc));
    SendPathFreePacket(packet);
    return false;
  }
  const bool isFec = SendPathIsFec(sender, packet);
  const bool isIntra = packet->option1 != 0;
  // One section per packet for what the sender holds: the connection to
  // send on, and the packet's leaving the queue.
  QelMediaConnection connection;
  {
    qel::MutexLock sources(&session->localSourcesLock);
    qel::MutexLock lock(&sender->lock);
    QelMediaConnectionConstructCopy(&connection, &sender->connection);
    SendPathLeftQueueLocked(sender, packet, isFec);
  }
  const bool maySend = QelMediaConnectionIsEnabled(&connection);
  if (maySend) {
    QEL_CLIENT_LOG(QEL_CLIENTLOG_Client, QEL_LOGLEVEL_Sent,
                   "Shaper sending RTP packet seq %u (realseq %u) ssrc %u: isIntra=%s; isFec=%s",
                   packet->header.sequenceNumber, packet->optionValue, packet->header.ssrc, SendPathTruth(isIntra),
                   SendPathTruth(isFec));
  } else {
    QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Debug,
                         "Connection not enabled: not sending RTP packet seq %u (realseq %u) ssrc %u: isIntra=%s; "
                         "isFec=%s",
                         packet->header.sequenceNumber, packet->optionValue, packet->header.ssrc,
                         SendPathTruth(isIntra), SendPathTruth(isFec));
  }
  const bool sent =
      maySend && SendPathSend(session, sender, &connection, packet, kind, isFec, QelTimeGetCurrentMonotonicTime());
  QelMediaConnectionDestruct(&connection);
  SendPathFreePacket(packet);
  QelClientSenderRelease(sender);
  return sent;
}

void QelClientMediaSessionDropShaped(QelClientMediaSession* session, QelMediaConnectionPacket* packet) {
  if (!session->destroying) {
    QelClientSender* sender = qel::client::MediaSessionFindSenderBySsrc(session, packet->ssrc);
    if (sender != nullptr) {
      const bool isFec = SendPathIsFec(sender, packet);
      QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Debug,
                           "Shaper dropped RTP packet seq %u (realseq %u) ssrc %u: isIntra=%s; isFec=%s",
                           packet->header.sequenceNumber, packet->optionValue, packet->header.ssrc,
                           SendPathTruth(packet->option1 != 0), SendPathTruth(isFec));
      {
        qel::MutexLock lock(&session->localSourcesLock);
        SendPathLeftQueue(sender, packet, isFec);
      }
      QelClientSenderRelease(sender);
    } else {
      QEL_MEDIASESSION_LOG(QEL_LOGLEVEL_Debug,
                           "Shaper dropped RTP packet seq %u (realseq %u) ssrc %u: send stream not found",
                           packet->header.sequenceNumber, packet->optionValue, packet->header.ssrc);
    }
  }
  SendPathFreePacket(packet);
}

void QelClientMediaSessionOnShaperThreshold(QelClientMediaSession* session, QelUint category, QelUint value) {
  const QelSourceType type = category == 0   ? QEL_SOURCETYPE_InteractiveAudio
                             : category == 1 ? QEL_SOURCETYPE_InteractiveVideo
                             : category == 2 ? QEL_SOURCETYPE_NoninteractiveVideo
                                             : static_cast<QelSourceType>(6);
  qel::MutexLock lock(&session->localSourcesLock);
  for (auto* node = QelUnordered_QelString__QelClientSenderPtrBegin(&session->localSourceIds);
       node != QelUnordered_QelString__QelClientSenderPtrEnd(&session->localSourceIds);
       node = QelUnordered_QelString__QelClientSenderPtrNext(node)) {
    QelClientSender* sender = node->element.second;
    if (sender->sourceDescription.type != type || !QelClientSenderHasSent(sender)) continue;
    QelCodecPlugInInstance* encoder = QelClientSenderAcquireEncoder(sender);
    if (encoder == nullptr) continue;
    encoder->functions.encoder->notifyShaper(encoder, value);
    QelClientSenderReleaseEncoder(encoder);
  }
}
