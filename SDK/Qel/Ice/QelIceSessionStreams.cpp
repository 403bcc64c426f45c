// The session's side of its streams: registration, the shared pacing timer,
// address indexes and the foundation rules that cross streams.
#include "Ice/Private/QelIceChecking.h"
#include "Ice/Private/QelIceLog.h"
#include "Ice/Private/QelIceSessionInternal.h"
#include "Ice/Private/QelIceStreamInternal.h"
#include "Net/QelTransportCalls.h"
#include "Os/QelVectorDefine.h"

QEL_PLAIN_ELEMENT(QelIceMediaStreamPtr)
QEL_VECTOR_DEFINE(QelIceMediaStreamPtr)

namespace {

QelBool IsPaced(const QelIceMediaStream* stream) { return stream->gatheringPacing || stream->checkingPacing; }

void ArmPacingTimer(QelIceMultimediaSession* session) {
  if (!QelTimerStart(&session->pacingTimer, session->pacingInterval)) {
    QEL_ICE_LOG(QEL_LOGLEVEL_Error, "Error resetting ICE session interval timer");
  }
}

// Inside the timer's own callback the timer is stopped directly. Elsewhere
// the caller holds the session lock, which a running callback may be waiting
// for: stopping there would wait for that callback forever. The timer is left
// to expire; its callback finds no paced stream and does not re-arm.
void StopPacingTimer(QelIceMultimediaSession* session) {
  if (QelCallbackGuardIsEnteredByCurrentThread(&session->guard)) QelTimerStop(&session->pacingTimer);
}

// After a pacing flag of the stream changed from the combined value `wasPaced`.
void ChangeTimerA(QelIceMultimediaSession* session, QelIceMediaStream* stream, QelBool wasPaced) {
  QelBool paced = IsPaced(stream);
  if (paced == wasPaced) return;
  if (paced) {
    ++session->pacedStreamCount;
  } else {
    --session->pacedStreamCount;
  }
  if (session->pacedStreamCount == 0) {
    StopPacingTimer(session);
  } else if (!QelTimerIsPending(&session->pacingTimer)) {
    ArmPacingTimer(session);
  }
}

// Whether the stream's current instance, while checking, has a pair with
// these foundations.
QelBool HasPairWithFoundations(QelIceMediaStream* stream, const QelString* local, const QelString* remote) {
  QelIceStreamInstance* instance = stream->current.object;
  if (instance == nullptr || instance->checkingState != QEL_ICEPROGRESS_Running) return false;
  for (QelIceComponent* component = instance->components.begin; component != instance->components.end; ++component) {
    for (QelListNode_QelIceCandidatePair* node = QelList_QelIceCandidatePairBegin(&component->checkList);
         node != QelList_QelIceCandidatePairEnd(&component->checkList); node = QelList_QelIceCandidatePairNext(node)) {
      const QelString* pairLocal = QelTransportAddressGetFoundation(&node->element.local->address);
      const QelString* pairRemote = QelTransportAddressGetFoundation(&node->element.remote->address);
      if (pairLocal != nullptr && pairRemote != nullptr && QelStringEqual(pairLocal, local) &&
          QelStringEqual(pairRemote, remote)) {
        return true;
      }
    }
  }
  return false;
}

const char* FoundationText(const QelTransportAddress* address) {
  const QelString* foundation = QelTransportAddressGetFoundation(address);
  return foundation != nullptr ? QelStringCStr(foundation) : "";
}

QelBool StartsWith(const QelString* text, char first) {
  return QelStringLength(text) > 0 && QelStringCStr(text)[0] == first;
}

QelBool Contains(const QelString* text, char character) {
  for (QelSizeT i = 0; i < QelStringLength(text); ++i) {
    if (QelStringCStr(text)[i] == character) return true;
  }
  return false;
}

// The foundations of two selected pairs agree: equal, both remote ones
// learnt from requests, or both local ones peer-reflexive over such.
QelBool FoundationsMatch(const QelIceCandidatePair* a, const QelIceCandidatePair* b) {
  const QelString* localA = QelTransportAddressGetFoundation(&a->local->address);
  const QelString* localB = QelTransportAddressGetFoundation(&b->local->address);
  const QelString* remoteA = QelTransportAddressGetFoundation(&a->remote->address);
  const QelString* remoteB = QelTransportAddressGetFoundation(&b->remote->address);
  if (localA == nullptr || localB == nullptr || remoteA == nullptr || remoteB == nullptr) return true;
  if (QelStringEqual(localA, localB) && QelStringEqual(remoteA, remoteB)) return true;
  if (StartsWith(remoteA, '*') && StartsWith(remoteB, '*')) return true;
  return StartsWith(localA, 'P') && StartsWith(localB, 'P') && Contains(localA, '*') && Contains(localB, '*');
}

void WarnMismatch(QelIceMultimediaSession* session, QelIceMediaStream* streamA, QelUint componentA,
                  const QelIceCandidatePair* a, QelIceMediaStream* streamB, QelUint componentB,
                  const QelIceCandidatePair* b) {
  char localA[QEL_SOCKETADDRESS_STRING_SIZE];
  char remoteA[QEL_SOCKETADDRESS_STRING_SIZE];
  char localB[QEL_SOCKETADDRESS_STRING_SIZE];
  char remoteB[QEL_SOCKETADDRESS_STRING_SIZE];
  QelTransportAddressGetAddressAsStr(&a->local->address, localA, sizeof localA);
  QelTransportAddressGetAddressAsStr(&a->remote->address, remoteA, sizeof remoteA);
  QelTransportAddressGetAddressAsStr(&b->local->address, localB, sizeof localB);
  QelTransportAddressGetAddressAsStr(&b->remote->address, remoteB, sizeof remoteB);
  QEL_ICE_LOG(QEL_LOGLEVEL_Warning,
              "ICE multimedia session %p stream %lu (%p) component %lu selected candidate pair %s/%s (%s %s -> %s) "
              "does not match stream %lu (%p) component %lu selected candidate pair %s/%s (%s %s -> %s).",
              static_cast<void*>(session), static_cast<unsigned long>(streamA->sessionIndex),
              static_cast<void*>(streamA), static_cast<unsigned long>(componentA), FoundationText(&a->local->address),
              FoundationText(&a->remote->address), QelTransportGetPlugInName(a->local->address.plugIn), localA, remoteA,
              static_cast<unsigned long>(streamB->sessionIndex), static_cast<void*>(streamB),
              static_cast<unsigned long>(componentB), FoundationText(&b->local->address),
              FoundationText(&b->remote->address), QelTransportGetPlugInName(b->local->address.plugIn), localB,
              remoteB);
}

}  // namespace

