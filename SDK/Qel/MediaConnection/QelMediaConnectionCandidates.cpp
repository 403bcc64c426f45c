// Keeping the local description truthful (the candidates and ICE credentials
// the connection really uses), and reporting the paths and the performance
// of a connection.
#include "Ice/QelIceMediaStream.h"
#include "MediaConnection/Private/QelMediaConnectionLog.h"
#include "MediaConnection/QelMediaConnection.h"

#include <atomic>
#include <cstring>

namespace {

void WarnEmpty(QelMediaConnectionImpl* impl, const char* component) {
  QEL_MEDIACONNECTION_LOG(QEL_LOGLEVEL_Warning, "mc=%p: local candidate list for %s is empty", static_cast<void*>(impl),
                          component);
}

void UpdateCandidates(QelMediaConnectionImpl* impl, QelMediaComponent* component) {
  const bool rtcp = component->kind == QEL_MEDIACOMPONENTKIND_Rtcp;
  if (!rtcp && component->kind != QEL_MEDIACOMPONENTKIND_Rtp) {
    WarnEmpty(impl, "unknown component");
    return;
  }
  QelVector_QelTransportAddress found;
  QelVector_QelTransportAddressConstructDefault(&found, impl->allocator);
  const QelBool ok = rtcp ? QelRtpSessionGetRtcpLocalCandidates(&impl->rtpSession, &impl->iceInstance, &found, true)
                          : QelRtpSessionGetRtpLocalCandidates(&impl->rtpSession, &impl->iceInstance, &found, true);
  if (found.begin == found.end && !(rtcp && impl->localDescription.rtcpMux)) WarnEmpty(impl, rtcp ? "RTCP" : "RTP");
  if (ok) QelVector_QelTransportAddressAssign(&component->addresses, &found);
  QelVector_QelTransportAddressDestruct(&found);
}

void UpdateIceCredentials(QelMediaConnectionImpl* impl) {
  QelString ufrag;
  QelString password;
  QelStringConstructDefault(&ufrag, impl->allocator);
  QelStringConstructDefault(&password, impl->allocator);
  QelBool lite = false;
  QelMediaDescription* local = &impl->localDescription;
  if (QelRtpSessionGetIceLocalCredentials(&impl->rtpSession, &impl->iceInstance, &ufrag, &password, &lite)) {
    const char* old = QelMediaDescriptionGetIceUfrag(local);
    if (old == nullptr) old = "";
    if (QelLogIsEnabled(QEL_LOGLEVEL_Info, QelMediaConnectionLogCategory_()) &&
        std::strcmp(old, QelStringCStr(&ufrag)) != 0) {
      QEL_MEDIACONNECTION_LOG(QEL_LOGLEVEL_Info, "mc=%p: updating ICE ufrag from %s to %s for ICE instance %zu",
                              static_cast<void*>(impl), old, QelStringCStr(&ufrag),
                              static_cast<QelSizeT>(QelIceMediaStreamGetInstanceNumber(&impl->iceInstance)));
    }
    QelMediaDescriptionSetIceUfrag(local, QelStringCStr(&ufrag));
    QelMediaDescriptionSetIcePassword(local, QelStringCStr(&password));
    QelMediaDescriptionSetIceLite(local, false);
  }
  QelStringDestruct(&password);
  QelStringDestruct(&ufrag);
}

QelTime AverageDelay(const QelMediaConnectionDelaySamples* samples) {
  if (samples->count == 0) return 0;
  QelTime sum = 0;
  for (QelUint i = 0; i < samples->count; ++i) sum += samples->samples[i];
  return sum / samples->count;
}

QelTime MaximumDelay(const QelMediaConnectionDelaySamples* samples) {
  QelTime maximum = 0;
  for (QelUint i = 0; i < samples->count; ++i) {
    if (samples->samples[i] > maximum) maximum = samples->samples[i];
  }
  return maximum;
}

typedef QelBool (*AddressAccessor)(QelRtpSession*, QelTransportAddress*);

struct ComponentAccessors {
  QelInt component;
  AddressAccessor local, remote, secondLocal, secondRemote;
};

const ComponentAccessors kComponents[] = {
    {QEL_MEDIACOMPONENTKIND_Rtp, QelRtpSessionGetRtpLocalAddress, QelRtpSessionGetRtpRemoteAddress,
     QelRtpSessionGetRtpSecondLocalAddress, QelRtpSessionGetRtpSecondRemoteAddress},
    {QEL_MEDIACOMPONENTKIND_Rtcp, QelRtpSessionGetRtcpLocalAddress, QelRtpSessionGetRtcpRemoteAddress,
     QelRtpSessionGetRtcpSecondLocalAddress, QelRtpSessionGetRtcpSecondRemoteAddress},
};

// Over ICE, the selected pair's candidates beside its addresses.
bool AddSecondAddresses(QelRtpSession* session, const ComponentAccessors* accessors, QelMediaConnectionInfo* info) {
  QelTransportAddress local;
  QelTransportAddress remote;
  const bool hasLocal = accessors->secondLocal(session, &local);
  const bool hasRemote = accessors->secondRemote(session, &remote);
  bool ok = true;
  if (hasLocal && hasRemote) ok = QelMediaConnectionInfoSetSecondAddresses(info, &local, &remote);
  if (hasRemote) QelTransportAddressDestruct(&remote);
  if (hasLocal) QelTransportAddressDestruct(&local);
  if (!ok) QelMediaConnectionInfoDestruct(info);
  return ok;
}

// The record of one component: from its path when it has one, else the default.
bool BuildInfo(QelMediaConnectionImpl* impl, const ComponentAccessors* accessors, QelMediaConnectionInfo* info) {
  const QelInt id = impl->statistics.descriptionId;
  const QelInt mediaType = impl->statistics.mediaType;
  const QelBool busy = impl->starting || impl->checking;
  QelRtpSession* session = &impl->rtpSession;
  QelTransportAddress local;
  QelTransportAddress remote;
  const bool hasLocal = accessors->local(session, &local);
  const bool hasRemote = accessors->remote(session, &remote);
  bool ok;
  if (hasLocal && hasRemote) {
    ok = QelMediaConnectionInfoConstruct(info, id, accessors->component, mediaType, &local, &remote, busy,
                                         impl->allocator) != nullptr;
    if (ok && session->usesIce) ok = AddSecondAddresses(session, accessors, info);
  } else {
    ok = QelMediaConnectionInfoConstructDefault(info, id, accessors->component, mediaType, busy, impl->allocator) !=
         nullptr;
  }
  if (hasRemote) QelTransportAddressDestruct(&remote);
  if (hasLocal) QelTransportAddressDestruct(&local);
  return ok;
}

}  // namespace

