// The creation of each kind of local candidate, and of remote candidates
// learnt from incoming checks.
#include "Ice/Private/QelIceLog.h"
#include "Ice/Private/QelIceStreamInternal.h"
#include "Net/QelTransportCalls.h"

namespace {

using qel::ice::SessionOf;

QelUint ModeOf(const QelTransportAddress* address) {
  const QelUint* mode = QelTransportAddressGetConnectionMode(address);
  return mode != nullptr ? *mode : 0;
}

// A prepared record that is destroyed on leaving; AddLocalCandidate copies it.
struct Prepared {
  QelIceLocalCandidate record;
  bool built = false;
  ~Prepared() {
    if (built) QelIceLocalCandidateDestruct(&record);
  }
};

// A foundation: its kind's prefix and an index.
QelBool Format(QelString* text, QelAllocator* allocator, const char* prefix, unsigned long value) {
  QelStringConstructDefault(text, allocator);
  return QelStringPrintf(text, "%s%lu", prefix, value) != nullptr;
}

// The shared part of server-reflexive and static-mapping candidates.
QelBool SetUpReflexive(QelIceLocalCandidate* candidate, QelIceLocalCandidate* host, QelAllocator* allocator) {
  candidate->reflexive.hostCandidate = host;
  candidate->link.serverConnection = nullptr;
  candidate->reflexive.context.use = QEL_ICECONNECTIONUSE_None;
  if (QelCallbackGuardConstruct(&candidate->reflexive.context.guard, allocator) == nullptr) return false;
  candidate->reflexive.guardConstructed = 1;
  candidate->inert = 0;
  return true;
}

}  // namespace

namespace qel::ice {

QelIceLocalCandidate* AddLocalHostCandidate(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                                            QelUint component, QelTransport* transport, QelTransportSocketBase* socket,
                                            QelBool defaultPreference, QelUint connectionMode, QelBool* tookSocket) {
  *tookSocket = false;
  QelTransportAddress local;
  if (!QelTransportSocketGetLocalAddress(socket, &local)) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not get local address for ICE local candidate");
    return nullptr;
  }
  Prepared prepared;
  prepared.built = QelIceLocalCandidateConstruct(&prepared.record, &local, component, instance->allocator) != nullptr;
  QelTransportAddressDestruct(&local);
  if (!prepared.built) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not construct ICE local candidate");
    return nullptr;
  }
  QelTransportAddress* address = &prepared.record.address;
  if (QelTransportAddressGetSocketAddress(address) == nullptr) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not get local socket address for ICE local candidate");
    return nullptr;
  }
  QelUint index = 0;
  QelIceMultimediaSessionGetAddressIndex(SessionOf(stream), address, &index);
  QelString foundation;
  QelBool formatted = Format(&foundation, instance->allocator, "H", index);
  QelBool set = formatted && QelTransportAddressSetFoundation(address, QelStringCStr(&foundation), instance->allocator);
  QelStringDestruct(&foundation);
  if (!set) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not construct ICE local candidate");
    return nullptr;
  }
  QelTransportAddressSetPriority(address, ComputeIcePriority(stream, QEL_TRANSPORTADDRESSTYPE_Host, index, 0, component,
                                                             QelTransportIsDatagram(transport), connectionMode, 0));
  QelTransportAddressSetType(address, QEL_TRANSPORTADDRESSTYPE_Host);
  if (connectionMode == QEL_TRANSPORTCONNECTIONMODE_Act &&
      !UseDiscardPort(address, "Could not construct discard-port address for ICE active local candidate",
                      "Could not set discard-port address for ICE active local candidate")) {
    return nullptr;
  }
  if (connectionMode != 0) QelTransportAddressSetConnectionMode(address, connectionMode);
  QelTransportAddressSetState(address, QEL_ICECANDIDATESTATE_Valid);
  prepared.record.addressIndex = index;
  prepared.record.defaultPreference = defaultPreference ? 1 : 0;
  QelIceLocalCandidate* candidate = AddLocalCandidate(instance, &prepared.record);
  if (candidate == nullptr) return nullptr;
  candidate->link.socket = socket;
  if (!ConstructEndpoint(stream, instance, candidate)) {
    candidate->link.socket = nullptr;
    RemoveLocalCandidate(instance, candidate);
    return nullptr;
  }
  *tookSocket = true;
  QelInt status = 0;
  if (!QelStunEndpointStart(&candidate->host.endpoint, nullptr, &status)) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not start STUN endpoint for ICE host candidate: status code %d",
                static_cast<int>(status));
    RemoveLocalCandidate(instance, candidate);
    return nullptr;
  }
  StartNat64Discovery(stream, instance, candidate);
  return candidate;
}

