// Local candidates: priorities, foundations, states with their counters, the
// default-candidate rule, and the creation and removal of every kind.
#include "Ice/Private/QelIceChecking.h"
#include "Ice/Private/QelIceLog.h"
#include "Ice/Private/QelIceStreamInternal.h"
#include "Net/QelTransportCalls.h"

namespace {

using qel::ice::SessionOf;

constexpr QelUint kDiscardPort = 9;
// Type preference of a static mapping against a server-reflexive candidate.
constexpr QelInt kStaticMappingAdjustment = -10;

QelUint TypePreference(QelUint type, QelInt adjustment) {
  QelInt preference = 0;
  switch (type) {
    case QEL_TRANSPORTADDRESSTYPE_Host: preference = 126; break;
    case QEL_TRANSPORTADDRESSTYPE_Srflx: preference = 100; break;
    case QEL_TRANSPORTADDRESSTYPE_Prflx: preference = 110; break;
    default: preference = 0; break;
  }
  preference += adjustment;
  if (preference < 0) preference = 0;
  if (preference > 127) preference = 127;
  return static_cast<QelUint>(preference);
}

QelUint DirectionPreference(QelBool datagram, QelUint connectionMode) {
  if (datagram) return 7;
  switch (connectionMode) {
    case 0:
    case QEL_TRANSPORTCONNECTIONMODE_So: return 7;
    case QEL_TRANSPORTCONNECTIONMODE_Act: return 5;
    case QEL_TRANSPORTCONNECTIONMODE_Pass: return 2;
    default: return 0;
  }
}

QelUint IceCandidatesModeOf(const QelTransportAddress* address) {
  const QelUint* mode = QelTransportAddressGetConnectionMode(address);
  return mode != nullptr ? *mode : 0;
}

QelIceComponent* ComponentOf(QelIceStreamInstance* instance, const QelIceLocalCandidate* candidate) {
  return QelIceStreamInstanceGetComponent(instance, candidate->component);
}

void CountState(QelIceComponent* component, QelUint state, QelBool inProgress, QelInt delta) {
  QelUint* counter = nullptr;
  if (state == QEL_ICECANDIDATESTATE_Valid) counter = &component->validCount;
  if (state == QEL_ICECANDIDATESTATE_Pending)
    counter = inProgress ? &component->inProgressCount : &component->waitingCount;
  if (counter != nullptr) *counter = static_cast<QelUint>(static_cast<QelInt>(*counter) + delta);
}

QelBool Wins(const QelIceLocalCandidate* candidate, const QelIceLocalCandidate* current) {
  const QelUint* newType = QelTransportAddressGetType(&candidate->address);
  const QelUint* oldType = QelTransportAddressGetType(&current->address);
  if (newType == nullptr || oldType == nullptr) return false;
  if (*oldType == QEL_TRANSPORTADDRESSTYPE_Host && *newType == QEL_TRANSPORTADDRESSTYPE_Srflx) return true;
  if (*oldType != *newType) return false;
  if (candidate->defaultPreference != current->defaultPreference) return candidate->defaultPreference != 0;
  const QelUint* newPriority = QelTransportAddressGetPriority(&candidate->address);
  const QelUint* oldPriority = QelTransportAddressGetPriority(&current->address);
  return newPriority != nullptr && oldPriority != nullptr && *newPriority > *oldPriority;
}

void ConsiderDefaultCandidate(QelIceStreamInstance* instance, QelIceComponent* component,
                              QelIceLocalCandidate* candidate) {
  if (instance->checkingState == QEL_ICEPROGRESS_Finished || component->selectedPair != nullptr) return;
  QelIceLocalCandidate* current = component->defaultLocalCandidate;
  if (current != nullptr && !Wins(candidate, current)) return;
  if (current != nullptr) QelTransportAddressSetDefaultCandidate(&current->address, false);
  QelTransportAddressSetDefaultCandidate(&candidate->address, true);
  component->defaultLocalCandidate = candidate;
}

QelListNode_QelIceLocalCandidate* NodeOf(QelIceLocalCandidate* candidate) {
  return reinterpret_cast<QelListNode_QelIceLocalCandidate*>(reinterpret_cast<char*>(candidate) -
                                                             offsetof(QelListNode_QelIceLocalCandidate, element));
}

}  // namespace

