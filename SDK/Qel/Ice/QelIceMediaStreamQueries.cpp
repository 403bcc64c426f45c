// What the stream's users read from it: states, credentials, candidates and
// the selected pair of each component, and the settings they may change.
#include "Ice/Private/QelIceLog.h"
#include "Ice/Private/QelIceStreamInternal.h"

namespace {

using namespace qel::ice;

// Copies an address, reporting a relayed transport's candidate as relay.
QelBool CopyCandidateAddress(QelTransportAddress* out, const QelTransportAddress* address) {
  if (QelTransportAddressAssign(out, address) == nullptr) return false;
  if (QelTransportIsRelayed(address->plugIn)) QelTransportAddressSetType(out, QEL_TRANSPORTADDRESSTYPE_Relay);
  return true;
}

QelIceCandidatePair* SelectedPair(QelIceMediaStream* stream, QelUint componentId,
                                  const QelIceInstanceReference* reference) {
  QelIceStreamInstance* instance = ResolveInstance(stream, reference);
  QelIceComponent* component = instance != nullptr ? QelIceStreamInstanceGetComponent(instance, componentId) : nullptr;
  return component != nullptr ? component->selectedPair : nullptr;
}

QelIceCandidatePair* ActiveSelectedPair(QelIceMediaStream* stream, QelUint componentId) {
  QelIceStreamInstance* active = stream->active.object;
  QelIceComponent* component = active != nullptr ? QelIceStreamInstanceGetComponent(active, componentId) : nullptr;
  return component != nullptr ? component->selectedPair : nullptr;
}

// The component of an id within the current instance's component count.
QelIceComponent* QueriedComponent(QelIceMediaStream* stream, QelUint componentId,
                                  const QelIceInstanceReference* reference) {
  if (componentId == 0 || componentId > QelIceStreamInstanceGetComponentCount(stream->current.object)) return nullptr;
  QelIceStreamInstance* instance = ResolveInstance(stream, reference);
  return instance != nullptr ? QelIceStreamInstanceGetComponent(instance, componentId) : nullptr;
}

// Applies the precedence to the selected pair's socket and connection, or,
// without one, to every host socket and pair connection of the component.
QelBool ApplyComponentPrecedence(QelIceComponent* component, QelUint precedence) {
  component->precedence = precedence;
  component->precedenceSet = 1;
  QelInt value = static_cast<QelInt>(precedence);
  QelBool anyTarget = false;
  QelBool accepted = false;
  auto toSocket = [&](QelTransportSocketBase* socket) {
    if (socket == nullptr) return;
    anyTarget = true;
    if (socket->table->SetPrecedence != nullptr && socket->table->SetPrecedence(socket, value)) accepted = true;
  };
  auto toConnection = [&](QelStunConnection* connection) {
    if (connection == nullptr || connection->transportConnection == nullptr) return;
    anyTarget = true;
    if (QelTransportConnectionSetPrecedence(connection->transportConnection, value)) accepted = true;
  };
  if (component->selectedPair != nullptr) {
    QelIceLocalCandidate* local = component->selectedPair->local;
    if (QelIceLocalCandidateIsPeerReflexive(local)) local = local->link.base;
    toSocket(local->link.socket);
    toConnection(component->selectedPair->connection);
    return accepted || !anyTarget;
  }
  for (QelListNode_QelIceLocalCandidate* node = QelList_QelIceLocalCandidateBegin(&component->localCandidates);
       node != QelList_QelIceLocalCandidateEnd(&component->localCandidates);
       node = QelList_QelIceLocalCandidateNext(node)) {
    if (QelIceLocalCandidateIsHost(&node->element) && !node->element.inert) toSocket(node->element.link.socket);
  }
  for (QelListNode_QelIceCandidatePair* node = QelList_QelIceCandidatePairBegin(&component->checkList);
       node != QelList_QelIceCandidatePairEnd(&component->checkList); node = QelList_QelIceCandidatePairNext(node)) {
    toConnection(node->element.connection);
  }
  return accepted || !anyTarget;
}

QelBool SetPrecedenceOn(QelIceMediaStream* stream, QelUint componentId, QelUint precedence) {
  QelIceComponent* current = QelIceStreamInstanceGetComponent(stream->current.object, componentId);
  if (current == nullptr) return false;
  QelBool ok = ApplyComponentPrecedence(current, precedence);
  if (stream->active.object != nullptr && stream->active.object != stream->current.object) {
    QelIceComponent* active = QelIceStreamInstanceGetComponent(stream->active.object, componentId);
    if (active != nullptr) ok = ApplyComponentPrecedence(active, precedence) && ok;
  }
  return ok;
}

}  // namespace

