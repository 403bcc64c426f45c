#include "Os/QelIntegerMath.h"

#include <cstdint>

QelUint QelGreatestCommonDivisor(QelUint a, QelUint b) {
  while (b != 0) {
    const QelUint remainder = a % b;
    a = b;
    b = remainder;
  }
  return a;
}

// Divided before multiplied, in 64 bits: a product such as 192000 x 44100
// does not fit 32 bits although the multiple does.
QelUint QelLeastCommonMultiple(QelUint a, QelUint b) {
  if (a == 0 || b == 0) return 0;
  const QelUint64 multiple = QelUint64{a / QelGreatestCommonDivisor(a, b)} * b;
  return multiple > UINT32_MAX ? 0 : static_cast<QelUint>(multiple);
}

void QelSwapInt(QelInt* a, QelInt* b) {
  const QelInt kept = *a;
  *a = *b;
  *b = kept;
}
