// The small records and enumerations that the ICE stream, its candidates and
// its candidate pairs share: candidate and check states, the request slot that
// ties a STUN transaction back to its candidate or pair, and the context that
// ICE hands to a STUN endpoint with every connection it opens or accepts.
#pragma once

#include "Net/QelHost.h"
#include "Os/QelCallbackGuard.h"
#include "Os/QelDataBuffer.h"
#include "Os/QelSharedPtrInline.h"
#include "Types/QelTypes.h"

struct QelIceMediaStream;
struct QelIceStreamInstance;
struct QelIceComponent;
struct QelIceLocalCandidate;
struct QelIceRemoteCandidate;
struct QelIceCandidatePair;
struct QelIceValidPair;

QEL_SHAREDPTR_DECLARE(QelIceStreamInstance)

// Every operation on an instance takes a reference to one: null, or an empty
// pointer, names the active instance when there is one, else the current one.
typedef QelSharedPtr_QelIceStreamInstance QelIceInstanceReference;

// The state of a local candidate, kept as its transport address's state.
enum QelIceCandidateState : QelUint {
  QEL_ICECANDIDATESTATE_Removed = 0,
  QEL_ICECANDIDATESTATE_Valid = 1,
  QEL_ICECANDIDATESTATE_Pending = 2,  // waiting, or in progress by the candidate's byte
  QEL_ICECANDIDATESTATE_Failed = 3,
  QEL_ICECANDIDATESTATE_Duplicate = 4,
};

// What an outstanding request of a candidate or pair is; 0: none.
enum QelIceRequestKind : QelInt {
  QEL_ICEREQUESTKIND_None = 0,
  QEL_ICEREQUESTKIND_ServerBinding = 1,
  QEL_ICEREQUESTKIND_ServerKeepAlive = 2,
  QEL_ICEREQUESTKIND_ConnectivityCheck = 3,
  QEL_ICEREQUESTKIND_Nomination = 4,
};

// What a connection opened or accepted on a candidate's endpoint serves.
enum QelIceConnectionUse : QelInt {
  QEL_ICECONNECTIONUSE_None = 0,
  QEL_ICECONNECTIONUSE_ServerBinding = 1,
  QEL_ICECONNECTIONUSE_ConnectivityCheck = 2,
  QEL_ICECONNECTIONUSE_DefaultConnection = 3,
  QEL_ICECONNECTIONUSE_Closed = 4,
};

enum QelIceCheckState : QelInt {
  QEL_ICECHECKSTATE_None = 0,  // taken out of the check list
  QEL_ICECHECKSTATE_Frozen = 1,
  QEL_ICECHECKSTATE_Waiting = 2,
  QEL_ICECHECKSTATE_Incoming = 3,  // an accepted stream connection, no check sent yet
  QEL_ICECHECKSTATE_InProgress = 4,
  QEL_ICECHECKSTATE_Succeeded = 5,
  QEL_ICECHECKSTATE_Failed = 6,
  QEL_ICECHECKSTATE_Nominating = 7,
  QEL_ICECHECKSTATE_Selected = 8,
};

// Handed to the STUN endpoint with a request; comes back with its response or
// its failure. The context is the candidate for server bindings and
// keep-alives, the pair for checks and nominations.
struct QelIceRequestSlot {
  QelIceRequestKind kind;
  QelDataBuffer transactionId;  // the request's cookie-and-identifier bytes
  QelIceLocalCandidate* candidate;
  QelIceCandidatePair* pair;
};

// The user data of a connection ICE opened or accepted on an endpoint. The
// owner is a server-reflexive candidate or a candidate pair.
struct QelIceConnectionContext {
  QelIceConnectionUse use;
  QelUint8 sent;  // a request went out (or a check is expected) on the connection
  QelCallbackGuard guard;
  QelIceLocalCandidate* candidate;
  QelIceCandidatePair* pair;
};

// An address index not yet known (a relayed host candidate still pending).
constexpr QelUint QEL_ICE_ADDRESS_INDEX_NONE = 0xFFFFFFFFu;
