#include "Ice/Private/QelIceCheckList.h"
#include "Ice/Private/QelIceChecking.h"
#include "Ice/Private/QelIceStreamInternal.h"
#include "Os/QelMutex.h"

namespace qel::ice {
namespace {

// A component is done when nothing can still be checked and it either has a
// selected pair or nothing left that a nomination could select.
bool ComponentDone(const QelIceComponent* component, bool gathering) {
  if (component->frozenPairCount + component->waitingPairCount + component->inProgressPairCount != 0) return false;
  if (component->selectedPair != nullptr) return true;
  return component->succeededPairCount + component->nominatingPairCount == 0 && !gathering;
}

void CloseUnselectedTimerExpired(QelTimer*, void* data) {
  InstanceEntry entry(static_cast<QelIceStreamInstance*>(data));
  if (!entry.entered) return;
  QelIceStreamInstance* instance = entry.strong.object;
  QelIceMediaStream* stream = instance->stream;
  {
    qel::MutexLock lock(&SessionOf(stream)->lock);
    const QelUint count = QelIceStreamInstanceGetComponentCount(instance);
    for (QelUint id = 1; id <= count; ++id) CloseComponentCandidates(stream, instance, id, false);
  }
  DestroyClosedItems(stream, instance);
}

bool IsKeptLocal(const QelIceLocalCandidate* candidate, const QelIceCandidatePair* kept) {
  return kept != nullptr &&
         (candidate == kept->local || (kept->validPair != nullptr && candidate == kept->validPair->local));
}

// The valid pair of a connection accepted from a peer without ICE names the
// signalled default remote candidate, not the pair's own: both stay.
bool IsKeptRemote(const QelIceRemoteCandidate* candidate, const QelIceCandidatePair* kept) {
  return kept != nullptr &&
         (candidate == kept->remote || (kept->validPair != nullptr && candidate == kept->validPair->remote));
}

// Takes the first node of a closed list under the lock, into `taken`.
template <class List, class Node>
bool TakeFirst(QelIceMediaStream* stream, List* list, List* taken, Node* (*begin)(List*), Node* (*end)(List*),
               void (*splice)(List*, Node*, List*, Node*, Node*), Node* (*next)(const Node*)) {
  qel::MutexLock lock(&SessionOf(stream)->lock);
  Node* first = begin(list);
  if (first == end(list)) return false;
  splice(taken, end(taken), list, first, next(first));
  return true;
}

}  // namespace

void CheckConnectivityProgress(QelIceMediaStream* stream, const QelSharedPtr_QelIceStreamInstance* shared) {
  QelIceStreamInstance* instance = shared->object;
  QelIceMultimediaSession* session = SessionOf(stream);
  QelIceCheckingCallback callback = nullptr;
  void* userData = nullptr;
  bool finished = true;
  bool success = true;
  QelSharedPtr_QelIceStreamInstance retired{};
  {
    qel::MutexLock lock(&session->lock);
    if (instance->checkingState != QEL_ICEPROGRESS_Running) return;
    const bool gathering = instance->gatheringState == QEL_ICEPROGRESS_Running;
    for (QelUint id = 0; id < instance->activeComponentCount && finished; ++id) {
      const QelIceComponent* component = &instance->components.begin[id];
      finished = ComponentDone(component, gathering);
      success = success && component->selectedPair != nullptr;
    }
    QelIceMultimediaSessionSetStreamChecking(session, stream, HasPendingChecks(instance));
    if (!finished) return;
    callback = instance->checkingCallback;
    userData = instance->checkingUserData;
    instance->checkingCallback = nullptr;
    instance->checkingUserData = nullptr;
    instance->checkingState = QEL_ICEPROGRESS_Finished;
    QelIceMultimediaSessionCompareSelectedFoundations(session, stream);
    if (stream->current.object == instance && stream->active.object != instance) {
      if (stream->active.object != nullptr) {
        RetireInstance(stream, &stream->active);
        QelSharedPtr_QelIceStreamInstanceConstructCopy(&retired, &stream->active);
      }
      QelSharedPtr_QelIceStreamInstanceAssign(&stream->active, &stream->current);
    }
  }
  QelTimerStartWithCallback(&instance->closeUnselectedTimer, session->closeDelay, CloseUnselectedTimerExpired);
  if (callback != nullptr) {
    QelSharedPtr_QelIceStreamInstance reference;
    QelSharedPtr_QelIceStreamInstanceConstructCopy(&reference, shared);
    callback(stream, success, &reference, userData);
    DropInstance(&reference);
  }
  if (retired.object != nullptr) {
    ArmRetireTimer(retired.object);
    DropInstance(&retired);
  }
}

void PaceChecking(QelIceMediaStream* stream) {
  QelSharedPtr_QelIceStreamInstance current{};
  {
    qel::MutexLock lock(&SessionOf(stream)->lock);
    QelSharedPtr_QelIceStreamInstanceConstructCopy(&current, &stream->current);
    QelIceStreamInstance* instance = current.object;
    if (instance->checkingState == QEL_ICEPROGRESS_Running) {
      if (QelIceCandidatePair* pair = FindNextOrdinaryCheck(stream, instance)) {
        StartConnectivityCheck(stream, instance, pair);
      }
    }
  }
  CheckConnectivityProgress(stream, &current);
  DropInstance(&current);
}

void CloseComponentCandidates(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelUint componentId,
                              QelBool closeAll) {
  QelIceComponent* component = QelIceStreamInstanceGetComponent(instance, componentId);
  component->unselectedCandidatesClosed = 1;
  const QelIceCandidatePair* kept = closeAll ? nullptr : component->selectedPair;
  for (auto* node = QelList_QelIceCandidatePairBegin(&component->checkList);
       node != QelList_QelIceCandidatePairEnd(&component->checkList);) {
    auto* next = QelList_QelIceCandidatePairNext(node);
    if (&node->element != kept) {
      StopPair(stream, instance, &node->element);
      ChangeCheckState(stream, instance, &node->element, QEL_ICECHECKSTATE_None);
      --component->pairCount;
      QelList_QelIceCandidatePairSplice(&component->closedPairs,
                                        QelList_QelIceCandidatePairEnd(&component->closedPairs), &component->checkList,
                                        node, next);
    }
    node = next;
  }
  for (auto* node = QelList_QelIceLocalCandidateBegin(&component->localCandidates);
       node != QelList_QelIceLocalCandidateEnd(&component->localCandidates);) {
    auto* next = QelList_QelIceLocalCandidateNext(node);
    QelIceLocalCandidate* candidate = &node->element;
    // Its server request, connection and keep-alive end when it is destroyed
    // outside the lock; until then its callbacks find the context closed.
    if (QelIceLocalCandidateIsServerReflexive(candidate) && candidate->reflexive.guardConstructed) {
      candidate->reflexive.context.use = QEL_ICECONNECTIONUSE_Closed;
    }
    if (!IsKeptLocal(candidate, kept)) RemoveLocalCandidate(instance, candidate);
    node = next;
  }
  for (auto* node = QelList_QelIceRemoteCandidateBegin(&component->remoteCandidates);
       node != QelList_QelIceRemoteCandidateEnd(&component->remoteCandidates);) {
    auto* next = QelList_QelIceRemoteCandidateNext(node);
    if (!IsKeptRemote(&node->element, kept)) {
      if (component->defaultRemoteCandidate == &node->element) component->defaultRemoteCandidate = nullptr;
      QelList_QelIceRemoteCandidateSplice(&component->closedRemoteCandidates,
                                          QelList_QelIceRemoteCandidateEnd(&component->closedRemoteCandidates),
                                          &component->remoteCandidates, node, next);
    }
    node = next;
  }
}

void CloseRetiredInstance(QelIceMediaStream* stream, QelIceStreamInstance* instance) {
  {
    qel::MutexLock lock(&SessionOf(stream)->lock);
    const QelUint count = QelIceStreamInstanceGetComponentCount(instance);
    for (QelUint id = 1; id <= count; ++id) CloseComponentCandidates(stream, instance, id, true);
  }
  DestroyClosedItems(stream, instance);
}

void DestroyClosedItems(QelIceMediaStream* stream, QelIceStreamInstance* instance) {
  const QelUint count = QelIceStreamInstanceGetComponentCount(instance);
  for (QelUint id = 1; id <= count; ++id) {
    QelIceComponent* component = QelIceStreamInstanceGetComponent(instance, id);
    // Pairs first: they use their local candidates' endpoints.
    QelList_QelIceCandidatePair pairs;
    QelList_QelIceCandidatePairConstruct(&pairs, component->closedPairs.allocator);
    while (TakeFirst(stream, &component->closedPairs, &pairs, QelList_QelIceCandidatePairBegin,
                     QelList_QelIceCandidatePairEnd, QelList_QelIceCandidatePairSplice,
                     QelList_QelIceCandidatePairNext)) {
      QelIceCandidatePair* pair = &QelList_QelIceCandidatePairBegin(&pairs)->element;
      {
        qel::MutexLock lock(&SessionOf(stream)->lock);
        StopPair(stream, instance, pair);
      }
      QelTimerStop(&pair->keepAliveTimer);
      QelCallbackGuardDisable(&pair->context.guard);
      if (pair->connection != nullptr) {
        QelStunEndpointCloseConnection(QelIceLocalCandidateGetEndpoint(pair->local), pair->connection);
        pair->connection = nullptr;
      }
      QelList_QelIceCandidatePairClear(&pairs);
    }
    QelList_QelIceCandidatePairDestruct(&pairs);
    QelList_QelIceLocalCandidate locals;
    QelList_QelIceLocalCandidateConstruct(&locals, component->closedLocalCandidates.allocator);
    while (TakeFirst(stream, &component->closedLocalCandidates, &locals, QelList_QelIceLocalCandidateBegin,
                     QelList_QelIceLocalCandidateEnd, QelList_QelIceLocalCandidateSplice,
                     QelList_QelIceLocalCandidateNext)) {
      QelList_QelIceLocalCandidateClear(&locals);
    }
    QelList_QelIceLocalCandidateDestruct(&locals);
    QelList_QelIceRemoteCandidate remotes;
    QelList_QelIceRemoteCandidateConstruct(&remotes, component->closedRemoteCandidates.allocator);
    while (TakeFirst(stream, &component->closedRemoteCandidates, &remotes, QelList_QelIceRemoteCandidateBegin,
                     QelList_QelIceRemoteCandidateEnd, QelList_QelIceRemoteCandidateSplice,
                     QelList_QelIceRemoteCandidateNext)) {
      QelList_QelIceRemoteCandidateClear(&remotes);
    }
    QelList_QelIceRemoteCandidateDestruct(&remotes);
  }
}

}  // namespace qel::ice
