#include "Ice/Private/QelIceCheckRules.h"

namespace qel::ice {

QelUint64 PairPriority(QelBool controlling, QelUint localPriority, QelUint remotePriority) {
  const QelUint64 g = controlling ? localPriority : remotePriority;
  const QelUint64 d = controlling ? remotePriority : localPriority;
  const QelUint64 low = g < d ? g : d;
  const QelUint64 high = g < d ? d : g;
  return (low << 32) + 2 * high + (g > d ? 1 : 0);
}

QelTime NominationDelay(QelTime longestCheckTime, QelTime pacingInterval) {
  QelTime delay = 2 * longestCheckTime;
  if (2 * pacingInterval > delay) delay = 2 * pacingInterval;
  return delay > kMinimumNominationDelay ? delay : kMinimumNominationDelay;
}

RoleConflict ResolveRoleConflict(QelBool controlling, QelBool remoteStateKnown, QelBool roleClaimed,
                                 QelBool claimsControlling, QelUint64 ownTieBreaker, QelUint64 peerTieBreaker) {
  if (!roleClaimed || !remoteStateKnown) return RoleConflict::None;
  if ((controlling != 0) != (claimsControlling != 0)) return RoleConflict::None;
  return ownTieBreaker >= peerTieBreaker ? RoleConflict::Refuse : RoleConflict::Switch;
}

QelBool FoundationIsUnfrozen(const QelString* remoteFoundation) {
  return QelStringLength(remoteFoundation) > 0 && QelStringCStr(remoteFoundation)[0] == '!';
}

QelBool SameFoundations(const QelString* localA, const QelString* remoteA, const QelString* localB,
                        const QelString* remoteB) {
  return QelStringEqual(localA, localB) && QelStringEqual(remoteA, remoteB);
}

}  // namespace qel::ice
