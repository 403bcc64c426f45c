// Plain loops: the compiler vectorises them, checking for overlapping arrays
// at run time and falling back to single elements when they overlap.
#include "Audio/QelAudioVector.h"

#include <algorithm>
#include <cstring>

QelBool QelAudioDotProductFl32(const QelFloat32* a, const QelFloat32* b, QelFloat32* sum, QelUint count) {
  // Four partial sums: independent additions the processor overlaps.
  QelFloat32 partial[4] = {0, 0, 0, 0};
  QelUint i = 0;
  for (; i + 4 <= count; i += 4) {
    for (QelUint k = 0; k < 4; ++k) partial[k] += a[i + k] * b[i + k];
  }
  QelFloat32 total = (partial[0] + partial[1]) + (partial[2] + partial[3]);
  for (; i < count; ++i) total += a[i] * b[i];
  *sum = total;
  return true;
}

QelBool QelAudioDotProductIn16(const QelInt16* a, const QelInt16* b, QelInt64* sum, QelUint count) {
  QelInt64 total = 0;
  for (QelUint i = 0; i < count; ++i) total += static_cast<QelInt>(a[i]) * b[i];
  *sum = total;
  return true;
}

QelBool QelAudioMultiplyFl32(const QelFloat32* a, const QelFloat32* b, QelFloat32* out, QelUint count) {
  for (QelUint i = 0; i < count; ++i) out[i] = a[i] * b[i];
  return true;
}

QelBool QelAudioMultiplyInPlaceFl32(const QelFloat32* a, QelFloat32* data, QelUint count) {
  return QelAudioMultiplyFl32(a, data, data, count);
}

QelBool QelAudioDivideFl32(const QelFloat32* a, const QelFloat32* b, QelFloat32* out, QelUint count) {
  for (QelUint i = 0; i < count; ++i) out[i] = a[i] / b[i];
  return true;
}

QelBool QelAudioSquareFl32(const QelFloat32* in, QelFloat32* out, QelUint count) {
  return QelAudioMultiplyFl32(in, in, out, count);
}

QelBool QelAudioSumFl32(const QelFloat32* in, QelFloat32* sum, QelUint count) {
  QelFloat32 total = 0;
  for (QelUint i = 0; i < count; ++i) total += in[i];
  *sum = total;
  return true;
}

QelBool QelAudioGetMaximumFl32(const QelFloat32* in, QelFloat32* maximum, QelUint count) {
  if (count == 0) return false;
  *maximum = *std::max_element(in, in + count);
  return true;
}

QelBool QelAudioGetMinimumFl32(const QelFloat32* in, QelFloat32* minimum, QelUint count) {
  if (count == 0) return false;
  *minimum = *std::min_element(in, in + count);
  return true;
}

QelBool QelAudioShiftLeftFl32(QelFloat32* data, QelUint shift, QelUint length) {
  if (length == 0) return true;
  shift = std::min(shift, length);
  std::memmove(data, data + shift, static_cast<QelSizeT>(length - shift) * sizeof *data);
  std::fill(data + (length - shift), data + length, 0.0f);
  return true;
}

QelBool QelAudioReverseIn16(QelInt16* data, QelUint count) {
  std::reverse(data, data + count);
  return true;
}

QelBool QelAudioFillInt32(QelInt* data, QelInt value, QelUint count) {
  std::fill(data, data + count, value);
  return true;
}

QelBool QelAudioFillIn16(QelInt16* data, QelInt16 value, QelUint count) {
  std::fill(data, data + count, value);
  return true;
}

QelBool QelAudioZeroFl32(QelFloat32* data, QelUint count) {
  std::fill(data, data + count, 0.0f);
  return true;
}

QelBool QelAudioZeroIn16(QelInt16* data, QelUint count) { return QelAudioFillIn16(data, 0, count); }

QelBool QelAudioCopyFl32(const QelFloat32* source, QelFloat32* destination, QelUint count) {
  return QelAudioCopyBytes(source, destination, static_cast<QelSizeT>(count) * sizeof *source);
}

QelBool QelAudioCopyIn16(const QelInt16* source, QelInt16* destination, QelUint count) {
  return QelAudioCopyBytes(source, destination, static_cast<QelSizeT>(count) * sizeof *source);
}

QelBool QelAudioCopyBytes(const void* source, void* destination, QelSizeT count) {
  if (count != 0) std::memmove(destination, source, count);
  return true;
}

QelBool QelAudioCircularInsert(QelFloat32* ring, QelUint* position, QelUint length, const QelFloat32* values,
                               QelUint count) {
  if (length == 0) return false;
  QelUint at = *position % length;
  for (QelUint i = 0; i < count; ++i) {
    ring[at] = values[i];
    if (++at == length) at = 0;
  }
  *position = at;
  return true;
}
