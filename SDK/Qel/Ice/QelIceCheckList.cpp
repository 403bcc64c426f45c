#include "Ice/Private/QelIceCheckList.h"

#include "Ice/Private/QelIceCheckRules.h"
#include "Ice/Private/QelIceLog.h"
#include "Net/QelTransportCalls.h"

#include <cstring>

namespace qel::ice {
namespace {

QelUint* CounterOf(QelIceComponent* component, QelIceCheckState state) {
  switch (state) {
    case QEL_ICECHECKSTATE_Frozen: return &component->frozenPairCount;
    case QEL_ICECHECKSTATE_Waiting: return &component->waitingPairCount;
    case QEL_ICECHECKSTATE_InProgress: return &component->inProgressPairCount;
    case QEL_ICECHECKSTATE_Succeeded: return &component->succeededPairCount;
    case QEL_ICECHECKSTATE_Nominating: return &component->nominatingPairCount;
    case QEL_ICECHECKSTATE_Selected: return &component->selectedPairCount;
    default: return nullptr;
  }
}

bool IsValidState(QelIceCheckState state) {
  return state == QEL_ICECHECKSTATE_Succeeded || state == QEL_ICECHECKSTATE_Nominating ||
         state == QEL_ICECHECKSTATE_Selected;
}

const QelString* Foundation(const QelTransportAddress* address) {
  static const QelString empty{};
  const QelString* foundation = QelTransportAddressGetFoundation(address);
  return foundation != nullptr ? foundation : &empty;
}

QelUint PriorityOf(const QelTransportAddress* address) {
  const QelUint* priority = QelTransportAddressGetPriority(address);
  return priority != nullptr ? *priority : 0;
}

bool IsLoopback(const QelTransportAddress* address) {
  const QelSocketAddress* socket = QelTransportAddressGetSocketAddress(address);
  return socket != nullptr && QelIpAddressIsLoopback(&socket->address);
}

QelUint FamilyOf(const QelTransportAddress* address) {
  const QelSocketAddress* socket = QelTransportAddressGetSocketAddress(address);
  return socket != nullptr ? socket->address.family : QEL_ADDRESSFAMILY_Unspecified;
}

QelUint ModeOf(const QelTransportAddress* address) {
  const QelUint* mode = QelTransportAddressGetConnectionMode(address);
  return mode != nullptr ? *mode : 0;
}

bool SameTransportKind(const QelTransportAddress* a, const QelTransportAddress* b) {
  if (a->plugIn == b->plugIn) return true;
  const char* typeA = QelTransportGetAddressType(a->plugIn);
  const char* typeB = QelTransportGetAddressType(b->plugIn);
  return typeA != nullptr && typeB != nullptr && std::strcmp(typeA, typeB) == 0;
}

// Active pairs only with passive, simultaneous-open only with itself, and no
// mode only with no mode.
bool ModesPair(QelUint local, QelUint remote) {
  switch (local) {
    case 0: return remote == 0;
    case QEL_TRANSPORTCONNECTIONMODE_Act: return remote == QEL_TRANSPORTCONNECTIONMODE_Pass;
    case QEL_TRANSPORTCONNECTIONMODE_So: return remote == QEL_TRANSPORTCONNECTIONMODE_So;
    default: return false;
  }
}

// Valid, and neither reflexive kind: the base checks for those.
bool CanPair(const QelIceLocalCandidate* local) {
  return QelIceLocalCandidateGetState(local) == QEL_ICECANDIDATESTATE_Valid &&
         !QelIceLocalCandidateIsServerReflexive(local) && !QelIceLocalCandidateIsPeerReflexive(local);
}

bool IsFirstComponentForFoundations(QelIceStreamInstance* instance, QelUint componentId, const QelString* local,
                                    const QelString* remote) {
  if (FoundationIsUnfrozen(remote)) return true;
  for (QelUint id = 1; id < componentId; ++id) {
    QelIceComponent* component = QelIceStreamInstanceGetComponent(instance, id);
    for (auto* node = QelList_QelIceCandidatePairBegin(&component->checkList);
         node != QelList_QelIceCandidatePairEnd(&component->checkList); node = QelList_QelIceCandidatePairNext(node)) {
      if (SameFoundations(Foundation(&node->element.local->address), Foundation(&node->element.remote->address), local,
                          remote)) {
        return false;
      }
    }
  }
  return true;
}

QelIceCheckState InitialState(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelIceComponent* component,
                              const QelIceLocalCandidate* local, const QelIceRemoteCandidate* remote,
                              QelBool triggered) {
  if (triggered) {
    if (instance->checkingState == QEL_ICEPROGRESS_Finished || component->selectedPair != nullptr) {
      return QEL_ICECHECKSTATE_Failed;
    }
    return QelTransportAddressGetState(&remote->address) == QEL_TRANSPORTADDRESSSTATE_Pending
               ? QEL_ICECHECKSTATE_Incoming
               : QEL_ICECHECKSTATE_Waiting;
  }
  const QelString* remoteFoundation = QelTransportAddressGetFoundation(&remote->address);
  if (remoteFoundation == nullptr) return QEL_ICECHECKSTATE_Frozen;
  const QelString* localFoundation = Foundation(&local->address);
  if (!QelIceMultimediaSessionIsFirstForFoundations(stream->session.object, stream, localFoundation,
                                                    remoteFoundation)) {
    return QEL_ICECHECKSTATE_Frozen;
  }
  return IsFirstComponentForFoundations(instance, local->component, localFoundation, remoteFoundation)
             ? QEL_ICECHECKSTATE_Waiting
             : QEL_ICECHECKSTATE_Frozen;
}

// Pairs one local candidate with one remote candidate: one pair in the same
// family, one per NAT64 prefix from a local IPv6 host to a remote IPv4.
bool PairCandidates(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelIceLocalCandidate* local,
                    QelIceRemoteCandidate* remote, bool nat64PairsOnly) {
  const QelUint localFamily = FamilyOf(&local->address);
  const QelUint remoteFamily = FamilyOf(&remote->address);
  if (localFamily == remoteFamily) {
    return nat64PairsOnly || AddCheck(stream, instance, local, remote, false, nullptr) != nullptr;
  }
  if (localFamily != QEL_ADDRESSFAMILY_IPv6 || remoteFamily != QEL_ADDRESSFAMILY_IPv4 ||
      !QelIceLocalCandidateIsHost(local)) {
    return true;
  }
  for (const QelIceNat64Prefix* prefix = local->nat64Prefixes.begin; prefix != local->nat64Prefixes.end; ++prefix) {
    if (AddCheck(stream, instance, local, remote, false, prefix) == nullptr) return false;
  }
  return true;
}

QelIceRemoteCandidate* AppendRemoteCandidate(QelIceStreamInstance* instance, QelIceComponent* component,
                                             QelUint componentId, const QelTransportAddress* address) {
  QelIceRemoteCandidate record;
  QelSharedPtr_QelIceStreamInstance self;
  QelSharedPtr_QelIceStreamInstanceConstructFromWeakPtr(&self, &instance->self);
  QelIceRemoteCandidate* built = QelIceRemoteCandidateConstruct(&record, componentId, address, &self, false);
  QelSharedPtr_QelIceStreamInstanceDestruct(&self);
  if (built == nullptr) return nullptr;
  auto* node = QelList_QelIceRemoteCandidateInsert(
      &component->remoteCandidates, QelList_QelIceRemoteCandidateEnd(&component->remoteCandidates), &record);
  QelIceRemoteCandidateDestruct(&record);
  if (node == nullptr) return nullptr;
  QelIceRemoteCandidate* remote = &node->element;
  if (component->defaultRemoteCandidate == nullptr && QelTransportAddressGetDefaultCandidate(address)) {
    component->defaultRemoteCandidate = remote;
  }
  return remote;
}

QelIceRemoteCandidate* FindRemoteCandidateIn(QelIceComponent* component, const QelTransportAddress* address) {
  const QelSocketAddress* wanted = QelTransportAddressGetSocketAddress(address);
  if (wanted == nullptr) return nullptr;
  for (auto* node = QelList_QelIceRemoteCandidateBegin(&component->remoteCandidates);
       node != QelList_QelIceRemoteCandidateEnd(&component->remoteCandidates);
       node = QelList_QelIceRemoteCandidateNext(node)) {
    const QelSocketAddress* have = QelTransportAddressGetSocketAddress(&node->element.address);
    if (have != nullptr && SameTransportKind(&node->element.address, address) && have->port == wanted->port &&
        QelIpAddressEqual(&have->address, &wanted->address)) {
      return &node->element;
    }
  }
  return nullptr;
}

}  // namespace

QelIceRemoteCandidate* FindRemoteCandidate(QelIceComponent* component, const QelTransportAddress* address) {
  return FindRemoteCandidateIn(component, address);
}

const char* FoundationText(const QelTransportAddress* address) { return QelStringCStr(Foundation(address)); }

const char* PlugInName(const QelTransportAddress* address) {
  const char* name = QelTransportGetPlugInName(address->plugIn);
  return name != nullptr ? name : "";
}

QelIceComponent* ComponentOfPair(QelIceStreamInstance* instance, const QelIceCandidatePair* pair) {
  return QelIceStreamInstanceGetComponent(instance, pair->local->component);
}

void ChangeCheckState(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelIceCandidatePair* pair,
                      QelIceCheckState state) {
  const QelIceCheckState old = pair->state;
  if (old == state) return;
  QelIceComponent* component = ComponentOfPair(instance, pair);
  if (QelUint* counter = CounterOf(component, old)) --*counter;
  if (IsValidState(old)) --component->validPairCount;
  if (QelUint* counter = CounterOf(component, state)) ++*counter;
  if (IsValidState(state)) ++component->validPairCount;
  pair->state = state;
  if (old == QEL_ICECHECKSTATE_Selected) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Debug,
                "Changing state of selected pair %p (%s/%s) of component %lu of ice stream %p instance %zu to %d",
                static_cast<void*>(pair), FoundationText(&pair->local->address), FoundationText(&pair->remote->address),
                static_cast<unsigned long>(pair->local->component), static_cast<void*>(stream),
                static_cast<size_t>(instance->instanceNumber), static_cast<int>(state));
    if (component->selectedPair == pair) component->selectedPair = nullptr;
  }
  if (state == QEL_ICECHECKSTATE_Selected) component->selectedPair = pair;
}

