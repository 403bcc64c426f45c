#include "MediaSession/QelClientSender.h"

#include "Audio/QelAudioFrame.h"
#include "Audio/QelAudioLevels.h"
#include "Audio/QelAudioSampleFormat.h"
#include "MediaSession/Private/QelClientSenderInternal.h"
#include "MediaSession/QelClientModule.h"
#include "Os/QelCStr.h"
#include "Os/QelLog.h"
#include "Os/QelTimeInline.h"
#include "Video/QelVideoFrame.h"

#include <iterator>

namespace {

constexpr QelTime kClientSenderRateWindow = 1000000000;

const QelEncoderPlugInOwnerFunctions kClientSenderOwnerFunctions = {
    qel::client::SenderSendEncodedFrameAsOwner, qel::client::SenderGetSendRateAsOwner,
    qel::client::SenderSetCacheSizeAsOwner,     qel::client::SenderGetPayloadTypeAsOwner,
    qel::client::SenderFindEncoderAsOwner,
};

QelUint ClientSenderCategoryOf(QelSourceType type) {
  switch (type) {
    case QEL_SOURCETYPE_InteractiveAudio: return 0;
    case QEL_SOURCETYPE_InteractiveVideo: return 1;
    case QEL_SOURCETYPE_NoninteractiveVideo: return 2;
    default: return 3;
  }
}

bool ClientSenderSameCodec(const QelMediaCodec* a, const QelMediaCodec* b) {
  if (a->object == nullptr || b->object == nullptr) return false;
  return QelCStrCompareNoCase(QelStringCStr(&a->object->encodingName), QelStringCStr(&b->object->encodingName)) == 0 &&
         a->object->clockRate == b->object->clockRate && a->object->channels == b->object->channels;
}

const char* ClientSenderCodecName(const QelMediaCodec* codec) {
  return codec->object != nullptr ? QelStringCStr(&codec->object->encodingName) : "unknown";
}

// The old encoder goes: its queue stops, the listeners hear of it, and the
// sender's reference is given back.
void ClientSenderRetireEncoder(QelClientSender* sender, QelCodecPlugInInstance* encoder) {
  if (encoder == nullptr) return;
  if (encoder->functions.encoder->stopQueue != nullptr) encoder->functions.encoder->stopQueue(encoder);
  if (sender->session.functions->encoderDestroyed != nullptr) {
    sender->session.functions->encoderDestroyed(sender->session.session, &sender->sourceDescription.id);
  }
  QelClientMediaSessionListenersNotifyEncoderDestroyed(
      sender->session.listeners, sender->session.guard, static_cast<QelClientMediaSession*>(sender->session.session),
      &sender->sourceDescription, qel::client::SenderPrimarySsrc(sender), encoder, sender->userData);
  QelEncoderPlugInRelease(encoder);
}

void ClientSenderAnnounceEncoder(QelClientSender* sender, QelCodecPlugInInstance* encoder) {
  QelClientMediaSessionListenersNotifyEncoderCreated(
      sender->session.listeners, sender->session.guard, static_cast<QelClientMediaSession*>(sender->session.session),
      &sender->sourceDescription, qel::client::SenderPrimarySsrc(sender), encoder, sender->userData);
}

// Installs under the lock what the new encoder needs; the caller holds the lock.
void ClientSenderInstall(QelClientSender* sender, QelCodecPlugInInstance* encoder) {
  sender->encoder = encoder;
  sender->lastFir.valid = false;
  sender->switching = false;
}

void ClientSenderConfigure(QelClientSender* sender, QelCodecPlugInInstance* encoder) {
  const QelEncoderPlugInFunctions* slots = encoder->functions.encoder;
  const void* serverParams;
  QelUint targetBitRate;
  {
    qel::MutexLock lock(&sender->lock);
    serverParams = sender->serverParams;
    targetBitRate = sender->targetBitRate;
  }
  slots->setServerParams(encoder, serverParams);
  slots->setTargetBitRate(encoder, targetBitRate);
  const QelUint cacheSize = slots->getRetransmissionCacheSize(encoder);
  qel::MutexLock lock(&sender->lock);
  QelRtpPacketCacheSetSize(&sender->retransmissionCache, cacheSize);
}

// Installs `created`, retiring the encoder it replaces; a selection that
// arrives meanwhile on another thread is installed after it, in turn.
void ClientSenderSwitch(QelClientSender* sender, QelCodecPlugInInstance* created) {
  QelCodecPlugInInstance* old;
  {
    qel::MutexLock lock(&sender->lock);
    if (sender->switching) {
      if (sender->pendingEncoder != nullptr) QelEncoderPlugInRelease(sender->pendingEncoder);
      sender->pendingEncoder = created;
      return;
    }
    old = sender->encoder;
    sender->encoder = nullptr;
    sender->switching = true;
  }
  QelCodecPlugInInstance* installing = created;
  for (;;) {
    ClientSenderRetireEncoder(sender, old);
    ClientSenderAnnounceEncoder(sender, installing);
    qel::MutexLock lock(&sender->lock);
    if (sender->pendingEncoder == nullptr) {
      ClientSenderInstall(sender, installing);
      break;
    }
    old = installing;
    installing = sender->pendingEncoder;
    sender->pendingEncoder = nullptr;
  }
  ClientSenderConfigure(sender, installing);
  if (sender->session.functions->encoderCreated != nullptr) {
    sender->session.functions->encoderCreated(sender->session.session, &sender->sourceDescription.id, installing);
  }
}

void ClientSenderRefreshCodecs(QelClientSender* sender, QelUint payloadType) {
  const QelClientSenderSessionFunctions* functions = sender->session.functions;
  QelMediaCodec fec;
  QelMediaCodec rtx;
  const bool hasFec = functions->getFecCodec(sender->session.session, &sender->connection, &fec);
  const bool hasRtx = functions->getRtxCodec(sender->session.session, &sender->connection, payloadType, &rtx);
  qel::MutexLock lock(&sender->lock);
  sender->payloadType = static_cast<QelUint8>(payloadType);
  qel::client::SenderStoreCodec(sender, &sender->fecCodec, hasFec ? &fec : nullptr);
  qel::client::SenderStoreCodec(sender, &sender->rtxCodec, hasRtx ? &rtx : nullptr);
  if (hasFec) QelMediaCodecDestruct(&fec);
  if (hasRtx) QelMediaCodecDestruct(&rtx);
}

void ClientSenderDestruct(QelClientSender* sender) {
  QelCodecPlugInInstance* encoder = sender->encoder;
  sender->encoder = nullptr;
  if (sender->pendingEncoder != nullptr) QelEncoderPlugInRelease(sender->pendingEncoder);
  ClientSenderRetireEncoder(sender, encoder);
  if (sender->session.functions->senderDestroyed != nullptr)
    sender->session.functions->senderDestroyed(sender->session.session, sender->userData);
  QelMediaConnectionDestruct(&sender->connection);
  qel::client::SenderStoreCodec(sender, &sender->rtxCodec, nullptr);
  qel::client::SenderStoreCodec(sender, &sender->fecCodec, nullptr);
  QelUlpFecGeneratorDestruct(&sender->fecSender);
  QelEnergyRankerCandidateDestruct(&sender->energyCandidate);
  QelMediaPayloadDestruct(&sender->cacheStaging);
  QelRtpPacketCacheDestruct(&sender->retransmissionCache);
  QelRateTrackerDestruct(&sender->sendBitRate);
  QelFrameRateTrackerDestruct(&sender->frameRate);
  QelRateTrackerDestruct(&sender->inputFrameRate);
  QelRtpSenderHeaderDestruct(&sender->secondaryHeader);
  QelRtpSenderHeaderDestruct(&sender->primaryHeader);
  QelSourceDescriptionDestruct(&sender->sourceDescription);
  QelMutexDestruct(&sender->lock);
}

// Energy in dB of an audio frame: its own "energy" when set, else measured.
void ClientSenderMeasureAudio(QelClientSender* sender, const QelSharedPtr_QelMediaFrame* frame) {
  QelInt energy = QEL_AUDIO_SILENCE_DB;
  if (QelAudioFrameHasEnergy(frame)) {
    energy = QelAudioFrameGetEnergy(frame);
  } else {
    const QelUint samples = QelAudioFrameGetNumberOfSamples(frame);
    const QelUint channels = QelAudioFrameGetNumberOfChannels(frame);
    const QelUint code = frame->object->format.code;
    if (code == QEL_AUDIOFORMAT_In16) {
      energy = QelAudioGetEnergyIn16(reinterpret_cast<const QelInt16*>(QelAudioFrameGetData(frame)), samples, channels,
                                     true);
    } else if (code == QEL_AUDIOFORMAT_Fl32) {
      energy = QelAudioGetEnergyFl32(reinterpret_cast<const QelFloat32*>(QelAudioFrameGetData(frame)), samples,
                                     channels, true);
    } else {
      return;
    }
    QelAudioFrameSetEnergy(frame, energy);
  }
  QelBool speech = false;
  QelAudioFrameGetSpeechDetected(frame, &speech);
  qel::MutexLock lock(&sender->lock);
  sender->energy = energy;
  sender->speechFlag = speech;
  QelBool changed = false;
  QelEnergyRankerCandidateUpdate(&sender->energyCandidate, static_cast<QelInt8>(energy), speech ? 1 : 0, &changed);
}

}  // namespace

