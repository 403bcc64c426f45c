// Motion-compensated prediction samples of one block (H.264 8.4.2.2): luma
// at quarter-sample positions with the 6-tap filter, chroma at
// eighth-sample positions, bilinear. source addresses the full sample of the
// block's top-left prediction sample (the integer part of the vector
// applied); dx and dy are the fractions (luma 0..3, chroma 0..7). The luma
// kernel reads columns -2 .. width + 2 and rows -2 .. height + 2 around the
// block, the chroma kernel columns 0 .. width and rows 0 .. height: the
// caller's picture margins must hold them. Nothing outside the width x
// height destination block is written. The kernels keep no state.
#pragma once

#include "Types/QelTypes.h"

typedef void (*QelH264InterpolateFunction)(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride,
                                           QelUint dx, QelUint dy, QelUint width, QelUint height);

// Any width and height; a full-sample position (0, 0) is copied, although
// callers copy such blocks themselves.
void QelInterpolateLuma_C(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride, QelUint dx,
                          QelUint dy, QelUint width, QelUint height);
void QelInterpolateChroma_C(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride, QelUint dx,
                            QelUint dy, QelUint width, QelUint height);
// The plain luma interpolation into a 16x16 scratch block, then the sum of
// absolute differences against the given block; blocks above 16x16 answer
// the largest value, as no match.
QelUint QelInterpolateLumaWithSad_(const QelUint8* src, QelInt srcStride, const QelUint8* block, QelInt blockStride,
                                   QelUint dx, QelUint dy, QelUint width, QelUint height);
