// Scaling (dequantisation) of quantised levels and the 4x4 and 8x8 inverse
// integer transforms of H.264, shared by the decoder's reconstruction, the
// encoder's reconstruction and SVC residual prediction. Blocks are signed
// 16-bit arrays in raster order with strides in elements; source and
// destination may be the same block (in-place use). QP is 0 to 51.
//
// The flat-matrix kernels (called through the codec-common kernel table)
// compute in 16 bits where the standard's values fit and wrap outside them;
// every variant gives the plain variant's results for every input. The
// scaling-matrix forms compute wide and saturate to 16 bits, so that levels
// no conforming stream carries cannot overflow.
#pragma once

#include "Types/QelTypes.h"

typedef void (*QelH264DequantFunction)(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride,
                                       QelInt qp);
typedef void (*QelH264InvTransFunction)(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride);
typedef void (*QelH264DequantInvTransNoDcFunction)(const QelInt16* src, QelInt srcStride, QelInt16* dst,
                                                   QelInt dstStride, QelInt qp, QelInt16 dc);

struct QelH264DequantTableSet {
  // Per QP: the even-row pattern (A, C, A, C) and the odd-row pattern
  // (C, B, C, B) of normAdjust4x4, shifted left by QP / 6.
  QelInt16 table4x4[52][2][4];
  // Per QP: pattern r (rows r and r + 4) of normAdjust8x8, shifted left by
  // QP / 6.
  QelInt16 table8x8[52][4][8];
  // normAdjust of each position for qP mod 6, in raster order.
  QelInt normAdjust4x4[6][16];
  QelInt normAdjust8x8[6][64];
};

extern const QelH264DequantTableSet QelH264DequantTables;

// level x table value, in 16 bits.
void QelDequant4x4_C(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride, QelInt qp);
// (level x table value + 2) >> 2, in 32 bits, stored as 16.
void QelDequant8x8_C(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride, QelInt qp);
// Rows, stored as 16-bit values, then columns with (r + 32) >> 6.
void QelInvTrans4x4_C(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride);
void QelInvTrans8x8_C(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride);
void QelDequantInvTrans4x4_C(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride, QelInt qp);
// The destination's DC is replaced by dc (scaled through the DC path) before
// the transform; the source's DC level is not read.
void QelDequantInvTrans4x4NoDcDequant_C(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride,
                                        QelInt qp, QelInt16 dc);

// Scaling with a weight matrix (weights: 16 or 64 values in raster order,
// all 16 for the flat matrix): ((c x weight x normAdjust) << (qP / 6) + 8)
// >> 4 for 4x4 and (... + 32) >> 6 for 8x8, in 64 bits, saturated to 16.
void QelDequantS4x4_(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride, const QelInt* weights,
                     QelInt qp);
void QelDequantS8x8_(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride, const QelInt* weights,
                     QelInt qp);
