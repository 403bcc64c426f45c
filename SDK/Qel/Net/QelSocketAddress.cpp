#include "Net/QelSocketAddress.h"

#include "Os/QelString.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstring>

namespace {

// A decimal port that must end the text: 0 to 65535, digits only.
bool ParsePort(const char* text, QelSizeT length, QelUint16* port) {
  if (length == 0 || length > 5) return false;
  QelUint value = 0;
  for (QelSizeT i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + static_cast<QelUint>(text[i] - '0');
  }
  if (value > 65535) return false;
  *port = static_cast<QelUint16>(value);
  return true;
}

bool ParseScope(const char* text, QelSizeT length, QelUint* scope) {
  if (length == 0 || length > 10) return false;
  QelUint64 value = 0;
  for (QelSizeT i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + static_cast<QelUint>(text[i] - '0');
  }
  if (value > 0xFFFFFFFFu) return false;
  *scope = static_cast<QelUint>(value);
  return true;
}

}  // namespace

int QelAddressFamilyToSystem(QelUint family) {
  switch (family) {
    case QEL_ADDRESSFAMILY_IPv4: return AF_INET;
    case QEL_ADDRESSFAMILY_IPv6: return AF_INET6;
    default: return 0;
  }
}

QelBool QelSocketAddressConstructFromSockaddr(QelSocketAddress* address, const sockaddr* system) {
  std::memset(address, 0, sizeof *address);
  if (system->sa_family == AF_INET) {
    sockaddr_in in;
    std::memcpy(&in, system, sizeof in);
    address->address.family = QEL_ADDRESSFAMILY_IPv4;
    std::memcpy(address->address.address, &in.sin_addr, 4);
    address->port = ntohs(in.sin_port);
    return true;
  }
  if (system->sa_family == AF_INET6) {
    sockaddr_in6 in6;
    std::memcpy(&in6, system, sizeof in6);
    address->address.family = QEL_ADDRESSFAMILY_IPv6;
    std::memcpy(address->address.address, &in6.sin6_addr, 16);
    address->port = ntohs(in6.sin6_port);
    address->scopeId = in6.sin6_scope_id;
    return true;
  }
  return false;
}

sockaddr* QelSocketAddressToSockaddr(const QelSocketAddress* address, sockaddr_storage* buffer, socklen_t* length) {
  std::memset(buffer, 0, sizeof *buffer);
  if (address->address.family == QEL_ADDRESSFAMILY_IPv4) {
    sockaddr_in* in = reinterpret_cast<sockaddr_in*>(buffer);
    in->sin_family = AF_INET;
    in->sin_port = htons(address->port);
    std::memcpy(&in->sin_addr, address->address.address, 4);
    *length = sizeof *in;
    return reinterpret_cast<sockaddr*>(buffer);
  }
  if (address->address.family == QEL_ADDRESSFAMILY_IPv6) {
    sockaddr_in6* in6 = reinterpret_cast<sockaddr_in6*>(buffer);
    in6->sin6_family = AF_INET6;
    in6->sin6_port = htons(address->port);
    std::memcpy(&in6->sin6_addr, address->address.address, 16);
    in6->sin6_scope_id = address->scopeId;
    *length = sizeof *in6;
    return reinterpret_cast<sockaddr*>(buffer);
  }
  return nullptr;
}

char* QelSocketAddressToString(const QelSocketAddress* address, char* buffer, QelSizeT size) {
  if (size == 0) return buffer;
  const QelUint8* b = address->address.address;
  if (address->address.family == QEL_ADDRESSFAMILY_IPv4) {
    std::snprintf(buffer, size, "%u.%u.%u.%u:%u", b[0], b[1], b[2], b[3], address->port);
  } else if (address->address.family == QEL_ADDRESSFAMILY_IPv6) {
    char text[INET6_ADDRSTRLEN];
    inet_ntop(AF_INET6, b, text, sizeof text);
    if (address->scopeId != 0) {
      std::snprintf(buffer, size, "[%s%%%u]:%u", text, address->scopeId, address->port);
    } else {
      std::snprintf(buffer, size, "[%s]:%u", text, address->port);
    }
  } else {
    buffer[0] = '\0';
  }
  return buffer;
}

QelBool QelSocketAddressAppendToString(const QelSocketAddress* address, QelString* string) {
  char text[QEL_SOCKETADDRESS_STRING_SIZE];
  QelSocketAddressToString(address, text, sizeof text);
  return QelStringAppendCStr(string, text) != nullptr;
}

QelBool QelSocketAddressConstructFromString(QelSocketAddress* address, const char* text, QelSizeT length) {
  std::memset(address, 0, sizeof *address);
  char literal[INET6_ADDRSTRLEN];
  const char* end = text + length;
  const char* rest;
  if (length > 0 && text[0] == '[') {
    const char* close = static_cast<const char*>(std::memchr(text, ']', length));
    if (close == nullptr) return false;
    const char* percent = static_cast<const char*>(std::memchr(text, '%', static_cast<QelSizeT>(close - text)));
    const char* ipEnd = percent != nullptr ? percent : close;
    const QelSizeT ipLength = static_cast<QelSizeT>(ipEnd - text - 1);
    if (ipLength >= sizeof literal) return false;
    std::memcpy(literal, text + 1, ipLength);
    literal[ipLength] = '\0';
    if (inet_pton(AF_INET6, literal, address->address.address) != 1) return false;
    address->address.family = QEL_ADDRESSFAMILY_IPv6;
    if (percent != nullptr && !ParseScope(percent + 1, static_cast<QelSizeT>(close - percent - 1), &address->scopeId)) {
      std::memset(address, 0, sizeof *address);
      return false;
    }
    rest = close + 1;
  } else {
    const char* colon = static_cast<const char*>(std::memchr(text, ':', length));
    const char* ipEnd = colon != nullptr ? colon : end;
    const QelSizeT ipLength = static_cast<QelSizeT>(ipEnd - text);
    if (ipLength >= sizeof literal) return false;
    std::memcpy(literal, text, ipLength);
    literal[ipLength] = '\0';
    if (inet_pton(AF_INET, literal, address->address.address) != 1) return false;
    address->address.family = QEL_ADDRESSFAMILY_IPv4;
    rest = ipEnd;
  }
  if (rest == end) return true;
  if (*rest != ':' || !ParsePort(rest + 1, static_cast<QelSizeT>(end - rest - 1), &address->port)) {
    std::memset(address, 0, sizeof *address);
    return false;
  }
  return true;
}

QelSocketAddress* QelSocketAddressConstructDefault(QelSocketAddress* address) {
  std::memset(address, 0, sizeof *address);
  address->address.family = QEL_ADDRESSFAMILY_IPv4;
  return address;
}

QelSocketAddress* QelSocketAddressConstructFromIpAddressAndPort(QelSocketAddress* address, const QelIpAddress* ip,
                                                                QelUint16 port) {
  if (QelIpAddressGetLength(ip) == 0) return nullptr;
  std::memset(address, 0, sizeof *address);
  address->address = *ip;
  address->port = port;
  return address;
}

QelBool QelSocketAddressEqual(const QelSocketAddress* a, const QelSocketAddress* b) {
  return QelIpAddressEqual(&a->address, &b->address) && a->port == b->port && a->scopeId == b->scopeId;
}
