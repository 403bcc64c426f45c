// The receiver's side towards its decoder: decoded frames, energy ranking,
// timestamps, feedback requests and statistics, and the owner table the
// decoder calls.
#include "Audio/QelAudioFrame.h"
#include "Audio/QelAudioLevels.h"
#include "Audio/QelAudioSampleFormat.h"
#include "MediaSession/Private/QelClientReceiverInternal.h"
#include "MediaSession/QelClientModule.h"
#include "Os/QelLog.h"
#include "Os/QelTimeInline.h"
#include "Video/QelVideoFrame.h"
#include "Video/QelVideoFrameProperties.h"

#include <cstdio>
#include <ctime>

namespace {

constexpr QelTime kReceiverMediaSecond = 1000000000;
constexpr QelUint64 kReceiverMediaNtpToUnix = 2208988800ull;
constexpr QelUint kReceiverMediaDefaultClockRate = 90000;

// A wall-clock time as the debug lines show it: the local date, "Unknown"
// for none, "Invalid time" when the calendar cannot hold it.
const char* ReceiverMediaDate(QelTime time, char* buffer, QelSizeT size) {
  if (time == QEL_TIME_INFINITE) return "Unknown";
  const std::time_t seconds = static_cast<std::time_t>(time / kReceiverMediaSecond);
  std::tm local{};
  if (time < 0 || localtime_r(&seconds, &local) == nullptr) return "Invalid time";
  std::snprintf(buffer, size, "%04d-%02d-%02d %02d:%02d:%02d.%03d", local.tm_year + 1900, local.tm_mon + 1,
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<int>(time % kReceiverMediaSecond / 1000000));
  return buffer;
}

long long ReceiverMediaWhole(QelTime time) { return static_cast<long long>(time / kReceiverMediaSecond); }
long ReceiverMediaPart(QelTime time) { return static_cast<long>(time % kReceiverMediaSecond); }

// The debug line of a frame handed on: its kind, decoder, elapsed time and
// presentation time with its local date.
void ReceiverMediaLogFrame(QelClientReceiver* receiver, const QelSharedPtr_QelMediaFrame* frame, QelTime now) {
  if (!QelLogIsEnabled(QEL_LOGLEVEL_Debug, QelClientLogCategory(QEL_CLIENTLOG_Receiver))) return;
  QelString decoder;
  QelStringConstructDefault(&decoder, receiver->allocator);
  const char* decoderName = QelMediaFrameGetCodecMimeType(frame, &decoder) ? QelStringCStr(&decoder) : "<unknown>";
  const QelTime elapsed = QelMediaFrameGetElapsedTime(frame);
  const QelTime presentation = QelMediaFrameGetTimestamp(frame);
  char date[32];
  const char* when = ReceiverMediaDate(presentation, date, sizeof date);
  const QelUint ssrc = qel::client::ReceiverPrimarySsrc(receiver);
  char format[8];
  QelMediaFormatToCStr(&frame->object->format, format);
  if (frame->object->type == QEL_MEDIATYPE_Video) {
    QEL_CLIENT_RECEIVER_LOG(
        QEL_LOGLEVEL_Debug,
        "Processing received video frame for source %u: %zu x %zu %s frame, from %s decoder, elapsed time "
        "%lld.%09ld, presentation time %lld.%09ld (%s).  Current monotonic time %lld.%09ld.",
        ssrc, static_cast<QelSizeT>(QelVideoFrameGetWidth(frame)), static_cast<QelSizeT>(QelVideoFrameGetHeight(frame)),
        format, decoderName, ReceiverMediaWhole(elapsed), ReceiverMediaPart(elapsed), ReceiverMediaWhole(presentation),
        ReceiverMediaPart(presentation), when, ReceiverMediaWhole(now), ReceiverMediaPart(now));
  } else {
    QEL_CLIENT_RECEIVER_LOG(QEL_LOGLEVEL_Debug,
                            "Processing received audio frame for source %u: %s frame, from %s decoder, elapsed time "
                            "%lld.%09ld, presentation time %lld.%09ld (%s).  Current monotonic time %lld.%09ld.",
                            ssrc, format, decoderName, ReceiverMediaWhole(elapsed), ReceiverMediaPart(elapsed),
                            ReceiverMediaWhole(presentation), ReceiverMediaPart(presentation), when,
                            ReceiverMediaWhole(now), ReceiverMediaPart(now));
  }
  QelStringDestruct(&decoder);
}

// Feeds the frame's energy into the ranking; the session hears of a source
// that has been the loudest for a second, once per such period.
void ReceiverMediaRank(QelClientReceiver* receiver, const QelSharedPtr_QelMediaFrame* frame, QelTime now) {
  if (!QelAudioFrameHasEnergy(frame)) return;
  const QelInt energy = QelAudioFrameGetEnergy(frame);
  QelBool speech = false;
  QelAudioFrameGetSpeechDetected(frame, &speech);
  bool loudest = false;
  {
    qel::MutexLock lock(&receiver->lock);
    receiver->speechFlag = speech;
    const QelInt before = receiver->energyCandidate.rank;
    QelBool changed = false;
    QelEnergyRankerCandidateUpdate(&receiver->energyCandidate, static_cast<QelInt8>(energy), speech ? 1 : 0, &changed);
    const QelInt after = receiver->energyCandidate.rank;
    QEL_CLIENT_RECEIVER_LOG(QEL_LOGLEVEL_Debug, "EnergyRanker rank for %d is %d > %d (Energy: %d)",
                            static_cast<int>(qel::client::ReceiverPrimarySsrc(receiver)), before, after, energy);
    if (changed) receiver->rankChangeTime = now;
    if (after == 1 && receiver->rankChangeTime != QEL_TIME_INFINITE) {
      const QelTime held = now > receiver->rankChangeTime ? now - receiver->rankChangeTime : 0;
      if (held >= kReceiverMediaSecond) {
        loudest = true;
        receiver->rankChangeTime = QEL_TIME_INFINITE;
      }
    }
  }
  if (loudest && receiver->session.functions->loudestSpeaker != nullptr)
    receiver->session.functions->loudestSpeaker(receiver->session.session, qel::client::ReceiverPrimarySsrc(receiver),
                                                receiver->userData);
}

// Owner table entries.
QelClientReceiver* ReceiverMediaFrom(QelDecoderPlugInOwner* owner) { return qel::client::ReceiverFromOwner(owner); }

QelBool ReceiverMediaProcess(QelDecoderPlugInOwner* owner, const QelSharedPtr_QelMediaFrame* frame) {
  return QelClientReceiverProcessMedia(ReceiverMediaFrom(owner), frame);
}

void ReceiverMediaNotDelivered(QelDecoderPlugInOwner* owner, QelBool interpolated) {
  QelClientReceiver* receiver = ReceiverMediaFrom(owner);
  const QelTime now = QelTimeGetCurrentMonotonicTime();
  qel::MutexLock lock(&receiver->lock);
  QelRateTrackerUpdateAndGetRate(&receiver->decodedRate, 1, now);
  if (!interpolated) QelRateTrackerUpdateAndGetRate(&receiver->decodedNotInterpolatedRate, 1, now);
}

// Only the three counters of the record exist: a plug-in's other index is
// refused rather than written past them.
void ReceiverMediaAddCounter(QelDecoderPlugInOwner* owner, QelInt index, QelUint amount) {
  if (index < 0 || index >= QEL_DECODER_PLUGIN_COUNTERS) return;
  QelClientReceiver* receiver = ReceiverMediaFrom(owner);
  qel::MutexLock lock(&receiver->lock);
  receiver->statistics.decoderCounters[index] += amount;
}

QelThreadPool* ReceiverMediaThreadPool(QelDecoderPlugInOwner*) { return nullptr; }
void ReceiverMediaSendFir(QelDecoderPlugInOwner* owner) { QelClientReceiverSendFir(ReceiverMediaFrom(owner)); }
void ReceiverMediaClearFir(QelDecoderPlugInOwner* owner) { QelClientReceiverClearFir(ReceiverMediaFrom(owner)); }
QelBool ReceiverMediaSendNack(QelDecoderPlugInOwner* owner, QelUint16 sequence) {
  return QelClientReceiverSendNack(ReceiverMediaFrom(owner), sequence);
}
QelBool ReceiverMediaClearNack(QelDecoderPlugInOwner* owner, QelUint16 sequence) {
  return QelClientReceiverClearNack(ReceiverMediaFrom(owner), sequence);
}
QelBool ReceiverMediaIsNackPending(QelDecoderPlugInOwner* owner, QelUint16 sequence) {
  return qel::client::ReceiverFeedback(ReceiverMediaFrom(owner), QEL_CLIENTRECEIVERFEEDBACK_IsNackPending, sequence) !=
         0;
}
QelTime ReceiverMediaPresentationTime(QelDecoderPlugInOwner* owner, QelUint rtpTimestamp) {
  return QelClientReceiverGetPresentationTime(ReceiverMediaFrom(owner), rtpTimestamp);
}
QelTime ReceiverMediaElapsedTime(QelDecoderPlugInOwner* owner, QelUint rtpTimestamp, QelUint clockRate) {
  return QelClientReceiverGetElapsedTime(ReceiverMediaFrom(owner), rtpTimestamp, clockRate);
}
void ReceiverMediaLost(QelDecoderPlugInOwner* owner, QelUint count) {
  QelClientReceiver* receiver = ReceiverMediaFrom(owner);
  qel::MutexLock lock(&receiver->lock);
  receiver->statistics.lostPackets += count;
}
void ReceiverMediaConcealed(QelDecoderPlugInOwner* owner, QelUint count) {
  QelClientReceiver* receiver = ReceiverMediaFrom(owner);
  qel::MutexLock lock(&receiver->lock);
  receiver->statistics.concealedFrames += count;
}
const QelDecoderPlugInFunctions* ReceiverMediaFindDecoder(QelDecoderPlugInOwner* owner, const QelMediaCodec* codec,
                                                          void** context) {
  if (codec == nullptr || codec->object == nullptr) return nullptr;
  return QelCodecRegistryFindDecoder(ReceiverMediaFrom(owner)->session.registry, &codec->object->encodingName, context);
}
// Stable while the receiver lives: the name changes only before media flows.
const char* ReceiverMediaName(QelDecoderPlugInOwner* owner) { return QelStringCStr(&ReceiverMediaFrom(owner)->name); }
QelBool ReceiverMediaSpeech(QelDecoderPlugInOwner* owner) {
  QelClientReceiver* receiver = ReceiverMediaFrom(owner);
  qel::MutexLock lock(&receiver->lock);
  return receiver->speechFlag;
}
QelBool ReceiverMediaCodecFor(QelDecoderPlugInOwner* owner, QelUint payloadType, QelMediaCodec* codec) {
  QelClientReceiver* receiver = ReceiverMediaFrom(owner);
  return receiver->session.functions->getCodec(receiver->session.session, &receiver->connection, payloadType, codec);
}

}  // namespace

