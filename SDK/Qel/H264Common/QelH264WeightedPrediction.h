// Explicit weighted prediction of H.264 (8.4.2.3) over 8-bit prediction
// blocks, in place for one list and into a destination for two. The
// standard allows denominators 0 to 7 and weights and offsets of -128 to
// 127; parameters outside those ranges (a damaged or hostile slice header)
// leave the samples as they are rather than shifting by undefined amounts.
#pragma once

#include "Types/QelTypes.h"

constexpr QelUint QEL_H264_MAX_LOG2_WEIGHT_DENOM = 7;

typedef void (*QelH264WeightedPredictionFunction)(QelUint logWD, QelInt weight, QelInt offset, QelUint8* samples,
                                                  QelInt stride, QelUint width, QelUint height);

// Whether a denominator, weight and offset are within the standard's ranges.
QelBool QelH264WeightIsValid(QelUint logWD, QelInt weight, QelInt offset);

// x = Clip1(((x * weight + 2^(logWD - 1)) >> logWD) + offset); no rounding
// and no shift for logWD 0.
void QelWpGetPred_C(QelUint logWD, QelInt weight, QelInt offset, QelUint8* samples, QelInt stride, QelUint width,
                    QelUint height);
// Clip1(((p0 w0 + p1 w1 + 2^logWD) >> (logWD + 1)) + ((o0 + o1 + 1) >> 1)).
void QelWpGetPredBi_(QelUint logWD, QelInt w0, QelInt o0, QelInt w1, QelInt o1, const QelUint8* p0, QelInt stride0,
                     const QelUint8* p1, QelInt stride1, QelUint8* dst, QelInt dstStride, QelUint width,
                     QelUint height);
