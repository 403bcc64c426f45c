// A bare IPv4 or IPv6 address. The family is the record's own enumeration;
// the operating system's values appear only where addresses are converted.
#pragma once

#include "Os/QelVector.h"
#include "Types/QelTypes.h"

enum QelAddressFamily : QelUint {
  QEL_ADDRESSFAMILY_Unspecified = 0,
  QEL_ADDRESSFAMILY_IPv4 = 2,
  QEL_ADDRESSFAMILY_IPv6 = 23,
};

struct QelIpAddress {
  QelUint family;        // a QelAddressFamily
  QelUint8 address[16];  // network order; IPv4 uses the first 4 bytes
};

// A whole literal IPv4 or IPv6 address; null (family 0) for anything else.
QelIpAddress* QelIpAddressConstructFromString(QelIpAddress* address, const char* text);
QelBool QelIpAddressEqual(const QelIpAddress* a, const QelIpAddress* b);
QelBool QelIpAddressIsUnspecified(const QelIpAddress* address);
QelBool QelIpAddressIsLoopback(const QelIpAddress* address);
// The family OR-ed with each 4-byte group of the address read little-endian.
QelUint QelIpAddressHash(const QelIpAddress* address);
// 4 or 16 according to the family, 0 for another family.
QelSizeT QelIpAddressGetLength(const QelIpAddress* address);

struct QelString;

QEL_VECTOR_DECLARE_PLAIN(QelIpAddress)

// Texts and prefixes. The parsers read IPv4 first ("a.b.c.d", decimal parts of
// up to three digits), then IPv6 (groups, one "::", an optional dotted tail).
QelIpAddress* QelIpAddressConstructFromStringLen(QelIpAddress* address, const char* text, QelSizeT length);
// Parses a prefix of the text and sets *end just after it; null when no
// address starts the text.
QelIpAddress* QelIpAddressParse(QelIpAddress* address, const char* text, QelSizeT length, const char** end);
// "a.b.c.d" or the shortest IPv6 text (longest zero run as "::", dotted tail
// for ::a.b.c.d and ::ffff:a.b.c.d); at most size - 1 characters are written
// and the result is the full text's length.
QelSizeT QelIpAddressToString(const QelIpAddress* address, char* buffer, QelSizeT size);
// Room for the longest text and its terminator.
constexpr QelSizeT QEL_IPADDRESS_STRING_SIZE = 46;
QelBool QelIpAddressAppendToString(const QelIpAddress* address, QelString* string);
// ::ffff:0:0/96.
QelBool QelIpAddressIsV4Mapped(const QelIpAddress* address);
// Same family and the same leading bits (bits at most 32 or 128).
QelBool QelIpAddressPrefixMatch(const QelIpAddress* a, const QelIpAddress* b, QelUint bits);

// A NAT64 prefix of length 32, 40, 48, 56, 64 or 96 bits.
struct QelNat64Prefix {
  QelIpAddress prefix;
  QelUint length;
};
// The IPv4 address embedded in the prefix with the layout of RFC 6052 (bits
// 64 to 71 left 0); null when the prefix length or bytes do not allow it.
QelIpAddress* QelIpAddressSynthesizeNat64(QelIpAddress* result, const QelIpAddress* ipv4, const QelNat64Prefix* prefix);
QEL_VECTOR_DECLARE_PLAIN(QelNat64Prefix)
