#include "CodecPlugIn/QelCodecPlugInInstance.h"

#include "CodecPlugIn/QelDecoderPlugIn.h"
#include "CodecPlugIn/QelEncoderPlugIn.h"

namespace {

// The part of construction both kinds share; the caller sets the table and owner.
QelCodecPlugInInstance* ConstructHead(QelCodecPlugInInstance* instance, const QelMediaCodec* codec) {
  if (codec == nullptr) return nullptr;
  if (QelMutexConstruct(&instance->lock) == nullptr) return nullptr;
  QelMediaCodecConstructCopy(&instance->codec, codec);
  instance->referenceCount = 1;
  instance->sendRateCallback = nullptr;
  return instance;
}

void DestructHead(QelCodecPlugInInstance* instance) {
  QelMediaCodecDestruct(&instance->codec);
  QelMutexDestruct(&instance->lock);
}

void Acquire(QelCodecPlugInInstance* instance) {
  qel::MutexLock lock(&instance->lock);
  ++instance->referenceCount;
}

// True for the release that dropped the last reference.
bool ReleaseWasLast(QelCodecPlugInInstance* instance) {
  qel::MutexLock lock(&instance->lock);
  return --instance->referenceCount == 0;
}

}  // namespace

QelCodecPlugInInstance* QelEncoderPlugInConstructInstance(QelCodecPlugInInstance* instance,
                                                          const QelEncoderPlugInFunctions* functions,
                                                          const QelMediaCodec* codec, QelEncoderPlugInOwner* owner) {
  if (ConstructHead(instance, codec) == nullptr) return nullptr;
  instance->functions.encoder = functions;
  instance->owner.sender = owner;
  instance->overrideCallback.encoder = nullptr;
  return instance;
}

QelCodecPlugInInstance* QelDecoderPlugInConstructInstance(QelCodecPlugInInstance* instance,
                                                          const QelDecoderPlugInFunctions* functions,
                                                          const QelMediaCodec* codec, QelDecoderPlugInOwner* owner) {
  if (ConstructHead(instance, codec) == nullptr) return nullptr;
  instance->functions.decoder = functions;
  instance->owner.receiver = owner;
  instance->overrideCallback.decoder = nullptr;
  return instance;
}

void QelEncoderPlugInDestructInstance(QelCodecPlugInInstance* instance) { DestructHead(instance); }

void QelDecoderPlugInDestructInstance(QelCodecPlugInInstance* instance) { DestructHead(instance); }

void QelEncoderPlugInAcquire(QelCodecPlugInInstance* instance) { Acquire(instance); }

void QelDecoderPlugInAcquire(QelCodecPlugInInstance* instance) { Acquire(instance); }

// Slot 1 runs outside the lock: it destroys the lock itself.
void QelEncoderPlugInRelease(QelCodecPlugInInstance* instance) {
  if (ReleaseWasLast(instance)) instance->functions.encoder->destruct(instance);
}

void QelDecoderPlugInRelease(QelCodecPlugInInstance* instance) {
  if (ReleaseWasLast(instance)) instance->functions.decoder->destruct(instance);
}
