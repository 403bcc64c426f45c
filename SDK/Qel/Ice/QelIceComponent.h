// One component (RTP or RTCP) of an ICE stream instance: its local and remote
// candidates with the gathering counters, its check list with the counters by
// check state, its valid list and its selected pair.
#pragma once

#include "Ice/QelIceCandidatePair.h"
#include "Ice/QelIceLocalCandidate.h"
#include "Ice/QelIceRemoteCandidate.h"
#include "Os/QelVector.h"

struct QelIceComponent {
  QelList_QelIceLocalCandidate localCandidates;
  QelList_QelIceLocalCandidate closedLocalCandidates;  // destroyed later, outside the lock
  QelUint candidateCount;                              // every candidate ever added
  QelUint waitingCount;
  QelUint inProgressCount;
  QelUint validCount;
  QelUint resolvingCount;  // NAT64 lookups outstanding
  QelIceLocalCandidate* defaultLocalCandidate;
  QelList_QelIceRemoteCandidate remoteCandidates;
  QelList_QelIceRemoteCandidate closedRemoteCandidates;
  QelIceRemoteCandidate* defaultRemoteCandidate;
  QelList_QelIceCandidatePair checkList;
  QelList_QelIceCandidatePair closedPairs;
  QelUint pairCount;
  QelUint frozenPairCount;
  QelUint waitingPairCount;
  QelUint inProgressPairCount;
  QelUint succeededPairCount;
  QelUint nominatingPairCount;
  QelUint selectedPairCount;
  QelUint validPairCount;  // pairs Succeeded, Nominating or Selected
  QelList_QelIceValidPair validList;
  QelUint validListCount;
  QelList_QelIcePendingRequest pendingRequests;
  QelIceCandidatePair* selectedPair;
  QelUint precedence;  // IP precedence of the component's sockets and connections
  QelUint8 precedenceSet;
  QelUint8 unselectedCandidatesClosed;
};

QEL_VECTOR_DECLARE(QelIceComponent)

// Empty lists, counters 0, nothing selected. Null on failure.
QelIceComponent* QelIceComponentConstruct(QelIceComponent* component, QelAllocator* allocator);
QelIceComponent* QelIceComponentConstructCopy(QelIceComponent* component, const QelIceComponent* source);
QelIceComponent* QelIceComponentAssign(QelIceComponent* component, const QelIceComponent* source);
void QelIceComponentDestruct(QelIceComponent* component);
