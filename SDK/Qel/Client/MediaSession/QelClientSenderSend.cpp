// The send half of the client sender: packets from the encoder are stamped,
// given the audio-level element, protected, sent and cached.
#include "MediaSession/Private/QelClientSenderInternal.h"
#include "MediaSession/QelClientModule.h"
#include "Os/QelDataBufferViews.h"
#include "Os/QelLog.h"
#include "Os/QelTimeInline.h"
#include "Rtp/QelRtpExtensionHeader.h"

namespace {

constexpr QelUint kSenderSendCacheTag = QelMediaPayloadTag("#PKT");
constexpr QelUint kSenderSendExtensionTag = QelMediaPayloadTag("#RXH");
constexpr QelUint16 kSenderSendRtpProfile = 0xBEDE;

// The send-time reservation: the bandwidth adjuster's estimate is raised to
// cover this encoder's nominal rate beside the other active senders.
void SenderSendReserve(QelClientSender* sender, QelBool restart) {
  QelCodecPlugInInstance* encoder;
  {
    qel::MutexLock lock(&sender->lock);
    if (restart) sender->reservationDone = false;
    if (sender->reservationDone) return;
    sender->reservationDone = true;
    encoder = sender->encoder;
    if (encoder != nullptr) QelEncoderPlugInAcquire(encoder);
  }
  const QelUint nominal = encoder != nullptr ? encoder->functions.encoder->getNominalBitRate(encoder) : 0;
  if (encoder != nullptr) QelEncoderPlugInRelease(encoder);
  const QelUint others = sender->session.functions->getActiveNominalBitRate(sender->session.session, sender);
  QelAba* aba = sender->session.aba;
  if (aba == nullptr) return;
  qel::MutexLock lock(&aba->mutex);
  const QelUint estimate = aba->senderRate;
  if (estimate == QEL_ABA_RATE_NOT_SET) {
    if (others == 0) aba->senderRate = nominal;
    return;
  }
  const QelUint wanted = others + nominal;
  aba->senderRate = estimate > wanted ? estimate : wanted;
}

// The cached form of a packet, its payload and, when there is one, its
// extension, written over the sender's staging entries of the last packet.
QelMediaPayload* SenderSendStagePayload(QelClientSender* sender, const qel::client::SenderSendArguments* packet) {
  QelMediaPayload* staged = &sender->cacheStaging;
  if (!QelMediaPayloadSetEntryData(staged, kSenderSendCacheTag, packet->payload)) return nullptr;
  if (packet->extension != nullptr) {
    if (!QelMediaPayloadSetEntryData(staged, kSenderSendExtensionTag, packet->extension)) return nullptr;
  } else {
    QelMediaPayloadRemoveEntry(staged, kSenderSendExtensionTag);
  }
  return staged;
}

// Keeps a primary packet for retransmission; the caller holds the lock.
void SenderSendCache(QelClientSender* sender, const qel::client::SenderSendArguments* packet) {
  QelRtpPacketCache* cache = &sender->retransmissionCache;
  const QelRtpPacket* header = packet->header;
  const QelUint ssrc = header->ssrc;
  const int sequence = header->sequenceNumber;
  const unsigned long timestamp = header->timestamp;
  const char* start = packet->intraStart ? "true" : "false";
  if (packet->cacheForRetransmission) {
    ++sender->statistics.packetsCached;
    const QelMediaPayload* cached = SenderSendStagePayload(sender, packet);
    if (cached == nullptr) {
      QEL_CLIENT_SENDER_LOG(
          QEL_LOGLEVEL_Error,
          "Unable to construct media payload for caching packet %d (ts %lu) in sender cache for ssrc %u", sequence,
          timestamp, ssrc);
      return;
    }
    if (QelRtpPacketCacheAddEntry(cache, header, cached, true, packet->intraStart))
      QEL_CLIENT_SENDER_LOG(QEL_LOGLEVEL_Debug, "Cached packet %d (ts %lu) in sender cache for ssrc %u, start=%s",
                            sequence, timestamp, ssrc, start);
    else
      QEL_CLIENT_SENDER_LOG(QEL_LOGLEVEL_Error,
                            "Error caching packet %d (ts %lu) in sender cache for ssrc %u, start=%s", sequence,
                            timestamp, ssrc, start);
    return;
  }
  if (QelRtpPacketCacheGetSize(cache) == 0) {
    QEL_CLIENT_SENDER_LOG(QEL_LOGLEVEL_Debug,
                          "Not tracking packet %d (ts %lu) in sender cache for ssrc %u: cache not enabled", sequence,
                          timestamp, ssrc);
  } else if (QelRtpPacketCacheGetEntry(cache, header->sequenceNumber) != nullptr) {
    QEL_CLIENT_SENDER_LOG(QEL_LOGLEVEL_Debug,
                          "Not tracking non-cached packet %d (ts %lu): already in in sender cache for ssrc %u",
                          sequence, timestamp, ssrc);
  } else if (QelRtpPacketCacheAddEntry(cache, header, nullptr, false, packet->intraStart)) {
    QEL_CLIENT_SENDER_LOG(QEL_LOGLEVEL_Debug,
                          "Tracked non-cached packet %d (ts %lu) in sender cache for ssrc %u, start=%s", sequence,
                          timestamp, ssrc, start);
  } else {
    QEL_CLIENT_SENDER_LOG(QEL_LOGLEVEL_Error,
                          "Error tracking non-cached packet %d (ts %lu) in sender cache for ssrc %u, start=%s",
                          sequence, timestamp, ssrc, start);
  }
}

}  // namespace

