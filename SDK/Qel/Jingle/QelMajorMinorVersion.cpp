#include "Jingle/QelMajorMinorVersion.h"

#include <cstdio>
#include <cstdlib>

namespace {

// A peer's version of this many digits or more is no version we speak.
constexpr QelUint kMajorMinorVersionUnusable = 9;

// strtoul wraps a negative text and saturates a long one; a version part is
// 32 bits, so anything beyond that is as unusable as no digit at all.
bool MajorMinorVersionRead(const char* text, QelUint* value, char** end) {
  const unsigned long read = std::strtoul(text, end, 10);
  if (*end == text) return false;
  *value = read > 0xFFFFFFFFul ? 0xFFFFFFFFu : static_cast<QelUint>(read);
  return true;
}

}  // namespace

QelMajorMinorVersion* QelMajorMinorVersionConstructFromCStr(QelMajorMinorVersion* version, const char* text) {
  char* end = nullptr;
  if (text == nullptr || !MajorMinorVersionRead(text, &version->major, &end)) {
    version->major = kMajorMinorVersionUnusable;
    return version;
  }
  char* minorEnd = nullptr;
  if (*end != '.' || !MajorMinorVersionRead(end + 1, &version->minor, &minorEnd)) version->minor = 0;
  return version;
}

QelInt QelMajorMinorVersionToCStr(const QelMajorMinorVersion* version, char* buffer, QelSizeT size) {
  return std::snprintf(buffer, size, "%u.%u", version->major, version->minor);
}
