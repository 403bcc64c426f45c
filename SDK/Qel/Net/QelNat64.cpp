// IPv4-embedded IPv6 addresses: the IPv4 bytes follow the prefix, skipping
// bits 64 to 71, which stay 0.
#include "Net/QelIpAddress.h"

#include <cstring>

namespace {

constexpr QelUint kReservedByte = 8;

bool IsNat64PrefixLength(QelUint length) {
  return length == 32 || length == 40 || length == 48 || length == 56 || length == 64 || length == 96;
}

}  // namespace

QelIpAddress* QelIpAddressSynthesizeNat64(QelIpAddress* result, const QelIpAddress* ipv4,
                                          const QelNat64Prefix* prefix) {
  if (ipv4->family != QEL_ADDRESSFAMILY_IPv4 || prefix->prefix.family != QEL_ADDRESSFAMILY_IPv6) return nullptr;
  if (!IsNat64PrefixLength(prefix->length) || prefix->prefix.address[kReservedByte] != 0) return nullptr;
  QelUint8 bytes[16];
  std::memcpy(bytes, prefix->prefix.address, 16);
  QelUint position = prefix->length / 8;
  for (QelUint i = 0; i < 4; ++i, ++position) {
    if (position == kReservedByte) ++position;
    if (prefix->prefix.address[position] != 0) return nullptr;
    bytes[position] = ipv4->address[i];
  }
  result->family = QEL_ADDRESSFAMILY_IPv6;
  std::memcpy(result->address, bytes, 16);
  return result;
}
