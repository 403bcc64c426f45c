#include "Net/QelHost.h"

#include "Net/Private/QelNetLog.h"
#include "Os/QelElementTraits.h"
#include "Os/QelVectorDefine.h"

#include <netdb.h>
#include <sys/socket.h>

#include <cstring>

QEL_PLAIN_ELEMENT(QelSocketAddress)
QEL_VECTOR_DEFINE(QelSocketAddress)

namespace {

const char* const kStatusNames[] = {"OK",        "BadResult",   "NoAddrInFamily", "ServerTempFail", "ServerFail",
                                    "BadFamily", "NoAddresses", "UnknownHost",    "OtherFailure"};

QelHostStatus StatusOf(int error) {
  switch (error) {
    case 0: return QEL_HOSTSTATUS_OK;
    case EAI_NONAME:
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
      return QEL_HOSTSTATUS_UnknownHost;
    case EAI_AGAIN: return QEL_HOSTSTATUS_ServerTempFail;
    case EAI_FAIL: return QEL_HOSTSTATUS_ServerFail;
    case EAI_FAMILY: return QEL_HOSTSTATUS_BadFamily;
    default: return QEL_HOSTSTATUS_OtherFailure;
  }
}

const char* FamilyName(QelUint family) {
  return family == QEL_ADDRESSFAMILY_IPv4 ? "IPv4" : family == QEL_ADDRESSFAMILY_IPv6 ? "IPv6" : "unknown";
}

bool ParsePort(const char* text, QelUint16* port) {
  if (*text == '\0') return false;
  QelUint value = 0;
  for (; *text != '\0'; ++text) {
    if (*text < '0' || *text > '9' || value > 6553) return false;
    value = value * 10 + static_cast<QelUint>(*text - '0');
  }
  if (value > 65535) return false;
  *port = static_cast<QelUint16>(value);
  return true;
}

// RFC 6052: where the IPv4 address sits for each prefix length (byte 8 skipped).
struct Nat64Layout {
  QelUint length;
  QelUint8 positions[4];
};
const Nat64Layout kLayouts[] = {
    {32, {4, 5, 6, 7}},   {40, {5, 6, 7, 9}},    {48, {6, 7, 9, 10}},
    {56, {7, 9, 10, 11}}, {64, {9, 10, 11, 12}}, {96, {12, 13, 14, 15}},
};

// The last byte of the embedded well-known address (170 or 171), or 0.
QelUint8 EmbeddedWellKnown(const QelUint8* address, const Nat64Layout& layout) {
  const QelUint8* p = layout.positions;
  if (address[p[0]] != 192 || address[p[1]] != 0 || address[p[2]] != 0) return 0;
  return address[p[3]] == 170 || address[p[3]] == 171 ? address[p[3]] : 0;
}

bool IsPosition(const Nat64Layout& layout, int byte) {
  for (QelUint8 position : layout.positions) {
    if (position == byte) return true;
  }
  return false;
}

// A later address equal everywhere but the embedded address, which is the other well-known one.
bool HasPartner(const QelSocketAddress* from, const QelSocketAddress* end, const QelUint8* address,
                const Nat64Layout& layout, QelUint8 embedded) {
  for (const QelSocketAddress* other = from; other != end; ++other) {
    if (other->address.family != QEL_ADDRESSFAMILY_IPv6) continue;
    const QelUint8* bytes = other->address.address;
    const QelUint8 otherEmbedded = EmbeddedWellKnown(bytes, layout);
    if (otherEmbedded == 0 || otherEmbedded == embedded) continue;
    bool same = true;
    for (int i = 0; i < 16 && same; ++i) same = IsPosition(layout, i) || bytes[i] == address[i];
    if (same) return true;
  }
  return false;
}

bool AddPrefix(QelVector_QelIceNat64Prefix* prefixes, const QelUint8* address, const Nat64Layout& layout) {
  QelIceNat64Prefix prefix{};
  prefix.prefix.family = QEL_ADDRESSFAMILY_IPv6;
  std::memcpy(prefix.prefix.address, address, 16);
  for (QelUint8 position : layout.positions) prefix.prefix.address[position] = 0;
  prefix.length = layout.length;
  for (const QelIceNat64Prefix* known = prefixes->begin; known != prefixes->end; ++known) {
    if (known->length == prefix.length && std::memcmp(known->prefix.address, prefix.prefix.address, 16) == 0) {
      return true;
    }
  }
  return QelVector_QelNat64PrefixPushBack(prefixes, &prefix);
}

}  // namespace

const char* QelHostStatusToString(QelInt status) {
  return status >= 0 && status <= QEL_HOSTSTATUS_OtherFailure ? kStatusNames[status] : "Undefined";
}

