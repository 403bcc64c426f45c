// Candidate pairs of a component's check list, the valid pairs their checks
// produce, and the incoming check requests kept until checking starts.
#pragma once

#include "Ice/QelIceTypes.h"
#include "Ice/QelStunEndpoint.h"
#include "Net/QelRtpStreamFramer.h"
#include "Net/QelTransportAddress.h"
#include "Os/QelList.h"
#include "Os/QelTime.h"
#include "Os/QelTimer.h"

struct QelIceCandidatePair {
  QelUint64 priority;
  QelIceCheckState state;
  QelStunConnection* connection;  // null until opened or accepted
  QelRtpStreamFramer framer;      // for stream connections
  QelTime checkTime;              // infinite, start time, then round-trip time
  QelIceLocalCandidate* local;    // whose endpoint sends the check
  QelIceRemoteCandidate* remote;
  QelIceValidPair* validPair;  // or null
  QelIceNat64Prefix nat64Prefix;
  QelIceRequestSlot request;
  QelIceConnectionContext context;
  QelTimer keepAliveTimer;
  QelUint8 nominatedByPeer;
  QelUint8 mediaSent;
};

struct QelIceValidPair {
  QelUint64 priority;
  QelIceCandidatePair* pair;  // whose check produced it
  QelIceLocalCandidate* local;
  QelIceRemoteCandidate* remote;
};

// An incoming check kept until checking starts.
struct QelIcePendingRequest {
  QelIceLocalCandidate* local;
  QelTransportAddress source;
  QelDataBuffer remoteUfrag;  // a slice of the received message
  QelUint priority;
  QelUint8 useCandidate;
};

QEL_LIST_DECLARE(QelIceCandidatePair)
QEL_LIST_DECLARE(QelIceValidPair)
QEL_LIST_DECLARE(QelIcePendingRequest)

// A pair with the source's values and fresh live parts: framer, callback
// guard and keep-alive timer (no callback until started with one), on the
// timer manager and allocator of the local candidate's endpoint.
QelIceCandidatePair* QelIceCandidatePairConstructCopy(QelIceCandidatePair* pair, const QelIceCandidatePair* source);
// Closes a connection still open and destroys the live parts.
void QelIceCandidatePairDestruct(QelIceCandidatePair* pair);

QelIcePendingRequest* QelIcePendingRequestConstructCopy(QelIcePendingRequest* request,
                                                        const QelIcePendingRequest* source);
void QelIcePendingRequestDestruct(QelIcePendingRequest* request);