QelUint64 ComputePairPriority(const QelIceLocalCandidate* local, const QelIceRemoteCandidate* remote,
                              const QelIceStreamInstance* instance) {
  return PairPriority(instance->controlling, PriorityOf(&local->address), PriorityOf(&remote->address));
}

QelIceCandidatePair* AddCheck(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelIceLocalCandidate* local,
                              QelIceRemoteCandidate* remote, QelBool triggered, const QelIceNat64Prefix* prefix) {
  QelIceComponent* component = QelIceStreamInstanceGetComponent(instance, local->component);
  const QelIceCheckState state = InitialState(stream, instance, component, local, remote, triggered);
  QelIceCandidatePair record{};
  record.priority = ComputePairPriority(local, remote, instance);
  record.state = QEL_ICECHECKSTATE_None;
  record.checkTime = QEL_TIME_INFINITE;
  record.local = local;
  record.remote = remote;
  record.nat64Prefix.prefix.family = QEL_ADDRESSFAMILY_IPv6;
  if (prefix != nullptr) record.nat64Prefix = *prefix;
  // The list builds the pair's framer, guard and keep-alive timer in its node.
  auto* node = QelList_QelIceCandidatePairInsert(&component->checkList,
                                                 QelList_QelIceCandidatePairEnd(&component->checkList), &record);
  if (node == nullptr) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not construct ICE candidate pair");
    return nullptr;
  }
  QelIceCandidatePair* pair = &node->element;
  ++component->pairCount;
  ChangeCheckState(stream, instance, pair, state);
  return pair;
}

