// The check engine of a stream instance: pairs of local and remote candidates
// in one check list per component, their states and counters, the valid
// list, and the pacing of ordinary checks. Every function runs with the
// session lock held.
#pragma once

#include "Ice/QelIceComponent.h"
#include "Ice/QelIceMediaStream.h"
#include "Ice/QelIceStreamInstance.h"
#include "Net/QelTransportAddress.h"

namespace qel::ice {

QelIceComponent* ComponentOfPair(QelIceStreamInstance* instance, const QelIceCandidatePair* pair);

// Keeps the component's counters and its selected pair in step.
void ChangeCheckState(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelIceCandidatePair* pair,
                      QelIceCheckState state);
QelUint64 ComputePairPriority(const QelIceLocalCandidate* local, const QelIceRemoteCandidate* remote,
                              const QelIceStreamInstance* instance);

// A new pair at the tail of the check list, or null. Triggered pairs come
// from incoming requests and connections.
QelIceCandidatePair* AddCheck(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelIceLocalCandidate* local,
                              QelIceRemoteCandidate* remote, QelBool triggered, const QelIceNat64Prefix* prefix);
QelIceValidPair* AddValid(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelIceLocalCandidate* local,
                          QelIceRemoteCandidate* remote, QelIceCandidatePair* pair);
QelIceCandidatePair* FindCheck(QelIceStreamInstance* instance, const QelIceLocalCandidate* local,
                               const QelIceRemoteCandidate* remote);
QelIceValidPair* FindValidPair(QelIceStreamInstance* instance, const QelIceLocalCandidate* local,
                               const QelIceRemoteCandidate* remote);
QelIceCandidatePair* FindIncomingPair(QelIceStreamInstance* instance, const QelIceLocalCandidate* local);

QelBool FormCheckLists(QelIceMediaStream* stream, QelIceStreamInstance* instance);
QelBool FormChecksForLocalCandidate(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                                    QelIceLocalCandidate* local, QelBool nat64PairsOnly);
QelBool AddRemoteCandidates(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelUint componentId,
                            const QelVector_QelTransportAddress* addresses);
void SetRemoteAddressesDuringChecking(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelUint componentId,
                                      const QelVector_QelTransportAddress* addresses);
QelBool PairNewRemoteCandidate(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelIceRemoteCandidate* remote,
                               QelBool updatePriorities);

// The Waiting pair of highest priority over the instance, else the Frozen one.
QelIceCandidatePair* FindNextOrdinaryCheck(QelIceMediaStream* stream, QelIceStreamInstance* instance);
void StartNextOrdinaryCheck(QelIceMediaStream* stream, QelIceStreamInstance* instance);
QelBool HasPendingChecks(const QelIceStreamInstance* instance);
// Frozen pairs with these foundations become Waiting (a nomination with them
// succeeded); true when some did.
QelBool UnfreezePairs(QelIceMediaStream* stream, QelIceStreamInstance* instance, const QelString* localFoundation,
                      const QelString* remoteFoundation);

// The component's remote candidate on the address's transport kind with its
// socket address (port and IP), or null.
QelIceRemoteCandidate* FindRemoteCandidate(QelIceComponent* component, const QelTransportAddress* address);

// Texts for the log records.
const char* FoundationText(const QelTransportAddress* address);
const char* PlugInName(const QelTransportAddress* address);

}  // namespace qel::ice
