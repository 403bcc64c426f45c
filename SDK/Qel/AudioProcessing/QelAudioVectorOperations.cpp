// Plain loops: the compiler vectorises them where the arrays do not overlap.
#include "AudioProcessing/QelAudioVectorOperations.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

QelBool QelAudioVectorAddScalarTo(const QelFloat32* source, QelFloat32 x, QelFloat32* destination, QelUint n) {
  for (QelUint i = 0; i < n; ++i) destination[i] = source[i] + x;
  return true;
}

QelBool QelAudioVectorAddScalar(QelFloat32* values, QelFloat32 x, QelUint n) {
  return QelAudioVectorAddScalarTo(values, x, values, n);
}

QelBool QelAudioVectorAddScalarUint64(QelUint64* values, QelUint64 x, QelUint n) {
  for (QelUint i = 0; i < n; ++i) values[i] += x;
  return true;
}

QelBool QelAudioVectorAddTo(const QelFloat32* source, QelFloat32* destination, QelUint n) {
  for (QelUint i = 0; i < n; ++i) destination[i] += source[i];
  return true;
}

QelBool QelAudioVectorAndBytes(QelUint8* data, const QelUint8* flags, QelUint n) {
  for (QelUint i = 0; i < n; ++i) data[i] &= flags[i];
  return true;
}

QelBool QelAudioVectorFloat32ToUint64(const QelFloat32* in, QelUint64* out, QelUint n) {
  for (QelUint i = 0; i < n; ++i) {
    // Negative, NaN or too large values have no 64-bit counterpart: clamp them.
    const QelFloat32 v = in[i];
    out[i] = !(v > 0.0f) ? 0 : v >= 1.8446744e19f ? ~QelUint64{0} : static_cast<QelUint64>(v);
  }
  return true;
}

QelBool QelAudioVectorUint64ToFloat32(const QelUint64* in, QelFloat32* out, QelUint n) {
  for (QelUint i = 0; i < n; ++i) out[i] = static_cast<QelFloat32>(in[i]);
  return true;
}

QelBool QelAudioVectorScalarDivide(QelFloat32 x, const QelFloat32* in, QelFloat32* out, QelUint n) {
  for (QelUint i = 0; i < n; ++i) out[i] = x / in[i];
  return true;
}

QelBool QelAudioVectorReverseDivide(const QelFloat32* p, QelFloat32* q, QelUint n) {
  for (QelUint i = 0; i < n; ++i) q[i] = p[i] / q[i];
  return true;
}

QelBool QelAudioVectorReciprocal(const QelFloat32* in, QelFloat32* out, QelUint n) {
  return QelAudioVectorScalarDivide(1.0f, in, out, n);
}

QelBool QelAudioVectorReciprocalInPlace(QelFloat32* values, QelUint n) {
  return QelAudioVectorScalarDivide(1.0f, values, values, n);
}

QelBool QelAudioVectorGreater(const QelFloat32* q, const QelFloat32* p, QelUint8* flags, QelUint n) {
  for (QelUint i = 0; i < n; ++i) flags[i] = q[i] > p[i];
  return true;
}

QelBool QelAudioVectorMaxScalar(QelFloat32* values, QelFloat32 x, QelUint n) {
  for (QelUint i = 0; i < n; ++i) values[i] = x > values[i] ? x : values[i];
  return true;
}

QelBool QelAudioVectorMean(const QelFloat32* values, QelFloat32* out, QelUint n) {
  QelFloat32 sum = 0.0f;
  for (QelUint i = 0; i < n; ++i) sum += values[i];
  *out = n == 0 ? 0.0f : sum / static_cast<QelFloat32>(n);
  return true;
}

QelBool QelAudioVectorMinScalarTo(const QelFloat32* source, QelFloat32 x, QelFloat32* destination, QelUint n) {
  for (QelUint i = 0; i < n; ++i) destination[i] = x < source[i] ? x : source[i];
  return true;
}

QelBool QelAudioVectorMinScalar(QelFloat32* values, QelFloat32 x, QelUint n) {
  return QelAudioVectorMinScalarTo(values, x, values, n);
}

QelBool QelAudioVectorMinimum(const QelFloat32* a, const QelFloat32* b, QelFloat32* out, QelUint n) {
  for (QelUint i = 0; i < n; ++i) out[i] = std::min(a[i], b[i]);
  return true;
}

QelBool QelAudioVectorMinInto(const QelFloat32* p, QelFloat32* q, QelUint n) {
  for (QelUint i = 0; i < n; ++i) q[i] = p[i] < q[i] ? p[i] : q[i];
  return true;
}

QelBool QelAudioVectorMinOfRows(const QelFloat32* rows, QelUint total, QelFloat32* out, QelUint n) {
  QelAudioVectorFillMax(out, n);
  if (n == 0 || total % n != 0) return false;
  for (QelUint row = 0; row < total; row += n) QelAudioVectorMinInto(rows + row, out, n);
  return true;
}