const QelDecoderPlugInOwnerFunctions qel::client::kReceiverOwnerFunctions = {
    ReceiverMediaProcess,       ReceiverMediaNotDelivered,     ReceiverMediaAddCounter,  ReceiverMediaThreadPool,
    ReceiverMediaSendFir,       ReceiverMediaClearFir,         ReceiverMediaSendNack,    ReceiverMediaClearNack,
    ReceiverMediaIsNackPending, ReceiverMediaPresentationTime, ReceiverMediaElapsedTime, ReceiverMediaLost,
    ReceiverMediaConcealed,     ReceiverMediaFindDecoder,      ReceiverMediaName,        ReceiverMediaSpeech,
    ReceiverMediaCodecFor,
};

QelUint qel::client::ReceiverPrimarySsrc(const QelClientReceiver* receiver) {
  const QelVector_QelSourceSsrc* ssrcs = &receiver->sourceDescription.ssrcs;
  return ssrcs->begin != ssrcs->end ? ssrcs->begin->ssrc : 0;
}

QelUint qel::client::ReceiverFeedback(QelClientReceiver* receiver, QelClientReceiverFeedback operation, QelUint value,
                                      QelUint end) {
  QelMediaConnection connection;
  {
    qel::MutexLock lock(&receiver->lock);
    QelMediaConnectionConstructCopy(&connection, &receiver->connection);
  }
  const QelUint result =
      receiver->session.functions->feedback(receiver->session.session, &connection, &receiver->sourceDescription,
                                            operation, ReceiverPrimarySsrc(receiver), value, end);
  QelMediaConnectionDestruct(&connection);
  return result;
}

