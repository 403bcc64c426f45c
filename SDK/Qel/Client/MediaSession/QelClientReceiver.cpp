#include "MediaSession/QelClientReceiver.h"

#include "MediaSession/Private/QelClientReceiverInternal.h"
#include "MediaSession/QelClientModule.h"
#include "Os/QelLog.h"
#include "Os/QelTimeInline.h"
#include "Rtp/QelRtxPayload.h"

namespace {

constexpr QelTime kReceiverRateWindow = 1000000000;
constexpr QelSizeT kReceiverFecWindow = 256;
constexpr QelUint kReceiverPacketTag = QelMediaPayloadTag("#PKT");
constexpr QelUint kReceiverSelectedSourceTag = QelMediaPayloadTag("#SSI");
constexpr QelUint kReceiverIpUdpBytes = 28;

const char* ReceiverName(const QelClientReceiver* receiver) { return QelStringCStr(&receiver->sourceDescription.id); }

const char* ReceiverCodecName(const QelMediaCodec* codec) {
  return codec->object != nullptr ? QelStringCStr(&codec->object->encodingName) : "Unknown";
}

bool ReceiverHasSecondary(const QelClientReceiver* receiver) {
  const QelVector_QelSourceSsrc* ssrcs = &receiver->sourceDescription.ssrcs;
  return ssrcs->begin != ssrcs->end && ssrcs->begin->hasSecondarySsrc;
}

QelUint ReceiverSecondarySsrc(const QelClientReceiver* receiver) {
  return ReceiverHasSecondary(receiver) ? receiver->sourceDescription.ssrcs.begin->secondarySsrc : 0;
}

void ReceiverRetireDecoder(QelClientReceiver* receiver, QelCodecPlugInInstance* decoder) {
  QelClientMediaSessionListenersNotifyDecoderDestroyed(
      receiver->session.listeners, receiver->session.guard,
      static_cast<QelClientMediaSession*>(receiver->session.session), &receiver->sourceDescription,
      qel::client::ReceiverPrimarySsrc(receiver), decoder, receiver->userData);
  QelDecoderPlugInRelease(decoder);
}

// Under the receiver's lock: 2 for a retransmission, 1 for FEC, else 0.
QelUint ReceiverPayloadTypeKindLocked(const QelClientReceiver* receiver, QelUint payloadType) {
  if (payloadType == receiver->rtxPayloadType) return 2;
  if (payloadType == receiver->fecPayloadType) return 1;
  return 0;
}

// Hands one packet to a decoder, with the NACK window it wants.
void ReceiverDecode(QelClientReceiver* receiver, QelCodecPlugInInstance* decoder, const QelRtpPacket* header,
                    const QelMediaPayload* payload) {
  const QelDecoderPlugInFunctions* slots = decoder->functions.decoder;
  const QelUint window = slots->getNackWindow != nullptr ? slots->getNackWindow(decoder) : 0;
  if (!qel::client::ReceiverFeedback(receiver, QEL_CLIENTRECEIVERFEEDBACK_SetNackWindow, window))
    QEL_CLIENT_RECEIVER_LOG(QEL_LOGLEVEL_Warning, "Failed to set NACK window count to %lu for ssrc %u",
                            static_cast<unsigned long>(window), qel::client::ReceiverPrimarySsrc(receiver));
  slots->receiveFrame(decoder, header, payload);
}

// A packet the FEC receiver rebuilt goes to the decoder as if it had arrived.
void ReceiverFecRecovered(QelUlpFecReceiver*, void* userData, const QelRtpPacket* packet, const QelDataBuffer* bytes) {
  auto* receiver = static_cast<QelClientReceiver*>(userData);
  QelClientReceiverClearNack(receiver, packet->sequenceNumber);
  {
    qel::MutexLock lock(&receiver->lock);
    QelFrameRateTrackerUpdateWithTime(&receiver->packetFrameRate, packet->timestamp, QelTimeGetCurrentMonotonicTime());
  }
  QelMediaPayload payload;
  if (QelMediaPayloadConstruct(&payload, receiver->allocator) == nullptr) return;
  QelMediaPayloadEntry entry;
  QelMediaPayloadEntryConstruct(&entry, kReceiverPacketTag, bytes);
  QelMediaPayloadAddEntry(&payload, kReceiverPacketTag, &entry);
  QelMediaPayloadEntryDestruct(&entry);
  QelCodecPlugInInstance* decoder =
      QelClientReceiverGetDecoder(receiver, &receiver->connection, packet->payloadType, false);
  if (decoder != nullptr) {
    ReceiverDecode(receiver, decoder, packet, &payload);
    QelDecoderPlugInRelease(decoder);
  }
  QelMediaPayloadDestruct(&payload);
}

void ReceiverDestruct(QelClientReceiver* receiver) {
  if (receiver->decoder != nullptr) ReceiverRetireDecoder(receiver, receiver->decoder);
  receiver->decoder = nullptr;
  QelMediaConnectionDestruct(&receiver->connection);
  if (QelUsageGuardAcquire(receiver->session.guard)) {
    receiver->session.functions->receiverDestroyed(receiver->session.session, receiver->userData);
    QelUsageGuardRelease(receiver->session.guard);
  }
  QelStringDestruct(&receiver->selectedSourceId);
  QelStringDestruct(&receiver->name);
  QelUlpFecReceiverDestruct(&receiver->fecReceiver);
  QelEnergyRankerCandidateDestruct(&receiver->energyCandidate);
  QelRateTracker* const trackers[] = {&receiver->bitRate,
                                      &receiver->packetRate,
                                      &receiver->deliveredNotInterpolatedRate,
                                      &receiver->deliveredRate,
                                      &receiver->decodedNotInterpolatedRate,
                                      &receiver->decodedRate};
  for (QelRateTracker* tracker : trackers) QelRateTrackerDestruct(tracker);
  QelFrameRateTrackerDestruct(&receiver->packetFrameRate);
  QelSourceDescriptionDestruct(&receiver->sourceDescription);
  QelMutexDestruct(&receiver->lock);
}

// The repaired form of an RTX packet: the original sequence number, the
// media payload type and the primary SSRC, with the original payload.
bool ReceiverRepair(QelClientReceiver* receiver, const QelRtpPacket* header, const QelDataBuffer* bytes,
                    QelRtpPacket* repaired, QelMediaPayload* payload) {
  QelRtxPayload rtx;
  QelRtxPayloadConstruct(&rtx);
  if (QelRtxPayloadParse(&rtx, bytes) == nullptr) {
    QEL_CLIENT_RECEIVER_LOG(QEL_LOGLEVEL_Error,
                            "Unable to parse RTX packet seq %d ts %lu length %lu pt %u from ssrc %u.",
                            header->sequenceNumber, static_cast<unsigned long>(header->timestamp),
                            static_cast<unsigned long>(bytes->length), header->payloadType, header->ssrc);
    QelRtxPayloadDestruct(&rtx);
    return false;
  }
  QelUint payloadType;
  {
    qel::MutexLock lock(&receiver->lock);
    payloadType = receiver->decoderPayloadType;
  }
  const QelUint primary = qel::client::ReceiverPrimarySsrc(receiver);
  QEL_CLIENT_RECEIVER_LOG(
      QEL_LOGLEVEL_Info,
      "Recovered packet seq %d ts %lu length %lu pt %u from RTX packet seq %d for ssrc %u pt %u (on "
      "secondary source %u)",
      rtx.originalSeq, static_cast<unsigned long>(header->timestamp), static_cast<unsigned long>(rtx.data.length),
      payloadType, header->sequenceNumber, primary, header->payloadType, header->ssrc);
  bool ok = QelRtpPacketConstructCopy(repaired, header) != nullptr;
  if (ok) {
    repaired->sequenceNumber = rtx.originalSeq;
    repaired->payloadType = static_cast<QelUint8>(payloadType);
    repaired->ssrc = primary;
    ok = QelMediaPayloadConstruct(payload, receiver->allocator) != nullptr;
    if (ok) {
      QelMediaPayloadEntry entry;
      QelMediaPayloadEntryConstruct(&entry, kReceiverPacketTag, &rtx.data);
      ok = QelMediaPayloadAddEntry(payload, kReceiverPacketTag, &entry);
      QelMediaPayloadEntryDestruct(&entry);
      if (!ok) QelMediaPayloadDestruct(payload);
    }
    if (!ok) QelRtpPacketDestruct(repaired);
  }
  QelRtxPayloadDestruct(&rtx);
  if (ok) QelClientReceiverClearNack(receiver, repaired->sequenceNumber);
  return ok;
}

}  // namespace

