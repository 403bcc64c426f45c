// What the public stream asks of a running source's sender. Each call takes
// a counted reference on the sender under the source's lock and works
// outside it, so a stop racing the call leaves the sender alive until the
// call is done.
#include "Client/CodecPlugIn/QelEncoderPlugIn.h"
#include "Client/Conference/QelLocalSource.h"

namespace {

QelClientSender* LocalSourceSenderTake(const QelLocalSource* source) {
  QelLocalSourceImpl* s = source->object;
  QelMutexLock(&s->lock);
  QelClientSender* sender = s->sender;
  if (sender != nullptr) QelClientSenderAcquire(sender);
  QelMutexUnlock(&s->lock);
  return sender;
}

}  // namespace

QelClientSender* QelLocalSourceGetSender(const QelLocalSource* source) { return LocalSourceSenderTake(source); }

QelBool QelLocalSourceIsFecEnabled(const QelLocalSource* source) {
  QelClientSender* sender = LocalSourceSenderTake(source);
  if (sender == nullptr) return false;
  QelMutexLock(&sender->lock);
  const QelBool enabled = sender->fecEnabled;
  QelMutexUnlock(&sender->lock);
  QelClientSenderRelease(sender);
  return enabled;
}

QelBool QelLocalSourceSetFecEnabled(const QelLocalSource* source, QelBool enabled) {
  QelClientSender* sender = LocalSourceSenderTake(source);
  if (sender == nullptr) return false;
  QelClientSenderSetFecEnabled(sender, enabled);
  QelClientSenderRelease(sender);
  return true;
}

QelCodecPlugInInstance* QelLocalSourceGetEncoder(const QelLocalSource* source) {
  QelClientSender* sender = LocalSourceSenderTake(source);
  if (sender == nullptr) return nullptr;
  QelCodecPlugInInstance* encoder = QelClientSenderAcquireEncoder(sender);
  QelClientSenderRelease(sender);
  return encoder;
}

void QelLocalSourceReleaseEncoder(QelCodecPlugInInstance* encoder) {
  if (encoder != nullptr) QelClientSenderReleaseEncoder(encoder);
}

QelBool QelLocalSourceRequestIntraFrame(const QelLocalSource* source) {
  QelCodecPlugInInstance* encoder = QelLocalSourceGetEncoder(source);
  if (encoder == nullptr) return false;
  const auto processFir = encoder->functions.encoder->processFir;
  if (processFir != nullptr) processFir(encoder);
  QelLocalSourceReleaseEncoder(encoder);
  return processFir != nullptr;
}

QelBool QelLocalSourceSetInteractive(const QelLocalSource* source, QelBool interactive) {
  QelClientSender* sender = LocalSourceSenderTake(source);
  if (sender == nullptr) return false;
  QelClientMediaSessionSetSenderInteractive(source->object->mediaSession, sender, interactive);
  QelClientSenderRelease(sender);
  return true;
}
