// Integer texts as the C library's strtol family reads them in the C locale,
// with the results of a 32-bit `long` where the value types are 32 bits:
// leading white space, an optional sign, digits; an unsigned conversion
// negates after a '-'; an overflowing value stops at the type's limit.
// Leading zeros are decimal: "0x" or "0X" is the only base prefix, and only
// where a caller asks for it.
#pragma once

#include "Types/QelTypes.h"

namespace qel::xsd {

struct IntegerText {
  QelUint64 magnitude;  // saturated at the largest 64-bit value
  bool overflow;        // the digits exceeded 64 bits
  bool negative;        // a '-' sign preceded the digits
  bool consumed;        // at least one digit was read
  bool atEnd;           // the digits reached the end of the text
};

IntegerText ScanInteger(const char* text, QelSizeT length, bool hexPrefix);

// The strtol/strtoul results for a `long` of 32 or 64 bits.
QelInt SignedValue32(const IntegerText& scan);
QelUint UnsignedValue32(const IntegerText& scan);
QelInt64 SignedValue64(const IntegerText& scan);
QelUint64 UnsignedValue64(const IntegerText& scan);

}  // namespace qel::xsd