QelClientReceiver* QelClientReceiverConstruct(QelClientReceiver* receiver, const QelSourceDescription* source,
                                              const QelClientReceiverSession* session,
                                              const QelMediaConnection* connection, void* userData,
                                              QelAllocator* allocator) {
  receiver->ownerFunctions = &qel::client::kReceiverOwnerFunctions;
  if (QelSourceDescriptionConstructCopy(&receiver->sourceDescription, source) == nullptr) return nullptr;
  const QelVector_QelSourceSsrc* ssrcs = &receiver->sourceDescription.ssrcs;
  const QelUint primary = ssrcs->begin != ssrcs->end ? ssrcs->begin->ssrc : 0;
  if (QelUlpFecReceiverConstruct(&receiver->fecReceiver, primary, kReceiverFecWindow, ReceiverFecRecovered, receiver,
                                 allocator) == nullptr) {
    QelSourceDescriptionDestruct(&receiver->sourceDescription);
    return nullptr;
  }
  QelMutexConstruct(&receiver->lock);
  receiver->statistics = QelClientReceiverStatistics{};
  QelFrameRateTrackerConstruct(&receiver->packetFrameRate, allocator);
  QelRateTracker* const trackers[] = {&receiver->decodedRate,   &receiver->decodedNotInterpolatedRate,
                                      &receiver->deliveredRate, &receiver->deliveredNotInterpolatedRate,
                                      &receiver->packetRate,    &receiver->bitRate};
  for (QelRateTracker* tracker : trackers) QelRateTrackerConstruct(tracker, kReceiverRateWindow, allocator);
  QelEnergyRankerCandidateConstruct(&receiver->energyCandidate, session->energyRanker, allocator);
  receiver->speechFlag = false;
  QelStringConstructDefault(&receiver->name, allocator);
  receiver->decoder = nullptr;
  receiver->switching = false;
  receiver->decoderPayloadType = QEL_CLIENTRECEIVER_NO_PAYLOAD_TYPE;
  receiver->rtxPayloadType = QEL_CLIENTRECEIVER_NO_PAYLOAD_TYPE;
  receiver->fecPayloadType = QEL_CLIENTRECEIVER_NO_PAYLOAD_TYPE;
  receiver->senderReportTime = QEL_TIME_INFINITE;
  receiver->senderReportRtpTimestamp = 0;
  receiver->elapsedTime = QEL_TIME_INFINITE;
  receiver->lastElapsedTimestamp = 0;
  receiver->referenceCount = 1;
  receiver->session = *session;
  receiver->userData = userData;
  receiver->allocator = allocator;
  QelMediaConnectionConstructCopy(&receiver->connection, connection);
  QelStringConstructDefault(&receiver->selectedSourceId, allocator);
  receiver->rankChangeTime = QEL_TIME_INFINITE;
  return receiver;
}