const char* QelClientSenderStatusGetName(QelInt status) {
  static const char* const kNames[] = {"OK",         "Not registered", "Not connected",       "Disabled",  "Paused",
                                       "No encoder", "Encode failed",  "No connection found", "Not shared"};
  return status >= 0 && status < static_cast<QelInt>(std::size(kNames)) ? kNames[status] : "?";
}

QelClientSender* QelClientSenderConstruct(QelClientSender* sender, const QelSourceDescription* source,
                                          const QelClientSenderSession* session, const QelMediaConnection* connection,
                                          void* userData, QelAllocator* allocator) {
  sender->ownerFunctions = &kClientSenderOwnerFunctions;
  if (QelSourceDescriptionConstructCopy(&sender->sourceDescription, source) == nullptr) return nullptr;
  if (QelRtpSenderHeaderConstruct(&sender->primaryHeader, allocator) == nullptr) {
    QelSourceDescriptionDestruct(&sender->sourceDescription);
    return nullptr;
  }
  if (QelRtpSenderHeaderConstruct(&sender->secondaryHeader, allocator) == nullptr) {
    QelRtpSenderHeaderDestruct(&sender->primaryHeader);
    QelSourceDescriptionDestruct(&sender->sourceDescription);
    return nullptr;
  }
  if (QelRtpPacketCacheConstruct(&sender->retransmissionCache, 0, allocator) == nullptr) {
    QelRtpSenderHeaderDestruct(&sender->secondaryHeader);
    QelRtpSenderHeaderDestruct(&sender->primaryHeader);
    QelSourceDescriptionDestruct(&sender->sourceDescription);
    return nullptr;
  }
  if (QelMediaPayloadConstruct(&sender->cacheStaging, allocator) == nullptr) {
    QelRtpPacketCacheDestruct(&sender->retransmissionCache);
    QelRtpSenderHeaderDestruct(&sender->secondaryHeader);
    QelRtpSenderHeaderDestruct(&sender->primaryHeader);
    QelSourceDescriptionDestruct(&sender->sourceDescription);
    return nullptr;
  }
  QelMutexConstruct(&sender->lock);
  sender->referenceCount = 1;
  sender->statistics = QelClientSenderStatistics{};
  sender->statistics.roundTripTime = QEL_TIME_INFINITE;
  QelRateTrackerConstruct(&sender->inputFrameRate, kClientSenderRateWindow, allocator);
  QelFrameRateTrackerConstruct(&sender->frameRate, allocator);
  QelRateTrackerConstruct(&sender->sendBitRate, kClientSenderRateWindow, allocator);
  QelEnergyRankerCandidateConstruct(&sender->energyCandidate, session->energyRanker, allocator);
  sender->energy = QEL_AUDIO_SILENCE_DB;
  sender->speechFlag = false;
  QelUlpFecGeneratorConstruct(&sender->fecSender, allocator);
  sender->lastFecTime = 0;
  sender->fecCodec = nullptr;
  sender->rtxCodec = nullptr;
  sender->encoder = nullptr;
  sender->pendingEncoder = nullptr;
  sender->switching = false;
  sender->enabled = false;
  sender->paused = false;
  sender->fecEnabled = false;
  sender->serverParams = nullptr;
  sender->show = QelLocalSourceShowParameters{};
  sender->targetBitRate = 0;
  sender->maxBitRateOverride = -1;
  QelClientSenderSetHasSent(sender, false);
  sender->reservationDone = false;
  sender->payloadType = 255;
  sender->lastFir = QelClientSenderLastFir{false, 0, 0};
  QelMediaConnectionConstructCopy(&sender->connection, connection);
  sender->intraSlicesQueued = 0;
  sender->lastIntraSendTime = 0;
  sender->allocatedBitRate = 0;
  sender->session = *session;
  sender->userData = userData;
  sender->allocator = allocator;
  QelClientSenderSetBandwidthCategory(sender, ClientSenderCategoryOf(source->type));
  sender->bandwidthCounted = false;
  QelRtpSenderHeaderSetSsrc(&sender->primaryHeader, qel::client::SenderPrimarySsrc(sender), 0xFFFFFFFFu);
  if (qel::client::SenderHasSecondarySsrc(sender))
    QelRtpSenderHeaderSetSsrc(&sender->secondaryHeader, qel::client::SenderSecondarySsrc(sender), 0xFFFFFFFFu);
  QelMediaCodec fec;
  if (session->functions->getFecCodec(session->session, connection, &fec)) {
    // Without memory for the block the sender only goes without FEC.
    qel::client::SenderStoreCodec(sender, &sender->fecCodec, &fec);
    QelMediaCodecDestruct(&fec);
  }
  return sender;
}

