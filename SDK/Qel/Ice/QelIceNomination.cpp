#include "Ice/Private/QelIceCheckList.h"
#include "Ice/Private/QelIceCheckMessages.h"
#include "Ice/Private/QelIceCheckRules.h"
#include "Ice/Private/QelIceChecking.h"
#include "Ice/Private/QelIcePairLog.h"
#include "Ice/Private/QelIceStreamInternal.h"
#include "Net/QelTransportCalls.h"
#include "Os/QelMutex.h"

namespace qel::ice {
namespace {

bool IsNominatingOrSelected(const QelIceCandidatePair* pair) {
  return pair->state == QEL_ICECHECKSTATE_Nominating || pair->state == QEL_ICECHECKSTATE_Selected;
}

void FailNomination(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelIceCandidatePair* pair) {
  ChangeCheckState(stream, instance, pair, QEL_ICECHECKSTATE_Failed);
  pair->context.use = QEL_ICECONNECTIONUSE_Closed;
  pair->context.sent = 0;
}

bool AllComponentsHaveValidPairs(const QelIceStreamInstance* instance) {
  for (QelUint id = 0; id < instance->activeComponentCount; ++id) {
    if (instance->components.begin[id].validListCount == 0) return false;
  }
  return true;
}

// The longest round trip over the valid pairs of components still without a
// nominated or selected pair.
QelTime LongestOpenCheckTime(QelIceStreamInstance* instance) {
  QelTime longest = 0;
  for (QelUint id = 0; id < instance->activeComponentCount; ++id) {
    QelIceComponent* component = &instance->components.begin[id];
    if (component->nominatingPairCount + component->selectedPairCount != 0) continue;
    for (auto* node = QelList_QelIceValidPairBegin(&component->validList);
         node != QelList_QelIceValidPairEnd(&component->validList); node = QelList_QelIceValidPairNext(node)) {
      const QelTime checkTime = node->element.pair->checkTime;
      if (checkTime != QEL_TIME_INFINITE && checkTime > longest) longest = checkTime;
    }
  }
  return longest;
}

void NominationTimerExpired(QelTimer*, void* data) {
  InstanceEntry entry(static_cast<QelIceStreamInstance*>(data));
  if (!entry.entered) return;
  QelIceStreamInstance* instance = entry.strong.object;
  QelIceMediaStream* stream = instance->stream;
  {
    qel::MutexLock lock(&SessionOf(stream)->lock);
    if (instance->checkingState == QEL_ICEPROGRESS_Running && instance->controlling) {
      NominateBestPairs(stream, instance);
    }
  }
  DestroyClosedItems(stream, instance);
}

}  // namespace

void MaybeNominate(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelUint componentId,
                   QelBool onlySucceeded) {
  if (!instance->controlling) return;
  QelIceValidPair* valid = FindNominationCandidate(stream, instance, componentId, onlySucceeded);
  if (valid == nullptr) {
    MaybeStartNominationTimer(stream, instance);
  } else if (!IsNominatingOrSelected(valid->pair)) {
    StartNomination(stream, instance, valid->pair);
  }
}

QelIceValidPair* FindNominationCandidate(QelIceMediaStream*, QelIceStreamInstance* instance, QelUint componentId,
                                         QelBool onlySucceeded) {
  QelIceComponent* component = QelIceStreamInstanceGetComponent(instance, componentId);
  if (component == nullptr || component->validListCount == 0) return nullptr;
  QelIceCandidatePair* best = nullptr;
  for (auto* node = QelList_QelIceCandidatePairBegin(&component->checkList);
       node != QelList_QelIceCandidatePairEnd(&component->checkList); node = QelList_QelIceCandidatePairNext(node)) {
    QelIceCandidatePair* pair = &node->element;
    if (IsNominatingOrSelected(pair)) return pair->validPair;
    const bool eligible = onlySucceeded
                              ? pair->state == QEL_ICECHECKSTATE_Succeeded
                              : pair->state != QEL_ICECHECKSTATE_Failed && pair->state != QEL_ICECHECKSTATE_None;
    if (eligible && (best == nullptr || pair->priority > best->priority)) best = pair;
  }
  return best != nullptr && best->state == QEL_ICECHECKSTATE_Succeeded ? best->validPair : nullptr;
}

QelBool MaybeStartNominationTimer(QelIceMediaStream* stream, QelIceStreamInstance* instance) {
  if (QelTimerIsPending(&instance->nominationTimer) || !AllComponentsHaveValidPairs(instance)) return false;
  bool allChosen = true;
  for (QelUint id = 0; id < instance->activeComponentCount && allChosen; ++id) {
    const QelIceComponent* component = &instance->components.begin[id];
    allChosen = component->nominatingPairCount + component->selectedPairCount != 0;
  }
  if (allChosen) return false;
  const QelTime delay = NominationDelay(LongestOpenCheckTime(instance), SessionOf(stream)->pacingInterval);
  QEL_ICE_LOG(QEL_LOGLEVEL_Debug,
              "All components of stream %p instance %zu have a confirmed check.  Setting nomination timer to go off in "
              "%lld.%03ld s",
              static_cast<void*>(stream), static_cast<size_t>(instance->instanceNumber),
              static_cast<long long>(delay / 1000000000), static_cast<long>(delay / 1000000 % 1000));
  return QelTimerStartWithCallback(&instance->nominationTimer, delay, NominationTimerExpired);
}

void NominateBestPairs(QelIceMediaStream* stream, QelIceStreamInstance* instance) {
  for (QelUint id = 1; id <= instance->activeComponentCount; ++id) {
    QelIceValidPair* valid = FindNominationCandidate(stream, instance, id, true);
    if (valid == nullptr) {
      MaybeStartNominationTimer(stream, instance);
    } else if (!IsNominatingOrSelected(valid->pair)) {
      StartNomination(stream, instance, valid->pair);
    }
  }
}

void StartNomination(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelIceCandidatePair* pair) {
  const QelIceValidPair* valid = pair->validPair;
#define QEL_ICE_NOMINATION_FORMAT "%s/%s (base %s/%s) of component %lu of stream %p instance %zu"
#define QEL_ICE_NOMINATION_ARGS                                                       \
  FoundationText(&valid->local->address), FoundationText(&valid->remote->address),    \
      FoundationText(&pair->local->address), FoundationText(&pair->remote->address),  \
      static_cast<unsigned long>(pair->local->component), static_cast<void*>(stream), \
      static_cast<size_t>(instance->instanceNumber)
  QelString username;
  if (!BuildCheckUsername(instance, &username)) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Could not construct ICE username for nomination of " QEL_ICE_NOMINATION_FORMAT,
                QEL_ICE_NOMINATION_ARGS);
    FailNomination(stream, instance, pair);
    return;
  }
  QelStunTransactionStatus status = QEL_STUNTRANSACTIONSTATUS_SetupFailed;
  const QelBool sent = SendBindingRequest(stream, instance, QelIceLocalCandidateGetEndpoint(pair->local),
                                          pair->connection, &pair->request, QEL_ICEREQUESTKIND_Nomination, nullptr,
                                          pair, &username, &instance->remotePassword,
                                          PeerReflexivePriority(stream, pair->local), true, true, true, &status);
  QelStringDestruct(&username);
  if (!sent) {
    if (status == QEL_STUNTRANSACTIONSTATUS_SendFailed) {
      QEL_ICE_LOG(QEL_LOGLEVEL_Info,
                  "Could not send binding request to ICE peer for nomination of " QEL_ICE_NOMINATION_FORMAT
                  ": network error",
                  QEL_ICE_NOMINATION_ARGS);
    } else {
      QEL_ICE_LOG(QEL_LOGLEVEL_Error,
                  "Could not send binding request to ICE peer for nomination of " QEL_ICE_NOMINATION_FORMAT
                  ": status %d",
                  QEL_ICE_NOMINATION_ARGS, static_cast<int>(status));
    }
    FailNomination(stream, instance, pair);
    return;
  }
  ChangeCheckState(stream, instance, pair, QEL_ICECHECKSTATE_Nominating);
  char texts[4][QEL_SOCKETADDRESS_STRING_SIZE];
  QEL_ICE_LOG(QEL_LOGLEVEL_Debug,
              "Started ICE nomination of %s/%s (%s/%s, priority 0x%x/0x%x, base %s/%s: %s/%s) of component %lu of "
              "stream %p instance %zu",
              FoundationText(&valid->local->address), FoundationText(&valid->remote->address),
              QelTransportAddressGetAddressAsStr(&valid->local->address, texts[0], sizeof texts[0]),
              QelTransportAddressGetAddressAsStr(&valid->remote->address, texts[1], sizeof texts[1]),
              valid->local->address.priority, valid->remote->address.priority, FoundationText(&pair->local->address),
              FoundationText(&pair->remote->address),
              QelTransportAddressGetAddressAsStr(&pair->local->address, texts[2], sizeof texts[2]),
              QelTransportAddressGetAddressAsStr(&pair->remote->address, texts[3], sizeof texts[3]),
              static_cast<unsigned long>(pair->local->component), static_cast<void*>(stream),
              static_cast<size_t>(instance->instanceNumber));