QelClientReceiver* QelClientReceiverCreate(const QelSourceDescription* source, const QelClientReceiverSession* session,
                                           const QelMediaConnection* connection, void* userData,
                                           QelAllocator* allocator) {
  auto* receiver = static_cast<QelClientReceiver*>(QelAllocatorAllocate(allocator, sizeof(QelClientReceiver)));
  if (receiver == nullptr) return nullptr;
  if (QelClientReceiverConstruct(receiver, source, session, connection, userData, allocator) == nullptr) {
    QelAllocatorDeallocate(allocator, receiver, sizeof(QelClientReceiver));
    return nullptr;
  }
  return receiver;
}

void QelClientReceiverAcquire(QelClientReceiver* receiver) {
  qel::MutexLock lock(&receiver->lock);
  ++receiver->referenceCount;
}

void QelClientReceiverRelease(QelClientReceiver* receiver) {
  {
    qel::MutexLock lock(&receiver->lock);
    if (--receiver->referenceCount > 0) return;
  }
  QelAllocator* allocator = receiver->allocator;
  ReceiverDestruct(receiver);
  QelAllocatorDeallocate(allocator, receiver, sizeof(QelClientReceiver));
}

QelBool QelClientReceiverSetName(QelClientReceiver* receiver, const char* name) {
  qel::MutexLock lock(&receiver->lock);
  return QelStringAssignCStr(&receiver->name, name) != nullptr &&
         QelEnergyRankerCandidateSetName(&receiver->energyCandidate, name);
}

