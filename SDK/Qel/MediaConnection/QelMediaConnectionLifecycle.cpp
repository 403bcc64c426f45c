// Opening, connecting, enabling and stopping a connection.
#include <atomic>

#include "MediaConnection/Private/QelMediaConnectionInternal.h"
#include "MediaConnection/Private/QelMediaConnectionLog.h"

namespace {

// The shaper's thread reads the flag while the owner enables, disables or stops the connection.
std::atomic_ref<QelUint8> MediaConnectionLifecycleEnabledFlag(QelMediaConnectionImpl* impl) {
  return std::atomic_ref<QelUint8>(impl->enabled);
}

// Set on the network thread that finishes the connectivity checks, read by the
// threads that encode.
std::atomic_ref<QelUint8> MediaConnectionLifecycleConnectedFlag(QelMediaConnectionImpl* impl) {
  return std::atomic_ref<QelUint8>(impl->connected);
}

using qel::mediaconnection::FindComponent;
using qel::mediaconnection::FindProductExtension;
using qel::mediaconnection::IsExtensionId;

// Room for a printed socket address in the cached remote-address text.
constexpr QelSizeT kMediaConnectionLifecycleAddressTextSize = 128;

// Ids of the product extensions the peer offers under the feedback profile;
// ids learned earlier stay.
void LearnExtensionIds(QelMediaConnectionImpl* impl, const QelMediaDescription* remote) {
  if (remote->profile != QEL_MEDIAPROFILE_Avpf) return;
  const QelVector_QelMediaExtensionHeader* list = QelMediaDescriptionGetExtensionHeaders(remote);
  if (list == nullptr) return;
  for (const QelMediaExtensionHeader* entry = list->begin; entry != list->end; ++entry) {
    const auto* extension = FindProductExtension(&entry->uri);
    if (extension == nullptr || !IsExtensionId(entry->id)) continue;
    impl->extensionIds[extension->position] = static_cast<QelUint8>(entry->id);
    impl->extensionIdMask = static_cast<QelUint16>(impl->extensionIdMask | (1u << (entry->id - 1)));
  }
}

// The current size when it is below the wanted one (the caller logs and
// grows it), else -1. Best effort: a size that cannot be read is left alone.
QelInt SizeToGrow(QelRtpSession* session, QelUint wanted, QelBool (*get)(QelRtpSession*, QelInt*)) {
  QelInt size = 0;
  if (!get(session, &size) || size < 0 || static_cast<QelUint>(size) >= wanted) return -1;
  return size;
}

void GrowBuffers(QelMediaConnectionImpl* impl) {
  QelRtpSession* session = &impl->rtpSession;
  const QelInt receive = SizeToGrow(session, impl->wantedReceiveBufferSize, QelRtpSessionGetRtpReceiveBufferSize);
  if (receive >= 0) {
    QEL_MEDIACONNECTION_LOG(QEL_LOGLEVEL_Debug, "RTP receive buffer: was %zu bytes, increasing to %zu",
                            static_cast<QelSizeT>(receive), static_cast<QelSizeT>(impl->wantedReceiveBufferSize));
    QelRtpSessionSetRtpReceiveBufferSize(session, static_cast<QelInt>(impl->wantedReceiveBufferSize));
  }
  const QelInt send = SizeToGrow(session, impl->wantedSendBufferSize, QelRtpSessionGetRtpSendBufferSize);
  if (send >= 0) {
    QEL_MEDIACONNECTION_LOG(QEL_LOGLEVEL_Debug, "RTP send buffer: was %zu bytes, increasing to %zu",
                            static_cast<QelSizeT>(send), static_cast<QelSizeT>(impl->wantedSendBufferSize));
    QelRtpSessionSetRtpSendBufferSize(session, static_cast<QelInt>(impl->wantedSendBufferSize));
  }
}

// Keeps a copy of the peer's description: made on the first connect,
// assigned on later ones.
bool StoreRemoteDescription(QelMediaConnectionImpl* impl, const QelMediaDescription* remote) {
  if (impl->remoteDescription != nullptr) return QelMediaDescriptionAssign(impl->remoteDescription, remote) != nullptr;
  auto* copy = static_cast<QelMediaDescription*>(QelAllocatorAllocate(impl->allocator, sizeof(QelMediaDescription)));
  if (copy == nullptr) return false;
  if (QelMediaDescriptionConstructCopy(copy, remote) == nullptr) {
    QelAllocatorDeallocate(impl->allocator, copy, sizeof(QelMediaDescription));
    return false;
  }
  impl->remoteDescription = copy;
  return true;
}

const char* MediaTypeName(QelMediaConnectionImpl* impl) {
  return QelMediaDescriptionGetMediaTypeName(&impl->localDescription);
}

}  // namespace