QelIceValidPair* AddValid(QelIceMediaStream*, QelIceStreamInstance* instance, QelIceLocalCandidate* local,
                          QelIceRemoteCandidate* remote, QelIceCandidatePair* pair) {
  QelIceComponent* component = QelIceStreamInstanceGetComponent(instance, pair->local->component);
  const QelIceValidPair record{ComputePairPriority(local, remote, instance), pair, local, remote};
  auto* node =
      QelList_QelIceValidPairInsert(&component->validList, QelList_QelIceValidPairEnd(&component->validList), &record);
  if (node == nullptr) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not insert ICE valid pair into valid list");
    return nullptr;
  }
  ++component->validListCount;
  return &node->element;
}

QelIceCandidatePair* FindCheck(QelIceStreamInstance* instance, const QelIceLocalCandidate* local,
                               const QelIceRemoteCandidate* remote) {
  QelIceComponent* component = QelIceStreamInstanceGetComponent(instance, local->component);
  for (auto* node = QelList_QelIceCandidatePairBegin(&component->checkList);
       node != QelList_QelIceCandidatePairEnd(&component->checkList); node = QelList_QelIceCandidatePairNext(node)) {
    if (node->element.local == local && node->element.remote == remote) return &node->element;
  }
  return nullptr;
}

QelIceValidPair* FindValidPair(QelIceStreamInstance* instance, const QelIceLocalCandidate* local,
                               const QelIceRemoteCandidate* remote) {
  QelIceComponent* component = QelIceStreamInstanceGetComponent(instance, remote->component);
  for (auto* node = QelList_QelIceValidPairBegin(&component->validList);
       node != QelList_QelIceValidPairEnd(&component->validList); node = QelList_QelIceValidPairNext(node)) {
    if (node->element.local == local && node->element.remote == remote) return &node->element;
  }
  return nullptr;
}