QelBool QelClientReceiverProcessMedia(QelClientReceiver* receiver, const QelSharedPtr_QelMediaFrame* frame) {
  const QelTime now = QelTimeGetCurrentMonotonicTime();
  bool interpolated = false;
  if (frame->object != nullptr && frame->object->type == QEL_MEDIATYPE_Video) {
    interpolated = QelVideoFrameGetInterpolated(frame);
    const QelUint width = QelVideoFrameGetWidth(frame);
    const QelUint height = QelVideoFrameGetHeight(frame);
    qel::MutexLock lock(&receiver->lock);
    receiver->statistics.frameWidth = width;
    receiver->statistics.frameHeight = height;
  } else if (frame->object != nullptr && frame->object->type == QEL_MEDIATYPE_Audio) {
    QelClientReceiverCalculateEnergy(receiver, frame);
    ReceiverMediaRank(receiver, frame, now);
  }
  QelUint payloadType;
  {
    qel::MutexLock lock(&receiver->lock);
    QelRateTrackerUpdateAndGetRate(&receiver->decodedRate, 1, now);
    QelRateTrackerUpdateAndGetRate(&receiver->deliveredRate, 1, now);
    if (!interpolated) {
      QelRateTrackerUpdateAndGetRate(&receiver->decodedNotInterpolatedRate, 1, now);
      QelRateTrackerUpdateAndGetRate(&receiver->deliveredNotInterpolatedRate, 1, now);
    }
    payloadType = receiver->decoderPayloadType;
  }
  if (frame->object != nullptr) ReceiverMediaLogFrame(receiver, frame, now);
  if (!QelUsageGuardAcquire(receiver->session.guard)) return false;
  const QelBool taken = receiver->session.functions->mediaDelivered(
      receiver->session.session, &receiver->sourceDescription, qel::client::ReceiverPrimarySsrc(receiver),
      receiver->userData, payloadType, frame);
  QelUsageGuardRelease(receiver->session.guard);
  return taken;
}

