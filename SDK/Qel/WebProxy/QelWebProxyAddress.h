// One HTTP proxy that discovery found or the application named: its host
// text, port and, for a proxy given with credentials, the user name and
// password to authenticate with.
#pragma once

#include "Os/QelString.h"
#include "Os/QelVector.h"

struct QelWebProxyAddress {
  QelAllocator* allocator;
  // The proxy host, or scheme "://" host when the proxy list named a scheme.
  QelString address;
  QelUint16 port;  // 0 when none was given
  // Separate allocations of the entry; null when absent.
  QelString* userName;
  QelString* password;
};

// Copies the texts; userName and password may be null. Null, with nothing
// left allocated, when memory runs out.
QelWebProxyAddress* QelWebProxyAddressConstruct(QelWebProxyAddress* entry, const QelString* address, QelUint16 port,
                                                const QelString* userName, const QelString* password,
                                                QelAllocator* allocator);
QelWebProxyAddress* QelWebProxyAddressConstructCopy(QelWebProxyAddress* entry, const QelWebProxyAddress* source);
// Creates or drops the optional texts as the source has them; null when
// memory runs out (the entry then holds a mix of old and new values).
QelWebProxyAddress* QelWebProxyAddressAssign(QelWebProxyAddress* entry, const QelWebProxyAddress* source);
// Wipes the password before its memory goes back.
void QelWebProxyAddressDestruct(QelWebProxyAddress* entry);

const QelString* QelWebProxyAddressGetAddress(const QelWebProxyAddress* entry);
QelUint16 QelWebProxyAddressGetPort(const QelWebProxyAddress* entry);
// Null when absent.
const QelString* QelWebProxyAddressGetUserName(const QelWebProxyAddress* entry);
const QelString* QelWebProxyAddressGetPassword(const QelWebProxyAddress* entry);

QEL_VECTOR_DECLARE(QelWebProxyAddress)
