// The receivers' feedback to a sender: NACKs answered from the
// retransmission cache (as RTX when the connection has it), FIRs passed to
// the encoder once per request, receiver reports kept for statistics.
#include "MediaSession/Private/QelClientSenderInternal.h"
#include "MediaSession/QelClientModule.h"
#include "Os/QelLog.h"
#include "Os/QelTimeInline.h"
#include "Rtp/QelRtxPayload.h"

namespace {

constexpr QelTime kSenderFeedbackRttMinimum = 50000000;     // 50 ms
constexpr QelTime kSenderFeedbackRttMaximum = 1000000000;   // 1 s
constexpr QelTime kSenderFeedbackMaxCacheAge = 5000000000;  // 5 s
constexpr QelUint kSenderFeedbackPacketTag = QelMediaPayloadTag("#PKT");
constexpr QelUint kSenderFeedbackExtensionTag = QelMediaPayloadTag("#RXH");

const char* SenderFeedbackName(const QelClientSender* sender) { return QelStringCStr(&sender->sourceDescription.id); }

long long SenderFeedbackMs(QelTime t) { return static_cast<long long>(t / 1000000); }
long SenderFeedbackNs(QelTime t) { return static_cast<long>(t % 1000000); }

void SenderFeedbackRequestIntra(QelCodecPlugInInstance* encoder) { encoder->functions.encoder->processFir(encoder); }

// What a NACK asks of the sender, decided under the lock.
enum class SenderNackAction { Ignore, Intra, Retransmit };

struct SenderNackDecision {
  SenderNackAction action = SenderNackAction::Ignore;
  QelRtpPacket header;  // constructed for Retransmit
  QelDataBuffer payload;
  QelDataBuffer extension;
  bool hasExtension = false;
};

// Not in the cache: an intra frame unless the packet precedes the latest
// stream start (then the receiver has no use for it).
SenderNackAction SenderFeedbackUncached(QelClientSender* sender, QelUint16 sequence) {
  QelRtpPacketCache* cache = &sender->retransmissionCache;
  const QelUint16 oldest = QelRtpPacketCacheGetFirstSeq(cache);
  const QelUint16 newest = QelRtpPacketCacheGetLastSeq(cache);
  const auto capacity = static_cast<QelUint16>(QelRtpPacketCacheGetSize(cache));
  const QelRtpPacketCacheEntry* oldestEntry = QelRtpPacketCacheGetEntry(cache, oldest);
  const bool streamStart = oldestEntry != nullptr && oldestEntry->start;
  const auto windowStart = static_cast<QelUint16>(newest - capacity);
  const bool beforeWindow = !QelRtpPacketCacheSeqBefore(windowStart, sequence);
  const QelUint ssrc = qel::client::SenderPrimarySsrc(sender);
  if (!QelRtpPacketCacheSeqBefore(sequence, oldest) || (beforeWindow && !streamStart)) {
    QEL_CLIENT_SENDER_LOG(QEL_LOGLEVEL_Info,
                          "Received NACK for packet %i for source %s (ssrc %u): not tracked in sender cache.  Telling "
                          "encoder to send Intra.",
                          sequence, SenderFeedbackName(sender), ssrc);
    return SenderNackAction::Intra;
  }
  QEL_CLIENT_SENDER_LOG(QEL_LOGLEVEL_Info,
                        "Received NACK for packet %i for source %s (ssrc %u): before most recent stream start packet "
                        "%i.  Ignoring.",
                        sequence, SenderFeedbackName(sender), ssrc, oldest);
  return SenderNackAction::Ignore;
}

// Builds the retransmission of a cached packet; the caller holds the lock.
bool SenderFeedbackBuild(QelClientSender* sender, const QelRtpPacketCacheEntry* entry, const QelDataBuffer* original,
                         SenderNackDecision* decision) {
  const QelUint16 sequence = entry->packet.sequenceNumber;
  const QelUint ssrc = qel::client::SenderPrimarySsrc(sender);
  const QelUint rtxType =
      sender->rtxCodec != nullptr
          ? sender->session.functions->getPayloadType(sender->session.session, &sender->connection, sender->rtxCodec)
          : QEL_ENCODER_PLUGIN_NO_PAYLOAD_TYPE;
  if (rtxType == QEL_ENCODER_PLUGIN_NO_PAYLOAD_TYPE || !qel::client::SenderHasSecondarySsrc(sender)) {
    QEL_CLIENT_SENDER_LOG(QEL_LOGLEVEL_Info, "Not using RTX for sending retx packets");
    QelRtpPacketConstructCopy(&decision->header, &entry->packet);
    QelDataBufferConstructCopy(&decision->payload, original);
    return true;
  }
  QelRtpPacket* stream = &sender->secondaryHeader.packet;
  stream->payloadType = static_cast<QelUint8>(rtxType);
  stream->sequenceNumber = static_cast<QelUint16>(stream->sequenceNumber + 1);
  if (QelRtpPacketConstructCopy(&decision->header, stream) == nullptr) {
    QEL_CLIENT_SENDER_LOG(QEL_LOGLEVEL_Info,
                          "Ignoring NACK for packet %i (source %s (ssrc %u)): Unable to construct a RTX packet",
                          sequence, SenderFeedbackName(sender), ssrc);
    return false;
  }
  decision->header.timestamp = entry->packet.timestamp;
  decision->header.marker = entry->packet.marker;
  QelRtxPayload rtx;
  QelRtxPayloadConstruct(&rtx);
  rtx.originalSeq = sequence;
  QelDataBufferConstructCopy(&rtx.data, original);
  QelDataBufferConstruct(&decision->payload, 0, sender->allocator);
  const bool written = QelRtxPayloadWrite(&rtx, &decision->payload, sender->allocator);
  QelRtxPayloadDestruct(&rtx);
  if (!written) {
    QEL_CLIENT_SENDER_LOG(QEL_LOGLEVEL_Info,
                          "Ignoring NACK for packet %i (source %s (ssrc %u)): Unable to encode RTX payload", sequence,
                          SenderFeedbackName(sender), ssrc);
    QelDataBufferDestruct(&decision->payload);
    QelRtpPacketDestruct(&decision->header);
    return false;
  }
  return true;
}

void SenderFeedbackDecide(QelClientSender* sender, QelUint16 sequence, bool useful, SenderNackDecision* decision) {
  const QelUint ssrc = qel::client::SenderPrimarySsrc(sender);
  const char* name = SenderFeedbackName(sender);
  ++sender->statistics.nacksReceived;
  QelRtpPacketCacheEntry* entry = QelRtpPacketCacheGetEntry(&sender->retransmissionCache, sequence);
  if (entry == nullptr) {
    decision->action = SenderFeedbackUncached(sender, sequence);
    return;
  }
  QEL_CLIENT_SENDER_LOG(QEL_LOGLEVEL_Info, "Received NACK for packet %i for source %s (ssrc %u)", sequence, name, ssrc);
  if (entry->queued) {
    QEL_CLIENT_SENDER_LOG(
        QEL_LOGLEVEL_Info,
        "Ignoring NACK for packet %i for source %s (ssrc %u): packet is currently in leaky bucket queue.", sequence,
        name, ssrc);
    return;
  }
  if (!entry->nacked) {
    entry->nacked = true;
    ++sender->statistics.packetsNacked;
  }
  const QelMediaPayloadEntry* original = QelMediaPayloadGetEntry(&entry->payload, kSenderFeedbackPacketTag);
  if (original == nullptr) {
    QEL_CLIENT_SENDER_LOG(
        QEL_LOGLEVEL_Info,
        "Ignoring NACK for packet %i for source %s (ssrc %u): packet was not cached when transmitted.", sequence, name,
        ssrc);
    return;
  }
  if (!useful) {
    QEL_CLIENT_SENDER_LOG(QEL_LOGLEVEL_Info,
                          "Ignoring NACK for packet %i for source %s (ssrc %u): encoder plug-in indicated NACK not "
                          "necessary.",
                          sequence, name, ssrc);
    return;
  }
  const QelTime now = QelTimeGetCurrentMonotonicTime();
  const QelTime rtt = QelClientSenderClampedRoundTripTime(sender->session.aba);
  const QelTime age = now - entry->addedTime;
  if (age > kSenderFeedbackMaxCacheAge) {
    QEL_CLIENT_SENDER_LOG(QEL_LOGLEVEL_Info,
                          "NACK-ed packet %i (source %s (ssrc %u))was initially sent %lld.%06ld ms ago "
                          "(MaxPacketCacheTime=%lld.%06ld ms). Telling encoder to send Intra.",
                          sequence, name, ssrc, SenderFeedbackMs(age), SenderFeedbackNs(age),
                          SenderFeedbackMs(kSenderFeedbackMaxCacheAge), SenderFeedbackNs(kSenderFeedbackMaxCacheAge));
    decision->action = SenderNackAction::Intra;
    return;
  }
  const bool again = entry->sentTime != QEL_TIME_INFINITE;
  const QelTime since = again ? now - entry->sentTime : 0;
  if (again && entry->sentTime + rtt > now) {
    QEL_CLIENT_SENDER_LOG(QEL_LOGLEVEL_Info,
                          "Ignoring NACK for packet %i (source %s (ssrc %u)): Last retransmitted %lld.%06ld ms ago, "
                          "rtt = %lld.%06ld ms",
                          sequence, name, ssrc, SenderFeedbackMs(since), SenderFeedbackNs(since), SenderFeedbackMs(rtt),
                          SenderFeedbackNs(rtt));
    return;
  }
  if (!SenderFeedbackBuild(sender, entry, &original->data, decision)) return;
  const QelMediaPayloadEntry* extension = QelMediaPayloadGetEntry(&entry->payload, kSenderFeedbackExtensionTag);
  if (extension != nullptr) {
    decision->hasExtension = QelDataBufferConstructCopy(&decision->extension, &extension->data) != nullptr;
    if (!decision->hasExtension)
      QEL_CLIENT_SENDER_LOG(QEL_LOGLEVEL_Error, "Error constructing extension header for cached packet");
  }
  // The time is the retransmission's own: a second NACK within a round
  // trip is answered by the packet already on its way.
  entry->sentTime = now;
  if (!again) {
    ++sender->statistics.packetsRetransmitted;
    QEL_CLIENT_SENDER_LOG(QEL_LOGLEVEL_Info,
                          "Received NACK for packet %i, source %s (ssrc %u): not previously retransmitted.  "
                          "Retransmitting.",
                          sequence, name, ssrc);
  } else {
    QEL_CLIENT_SENDER_LOG(QEL_LOGLEVEL_Info,
                          "Received NACK for packet %i, source %s (ssrc %u): Last retransmitted %lld.%06ld ms ago, rtt "
                          "= %lld.%06ld ms.  Retransmitting again.",
                          sequence, name, ssrc, SenderFeedbackMs(since), SenderFeedbackNs(since), SenderFeedbackMs(rtt),
                          SenderFeedbackNs(rtt));
  }
  decision->action = SenderNackAction::Retransmit;
}

}  // namespace