QelBool QelIceMultimediaSessionAddStream(QelIceMultimediaSession* session, QelIceMediaStream* stream) {
  qel::MutexLock lock(&session->lock);
  QelIceMediaStreamPtr entry = stream;
  if (!QelVector_QelIceMediaStreamPtrPushBack(&session->streams, &entry)) return false;
  QelSharedPtr_QelIceMultimediaSession shared;
  if (QelSharedPtr_QelIceMultimediaSessionConstructFromWeakPtr(&shared, &session->self) == nullptr) {
    QelVector_QelIceMediaStreamPtrPopBack(&session->streams);
    return false;
  }
  stream->session = shared;
  stream->sessionIndex = QelVector_QelIceMediaStreamPtrSize(&session->streams) - 1;
  ++session->streamCount;
  return true;
}

void QelIceMultimediaSessionRemoveStream(QelIceMultimediaSession* session, QelIceMediaStream* stream) {
  qel::MutexLock lock(&session->lock);
  if (stream->sessionIndex == QEL_ICE_STREAM_INDEX_NONE) return;
  session->streams.begin[stream->sessionIndex] = nullptr;
  stream->sessionIndex = QEL_ICE_STREAM_INDEX_NONE;
  --session->streamCount;
}

void QelIceMultimediaSessionSetStreamGathering(QelIceMultimediaSession* session, QelIceMediaStream* stream,
                                               QelBool flag) {
  qel::MutexLock lock(&session->lock);
  if ((stream->gatheringPacing != 0) == (flag != 0)) return;
  QelBool wasPaced = IsPaced(stream);
  stream->gatheringPacing = flag ? 1 : 0;
  ChangeTimerA(session, stream, wasPaced);
}

void QelIceMultimediaSessionSetStreamChecking(QelIceMultimediaSession* session, QelIceMediaStream* stream,
                                              QelBool flag) {
  qel::MutexLock lock(&session->lock);
  if ((stream->checkingPacing != 0) == (flag != 0)) return;
  QelBool wasPaced = IsPaced(stream);
  stream->checkingPacing = flag ? 1 : 0;
  ChangeTimerA(session, stream, wasPaced);
}

void QelIceMultimediaSessionSetStreamCheckingStarted(QelIceMultimediaSession* session, QelIceMediaStream* stream,
                                                     QelBool flag) {
  qel::MutexLock lock(&session->lock);
  stream->checkingStarted = flag ? 1 : 0;
}

