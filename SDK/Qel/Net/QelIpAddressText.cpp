// The address texts: a parser that stops where the address ends (so that a
// port or a scope may follow) and the shortest IPv6 writer.
#include "Net/QelIpAddress.h"

#include "Os/QelString.h"

#include <cstdio>
#include <cstring>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (IsDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Four decimal parts of one to three digits each, at most 255.
const char* ParseIpv4(const char* text, const char* end, QelUint8* bytes) {
  const char* p = text;
  for (int part = 0; part < 4; ++part) {
    if (part > 0) {
      if (p == end || *p != '.') return nullptr;
      ++p;
    }
    QelUint value = 0;
    int digits = 0;
    while (p != end && IsDigit(*p)) {
      if (++digits > 3) return nullptr;
      value = value * 10 + static_cast<QelUint>(*p++ - '0');
    }
    if (digits == 0 || value > 255) return nullptr;
    bytes[part] = static_cast<QelUint8>(value);
  }
  if (p != end && *p == '.') return nullptr;
  return p;
}

const char* ParseIpv6(const char* text, const char* end, QelUint8* bytes) {
  QelUint8 parsed[16] = {};
  int count = 0;          // bytes filled
  int gapAt = -1;         // byte index of "::"
  bool groupDue = false;  // a single ":" was read
  const char* p = text;
  if (end - p >= 2 && p[0] == ':' && p[1] == ':') {
    gapAt = 0;
    p += 2;
  }
  while (p != end && count < 16) {
    // A dotted tail fills the last four bytes.
    if (count <= 12) {
      QelUint8 v4[4];
      const char* after = ParseIpv4(p, end, v4);
      if (after != nullptr && (gapAt >= 0 || count == 12)) {
        std::memcpy(parsed + count, v4, 4);
        count += 4;
        p = after;
        groupDue = false;
        break;
      }
    }
    int value = 0;
    int digits = 0;
    while (p != end && HexValue(*p) >= 0) {
      if (++digits > 4) return nullptr;
      value = value * 16 + HexValue(*p++);
    }
    if (digits == 0) break;
    groupDue = false;
    parsed[count++] = static_cast<QelUint8>(value >> 8);
    parsed[count++] = static_cast<QelUint8>(value);
    if (p == end || *p != ':') break;
    if (end - p >= 2 && p[1] == ':') {
      if (gapAt >= 0) return nullptr;
      gapAt = count;
      p += 2;
    } else {
      if (count == 16) return nullptr;
      groupDue = true;
      ++p;
    }
  }
  if (groupDue || (gapAt < 0 ? count != 16 : count >= 16)) return nullptr;
  if (p != end && (*p == '.' || *p == ':' || HexValue(*p) >= 0)) return nullptr;
  const int moved = count - gapAt;
  std::memset(bytes, 0, 16);
  if (gapAt < 0) {
    std::memcpy(bytes, parsed, 16);
  } else {
    std::memcpy(bytes, parsed, static_cast<QelSizeT>(gapAt));
    std::memcpy(bytes + 16 - moved, parsed + gapAt, static_cast<QelSizeT>(moved));
  }
  return p;
}

QelSizeT Bounded(char* buffer, QelSizeT size, const char* text, QelSizeT length) {
  if (size != 0) {
    const QelSizeT copied = length < size ? length : size - 1;
    std::memcpy(buffer, text, copied);
    buffer[copied] = '\0';
  }
  return length;
}

QelSizeT WriteIpv6(const QelUint8* b, char* out) {
  int runStart = -1, runLength = 0;
  for (int i = 0; i < 8;) {
    if (b[2 * i] != 0 || b[2 * i + 1] != 0) {
      ++i;
      continue;
    }
    int j = i;
    while (j < 8 && b[2 * j] == 0 && b[2 * j + 1] == 0) ++j;
    if (j - i > runLength) {
      runStart = i;
      runLength = j - i;
    }
    i = j;
  }
  const bool dottedTail = runStart == 0 && (runLength == 6 || (runLength == 5 && b[10] == 0xff && b[11] == 0xff));
  const int groups = dottedTail ? 6 : 8;
  char* p = out;
  for (int i = 0; i < groups; ++i) {
    if (i == runStart) {
      p += std::sprintf(p, "::");
      i += runLength - 1;
      continue;
    }
    if (i > 0 && i != runStart + runLength) *p++ = ':';
    p += b[2 * i] != 0 ? std::sprintf(p, "%x%02x", b[2 * i], b[2 * i + 1]) : std::sprintf(p, "%x", b[2 * i + 1]);
  }
  if (dottedTail) {
    if (runStart + runLength != 6) *p++ = ':';
    p += std::sprintf(p, "%u.%u.%u.%u", b[12], b[13], b[14], b[15]);
  }
  *p = '\0';
  return static_cast<QelSizeT>(p - out);
}

}  // namespace

QelIpAddress* QelIpAddressParse(QelIpAddress* address, const char* text, QelSizeT length, const char** end) {
  std::memset(address, 0, sizeof *address);
  const char* limit = text + length;
  const char* stop = ParseIpv4(text, limit, address->address);
  if (stop != nullptr) {
    address->family = QEL_ADDRESSFAMILY_IPv4;
  } else if ((stop = ParseIpv6(text, limit, address->address)) != nullptr) {
    address->family = QEL_ADDRESSFAMILY_IPv6;
  } else {
    std::memset(address, 0, sizeof *address);
    return nullptr;
  }
  if (end != nullptr) *end = stop;
  return address;
}

QelIpAddress* QelIpAddressConstructFromStringLen(QelIpAddress* address, const char* text, QelSizeT length) {
  const char* end = nullptr;
  if (QelIpAddressParse(address, text, length, &end) == nullptr) return nullptr;
  if (end != text + length) {
    address->family = QEL_ADDRESSFAMILY_Unspecified;
    return nullptr;
  }
  return address;
}

QelIpAddress* QelIpAddressConstructFromString(QelIpAddress* address, const char* text) {
  return QelIpAddressConstructFromStringLen(address, text, std::strlen(text));
}

QelSizeT QelIpAddressToString(const QelIpAddress* address, char* buffer, QelSizeT size) {
  char text[QEL_IPADDRESS_STRING_SIZE];
  const QelUint8* b = address->address;
  QelSizeT length = 0;
  if (address->family == QEL_ADDRESSFAMILY_IPv4) {
    length = static_cast<QelSizeT>(std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]));
  } else if (address->family == QEL_ADDRESSFAMILY_IPv6) {
    length = WriteIpv6(b, text);
  }
  return Bounded(buffer, size, text, length);
}

QelBool QelIpAddressAppendToString(const QelIpAddress* address, QelString* string) {
  char text[QEL_IPADDRESS_STRING_SIZE];
  const QelSizeT length = QelIpAddressToString(address, text, sizeof text);
  return QelStringAppendCStrLen(string, text, length) != nullptr;
}
