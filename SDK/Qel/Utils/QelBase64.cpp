#include "Utils/QelBase64.h"

#include "Utils/Private/QelStringRoom.h"

#include <array>
#include <cstring>

namespace {

constexpr char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrlSafe[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr QelUint8 kPad = 254;
constexpr QelUint8 kInvalid = 255;

// Indexed by byte: the 6-bit value of a standard digit, kPad for "=",
// kInvalid for everything else (URL-safe digits, white space, NUL included).
constexpr std::array<QelUint8, 256> kDecode = [] {
  std::array<QelUint8, 256> table{};
  table.fill(kInvalid);
  for (QelUint8 value = 0; value < 64; ++value) table[static_cast<unsigned char>(kStandard[value])] = value;
  table['='] = kPad;
  return table;
}();

QelUint8 Lookup(char c) { return kDecode[static_cast<unsigned char>(c)]; }

// Pairs of digits for every 12-bit value, so that a group of three bytes
// takes two look-ups.
using DigitPairs = std::array<std::array<char, 2>, 4096>;

constexpr DigitPairs PairsOf(const char* digits) {
  DigitPairs pairs{};
  for (int value = 0; value < 4096; ++value) pairs[value] = {digits[value >> 6], digits[value & 63]};
  return pairs;
}

constexpr DigitPairs kStandardPairs = PairsOf(kStandard);
constexpr DigitPairs kUrlSafePairs = PairsOf(kUrlSafe);

// Decodes exactly `length` characters; writes at most 3 * (length / 4) bytes
// and only whole, valid groups.
bool DecodeCounted(const char* text, QelSizeT length, QelUint8* out, QelSizeT* written) {
  QelUint8* const start = out;
  if (length % 4 != 0) return false;
  const char* const last = text + length - (length == 0 ? 0 : 4);
  // Every group but the last holds four digits.
  for (; text != last; text += 4, out += 3) {
    const QelUint8 a = Lookup(text[0]), b = Lookup(text[1]), c = Lookup(text[2]), d = Lookup(text[3]);
    if ((a | b | c | d) >= 64) return false;
    const QelUint v = QelUint{a} << 18 | QelUint{b} << 12 | QelUint{c} << 6 | d;
    out[0] = static_cast<QelUint8>(v >> 16);
    out[1] = static_cast<QelUint8>(v >> 8);
    out[2] = static_cast<QelUint8>(v);
  }
  if (length != 0) {
    // The last group may end in "==" (one byte) or "=" (two bytes).
    const QelUint8 a = Lookup(text[0]), b = Lookup(text[1]), c = Lookup(text[2]), d = Lookup(text[3]);
    if (a >= 64 || b >= 64 || c == kInvalid || d == kInvalid || (c == kPad && d != kPad)) return false;
    *out++ = static_cast<QelUint8>(a << 2 | b >> 4);
    if (c != kPad) {
      *out++ = static_cast<QelUint8>((b & 15) << 4 | c >> 2);
      if (d != kPad) *out++ = static_cast<QelUint8>((c & 3) << 6 | d);
    }
  }
  *written = static_cast<QelSizeT>(out - start);
  return true;
}

}  // namespace

QelSizeT QelBase64Encode(const void* data, QelSizeT count, char* text, QelBool urlSafe) {
  const char* const digits = urlSafe ? kUrlSafe : kStandard;
  const DigitPairs& pairs = urlSafe ? kUrlSafePairs : kStandardPairs;
  const auto* bytes = static_cast<const QelUint8*>(data);
  char* out = text;
  for (; count >= 3; count -= 3, bytes += 3, out += 4) {
    const QelUint v = QelUint{bytes[0]} << 16 | QelUint{bytes[1]} << 8 | bytes[2];
    std::memcpy(out, pairs[v >> 12].data(), 2);
    std::memcpy(out + 2, pairs[v & 4095].data(), 2);
  }
  if (count != 0) {
    const QelUint v = QelUint{bytes[0]} << 16 | (count == 2 ? QelUint{bytes[1]} << 8 : 0);
    out[0] = digits[v >> 18];
    out[1] = digits[v >> 12 & 63];
    out[2] = count == 2 ? digits[v >> 6 & 63] : '=';
    out[3] = '=';
    out += 4;
  }
  *out = '\0';
  return static_cast<QelSizeT>(out - text);
}

QelBool QelBase64EncodeAppend(const void* data, QelSizeT count, QelString* string, QelBool urlSafe) {
  if (count == 0) return true;
  if (count > SIZE_MAX / 4 || !QelStringMakeRoom_(string, QelBase64EncodedLength(count))) return false;
  // Writes the terminator into the slot that every buffer keeps for it.
  QelStringIncreaseLength(string, QelBase64Encode(data, count, string->buffer + string->length, urlSafe));
  return true;
}

QelBool QelBase64Decode(const char* text, void* output, QelSizeT* length) {
  QelSizeT written = 0;
  if (!DecodeCounted(text, std::strlen(text), static_cast<QelUint8*>(output), &written)) return false;
  if (length != nullptr) *length = written;
  return true;
}

QelBool QelBase64DecodeAppend(const char* text, QelSizeT textLength, QelString* string) {
  const QelSizeT room = textLength / 4 * 3;
  if (room == 0) return textLength == 0;  // shorter texts are incomplete groups
  if (!QelStringMakeRoom_(string, room)) return false;
  QelSizeT written = 0;
  const QelSizeT length = string->length;
  if (!DecodeCounted(text, textLength, reinterpret_cast<QelUint8*>(string->buffer + length), &written)) {
    QelStringSetLength(string, length);  // restores the terminator over any decoded bytes
    return false;
  }
  QelStringIncreaseLength(string, written);
  return true;
}

int QelBase64DecodeChar(char c, QelUint8* value) {
  *value = Lookup(c);
  if (*value < 64) return QEL_BASE64_DIGIT;
  return *value == kPad ? QEL_BASE64_PAD : QEL_BASE64_INVALID;
}