QelTime QelClientSenderClampedRoundTripTime(QelAba* aba) {
  const QelTime rtt = aba != nullptr ? static_cast<QelTime>(QelAbaGetRoundTripTime(aba)) * 1000 : 0;
  return rtt < kSenderFeedbackRttMinimum ? kSenderFeedbackRttMinimum
                                         : (rtt > kSenderFeedbackRttMaximum ? kSenderFeedbackRttMaximum : rtt);
}

void QelClientSenderProcessNack(QelClientSender* sender, QelUint16 sequence) {
  QelCodecPlugInInstance* encoder = QelClientSenderAcquireEncoder(sender);
  if (encoder == nullptr) {
    QEL_CLIENT_SENDER_LOG(QEL_LOGLEVEL_Info, "Received NACK prior to encoder selection");
    return;
  }
  const bool useful = encoder->functions.encoder->isRetransmissionUseful(encoder);
  SenderNackDecision decision;
  {
    qel::MutexLock lock(&sender->lock);
    SenderFeedbackDecide(sender, sequence, useful, &decision);
  }
  if (decision.action == SenderNackAction::Intra) SenderFeedbackRequestIntra(encoder);
  if (decision.action == SenderNackAction::Retransmit) {
    const qel::client::SenderSendArguments retransmission = {&decision.header,
                                                             decision.hasExtension ? &decision.extension : nullptr,
                                                             &decision.payload,
                                                             nullptr,
                                                             QEL_TIME_INFINITE,
                                                             true,
                                                             false,
                                                             false,
                                                             false,
                                                             2,
                                                             0,
                                                             sequence,
                                                             false,
                                                             nullptr};
    qel::client::SenderSend(sender, &retransmission);
    if (decision.hasExtension) QelDataBufferDestruct(&decision.extension);
    QelDataBufferDestruct(&decision.payload);
    QelRtpPacketDestruct(&decision.header);
  }
  QelEncoderPlugInRelease(encoder);
}

