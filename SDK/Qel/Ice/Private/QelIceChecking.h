// Connectivity checks, nomination, selection, the end of checking and the
// answers to the peer's checks, for one stream instance. Functions run with
// the session lock held unless they say otherwise.
#pragma once

#include "Ice/QelIceMediaStream.h"
#include "Ice/QelIceStreamInstance.h"
#include "Ice/QelStunEndpoint.h"
#include "Ice/QelStunMessage.h"

namespace qel::ice {

// What a timer or endpoint callback holds while it works on an instance: a
// strong reference from the instance's weak self pointer and the entered
// guard. Nothing may be done when `entered` is false.
struct InstanceEntry {
  QelSharedPtr_QelIceStreamInstance strong{};
  bool entered = false;
  explicit InstanceEntry(QelIceStreamInstance* instance) {
    if (QelSharedPtr_QelIceStreamInstanceConstructFromWeakPtr(&strong, &instance->self) == nullptr) return;
    entered = QelCallbackGuardEnter(&instance->guard);
  }
  ~InstanceEntry() {
    if (entered) QelCallbackGuardLeave(&strong.object->guard);
    if (strong.object != nullptr) QelSharedPtr_QelIceStreamInstanceDestruct(&strong);
  }
  InstanceEntry(const InstanceEntry&) = delete;
  InstanceEntry& operator=(const InstanceEntry&) = delete;
};

// Checks.
void StartConnectivityCheck(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelIceCandidatePair* pair);
void CompleteConnectivityCheck(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelIceCandidatePair* pair);
void ConnectivityCheckResponseReceived(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                                       QelIceCandidatePair* pair, const QelStunMessage* message,
                                       QelStunConnection* connection);
void ConnectivityCheckFailed(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelStunTransactionStatus reason,
                             QelIceCandidatePair* pair);
void ConnectivityCheckConnectComplete(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelBool success,
                                      QelInt status, QelIceCandidatePair* pair);
void ConnectivityCheckConnectionClosed(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                                       QelIceCandidatePair* pair, QelBool* wasSelected);
// Stops the keep-alive and the outstanding request (reported as stopped);
// the connection use becomes closed.
void StopPair(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelIceCandidatePair* pair);
// Every pair of the instance stopped and set to None (the instance closes).
void StopPairsOfInstance(QelIceMediaStream* stream, QelIceStreamInstance* instance);
// The username of checks and nominations: remote ufrag, ":", local ufrag.
QelBool BuildCheckUsername(QelIceStreamInstance* instance, QelString* username);
QelTime CurrentTime(QelIceMediaStream* stream);

// Nomination and selection.
void MaybeNominate(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelUint componentId,
                   QelBool onlySucceeded);
QelIceValidPair* FindNominationCandidate(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelUint componentId,
                                         QelBool onlySucceeded);
QelBool MaybeStartNominationTimer(QelIceMediaStream* stream, QelIceStreamInstance* instance);
// Nominates now what can be nominated (the timer's expiry and conclusion).
void NominateBestPairs(QelIceMediaStream* stream, QelIceStreamInstance* instance);
void StartNomination(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelIceCandidatePair* pair);
void NominationResponseReceived(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelIceCandidatePair* pair,
                                const QelStunMessage* message, QelStunConnection* connection);
void NominationFailed(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelStunTransactionStatus reason,
                      QelIceCandidatePair* pair);
void SelectNominatedPair(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelIceCandidatePair* pair);
void StopComponentChecks(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelUint componentId);
void StopComponentNominations(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelUint componentId);

// End of checking; called without the lock.
void CheckConnectivityProgress(QelIceMediaStream* stream, const QelSharedPtr_QelIceStreamInstance* instance);
// The session's checking step for the stream; called without the lock.
void PaceChecking(QelIceMediaStream* stream);

// Closing.
void CloseComponentCandidates(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelUint componentId,
                              QelBool closeAll);
// A retired instance's last step: everything closed, selected pairs too, and
// destroyed; called without the lock.
void CloseRetiredInstance(QelIceMediaStream* stream, QelIceStreamInstance* instance);
// Destroys closed pairs and candidates one at a time; called without the lock.
void DestroyClosedItems(QelIceMediaStream* stream, QelIceStreamInstance* instance);

// The endpoint callbacks about the connections of candidate pairs.
void* IceEndpointNewConnection(QelStunEndpoint* endpoint, QelStunConnection* connection);
void IceEndpointConnectComplete(QelStunEndpoint* endpoint, QelStunConnection* connection, void* connectionContext,
                                QelUint8 success, QelInt status);
void IceEndpointConnectionClosed(QelStunEndpoint* endpoint, QelStunConnection* connection, void* connectionContext,
                                 QelInt status);

// Incoming checks.
void ConnectivityCheckMessageReceived(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                                      QelIceLocalCandidate* local, const QelStunMessage* message,
                                      const QelDataBuffer* packet, QelStunConnection* connection);
void ProcessPendingTriggeredChecks(QelIceMediaStream* stream, QelIceStreamInstance* instance);
// The pair of a connection the peer opened to a local candidate: its remote
// address becomes a remote candidate (peer-reflexive when new) and the pair,
// found or added, takes the connection for checks. Null, logged, on failure.
QelIceCandidatePair* PairOfAcceptedConnection(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                                              QelIceLocalCandidate* local, QelStunConnection* connection);
// Hands the pair's framer to its accepted connection, so that media can
// travel on it; on failure (logged) the pair fails.
QelBool GiveAcceptedConnectionFramer(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                                     QelIceCandidatePair* pair);
// The connection context of an accepted connection, or null.
QelIceConnectionContext* ConnectivityCheckNewConnection(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                                                        QelIceLocalCandidate* local, QelStunConnection* connection);

// A peer without ICE: the default candidates of every active component are
// connected directly and selected without checks.
QelBool ConnectDefaultCandidatesForComponent(QelIceMediaStream* stream, QelIceStreamInstance* instance);
QelBool CompleteDefaultCandidatesForComponent(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                                              QelIceCandidatePair* pair);
QelIceConnectionContext* DefaultConnectionNewConnection(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                                                        QelIceLocalCandidate* local, QelStunConnection* connection);
void DefaultConnectionConnectComplete(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelBool success,
                                      QelInt status, QelIceCandidatePair* pair);

}  // namespace qel::ice