QelBool QelIceMultimediaSessionGetAddressIndex(QelIceMultimediaSession* session, const QelTransportAddress* local,
                                               QelUint* index) {
  qel::MutexLock lock(&session->lock);
  const QelSocketAddress* wanted = QelTransportAddressGetSocketAddress(local);
  QelBool any = false;
  QelUint highest = 0;
  for (QelIceMediaStreamPtr* slot = session->streams.begin; slot != session->streams.end; ++slot) {
    if (*slot == nullptr || (*slot)->current.object == nullptr) continue;
    QelIceStreamInstance* instance = (*slot)->current.object;
    if (!QelStringEqual(&instance->localUfrag, &session->localUfrag) ||
        !QelStringEqual(&instance->localPassword, &session->localPassword)) {
      continue;
    }
    for (QelIceComponent* component = instance->components.begin; component != instance->components.end; ++component) {
      for (QelListNode_QelIceLocalCandidate* node = QelList_QelIceLocalCandidateBegin(&component->localCandidates);
           node != QelList_QelIceLocalCandidateEnd(&component->localCandidates);
           node = QelList_QelIceLocalCandidateNext(node)) {
        QelIceLocalCandidate* candidate = &node->element;
        if (!QelIceLocalCandidateIsHost(candidate) || candidate->addressIndex == QEL_ICE_ADDRESS_INDEX_NONE) continue;
        if (QelIceLocalCandidateGetState(candidate) != QEL_ICECANDIDATESTATE_Valid) continue;
        const QelSocketAddress* address = QelTransportAddressGetSocketAddress(&candidate->address);
        if (wanted != nullptr && address != nullptr && candidate->address.plugIn == local->plugIn &&
            QelIpAddressEqual(&address->address, &wanted->address) && address->scopeId == wanted->scopeId) {
          *index = candidate->addressIndex;
          return true;
        }
        if (!any || candidate->addressIndex > highest) highest = candidate->addressIndex;
        any = true;
      }
    }
  }
  *index = any ? highest + 1 : 0;
  return true;
}

QelBool QelIceMultimediaSessionIsFirstForFoundations(QelIceMultimediaSession* session, QelIceMediaStream* stream,
                                                     const QelString* localFoundation,
                                                     const QelString* remoteFoundation) {
  qel::MutexLock lock(&session->lock);
  for (QelIceMediaStreamPtr* slot = session->streams.begin; slot != session->streams.end; ++slot) {
    if (*slot == stream) return true;
    if (*slot == nullptr || !(*slot)->checkingStarted) continue;
    if (HasPairWithFoundations(*slot, localFoundation, remoteFoundation)) return false;
  }
  return true;
}

void QelIceMultimediaSessionCompareSelectedFoundations(QelIceMultimediaSession* session, QelIceMediaStream* stream) {
  if (!QelLogIsEnabled(QEL_LOGLEVEL_Warning, qel::ice::IceCategory())) return;
  qel::MutexLock lock(&session->lock);
  QelIceStreamInstance* own = stream->active.object != nullptr ? stream->active.object : stream->current.object;
  if (own == nullptr) return;
  for (QelIceMediaStreamPtr* slot = session->streams.begin; slot != session->streams.end; ++slot) {
    QelIceMediaStream* other = *slot;
    if (other == nullptr) continue;
    QelIceStreamInstance* theirs = other->active.object != nullptr ? other->active.object : other->current.object;
    if (theirs == nullptr) continue;
    for (QelUint j = 1; j <= QelIceStreamInstanceGetComponentCount(own); ++j) {
      const QelIceCandidatePair* a = QelIceStreamInstanceGetComponent(own, j)->selectedPair;
      if (a == nullptr) continue;
      for (QelUint k = 1; k <= QelIceStreamInstanceGetComponentCount(theirs); ++k) {
        if (other == stream && k == j) continue;
        const QelIceCandidatePair* b = QelIceStreamInstanceGetComponent(theirs, k)->selectedPair;
        if (b == nullptr || FoundationsMatch(a, b)) continue;
        WarnMismatch(session, stream, j, a, other, k, b);
      }
    }
  }
}

namespace qel::ice {

void IceSessionTimerExpiry(QelTimer*, void* data) {
  auto* session = static_cast<QelIceMultimediaSession*>(data);
  QelSharedPtr_QelIceMultimediaSession strong;
  if (QelSharedPtr_QelIceMultimediaSessionConstructFromWeakPtr(&strong, &session->self) == nullptr) return;
  if (!QelCallbackGuardEnter(&session->guard)) {
    QelSharedPtr_QelIceMultimediaSessionRelease(&strong);
    return;
  }
  QelIceMediaStream* chosen = nullptr;
  {
    qel::MutexLock lock(&session->lock);
    QelSizeT size = QelVector_QelIceMediaStreamPtrSize(&session->streams);
    for (QelSizeT visited = 0; session->pacedStreamCount > 0 && visited < size; ++visited) {
      QelSizeT index = (session->nextPacedIndex + visited) % size;
      QelIceMediaStream* stream = session->streams.begin[index];
      if (stream != nullptr && IsPaced(stream)) {
        chosen = stream;
        session->nextPacedIndex = (index + 1) % size;
        break;
      }
    }
  }
  if (chosen != nullptr) {
    // A stream with both flags gathers first.
    if (chosen->gatheringPacing) {
      QelIceMediaStreamPaceGathering(chosen);
    } else {
      PaceChecking(chosen);
    }
    qel::MutexLock lock(&session->lock);
    if (session->pacedStreamCount > 0) ArmPacingTimer(session);
  }
  QelCallbackGuardLeave(&session->guard);
  QelSharedPtr_QelIceMultimediaSessionRelease(&strong);
}

}  // namespace qel::ice