QelIceCandidatePair* FindIncomingPair(QelIceStreamInstance* instance, const QelIceLocalCandidate* local) {
  QelIceComponent* component = QelIceStreamInstanceGetComponent(instance, local->component);
  for (auto* node = QelList_QelIceCandidatePairBegin(&component->checkList);
       node != QelList_QelIceCandidatePairEnd(&component->checkList); node = QelList_QelIceCandidatePairNext(node)) {
    if (node->element.local == local && node->element.state == QEL_ICECHECKSTATE_Incoming) return &node->element;
  }
  return nullptr;
}

QelBool FormCheckLists(QelIceMediaStream* stream, QelIceStreamInstance* instance) {
  QelUint lastWithRemote = 0;
  for (QelUint id = 1; id <= instance->activeComponentCount; ++id) {
    QelIceComponent* component = QelIceStreamInstanceGetComponent(instance, id);
    if (QelList_QelIceRemoteCandidateBegin(&component->remoteCandidates) ==
        QelList_QelIceRemoteCandidateEnd(&component->remoteCandidates)) {
      continue;
    }
    lastWithRemote = id;
    for (auto* node = QelList_QelIceLocalCandidateBegin(&component->localCandidates);
         node != QelList_QelIceLocalCandidateEnd(&component->localCandidates);
         node = QelList_QelIceLocalCandidateNext(node)) {
      if (!FormChecksForLocalCandidate(stream, instance, &node->element, false)) return false;
    }
  }
  instance->activeComponentCount = lastWithRemote;
  return true;
}

QelBool FormChecksForLocalCandidate(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                                    QelIceLocalCandidate* local, QelBool nat64PairsOnly) {
  if (!CanPair(local) || ModeOf(&local->address) == QEL_TRANSPORTCONNECTIONMODE_Pass) return true;
  QelIceComponent* component = QelIceStreamInstanceGetComponent(instance, local->component);
  for (auto* node = QelList_QelIceRemoteCandidateBegin(&component->remoteCandidates);
       node != QelList_QelIceRemoteCandidateEnd(&component->remoteCandidates);
       node = QelList_QelIceRemoteCandidateNext(node)) {
    QelIceRemoteCandidate* remote = &node->element;
    if (!SameTransportKind(&local->address, &remote->address)) continue;
    const QelUint* type = QelTransportAddressGetType(&remote->address);
    if (remote->peerReflexive && type != nullptr && *type == QEL_TRANSPORTADDRESSTYPE_Prflx) continue;
    if (IsLoopback(&local->address) != IsLoopback(&remote->address)) continue;
    if (!ModesPair(ModeOf(&local->address), ModeOf(&remote->address))) continue;
    if (!PairCandidates(stream, instance, local, remote, nat64PairsOnly)) return false;
  }
  return true;
}

QelBool AddRemoteCandidates(QelIceMediaStream*, QelIceStreamInstance* instance, QelUint componentId,
                            const QelVector_QelTransportAddress* addresses) {
  QelIceComponent* component = QelIceStreamInstanceGetComponent(instance, componentId);
  for (const QelTransportAddress* address = addresses->begin; address != addresses->end; ++address) {
    if (instance->remoteFullIce &&
        (QelTransportAddressGetFoundation(address) == nullptr || QelTransportAddressGetPriority(address) == nullptr)) {
      return false;
    }
    if (AppendRemoteCandidate(instance, component, componentId, address) == nullptr) return false;
  }
  return true;
}

