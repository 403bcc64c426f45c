#include "CodecPlugIn/QelEncoderPlugIn.h"

namespace {

QelEncoderPlugInOwner* EncoderPlugInOwner(const QelCodecPlugInInstance* instance) { return instance->owner.sender; }

}  // namespace

QelUint QelEncoderPlugInSendEncodedFrame(QelCodecPlugInInstance* instance, QelDataBuffer* payload,
                                         const QelEncodedFrameInfo* info, void* opaque, QelBool restart) {
  if (instance->overrideCallback.encoder != nullptr)
    return instance->overrideCallback.encoder(instance, payload, info, opaque);
  QelEncoderPlugInOwner* owner = EncoderPlugInOwner(instance);
  if (owner == nullptr) return 0;
  return owner->functions->sendEncodedFrame(owner, payload, info, opaque, restart);
}

QelUint QelEncoderPlugInGetSendRate(QelCodecPlugInInstance* instance) {
  if (instance->sendRateCallback != nullptr) return instance->sendRateCallback(instance);
  QelEncoderPlugInOwner* owner = EncoderPlugInOwner(instance);
  return owner == nullptr ? 0 : owner->functions->getSendRate(owner);
}

QelBool QelEncoderPlugInSetRetransmissionCacheSize(QelCodecPlugInInstance* instance, QelUint packets) {
  QelEncoderPlugInOwner* owner = EncoderPlugInOwner(instance);
  return owner != nullptr && owner->functions->setRetransmissionCacheSize(owner, packets);
}

QelUint QelEncoderPlugInGetPayloadType(QelCodecPlugInInstance* instance) {
  QelEncoderPlugInOwner* owner = EncoderPlugInOwner(instance);
  if (owner == nullptr) return QEL_ENCODER_PLUGIN_NO_PAYLOAD_TYPE;
  const QelUint payloadType = owner->functions->getPayloadType(owner, &instance->codec);
  // RTP carries 7 bits: anything else is no binding.
  return payloadType <= 127 ? payloadType : QEL_ENCODER_PLUGIN_NO_PAYLOAD_TYPE;
}

const QelEncoderPlugInFunctions* QelEncoderPlugInFindEncoder(QelCodecPlugInInstance* instance,
                                                             const QelMediaCodec* codec, void** context) {
  QelEncoderPlugInOwner* owner = EncoderPlugInOwner(instance);
  if (owner == nullptr) return nullptr;
  return owner->functions->findEncoder(owner, codec, context);
}