#undef QEL_ICE_NOMINATION_FORMAT
#undef QEL_ICE_NOMINATION_ARGS
}

void NominationResponseReceived(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelIceCandidatePair* pair,
                                const QelStunMessage* message, QelStunConnection*) {
  if (pair->state != QEL_ICECHECKSTATE_Nominating) return;
  ReleaseRequestSlot(&pair->request);
  const QelIceValidPair* valid = pair->validPair;
  QelSocketAddress mapped{};
  bool success = ParseBindingResponse(message, &mapped);
  if (success) {
    const QelSocketAddress* expected = QelTransportAddressGetSocketAddress(&valid->local->address);
    success = expected != nullptr && SameEndpoint(expected, &mapped);
    if (!success) {
      char mappedText[QEL_SOCKETADDRESS_STRING_SIZE], expectedText[QEL_SOCKETADDRESS_STRING_SIZE] = "";
      if (expected != nullptr) QelSocketAddressToString(expected, expectedText, sizeof expectedText);
      QEL_ICE_LOG(QEL_LOGLEVEL_Warning,
                  "Mapped address %s in nomination response does not match previous mapped address %s for "
                  "connectivity check " QEL_ICE_PAIR_FORMAT_COMMA,
                  QelSocketAddressToString(&mapped, mappedText, sizeof mappedText), expectedText,
                  QEL_ICE_PAIR_ARGS(stream, instance, pair));
    }
  }
  if (!success) {
    FailNomination(stream, instance, pair);
    QEL_ICE_LOG(QEL_LOGLEVEL_Debug,
                "ICE nomination for %s/%s (base %s/%s) of component %lu of stream %p, instance %zu failed",
                FoundationText(&valid->local->address), FoundationText(&valid->remote->address),
                FoundationText(&pair->local->address), FoundationText(&pair->remote->address),
                static_cast<unsigned long>(pair->local->component), static_cast<void*>(stream),
                static_cast<size_t>(instance->instanceNumber));
    return;
  }
  SelectNominatedPair(stream, instance, pair);
  QEL_ICE_LOG(QEL_LOGLEVEL_Debug,
              "ICE nomination for %s/%s (base %s/%s) of component %lu of stream %p, instance %zu successful",
              FoundationText(&valid->local->address), FoundationText(&valid->remote->address),
              FoundationText(&pair->local->address), FoundationText(&pair->remote->address),
              static_cast<unsigned long>(pair->local->component), static_cast<void*>(stream),
              static_cast<size_t>(instance->instanceNumber));
  const QelString* localFoundation = QelTransportAddressGetFoundation(&pair->local->address);
  const QelString* remoteFoundation = QelTransportAddressGetFoundation(&pair->remote->address);
  if (localFoundation == nullptr || remoteFoundation == nullptr) return;
  QelIceStreamInstance* current = stream->current.object;
  if (current != nullptr && current->checkingState == QEL_ICEPROGRESS_Running &&
      UnfreezePairs(stream, current, localFoundation, remoteFoundation) && HasPendingChecks(current)) {
    QelIceMultimediaSessionSetStreamChecking(SessionOf(stream), stream, true);
  }
  if (AllComponentsHaveValidPairs(instance) && !FoundationIsUnfrozen(remoteFoundation)) {
    QelIceMultimediaSessionUnfreezeFoundations(SessionOf(stream), stream, localFoundation, remoteFoundation);
  }
}

