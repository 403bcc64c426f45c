// The arithmetic and decisions of connectivity checking that depend on no
// record: pair priorities, the nomination delay, role conflicts and the
// foundation rules of freezing. The check engine applies them to its pairs.
#pragma once

#include "Os/QelString.h"
#include "Os/QelTime.h"
#include "Types/QelTypes.h"

namespace qel::ice {

// The smallest nomination delay, whatever the round-trip times.
constexpr QelTime kMinimumNominationDelay = 400000000;

// 2^32 * min(G, D) + 2 * max(G, D) + (G > D), where G is the controlling
// agent's candidate priority and D the controlled agent's.
QelUint64 PairPriority(QelBool controlling, QelUint localPriority, QelUint remotePriority);

// Twice the longest round trip, or twice the pacing interval when that is
// longer, and never under kMinimumNominationDelay.
QelTime NominationDelay(QelTime longestCheckTime, QelTime pacingInterval);

enum class RoleConflict {
  None,    // no conflict: go on
  Refuse,  // answer 487 and stop
  Switch,  // take the role opposite to the one the peer claims, then go on
};

// A conflict needs the peer's role claim and a known remote ICE state. The
// agent with the greater or equal tie-breaker refuses, for both kinds of
// conflict; the other switches.
RoleConflict ResolveRoleConflict(QelBool controlling, QelBool remoteStateKnown, QelBool roleClaimed,
                                 QelBool claimsControlling, QelUint64 ownTieBreaker, QelUint64 peerTieBreaker);

// A remote foundation beginning with "!" is never frozen and never unfreezes.
QelBool FoundationIsUnfrozen(const QelString* remoteFoundation);

// Both foundations of two pairs are equal as whole strings.
QelBool SameFoundations(const QelString* localA, const QelString* remoteA, const QelString* localB,
                        const QelString* remoteB);

}  // namespace qel::ice
