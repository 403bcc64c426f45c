// Block distortion kernels of the encoder's searches and mode decisions: sums
// of absolute differences at every block size, batched SADs of one packed
// 16-byte block against many packed candidates, the SAD against a prediction
// plus a 16-bit residual, sums of squared differences and Hadamard SADs.
// Results are exact unsigned 32-bit sums except where a comment says
// otherwise. Block conventions and the `_C` / `_` naming are those of
// Video/QelVideoBlockCopy.h. Packed blocks (batched SADs) are 16 consecutive
// bytes each, candidates following one another without a gap; they start at
// 16-byte-aligned addresses, as the vector variants require.
#pragma once

#include "Video/QelVideoBlockCopy.h"

typedef QelUint (*QelVideoDistanceFunction)(const QelUint8* src, QelInt srcStride, const QelUint8* ref,
                                            QelInt refStride);
typedef QelUint (*QelVideoBatchedSadFunction)(const QelUint8* src, const QelUint8* candidates, QelUint* out);
typedef QelUint (*QelVideoSadWithResidualFunction)(const QelUint8* src, QelInt srcStride, const QelUint8* pred,
                                                   QelInt predStride, const QelInt16* residual, QelInt residualStride);
typedef QelUint (*QelVideoSsdInt16Function)(const QelInt16* a, QelInt aStride, const QelInt16* b, QelInt bStride,
                                            QelUint width, QelUint height);

#define QEL_VIDEO_DECLARE_DISTORTION_(W, H)                                                                  \
  QelUint QelSad##W##x##H##_C(const QelUint8* src, QelInt srcStride, const QelUint8* ref, QelInt refStride); \
  QelUint QelSsd##W##x##H##_C(const QelUint8* a, QelInt aStride, const QelUint8* b, QelInt bStride);
QEL_VIDEO_BLOCK_SIZES(QEL_VIDEO_DECLARE_DISTORTION_)

QelUint QelSadWxH_(const QelUint8* src, QelInt srcStride, const QelUint8* ref, QelInt refStride, QelUint width,
                   QelUint height);
// One row of 16 bytes; the strides are not read.
QelUint QelSad16x1_(const QelUint8* src, QelInt srcStride, const QelUint8* ref, QelInt refStride);
// out[i] = SAD of src against candidate i, for 9 (4x4 Fast) or 16 candidates;
// the result is always 0.
QelUint QelSad4x4Fast_C(const QelUint8* src, const QelUint8* candidates, QelUint* out);
QelUint QelSad16x1_x16_C(const QelUint8* src, const QelUint8* candidates, QelUint* out);

// Sum of |pred + residual - src|, the sum taken without clamping.
QelUint QelSad16x16Uint8WithUint8Int16_C(const QelUint8* src, QelInt srcStride, const QelUint8* pred, QelInt predStride,
                                         const QelInt16* residual, QelInt residualStride);
QelUint QelSadWxHUint8WithUint8Int16_(const QelUint8* src, QelInt srcStride, const QelUint8* pred, QelInt predStride,
                                      const QelInt16* residual, QelInt residualStride, QelUint width, QelUint height);
// Low 16 bits: sum of |pred - src|; high 16 bits: sum of |pred + residual -
// src|; each wraps at 65536.
QelUint QelDualSad16x16Uint8WithUint8AndUint8Int16_(const QelUint8* src, QelInt srcStride, const QelUint8* pred,
                                                    QelInt predStride, const QelInt16* residual, QelInt residualStride);
QelUint QelDualSadWxHUint8WithUint8AndUint8Int16_(const QelUint8* src, QelInt srcStride, const QelUint8* pred,
                                                  QelInt predStride, const QelInt16* residual, QelInt residualStride,
                                                  QelUint width, QelUint height);

QelUint QelSsdWxH_(const QelUint8* a, QelInt aStride, const QelUint8* b, QelInt bStride, QelUint width, QelUint height);
// Each difference clamped to -4096..4095 before squaring; the sum wraps at 2^32.
QelUint QelSsdWxHInt16_C(const QelInt16* a, QelInt aStride, const QelInt16* b, QelInt bStride, QelUint width,
                         QelUint height);

// Sum of the absolute Hadamard coefficients of a - b, (S + 1) >> 1 for 4x4
// and (S + 2) >> 2 for 8x8.
QelUint QelHad4x4_C(const QelUint8* a, QelInt aStride, const QelUint8* b, QelInt bStride);
QelUint QelHad8x8_C(const QelUint8* a, QelInt aStride, const QelUint8* b, QelInt bStride);
