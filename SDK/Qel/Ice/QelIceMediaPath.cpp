// Media over the selected pair of a component: sending through the pair's
// local endpoint and connection, and receiving the non-STUN packets of every
// candidate endpoint, accepted only from the selected pair once there is one.
#include "Ice/Private/QelIceLog.h"
#include "Ice/Private/QelIceStreamInternal.h"

namespace {

using namespace qel::ice;

// The selected pair of a component of the active instance; logs the ERROR
// with `verb` when the component has none.
QelIceCandidatePair* SelectedPairForSend(QelIceMediaStream* stream, QelUint componentId, const char* verb) {
  QelIceStreamInstance* active = stream->active.object;
  if (active == nullptr) return nullptr;
  QelIceComponent* component = QelIceStreamInstanceGetComponent(active, componentId);
  QelIceCandidatePair* pair = component != nullptr ? component->selectedPair : nullptr;
  if (pair == nullptr) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Ice media stream %p, instance %zu component %lu: %s invoked when no selected pair",
                static_cast<void*>(stream), static_cast<QelSizeT>(active->instanceNumber),
                static_cast<unsigned long>(componentId), verb);
  }
  return pair;
}

const char* FoundationOf(const QelTransportAddress* address) {
  const QelString* foundation = QelTransportAddressGetFoundation(address);
  return foundation != nullptr ? QelStringCStr(foundation) : "";
}

const char* TypeName(const QelTransportAddress* address) { return QelTransportGetAddressType(address->plugIn); }

enum class Verdict { Deliver, Drop };

// Whether a packet from `source` on `candidate` is media of the component.
Verdict Filter(QelIceStreamInstance* instance, QelIceLocalCandidate* candidate, const QelTransportAddress* source) {
  QelIceComponent* component = QelIceStreamInstanceGetComponent(instance, candidate->component);
  QelIceCandidatePair* pair = component->selectedPair;
  if (pair == nullptr) return Verdict::Deliver;
  char text[QEL_SOCKETADDRESS_STRING_SIZE];
  char expectedText[QEL_SOCKETADDRESS_STRING_SIZE];
  if (pair->local != candidate) {
    QelTransportAddressGetAddressAsStr(&candidate->address, text, sizeof text);
    QelTransportAddressGetAddressAsStr(&pair->local->address, expectedText, sizeof expectedText);
    QEL_ICE_LOG(QEL_LOGLEVEL_Info,
                "Ignoring non-STUN packet: arrived on local address %s %s (plug-in %s, foundation %s), not selected "
                "local candidate %s %s (plug-in %s, foundation %s)",
                TypeName(&candidate->address), text, QelTransportGetPlugInName(candidate->address.plugIn),
                FoundationOf(&candidate->address), TypeName(&pair->local->address), expectedText,
                QelTransportGetPlugInName(pair->local->address.plugIn), FoundationOf(&pair->local->address));
    return Verdict::Drop;
  }
  QelTransportAddress expected;
  if (pair->connection == nullptr || pair->connection->transportConnection == nullptr ||
      !QelTransportConnectionGetRemoteAddress(pair->connection->transportConnection, &expected)) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Info,
                "Ignoring non-STUN packet: could not get expected source address from transport connection");
    return Verdict::Drop;
  }
  Verdict verdict = Verdict::Deliver;
  const QelSocketAddress* from = QelTransportAddressGetSocketAddress(source);
  const QelSocketAddress* wanted = QelTransportAddressGetSocketAddress(&expected);
  if (from == nullptr) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Info, "Ignoring non-STUN packet: source transport address did not include an IP and port");
    verdict = Verdict::Drop;
  } else if (wanted == nullptr) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Info,
                "Ignoring non-STUN packet: expected source transport address did not include an IP and port");
    verdict = Verdict::Drop;
  } else if (!QelSocketAddressEqual(from, wanted)) {
    QelTransportAddressGetAddressAsStr(source, text, sizeof text);
    QelTransportAddressGetAddressAsStr(&expected, expectedText, sizeof expectedText);
    if (instance->remoteFullIce) {
      QEL_ICE_LOG(QEL_LOGLEVEL_Info,
                  "Ignoring non-STUN packet: arrived from remote address %s %s (plug-in %s), not selected remote "
                  "candidate address %s %s (plug-in %s, foundation %s)",
                  TypeName(source), text, QelTransportGetPlugInName(source->plugIn), TypeName(&expected), expectedText,
                  QelTransportGetPlugInName(expected.plugIn), FoundationOf(&pair->remote->address));
      verdict = Verdict::Drop;
    } else {
      QEL_ICE_LOG(QEL_LOGLEVEL_Warning,
                  "Non-STUN packet arrived from remote address %s %s, not default remote address %s %s",
                  TypeName(source), text, TypeName(&expected), expectedText);
    }
  }
  QelTransportAddressDestruct(&expected);
  return verdict;
}

}  // namespace

QelBool QelIceMediaStreamSend(QelIceMediaStream* stream, QelUint component, const void* data, QelSizeT length) {
  qel::MutexLock lock(&SessionOf(stream)->lock);
  QelIceCandidatePair* pair = SelectedPairForSend(stream, component, "send");
  if (pair == nullptr) return false;
  QelBool sent = QelStunEndpointSendData(QelIceLocalCandidateGetEndpoint(pair->local), data, length, pair->connection);
  if (sent) pair->mediaSent = 1;
  return sent;
}

QelBool QelIceMediaStreamSendMsg(QelIceMediaStream* stream, QelUint component, const QelTransportBuffer* buffers,
                                 QelSizeT count) {
  qel::MutexLock lock(&SessionOf(stream)->lock);
  QelIceCandidatePair* pair = SelectedPairForSend(stream, component, "sendmsg");
  if (pair == nullptr) return false;
  QelBool sent =
      QelStunEndpointSendDataMsg(QelIceLocalCandidateGetEndpoint(pair->local), buffers, count, pair->connection);
  if (sent) pair->mediaSent = 1;
  return sent;
}

void QelIceMediaStreamNonStunPacketReceived(QelStunEndpoint* endpoint, const void* data, QelSizeT length,
                                            QelStunConnection* connection, void* connectionContext,
                                            const QelSocketPacketInfo* receiveContext) {
  auto* context = static_cast<QelIceConnectionContext*>(connectionContext);
  EndpointEntry entry(endpoint, context);
  if (!entry.Entered()) return;
  QelIceMediaStream* stream = entry.Stream();
  QelIceLocalCandidate* candidate = entry.Candidate();
  QelTransportAddress source;
  QelBool haveSource = false;
  Verdict verdict = Verdict::Drop;
  {
    qel::MutexLock lock(&SessionOf(stream)->lock);
    if (entry.Instance()->gatheringState == QEL_ICEPROGRESS_Startup) return;
    if (context != nullptr && context->use == QEL_ICECONNECTIONUSE_Closed) return;
    if (connection->transportConnection == nullptr ||
        !QelTransportConnectionGetRemoteAddress(connection->transportConnection, &source)) {
      QEL_ICE_LOG(QEL_LOGLEVEL_Debug, "Ignoring non-STUN packet: could not get source address");
      verdict = Verdict::Drop;
    } else {
      haveSource = true;
      verdict = Filter(entry.Instance(), candidate, &source);
    }
  }
  stream->messageNotification(stream, candidate->component, receiveContext);
  if (verdict == Verdict::Deliver) {
    stream->packetCallback(stream, candidate->component, data, length, &source, receiveContext);
  }
  if (haveSource) QelTransportAddressDestruct(&source);
}
