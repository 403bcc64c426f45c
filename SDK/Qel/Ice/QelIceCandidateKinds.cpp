// The creation of each kind of local candidate, and of remote candidates
// learnt from incoming checks.
#include "Ice/Private/QelIceLog.h"
#include "Ice/Private/QelIceStreamInternal.h"
#include "Net/QelTransportCalls.h"

namespace {

using qel::ice::AddLocalCandidate;
using qel::ice::ConstructEndpoint;
using qel::ice::RemoveLocalCandidate;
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

// A foundation text, destroyed on leaving.
struct Foundation {
  QelString text;
  explicit Foundation(QelAllocator* allocator) { QelStringConstructDefault(&text, allocator); }
  ~Foundation() { QelStringDestruct(&text); }
  Foundation(const Foundation&) = delete;
  Foundation& operator=(const Foundation&) = delete;

  // Its kind's prefix and an index.
  QelBool Begin(const char* prefix, unsigned long index) {
    return QelStringPrintf(&text, "%s%lu", prefix, index) != nullptr;
  }
};

// A transport address destroyed on leaving if it was built.
struct ScopedAddress {
  QelTransportAddress address;
  bool built = false;
  ScopedAddress() = default;
  ~ScopedAddress() {
    if (built) QelTransportAddressDestruct(&address);
  }
  ScopedAddress(const ScopedAddress&) = delete;
  ScopedAddress& operator=(const ScopedAddress&) = delete;

  const QelTransportAddress* Get() const { return built ? &address : nullptr; }
};

// Adds a host candidate that owns `socket`, with its STUN endpoint; on
// failure the socket stays the caller's.
QelIceLocalCandidate* AddHostOnSocket(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                                      const QelIceLocalCandidate* prepared, QelTransportSocketBase* socket) {
  QelIceLocalCandidate* candidate = AddLocalCandidate(instance, prepared);
  if (candidate == nullptr) return nullptr;
  candidate->link.socket = socket;
  if (!ConstructEndpoint(stream, instance, candidate)) {
    candidate->link.socket = nullptr;
    RemoveLocalCandidate(instance, candidate);
    return nullptr;
  }
  return candidate;
}

// The steps shared by the candidates that are not host candidates; `kind`
// names the candidate in the log.
QelBool BeginFoundation(Foundation* foundation, const char* prefix, unsigned long index, const char* kind) {
  if (foundation->Begin(prefix, index)) return true;
  QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not construct foundation for ICE %s candidate", kind);
  return false;
}

QelBool SetFoundation(QelTransportAddress* address, const Foundation& foundation, QelAllocator* allocator,
                      const char* kind) {
  if (QelTransportAddressSetFoundation(address, QelStringCStr(&foundation.text), allocator)) return true;
  QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not set foundation for ICE %s candidate", kind);
  return false;
}

// A local candidate derived from another local candidate (its base): what it
// takes from the base is the same for every kind, the rest is its own.
struct DerivedCandidate {
  const char* kind;
  const QelIceLocalCandidate* base;
  const QelTransportAddress* initial;  // nullptr where it could not be built
  QelUint priority;
  QelUint type;
  QelUint connectionMode;  // 0: none
  QelUint state;
};

QelIceLocalCandidate* AddDerivedCandidate(QelIceStreamInstance* instance, const Foundation& foundation,
                                          const DerivedCandidate& derived) {
  QelAllocator* allocator = instance->allocator;
  Prepared prepared;
  prepared.built =
      derived.initial != nullptr &&
      QelIceLocalCandidateConstruct(&prepared.record, derived.initial, derived.base->component, allocator) != nullptr;
  if (!prepared.built) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not construct ICE address for ICE %s candidate", derived.kind);
    return nullptr;
  }
  QelTransportAddress* address = &prepared.record.address;
  if (!SetFoundation(address, foundation, allocator, derived.kind)) return nullptr;
  QelTransportAddressSetPriority(address, derived.priority);
  if (derived.connectionMode != 0) QelTransportAddressSetConnectionMode(address, derived.connectionMode);
  QelTransportAddressSetType(address, derived.type);
  QelTransportAddressSetBaseAddress(address, QelTransportAddressGetSocketAddress(&derived.base->address));
  QelTransportAddressSetState(address, derived.state);
  prepared.record.addressIndex = derived.base->addressIndex;
  prepared.record.defaultPreference = derived.base->defaultPreference;
  QelIceLocalCandidate* candidate = AddLocalCandidate(instance, &prepared.record);
  if (candidate == nullptr) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not insert ICE %s candidate into candidate list", derived.kind);
  }
  return candidate;
}