QelHost* QelHostConstruct(QelHost* host, const char* name, QelUint16 port, QelUint family, QelAllocator* allocator,
                          QelInt* status) {
  QelInt scratch = 0;
  if (status == nullptr) status = &scratch;
  addrinfo hints{};
  hints.ai_family = family == 0 ? AF_UNSPEC : QelAddressFamilyToSystem(family);
  // One entry per address: a raw socket type has no protocol variants.
  hints.ai_socktype = SOCK_RAW;
  hints.ai_flags = family == 0 ? AI_ADDRCONFIG : 0;
  addrinfo* found = nullptr;
  const int error = family != 0 && hints.ai_family == 0 ? EAI_FAMILY : getaddrinfo(name, nullptr, &hints, &found);
  *status = StatusOf(error);
  if (error != 0) {
    QEL_NET_LOG(QEL_LOGLEVEL_Debug, TransportCategory, "QelHostConstruct failed. (%.1024s) name: %s family: %s (%u)",
                gai_strerror(error), name, FamilyName(family), family);
    return nullptr;
  }
  host->allocator = allocator;
  QelVector_QelSocketAddressConstructN(&host->addresses, 0, nullptr, allocator);
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    QelSocketAddress address;
    if (!QelSocketAddressConstructFromSockaddr(&address, entry->ai_addr)) continue;
    address.port = port;
    if (!QelVector_QelSocketAddressPushBack(&host->addresses, &address)) {
      *status = QEL_HOSTSTATUS_BadResult;
      QelVector_QelSocketAddressDestruct(&host->addresses);
      freeaddrinfo(found);
      return nullptr;
    }
    if (QelLogIsEnabled(QEL_LOGLEVEL_Info, qel::net::TransportCategory())) {
      char text[QEL_SOCKETADDRESS_STRING_SIZE];
      QEL_NET_LOG(QEL_LOGLEVEL_Info, TransportCategory, "QelHostConstruct: %s -> %s", name,
                  QelSocketAddressToString(&address, text, sizeof text));
    }
  }
  freeaddrinfo(found);
  return host;
}

void QelHostDestruct(QelHost* host) { QelVector_QelSocketAddressDestruct(&host->addresses); }

QelBool QelHostGetNameAndPort(const char* text, QelString* name, QelUint16* port, QelAllocator* allocator) {
  const char* nameStart = text;
  const char* nameEnd;
  const char* rest;
  if (text[0] == '[') {
    const char* close = std::strchr(text, ']');
    if (close == nullptr) return false;
    nameStart = text + 1;
    nameEnd = close;
    rest = close + 1;
    if (*rest != '\0' && *rest != ':') return false;
  } else {
    const char* colon = std::strchr(text, ':');
    nameEnd = colon != nullptr ? colon : text + std::strlen(text);
    rest = nameEnd;
  }
  *port = 0;
  if (*rest == ':' && !ParsePort(rest + 1, port)) return false;
  if (QelStringConstructCStrLen(name, nameStart, static_cast<QelSizeT>(nameEnd - nameStart), allocator) == nullptr) {
    QEL_NET_LOG(QEL_LOGLEVEL_Error, TransportCategory,
                "HostGetNameAndPort failed - construct host name string failed.");
    return false;
  }
  return true;
}

QelHost* QelHostConstructFromAddressString(QelHost* host, const char* text, QelAllocator* allocator, QelInt* status) {
  QelString name;
  QelUint16 port = 0;
  if (!QelHostGetNameAndPort(text, &name, &port, allocator)) {
    *status = QEL_HOSTSTATUS_OtherFailure;
    return nullptr;
  }
  QelIpAddress literal;
  QelHost* result;
  if (QelIpAddressConstructFromString(&literal, QelStringCStr(&name)) != nullptr) {
    QelSocketAddress address;
    QelSocketAddressConstructFromIpAddressAndPort(&address, &literal, port);
    host->allocator = allocator;
    result = QelVector_QelSocketAddressConstructN(&host->addresses, 1, &address, allocator) != nullptr ? host : nullptr;
    *status = result != nullptr ? QEL_HOSTSTATUS_OK : QEL_HOSTSTATUS_BadResult;
  } else {
    result = QelHostConstruct(host, QelStringCStr(&name), port, 0, allocator, status);
  }
  QelStringDestruct(&name);
  return result;
}

QelBool QelHostFindNat64Prefixes(const QelHost* host, QelVector_QelIceNat64Prefix* prefixes) {
  QelVector_QelNat64PrefixClear(prefixes);
  const QelSocketAddress* end = host->addresses.end;
  for (const QelSocketAddress* entry = host->addresses.begin; entry != end; ++entry) {
    if (entry->address.family != QEL_ADDRESSFAMILY_IPv6) continue;
    const QelUint8* address = entry->address.address;
    for (std::size_t i = 0; i < sizeof kLayouts / sizeof kLayouts[0]; ++i) {
      const QelUint8 embedded = EmbeddedWellKnown(address, kLayouts[i]);
      if (embedded == 0) continue;
      bool ambiguous = false;
      for (std::size_t j = i + 1; j < sizeof kLayouts / sizeof kLayouts[0] && !ambiguous; ++j) {
        ambiguous = EmbeddedWellKnown(address, kLayouts[j]) != 0;
      }
      if (!ambiguous) {
        if (!AddPrefix(prefixes, address, kLayouts[i])) return false;
        break;
      }
      if (HasPartner(entry + 1, end, address, kLayouts[i], embedded) && !AddPrefix(prefixes, address, kLayouts[i])) {
        return false;
      }
    }
  }
  return prefixes->begin != prefixes->end;
}