QelUint qel::client::SenderSend(QelClientSender* sender, const SenderSendArguments* packet) {
  const QelTime now = QelTimeGetCurrentMonotonicTime();
  const bool primary = !QelClientSenderIsSecondarySsrc(sender, packet->header->ssrc);
  SenderSendReserve(sender, packet->restart);
  {
    qel::MutexLock lock(&sender->lock);
    if (primary) QelFrameRateTrackerUpdateWithTime(&sender->frameRate, packet->header->timestamp, now);
    QelClientSenderSetHasSent(sender, true);
    sender->statistics.payloadBytesSent += packet->payload->length;
  }
  const QelClientSenderPacket sent = {packet->header,        packet->extension,      packet->payload,
                                      packet->fecPackets,    packet->captureTime,    packet->isRetransmission,
                                      packet->isIntra,       packet->importance,     packet->shaperLevel,
                                      packet->cacheSequence, packet->ownedFecPackets};
  const QelUint bytes = sender->session.functions->sendRtp(sender->session.session, sender, &sent);
  qel::MutexLock lock(&sender->lock);
  QelRateTrackerUpdateAndGetRate(&sender->sendBitRate, bytes * 8, now);
  ++sender->statistics.packetsSent;
  if (packet->intraStart) ++sender->statistics.intraStartPacketsSent;
  if (primary && !packet->isRetransmission) SenderSendCache(sender, packet);
  return bytes;
}