QelCodecPlugInInstance* QelClientReceiverGetDecoder(QelClientReceiver* receiver, const QelMediaConnection* connection,
                                                    QelUint payloadType, QelBool isSecondary) {
  const QelUint ssrc = qel::client::ReceiverPrimarySsrc(receiver);
  {
    qel::MutexLock lock(&receiver->lock);
    if (receiver->decoder != nullptr && (isSecondary || payloadType == receiver->decoderPayloadType)) {
      QelDecoderPlugInAcquire(receiver->decoder);
      return receiver->decoder;
    }
  }
  if (isSecondary) {
    QEL_CLIENT_RECEIVER_LOG(
        QEL_LOGLEVEL_Error,
        "Received secondary packets before primary packets (payload type %u from source %s (ssrc %u))", payloadType,
        ReceiverName(receiver), ssrc);
    return nullptr;
  }
  const QelClientReceiverSessionFunctions* functions = receiver->session.functions;
  QelMediaCodec codec;
  if (!functions->getCodec(receiver->session.session, connection, payloadType, &codec)) {
    QEL_CLIENT_RECEIVER_LOG(QEL_LOGLEVEL_Error, "Received unexpected payload type %u from source %s (ssrc %u)",
                            payloadType, ReceiverName(receiver), ssrc);
    return nullptr;
  }
  void* context = nullptr;
  const QelDecoderPlugInFunctions* decoderClass =
      codec.object != nullptr
          ? QelCodecRegistryFindDecoder(receiver->session.registry, &codec.object->encodingName, &context)
          : nullptr;
  QelCodecPlugInInstance* created =
      decoderClass != nullptr
          ? decoderClass->construct(&receiver->sourceDescription, &codec,
                                    reinterpret_cast<QelDecoderPlugInOwner*>(receiver), context, receiver->allocator)
          : nullptr;
  if (decoderClass == nullptr) {
    QEL_CLIENT_RECEIVER_LOG(QEL_LOGLEVEL_Error, "Received unexpected payload type %u from source %s (ssrc %u)",
                            payloadType, ReceiverName(receiver), ssrc);
  } else if (created == nullptr) {
    QEL_CLIENT_RECEIVER_LOG(QEL_LOGLEVEL_Error, "Could not create %s decoder for source %s (ssrc %u)",
                            ReceiverCodecName(&codec), ReceiverName(receiver), ssrc);
  }
  if (created == nullptr) {
    QelMediaCodecDestruct(&codec);
    return nullptr;
  }
  QelCodecPlugInInstance* old;
  {
    qel::MutexLock lock(&receiver->lock);
    if (receiver->switching) {
      old = created;  // another thread is replacing the decoder: this one goes
      created = nullptr;
    } else {
      old = receiver->decoder;
      receiver->decoder = nullptr;
      receiver->switching = true;
    }
  }
  if (created == nullptr) {
    QelDecoderPlugInRelease(old);
    QelMediaCodecDestruct(&codec);
    return nullptr;
  }
  if (old != nullptr) {
    QEL_CLIENT_RECEIVER_LOG(QEL_LOGLEVEL_Info, "Creating %s decoder for source %s (ssrc %u), replacing %s decoder",
                            ReceiverCodecName(&codec), ReceiverName(receiver), ssrc, ReceiverCodecName(&old->codec));
    qel::client::ReceiverFeedback(receiver, QEL_CLIENTRECEIVERFEEDBACK_ClearAllNacks);
    ReceiverRetireDecoder(receiver, old);
  } else {
    QEL_CLIENT_RECEIVER_LOG(QEL_LOGLEVEL_Info, "Creating %s decoder for source %s (ssrc %u)", ReceiverCodecName(&codec),
                            ReceiverName(receiver), ssrc);
  }
  QelMediaCodecDestruct(&codec);
  QelClientMediaSessionListenersNotifyDecoderCreated(receiver->session.listeners, receiver->session.guard,
                                                     static_cast<QelClientMediaSession*>(receiver->session.session),
                                                     &receiver->sourceDescription, ssrc, created, receiver->userData);
  const QelUint rtx = functions->getRtxPayloadType(receiver->session.session, connection, payloadType);
  const QelUint fec = functions->getFecPayloadType(receiver->session.session, connection);
  qel::MutexLock lock(&receiver->lock);
  receiver->decoder = created;
  QelDecoderPlugInAcquire(created);
  receiver->decoderPayloadType = payloadType;
  receiver->rtxPayloadType = rtx;
  receiver->fecPayloadType = fec;
  receiver->switching = false;
  return created;
}

void QelClientReceiverClearDecoder(QelClientReceiver* receiver) {
  QelCodecPlugInInstance* decoder;
  {
    qel::MutexLock lock(&receiver->lock);
    decoder = receiver->decoder;
    receiver->decoder = nullptr;
  }
  if (decoder == nullptr) return;
  if (decoder->codec.object != nullptr)
    QEL_CLIENT_RECEIVER_LOG(QEL_LOGLEVEL_Info, "Destroying %s decoder for source %s (ssrc %u)",
                            ReceiverCodecName(&decoder->codec), ReceiverName(receiver),
                            qel::client::ReceiverPrimarySsrc(receiver));
  qel::client::ReceiverFeedback(receiver, QEL_CLIENTRECEIVERFEEDBACK_ClearAllNacks);
  ReceiverRetireDecoder(receiver, decoder);
}

