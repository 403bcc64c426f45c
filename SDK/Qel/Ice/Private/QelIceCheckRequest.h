// Validation of a connectivity-check request received on a local candidate:
// which attributes it carries, whether its credentials hold, and which error
// response refuses it. It reads the message and changes no ICE state.
#pragma once

#include "Ice/QelStunMessage.h"
#include "Os/QelAllocator.h"
#include "Os/QelBasicVectors.h"
#include "Os/QelDataBuffer.h"
#include "Os/QelString.h"
#include "Types/QelTypes.h"

namespace qel::ice {

// Who received the request, for the log texts, and what it is checked against.
struct CheckRequestContext {
  const void* stream;
  QelSizeT instanceNumber;
  const void* localCandidate;
  const char* sourceText;
  const char* transactionIdText;
  const QelString* localUfrag;
  const QelString* remoteUfrag;  // null while the remote ICE state is unknown
  const QelString* localPassword;
};

// What a valid request claims.
struct CheckRequest {
  QelDataBuffer remoteUfrag;  // the USERNAME after its first colon; shares the packet
  QelUint priority;
  QelBool useCandidate;
  QelBool roleClaimed;
  QelBool claimsControlling;
  QelUint64 tieBreaker;
};

enum class CheckRequestVerdict {
  Accepted,
  Ignored,  // not a request: no response
  Refused,  // answer with the refusal's error response
};

struct CheckRequestRefusal {
  QelUint16 code;
  const char* reason;                // null: the code's standard phrase
  QelVector_QelUint16 unknownTypes;  // listed in UNKNOWN-ATTRIBUTES when the code is 420
};

// The request is Accepted with *request filled (its remoteUfrag to be
// destroyed by the caller), Refused with *refusal filled, or Ignored.
// *refusal's vector is constructed in every case and destroyed by the caller.
CheckRequestVerdict ValidateCheckRequest(const CheckRequestContext* context, const QelStunMessage* message,
                                         const QelDataBuffer* packet, CheckRequest* request,
                                         CheckRequestRefusal* refusal, QelAllocator* allocator);

}  // namespace qel::ice
