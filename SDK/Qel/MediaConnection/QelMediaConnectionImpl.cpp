// Building and tearing down a connection's implementation.
#include "MediaConnection/Private/QelMediaConnectionInternal.h"
#include "MediaConnection/Private/QelMediaConnectionLog.h"

namespace {

using qel::mediaconnection::FindComponent;
using qel::mediaconnection::FindProductExtension;
using qel::mediaconnection::IsExtensionId;

// The RTCP bandwidth of a connection's session, bit/s.
constexpr QelUint64 kRtcpBandwidth = 25000;
// The window of both rate trackers.
constexpr QelTime kRateWindow = 1000000000;
// Socket buffer sizes a connected session is grown to.
constexpr QelUint kWantedBufferSize = 65536;
// The round-trip time assumed until the media session has an estimate, µs.
constexpr QelUint kInitialRoundTripTime = 100000;

// The construction steps, each undone by Unbuild in reverse.
enum class Built { Nothing, Cname, Name, Text, Local, Lock, Entries, Session };

void Unbuild(QelMediaConnectionImpl* impl, Built last) {
  switch (last) {
    case Built::Session: QelRtpSessionDestruct(&impl->rtpSession); [[fallthrough]];
    case Built::Entries:
      QelMediaPayloadDestruct(&impl->receivedEntries);
      QelDataBufferKeeperDestruct(&impl->sentBlock);
      [[fallthrough]];
    case Built::Lock: QelMutexDestruct(&impl->lock); [[fallthrough]];
    case Built::Local: QelMediaDescriptionDestruct(&impl->localDescription); [[fallthrough]];
    case Built::Text: QelStringDestruct(&impl->remoteAddressText); [[fallthrough]];
    case Built::Name: QelStringDestruct(&impl->name); [[fallthrough]];
    case Built::Cname: QelStringDestruct(&impl->cname); [[fallthrough]];
    case Built::Nothing: break;
  }
}

// A handler at the identifier of every product extension the description
// lists; false for a product extension under an identifier outside 1 to 14.
bool RegisterExtensionHandlers(QelMediaConnectionImpl* impl) {
  QelRtpExtensionHeaderParserConstruct(&impl->extensionHandlers);
  const QelVector_QelMediaExtensionHeader* list = QelMediaDescriptionGetExtensionHeaders(&impl->localDescription);
  if (list == nullptr) return true;
  for (const QelMediaExtensionHeader* entry = list->begin; entry != list->end; ++entry) {
    const auto* extension = FindProductExtension(&entry->uri);
    if (extension == nullptr) continue;
    if (!IsExtensionId(entry->id)) return false;
    QelRtpExtensionHeaderParserSetHandler(&impl->extensionHandlers, entry->id, extension->handler, impl);
  }
  return true;
}

void ResetStatistics(QelMediaConnectionImpl* impl) {
  impl->statistics = QelMediaConnectionStatisticsBlock{};
  impl->statistics.descriptionId = impl->localDescription.id;
  impl->statistics.mediaType = impl->localDescription.mediaType;
  impl->statistics.roundTripTime = kInitialRoundTripTime;
}

}  // namespace