QelClientSender* QelClientSenderCreate(const QelSourceDescription* source, const QelClientSenderSession* session,
                                       const QelMediaConnection* connection, void* userData, QelAllocator* allocator) {
  auto* sender = static_cast<QelClientSender*>(QelAllocatorAllocate(allocator, sizeof(QelClientSender)));
  if (sender == nullptr) return nullptr;
  if (QelClientSenderConstruct(sender, source, session, connection, userData, allocator) == nullptr) {
    QelAllocatorDeallocate(allocator, sender, sizeof(QelClientSender));
    return nullptr;
  }
  return sender;
}

void QelClientSenderAcquire(QelClientSender* sender) {
  qel::MutexLock lock(&sender->lock);
  ++sender->referenceCount;
}

void QelClientSenderRelease(QelClientSender* sender) {
  {
    qel::MutexLock lock(&sender->lock);
    if (--sender->referenceCount > 0) return;
  }
  QelAllocator* allocator = sender->allocator;
  ClientSenderDestruct(sender);
  QelAllocatorDeallocate(allocator, sender, sizeof(QelClientSender));
}

QelBool QelClientSenderSelectCodec(QelClientSender* sender, const QelMediaCodec* codec, QelUint payloadType) {
  bool needed;
  {
    qel::MutexLock lock(&sender->lock);
    needed = sender->encoder == nullptr || !ClientSenderSameCodec(&sender->encoder->codec, codec);
  }
  if (needed) {
    const QelString* name = codec->object != nullptr ? &codec->object->encodingName : nullptr;
    void* context = nullptr;
    const QelEncoderPlugInFunctions* encoderClass =
        name != nullptr ? QelCodecRegistryFindEncoder(sender->session.registry, name, &context) : nullptr;
    if (encoderClass == nullptr) {
      QEL_CLIENT_SENDER_LOG(QEL_LOGLEVEL_Error, "No encoder plug-in registered for codec %s",
                            ClientSenderCodecName(codec));
      return false;
    }
    QelCodecPlugInInstance* created =
        encoderClass->construct(&sender->sourceDescription, codec, reinterpret_cast<QelEncoderPlugInOwner*>(sender),
                                context, sender->allocator);
    if (created == nullptr) {
      QEL_CLIENT_SENDER_LOG(QEL_LOGLEVEL_Error, "Encoder construct failure for codec %s", ClientSenderCodecName(codec));
      return false;
    }
    QEL_CLIENT_SENDER_LOG(QEL_LOGLEVEL_Info, "Created encoder for codec %s", ClientSenderCodecName(codec));
    ClientSenderSwitch(sender, created);
  }
  ClientSenderRefreshCodecs(sender, payloadType);
  return true;
}

