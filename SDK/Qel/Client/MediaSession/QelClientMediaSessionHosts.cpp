// The session's side of the sender's and receiver's tables: codecs and
// payload types come from the connection's local description (numbered
// against the far end's at connect), feedback goes to the connection's RTCP
// session, and the owner hears of frames and of senders and receivers that
// go.
#include "Client/ResourceManager/QelResourceManagerSources.h"
#include "MediaSession/Private/QelClientMediaSessionInternal.h"
#include "MediaSession/QelClientMediaSessionSendPath.h"

namespace {

QelClientMediaSession* MediaSessionHostOf(void* session) { return static_cast<QelClientMediaSession*>(session); }

// Copies of the connection's listed codecs, under its lock.
bool MediaSessionHostCodecs(const QelMediaConnection* connection, QelVector_QelMediaCodec* codecs) {
  QelMediaConnectionImpl* impl = connection->impl;
  if (impl == nullptr) return false;
  qel::MutexLock lock(&impl->lock);
  return QelMediaDescriptionGetMediaCodecs(&impl->localDescription, codecs);
}

QelUint MediaSessionHostPayloadTypeOf(const QelMediaConnection* connection, const QelMediaCodec* codec) {
  QelMediaConnectionImpl* impl = connection->impl;
  if (impl == nullptr || codec->object == nullptr) return 255;
  qel::MutexLock lock(&impl->lock);
  const QelInt* type = QelMediaDescriptionFindPayloadType(&impl->localDescription.payloadTypeByCodec, codec);
  return type != nullptr ? static_cast<QelUint>(*type) : 255;
}

// The codec bound to the payload type, constructed in `codec`.
bool MediaSessionHostCodecAt(const QelMediaConnection* connection, QelUint payloadType, QelMediaCodec* codec) {
  QelMediaConnectionImpl* impl = connection->impl;
  if (impl == nullptr) return false;
  qel::MutexLock lock(&impl->lock);
  const QelInt key = static_cast<QelInt>(payloadType);
  QelUnordered_QelInt__QelMediaCodec* codecs = &impl->localDescription.codecByPayloadType;
  auto* node = QelUnordered_QelInt__QelMediaCodecFind(codecs, &key);
  if (node == QelUnordered_QelInt__QelMediaCodecEnd(codecs)) return false;
  return QelMediaCodecConstructCopy(codec, &node->element.second) != nullptr;
}

QelUint MediaSessionHostSendRtp(void* session, QelClientSender* sender, const QelClientSenderPacket* packet) {
  QelClientMediaSession* self = MediaSessionHostOf(session);
  const QelUint bytes = QelClientMediaSessionSendRtp(self, sender, packet);
  if (self->callbacks.packetSent != nullptr) {
    self->callbacks.packetSent(self, &sender->sourceDescription, packet, bytes, self->userData);
  }
  return bytes;
}

QelBool MediaSessionHostFecCodec(void* session, const QelMediaConnection* connection, QelMediaCodec* codec) {
  QelVector_QelMediaCodec codecs;
  QelVector_QelMediaCodecConstructDefault(&codecs, MediaSessionHostOf(session)->allocator);
  *codec = QelMediaCodec{};
  const bool found = MediaSessionHostCodecs(connection, &codecs) && QelVector_QelMediaCodecFindUlpfec(&codecs, codec);
  QelVector_QelMediaCodecDestruct(&codecs);
  if (!found) QelMediaCodecDestruct(codec);
  return found;
}

QelUint MediaSessionHostPayloadType(void*, const QelMediaConnection* connection, const QelMediaCodec* codec) {
  return MediaSessionHostPayloadTypeOf(connection, codec);
}

QelBool MediaSessionHostRtxCodec(void* session, const QelMediaConnection* connection, QelUint payloadType,
                                 QelMediaCodec* codec) {
  QelMediaCodec media;
  if (!MediaSessionHostCodecAt(connection, payloadType, &media)) return false;
  QelVector_QelMediaCodec codecs;
  QelVector_QelMediaCodecConstructDefault(&codecs, MediaSessionHostOf(session)->allocator);
  *codec = QelMediaCodec{};
  const bool found =
      MediaSessionHostCodecs(connection, &codecs) && QelVector_QelMediaCodecFindRtxFor(&codecs, &media, codec);
  QelVector_QelMediaCodecDestruct(&codecs);
  QelMediaCodecDestruct(&media);
  if (!found) QelMediaCodecDestruct(codec);
  return found;
}

QelBool MediaSessionHostDummyExtensions(void*, const QelMediaConnection* connection, QelRtpPacket* header,
                                        const QelDataBuffer* extension) {
  if (connection->impl == nullptr) return true;
  return QelMediaConnectionAddDummyExtensionHeaders(const_cast<QelMediaConnection*>(connection), header, extension);
}

QelUint MediaSessionHostEnergyId(void*, const QelMediaConnection* connection) {
  if (connection->impl == nullptr) return 0;
  const QelUint8 id = connection->impl->extensionIds[QEL_MEDIACONNECTIONEXTENSION_Energy];
  return id == QEL_MEDIACONNECTION_EXTENSION_ID_NONE ? 0 : id;
}

// Audio's share of the send rate is known once the audio senders have sent.
QelUint MediaSessionHostActiveNominal(void* session, const QelClientSender* asking) {
  QelClientMediaSession* self = MediaSessionHostOf(session);
  QelUint sum = 0;
  qel::MutexLock lock(&self->localSourcesLock);
  for (auto* node = QelUnordered_QelString__QelClientSenderPtrBegin(&self->localSourceIds);
       node != QelUnordered_QelString__QelClientSenderPtrEnd(&self->localSourceIds);
       node = QelUnordered_QelString__QelClientSenderPtrNext(node)) {
    QelClientSender* sender = node->element.second;
    const QelSourceType type = sender->sourceDescription.type;
    if (sender == asking || !QelClientSenderHasSent(sender) ||
        (type != QEL_SOURCETYPE_InteractiveAudio && type != QEL_SOURCETYPE_NoninteractiveAudio &&
         type != QEL_SOURCETYPE_InteractiveVideo)) {
      continue;
    }
    QelCodecPlugInInstance* encoder = QelClientSenderAcquireEncoder(sender);
    if (encoder == nullptr) continue;
    sum += encoder->functions.encoder->getNominalBitRate(encoder);
    QelClientSenderReleaseEncoder(encoder);
  }
  return sum;
}

void MediaSessionHostSenderGone(void* session, void* userData) {
  QelClientMediaSession* self = MediaSessionHostOf(session);
  if (self->callbacks.senderDestroyed != nullptr) self->callbacks.senderDestroyed(self, userData, self->userData);
}

// The resource manager hears of encoders only when it runs.
void MediaSessionHostEncoderCreated(void* session, const QelString* sourceId, QelCodecPlugInInstance* encoder) {
  QelResourceManager* manager = &MediaSessionHostOf(session)->resourceManager;
  if (QelResourceManagerIsEnabled(manager)) QelResourceManagerSetEncoderCreated(manager, sourceId, encoder);
}

void MediaSessionHostEncoderDestroyed(void* session, const QelString* sourceId) {
  QelResourceManager* manager = &MediaSessionHostOf(session)->resourceManager;
  if (QelResourceManagerIsEnabled(manager)) QelResourceManagerSetEncoderDestroyed(manager, sourceId);
}

const QelClientSenderSessionFunctions kMediaSessionSenderFunctions = {
    MediaSessionHostSendRtp,          MediaSessionHostFecCodec,        MediaSessionHostPayloadType,
    MediaSessionHostRtxCodec,         MediaSessionHostDummyExtensions, MediaSessionHostEnergyId,
    MediaSessionHostActiveNominal,    MediaSessionHostSenderGone,      MediaSessionHostEncoderCreated,
    MediaSessionHostEncoderDestroyed,
};

QelBool MediaSessionHostReceiverCodec(void*, const QelMediaConnection* connection, QelUint payloadType,
                                      QelMediaCodec* codec) {
  return MediaSessionHostCodecAt(connection, payloadType, codec);
}

QelUint MediaSessionHostRtxPayloadType(void* session, const QelMediaConnection* connection, QelUint payloadType) {
  QelMediaCodec rtx;
  if (!MediaSessionHostRtxCodec(session, connection, payloadType, &rtx)) return QEL_CLIENTRECEIVER_NO_PAYLOAD_TYPE;
  const QelUint type = MediaSessionHostPayloadTypeOf(connection, &rtx);
  QelMediaCodecDestruct(&rtx);
  return type == 255 ? QEL_CLIENTRECEIVER_NO_PAYLOAD_TYPE : type;
}

QelUint MediaSessionHostFecPayloadType(void* session, const QelMediaConnection* connection) {
  QelMediaCodec fec;
  if (!MediaSessionHostFecCodec(session, connection, &fec)) return QEL_CLIENTRECEIVER_NO_PAYLOAD_TYPE;
  const QelUint type = MediaSessionHostPayloadTypeOf(connection, &fec);
  QelMediaCodecDestruct(&fec);
  return type == 255 ? QEL_CLIENTRECEIVER_NO_PAYLOAD_TYPE : type;
}

QelUint MediaSessionHostFeedback(void* session, const QelMediaConnection* constConnection,
                                 const QelSourceDescription* source, QelClientReceiverFeedback operation, QelUint ssrc,
                                 QelUint value, QelUint end) {
  auto* connection = const_cast<QelMediaConnection*>(constConnection);
  if (connection->impl == nullptr) return 0;
  const auto sequence = static_cast<QelUint16>(value);
  switch (operation) {
    case QEL_CLIENTRECEIVERFEEDBACK_SendFir: {
      QelClientMediaSession* self = MediaSessionHostOf(session);
      if (self->callbacks.intraRequested != nullptr && QelUsageGuardAcquire(&self->guard)) {
        const QelBool handled = self->callbacks.intraRequested(self, source, ssrc, self->userData);
        QelUsageGuardRelease(&self->guard);
        if (handled) return 1;
      }
      return QelMediaConnectionSendFir(connection, ssrc);
    }
    case QEL_CLIENTRECEIVERFEEDBACK_ClearFir: return QelMediaConnectionClearFir(connection, ssrc);
    case QEL_CLIENTRECEIVERFEEDBACK_IsFirPending: return QelMediaConnectionIsSendingFir(connection, ssrc);
    case QEL_CLIENTRECEIVERFEEDBACK_SendNack: return QelMediaConnectionSendNack(connection, ssrc, sequence);
    case QEL_CLIENTRECEIVERFEEDBACK_ClearNack: return QelMediaConnectionClearNack(connection, ssrc, sequence);
    case QEL_CLIENTRECEIVERFEEDBACK_IsNackPending: return QelMediaConnectionIsNackPending(connection, ssrc, sequence);
    case QEL_CLIENTRECEIVERFEEDBACK_ClearNacks:
      return QelMediaConnectionClearNacks(connection, ssrc, sequence, static_cast<QelUint16>(end));
    case QEL_CLIENTRECEIVERFEEDBACK_ClearNacksBefore:
      return QelMediaConnectionClearNacksBefore(connection, ssrc, sequence);
    case QEL_CLIENTRECEIVERFEEDBACK_ClearAllNacks: return QelMediaConnectionClearFeedback(connection, ssrc);
    case QEL_CLIENTRECEIVERFEEDBACK_SetNackWindow: return QelMediaConnectionSetNackHistory(connection, ssrc, value);
    case QEL_CLIENTRECEIVERFEEDBACK_GetNackCount: return QelMediaConnectionGetNackCount(connection, ssrc);
    case QEL_CLIENTRECEIVERFEEDBACK_GetLossFraction: return QelMediaConnectionGetLossFraction(connection, ssrc);
  }
  return 0;
}

QelBool MediaSessionHostDelivered(void* session, const QelSourceDescription* source, QelUint ssrc, void* userData,
                                  QelUint payloadType, const QelSharedPtr_QelMediaFrame* frame) {
  QelClientMediaSession* self = MediaSessionHostOf(session);
  if (self->destroying) return false;
  if (self->callbacks.mediaReceived != nullptr) {
    self->callbacks.mediaReceived(self, source, ssrc, userData, payloadType, frame, self->userData);
  }
  return true;
}

void MediaSessionHostLoudest(void* session, QelUint ssrc, void* userData) {
  QelClientMediaSession* self = MediaSessionHostOf(session);
  if (self->callbacks.loudestSource == nullptr || !QelUsageGuardAcquire(&self->guard)) return;
  if (!self->destroying) self->callbacks.loudestSource(self, ssrc, userData, self->userData);
  QelUsageGuardRelease(&self->guard);
}

void MediaSessionHostReceiverGone(void* session, void* userData) {
  QelClientMediaSession* self = MediaSessionHostOf(session);
  if (self->callbacks.receiverDestroyed != nullptr) self->callbacks.receiverDestroyed(self, userData, self->userData);
}

const QelClientReceiverSessionFunctions kMediaSessionReceiverFunctions = {
    MediaSessionHostReceiverCodec, MediaSessionHostRtxPayloadType, MediaSessionHostFecPayloadType,
    MediaSessionHostFeedback,      MediaSessionHostDelivered,      MediaSessionHostLoudest,
    MediaSessionHostReceiverGone,
};

}  // namespace

QelClientSenderSession QelClientMediaSessionSenderHost(QelClientMediaSession* session) {
  return {&kMediaSessionSenderFunctions,
          session,
          session->codecRegistry,
          &session->listeners,
          &session->guard,
          &session->aba,
          &session->localEnergyRanker,
          &session->fecListNodes};
}

QelClientReceiverSession QelClientMediaSessionReceiverHost(QelClientMediaSession* session) {
  return {&kMediaSessionReceiverFunctions, session, session->codecRegistry, &session->listeners, &session->guard,
          &session->remoteEnergyRanker};
}
