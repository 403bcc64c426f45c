#include "Net/QelIpAddress.h"

#include "Os/QelElementTraits.h"
#include "Os/QelVectorDefine.h"

#include <cstring>

QEL_PLAIN_ELEMENT(QelIpAddress)
QEL_VECTOR_DEFINE(QelIpAddress)
QEL_PLAIN_ELEMENT(QelNat64Prefix)
QEL_VECTOR_DEFINE(QelNat64Prefix)

QelSizeT QelIpAddressGetLength(const QelIpAddress* address) {
  switch (address->family) {
    case QEL_ADDRESSFAMILY_IPv4: return 4;
    case QEL_ADDRESSFAMILY_IPv6: return 16;
    default: return 0;
  }
}

QelBool QelIpAddressEqual(const QelIpAddress* a, const QelIpAddress* b) {
  return a->family == b->family && std::memcmp(a->address, b->address, QelIpAddressGetLength(a)) == 0;
}

QelBool QelIpAddressIsUnspecified(const QelIpAddress* address) {
  const QelSizeT length = QelIpAddressGetLength(address);
  if (length == 0) return false;
  for (QelSizeT i = 0; i < length; ++i) {
    if (address->address[i] != 0) return false;
  }
  return true;
}

QelBool QelIpAddressIsLoopback(const QelIpAddress* address) {
  if (address->family == QEL_ADDRESSFAMILY_IPv4) return address->address[0] == 127;
  if (address->family != QEL_ADDRESSFAMILY_IPv6) return false;
  static const QelUint8 kLoopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  return std::memcmp(address->address, kLoopback, 16) == 0;
}

QelUint QelIpAddressHash(const QelIpAddress* address) {
  QelUint hash = address->family;
  const QelSizeT length = QelIpAddressGetLength(address);
  for (QelSizeT i = 0; i < length; i += 4) {
    const QelUint8* b = address->address + i;
    hash |= static_cast<QelUint>(b[0]) | static_cast<QelUint>(b[1]) << 8 | static_cast<QelUint>(b[2]) << 16 |
            static_cast<QelUint>(b[3]) << 24;
  }
  return hash;
}

QelBool QelIpAddressIsV4Mapped(const QelIpAddress* address) {
  static const QelUint8 kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  return address->family == QEL_ADDRESSFAMILY_IPv6 && std::memcmp(address->address, kMapped, 12) == 0;
}

QelBool QelIpAddressPrefixMatch(const QelIpAddress* a, const QelIpAddress* b, QelUint bits) {
  if (a->family != b->family || bits > 8 * QelIpAddressGetLength(a)) return false;
  const QelUint whole = bits / 8;
  if (std::memcmp(a->address, b->address, whole) != 0) return false;
  const QelUint rest = bits % 8;
  if (rest == 0) return true;
  const QelUint8 mask = static_cast<QelUint8>(0xff << (8 - rest));
  return (a->address[whole] & mask) == (b->address[whole] & mask);
}
