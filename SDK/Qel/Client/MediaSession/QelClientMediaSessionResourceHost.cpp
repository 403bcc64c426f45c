// The session's side of its resource manager's table: source types, costs
// and bit rates come from the senders and receivers, show parameters and
// pacing inputs go to a sender's encoder.
#include "Client/ResourceManager/QelResourceManagerEncoderPacing.h"
#include "MediaSession/Private/QelClientMediaSessionInternal.h"
#include "MediaSession/QelClientMediaSessionShow.h"
#include "MediaSession/QelClientMediaSessionSources.h"

namespace {

QelClientMediaSession* ResourceHostOf(void* session) { return static_cast<QelClientMediaSession*>(session); }

QelUint ResourceHostSourceType(void* session, const QelString* sourceId) {
  return static_cast<QelUint>(QelClientMediaSessionGetSourceType(ResourceHostOf(session), sourceId));
}

QelUint ResourceHostEncodeFactor(void* session) {
  return QelClientMediaSessionGetEncodePixelRateFactor(ResourceHostOf(session));
}

QelUint ResourceHostDecodeFactor(void* session) {
  return QelClientMediaSessionGetDecodePixelRateFactor(ResourceHostOf(session));
}

void ResourceHostSetPaceInput(void* session, const QelString* sourceId, const QelPaceInput* input,
                              QelEncoderPlugInResourceManagerCallback callback, void* manager) {
  QelClientSender* sender = qel::client::MediaSessionFindSender(ResourceHostOf(session), sourceId);
  if (sender == nullptr) return;
  const QelPaceInputKind kind = callback != nullptr ? QEL_PACEINPUT_Setup : QEL_PACEINPUT_OperatingPoint;
  qel::client::MediaSessionWithEncoder(sender, 0, [&](QelCodecPlugInInstance* encoder) {
    QelPaceInputDeliver(encoder, kind, input, callback, manager);
    return 0;
  });
  QelClientSenderRelease(sender);
}

void ResourceHostApplyShow(void* session, const QelString* sourceId, const QelLocalSourceShowParameters* show) {
  QelClientMediaSessionApplySourceShow(ResourceHostOf(session), sourceId, show);
}

bool ResourceHostCountsForSend(QelSourceType type) {
  return type == QEL_SOURCETYPE_NoninteractiveVideo || type == QEL_SOURCETYPE_InteractiveVideo ||
         type == QEL_SOURCETYPE_InteractiveAudio;
}

// A sender without an encoder has no known ceiling: its -1 makes the maximum
// the largest there is rather than wrapping the sum.
void ResourceHostSendSums(void* session, QelUint* minimum, QelUint* maximum) {
  const std::vector<QelClientSender*> senders = qel::client::MediaSessionSenders(ResourceHostOf(session));
  QelUint64 low = 0;
  QelUint64 high = 0;
  for (QelClientSender* sender : senders) {
    if (!ResourceHostCountsForSend(sender->sourceDescription.type)) continue;
    QelUint senderLow = 0;
    QelUint senderHigh = 0xFFFFFFFF;
    qel::client::MediaSessionWithEncoder(sender, 0, [&](QelCodecPlugInInstance* encoder) {
      encoder->functions.encoder->getBitRateRange(encoder, &senderLow, &senderHigh);
      return 0;
    });
    low += senderLow;
    high += senderHigh;
  }
  qel::client::MediaSessionReleaseSenders(senders);
  *minimum = low > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<QelUint>(low);
  *maximum = high > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<QelUint>(high);
}

// The sender's share of the send bandwidth, which its encoder is set to.
QelUint ResourceHostTargetBitRate(void* session, const QelString* sourceId) {
  return QelClientMediaSessionGetAllocatedBitRate(ResourceHostOf(session), sourceId);
}

QelUint ResourceHostEncoderMinBitRate(void* session, const QelString* sourceId) {
  QelClientSender* sender = qel::client::MediaSessionFindSender(ResourceHostOf(session), sourceId);
  if (sender == nullptr) return 0;
  QelUint minimum = 0;
  QelUint maximum = 0;
  qel::client::MediaSessionBitRateRange(sender, &minimum, &maximum);
  QelClientSenderRelease(sender);
  return minimum;
}

const QelResourceManagerSessionFunctions kResourceHostFunctions = {
    ResourceHostSourceType, ResourceHostEncodeFactor, ResourceHostDecodeFactor,  ResourceHostSetPaceInput,
    ResourceHostApplyShow,  ResourceHostSendSums,     ResourceHostTargetBitRate, ResourceHostEncoderMinBitRate,
};

}  // namespace

const QelResourceManagerSessionFunctions* QelClientMediaSessionResourceHost() { return &kResourceHostFunctions; }