QelBool QelClientReceiverCalculateEnergy(QelClientReceiver* receiver, const QelSharedPtr_QelMediaFrame* frame) {
  if (QelAudioFrameHasEnergy(frame)) return true;
  const QelUint code = frame->object->format.code;
  const QelUint samples = QelAudioFrameGetNumberOfSamples(frame);
  const QelUint channels = QelAudioFrameGetNumberOfChannels(frame);
  QelInt energy = 0;
  if (code == QEL_AUDIOFORMAT_In16) {
    energy =
        QelAudioGetEnergyIn16(reinterpret_cast<const QelInt16*>(QelAudioFrameGetData(frame)), samples, channels, true);
  } else if (code == QEL_AUDIOFORMAT_Fl32) {
    energy = QelAudioGetEnergyFl32(reinterpret_cast<const QelFloat32*>(QelAudioFrameGetData(frame)), samples, channels,
                                   true);
  } else {
    QEL_CLIENT_RECEIVER_LOG(QEL_LOGLEVEL_Warning, "Client receiver %s: invalid audio frame format %u.",
                            QelStringCStr(&receiver->sourceDescription.id), code);
  }
  QelAudioFrameSetEnergy(frame, energy);
  return true;
}

void QelClientReceiverProcessSenderReport(QelClientReceiver* receiver, const QelRtcpSr* report) {
  const QelUint64 seconds = report->ntpTimestamp >> 32;
  const QelUint64 fraction = report->ntpTimestamp & 0xFFFFFFFFu;
  const QelUint ssrc = qel::client::ReceiverPrimarySsrc(receiver);
  qel::MutexLock lock(&receiver->lock);
  if (report->ntpTimestamp == 0) {
    receiver->senderReportTime = QEL_TIME_INFINITE;
    QEL_CLIENT_RECEIVER_LOG(
        QEL_LOGLEVEL_Info, "Received sender report, NTP=%llu (QelTime=QEL_TIME_INFINITE), RTP=%lu from source %u.",
        static_cast<unsigned long long>(report->ntpTimestamp), static_cast<unsigned long>(report->rtpTimestamp), ssrc);
    return;
  }
  receiver->senderReportTime = static_cast<QelTime>(seconds - kReceiverMediaNtpToUnix) * kReceiverMediaSecond +
                               static_cast<QelTime>((fraction * kReceiverMediaSecond) >> 32);
  receiver->senderReportRtpTimestamp = report->rtpTimestamp;
  char date[32];
  QEL_CLIENT_RECEIVER_LOG(
      QEL_LOGLEVEL_Debug, "Received sender report, NTP=%llu (QelTime=%lld \"%s\"), RTP=%lu from source %u.",
      static_cast<unsigned long long>(report->ntpTimestamp), static_cast<long long>(receiver->senderReportTime),
      ReceiverMediaDate(receiver->senderReportTime, date, sizeof date),
      static_cast<unsigned long>(report->rtpTimestamp), ssrc);
}