void QelMediaConnectionUpdateConnection_(QelMediaConnectionImpl* impl) {
  QelMediaDescription* local = &impl->localDescription;
  QelVector_QelMediaComponent components;
  if (QelVector_QelMediaComponentConstructCopy(&components, &local->components) == nullptr) return;
  for (QelMediaComponent* component = components.begin; component != components.end; ++component) {
    UpdateCandidates(impl, component);
  }
  QelVector_QelMediaComponentAssign(&local->components, &components);
  QelVector_QelMediaComponentDestruct(&components);
  UpdateIceCredentials(impl);
}

QelBool QelMediaConnectionGetConnectionInfo(QelMediaConnection* connection, QelVector_QelMediaConnectionInfo* infos) {
  for (const ComponentAccessors& accessors : kComponents) {
    QelMediaConnectionInfo info;
    if (!BuildInfo(connection->impl, &accessors, &info)) return false;
    const bool appended = QelVector_QelMediaConnectionInfoPushBack(infos, &info);
    QelMediaConnectionInfoDestruct(&info);
    if (!appended) return false;
  }
  return true;
}

QelBool QelMediaConnectionGetStatistics(QelMediaConnection* connection, QelMediaConnectionStatistics* statistics) {
  QelMediaConnectionImpl* impl = connection->impl;
  const QelMediaConnectionStatisticsBlock& block = impl->statistics;
  statistics->descriptionId = block.descriptionId;
  statistics->mediaType = block.mediaType;
  statistics->packetsReceived = std::atomic_ref<const QelUint>(block.packetsReceived).load(std::memory_order_relaxed);
  statistics->packetsSent = std::atomic_ref<const QelUint>(block.packetsSent).load(std::memory_order_relaxed);
  statistics->receiveRate = QelRateTrackerGetRate(&impl->receiveRate);
  statistics->sendRate = QelRateTrackerGetRate(&impl->sendRate);
  statistics->roundTripTime = std::atomic_ref<const QelUint>(block.roundTripTime).load(std::memory_order_relaxed);
  statistics->sendDelayAverage = QelRtpSessionGetAverageSendDelay(&impl->rtpSession);
  statistics->sendDelayMaximum = QelRtpSessionGetMaxSendDelay(&impl->rtpSession);
  statistics->connectionDelayAverage = AverageDelay(&impl->delaySamples);
  statistics->connectionDelayMaximum = MaximumDelay(&impl->delaySamples);
  return true;
}
