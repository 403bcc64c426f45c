#include "CodecPlugIn/QelDecoderPlugIn.h"

namespace {

QelDecoderPlugInOwner* Owner(const QelCodecPlugInInstance* instance) { return instance->owner.receiver; }

// The owner whose statistics the instance feeds: none while an override takes
// the output, since a composite decoder counts for its sub-decoders.
QelDecoderPlugInOwner* CountingOwner(const QelCodecPlugInInstance* instance) {
  return QelDecoderPlugInHasOverride(instance) ? nullptr : Owner(instance);
}

QelUint ClockRate(const QelCodecPlugInInstance* instance) {
  return instance->codec.object == nullptr ? 0 : instance->codec.object->clockRate;
}

}  // namespace

QelBool QelDecoderPlugInHasOverride(const QelCodecPlugInInstance* instance) {
  return instance->overrideCallback.decoder != nullptr;
}

QelBool QelDecoderPlugInDeliverFrame(QelCodecPlugInInstance* instance, const QelSharedPtr_QelMediaFrame* frame,
                                     void* context) {
  if (instance->overrideCallback.decoder != nullptr) return instance->overrideCallback.decoder(frame, context);
  QelDecoderPlugInOwner* owner = Owner(instance);
  return owner != nullptr && owner->functions->processMedia(owner, frame);
}

void QelDecoderPlugInFrameNotDelivered(QelCodecPlugInInstance* instance, QelBool interpolated) {
  QelDecoderPlugInOwner* owner = Owner(instance);
  if (owner != nullptr) owner->functions->frameNotDelivered(owner, interpolated);
}

void QelDecoderPlugInAddDecoderCounter(QelCodecPlugInInstance* instance, QelInt index, QelUint amount) {
  // The index comes from the plug-in and the owner's counters are a fixed
  // record: an index past them must not reach it.
  if (index < 0 || index >= QEL_DECODER_PLUGIN_COUNTERS) return;
  QelDecoderPlugInOwner* owner = Owner(instance);
  if (owner != nullptr) owner->functions->addDecoderCounter(owner, index, amount);
}

QelThreadPool* QelDecoderPlugInGetThreadPool(QelCodecPlugInInstance* instance) {
  QelDecoderPlugInOwner* owner = Owner(instance);
  return owner == nullptr ? nullptr : owner->functions->getThreadPool(owner);
}

void QelDecoderPlugInSendFir(QelCodecPlugInInstance* instance) {
  QelDecoderPlugInOwner* owner = Owner(instance);
  if (owner != nullptr) owner->functions->sendFir(owner);
}

void QelDecoderPlugInClearFir(QelCodecPlugInInstance* instance) {
  QelDecoderPlugInOwner* owner = Owner(instance);
  if (owner != nullptr) owner->functions->clearFir(owner);
}

QelBool QelDecoderPlugInSendNack(QelCodecPlugInInstance* instance, QelUint16 sequenceNumber) {
  QelDecoderPlugInOwner* owner = Owner(instance);
  return owner != nullptr && owner->functions->sendNack(owner, sequenceNumber);
}

QelBool QelDecoderPlugInClearNack(QelCodecPlugInInstance* instance, QelUint16 sequenceNumber) {
  QelDecoderPlugInOwner* owner = Owner(instance);
  return owner != nullptr && owner->functions->clearNack(owner, sequenceNumber);
}

QelBool QelDecoderPlugInIsNackPending(QelCodecPlugInInstance* instance, QelUint16 sequenceNumber) {
  QelDecoderPlugInOwner* owner = Owner(instance);
  return owner != nullptr && owner->functions->isNackPending(owner, sequenceNumber);
}

QelTime QelDecoderPlugInGetPresentationTime(QelCodecPlugInInstance* instance, QelUint rtpTimestamp) {
  QelDecoderPlugInOwner* owner = Owner(instance);
  return owner == nullptr ? QEL_TIME_INFINITE : owner->functions->getPresentationTime(owner, rtpTimestamp);
}

QelTime QelDecoderPlugInGetElapsedTime(QelCodecPlugInInstance* instance, QelUint rtpTimestamp) {
  const QelUint clockRate = ClockRate(instance);
  QelDecoderPlugInOwner* owner = Owner(instance);
  if (owner != nullptr) return owner->functions->getElapsedTime(owner, rtpTimestamp, clockRate);
  if (clockRate == 0) return 0;
  return static_cast<QelTime>(rtpTimestamp) * 1000000000 / clockRate;
}

void QelDecoderPlugInAddLostPackets(QelCodecPlugInInstance* instance, QelUint count) {
  QelDecoderPlugInOwner* owner = CountingOwner(instance);
  if (owner != nullptr) owner->functions->addLostPackets(owner, count);
}

void QelDecoderPlugInAddConcealedFrames(QelCodecPlugInInstance* instance, QelUint count) {
  QelDecoderPlugInOwner* owner = CountingOwner(instance);
  if (owner != nullptr) owner->functions->addConcealedFrames(owner, count);
}

const QelDecoderPlugInFunctions* QelDecoderPlugInFindDecoder(QelCodecPlugInInstance* instance,
                                                             const QelMediaCodec* codec, void** context) {
  QelDecoderPlugInOwner* owner = Owner(instance);
  return owner == nullptr ? nullptr : owner->functions->findDecoder(owner, codec, context);
}

const char* QelDecoderPlugInGetReceiverName(QelCodecPlugInInstance* instance) {
  QelDecoderPlugInOwner* owner = Owner(instance);
  const char* name = owner == nullptr ? nullptr : owner->functions->getName(owner);
  return name == nullptr ? "" : name;
}

QelBool QelDecoderPlugInGetSpeechDetected(QelCodecPlugInInstance* instance) {
  QelDecoderPlugInOwner* owner = Owner(instance);
  return owner != nullptr && owner->functions->getSpeechDetected(owner);
}

QelBool QelDecoderPlugInGetMediaCodecForPayloadType(QelCodecPlugInInstance* instance, QelUint payloadType,
                                                    QelMediaCodec* codec) {
  QelDecoderPlugInOwner* owner = Owner(instance);
  return owner != nullptr && owner->functions->getMediaCodecForPayloadType(owner, payloadType, codec);
}