void NominationFailed(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelStunTransactionStatus,
                      QelIceCandidatePair* pair) {
  ReleaseRequestSlot(&pair->request);
  FailNomination(stream, instance, pair);
  const QelIceValidPair* valid = pair->validPair;
  QEL_ICE_LOG(QEL_LOGLEVEL_Debug,
              "ICE nomination for %s/%s (base %s/%s) of component %lu of stream %p, instance %zu failed",
              FoundationText(&valid->local->address), FoundationText(&valid->remote->address),
              FoundationText(&pair->local->address), FoundationText(&pair->remote->address),
              static_cast<unsigned long>(pair->local->component), static_cast<void*>(stream),
              static_cast<size_t>(instance->instanceNumber));
}

void SelectNominatedPair(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelIceCandidatePair* pair) {
  QelIceComponent* component = ComponentOfPair(instance, pair);
  QelIceCandidatePair* old = component->selectedPair;
  if (old != nullptr && old != pair) {
    if (old->priority > pair->priority) return;
    ChangeCheckState(stream, instance, old, QEL_ICECHECKSTATE_Succeeded);
  }
  ChangeCheckState(stream, instance, pair, QEL_ICECHECKSTATE_Selected);
  const QelIceValidPair* valid = pair->validPair;
  if (component->defaultLocalCandidate != nullptr) {
    QelTransportAddressSetDefaultCandidate(&component->defaultLocalCandidate->address, false);
  }
  if (component->defaultRemoteCandidate != nullptr) {
    QelTransportAddressSetDefaultCandidate(&component->defaultRemoteCandidate->address, false);
  }
  component->defaultLocalCandidate = valid->local;
  component->defaultRemoteCandidate = pair->remote;
  QelTransportAddressSetDefaultCandidate(&valid->local->address, true);
  QelTransportAddressSetDefaultCandidate(&pair->remote->address, true);
  char texts[4][QEL_SOCKETADDRESS_STRING_SIZE];
  const char* addressType = QelTransportGetAddressType(pair->local->address.plugIn);
  QEL_ICE_LOG(QEL_LOGLEVEL_Info,
              "ICE Connectivity established using %s between %s (base %s) and %s (base %s) using transport plug-in %s "
              "for component %zu of stream %p (instance %zu). (Foundations %s/%s, base foundations %s/%s, priority "
              "0x%x/0x%x.)",
              addressType != nullptr ? addressType : "",
              QelTransportAddressGetAddressAsStr(&valid->local->address, texts[0], sizeof texts[0]),
              QelTransportAddressGetAddressAsStr(&pair->local->address, texts[1], sizeof texts[1]),
              QelTransportAddressGetAddressAsStr(&valid->remote->address, texts[2], sizeof texts[2]),
              QelTransportAddressGetAddressAsStr(&pair->remote->address, texts[3], sizeof texts[3]),
              PlugInName(&pair->local->address), static_cast<size_t>(pair->local->component),
              static_cast<void*>(stream), static_cast<size_t>(instance->instanceNumber),
              FoundationText(&valid->local->address), FoundationText(&valid->remote->address),
              FoundationText(&pair->local->address), FoundationText(&pair->remote->address),
              valid->local->address.priority, valid->remote->address.priority);
  StopComponentChecks(stream, instance, pair->local->component);
}