void QelClientSenderStopEncoder(QelClientSender* sender) {
  QelCodecPlugInInstance* encoder;
  {
    qel::MutexLock lock(&sender->lock);
    if (sender->switching) return;
    encoder = sender->encoder;
    sender->encoder = nullptr;
    QelClientSenderSetHasSent(sender, false);
  }
  ClientSenderRetireEncoder(sender, encoder);
}

QelClientSenderStatus QelClientSenderEncode(QelClientSender* sender, const QelSharedPtr_QelMediaFrame* frame) {
  const QelTime start = QelTimeGetCurrentMonotonicTime();
  QelUint inputRate;
  QelCodecPlugInInstance* encoder;
  {
    qel::MutexLock lock(&sender->lock);
    inputRate = QelRateTrackerUpdateAndGetRate(&sender->inputFrameRate, 1, start);
    if (!sender->enabled) return QEL_CLIENTSENDERSTATUS_Disabled;
    if (sender->paused) return QEL_CLIENTSENDERSTATUS_Paused;
    encoder = sender->encoder;
    if (encoder == nullptr) return QEL_CLIENTSENDERSTATUS_NoEncoder;
    QelEncoderPlugInAcquire(encoder);
  }
  if (frame->object != nullptr && frame->object->type == QEL_MEDIATYPE_Video) {
    const QelUint width = QelVideoFrameGetWidth(frame);
    const QelUint height = QelVideoFrameGetHeight(frame);
    qel::MutexLock lock(&sender->lock);
    sender->statistics.frameWidth = width;
    sender->statistics.frameHeight = height;
  } else if (frame->object != nullptr && frame->object->type == QEL_MEDIATYPE_Audio) {
    ClientSenderMeasureAudio(sender, frame);
  }
  const QelBool encoded = encoder->functions.encoder->sendFrame(encoder, frame);
  const QelTime took = QelTimeGetCurrentMonotonicTime() - start;
  if (inputRate > 0 && took > 2000000000 / static_cast<QelTime>(inputRate)) {
    QEL_CLIENT_SENDER_LOG(
        QEL_LOGLEVEL_Warning, "Encode of %s frame for source %s took %lld.%06ld ms; input frame rate is %zu fps",
        ClientSenderCodecName(&encoder->codec), QelStringCStr(&sender->sourceDescription.id),
        static_cast<long long>(took / 1000000), static_cast<long>(took % 1000000), static_cast<QelSizeT>(inputRate));
  }
  QelEncoderPlugInRelease(encoder);
  return encoded ? QEL_CLIENTSENDERSTATUS_OK : QEL_CLIENTSENDERSTATUS_EncodeFailed;
}