QelMediaConnectionImpl* QelMediaConnectionImplConstruct(
    QelMediaConnectionImpl* impl, const QelRtpSessionOptions* options, const QelMediaDescription* localDescription,
    const QelMediaDescription* remoteDescription, const char* cname, const char* name, QelUint receiverSsrc,
    const QelSharedPtr_QelIceMultimediaSession* iceSession, QelRateTracker* sessionRateTracker, void* owner,
    QelAllocator* allocator) {
  const QelMediaComponent* rtp = FindComponent(localDescription, QEL_MEDIACOMPONENTKIND_Rtp);
  const QelMediaComponent* rtcp = FindComponent(localDescription, QEL_MEDIACOMPONENTKIND_Rtcp);
  if (rtp == nullptr || rtcp == nullptr) return nullptr;

  if (QelStringConstructCStr(&impl->cname, cname, allocator) == nullptr) return nullptr;
  if (QelStringConstructCStr(&impl->name, name, allocator) == nullptr) {
    Unbuild(impl, Built::Cname);
    return nullptr;
  }
  if (QelStringConstructDefault(&impl->remoteAddressText, allocator) == nullptr) {
    Unbuild(impl, Built::Name);
    return nullptr;
  }
  if (QelMediaDescriptionConstructCopy(&impl->localDescription, localDescription) == nullptr) {
    QEL_MEDIACONNECTION_LOG(QEL_LOGLEVEL_Error, "QelConnectionConstructCopy failed");
    Unbuild(impl, Built::Text);
    return nullptr;
  }
  if (QelMutexConstruct(&impl->lock) == nullptr) {
    Unbuild(impl, Built::Local);
    return nullptr;
  }
  if (QelMediaPayloadConstruct(&impl->receivedEntries, allocator) == nullptr) {
    Unbuild(impl, Built::Lock);
    return nullptr;
  }
  impl->receivedEntriesBusy = false;
  QelDataBufferKeeperConstruct(&impl->sentBlock, allocator);
  impl->allocator = allocator;
  impl->receiverSsrc = receiverSsrc;
  impl->owner = owner;
  impl->connected = false;
  impl->remoteDescription = nullptr;
  for (QelUint8& id : impl->extensionIds) id = QEL_MEDIACONNECTION_EXTENSION_ID_NONE;
  for (QelInt& value : impl->precedence) value = -1;
  impl->iceInstance = QelIceInstanceReference{};

  const QelInt profile =
      localDescription->profile == QEL_MEDIAPROFILE_Avpf ? QEL_RTCPPROFILE_Avpf : QEL_RTCPPROFILE_Avp;
  if (QelRtpSessionConstruct(&impl->rtpSession, profile, options, kRtcpBandwidth, &rtp->addresses, &rtcp->addresses,
                             iceSession, &impl->localDescription, remoteDescription, sessionRateTracker,
                             impl) == nullptr) {
    Unbuild(impl, Built::Entries);
    return nullptr;
  }
  QelRateTrackerConstruct(&impl->sendRate, kRateWindow, allocator);
  QelRateTrackerConstruct(&impl->receiveRate, kRateWindow, allocator);
  if (!RegisterExtensionHandlers(impl)) {
    QelRateTrackerDestruct(&impl->receiveRate);
    QelRateTrackerDestruct(&impl->sendRate);
    Unbuild(impl, Built::Session);
    return nullptr;
  }
  impl->delaySamples = QelMediaConnectionDelaySamples{};
  impl->enabled = impl->starting = impl->checking = false;
  impl->extensionIdMask = 0;
  impl->wantedReceiveBufferSize = kWantedBufferSize;
  impl->wantedSendBufferSize = kWantedBufferSize;
  ResetStatistics(impl);
  impl->referenceCount = 1;
  QelMediaConnectionAssignPayloadTypes_(impl);
  QelMediaConnectionCountUp_();
  return impl;
}

void QelMediaConnectionImplDestruct(QelMediaConnectionImpl* impl) {
  QelRtcpSessionRemoveAllLocalMembers(&impl->rtpSession.rtcp, "Session closed");
  QelRtpSessionStop(&impl->rtpSession, nullptr);
  QelRateTrackerDestruct(&impl->receiveRate);
  QelRateTrackerDestruct(&impl->sendRate);
  if (impl->remoteDescription != nullptr) {
    QelMediaDescriptionDestruct(impl->remoteDescription);
    QelAllocatorDeallocate(impl->allocator, impl->remoteDescription, sizeof(QelMediaDescription));
    impl->remoteDescription = nullptr;
  }
  QelSharedPtr_QelIceStreamInstanceDestruct(&impl->iceInstance);
  Unbuild(impl, Built::Session);
  impl->owner = nullptr;
  QelMediaConnectionCountDown_();
}
