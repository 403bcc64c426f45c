// Session properties as the identities that SCIP session offers and answers
// carry (the property's name as the identity's name, its value as the
// identity's version), each way.
#pragma once

#include "Protocol/QelProtocolRecords.h"
#include "Session/QelSessionProperty.h"

// Constructs the list from the properties' allocator, one identity per
// property in order. Null, with nothing constructed, for an empty list or
// when memory runs out.
QelVector_QelProtocolIdentity* QelVector_QelProtocolIdentityConstructFromGeneric(
    QelVector_QelProtocolIdentity* identities, const QelVector_QelSessionProperty* properties);
// Appends one property per identity; the existing properties stay. Null when
// there is no identity list or memory runs out (the properties appended so
// far stay).
QelVector_QelSessionProperty* QelVector_QelSessionPropertyAppendFromProtocol(
    QelVector_QelSessionProperty* properties, const QelVector_QelProtocolIdentity* identities);
// The same under the name the Jingle session uses.
inline QelVector_QelSessionProperty* QelVector_QelSessionPropertyAppendFromProtocolIdentities(
    QelVector_QelSessionProperty* properties, const QelVector_QelProtocolIdentity* identities) {
  return QelVector_QelSessionPropertyAppendFromProtocol(properties, identities);
}