QelTime QelClientReceiverGetPresentationTime(QelClientReceiver* receiver, QelUint rtpTimestamp) {
  qel::MutexLock lock(&receiver->lock);
  if (receiver->senderReportTime == QEL_TIME_INFINITE || receiver->decoder == nullptr ||
      receiver->decoder->codec.object == nullptr || receiver->decoder->codec.object->clockRate == 0)
    return QEL_TIME_INFINITE;
  const QelUint rate = receiver->decoder->codec.object->clockRate;
  const auto ticks = static_cast<QelInt>(rtpTimestamp - receiver->senderReportRtpTimestamp);
  return receiver->senderReportTime + static_cast<QelTime>(ticks) * kReceiverMediaSecond / rate;
}

QelTime QelClientReceiverGetElapsedTime(QelClientReceiver* receiver, QelUint rtpTimestamp, QelUint clockRate) {
  if (clockRate == 0) {
    QEL_CLIENT_RECEIVER_LOG(QEL_LOGLEVEL_Warning,
                            "Clock rate is 0 in calculation of elapsed time for RTP timestamp %lu for source %u",
                            static_cast<unsigned long>(rtpTimestamp), qel::client::ReceiverPrimarySsrc(receiver));
    clockRate = kReceiverMediaDefaultClockRate;
  }
  qel::MutexLock lock(&receiver->lock);
  if (receiver->elapsedTime == QEL_TIME_INFINITE) {
    receiver->elapsedTime = 0;
    receiver->lastElapsedTimestamp = rtpTimestamp;
    return 0;
  }
  const auto ticks = static_cast<QelInt>(rtpTimestamp - receiver->lastElapsedTimestamp);
  QelTime step = static_cast<QelTime>(ticks) * kReceiverMediaSecond / clockRate;
  // More than two seconds backwards is the 32-bit timestamp wrapping forwards.
  if (static_cast<QelInt64>(ticks) < -2 * static_cast<QelInt64>(clockRate))
    step += static_cast<QelTime>((QelUint64(1) << 32) * kReceiverMediaSecond / clockRate);
  receiver->elapsedTime += step;
  receiver->lastElapsedTimestamp = rtpTimestamp;
  return receiver->elapsedTime;
}

