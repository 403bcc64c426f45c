#include "Audio/QelAudioG711.h"

#include <algorithm>

namespace {

constexpr QelInt kBias = 132;
constexpr QelInt kClip = 32635;

QelInt16 Expand(QelUint8 code) {
  const QelUint v = static_cast<QelUint8>(~code);
  const QelUint exponent = (v >> 4) & 7;
  const QelUint mantissa = v & 15;
  const QelInt magnitude = static_cast<QelInt>(((8 * mantissa + kBias) << exponent)) - kBias;
  return static_cast<QelInt16>((v & 0x80) != 0 ? -magnitude : magnitude);
}

QelUint8 Compress(QelInt16 sample) {
  const QelUint sign = sample < 0 ? 1 : 0;
  // |-32768| is clipped like every other large magnitude.
  const QelInt magnitude = std::min<QelInt>(sign != 0 ? -static_cast<QelInt>(sample) : sample, kClip) + kBias;
  // Bits 14 down to 8 give exponents 7 down to 1; below bit 8 the exponent is 0.
  const QelInt highest = 31 - __builtin_clz(static_cast<QelUint>(magnitude));
  const QelUint exponent = highest >= 8 ? static_cast<QelUint>(highest - 7) : 0;
  const QelUint mantissa = (static_cast<QelUint>(magnitude) >> (exponent + 3)) & 15;
  return static_cast<QelUint8>(~(sign << 7 | exponent << 4 | mantissa));
}

}  // namespace

QelAudioG711Table* QelAudioG711TableConstruct(QelAudioG711Table* table, QelAllocator* allocator) {
  table->allocator = allocator;
  for (QelUint code = 0; code < 256; ++code) table->ulawToLinear[code] = Expand(static_cast<QelUint8>(code));
  return table;
}

void QelAudioG711TableDestruct(QelAudioG711Table*) {}

QelUint QelAudioG711UlawDecode(const QelAudioG711Table* table, const QelUint8* codes, QelUint count, QelInt16* samples,
                               QelUint capacity) {
  const QelUint64 bytes = static_cast<QelUint64>(count) * 2;
  if (bytes > capacity) return 0;
  for (QelUint i = 0; i < count; ++i) samples[i] = table->ulawToLinear[codes[i]];
  return static_cast<QelUint>(bytes);
}

QelUint QelAudioG711UlawEncode(const QelInt16* samples, QelUint count, QelUint8* codes) {
  for (QelUint i = 0; i < count; ++i) codes[i] = Compress(samples[i]);
  return count;
}
