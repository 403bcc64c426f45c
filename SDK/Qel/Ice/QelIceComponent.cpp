#include "Ice/QelIceComponent.h"

#include "Os/QelElementTraits.h"
#include "Os/QelVectorDefine.h"

template <>
struct qel::ElementTraits<QelIceComponent> {
  static constexpr bool kPlain = false;
  static bool ConstructCopy(QelIceComponent* destination, const QelIceComponent* source) {
    return QelIceComponentConstructCopy(destination, source) != nullptr;
  }
  static bool Assign(QelIceComponent* destination, const QelIceComponent* source) {
    return QelIceComponentAssign(destination, source) != nullptr;
  }
  static void Destruct(QelIceComponent* component) { QelIceComponentDestruct(component); }
};

QEL_VECTOR_DEFINE(QelIceComponent)

namespace {

void ClearCounters(QelIceComponent* component) {
  component->candidateCount = 0;
  component->waitingCount = 0;
  component->inProgressCount = 0;
  component->validCount = 0;
  component->resolvingCount = 0;
  component->defaultLocalCandidate = nullptr;
  component->defaultRemoteCandidate = nullptr;
  component->pairCount = 0;
  component->frozenPairCount = 0;
  component->waitingPairCount = 0;
  component->inProgressPairCount = 0;
  component->succeededPairCount = 0;
  component->nominatingPairCount = 0;
  component->selectedPairCount = 0;
  component->validPairCount = 0;
  component->validListCount = 0;
  component->selectedPair = nullptr;
  component->unselectedCandidatesClosed = 0;
}

// Derived candidates reach their host candidate's endpoint when they are
// destroyed, so the newest go first.
void DestroyNewestFirst(QelList_QelIceLocalCandidate* list) {
  while (QelList_QelIceLocalCandidateBegin(list) != QelList_QelIceLocalCandidateEnd(list)) {
    QelList_QelIceLocalCandidateErase(list, reinterpret_cast<QelListNode_QelIceLocalCandidate*>(list->head.prev));
  }
  QelList_QelIceLocalCandidateDestruct(list);
}

}  // namespace

QelIceComponent* QelIceComponentConstruct(QelIceComponent* component, QelAllocator* allocator) {
  QelList_QelIceLocalCandidateConstruct(&component->localCandidates, allocator);
  QelList_QelIceLocalCandidateConstruct(&component->closedLocalCandidates, allocator);
  QelList_QelIceRemoteCandidateConstruct(&component->remoteCandidates, allocator);
  QelList_QelIceRemoteCandidateConstruct(&component->closedRemoteCandidates, allocator);
  QelList_QelIceCandidatePairConstruct(&component->checkList, allocator);
  QelList_QelIceCandidatePairConstruct(&component->closedPairs, allocator);
  QelList_QelIceValidPairConstruct(&component->validList, allocator);
  QelList_QelIcePendingRequestConstruct(&component->pendingRequests, allocator);
  ClearCounters(component);
  component->precedence = 0;
  component->precedenceSet = 0;
  return component;
}

// A copy carries the configuration (precedence) only: candidates, pairs and
// their counters belong to the instance that made them.
QelIceComponent* QelIceComponentConstructCopy(QelIceComponent* component, const QelIceComponent* source) {
  QelIceComponentConstruct(component, QelList_QelIceLocalCandidateGetAllocator(&source->localCandidates));
  component->precedence = source->precedence;
  component->precedenceSet = source->precedenceSet;
  return component;
}

QelIceComponent* QelIceComponentAssign(QelIceComponent* component, const QelIceComponent* source) {
  component->precedence = source->precedence;
  component->precedenceSet = source->precedenceSet;
  return component;
}

// Pairs first: they point at the candidates.
void QelIceComponentDestruct(QelIceComponent* component) {
  QelList_QelIcePendingRequestDestruct(&component->pendingRequests);
  QelList_QelIceValidPairDestruct(&component->validList);
  QelList_QelIceCandidatePairDestruct(&component->closedPairs);
  QelList_QelIceCandidatePairDestruct(&component->checkList);
  QelList_QelIceRemoteCandidateDestruct(&component->closedRemoteCandidates);
  QelList_QelIceRemoteCandidateDestruct(&component->remoteCandidates);
  DestroyNewestFirst(&component->closedLocalCandidates);
  DestroyNewestFirst(&component->localCandidates);
}
