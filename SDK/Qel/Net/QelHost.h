// Host names turned into socket addresses with the system's resolver, and the
// NAT64 prefix discovery over the addresses of the well-known name.
#pragma once

#include "Net/QelIpAddress.h"
#include "Net/QelSocketAddress.h"
#include "Os/QelString.h"
#include "Os/QelVector.h"
#include "Types/QelTypes.h"

QEL_VECTOR_DECLARE_PLAIN(QelSocketAddress)

enum QelHostStatus : QelInt {
  QEL_HOSTSTATUS_OK = 0,
  QEL_HOSTSTATUS_BadResult = 1,
  QEL_HOSTSTATUS_NoAddrInFamily = 2,
  QEL_HOSTSTATUS_ServerTempFail = 3,
  QEL_HOSTSTATUS_ServerFail = 4,
  QEL_HOSTSTATUS_BadFamily = 5,
  QEL_HOSTSTATUS_NoAddresses = 6,
  QEL_HOSTSTATUS_UnknownHost = 7,
  QEL_HOSTSTATUS_OtherFailure = 8,
};

// The result of one resolution: the addresses in the resolver's order, each
// with the requested port.
struct QelHost {
  QelAllocator* allocator;
  QelVector_QelSocketAddress addresses;
};

// The name the candidate gathering gives the NAT64 prefix record; one record
// and one vector serve both.
typedef QelNat64Prefix QelIceNat64Prefix;
typedef QelVector_QelNat64Prefix QelVector_QelIceNat64Prefix;

// Synchronous resolution. Family: 0 any, QEL_ADDRESSFAMILY_IPv4 or _IPv6.
// Null on failure with the status set (status may be null).
QelHost* QelHostConstruct(QelHost* host, const char* name, QelUint16 port, QelUint family, QelAllocator* allocator,
                          QelInt* status);
// A name or literal address with an optional ":port" (IPv6 literals in
// brackets); a literal gives just that address.
QelHost* QelHostConstructFromAddressString(QelHost* host, const char* text, QelAllocator* allocator, QelInt* status);
void QelHostDestruct(QelHost* host);
// "[v6]" must be followed by nothing or ":port"; otherwise the first ":"
// separates name and port. The port is decimal and ends the text; 0 when absent.
QelBool QelHostGetNameAndPort(const char* text, QelString* name, QelUint16* port, QelAllocator* allocator);
const char* QelHostStatusToString(QelInt status);
// The prefixes that the host's IPv6 addresses embed 192.0.0.170 or .171 at;
// true when at least one was found.
QelBool QelHostFindNat64Prefixes(const QelHost* host, QelVector_QelIceNat64Prefix* prefixes);