QelInt QelIceMediaStreamGetGatheringState(QelIceMediaStream* stream, QelIceInstanceReference* reference) {
  qel::MutexLock lock(&SessionOf(stream)->lock);
  QelIceStreamInstance* instance = ResolveInstance(stream, reference);
  return instance != nullptr ? instance->gatheringState : 3;
}

QelInt QelIceMediaStreamGetCheckingState(QelIceMediaStream* stream, QelIceInstanceReference* reference) {
  qel::MutexLock lock(&SessionOf(stream)->lock);
  QelIceStreamInstance* instance = ResolveInstance(stream, reference);
  return instance != nullptr ? instance->checkingState : 3;
}

QelBool QelIceMediaStreamHasRemoteIceState(QelIceMediaStream* stream, QelIceInstanceReference* reference) {
  qel::MutexLock lock(&SessionOf(stream)->lock);
  QelIceStreamInstance* instance = ResolveInstance(stream, reference);
  return instance != nullptr && instance->remoteStateSet;
}

QelBool QelIceMediaStreamIsControlling(QelIceMediaStream* stream, QelIceInstanceReference* reference) {
  qel::MutexLock lock(&SessionOf(stream)->lock);
  QelIceStreamInstance* instance = ResolveInstance(stream, reference);
  return instance != nullptr && instance->controlling;
}

QelBool QelIceMediaStreamGetRemoteIceState(QelIceMediaStream* stream, QelIceInstanceReference* reference,
                                           QelString* ufrag, QelString* password, QelBool* lite) {
  qel::MutexLock lock(&SessionOf(stream)->lock);
  QelIceStreamInstance* instance = ResolveInstance(stream, reference);
  if (instance == nullptr || !instance->remoteStateSet) return false;
  if (!instance->remoteFullIce) {
    QelStringClear(ufrag);
    QelStringClear(password);
    *lite = false;
    return true;
  }
  *lite = instance->remoteLite != 0;
  return QelStringAssign(ufrag, &instance->remoteUfrag) != nullptr &&
         QelStringAssign(password, &instance->remotePassword) != nullptr;
}

QelInt QelIceMediaStreamGetInstanceNumber(const QelIceInstanceReference* reference) {
  if (reference == nullptr || reference->object == nullptr) return -1;
  return static_cast<QelInt>(reference->object->instanceNumber);
}

QelUint QelIceMediaStreamGetNumComponents(QelIceMediaStream* stream) {
  qel::MutexLock lock(&SessionOf(stream)->lock);
  return QelIceStreamInstanceGetComponentCount(stream->current.object);
}

QelUint QelIceMediaStreamGetActiveComponentCount(QelIceMediaStream* stream, QelIceInstanceReference* reference) {
  qel::MutexLock lock(&SessionOf(stream)->lock);
  QelIceStreamInstance* instance = ResolveInstance(stream, reference);
  return instance != nullptr ? instance->activeComponentCount : 0;
}

QelBool QelIceMediaStreamSetActiveComponentCount(QelIceMediaStream* stream, QelIceInstanceReference* reference,
                                                 QelUint count) {
  qel::MutexLock lock(&SessionOf(stream)->lock);
  QelIceStreamInstance* instance = ResolveInstance(stream, reference);
  if (instance == nullptr || count == 0 || count > QelIceStreamInstanceGetComponentCount(instance)) return false;
  if (instance->checkingState != QEL_ICEPROGRESS_Startup) return count == instance->activeComponentCount;
  instance->activeComponentCount = count;
  return true;
}

QelBool QelIceMediaStreamGetLocalCredentials(QelIceMediaStream* stream, QelIceInstanceReference* reference,
                                             QelString* ufrag, QelString* password, QelBool* lite) {
  qel::MutexLock lock(&SessionOf(stream)->lock);
  QelIceStreamInstance* instance = ResolveInstance(stream, reference);
  if (instance == nullptr) return false;
  *lite = false;
  return QelStringAssign(ufrag, &instance->localUfrag) != nullptr &&
         QelStringAssign(password, &instance->localPassword) != nullptr;
}

