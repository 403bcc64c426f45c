#include "Audio/Private/QelAudioFilter.h"

#include "Audio/QelAudioVector.h"

#include <algorithm>
#include <cmath>

namespace qel::audio {
namespace {

constexpr QelUint kEntries = 8192;  // 16 zero crossings x 512
// Positions at or past this lie outside the filter.
constexpr QelUint64 kLimit = static_cast<QelUint64>(kEntries + 1) << 16;

// One entry past the end, zero: the last position inside the filter
// (8192.x) reads it instead of running off the table.
struct FilterTable {
  QelFloat32 h[kEntries + 1];
  QelFloat32 d[kEntries + 1];
  QelInt t[kEntries + 1];
  QelInt dt[kEntries + 1];

  FilterTable() {
    h[0] = 0.83f;
    for (QelUint k = 1; k < kEntries; ++k) {
      const QelFloat32 x = static_cast<QelFloat32>(k) / 512.0f;
      const QelFloat32 u = 16.0f - x;
      const QelFloat32 window = 0.3635819f - 0.4891775f * static_cast<QelFloat32>(std::cos(6.2831855f * u / 32.0f)) +
                                0.1365995f * static_cast<QelFloat32>(std::cos(12.566371f * u / 32.0f)) -
                                0.0106411f * static_cast<QelFloat32>(std::cos(18.849556f * u / 32.0f));
      h[k] = window * static_cast<QelFloat32>(std::sin(2.607522f * x)) / (3.1415927f * x);
    }
    h[kEntries] = 0;
    for (QelUint k = 0; k <= kEntries; ++k) {
      d[k] = k + 1 < kEntries ? h[k + 1] - h[k] : 0;
      const QelFloat32 scaled = h[k] * 32768.0f;
      t[k] = scaled >= 32767.0f ? 32767 : static_cast<QelInt>(scaled);
    }
    for (QelUint k = 0; k <= kEntries; ++k) dt[k] = k + 1 < kEntries ? t[k + 1] - t[k] : 0;
  }
};

const FilterTable& Table() {
  static const FilterTable table;
  return table;
}

QelFloat32 Coefficient(const FilterTable& table, QelUint64 position, QelFloat32*) {
  const QelUint64 k = position >> 16;
  const QelUint64 f = position & 0xFFFF;
  return table.h[k] + static_cast<QelFloat32>(f) / 65536.0f * table.d[k];
}

QelInt16 Coefficient(const FilterTable& table, QelUint64 position, QelInt16*) {
  const QelUint64 k = position >> 16;
  const auto f = static_cast<QelInt>(position & 0xFFFF);
  return static_cast<QelInt16>(table.t[k] + ((f * table.dt[k]) >> 16));
}

template <class C>
void Build(QelUint64 offset, QelUint64 step, C* coefficients, QelUint* left, QelUint* right) {
  const FilterTable& table = Table();
  QelUint leftCount = 0;
  while ((leftCount + 1) * step - offset < kLimit) ++leftCount;
  QelUint rightCount = 0;
  while (offset + rightCount * step < kLimit) ++rightCount;
  for (QelUint j = 0; j < leftCount; ++j) {
    coefficients[leftCount - 1 - j] = Coefficient(table, (j + 1) * step - offset, coefficients);
  }
  for (QelUint j = 0; j < rightCount; ++j) {
    coefficients[leftCount + j] = Coefficient(table, offset + j * step, coefficients);
  }
  *left = leftCount;
  *right = rightCount;
}

void Dot(const QelFloat32* a, const QelFloat32* b, QelFloat32* sum, QelUint count) {
  QelAudioDotProductFl32(a, b, sum, count);
}

void Dot(const QelInt16* a, const QelInt16* b, QelInt64* sum, QelUint count) {
  QelAudioDotProductIn16(a, b, sum, count);
}

// The window runs from `start` to the ring's end, then on from its beginning.
template <class Sum, class Sample>
Sum ApplyWrapped(const Sample* ring, QelUint start, const Sample* set, QelUint taps) {
  const QelUint first = std::min(taps, kHistoryLength - start);
  Sum head = 0, tail = 0;
  Dot(ring + start, set, &head, first);
  Dot(ring, set + first, &tail, taps - first);
  return head + tail;
}

}  // namespace

FilterRatio GetFilterRatio(QelUint64 input, QelUint64 output) {
  FilterRatio ratio;
  ratio.h = (output << 32) / (input << 16);
  if (ratio.h > 65536) ratio.h = 65536;
  ratio.step = ratio.h * 512;
  const QelUint64 span = (QelUint64{1} << 36) / ratio.h;
  ratio.delay = static_cast<QelUint>((span + 65535) / 65536);
  return ratio;
}

void BuildPhase(QelUint64 offset, QelUint64 step, QelFloat32* coefficients, QelUint* left, QelUint* right) {
  Build(offset, step, coefficients, left, right);
}

void BuildPhase(QelUint64 offset, QelUint64 step, QelInt16* coefficients, QelUint* left, QelUint* right) {
  Build(offset, step, coefficients, left, right);
}

QelFloat32 ApplyToRing(const QelFloat32* ring, QelUint start, const QelFloat32* set, QelUint taps) {
  return ApplyWrapped<QelFloat32>(ring, start, set, taps);
}

QelInt64 ApplyToRing(const QelInt16* ring, QelUint start, const QelInt16* set, QelUint taps) {
  return ApplyWrapped<QelInt64>(ring, start, set, taps);
}

}  // namespace qel::audio