void SetRemoteAddressesDuringChecking(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelUint componentId,
                                      const QelVector_QelTransportAddress* addresses) {
  QelIceComponent* component = QelIceStreamInstanceGetComponent(instance, componentId);
  for (const QelTransportAddress* address = addresses->begin; address != addresses->end; ++address) {
    const QelString* foundation = QelTransportAddressGetFoundation(address);
    const QelUint* priority = QelTransportAddressGetPriority(address);
    if (foundation == nullptr || priority == nullptr) return;
    QelIceRemoteCandidate* remote = FindRemoteCandidateIn(component, address);
    bool updatePriorities = false;
    if (remote == nullptr) {
      remote = AppendRemoteCandidate(instance, component, componentId, address);
      if (remote == nullptr) return;
    } else if (!remote->peerReflexive) {
      char text[QEL_SOCKETADDRESS_STRING_SIZE];
      QelTransportAddressGetAddressAsStr(address, text, sizeof text);
      if (!QelStringEqual(Foundation(&remote->address), foundation)) {
        QEL_ICE_LOG(QEL_LOGLEVEL_Warning, "Updated ICE remote candidate %s %s changed foundation from %s to %s",
                    PlugInName(address), text, FoundationText(&remote->address), QelStringCStr(foundation));
      }
      if (PriorityOf(&remote->address) != *priority) {
        QEL_ICE_LOG(QEL_LOGLEVEL_Warning, "Updated ICE remote candidate %s %s changed priority from %u to %u",
                    PlugInName(address), text, PriorityOf(&remote->address), *priority);
      }
      QelTransportAddressAssign(&remote->address, address);
      continue;
    } else {
      if (QelTransportAddressAssign(&remote->address, address) == nullptr) return;
      remote->peerReflexive = 0;
      updatePriorities = true;
    }
    if (instance->checkingState == QEL_ICEPROGRESS_Running) {
      PairNewRemoteCandidate(stream, instance, remote, updatePriorities);
    }
  }
}

QelBool PairNewRemoteCandidate(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelIceRemoteCandidate* remote,
                               QelBool updatePriorities) {
  QelIceComponent* component = QelIceStreamInstanceGetComponent(instance, remote->component);
  for (auto* node = QelList_QelIceLocalCandidateBegin(&component->localCandidates);
       node != QelList_QelIceLocalCandidateEnd(&component->localCandidates);
       node = QelList_QelIceLocalCandidateNext(node)) {
    QelIceLocalCandidate* local = &node->element;
    if (!CanPair(local) || !SameTransportKind(&local->address, &remote->address)) continue;
    if (updatePriorities) {
      if (QelIceCandidatePair* pair = FindCheck(instance, local, remote)) {
        pair->priority = ComputePairPriority(local, remote, instance);
        continue;
      }
    }
    if (!PairCandidates(stream, instance, local, remote, false)) return false;
  }
  return true;
}

QelIceCandidatePair* FindNextOrdinaryCheck(QelIceMediaStream*, QelIceStreamInstance* instance) {
  QelIceCandidatePair* waiting = nullptr;
  QelIceCandidatePair* frozen = nullptr;
  const QelUint count = QelIceStreamInstanceGetComponentCount(instance);
  for (QelUint id = 1; id <= count; ++id) {
    QelIceComponent* component = QelIceStreamInstanceGetComponent(instance, id);
    if (component->frozenPairCount + component->waitingPairCount == 0) continue;
    for (auto* node = QelList_QelIceCandidatePairBegin(&component->checkList);
         node != QelList_QelIceCandidatePairEnd(&component->checkList); node = QelList_QelIceCandidatePairNext(node)) {
      QelIceCandidatePair* pair = &node->element;
      QelIceCandidatePair** best = pair->state == QEL_ICECHECKSTATE_Waiting  ? &waiting
                                   : pair->state == QEL_ICECHECKSTATE_Frozen ? &frozen
                                                                             : nullptr;
      if (best != nullptr && (*best == nullptr || pair->priority > (*best)->priority)) *best = pair;
    }
  }
  return waiting != nullptr ? waiting : frozen;
}

QelBool HasPendingChecks(const QelIceStreamInstance* instance) {
  for (const QelIceComponent* component = instance->components.begin; component != instance->components.end;
       ++component) {
    if (component->frozenPairCount + component->waitingPairCount != 0) return true;
  }
  return false;
}

QelBool UnfreezePairs(QelIceMediaStream* stream, QelIceStreamInstance* instance, const QelString* localFoundation,
                      const QelString* remoteFoundation) {
  if (FoundationIsUnfrozen(remoteFoundation)) return false;
  bool unfroze = false;
  for (QelIceComponent* component = instance->components.begin; component != instance->components.end; ++component) {
    if (component->frozenPairCount == 0) continue;
    for (auto* node = QelList_QelIceCandidatePairBegin(&component->checkList);
         node != QelList_QelIceCandidatePairEnd(&component->checkList); node = QelList_QelIceCandidatePairNext(node)) {
      QelIceCandidatePair* pair = &node->element;
      if (pair->state == QEL_ICECHECKSTATE_Frozen &&
          SameFoundations(Foundation(&pair->local->address), Foundation(&pair->remote->address), localFoundation,
                          remoteFoundation)) {
        ChangeCheckState(stream, instance, pair, QEL_ICECHECKSTATE_Waiting);
        unfroze = true;
      }
    }
  }
  return unfroze;
}

}  // namespace qel::ice
