#include "Client/ResourceManager/QelResourceManagerMath.h"

namespace {

QelUint ResourceMathSaturate(QelInt64 value) {
  if (value < 0) return 0;
  return value > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<QelUint>(value);
}

}  // namespace

QelUint QelResourceManagerPosition(QelUint lo, QelUint hi, QelUint v) {
  if (lo == hi) return v == lo ? 100 : 0;
  // Differences as the unsigned words they are, products in 64 bits.
  const QelUint64 offset = static_cast<QelUint>(v - lo);
  const QelUint64 span = static_cast<QelUint>(hi - lo);
  return ResourceMathSaturate(static_cast<QelInt64>((offset * 100 + span - 1) / span));
}

QelUint QelResourceManagerInterpolate(QelUint a, QelUint b, QelUint p) {
  if (a == b) return a;
  const QelInt64 difference = static_cast<QelInt64>(b) - static_cast<QelInt64>(a);
  return ResourceMathSaturate(static_cast<QelInt64>(a) + difference * static_cast<QelInt64>(p) / 100);
}

QelUint QelResourceManagerPacketIntervalRank(QelUint packetInterval) {
  switch (packetInterval) {
    case 2500: return 1;
    case 5000: return 2;
    case 10000: return 4;
    case 20000: return 5;
    case 40000: return 3;
    default: return 0;
  }
}

namespace {

template <class T>
bool ResourceMathLexicographicLess(const T* a, const T* b, QelSizeT n) {
  for (QelSizeT i = 0; i < n; ++i) {
    if (a[i] < b[i]) return true;
    if (b[i] < a[i]) return false;
  }
  return false;
}

}  // namespace

QelBool QelResourceManagerLexicographicLessInt(const QelInt* a, const QelInt* b, QelSizeT n) {
  return ResourceMathLexicographicLess(a, b, n);
}

QelBool QelResourceManagerLexicographicLessFloat(const QelFloat32* a, const QelFloat32* b, QelSizeT n) {
  return ResourceMathLexicographicLess(a, b, n);
}

QelBool QelVideoSourceConstraintsPreferenceGreater(const QelVideoSourceConstraints* a,
                                                   const QelVideoSourceConstraints* b) {
  return QelVideoSourceConstraintsGetPreference(a) > QelVideoSourceConstraintsGetPreference(b);
}

QelBool QelVideoSinkConstraintsPreferenceGreater(const QelVideoSinkConstraints* a, const QelVideoSinkConstraints* b) {
  return QelConstraintListGetPreference(a) > QelConstraintListGetPreference(b);
}