QelIceLocalCandidate* AddRelayedLocalHostCandidate(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                                                   QelUint component, QelTransport* transport,
                                                   QelTransportSocketBase* socket, QelBool defaultPreference,
                                                   QelUint connectionMode, QelBool* tookSocket) {
  *tookSocket = false;
  QelTransportAddress initial;
  if (QelTransportAddressConstruct(&initial, transport) == nullptr) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not construct ICE local candidate");
    return nullptr;
  }
  Prepared prepared;
  prepared.built = QelIceLocalCandidateConstruct(&prepared.record, &initial, component, instance->allocator) != nullptr;
  QelTransportAddressDestruct(&initial);
  if (!prepared.built ||
      !QelTransportAddressSetFoundation(&prepared.record.address, "-pending-", instance->allocator)) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not construct ICE local candidate");
    return nullptr;
  }
  QelTransportAddress* address = &prepared.record.address;
  QelTransportAddressSetPriority(address, 0);
  QelTransportAddressSetType(address, QEL_TRANSPORTADDRESSTYPE_Host);
  if (connectionMode != 0) QelTransportAddressSetConnectionMode(address, connectionMode);
  QelTransportAddressSetState(address, QEL_ICECANDIDATESTATE_Pending);
  prepared.record.relayedHost = 1;
  prepared.record.addressIndex = QEL_ICE_ADDRESS_INDEX_NONE;
  prepared.record.defaultPreference = defaultPreference ? 1 : 0;
  QelIceLocalCandidate* candidate = AddLocalCandidate(instance, &prepared.record);
  if (candidate == nullptr) return nullptr;
  candidate->link.socket = socket;
  if (!ConstructEndpoint(stream, instance, candidate)) {
    candidate->link.socket = nullptr;
    RemoveLocalCandidate(instance, candidate);
    return nullptr;
  }
  *tookSocket = true;
  return candidate;
}

QelIceLocalCandidate* AddLocalServerReflexiveCandidate(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                                                       QelIceLocalCandidate* host) {
  QelAllocator* allocator = instance->allocator;
  QelString foundation;
  if (!Format(&foundation, allocator, "S", host->addressIndex)) {
    QelStringDestruct(&foundation);
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not construct foundation for ICE server-reflexive candidate");
    return nullptr;
  }
  QelTransportAddress initial;
  if (QelTransportAddressConstruct(&initial, host->address.plugIn) == nullptr) {
    QelStringDestruct(&foundation);
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not construct ICE address for ICE server-reflexive candidate");
    return nullptr;
  }
  Prepared prepared;
  prepared.built = QelIceLocalCandidateConstruct(&prepared.record, &initial, host->component, allocator) != nullptr;
  QelTransportAddressDestruct(&initial);
  if (!prepared.built) {
    QelStringDestruct(&foundation);
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not construct ICE address for ICE server-reflexive candidate");
    return nullptr;
  }
  QelTransportAddress* address = &prepared.record.address;
  QelBool set = QelTransportAddressSetFoundation(address, QelStringCStr(&foundation), allocator);
  QelStringDestruct(&foundation);
  if (!set) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not set foundation for ICE server-reflexive candidate");
    return nullptr;
  }
  QelTransportAddressSetPriority(
      address, ComputeIcePriority(stream, QEL_TRANSPORTADDRESSTYPE_Srflx, host->addressIndex, 0, host->component,
                                  QelTransportIsDatagram(host->address.plugIn), ModeOf(&host->address), 0));
  QelTransportAddressSetType(address, QEL_TRANSPORTADDRESSTYPE_Srflx);
  QelTransportAddressSetBaseAddress(address, QelTransportAddressGetSocketAddress(&host->address));
  QelTransportAddressSetState(address, QEL_ICECANDIDATESTATE_Pending);
  prepared.record.addressIndex = host->addressIndex;
  prepared.record.defaultPreference = host->defaultPreference;
  QelIceLocalCandidate* candidate = AddLocalCandidate(instance, &prepared.record);
  if (candidate == nullptr) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not insert ICE server-reflexive candidate into candidate list");
    return nullptr;
  }
  if (!SetUpReflexive(candidate, host, allocator)) {
    RemoveLocalCandidate(instance, candidate);
    return nullptr;
  }
  return candidate;
}

