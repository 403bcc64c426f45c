#include "Xml/Private/QelXsdNumberText.h"

#include <limits>

namespace qel::xsd {

namespace {

constexpr bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The digit's value, or 16 for a byte that is no digit of base 16.
constexpr unsigned DigitValue(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return 16;
}

}  // namespace

IntegerText ScanInteger(const char* text, QelSizeT length, bool hexPrefix) {
  IntegerText scan{0, false, false, false, false};
  QelSizeT i = 0;
  while (i < length && IsSpace(text[i])) ++i;
  if (i < length && (text[i] == '+' || text[i] == '-')) scan.negative = text[i++] == '-';
  unsigned base = 10;
  if (hexPrefix && i + 2 < length && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') &&
      DigitValue(text[i + 2]) < 16) {
    base = 16;
    i += 2;
  }
  for (; i < length; ++i) {
    const unsigned digit = DigitValue(text[i]);
    if (digit >= base) break;
    scan.consumed = true;
    if (__builtin_mul_overflow(scan.magnitude, base, &scan.magnitude) ||
        __builtin_add_overflow(scan.magnitude, digit, &scan.magnitude)) {
      scan.overflow = true;
    }
  }
  if (scan.overflow) scan.magnitude = std::numeric_limits<QelUint64>::max();
  scan.atEnd = i == length;
  return scan;
}

QelInt SignedValue32(const IntegerText& scan) {
  constexpr QelUint64 kMax = std::numeric_limits<QelInt>::max();
  if (scan.negative)
    return scan.magnitude > kMax + 1 ? std::numeric_limits<QelInt>::min() : static_cast<QelInt>(0 - scan.magnitude);
  return scan.magnitude > kMax ? std::numeric_limits<QelInt>::max() : static_cast<QelInt>(scan.magnitude);
}

QelUint UnsignedValue32(const IntegerText& scan) {
  if (scan.magnitude > std::numeric_limits<QelUint>::max()) return std::numeric_limits<QelUint>::max();
  const auto value = static_cast<QelUint>(scan.magnitude);
  return scan.negative ? 0u - value : value;
}

QelInt64 SignedValue64(const IntegerText& scan) {
  constexpr QelUint64 kMax = std::numeric_limits<QelInt64>::max();
  if (scan.negative)
    return scan.magnitude > kMax + 1 ? std::numeric_limits<QelInt64>::min() : static_cast<QelInt64>(0 - scan.magnitude);
  return scan.magnitude > kMax ? std::numeric_limits<QelInt64>::max() : static_cast<QelInt64>(scan.magnitude);
}

QelUint64 UnsignedValue64(const IntegerText& scan) {
  if (scan.overflow) return std::numeric_limits<QelUint64>::max();
  return scan.negative ? 0 - scan.magnitude : scan.magnitude;
}

}  // namespace qel::xsd
