// The helpers the ICE stream's sources share: instance resolution, candidate
// priorities and states, the gathering progress report, the STUN messages ICE
// sends and the endpoint callbacks. Every helper expects the session lock to
// be held unless it says otherwise.
#pragma once

#include "Ice/QelIceMediaStream.h"
#include "Ice/QelStunMessage.h"

namespace qel::ice {

inline QelIceMultimediaSession* SessionOf(QelIceMediaStream* stream) { return stream->session.object; }

// The instance a reference names (see QelIceInstanceReference), or null for
// an instance of another stream.
QelIceStreamInstance* ResolveInstance(QelIceMediaStream* stream, const QelIceInstanceReference* reference);
// A counted reference to the resolved instance, for calls made after
// unlocking; empty when it does not resolve.
void ResolveInstanceShared(QelIceMediaStream* stream, const QelIceInstanceReference* reference,
                           QelSharedPtr_QelIceStreamInstance* shared);

// A new instance with the current one's component count and precedences, the
// next number, and the session's credentials and STUN server. Null on failure.
QelBool NewInstance(QelIceMediaStream* stream, QelUint componentCount, QelSharedPtr_QelIceStreamInstance* instance);

// Candidate priority: type, address index a, sub-index b, component c, the
// transport's datagram answer, the stream connection mode (0: none) and the
// type-preference adjustment.
QelUint ComputeIcePriority(QelIceMediaStream* stream, QelUint type, QelUint addressIndex, QelUint subIndex,
                           QelUint component, QelBool datagram, QelUint connectionMode, QelInt typeAdjustment);
// The priority a peer-reflexive candidate on this local candidate would have.
QelUint PeerReflexivePriority(QelIceMediaStream* stream, const QelIceLocalCandidate* local);

// Every candidate state change goes here, keeping the component's counters.
void SetCandidateState(QelIceStreamInstance* instance, QelIceLocalCandidate* candidate, QelIceCandidateState state,
                       QelBool inProgress);
void FailCandidate(QelIceStreamInstance* instance, QelIceLocalCandidate* candidate);
// Moves the candidate to the component's closed list (destroyed outside the lock).
void RemoveLocalCandidate(QelIceStreamInstance* instance, QelIceLocalCandidate* candidate);
// Stops what a candidate owns without freeing it.
void StopLocalCandidate(QelIceLocalCandidate* candidate);

QelIceLocalCandidate* AddLocalPeerReflexiveCandidate(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                                                     QelIceCandidatePair* pair, const QelSocketAddress* mapped);
QelIceRemoteCandidate* AddRemotePeerReflexiveCandidate(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                                                       QelUint component, const QelTransportAddress* source);

// The gathering progress report; true when gathering is complete. Called
// without the lock; with the callback, every report reaches the user.
QelBool CheckGatherProgress(QelIceMediaStream* stream, const QelSharedPtr_QelIceStreamInstance* instance,
                            QelBool withCallback);

// The STUN messages ICE sends.
QelBool SendBindingRequest(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelStunEndpoint* endpoint,
                           QelStunConnection* connection, QelIceRequestSlot* slot, QelIceRequestKind kind,
                           QelIceLocalCandidate* candidate, QelIceCandidatePair* pair, const QelString* username,
                           const QelString* password, QelUint priority, QelBool withPriority, QelBool withUseCandidate,
                           QelBool withRole, QelStunTransactionStatus* status);
void SendErrorResponse(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelIceLocalCandidate* local,
                       const QelStunMessage* request, QelStunConnection* connection, const char* sourceText,
                       const char* transactionIdText, QelUint16 code, const char* reason, const QelStunAttribute* extra,
                       const QelString* password);
QelBool SendBindingResponse(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelIceLocalCandidate* local,
                            const QelStunMessage* request, QelStunConnection* connection, const char* sourceText,
                            const char* transactionIdText, const QelSocketAddress* mapped, const QelString* password);
QelBool SendBindingIndication(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelStunEndpoint* endpoint,
                              QelStunConnection* connection, const QelSocketAddress* address);
// Releases a request slot's identifier and kind.
void ReleaseRequestSlot(QelIceRequestSlot* slot);

}  // namespace qel::ice
