// A bare IPv4 or IPv6 address. The family is the record's own enumeration;
// the operating system's values appear only where addresses are converted.
#pragma once

#include "Os/QelTypes.h"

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
