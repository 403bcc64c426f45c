// Compile-time byte arrays from hexadecimal text, for the known answers.
#pragma once

#include "Types/QelTypes.h"

#include <array>

namespace qel::crypto {

constexpr QelUint8 HexDigit(char c) { return static_cast<QelUint8>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10); }

template <QelSizeT N>
constexpr std::array<QelUint8, (N - 1) / 2> Hex(const char (&text)[N]) {
  static_assert(N % 2 == 1, "an even number of hexadecimal digits");
  std::array<QelUint8, (N - 1) / 2> bytes{};
  for (QelSizeT i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<QelUint8>(HexDigit(text[2 * i]) << 4 | HexDigit(text[2 * i + 1]));
  return bytes;
}

}  // namespace qel::crypto
