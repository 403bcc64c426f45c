#include "Net/QelIpAddress.h"

#include <arpa/inet.h>

#include <cstring>

QelSizeT QelIpAddressGetLength(const QelIpAddress* address) {
  switch (address->family) {
    case QEL_ADDRESSFAMILY_IPv4: return 4;
    case QEL_ADDRESSFAMILY_IPv6: return 16;
    default: return 0;
  }
}

QelIpAddress* QelIpAddressConstructFromString(QelIpAddress* address, const char* text) {
  std::memset(address, 0, sizeof *address);
  if (inet_pton(AF_INET, text, address->address) == 1) {
    address->family = QEL_ADDRESSFAMILY_IPv4;
    return address;
  }
  if (inet_pton(AF_INET6, text, address->address) == 1) {
    address->family = QEL_ADDRESSFAMILY_IPv6;
    return address;
  }
  std::memset(address, 0, sizeof *address);
  return nullptr;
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
