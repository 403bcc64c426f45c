// Element-wise operations on spectra of the noise tracker, the adaptive
// filters and the suppressors, each answering true when all n elements were
// processed. The "Where" forms apply only where the mask byte is 1.
#pragma once

#include "Types/QelTypes.h"

QelBool QelAudioVectorAddScalarTo(const QelFloat32* source, QelFloat32 x, QelFloat32* destination, QelUint n);
QelBool QelAudioVectorAddScalar(QelFloat32* values, QelFloat32 x, QelUint n);
QelBool QelAudioVectorAddScalarUint64(QelUint64* values, QelUint64 x, QelUint n);
QelBool QelAudioVectorAddTo(const QelFloat32* source, QelFloat32* destination, QelUint n);
QelBool QelAudioVectorAndBytes(QelUint8* data, const QelUint8* flags, QelUint n);
QelBool QelAudioVectorFloat32ToUint64(const QelFloat32* in, QelUint64* out, QelUint n);
QelBool QelAudioVectorUint64ToFloat32(const QelUint64* in, QelFloat32* out, QelUint n);
// out = x / in
QelBool QelAudioVectorScalarDivide(QelFloat32 x, const QelFloat32* in, QelFloat32* out, QelUint n);
// q = p / q
QelBool QelAudioVectorReverseDivide(const QelFloat32* p, QelFloat32* q, QelUint n);
QelBool QelAudioVectorReciprocal(const QelFloat32* in, QelFloat32* out, QelUint n);
QelBool QelAudioVectorReciprocalInPlace(QelFloat32* values, QelUint n);
// flags = (q > p)
QelBool QelAudioVectorGreater(const QelFloat32* q, const QelFloat32* p, QelUint8* flags, QelUint n);
// v = x where x > v
QelBool QelAudioVectorMaxScalar(QelFloat32* values, QelFloat32 x, QelUint n);
// Summed in order in single precision.
QelBool QelAudioVectorMean(const QelFloat32* values, QelFloat32* out, QelUint n);
QelBool QelAudioVectorMinScalarTo(const QelFloat32* source, QelFloat32 x, QelFloat32* destination, QelUint n);
QelBool QelAudioVectorMinScalar(QelFloat32* values, QelFloat32 x, QelUint n);
QelBool QelAudioVectorMinimum(const QelFloat32* a, const QelFloat32* b, QelFloat32* out, QelUint n);
// q = p where p < q
QelBool QelAudioVectorMinInto(const QelFloat32* p, QelFloat32* q, QelUint n);
// Column-wise minimum of the total / n rows; false (out set to the largest
// float) unless n divides total.
QelBool QelAudioVectorMinOfRows(const QelFloat32* rows, QelUint total, QelFloat32* out, QelUint n);
QelBool QelAudioVectorScaleTo(const QelFloat32* source, QelFloat32 x, QelFloat32* destination, QelUint n);
QelBool QelAudioVectorFillMax(QelFloat32* values, QelUint n);
QelBool QelAudioVectorSetBytesWhere(QelUint8* bytes, QelUint8 x, const QelUint8* flags, QelUint n);
QelBool QelAudioVectorCopyWhere(const QelFloat32* source, QelFloat32* destination, const QelUint8* flags, QelUint n);
QelBool QelAudioVectorSquareInPlace(QelFloat32* values, QelUint n);
QelBool QelAudioVectorSubtract(const QelFloat32* a, const QelFloat32* b, QelFloat32* out, QelUint n);
// out = x - in
QelBool QelAudioVectorScalarSubtract(QelFloat32 x, const QelFloat32* in, QelFloat32* out, QelUint n);
QelBool QelAudioVectorClearBytes(QelUint8* bytes, QelUint n);
QelFloat32 QelAudioFloor(QelFloat32 x);

// Masked forms.
QelBool QelAudioVectorScaleWhere(QelFloat32* values, QelFloat32 x, const QelUint8* mask, QelUint n);
// q += p
QelBool QelAudioVectorAddWhere(const QelFloat32* p, QelFloat32* q, const QelUint8* mask, QelUint n);
// q = p x q
QelBool QelAudioVectorMultiplyWhere(const QelFloat32* p, QelFloat32* q, const QelUint8* mask, QelUint n);
QelBool QelAudioVectorDivideWhere(const QelFloat32* a, const QelFloat32* b, QelFloat32* out, const QelUint8* mask,
                                  QelUint n);
QelBool QelAudioVectorMaxScalarWhere(QelFloat32* values, QelFloat32 x, const QelUint8* mask, QelUint n);
// mask = p > x q
QelBool QelAudioVectorGreaterScaled(const QelFloat32* p, QelFloat32 x, const QelFloat32* q, QelUint8* mask, QelUint n);
QelBool QelAudioVectorFillBytes(QelUint8* mask, QelUint8 value, QelUint n);

// The capture pipeline's per-hop helpers. dst[i] += src[i].
QelBool QelAudioVectorAdd(const QelFloat32* source, QelFloat32* destination, QelUint n);
QelBool QelAudioVectorMaxAbs(const QelFloat32* values, QelFloat32* maximum, QelUint n);
// Accumulated in element order.
QelBool QelAudioVectorSumOfSquares(const QelFloat32* values, QelFloat32* sum, QelUint n);
// Scales bin k of a spectrum of n points packed as the real FFT packs it (DC
// and Nyquist one value each, the other bins two).
void QelAudioSpectrumScaleBin(QelFloat32* spectrum, QelUint n, QelUint k, QelFloat32 gain);
// The smallest power of two not below n (1 for 0); 0 when it does not fit.
QelUint QelAudioNextPowerOfTwo(QelUint n);
