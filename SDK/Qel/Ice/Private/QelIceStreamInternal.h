// The helpers the ICE stream's sources share: instance resolution, candidate
// priorities and states, the gathering progress report, the STUN messages ICE
// sends and the endpoint callbacks. Every helper expects the session lock to
// be held unless it says otherwise.
#pragma once

#include "Ice/QelIceMediaStream.h"
#include "Ice/QelStunMessage.h"
#include "Net/QelTransportCalls.h"

#include <cstring>

namespace qel::ice {

inline QelIceMultimediaSession* SessionOf(QelIceMediaStream* stream) { return stream->session.object; }

// Same transport, or transports of the same address-type name.
inline QelBool SameAddressType(QelTransport* a, QelTransport* b) {
  if (a == b) return true;
  const char* typeA = QelTransportGetAddressType(a);
  const char* typeB = QelTransportGetAddressType(b);
  return typeA != nullptr && typeB != nullptr && std::strcmp(typeA, typeB) == 0;
}

// IPv6 fe80::/10.
inline QelBool IsLinkLocal(const QelIpAddress* address) {
  return address->family == QEL_ADDRESSFAMILY_IPv6 && address->address[0] == 0xFE &&
         (address->address[1] & 0xC0) == 0x80;
}

// Test seams, to order threads that timing alone would order: a NAT64
// lookup's callback has reported and left the instance's guard, still holding
// the instance. Null (the default) does nothing.
enum class Seam { Nat64Reported };
void SetSeam(void (*seam)(Seam point));
void PassSeam(Seam point);

// Releases the reference and leaves the pointer empty.
inline void DropInstance(QelSharedPtr_QelIceStreamInstance* instance) {
  QelSharedPtr_QelIceStreamInstanceRelease(instance);
  *instance = QelSharedPtr_QelIceStreamInstance{};
}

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

// Stops the instance's timers and candidates, takes it off the retired list
// and ends its gathering and checking; the taken callbacks are called with
// failure before it returns. Called without the lock.
void CloseOutstandingInstanceState(QelIceMediaStream* stream, const QelSharedPtr_QelIceStreamInstance* instance);
// Closes a replaced instance one close delay from now.
void ArmRetireTimer(QelIceStreamInstance* instance);
// Puts a replaced instance on the stream's retired list.
QelBool RetireInstance(QelIceMediaStream* stream, const QelSharedPtr_QelIceStreamInstance* instance);

// Gathering on every interface address of the stream; true when at least
// one produced candidates.
QelBool ConstructLocalCandidates(QelIceMediaStream* stream, QelIceStreamInstance* instance);
QelBool ConstructLocalCandidatesForAddress(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                                           const QelTransportAddress* address, QelUint interfaceIndex,
                                           QelBool defaultPreference);
// Starts the first waiting candidate that needs a request.
void StartNextCandidate(QelIceMediaStream* stream, QelIceStreamInstance* instance);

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
// Stops what a candidate owns without freeing it, its NAT64 lookup aside.
// Called without the lock: stopping waits for the candidate's callbacks.
void StopLocalCandidate(QelIceLocalCandidate* candidate);
// Cancels the instance's NAT64 lookups; called without the lock.
void CancelNat64Lookups(QelIceMediaStream* stream, QelIceStreamInstance* instance);

// Appends a bare copy of a prepared record to its component and counts it.
QelIceLocalCandidate* AddLocalCandidate(QelIceStreamInstance* instance, const QelIceLocalCandidate* prepared);
// The candidate's endpoint on its socket; the candidate then owns the socket.
QelBool ConstructEndpoint(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelIceLocalCandidate* candidate);
QelBool UseDiscardPort(QelTransportAddress* address, const char* constructError, const char* setError);
// The candidates of one socket bound on an interface address; `tookSocket`
// tells whether a candidate owns the socket now.
QelBool SetUpCandidatesForBoundSocket(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelUint component,
                                      QelTransport* transport, QelTransportSocketBase* socket,
                                      QelBool defaultPreference, QelUint connectionMode, QelBool* tookSocket);
// `tookSocket` tells whether a candidate owns the socket, also after a
// failure (the removed candidate then destroys it).
QelIceLocalCandidate* AddLocalHostCandidate(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                                            QelUint component, QelTransport* transport, QelTransportSocketBase* socket,
                                            QelBool defaultPreference, QelUint connectionMode, QelBool* tookSocket);
QelIceLocalCandidate* AddRelayedLocalHostCandidate(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                                                   QelUint component, QelTransport* transport,
                                                   QelTransportSocketBase* socket, QelBool defaultPreference,
                                                   QelUint connectionMode, QelBool* tookSocket);
QelIceLocalCandidate* AddLocalServerReflexiveCandidate(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                                                       QelIceLocalCandidate* host);
QelIceLocalCandidate* AddLocalStaticMappingCandidate(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                                                     QelIceLocalCandidate* host, const QelTransportAddress* external,
                                                     QelUint staticIndex);
// NAT64 prefix discovery for an IPv6 host candidate.
void StartNat64Discovery(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelIceLocalCandidate* host);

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

// Server requests of server-reflexive candidates: responses and failures.
void BindingRequestResponseReceived(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                                    QelIceLocalCandidate* candidate, const QelStunMessage* response);
void BindingRequestFailed(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelStunTransactionStatus status,
                          QelIceLocalCandidate* candidate);
void BindingKeepaliveResponseReceived(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                                      QelIceLocalCandidate* candidate, const QelStunMessage* response);
void BindingKeepaliveFailed(QelIceMediaStream* stream, QelIceStreamInstance* instance, QelStunTransactionStatus status,
                            QelIceLocalCandidate* candidate);
void FinishRelayedHostCandidate(QelIceMediaStream* stream, QelIceStreamInstance* instance,
                                QelIceLocalCandidate* candidate, QelBool success, QelInt status);
// The mapped address of a Binding success response; false for anything else.
QelBool MappedAddressOfResponse(const QelStunMessage* response, QelSocketAddress* mapped);

// The endpoint callbacks of every candidate endpoint.
void IceStunMessageReceived(QelStunEndpoint* endpoint, QelStunMessage* message, const QelDataBuffer* packet,
                            QelStunConnection* connection, void* connectionContext, void* requestSlot,
                            const QelSocketPacketInfo* receiveContext);
void IceStunRequestFailed(QelStunEndpoint* endpoint, QelStunTransactionStatus status, void* requestSlot);
void IceEndpointStartComplete(QelStunEndpoint* endpoint, QelUint8 success, QelInt status);
void IceEndpointSocketClosed(QelStunEndpoint* endpoint, QelInt status);

// What an endpoint callback works on: the candidate's instance, held and
// guarded (and the connection context's guard) for the callback's duration.
class EndpointEntry {
 public:
  EndpointEntry(QelStunEndpoint* endpoint, QelIceConnectionContext* context);
  ~EndpointEntry();
  EndpointEntry(const EndpointEntry&) = delete;
  EndpointEntry& operator=(const EndpointEntry&) = delete;
  QelBool Entered() const { return entered_; }
  QelIceLocalCandidate* Candidate() const { return candidate_; }
  QelIceStreamInstance* Instance() const { return instance_.object; }
  const QelSharedPtr_QelIceStreamInstance* Shared() const { return &instance_; }
  QelIceMediaStream* Stream() const { return instance_.object->stream; }

 private:
  QelIceLocalCandidate* candidate_;
  QelIceConnectionContext* context_;
  QelSharedPtr_QelIceStreamInstance instance_{};
  QelBool instanceEntered_ = false;
  QelBool entered_ = false;
};

// The reports after an endpoint event, called without the lock: gathering
// progress when the instance was gathering (the check engine adds its own
// when it was checking).
void ReportProgress(QelIceMediaStream* stream, const QelSharedPtr_QelIceStreamInstance* instance, QelBool wasGathering);

}  // namespace qel::ice
