// An IP address with a port and an IPv6 scope id, and its conversions to and
// from the operating system's socket addresses and literal texts.
#pragma once

#include "Net/QelIpAddress.h"
#include "Types/QelTypes.h"

#include <sys/socket.h>

struct QelSocketAddress {
  QelIpAddress address;
  QelUint16 port;   // host order
  QelUint scopeId;  // the IPv6 zone index; 0 for IPv4
};

// Room for "[" IPv6 "%" scope "]:" port and the terminator.
constexpr QelSizeT QEL_SOCKETADDRESS_STRING_SIZE = 72;

// False (address cleared) for families other than IPv4 and IPv6.
QelBool QelSocketAddressConstructFromSockaddr(QelSocketAddress* address, const sockaddr* system);
// Fills a 16-byte IPv4 or 28-byte IPv6 socket address into the buffer and sets
// *length; null for another family.
sockaddr* QelSocketAddressToSockaddr(const QelSocketAddress* address, sockaddr_storage* buffer, socklen_t* length);
// "a.b.c.d:port" or "[ipv6]:port" ("%scope" inside the brackets when not 0),
// cut to the size; returns the buffer.
char* QelSocketAddressToString(const QelSocketAddress* address, char* buffer, QelSizeT size);
// Appends the same text as QelSocketAddressToString; false when the string
// cannot grow.
QelBool QelSocketAddressAppendToString(const QelSocketAddress* address, QelString* string);
// A whole literal: dotted IPv4 with an optional ":port", or bracketed IPv6
// with an optional "%scope" and an optional ":port".
QelBool QelSocketAddressConstructFromString(QelSocketAddress* address, const char* text, QelSizeT length);
// IPv4 0.0.0.0, port 0, scope 0.
QelSocketAddress* QelSocketAddressConstructDefault(QelSocketAddress* address);
QelSocketAddress* QelSocketAddressConstructFromIpAddressAndPort(QelSocketAddress* address, const QelIpAddress* ip,
                                                                QelUint16 port);
// Same family, address bytes, port and scope id.
QelBool QelSocketAddressEqual(const QelSocketAddress* a, const QelSocketAddress* b);
// The system's address family (AF_INET, AF_INET6) of a record family; 0 for
// another.
int QelAddressFamilyToSystem(QelUint family);

// The endpoint grammar of transport addresses: an IPv4 address, or "[" IPv6
// with an optional "%scope" "]", then ":" or a blank and a decimal port that
// is required and at most 65535 (a larger one is refused, never cut). Sets
// *end after the last port digit.
QelSocketAddress* QelSocketAddressParse(QelSocketAddress* address, const char* text, QelSizeT length, const char** end);
// The same grammar over exactly length characters.
QelSocketAddress* QelSocketAddressConstructFromStringLen(QelSocketAddress* address, const char* text, QelSizeT length);
QelSocketAddress* QelSocketAddressCopyWithPort(QelSocketAddress* address, const QelSocketAddress* source,
                                               QelUint16 port);
