// Element-wise kernels over sample arrays, run in every audio period by the
// analysis blocks and the resampler. Each answers true when every element was
// processed.
#pragma once

#include "Types/QelTypes.h"

QelBool QelAudioDotProductFl32(const QelFloat32* a, const QelFloat32* b, QelFloat32* sum, QelUint count);
QelBool QelAudioDotProductIn16(const QelInt16* a, const QelInt16* b, QelInt64* sum, QelUint count);
// out[i] = a[i] x b[i]
QelBool QelAudioMultiplyFl32(const QelFloat32* a, const QelFloat32* b, QelFloat32* out, QelUint count);
// data[i] = a[i] x data[i]
QelBool QelAudioMultiplyInPlaceFl32(const QelFloat32* a, QelFloat32* data, QelUint count);
// out[i] = a[i] / b[i]
QelBool QelAudioDivideFl32(const QelFloat32* a, const QelFloat32* b, QelFloat32* out, QelUint count);
QelBool QelAudioSquareFl32(const QelFloat32* in, QelFloat32* out, QelUint count);
QelBool QelAudioSumFl32(const QelFloat32* in, QelFloat32* sum, QelUint count);
// False, the output untouched, for count 0.
QelBool QelAudioGetMaximumFl32(const QelFloat32* in, QelFloat32* maximum, QelUint count);
QelBool QelAudioGetMinimumFl32(const QelFloat32* in, QelFloat32* minimum, QelUint count);
// Moves elements shift ... length - 1 to the front and zeroes the last
// `shift`; a shift of length or more zeroes everything.
QelBool QelAudioShiftLeftFl32(QelFloat32* data, QelUint shift, QelUint length);
QelBool QelAudioReverseIn16(QelInt16* data, QelUint count);
QelBool QelAudioFillInt32(QelInt* data, QelInt value, QelUint count);
QelBool QelAudioFillIn16(QelInt16* data, QelInt16 value, QelUint count);
QelBool QelAudioZeroFl32(QelFloat32* data, QelUint count);
QelBool QelAudioZeroIn16(QelInt16* data, QelUint count);
QelBool QelAudioCopyFl32(const QelFloat32* source, QelFloat32* destination, QelUint count);
QelBool QelAudioCopyIn16(const QelInt16* source, QelInt16* destination, QelUint count);
QelBool QelAudioCopyBytes(const void* source, void* destination, QelSizeT count);
// Stores each value at *position of a ring of `length` elements and advances
// the position modulo the length. False for a ring of length 0.
QelBool QelAudioCircularInsert(QelFloat32* ring, QelUint* position, QelUint length, const QelFloat32* values,
                               QelUint count);