QelBool QelMediaConnectionOpen(QelMediaConnection* connection, QelBool* startedAtOnce) {
  QelMediaConnectionImpl* impl = connection->impl;
  QelRtcpSession* rtcp = &impl->rtpSession.rtcp;
  if (!QelRtcpSessionSetLocalReceiver(rtcp, impl->receiverSsrc) ||
      !QelRtcpSessionSetLocalMemberSdesItem(rtcp, impl->receiverSsrc, QEL_RTCPSDESITEMTYPE_Cname,
                                            QelStringCStr(&impl->cname)) ||
      !QelRtcpSessionSetLocalMemberSdesItem(rtcp, impl->receiverSsrc, QEL_RTCPSDESITEMTYPE_Name,
                                            QelStringCStr(&impl->name))) {
    return false;
  }
  {
    qel::MutexLock lock(&impl->lock);
    QelMediaConnectionGenerateKeys_(impl);
    impl->starting = true;
  }
  QelBool atOnce = false;
  const QelBool started =
      QelRtpSessionStart(&impl->rtpSession, &impl->localDescription, nullptr, &impl->iceInstance, &atOnce);
  {
    qel::MutexLock lock(&impl->lock);
    if (!started || atOnce) impl->starting = false;
    QelMediaConnectionUpdateConnection_(impl);
  }
  *startedAtOnce = atOnce;
  return started;
}

QelBool QelMediaConnectionConnect(QelMediaConnection* connection, const QelMediaDescription* remoteDescription,
                                  QelBool assignPayloadTypes, QelBool localIsOfferer, QelBool* connectedNow) {
  QelMediaConnectionImpl* impl = connection->impl;
  {
    qel::MutexLock lock(&impl->lock);
    QelStringClear(&impl->remoteAddressText);
  }
  const QelMediaComponent* rtp = FindComponent(remoteDescription, QEL_MEDIACOMPONENTKIND_Rtp);
  const QelMediaComponent* rtcp = FindComponent(remoteDescription, QEL_MEDIACOMPONENTKIND_Rtcp);
  if (rtp == nullptr || rtcp == nullptr) return false;
  const QelUint8 wasConnected = MediaConnectionLifecycleConnectedFlag(impl).exchange(0);
  LearnExtensionIds(impl, remoteDescription);

  QelIceInstanceReference instance{};
  QelBool gathered = false;
  QelBool now = false;
  if (!QelRtpSessionSetDestinations(&impl->rtpSession, &rtp->addresses, &rtcp->addresses, remoteDescription,
                                    localIsOfferer, &instance, &gathered, &now)) {
    QelSharedPtr_QelIceStreamInstanceDestruct(&instance);
    MediaConnectionLifecycleConnectedFlag(impl).store(wasConnected);
    return false;
  }
  *connectedNow = now;
  if (impl->rtpSession.usesIce && !now) impl->checking = true;
  {
    qel::MutexLock lock(&impl->lock);
    QelSharedPtr_QelIceStreamInstanceAssign(&impl->iceInstance, &instance);
  }
  QelSharedPtr_QelIceStreamInstanceDestruct(&instance);
  if (now) {
    MediaConnectionLifecycleConnectedFlag(impl).store(1);
    GrowBuffers(impl);
  }
  {
    qel::MutexLock lock(&impl->lock);
    QelMediaConnectionUpdateConnection_(impl);
    if (!StoreRemoteDescription(impl, remoteDescription)) return false;
  }
  if (assignPayloadTypes) QelMediaConnectionAssignPayloadTypes_(impl);
  return true;
}

QelBool QelMediaConnectionIsConnected(const QelMediaConnection* connection) {
  return connection->impl != nullptr && MediaConnectionLifecycleConnectedFlag(connection->impl).load() != 0;
}

void QelMediaConnectionMarkConnected(QelMediaConnection* connection) {
  MediaConnectionLifecycleConnectedFlag(connection->impl).store(1);
}

QelBool QelMediaConnectionIsEnabled(const QelMediaConnection* connection) {
  return connection->impl != nullptr && MediaConnectionLifecycleEnabledFlag(connection->impl).load() != 0;
}