void QelClientReceiverSendFir(QelClientReceiver* receiver) {
  const QelUint ssrc = qel::client::ReceiverPrimarySsrc(receiver);
  if (qel::client::ReceiverFeedback(receiver, QEL_CLIENTRECEIVERFEEDBACK_IsFirPending)) return;
  QEL_CLIENT_RECEIVER_LOG(QEL_LOGLEVEL_Info, "Sending Intra request for ssrc %u", ssrc);
  qel::client::ReceiverFeedback(receiver, QEL_CLIENTRECEIVERFEEDBACK_SendFir);
  qel::MutexLock lock(&receiver->lock);
  ++receiver->statistics.firsSent;
}

void QelClientReceiverClearFir(QelClientReceiver* receiver) {
  if (!qel::client::ReceiverFeedback(receiver, QEL_CLIENTRECEIVERFEEDBACK_IsFirPending)) return;
  QEL_CLIENT_RECEIVER_LOG(QEL_LOGLEVEL_Info, "Clearing Intra request for source %u",
                          qel::client::ReceiverPrimarySsrc(receiver));
  qel::client::ReceiverFeedback(receiver, QEL_CLIENTRECEIVERFEEDBACK_ClearFir);
}

QelBool QelClientReceiverSendNack(QelClientReceiver* receiver, QelUint16 sequence) {
  const QelUint ssrc = qel::client::ReceiverPrimarySsrc(receiver);
  const bool repeat = qel::client::ReceiverFeedback(receiver, QEL_CLIENTRECEIVERFEEDBACK_IsNackPending, sequence);
  if (!qel::client::ReceiverFeedback(receiver, QEL_CLIENTRECEIVERFEEDBACK_SendNack, sequence)) {
    QEL_CLIENT_RECEIVER_LOG(QEL_LOGLEVEL_Info, "Failure sending NACK request for packet %u of source %u", sequence,
                            ssrc);
    return false;
  }
  qel::MutexLock lock(&receiver->lock);
  ++receiver->statistics.nacksSent;
  if (repeat) {
    QEL_CLIENT_RECEIVER_LOG(QEL_LOGLEVEL_Info, "Sending repeated NACK request for packet %u of source %u", sequence,
                            ssrc);
  } else {
    ++receiver->statistics.newNacksSent;
    QEL_CLIENT_RECEIVER_LOG(QEL_LOGLEVEL_Info, "Requested new NACK request for packet %u of source %u", sequence, ssrc);
  }
  return true;
}

QelBool QelClientReceiverClearNack(QelClientReceiver* receiver, QelUint16 sequence) {
  const QelUint ssrc = qel::client::ReceiverPrimarySsrc(receiver);
  const bool was = qel::client::ReceiverFeedback(receiver, QEL_CLIENTRECEIVERFEEDBACK_IsNackPending, sequence);
  if (!qel::client::ReceiverFeedback(receiver, QEL_CLIENTRECEIVERFEEDBACK_ClearNack, sequence)) {
    QEL_CLIENT_RECEIVER_LOG(QEL_LOGLEVEL_Info, "Failure clearing NACK request for packet %u of source %u", sequence,
                            ssrc);
    return false;
  }
  if (was)
    QEL_CLIENT_RECEIVER_LOG(QEL_LOGLEVEL_Info, "Cleared NACK request for packet %u of source %u", sequence, ssrc);
  else
    QEL_CLIENT_RECEIVER_LOG(QEL_LOGLEVEL_Info,
                            "No request pending when clearing NACK request for packet %u of source %u (already "
                            "received?)",
                            sequence, ssrc);
  return true;
}

QelBool QelClientReceiverClearNacks(QelClientReceiver* receiver, QelUint16 first, QelUint16 last) {
  const QelUint ssrc = qel::client::ReceiverPrimarySsrc(receiver);
  const bool cleared = qel::client::ReceiverFeedback(receiver, QEL_CLIENTRECEIVERFEEDBACK_ClearNacks, first, last);
  if (cleared)
    QEL_CLIENT_RECEIVER_LOG(QEL_LOGLEVEL_Info, "Cleared NACK requests for packets %u - %u of source %u", first, last,
                            ssrc);
  else
    QEL_CLIENT_RECEIVER_LOG(QEL_LOGLEVEL_Info, "Failure clearing NACK requests for packets %u - %u of source %u", first,
                            last, ssrc);
  return cleared;
}