namespace {

// The next header of a stream; false when it cannot be copied.
bool SenderSendNextHeader(QelRtpSenderHeader* stream, QelUint8 payloadType, QelUint timestampIncrement, QelBool marker,
                          QelRtpPacket* header) {
  QelRtpPacket* packet = &stream->packet;
  packet->payloadType = payloadType;
  packet->sequenceNumber = static_cast<QelUint16>(packet->sequenceNumber + 1);
  packet->timestamp += timestampIncrement;
  packet->marker = marker;
  return QelRtpPacketConstructCopy(header, packet) != nullptr;
}

// The audio-level element of an interactive audio packet, when the
// connection negotiated it; false when the element could not be made.
bool SenderSendAudioLevel(QelClientSender* sender, QelDataBuffer* extension, bool* present) {
  *present = false;
  if (sender->sourceDescription.type != QEL_SOURCETYPE_InteractiveAudio) return true;
  const QelUint id = sender->session.functions->getEnergyExtensionId(sender->session.session, &sender->connection);
  if (id < 1 || id > 14) return true;
  QelRtpExtensionEnergy value;
  {
    qel::MutexLock lock(&sender->lock);
    const QelInt level = sender->energy > 0 ? 0 : -sender->energy;
    QelRtpExtensionEnergySetLevel(&value, static_cast<QelUint8>(level > 127 ? 127 : level));
    QelRtpExtensionEnergySetSpeech(&value, sender->speechFlag);
  }
  if (QelDataBufferConstruct(extension, 4, sender->allocator) == nullptr) return false;
  *present = true;
  return QelRtpExtensionEnergyWrite(&value, extension, id) && QelRtpExtensionHeaderPad(extension) != nullptr;
}

QelUint SenderSendFecPackets(QelClientSender* sender, const QelList_QelSharedPtr_QelUlpFecPacket* finished,
                             const QelDataBuffer* extension, const QelEncodedFrameInfo* info) {
  QelUint bytes = 0;
  const bool audio = sender->sourceDescription.type == QEL_SOURCETYPE_InteractiveAudio;
  for (auto* node = QelList_QelSharedPtr_QelUlpFecPacketBeginConst(finished);
       node != QelList_QelSharedPtr_QelUlpFecPacketEndConst(finished);
       node = QelList_QelSharedPtr_QelUlpFecPacketNext(node)) {
    QelRtpPacket header;
    QelDataBuffer payload;
    bool ready;
    {
      qel::MutexLock lock(&sender->lock);
      if (sender->fecCodec == nullptr) return bytes;
      const QelUint clockRate = sender->fecCodec->object != nullptr ? sender->fecCodec->object->clockRate : 0;
      const QelTime now = QelTimeGetCurrentMonotonicTime();
      const QelUint elapsed = static_cast<QelUint>(now) - static_cast<QelUint>(sender->lastFecTime);
      const QelUint increment = sender->lastFecTime == 0 || clockRate == 0
                                    ? 0
                                    : static_cast<QelUint>(static_cast<QelUint64>(elapsed) * clockRate / 1000000000);
      sender->lastFecTime = now;
      const QelUint payloadType =
          sender->session.functions->getPayloadType(sender->session.session, &sender->connection, sender->fecCodec);
      ready =
          SenderSendNextHeader(&sender->secondaryHeader, static_cast<QelUint8>(payloadType), increment, false, &header);
    }
    if (!ready) continue;
    QelDataBufferConstruct(&payload, 0, sender->allocator);
    if (QelUlpFecPacketWritePayload(node->element.object, &payload, sender->allocator)) {
      const qel::client::SenderSendArguments fec = {&header,
                                                    extension,
                                                    &payload,
                                                    audio ? nullptr : finished,
                                                    info->captureTime,
                                                    false,
                                                    false,
                                                    false,
                                                    info->intraStart != 0,
                                                    info->importance,
                                                    info->shaperLevel,
                                                    header.sequenceNumber,
                                                    false,
                                                    nullptr};
      bytes += qel::client::SenderSend(sender, &fec);
    }
    QelDataBufferDestruct(&payload);
    QelRtpPacketDestruct(&header);
  }
  return bytes;
}

}  // namespace