void QelMediaConnectionEnable(QelMediaConnection* connection) {
  QelMediaConnectionImpl* impl = connection->impl;
  if (impl == nullptr || MediaConnectionLifecycleEnabledFlag(impl).exchange(1) != 0) return;
  QEL_MEDIACONNECTION_LOG(QEL_LOGLEVEL_Debug, "%s connection to %s has been enabled", MediaTypeName(impl),
                          QelMediaConnectionGetRemoteAddressText(connection));
}

void QelMediaConnectionDisable(QelMediaConnection* connection) {
  QelMediaConnectionImpl* impl = connection->impl;
  if (impl == nullptr || MediaConnectionLifecycleEnabledFlag(impl).exchange(0) == 0) return;
  QEL_MEDIACONNECTION_LOG(QEL_LOGLEVEL_Debug, "%s connection to %s has been disabled", MediaTypeName(impl),
                          QelMediaConnectionGetRemoteAddressText(connection));
}

void QelMediaConnectionStop(QelMediaConnection* connection) {
  QelMediaConnectionImpl* impl = connection->impl;
  MediaConnectionLifecycleEnabledFlag(impl).store(0);
  QelRtpSessionStop(&impl->rtpSession, nullptr);
  QEL_MEDIACONNECTION_LOG(QEL_LOGLEVEL_Debug, "%s connection to %s has been stopped", MediaTypeName(impl),
                          QelMediaConnectionGetRemoteAddressText(connection));
  qel::MutexLock lock(&impl->lock);
  QelStringClear(&impl->remoteAddressText);
  impl->delaySamples.count = 0;
  impl->delaySamples.next = 0;
}

void QelMediaConnectionSetPrecedence(QelMediaConnection* connection, QelInt kind0, QelInt kind1, QelInt kind2,
                                     QelInt rtcp) {
  QelMediaConnectionImpl* impl = connection->impl;
  impl->precedence[0] = kind0;
  impl->precedence[1] = kind1;
  impl->precedence[2] = kind2;
  impl->precedence[QEL_MEDIACONNECTION_PRECEDENCE_RTCP] = rtcp;
  if (rtcp != -1) QelRtpSessionSetRtcpPrecedence(&impl->rtpSession, rtcp);
}

const char* QelMediaConnectionGetRemoteAddressText(QelMediaConnection* connection) {
  QelMediaConnectionImpl* impl = connection->impl;
  qel::MutexLock lock(&impl->lock);
  if (QelStringIsEmpty(&impl->remoteAddressText)) {
    QelTransportAddress remote;
    if (QelRtpSessionGetRtpRemoteAddress(&impl->rtpSession, &remote)) {
      const QelSocketAddress* socketAddress = QelTransportAddressGetSocketAddress(&remote);
      if (socketAddress != nullptr) {
        char text[kMediaConnectionLifecycleAddressTextSize];
        QelStringAssignCStr(&impl->remoteAddressText, QelSocketAddressToString(socketAddress, text, sizeof text));
      }
      QelTransportAddressDestruct(&remote);
    }
  }
  return QelStringIsEmpty(&impl->remoteAddressText) ? "unknown" : QelStringCStr(&impl->remoteAddressText);
}

QelBool QelMediaConnectionRemoveLocalSource(QelMediaConnection* connection, QelUint ssrc, const char* reason) {
  QelRtcpSession* rtcp = &connection->impl->rtpSession.rtcp;
  QelUint receiver = 0;
  if (QelRtcpSessionGetLocalReceiver(rtcp, &receiver) && receiver == ssrc &&
      QelRtcpSessionGetNumLocalMembers(rtcp) < 2) {
    return true;
  }
  return QelRtcpSessionRemoveLocalMember(rtcp, ssrc, reason);
}

void QelMediaConnectionCountReceivedPacket(QelMediaConnection* connection) {
  // Counted on the network thread, read by the statistics query.
  std::atomic_ref<QelUint>(connection->impl->statistics.packetsReceived).fetch_add(1, std::memory_order_relaxed);
}

void QelMediaConnectionSetRoundTripTime(QelMediaConnection* connection, QelUint roundTripTime) {
  std::atomic_ref<QelUint>(connection->impl->statistics.roundTripTime).store(roundTripTime, std::memory_order_relaxed);
}

void QelMediaConnectionUpdateSendRate(QelMediaConnection* connection, QelUint bits, QelTime time) {
  QelRateTrackerUpdate(&connection->impl->sendRate, bits, time);
}

void QelMediaConnectionUpdateReceiveRate(QelMediaConnection* connection, QelUint bits, QelTime time) {
  QelRateTrackerUpdate(&connection->impl->receiveRate, bits, time);
}