QelBool QelClientReceiverClearNacksBefore(QelClientReceiver* receiver, QelUint16 sequence) {
  const QelUint ssrc = qel::client::ReceiverPrimarySsrc(receiver);
  const bool cleared = qel::client::ReceiverFeedback(receiver, QEL_CLIENTRECEIVERFEEDBACK_ClearNacksBefore, sequence);
  if (cleared)
    QEL_CLIENT_RECEIVER_LOG(QEL_LOGLEVEL_Info, "Cleared NACK requests for packets before %u of source %u", sequence,
                            ssrc);
  else
    QEL_CLIENT_RECEIVER_LOG(QEL_LOGLEVEL_Info, "Failure clearing NACK requests for packets before %u of source %u",
                            sequence, ssrc);
  return cleared;
}

void QelClientReceiverGetStatistics(QelClientReceiver* receiver, QelClientReceiverStatistics* statistics) {
  const QelUint nacks = qel::client::ReceiverFeedback(receiver, QEL_CLIENTRECEIVERFEEDBACK_GetNackCount);
  const QelUint loss = qel::client::ReceiverFeedback(receiver, QEL_CLIENTRECEIVERFEEDBACK_GetLossFraction);
  const QelTime now = QelTimeGetCurrentMonotonicTime();
  qel::MutexLock lock(&receiver->lock);
  *statistics = receiver->statistics;
  statistics->nackCount = nacks;
  statistics->lossFraction = loss;
  statistics->packetFrameRate = QelFrameRateTrackerGetFrameRate(&receiver->packetFrameRate, now);
  statistics->decodedFrameRate = QelRateTrackerGetRateAt(&receiver->decodedRate, now);
  statistics->decodedNotInterpolatedFrameRate = QelRateTrackerGetRateAt(&receiver->decodedNotInterpolatedRate, now);
  statistics->deliveredFrameRate = QelRateTrackerGetRateAt(&receiver->deliveredRate, now);
  statistics->deliveredNotInterpolatedFrameRate = QelRateTrackerGetRateAt(&receiver->deliveredNotInterpolatedRate, now);
  statistics->packetRate = QelRateTrackerGetRateAt(&receiver->packetRate, now);
  statistics->bitRate = QelRateTrackerGetRateAt(&receiver->bitRate, now);
  statistics->fecRecovered = receiver->fecReceiver.recoveredCount;
}

QelBool QelClientReceiverSetSelected(QelClientReceiver* receiver, QelBool selected) {
  QelCodecPlugInInstance* decoder;
  {
    qel::MutexLock lock(&receiver->lock);
    decoder = receiver->decoder;
    if (decoder != nullptr) QelDecoderPlugInAcquire(decoder);
  }
  if (decoder == nullptr) return false;
  const auto slot = decoder->functions.decoder->setSelected;
  const QelBool result = slot != nullptr && slot(decoder, selected ? 1 : 0);
  QelDecoderPlugInRelease(decoder);
  return result;
}

QelUint QelClientReceiverGetDecoderPixelRateFactor(QelClientReceiver* receiver) {
  QelCodecPlugInInstance* decoder;
  {
    qel::MutexLock lock(&receiver->lock);
    decoder = receiver->decoder;
    if (decoder != nullptr) QelDecoderPlugInAcquire(decoder);
  }
  if (decoder == nullptr) return 0;
  const auto slot = decoder->functions.decoder->getPixelRateFactor;
  const QelUint factor = slot != nullptr ? slot(decoder) : 0;
  QelDecoderPlugInRelease(decoder);
  return factor;
}

QelUint QelClientReceiverGetClockRate(QelClientReceiver* receiver) {
  qel::MutexLock lock(&receiver->lock);
  return receiver->decoder != nullptr && receiver->decoder->codec.object != nullptr
             ? receiver->decoder->codec.object->clockRate
             : 0;
}