QelBool QelIceMediaStreamGetLocalCandidates(QelIceMediaStream* stream, QelUint componentId,
                                            QelIceInstanceReference* reference,
                                            QelVector_QelTransportAddress* candidates, QelBool validOnly) {
  qel::MutexLock lock(&SessionOf(stream)->lock);
  QelIceComponent* component = QueriedComponent(stream, componentId, reference);
  if (component == nullptr) return false;
  QelVector_QelTransportAddressClear(candidates);
  for (QelListNode_QelIceLocalCandidate* node = QelList_QelIceLocalCandidateBegin(&component->localCandidates);
       node != QelList_QelIceLocalCandidateEnd(&component->localCandidates);
       node = QelList_QelIceLocalCandidateNext(node)) {
    if (validOnly && QelIceLocalCandidateGetState(&node->element) != QEL_ICECANDIDATESTATE_Valid) continue;
    QelTransportAddress copy;
    if (QelTransportAddressConstructCopy(&copy, &node->element.address) == nullptr) return false;
    if (QelTransportIsRelayed(copy.plugIn)) QelTransportAddressSetType(&copy, QEL_TRANSPORTADDRESSTYPE_Relay);
    QelBool pushed = QelVector_QelTransportAddressPushBack(candidates, &copy);
    QelTransportAddressDestruct(&copy);
    if (!pushed) return false;
  }
  return true;
}

QelBool QelIceMediaStreamGetRemoteCandidates(QelIceMediaStream* stream, QelUint componentId,
                                             QelIceInstanceReference* reference,
                                             QelVector_QelTransportAddress* candidates) {
  qel::MutexLock lock(&SessionOf(stream)->lock);
  QelIceComponent* component = QueriedComponent(stream, componentId, reference);
  if (component == nullptr) return false;
  QelVector_QelTransportAddressClear(candidates);
  for (QelListNode_QelIceRemoteCandidate* node = QelList_QelIceRemoteCandidateBegin(&component->remoteCandidates);
       node != QelList_QelIceRemoteCandidateEnd(&component->remoteCandidates);
       node = QelList_QelIceRemoteCandidateNext(node)) {
    if (!QelVector_QelTransportAddressPushBack(candidates, &node->element.address)) return false;
  }
  return true;
}

QelBool QelIceMediaStreamGetSelectedLocalCandidate(QelIceMediaStream* stream, QelUint component,
                                                   QelIceInstanceReference* reference, QelTransportAddress* address) {
  qel::MutexLock lock(&SessionOf(stream)->lock);
  QelIceCandidatePair* pair = SelectedPair(stream, component, reference);
  if (pair == nullptr || pair->validPair == nullptr) return false;
  return CopyCandidateAddress(address, &pair->validPair->local->address);
}

QelBool QelIceMediaStreamGetSelectedLocalBase(QelIceMediaStream* stream, QelUint component,
                                              QelIceInstanceReference* reference, QelTransportAddress* address) {
  qel::MutexLock lock(&SessionOf(stream)->lock);
  QelIceCandidatePair* pair = SelectedPair(stream, component, reference);
  if (pair == nullptr) return false;
  return CopyCandidateAddress(address, &pair->local->address);
}

QelBool QelIceMediaStreamGetSelectedRemoteCandidate(QelIceMediaStream* stream, QelUint component,
                                                    QelIceInstanceReference* reference, QelTransportAddress* address) {
  qel::MutexLock lock(&SessionOf(stream)->lock);
  QelIceCandidatePair* pair = SelectedPair(stream, component, reference);
  if (pair == nullptr || pair->validPair == nullptr) return false;
  return QelTransportAddressAssign(address, &pair->validPair->remote->address) != nullptr;
}

QelBool QelIceMediaStreamGetSelectedPairRemote(QelIceMediaStream* stream, QelUint component,
                                               QelIceInstanceReference* reference, QelTransportAddress* address) {
  qel::MutexLock lock(&SessionOf(stream)->lock);
  QelIceCandidatePair* pair = SelectedPair(stream, component, reference);
  if (pair == nullptr) return false;
  return QelTransportAddressAssign(address, &pair->remote->address) != nullptr;
}