QelBool QelAudioVectorScaleTo(const QelFloat32* source, QelFloat32 x, QelFloat32* destination, QelUint n) {
  for (QelUint i = 0; i < n; ++i) destination[i] = source[i] * x;
  return true;
}

QelBool QelAudioVectorFillMax(QelFloat32* values, QelUint n) {
  std::fill(values, values + n, FLT_MAX);
  return true;
}

QelBool QelAudioVectorSetBytesWhere(QelUint8* bytes, QelUint8 x, const QelUint8* flags, QelUint n) {
  for (QelUint i = 0; i < n; ++i) bytes[i] = flags[i] ? x : bytes[i];
  return true;
}

QelBool QelAudioVectorCopyWhere(const QelFloat32* source, QelFloat32* destination, const QelUint8* flags, QelUint n) {
  for (QelUint i = 0; i < n; ++i) destination[i] = flags[i] ? source[i] : destination[i];
  return true;
}

QelBool QelAudioVectorSquareInPlace(QelFloat32* values, QelUint n) {
  for (QelUint i = 0; i < n; ++i) values[i] *= values[i];
  return true;
}

QelBool QelAudioVectorSubtract(const QelFloat32* a, const QelFloat32* b, QelFloat32* out, QelUint n) {
  for (QelUint i = 0; i < n; ++i) out[i] = a[i] - b[i];
  return true;
}

QelBool QelAudioVectorScalarSubtract(QelFloat32 x, const QelFloat32* in, QelFloat32* out, QelUint n) {
  for (QelUint i = 0; i < n; ++i) out[i] = x - in[i];
  return true;
}

QelBool QelAudioVectorClearBytes(QelUint8* bytes, QelUint n) { return QelAudioVectorFillBytes(bytes, 0, n); }

QelFloat32 QelAudioFloor(QelFloat32 x) { return std::floor(x); }

QelBool QelAudioVectorScaleWhere(QelFloat32* values, QelFloat32 x, const QelUint8* mask, QelUint n) {
  for (QelUint i = 0; i < n; ++i) values[i] = mask[i] == 1 ? values[i] * x : values[i];
  return true;
}

QelBool QelAudioVectorAddWhere(const QelFloat32* p, QelFloat32* q, const QelUint8* mask, QelUint n) {
  for (QelUint i = 0; i < n; ++i) q[i] = mask[i] == 1 ? q[i] + p[i] : q[i];
  return true;
}

QelBool QelAudioVectorMultiplyWhere(const QelFloat32* p, QelFloat32* q, const QelUint8* mask, QelUint n) {
  for (QelUint i = 0; i < n; ++i) q[i] = mask[i] == 1 ? q[i] * p[i] : q[i];
  return true;
}

QelBool QelAudioVectorDivideWhere(const QelFloat32* a, const QelFloat32* b, QelFloat32* out, const QelUint8* mask,
                                  QelUint n) {
  for (QelUint i = 0; i < n; ++i) {
    if (mask[i] == 1) out[i] = a[i] / b[i];
  }
  return true;
}

QelBool QelAudioVectorMaxScalarWhere(QelFloat32* values, QelFloat32 x, const QelUint8* mask, QelUint n) {
  for (QelUint i = 0; i < n; ++i) values[i] = mask[i] == 1 && x > values[i] ? x : values[i];
  return true;
}

QelBool QelAudioVectorGreaterScaled(const QelFloat32* p, QelFloat32 x, const QelFloat32* q, QelUint8* mask, QelUint n) {
  for (QelUint i = 0; i < n; ++i) mask[i] = p[i] > x * q[i];
  return true;
}

QelBool QelAudioVectorFillBytes(QelUint8* mask, QelUint8 value, QelUint n) {
  std::fill(mask, mask + n, value);
  return true;
}

QelBool QelAudioVectorAdd(const QelFloat32* source, QelFloat32* destination, QelUint n) {
  return QelAudioVectorAddTo(source, destination, n);
}

QelBool QelAudioVectorMaxAbs(const QelFloat32* values, QelFloat32* maximum, QelUint n) {
  QelFloat32 largest = 0.0f;
  for (QelUint i = 0; i < n; ++i) largest = std::max(largest, std::fabs(values[i]));
  *maximum = largest;
  return true;
}

QelBool QelAudioVectorSumOfSquares(const QelFloat32* values, QelFloat32* sum, QelUint n) {
  QelFloat32 total = 0.0f;
  for (QelUint i = 0; i < n; ++i) total += values[i] * values[i];
  *sum = total;
  return true;
}

void QelAudioSpectrumScaleBin(QelFloat32* x, QelUint n, QelUint k, QelFloat32 gain) {
  if (k == 0) {
    x[0] *= gain;
  } else if (k == n / 2) {
    x[n - 1] *= gain;
  } else {
    x[2 * k - 1] *= gain;
    x[2 * k] *= gain;
  }
}

QelUint QelAudioNextPowerOfTwo(QelUint n) {
  if (n > 0x80000000u) return 0;
  QelUint power = 1;
  while (power < n) power <<= 1;
  return power;
}
