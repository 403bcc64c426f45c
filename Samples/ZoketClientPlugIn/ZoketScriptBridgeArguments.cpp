// Argument decoding for the handlers.
#include "ZoketClientPlugIn/ZoketScriptBridgeArguments.h"

#include <cstdint>
#include <limits>

namespace {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The number rule for an integer kind of `Integer`'s width and signedness.
template <class Integer>
Integer ReadInteger(const char* text) {
  using Unsigned = std::make_unsigned_t<Integer>;
  if (text == nullptr) return 0;
  while (IsSpace(*text)) ++text;
  const bool negative = *text == '-';
  if (*text == '-' || *text == '+') ++text;
  constexpr Unsigned kMax = std::numeric_limits<Unsigned>::max();
  Unsigned magnitude = 0;
  bool overflow = false;
  for (; *text >= '0' && *text <= '9'; ++text) {
    const auto digit = static_cast<Unsigned>(*text - '0');
    if (!overflow && magnitude <= (kMax - digit) / 10) {
      magnitude = static_cast<Unsigned>(magnitude * 10 + digit);
    } else {
      overflow = true;
    }
  }
  if constexpr (std::is_signed_v<Integer>) {
    constexpr auto kLargest = static_cast<Unsigned>(std::numeric_limits<Integer>::max());
    if (negative) {
      if (overflow || magnitude > kLargest + 1) return std::numeric_limits<Integer>::min();
      return static_cast<Integer>(static_cast<Unsigned>(0 - magnitude));
    }
    return overflow || magnitude > kLargest ? std::numeric_limits<Integer>::max() : static_cast<Integer>(magnitude);
  } else {
    if (overflow) return kMax;
    return negative ? static_cast<Unsigned>(0 - magnitude) : magnitude;
  }
}

}  // namespace

QelUint ZoketScriptBridgeArgumentUint(const QelUri* request, const char* name) {
  return ReadInteger<QelUint>(QelUriGetQueryParameterCStr(request, name));
}

QelInt ZoketScriptBridgeArgumentInt(const QelUri* request, const char* name) {
  return ReadInteger<QelInt>(QelUriGetQueryParameterCStr(request, name));
}

QelInt64 ZoketScriptBridgeArgumentInt64(const QelUri* request, const char* name) {
  return ReadInteger<QelInt64>(QelUriGetQueryParameterCStr(request, name));
}

QelBool ZoketScriptBridgeArgumentBool(const QelUri* request, const char* name) {
  const char* text = QelUriGetQueryParameterCStr(request, name);
  return text != nullptr && std::strcmp(text, "true") == 0;
}

const char* ZoketScriptBridgeArgumentString(const QelUri* request, const char* name) {
  const char* text = QelUriGetQueryParameterCStr(request, name);
  return text != nullptr ? text : "";
}

const void* ZoketScriptBridgeArgumentHandle(ZoketScriptBridge* bridge, const QelUri* request, const char* name,
                                            ZoketScriptBridgeObjectType type) {
  return ZoketScriptBridgeObjectTableGet(bridge, ZoketScriptBridgeArgumentUint(request, name), type);
}