QelIceLocalCandidate* AddLocalStaticMappingCandidate(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                                                     QelIceLocalCandidate* host, const QelTransportAddress* external,
                                                     QelUint staticIndex) {
  QelAllocator* allocator = instance->allocator;
  QelString foundation;
  if (!Format(&foundation, allocator, "St", host->addressIndex)) {
    QelStringDestruct(&foundation);
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not construct foundation for ICE static mapping candidate");
    return nullptr;
  }
  if (staticIndex != 0 &&
      QelStringAppendPrintf(&foundation, "-%lu", static_cast<unsigned long>(staticIndex) + 1) == nullptr) {
    QelStringDestruct(&foundation);
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not append to foundation for ICE static mapping candidate");
    return nullptr;
  }
  Prepared prepared;
  prepared.built = QelIceLocalCandidateConstruct(&prepared.record, external, host->component, allocator) != nullptr;
  if (!prepared.built) {
    QelStringDestruct(&foundation);
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not construct ICE address for ICE static mapping candidate");
    return nullptr;
  }
  QelTransportAddress* address = &prepared.record.address;
  QelBool set = QelTransportAddressSetFoundation(address, QelStringCStr(&foundation), allocator);
  QelStringDestruct(&foundation);
  if (!set) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not set foundation for ICE static mapping candidate");
    return nullptr;
  }
  QelTransportAddressSetPriority(
      address,
      ComputeIcePriority(stream, QEL_TRANSPORTADDRESSTYPE_Srflx, host->addressIndex, staticIndex, host->component,
                         QelTransportIsDatagram(host->address.plugIn), ModeOf(&host->address), -10));
  QelTransportAddressSetType(address, QEL_TRANSPORTADDRESSTYPE_Srflx);
  QelTransportAddressSetBaseAddress(address, QelTransportAddressGetSocketAddress(&host->address));
  QelTransportAddressSetState(address, QEL_ICECANDIDATESTATE_Valid);
  prepared.record.addressIndex = host->addressIndex;
  prepared.record.defaultPreference = host->defaultPreference;
  QelIceLocalCandidate* candidate = AddLocalCandidate(instance, &prepared.record);
  if (candidate == nullptr) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not insert ICE static mapping candidate into candidate list");
    return nullptr;
  }
  if (!SetUpReflexive(candidate, host, allocator)) {
    RemoveLocalCandidate(instance, candidate);
    return nullptr;
  }
  return candidate;
}