QelTransport* QelIceMediaStreamGetSelectedTransport(QelIceMediaStream* stream, QelUint component) {
  qel::MutexLock lock(&SessionOf(stream)->lock);
  QelIceCandidatePair* pair = ActiveSelectedPair(stream, component);
  return pair != nullptr ? pair->local->address.plugIn : nullptr;
}

QelTransportSocketBase* QelIceMediaStreamGetSelectedSocket(QelIceMediaStream* stream, QelUint component) {
  qel::MutexLock lock(&SessionOf(stream)->lock);
  QelIceCandidatePair* pair = ActiveSelectedPair(stream, component);
  if (pair == nullptr) return nullptr;
  QelIceLocalCandidate* local = pair->local;
  if (QelIceLocalCandidateIsPeerReflexive(local)) local = local->link.base;
  return local->link.socket;
}

QelTransportConnection* QelIceMediaStreamGetSelectedConnection(QelIceMediaStream* stream, QelUint component) {
  qel::MutexLock lock(&SessionOf(stream)->lock);
  QelIceCandidatePair* pair = ActiveSelectedPair(stream, component);
  return pair != nullptr && pair->connection != nullptr ? pair->connection->transportConnection : nullptr;
}

QelBool QelIceMediaStreamGetCurrentInstance(QelIceMediaStream* stream, QelIceInstanceReference* reference) {
  if (reference == nullptr || reference->object != nullptr) return false;
  qel::MutexLock lock(&SessionOf(stream)->lock);
  return QelSharedPtr_QelIceStreamInstanceConstructCopy(reference, &stream->current) != nullptr;
}

QelBool QelIceMediaStreamSetPrecedence(QelIceMediaStream* stream, QelUint precedence) {
  qel::MutexLock lock(&SessionOf(stream)->lock);
  QelBool ok = true;
  for (QelUint id = 1; id <= QelIceStreamInstanceGetComponentCount(stream->current.object); ++id) {
    ok = SetPrecedenceOn(stream, id, precedence) && ok;
  }
  return ok;
}

QelBool QelIceMediaStreamSetComponentPrecedence(QelIceMediaStream* stream, QelUint component, QelUint precedence) {
  qel::MutexLock lock(&SessionOf(stream)->lock);
  return SetPrecedenceOn(stream, component, precedence);
}

QelBool QelIceMediaStreamSetLocalAddresses(QelIceMediaStream* stream, const QelVector_QelTransportAddress* addresses,
                                           QelBool* gathered) {
  qel::MutexLock lock(&SessionOf(stream)->lock);
  QelIceStreamInstance* current = stream->current.object;
  QelBool anyGathered = false;
  if (current->gatheringState == QEL_ICEPROGRESS_Running) {
    QelUint next = static_cast<QelUint>(QelVector_QelTransportAddressSize(&stream->interfaces));
    for (const QelTransportAddress* address = addresses->begin; address != addresses->end; ++address) {
      QelBool known = false;
      for (const QelTransportAddress* existing = stream->interfaces.begin; existing != stream->interfaces.end;
           ++existing) {
        const QelSocketAddress* a = QelTransportAddressGetSocketAddress(address);
        const QelSocketAddress* b = QelTransportAddressGetSocketAddress(existing);
        const QelUint* modeA = QelTransportAddressGetConnectionMode(address);
        const QelUint* modeB = QelTransportAddressGetConnectionMode(existing);
        if (address->plugIn == existing->plugIn && (a == nullptr) == (b == nullptr) &&
            (a == nullptr || (QelSocketAddressEqual(a, b) && a->scopeId == b->scopeId)) &&
            (modeA == nullptr) == (modeB == nullptr) && (modeA == nullptr || *modeA == *modeB)) {
          known = true;
          break;
        }
      }
      if (known) continue;
      if (!ConstructLocalCandidatesForAddress(stream, current, address, next++, false)) return false;
      anyGathered = true;
    }
  }
  if (gathered != nullptr) *gathered = anyGathered;
  return QelVector_QelTransportAddressAssign(&stream->interfaces, addresses) != nullptr;
}