QelCodecPlugInInstance* QelClientSenderAcquireEncoder(QelClientSender* sender) {
  qel::MutexLock lock(&sender->lock);
  if (sender->encoder != nullptr) QelEncoderPlugInAcquire(sender->encoder);
  return sender->encoder;
}

void QelClientSenderReleaseEncoder(QelCodecPlugInInstance* encoder) {
  if (encoder != nullptr) QelEncoderPlugInRelease(encoder);
}

QelUint QelClientSenderGetClockRate(QelClientSender* sender) {
  qel::MutexLock lock(&sender->lock);
  return sender->encoder != nullptr && sender->encoder->codec.object != nullptr
             ? sender->encoder->codec.object->clockRate
             : 0;
}

QelUint QelClientSenderGetSendBitRate(QelClientSender* sender) {
  qel::MutexLock lock(&sender->lock);
  return QelRateTrackerGetRateAt(&sender->sendBitRate, QelTimeGetCurrentMonotonicTime());
}

QelBool QelClientSenderIsSending(QelClientSender* sender) {
  qel::MutexLock lock(&sender->lock);
  return sender->enabled && !sender->paused && QelClientSenderHasSent(sender);
}

void QelClientSenderSetInteractive(QelClientSender* sender, QelBool interactive) {
  QelClientSenderSetBandwidthCategory(sender, interactive ? 1 : 2);
}

