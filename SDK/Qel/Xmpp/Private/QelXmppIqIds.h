// The ids of the iq requests this side sends, and the check of the answers.
// Any contact may send us an iq "result": an answer completes a request only
// when its id carries the request's number with a tag no other party can
// compute (an HMAC, under a key drawn per stream from the secure generator,
// of the number and the party asked) and when it comes from the party
// asked. The server answers for the user's account, so a request with no
// "to", to the user's bare address or to the domain may be answered without
// "from", from the bare address or from the domain (RFC 6120 10.3.3).
#pragma once

#include "Os/QelAllocator.h"
#include "Os/QelString.h"
#include "Types/QelTypes.h"

constexpr QelSizeT QEL_XMPPIQIDS_KEY_BYTES = 20;

struct QelXmppIqIds {
  QelUint8 key[QEL_XMPPIQIDS_KEY_BYTES];
  QelString bare;  // the user's bare address; empty for a component
  QelString domain;
};

// Null when the secure generator fails.
QelXmppIqIds* QelXmppIqIdsConstruct(QelXmppIqIds* ids, QelAllocator* allocator);
void QelXmppIqIdsDestruct(QelXmppIqIds* ids);
// Names the account before the first request goes out.
QelBool QelXmppIqIdsSetAccount(QelXmppIqIds* ids, const char* bare, const char* domain);
// Writes the id of request `number` (from 1) sent to `to` (null or empty: the server).
QelBool QelXmppIqIdsWrite(const QelXmppIqIds* ids, QelUint number, const QelString* to, QelString* id);
// The request number an answer's id carries when the id is ours and the
// sender is the party asked, else 0, which numbers no request.
QelUint QelXmppIqIdsCheck(const QelXmppIqIds* ids, const QelString* id, const QelString* from);