void QelClientSenderProcessFir(QelClientSender* sender, QelUint8 sequence) {
  QelCodecPlugInInstance* encoder = QelClientSenderAcquireEncoder(sender);
  if (encoder == nullptr) {
    QEL_CLIENT_SENDER_LOG(QEL_LOGLEVEL_Info, "Received FIR Request prior to encoder selection");
    return;
  }
  const QelUint ssrc = qel::client::SenderPrimarySsrc(sender);
  const QelTime now = QelTimeGetCurrentMonotonicTime();
  const QelTime rtt = QelClientSenderClampedRoundTripTime(sender->session.aba);
  bool honour = false;
  {
    qel::MutexLock lock(&sender->lock);
    const QelClientSenderLastFir last = sender->lastFir;
    if (!sender->enabled) {
      QEL_CLIENT_SENDER_LOG(QEL_LOGLEVEL_Info, "Ignoring FIR Request ssrc:%u seq:%u: source is not enabled", ssrc,
                            sequence);
    } else if (sender->intraSlicesQueued > 0) {
      QEL_CLIENT_SENDER_LOG(QEL_LOGLEVEL_Info,
                            "Ignoring FIR Request ssrc:%u seq:%u: %lu Intra slices already queued for source", ssrc,
                            sequence, static_cast<unsigned long>(sender->intraSlicesQueued));
    } else if (last.valid && last.sequence == sequence && now - last.time <= 2 * rtt) {
      QEL_CLIENT_SENDER_LOG(QEL_LOGLEVEL_Info,
                            "Ignoring retransmission of FIR Request ssrc:%u seq:%u time:%u.%09u lastFirTime=%u.%09u "
                            "rtt:%u.%09u",
                            ssrc, sequence, static_cast<unsigned>(now / 1000000000),
                            static_cast<unsigned>(now % 1000000000), static_cast<unsigned>(last.time / 1000000000),
                            static_cast<unsigned>(last.time % 1000000000), static_cast<unsigned>(rtt / 1000000000),
                            static_cast<unsigned>(rtt % 1000000000));
    } else {
      sender->lastFir = QelClientSenderLastFir{true, sequence, now};
      ++sender->statistics.firsHonoured;
      honour = true;
    }
  }
  if (honour) {
    SenderFeedbackRequestIntra(encoder);
    QEL_CLIENT_SENDER_LOG(QEL_LOGLEVEL_Info, "Received FIR Request ssrc:%u seq:%u time:%u.%09u rtt:%u.%09u", ssrc,
                          sequence, static_cast<unsigned>(now / 1000000000), static_cast<unsigned>(now % 1000000000),
                          static_cast<unsigned>(rtt / 1000000000), static_cast<unsigned>(rtt % 1000000000));
  }
  QelEncoderPlugInRelease(encoder);
}