// The shared end of server-reflexive and static-mapping candidates (null
// when the candidate could not be added): null, with the candidate removed,
// when its guard cannot be built.
QelIceLocalCandidate* FinishReflexive(QelIceStreamInstance* instance, QelIceLocalCandidate* candidate,
                                      QelIceLocalCandidate* host) {
  if (candidate == nullptr) return nullptr;
  candidate->reflexive.hostCandidate = host;
  candidate->link.serverConnection = nullptr;
  candidate->reflexive.context.use = QEL_ICECONNECTIONUSE_None;
  if (QelCallbackGuardConstruct(&candidate->reflexive.context.guard, instance->allocator) == nullptr) {
    RemoveLocalCandidate(instance, candidate);
    return nullptr;
  }
  candidate->reflexive.guardConstructed = 1;
  candidate->inert = 0;
  return candidate;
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
  Foundation foundation(instance->allocator);
  if (!foundation.Begin("H", index) ||
      !QelTransportAddressSetFoundation(address, QelStringCStr(&foundation.text), instance->allocator)) {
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
  QelIceLocalCandidate* candidate = AddHostOnSocket(stream, instance, &prepared.record, socket);
  if (candidate == nullptr) return nullptr;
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
  QelIceLocalCandidate* candidate = AddHostOnSocket(stream, instance, &prepared.record, socket);
  if (candidate == nullptr) return nullptr;
  *tookSocket = true;
  return candidate;
}

QelIceLocalCandidate* AddLocalServerReflexiveCandidate(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                                                       QelIceLocalCandidate* host) {
  const char* kind = "server-reflexive";
  Foundation foundation(instance->allocator);
  if (!BeginFoundation(&foundation, "S", host->addressIndex, kind)) return nullptr;
  ScopedAddress initial;
  initial.built = QelTransportAddressConstruct(&initial.address, host->address.plugIn) != nullptr;
  QelUint priority = ComputeIcePriority(stream, QEL_TRANSPORTADDRESSTYPE_Srflx, host->addressIndex, 0, host->component,
                                        QelTransportIsDatagram(host->address.plugIn), ModeOf(&host->address), 0);
  QelIceLocalCandidate* candidate = AddDerivedCandidate(
      instance, foundation,
      {kind, host, initial.Get(), priority, QEL_TRANSPORTADDRESSTYPE_Srflx, 0, QEL_ICECANDIDATESTATE_Pending});
  return FinishReflexive(instance, candidate, host);
}

QelIceLocalCandidate* AddLocalStaticMappingCandidate(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                                                     QelIceLocalCandidate* host, const QelTransportAddress* external,
                                                     QelUint staticIndex) {
  const char* kind = "static mapping";
  Foundation foundation(instance->allocator);
  if (!BeginFoundation(&foundation, "St", host->addressIndex, kind)) return nullptr;
  if (staticIndex != 0 &&
      QelStringAppendPrintf(&foundation.text, "-%lu", static_cast<unsigned long>(staticIndex) + 1) == nullptr) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not append to foundation for ICE static mapping candidate");
    return nullptr;
  }
  QelUint priority =
      ComputeIcePriority(stream, QEL_TRANSPORTADDRESSTYPE_Srflx, host->addressIndex, staticIndex, host->component,
                         QelTransportIsDatagram(host->address.plugIn), ModeOf(&host->address), -10);
  QelIceLocalCandidate* candidate = AddDerivedCandidate(
      instance, foundation,
      {kind, host, external, priority, QEL_TRANSPORTADDRESSTYPE_Srflx, 0, QEL_ICECANDIDATESTATE_Valid});
  return FinishReflexive(instance, candidate, host);
}

QelIceLocalCandidate* AddLocalPeerReflexiveCandidate(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                                                     QelIceCandidatePair* pair, const QelSocketAddress* mapped) {
  const char* kind = "peer-reflexive";
  QelIceLocalCandidate* base = pair->local;
  Foundation foundation(instance->allocator);
  if (!BeginFoundation(&foundation, "P", base->addressIndex, kind)) return nullptr;
  const QelString* remoteFoundation = QelTransportAddressGetFoundation(&pair->remote->address);
  if (QelStringAppendPrintf(&foundation.text, "-%s",
                            remoteFoundation != nullptr ? QelStringCStr(remoteFoundation) : "") == nullptr) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error,
                "Could not append remote candidate foundation to foundation for ICE peer-reflexive candidate");
    return nullptr;
  }
  ScopedAddress initial;
  initial.built =
      QelTransportAddressConstructFromSocketAddress(&initial.address, base->address.plugIn, mapped) != nullptr;
  QelIceLocalCandidate* candidate =
      AddDerivedCandidate(instance, foundation,
                          {kind, base, initial.Get(), PeerReflexivePriority(stream, base),
                           QEL_TRANSPORTADDRESSTYPE_Prflx, ModeOf(&base->address), QEL_ICECANDIDATESTATE_Valid});
  if (candidate == nullptr) return nullptr;
  candidate->link.base = base;
  candidate->peerReflexive.pair = pair;
  return candidate;
}

QelIceRemoteCandidate* AddRemotePeerReflexiveCandidate(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                                                       QelUint component, const QelTransportAddress* source) {
  QelIceMultimediaSession* session = SessionOf(stream);
  QelAllocator* allocator = instance->allocator;
  const char* kind = "remote peer-reflexive";
  Foundation foundation(allocator);
  if (!BeginFoundation(&foundation, "*P", session->remotePeerReflexiveCounter, kind)) return nullptr;
  ++session->remotePeerReflexiveCounter;
  ScopedAddress copy;
  copy.built = QelTransportAddressConstructCopy(&copy.address, source) != nullptr;
  if (!copy.built) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not construct transport address for ICE remote peer-reflexive candidate");
    return nullptr;
  }
  QelTransportAddress* address = &copy.address;
  if (!SetFoundation(address, foundation, allocator, kind)) return nullptr;
  QelTransportAddressSetType(address, QEL_TRANSPORTADDRESSTYPE_Prflx);
  address->flags &= ~QEL_TRANSPORTADDRESS_HAS_BASEADDRESS;
  QelIceComponent* owner = QelIceStreamInstanceGetComponent(instance, component);
  QelSharedPtr_QelIceStreamInstance shared{};
  QelIceRemoteCandidate prepared;
  QelBool built = owner != nullptr &&
                  QelSharedPtr_QelIceStreamInstanceConstructFromWeakPtr(&shared, &instance->self) != nullptr &&
                  QelIceRemoteCandidateConstruct(&prepared, component, address, &shared, true) != nullptr;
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