QelIceLocalCandidate* AddLocalPeerReflexiveCandidate(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                                                     QelIceCandidatePair* pair, const QelSocketAddress* mapped) {
  QelAllocator* allocator = instance->allocator;
  QelIceLocalCandidate* base = pair->local;
  QelString foundation;
  if (!Format(&foundation, allocator, "P", base->addressIndex)) {
    QelStringDestruct(&foundation);
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not construct foundation for ICE peer-reflexive candidate");
    return nullptr;
  }
  const QelString* remoteFoundation = QelTransportAddressGetFoundation(&pair->remote->address);
  if (QelStringAppendPrintf(&foundation, "-%s", remoteFoundation != nullptr ? QelStringCStr(remoteFoundation) : "") ==
      nullptr) {
    QelStringDestruct(&foundation);
    QEL_ICE_LOG(QEL_LOGLEVEL_Error,
                "Could not append remote candidate foundation to foundation for ICE peer-reflexive candidate");
    return nullptr;
  }
  QelTransportAddress initial;
  if (QelTransportAddressConstructFromSocketAddress(&initial, base->address.plugIn, mapped) == nullptr) {
    QelStringDestruct(&foundation);
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not construct ICE address for ICE peer-reflexive candidate");
    return nullptr;
  }
  Prepared prepared;
  prepared.built = QelIceLocalCandidateConstruct(&prepared.record, &initial, base->component, allocator) != nullptr;
  QelTransportAddressDestruct(&initial);
  if (!prepared.built) {
    QelStringDestruct(&foundation);
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not construct ICE address for ICE peer-reflexive candidate");
    return nullptr;
  }
  QelTransportAddress* address = &prepared.record.address;
  QelBool set = QelTransportAddressSetFoundation(address, QelStringCStr(&foundation), allocator);
  QelStringDestruct(&foundation);
  if (!set) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not set foundation for ICE peer-reflexive candidate");
    return nullptr;
  }
  QelTransportAddressSetPriority(address, PeerReflexivePriority(stream, base));
  if (ModeOf(&base->address) != 0) QelTransportAddressSetConnectionMode(address, ModeOf(&base->address));
  QelTransportAddressSetType(address, QEL_TRANSPORTADDRESSTYPE_Prflx);
  QelTransportAddressSetBaseAddress(address, QelTransportAddressGetSocketAddress(&base->address));
  QelTransportAddressSetState(address, QEL_ICECANDIDATESTATE_Valid);
  prepared.record.addressIndex = base->addressIndex;
  prepared.record.defaultPreference = base->defaultPreference;
  QelIceLocalCandidate* candidate = AddLocalCandidate(instance, &prepared.record);
  if (candidate == nullptr) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not insert ICE peer-reflexive candidate into candidate list");
    return nullptr;
  }
  candidate->link.base = base;
  candidate->peerReflexive.pair = pair;
  return candidate;
}

QelIceRemoteCandidate* AddRemotePeerReflexiveCandidate(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                                                       QelUint component, const QelTransportAddress* source) {
  QelIceMultimediaSession* session = SessionOf(stream);
  QelAllocator* allocator = instance->allocator;
  QelString foundation;
  if (!Format(&foundation, allocator, "*P", session->remotePeerReflexiveCounter)) {
    QelStringDestruct(&foundation);
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not construct foundation for ICE remote peer-reflexive candidate");
    return nullptr;
  }
  ++session->remotePeerReflexiveCounter;
  QelTransportAddress address;
  if (QelTransportAddressConstructCopy(&address, source) == nullptr) {
    QelStringDestruct(&foundation);
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not construct transport address for ICE remote peer-reflexive candidate");
    return nullptr;
  }
  QelBool set = QelTransportAddressSetFoundation(&address, QelStringCStr(&foundation), allocator);
  QelStringDestruct(&foundation);
  if (!set) {
    QelTransportAddressDestruct(&address);
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not set foundation for ICE remote peer-reflexive candidate");
    return nullptr;
  }
  QelTransportAddressSetType(&address, QEL_TRANSPORTADDRESSTYPE_Prflx);
  address.flags &= ~QEL_TRANSPORTADDRESS_HAS_BASEADDRESS;
  QelIceComponent* owner = QelIceStreamInstanceGetComponent(instance, component);
  QelSharedPtr_QelIceStreamInstance shared{};
  QelIceRemoteCandidate prepared;
  QelBool built = owner != nullptr &&
                  QelSharedPtr_QelIceStreamInstanceConstructFromWeakPtr(&shared, &instance->self) != nullptr &&
                  QelIceRemoteCandidateConstruct(&prepared, component, &address, &shared, true) != nullptr;
  QelTransportAddressDestruct(&address);
  DropInstance(&shared);
  QelListNode_QelIceRemoteCandidate* node = nullptr;
  if (built) {
    node = QelList_QelIceRemoteCandidateInsert(&owner->remoteCandidates,
                                               QelList_QelIceRemoteCandidateEnd(&owner->remoteCandidates), &prepared);
    QelIceRemoteCandidateDestruct(&prepared);
  }
  if (node == nullptr) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not construct ICE remote peer-reflexive candidate");
    return nullptr;
  }
  return &node->element;
}

}  // namespace qel::ice