QelUint QelClientSenderSendEncodedFrame(QelClientSender* sender, QelDataBuffer* payload,
                                        const QelEncodedFrameInfo* info, void*, QelBool restart) {
  QelRtpPacket header;
  bool fec;
  {
    qel::MutexLock lock(&sender->lock);
    if (!SenderSendNextHeader(&sender->primaryHeader, sender->payloadType, info->timestampIncrement, info->marker,
                              &header)) {
      QEL_CLIENT_SENDER_LOG(QEL_LOGLEVEL_Error, "Unable to get next RTP header");
      return 0;
    }
    fec = sender->fecEnabled && sender->fecCodec != nullptr && qel::client::SenderHasSecondarySsrc(sender) &&
          info->fecProtected;
  }
  QelDataBuffer extension;
  bool hasExtension = false;
  SenderSendAudioLevel(sender, &extension, &hasExtension);
  const QelDataBuffer* extensionBlock = hasExtension ? &extension : nullptr;
  if (info->captureTime == QEL_TIME_INFINITE) {
    QEL_CLIENT_SENDER_LOG(QEL_LOGLEVEL_Warning,
                          "%s packet (ssrc=%lu, seq=%d, ts=%lu) has unknown wall-clock time; cannot associate "
                          "timestamps for RTCP",
                          sender->encoder != nullptr && sender->encoder->codec.object != nullptr
                              ? QelStringCStr(&sender->encoder->codec.object->encodingName)
                              : "unknown",
                          static_cast<unsigned long>(header.ssrc), header.sequenceNumber,
                          static_cast<unsigned long>(header.timestamp));
  }
  // Both lists may travel into the session's queues with the packets.
  QelAllocator* lists =
      sender->session.fecListAllocator != nullptr ? sender->session.fecListAllocator : sender->allocator;
  QelList_QelSharedPtr_QelUlpFecPacket protecting;
  QelList_QelSharedPtr_QelUlpFecPacket finished;
  QelList_QelSharedPtr_QelUlpFecPacketConstruct(&protecting, lists);
  QelList_QelSharedPtr_QelUlpFecPacketConstruct(&finished, lists);
  if (fec) {
    fec = sender->session.functions->addDummyExtensionHeaders(sender->session.session, &sender->connection, &header,
                                                              extensionBlock);
    if (fec) {
      qel::MutexLock lock(&sender->lock);
      fec =
          QelUlpFecGeneratorAddPacket(&sender->fecSender, &header, payload, info->fecGroupEnd, &protecting, &finished);
    }
  }
  const qel::client::SenderSendArguments media = {&header,
                                                  extensionBlock,
                                                  payload,
                                                  fec ? &protecting : nullptr,
                                                  info->captureTime,
                                                  false,
                                                  info->cacheForRetransmission != 0,
                                                  info->isIntra != 0,
                                                  info->intraStart != 0,
                                                  info->importance,
                                                  info->shaperLevel,
                                                  header.sequenceNumber,
                                                  restart,
                                                  fec ? &protecting : nullptr};
  QelUint bytes = qel::client::SenderSend(sender, &media);
  QEL_CLIENT_SENDER_LOG(
      QEL_LOGLEVEL_Debug, "Sent %lu byte %s payload, ssrc=%lu, seq=%d, ts=%lu, isIntra=%s, intraStart=%s, marker=%s",
      static_cast<unsigned long>(payload->length), fec ? "protected" : "media", static_cast<unsigned long>(header.ssrc),
      header.sequenceNumber, static_cast<unsigned long>(header.timestamp), info->isIntra ? "true" : "false",
      info->intraStart ? "true" : "false", info->marker ? "true" : "false");
  if (fec) bytes += SenderSendFecPackets(sender, &finished, extensionBlock, info);
  QelList_QelSharedPtr_QelUlpFecPacketDestruct(&finished);
  QelList_QelSharedPtr_QelUlpFecPacketDestruct(&protecting);
  if (hasExtension) QelDataBufferDestruct(&extension);
  QelRtpPacketDestruct(&header);
  return bytes;
}

namespace qel::client {

QelUint SenderSendEncodedFrameAsOwner(QelEncoderPlugInOwner* owner, QelDataBuffer* payload,
                                      const QelEncodedFrameInfo* info, void* opaque, QelBool restart) {
  return QelClientSenderSendEncodedFrame(SenderFromOwner(owner), payload, info, opaque, restart);
}

QelUint SenderGetSendRateAsOwner(QelEncoderPlugInOwner* owner) {
  return QelClientSenderGetSendBitRate(SenderFromOwner(owner));
}

QelBool SenderSetCacheSizeAsOwner(QelEncoderPlugInOwner* owner, QelUint packets) {
  QelClientSenderSetRetransmissionCacheSize(SenderFromOwner(owner), packets);
  return true;
}

QelUint SenderGetPayloadTypeAsOwner(QelEncoderPlugInOwner* owner, const QelMediaCodec* codec) {
  QelClientSender* sender = SenderFromOwner(owner);
  return sender->session.functions->getPayloadType(sender->session.session, &sender->connection, codec);
}

const QelEncoderPlugInFunctions* SenderFindEncoderAsOwner(QelEncoderPlugInOwner* owner, const QelMediaCodec* codec,
                                                          void** context) {
  QelClientSender* sender = SenderFromOwner(owner);
  if (codec == nullptr || codec->object == nullptr) return nullptr;
  return QelCodecRegistryFindEncoder(sender->session.registry, &codec->object->encodingName, context);
}

}  // namespace qel::client