void QelClientSenderProcessReceiverReport(QelClientSender* sender, QelUint value, const QelRtcpReportBlock* report) {
  const QelTime rtt =
      sender->session.aba != nullptr ? static_cast<QelTime>(QelAbaGetRoundTripTime(sender->session.aba)) * 1000 : 0;
  QelCodecPlugInInstance* encoder;
  {
    qel::MutexLock lock(&sender->lock);
    sender->statistics.roundTripTime = rtt;
    sender->statistics.fractionLost = report->fractionLost;
    // 24 bits on the wire, signed.
    const QelUint lost = report->cumulativeLost & 0xFFFFFF;
    sender->statistics.cumulativeLost = static_cast<QelInt>(lost ^ 0x800000) - 0x800000;
    encoder = sender->encoder;
    if (encoder != nullptr) QelEncoderPlugInAcquire(encoder);
  }
  if (encoder == nullptr) return;
  encoder->functions.encoder->processReceiverReport(encoder, value, report);
  QelEncoderPlugInRelease(encoder);
}

QelBool QelClientSenderMarkRetransmitted(QelClientSender* sender, QelUint16 sequence, QelTime time) {
  qel::MutexLock lock(&sender->lock);
  QelRtpPacketCacheEntry* entry = QelRtpPacketCacheGetEntry(&sender->retransmissionCache, sequence);
  if (entry == nullptr) return false;
  if (entry->sentTime == QEL_TIME_INFINITE) ++sender->statistics.packetsRetransmitted;
  entry->sentTime = time;
  return true;
}
