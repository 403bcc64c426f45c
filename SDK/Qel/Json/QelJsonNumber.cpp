// The JSON number grammar, exactly: no leading plus, no leading zeros, no
// bare point, no hexadecimal, no infinities, and no dependence on the
// process locale.
#include "Json/Private/QelJsonPrivate.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The end of the longest number at p; p when there is none. `atEnd` tells
// where the bytes end; in a NUL-terminated text the NUL fails every
// character test on its own, so nothing is read beyond it.
template <class AtEnd>
const char* ScanNumber(const char* p, AtEnd atEnd) {
  const char* start = p;
  if (!atEnd(p) && *p == '-') ++p;
  if (atEnd(p) || !IsDigit(*p)) return start;
  if (*p == '0') {
    ++p;
  } else {
    while (!atEnd(p) && IsDigit(*p)) ++p;
  }
  if (!atEnd(p) && *p == '.' && !atEnd(p + 1) && IsDigit(p[1])) {
    p += 2;
    while (!atEnd(p) && IsDigit(*p)) ++p;
  }
  if (!atEnd(p) && (*p == 'e' || *p == 'E')) {
    const char* exponent = p + 1;
    if (!atEnd(exponent) && (*exponent == '+' || *exponent == '-')) ++exponent;
    if (!atEnd(exponent) && IsDigit(*exponent)) {
      p = exponent;
      while (!atEnd(p) && IsDigit(*p)) ++p;
    }
  }
  return p;
}

}  // namespace

namespace qel::json {

QelSizeT NumberPrefixLength(const char* text) {
  return static_cast<QelSizeT>(ScanNumber(text, [](const char*) { return false; }) - text);
}

QelBool IsNumber(const char* bytes, QelSizeT length) {
  const char* end = bytes + length;
  return length != 0 && ScanNumber(bytes, [end](const char* p) { return p == end; }) == end;
}

}  // namespace qel::json