void StopComponentChecks(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelUint componentId) {
  QelIceComponent* component = QelIceStreamInstanceGetComponent(instance, componentId);
  if (component->frozenPairCount + component->waitingPairCount + component->inProgressPairCount == 0) return;
  for (auto* node = QelList_QelIceCandidatePairBegin(&component->checkList);
       node != QelList_QelIceCandidatePairEnd(&component->checkList); node = QelList_QelIceCandidatePairNext(node)) {
    QelIceCandidatePair* pair = &node->element;
    if (pair->state != QEL_ICECHECKSTATE_Frozen && pair->state != QEL_ICECHECKSTATE_Waiting &&
        pair->state != QEL_ICECHECKSTATE_Incoming && pair->state != QEL_ICECHECKSTATE_InProgress) {
      continue;
    }
    StopPair(stream, instance, pair);
    ChangeCheckState(stream, instance, pair, QEL_ICECHECKSTATE_Failed);
    QEL_ICE_LOG(QEL_LOGLEVEL_Debug, "Stopping ICE connectivity check " QEL_ICE_PAIR_FORMAT_COMMA,
                QEL_ICE_PAIR_ARGS(stream, instance, pair));
  }
}

void StopComponentNominations(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelUint componentId) {
  QelIceComponent* component = QelIceStreamInstanceGetComponent(instance, componentId);
  if (component->succeededPairCount + component->nominatingPairCount == 0) return;
  for (auto* node = QelList_QelIceValidPairBegin(&component->validList);
       node != QelList_QelIceValidPairEnd(&component->validList); node = QelList_QelIceValidPairNext(node)) {
    QelIceCandidatePair* pair = node->element.pair;
    if (pair->state != QEL_ICECHECKSTATE_Succeeded && pair->state != QEL_ICECHECKSTATE_Nominating) continue;
    StopPair(stream, instance, pair);
    ChangeCheckState(stream, instance, pair, QEL_ICECHECKSTATE_Failed);
    QEL_ICE_LOG(QEL_LOGLEVEL_Debug,
                "Stopping unselected ICE valid connectivity check %s/%s (base %s/%s) of component %lu of stream %p, "
                "instance %zu",
                FoundationText(&node->element.local->address), FoundationText(&node->element.remote->address),
                FoundationText(&pair->local->address), FoundationText(&pair->remote->address),
                static_cast<unsigned long>(componentId), static_cast<void*>(stream),
                static_cast<size_t>(instance->instanceNumber));
  }
}

}  // namespace qel::ice
