#include "Os/QelRandomDraws.h"

#include <cmath>

namespace {

constexpr QelFloat64 kTwoToMinus32 = 1.0 / 4294967296.0;

// A failing generator leaves the value at 0 rather than undefined.
QelUint Draw(QelRandomGenerator* generator) {
  QelUint value = 0;
  QelRandomGeneratorGetBytes(generator, &value, sizeof value);
  return value;
}

}  // namespace

QelUint QelRandomGeneratorGetUint32Below(QelRandomGenerator* generator, QelUint n) {
  if (n < 2) return 0;
  // Rejecting draws at or above the largest multiple of n keeps every result equally likely.
  const QelUint limit = 0xFFFFFFFFu / n;
  const QelUint accept = limit * n;
  QelUint value;
  do {
    value = Draw(generator);
  } while (value >= accept);
  return value / limit;
}

QelFloat64 QelRandomGeneratorGetUniform(QelRandomGenerator* generator) {
  return Draw(generator) * kTwoToMinus32 + kTwoToMinus32 / 2;
}

QelFloat64 QelRandomGeneratorGetExponential(QelRandomGenerator* generator, QelFloat64 mean) {
  const QelFloat64 x = 1.0 - Draw(generator) * kTwoToMinus32;
  return -(std::log(x) * mean);
}
