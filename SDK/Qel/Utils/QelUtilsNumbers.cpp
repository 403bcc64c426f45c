#include "Utils/Private/QelUtilsNumbers.h"

#include <cstdint>

namespace {

bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

QelUint QelReadDecimalUint_(const char* text, QelSizeT length, QelSizeT* consumed) {
  QelSizeT i = 0;
  while (i < length && IsBlank(text[i])) ++i;
  const bool negative = i < length && text[i] == '-';
  if (i < length && (text[i] == '-' || text[i] == '+')) ++i;
  if (i == length || !IsDigit(text[i])) {
    *consumed = 0;
    return 0;
  }
  QelUint64 value = 0;
  bool overflow = false;
  for (; i < length && IsDigit(text[i]); ++i) {
    value = value * 10 + static_cast<QelUint64>(text[i] - '0');
    if (value > UINT32_MAX) {
      overflow = true;
      value = UINT32_MAX;
    }
  }
  *consumed = i;
  if (overflow) return UINT32_MAX;
  const auto number = static_cast<QelUint>(value);
  return negative ? 0u - number : number;
}