namespace qel::ice {

QelUint ComputeIcePriority(QelIceMediaStream* stream, QelUint type, QelUint addressIndex, QelUint subIndex,
                           QelUint component, QelBool datagram, QelUint connectionMode, QelInt typeAdjustment) {
  QelUint typePreference = TypePreference(type, typeAdjustment);
  QelUint transportPreference = datagram ? 15 : 6;
  QelUint direction = DirectionPreference(datagram, connectionMode);
  if (SessionOf(stream)->options.addressFirstPriorities) {
    return ((63 - addressIndex) << 25) + (typePreference << 18) + (transportPreference << 14) + (direction << 11) +
           ((7 - subIndex) << 8) + (256 - component);
  }
  return (typePreference << 24) + (transportPreference << 20) + (direction << 17) + ((7 - subIndex) << 14) +
         ((63 - addressIndex) << 8) + (256 - component);
}

QelUint PeerReflexivePriority(QelIceMediaStream* stream, const QelIceLocalCandidate* local) {
  return ComputeIcePriority(stream, QEL_TRANSPORTADDRESSTYPE_Prflx, local->addressIndex, 0, local->component,
                            QelTransportIsDatagram(local->address.plugIn), IceCandidatesModeOf(&local->address), 0);
}

void SetCandidateState(QelIceStreamInstance* instance, QelIceLocalCandidate* candidate, QelIceCandidateState state,
                       QelBool inProgress) {
  QelIceComponent* component = ComponentOf(instance, candidate);
  CountState(component, QelTransportAddressGetState(&candidate->address), candidate->inProgress, -1);
  QelTransportAddressSetState(&candidate->address, state);
  candidate->inProgress = inProgress ? 1 : 0;
  CountState(component, state, candidate->inProgress, 1);
  if (state == QEL_ICECANDIDATESTATE_Valid) ConsiderDefaultCandidate(instance, component, candidate);
}

void FailCandidate(QelIceStreamInstance* instance, QelIceLocalCandidate* candidate) {
  if (QelIceLocalCandidateGetState(candidate) == QEL_ICECANDIDATESTATE_Failed) return;
  SetCandidateState(instance, candidate, QEL_ICECANDIDATESTATE_Failed, false);
}

void RemoveLocalCandidate(QelIceStreamInstance* instance, QelIceLocalCandidate* candidate) {
  QelIceComponent* component = ComponentOf(instance, candidate);
  CountState(component, QelTransportAddressGetState(&candidate->address), candidate->inProgress, -1);
  QelTransportAddressSetState(&candidate->address, QEL_ICECANDIDATESTATE_Removed);
  candidate->inProgress = 0;
  if (component->defaultLocalCandidate == candidate) component->defaultLocalCandidate = nullptr;
  QelListNode_QelIceLocalCandidate* node = NodeOf(candidate);
  QelList_QelIceLocalCandidateSplice(&component->closedLocalCandidates,
                                     QelList_QelIceLocalCandidateEnd(&component->closedLocalCandidates),
                                     &component->localCandidates, node, QelList_QelIceLocalCandidateNext(node));
}

void StopLocalCandidate(QelIceLocalCandidate* candidate) {
  if (candidate->inert) return;
  if (QelIceLocalCandidateIsHost(candidate)) {
    QelStunEndpointStop(&candidate->host.endpoint);
    return;
  }
  if (!QelIceLocalCandidateIsServerReflexive(candidate)) return;
  QelStunEndpoint* endpoint = QelIceLocalCandidateGetEndpoint(candidate);
  if (candidate->reflexive.request.kind != QEL_ICEREQUESTKIND_None && endpoint != nullptr) {
    QelStunEndpointStopRequest(endpoint, &candidate->reflexive.request.transactionId);
  }
  if (candidate->link.serverConnection != nullptr && endpoint != nullptr) {
    QelStunEndpointCloseConnection(endpoint, candidate->link.serverConnection);
    candidate->link.serverConnection = nullptr;
  }
  candidate->reflexive.context.use = QEL_ICECONNECTIONUSE_Closed;
  if (candidate->reflexive.keepAliveTimerConstructed) QelTimerStop(&candidate->reflexive.keepAliveTimer);
}

// Appends a bare copy of the prepared record to its component and counts it.
QelIceLocalCandidate* AddLocalCandidate(QelIceStreamInstance* instance, const QelIceLocalCandidate* prepared) {
  QelIceComponent* component = ComponentOf(instance, prepared);
  QelListNode_QelIceLocalCandidate* node = QelList_QelIceLocalCandidateInsert(
      &component->localCandidates, QelList_QelIceLocalCandidateEnd(&component->localCandidates), prepared);
  if (node == nullptr) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not insert ICE host candidate into candidate list");
    return nullptr;
  }
  QelIceLocalCandidate* candidate = &node->element;
  QelWeakPtr_QelIceStreamInstanceAssign(&candidate->instance, &instance->self);
  ++component->candidateCount;
  CountState(component, QelTransportAddressGetState(&candidate->address), candidate->inProgress, 1);
  if (QelIceLocalCandidateGetState(candidate) == QEL_ICECANDIDATESTATE_Valid) {
    ConsiderDefaultCandidate(instance, component, candidate);
  }
  return candidate;
}

// Port 9 in place of the real one: an active stream candidate only connects.
QelBool UseDiscardPort(QelTransportAddress* address, const char* constructError, const char* setError) {
  const QelSocketAddress* socketAddress = QelTransportAddressGetSocketAddress(address);
  QelSocketAddress discard;
  if (socketAddress == nullptr || QelSocketAddressCopyWithPort(&discard, socketAddress, kDiscardPort) == nullptr) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "%s", constructError);
    return false;
  }
  QelTransportAddressSetSocketAddress(address, &discard);
  if (QelTransportAddressGetSocketAddress(address)->port != kDiscardPort) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "%s", setError);
    return false;
  }
  return true;
}

QelBool ConstructEndpoint(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelIceLocalCandidate* candidate) {
  QelIceMultimediaSession* session = SessionOf(stream);
  if (QelStunEndpointConstruct(&candidate->host.endpoint, candidate->address.plugIn, candidate->link.socket, true,
                               QelStringCStr(&instance->localPassword), QelStringLength(&instance->localPassword),
                               IceStunMessageReceived, QelIceMediaStreamNonStunPacketReceived, IceStunRequestFailed,
                               IceEndpointStartComplete, IceEndpointSocketClosed, IceEndpointNewConnection,
                               IceEndpointConnectComplete, IceEndpointConnectionClosed, session->timerManager,
                               candidate, instance->allocator) == nullptr) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not construct STUN endpoint for ICE host candidate");
    return false;
  }
  candidate->inert = 0;
  return true;
}

}  // namespace qel::ice
