// The endpoint grammar that transport addresses are read with.
#include "Net/QelSocketAddress.h"

#include <cstring>

namespace {

constexpr QelSizeT kMaxScopeText = 31;

bool SocketAddressParseIsDigit(char c) { return c >= '0' && c <= '9'; }

// "%" scope text "]" or "]": the scope is the leading decimal digits of the
// text.
const char* ParseBracketEnd(const char* p, const char* end, QelUint* scopeId) {
  if (p == end) return nullptr;
  if (*p == '%') {
    const char* close = static_cast<const char*>(std::memchr(p, ']', static_cast<QelSizeT>(end - p)));
    if (close == nullptr || static_cast<QelSizeT>(close - p - 1) > kMaxScopeText) return nullptr;
    QelUint64 value = 0;
    for (const char* d = p + 1; d != close && SocketAddressParseIsDigit(*d); ++d) {
      value = value * 10 + static_cast<QelUint>(*d - '0');
      if (value > 0xFFFFFFFFu) return nullptr;
    }
    *scopeId = static_cast<QelUint>(value);
    p = close;
  }
  return *p == ']' ? p + 1 : nullptr;
}

}  // namespace

QelSocketAddress* QelSocketAddressParse(QelSocketAddress* address, const char* text, QelSizeT length,
                                        const char** end) {
  std::memset(address, 0, sizeof *address);
  const char* limit = text + length;
  const char* p = text;
  if (length == 0) return nullptr;
  if (*p == '[') {
    if (QelIpAddressParse(&address->address, p + 1, length - 1, &p) == nullptr) return nullptr;
    p = ParseBracketEnd(p, limit, &address->scopeId);
  } else if (QelIpAddressParse(&address->address, p, length, &p) == nullptr) {
    p = nullptr;
  }
  if (p == nullptr || p == limit || (*p != ':' && *p != ' ') || ++p == limit || !SocketAddressParseIsDigit(*p)) {
    std::memset(address, 0, sizeof *address);
    return nullptr;
  }
  QelUint port = 0;
  for (; p != limit && SocketAddressParseIsDigit(*p); ++p) {
    port = port * 10 + static_cast<QelUint>(*p - '0');
    if (port > 65535) {
      std::memset(address, 0, sizeof *address);
      return nullptr;
    }
  }
  address->port = static_cast<QelUint16>(port);
  if (end != nullptr) *end = p;
  return address;
}

QelSocketAddress* QelSocketAddressConstructFromStringLen(QelSocketAddress* address, const char* text, QelSizeT length) {
  const char* end = nullptr;
  if (QelSocketAddressParse(address, text, length, &end) == nullptr) return nullptr;
  if (end == text + length) return address;
  std::memset(address, 0, sizeof *address);
  return nullptr;
}

QelSocketAddress* QelSocketAddressCopyWithPort(QelSocketAddress* address, const QelSocketAddress* source,
                                               QelUint16 port) {
  *address = *source;
  address->port = port;
  return address;
}
