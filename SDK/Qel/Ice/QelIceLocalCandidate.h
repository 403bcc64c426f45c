// A local ICE candidate: host and relayed host candidates own a socket and the
// STUN endpoint on it; server-reflexive and static-mapping candidates derive
// from a host candidate (the former learnt from the STUN server); peer-
// reflexive candidates are learnt from check responses.
#pragma once

#include "Ice/QelIceTypes.h"
#include "Ice/QelStunEndpoint.h"
#include "Net/QelHostService.h"
#include "Net/QelTransportAddress.h"
#include "Net/QelTransportPlugIn.h"
#include "Os/QelList.h"
#include "Os/QelTimer.h"

struct QelIceLocalCandidate {
  QelUint component;            // 1-based
  QelTransportAddress address;  // its state is the candidate's QelIceCandidateState
  QelWeakPtr_QelIceStreamInstance instance;
  union {
    QelTransportSocketBase* socket;       // host and relayed host: owned (by the endpoint once built)
    QelStunConnection* serverConnection;  // server-reflexive: to the STUN server, or null
    QelIceLocalCandidate* base;           // peer-reflexive
  } link;
  struct {
    QelStunEndpoint endpoint;
  } host;  // host and relayed host
  struct {
    QelIceLocalCandidate* hostCandidate;
    QelIceRequestSlot request;
    QelIceConnectionContext context;
    QelTimer keepAliveTimer;
    QelUint8 keepAliveTimerConstructed;
    QelUint8 guardConstructed;
  } reflexive;  // server-reflexive and static mapping
  struct {
    QelIceCandidatePair* pair;  // whose check revealed it
  } peerReflexive;
  QelUint addressIndex;  // QEL_ICE_ADDRESS_INDEX_NONE while a relayed host is pending
  // Owned until cancelled, even once answered: cancelling is what waits for
  // the lookup's callback, which holds the instance while it runs.
  QelHostRequest* nat64Lookup;
  QelUint8 nat64Answered;  // its answer was taken and the component's count lowered
  QelVector_QelIceNat64Prefix nat64Prefixes;
  QelUint8 relayedHost;
  QelUint8 inert;       // owns nothing: a bare copy, or not yet set up
  QelUint8 inProgress;  // with state pending: 0 waiting, 1 in progress
  QelUint8 defaultPreference;
};

QEL_LIST_DECLARE(QelIceLocalCandidate)

// A bare record that owns nothing (inert): the address copied, the instance
// pointer empty. Null on failure.
QelIceLocalCandidate* QelIceLocalCandidateConstruct(QelIceLocalCandidate* candidate, const QelTransportAddress* address,
                                                    QelUint component, QelAllocator* allocator);
// An inert copy of the source's address, component, instance and bytes.
QelIceLocalCandidate* QelIceLocalCandidateConstructCopy(QelIceLocalCandidate* candidate,
                                                        const QelIceLocalCandidate* source);
// Stops and releases what the candidate owns; an inert one only its address
// and instance pointer.
void QelIceLocalCandidateDestruct(QelIceLocalCandidate* candidate);

// The candidate's kind, from its address type and relayed byte.
QelBool QelIceLocalCandidateIsHost(const QelIceLocalCandidate* candidate);
QelBool QelIceLocalCandidateIsServerReflexive(const QelIceLocalCandidate* candidate);
QelBool QelIceLocalCandidateIsPeerReflexive(const QelIceLocalCandidate* candidate);
QelIceCandidateState QelIceLocalCandidateGetState(const QelIceLocalCandidate* candidate);
// The endpoint that sends for this candidate: its own, or its base's.
QelStunEndpoint* QelIceLocalCandidateGetEndpoint(QelIceLocalCandidate* candidate);