void QelClientReceiverReceivePacket(QelClientReceiver* receiver, const QelMediaConnection* connection,
                                    const QelRtpPacket* header, const QelMediaPayload* payload) {
  auto* entries = const_cast<QelMediaPayload*>(payload);
  const QelMediaPayloadEntry* bytes = QelMediaPayloadGetEntry(entries, kReceiverPacketTag);
  const QelMediaPayloadEntry* selected = QelMediaPayloadGetEntry(entries, kReceiverSelectedSourceTag);
  {
    qel::MutexLock lock(&receiver->lock);
    ++receiver->statistics.packetsReceived;
    if (selected != nullptr)
      QelStringAssignRange(&receiver->selectedSourceId, reinterpret_cast<const char*>(selected->data.data),
                           reinterpret_cast<const char*>(selected->data.data) + selected->data.length);
    if (!QelMediaConnectionEqual(&receiver->connection, connection))
      QelMediaConnectionAssign(&receiver->connection, connection);
  }
  if (bytes == nullptr) {
    QEL_CLIENT_RECEIVER_LOG(QEL_LOGLEVEL_Error, "No packet payload entry in media payload.");
    return;
  }
  const bool secondary = ReceiverHasSecondary(receiver) && header->ssrc == ReceiverSecondarySsrc(receiver);
  QelCodecPlugInInstance* decoder = QelClientReceiverGetDecoder(receiver, connection, header->payloadType, secondary);
  const QelUint primary = qel::client::ReceiverPrimarySsrc(receiver);
  const QelTime now = QelTimeGetCurrentMonotonicTime();
  const QelUint headerSize = static_cast<QelUint>(QelRtpPacketGetHeaderSize(header));
  QelUint kind;
  bool fecActive;
  {
    qel::MutexLock lock(&receiver->lock);
    kind = ReceiverPayloadTypeKindLocked(receiver, header->payloadType);
    if (!secondary) QelFrameRateTrackerUpdateWithTime(&receiver->packetFrameRate, header->timestamp, now);
    QelRateTrackerUpdateAndGetRate(&receiver->packetRate, 1, now);
    QelRateTrackerUpdateAndGetRate(&receiver->bitRate, (headerSize + bytes->data.length + kReceiverIpUdpBytes) * 8,
                                   now);
    receiver->statistics.bytesReceived += headerSize + bytes->data.length;
    receiver->statistics.payloadBytesReceived += bytes->data.length;
    fecActive = receiver->fecPayloadType != QEL_CLIENTRECEIVER_NO_PAYLOAD_TYPE;
  }
  const QelRtpPacket* media = header;
  const QelMediaPayload* mediaPayload = payload;
  QelRtpPacket repaired;
  QelMediaPayload repairedPayload;
  bool repairedBuilt = false;
  if (secondary) {
    if (kind == 1) {
      QelUlpFecReceiverFecPacketReceived(&receiver->fecReceiver, &bytes->data);
      if (decoder != nullptr) QelDecoderPlugInRelease(decoder);
      return;
    }
    if (kind != 2 || !(repairedBuilt = ReceiverRepair(receiver, header, &bytes->data, &repaired, &repairedPayload))) {
      if (kind != 2)
        QEL_CLIENT_RECEIVER_LOG(QEL_LOGLEVEL_Warning,
                                "Packet seq %d ts %lu length %lu has unsupported payload type %d for secondary ssrc %u "
                                "(primary ssrc %u)",
                                header->sequenceNumber, static_cast<unsigned long>(header->timestamp),
                                static_cast<unsigned long>(bytes->data.length), header->payloadType, header->ssrc,
                                primary);
      if (decoder != nullptr) QelDecoderPlugInRelease(decoder);
      return;
    }
    media = &repaired;
    mediaPayload = &repairedPayload;
  }
  if (fecActive) {
    const QelMediaPayloadEntry* mediaBytes =
        QelMediaPayloadGetEntry(const_cast<QelMediaPayload*>(mediaPayload), kReceiverPacketTag);
    QelUlpFecReceiverMediaPacketReceived(&receiver->fecReceiver, media, &mediaBytes->data);
  }
  if (decoder != nullptr) {
    ReceiverDecode(receiver, decoder, media, mediaPayload);
    QelDecoderPlugInRelease(decoder);
  }
  if (repairedBuilt) {
    QelMediaPayloadDestruct(&repairedPayload);
    QelRtpPacketDestruct(&repaired);
  }
}

QelUint QelClientReceiverGetPayloadTypeKind(QelClientReceiver* receiver, QelUint payloadType) {
  qel::MutexLock lock(&receiver->lock);
  return ReceiverPayloadTypeKindLocked(receiver, payloadType);
}