QelBool QelClientSenderIsSecondarySsrc(QelClientSender* sender, QelUint ssrc) {
  return qel::client::SenderHasSecondarySsrc(sender) && ssrc != qel::client::SenderPrimarySsrc(sender) &&
         ssrc == qel::client::SenderSecondarySsrc(sender);
}

void QelClientSenderSetRetransmissionCacheSize(QelClientSender* sender, QelUint packets) {
  qel::MutexLock lock(&sender->lock);
  QelRtpPacketCacheSetSize(&sender->retransmissionCache, packets);
}

void QelClientSenderSetEnabled(QelClientSender* sender, QelBool enabled) {
  qel::MutexLock lock(&sender->lock);
  sender->enabled = enabled;
}

void QelClientSenderSetPaused(QelClientSender* sender, QelBool paused) {
  qel::MutexLock lock(&sender->lock);
  sender->paused = paused;
}

void QelClientSenderSetFecEnabled(QelClientSender* sender, QelBool enabled) {
  qel::MutexLock lock(&sender->lock);
  sender->fecEnabled = enabled;
}

void QelClientSenderSetTargetBitRate(QelClientSender* sender, QelUint bitRate) {
  QelCodecPlugInInstance* encoder;
  {
    qel::MutexLock lock(&sender->lock);
    sender->targetBitRate = bitRate;
    encoder = sender->encoder;
    if (encoder != nullptr) QelEncoderPlugInAcquire(encoder);
  }
  if (encoder == nullptr) return;
  encoder->functions.encoder->setTargetBitRate(encoder, bitRate);
  QelEncoderPlugInRelease(encoder);
}

void QelClientSenderGetStatistics(QelClientSender* sender, QelClientSenderStatistics* statistics) {
  const QelTime now = QelTimeGetCurrentMonotonicTime();
  qel::MutexLock lock(&sender->lock);
  *statistics = sender->statistics;
  statistics->inputFrameRate = QelRateTrackerGetRateAt(&sender->inputFrameRate, now);
  statistics->sentFrameRate = QelFrameRateTrackerGetFrameRate(&sender->frameRate, now);
  statistics->sendBitRate = QelRateTrackerGetRateAt(&sender->sendBitRate, now);
}

namespace qel::client {

QelUint SenderPrimarySsrc(const QelClientSender* sender) {
  const QelVector_QelSourceSsrc* ssrcs = &sender->sourceDescription.ssrcs;
  return ssrcs->begin != ssrcs->end ? ssrcs->begin->ssrc : 0;
}

QelBool SenderHasSecondarySsrc(const QelClientSender* sender) {
  const QelVector_QelSourceSsrc* ssrcs = &sender->sourceDescription.ssrcs;
  return ssrcs->begin != ssrcs->end && ssrcs->begin->hasSecondarySsrc;
}

QelUint SenderSecondarySsrc(const QelClientSender* sender) {
  return SenderHasSecondarySsrc(sender) ? sender->sourceDescription.ssrcs.begin->secondarySsrc
                                        : SenderPrimarySsrc(sender);
}

void SenderStoreCodec(QelClientSender* sender, QelMediaCodec** slot, const QelMediaCodec* codec) {
  if (codec == nullptr) {
    if (*slot == nullptr) return;
    QelMediaCodecDestruct(*slot);
    QelAllocatorDeallocate(sender->allocator, *slot, sizeof(QelMediaCodec));
    *slot = nullptr;
    return;
  }
  if (*slot != nullptr) {
    QelMediaCodecAssign(*slot, codec);
    return;
  }
  auto* block = static_cast<QelMediaCodec*>(QelAllocatorAllocate(sender->allocator, sizeof(QelMediaCodec)));
  if (block != nullptr) *slot = QelMediaCodecConstructCopy(block, codec);
}

}  // namespace qel::client
