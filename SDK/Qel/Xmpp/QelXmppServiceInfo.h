// A service-discovery entry of the XMPP client: one service's address with
// what discovery learned of it. Only the members that the data model's
// containers touch exist so far.
#pragma once

#include "Os/QelBitSet.h"
#include "Os/QelString.h"
#include "Os/QelVector.h"

struct QelXmppServiceInfo {
  QelString address;
  QelBitSet features;    // the features the service announced, by index
  QelBitSet identities;  // its identities, by index
  QelInt category;
  QelInt state;
};

// Null address means empty; both sets empty, both values 0.
QelXmppServiceInfo* QelXmppServiceInfoConstruct(QelXmppServiceInfo* info, const char* address, QelAllocator* allocator);
// Null (nothing left allocated) when a member cannot be copied.
QelXmppServiceInfo* QelXmppServiceInfoConstructCopy(QelXmppServiceInfo* info, const QelXmppServiceInfo* other);
// Null at the first member that fails.
QelXmppServiceInfo* QelXmppServiceInfoAssign(QelXmppServiceInfo* info, const QelXmppServiceInfo* other);
// The second bit set, the first, then the address.
void QelXmppServiceInfoDestruct(QelXmppServiceInfo* info);

QEL_VECTOR_DECLARE(QelXmppServiceInfo)
