// Element-wise block arithmetic of the codecs' reconstruction and residual
// paths: residual adds with clamping, 16-bit adds (wrapping, or clipped to
// -255..255), differences into 16 bits (plain, into packed transform blocks,
// and with a second 16-bit prediction), rounded averages, and the linear
// dynamic-range mapping with its inverse. Block conventions and the `_C` /
// `_` naming are those of Video/QelVideoBlockCopy.h.
//
// Packed destinations: PitchDst4 writes an 8x8 difference as four 4x4 blocks
// of 16 consecutive values (top-left, top-right, bottom-left, bottom-right),
// PitchDst8 a 16x16 difference as four 8x8 blocks of 64; their predictions
// are contiguous blocks with a row pitch of their width.
//
// Dynamic range: min, max, offset and scale count their low 8 bits; scale is
// a slope in 1/128 units and 0 means a plain copy.
#pragma once

#include "Types/QelTypes.h"

typedef void (*QelVideoAddFunction)(const QelUint8* pred, QelInt predStride, const QelInt16* residual,
                                    QelInt residualStride, QelUint8* dst, QelInt dstStride);
typedef void (*QelVideoAddInt16Function)(const QelInt16* a, QelInt aStride, const QelInt16* b, QelInt bStride,
                                         QelInt16* dst, QelInt dstStride);
typedef void (*QelVideoDiffFunction)(const QelUint8* src, QelInt srcStride, const QelUint8* pred, QelInt predStride,
                                     QelInt16* dst, QelInt dstStride);
typedef void (*QelVideoDiffWithInt16Function)(const QelUint8* src, QelInt srcStride, const QelUint8* pred,
                                              QelInt predStride, const QelInt16* pred2, QelInt pred2Stride,
                                              QelInt16* dst, QelInt dstStride);
typedef void (*QelVideoDiffPitchDst4Function)(const QelUint8* src, QelInt srcStride, const QelUint8* pred,
                                              QelInt16* dst, QelInt16* sums);
typedef void (*QelVideoDiffPitchDst8Function)(const QelUint8* src, QelInt srcStride, const QelUint8* pred,
                                              QelInt16* dst);
typedef void (*QelVideoDiffWithInt16PitchDst4Function)(const QelUint8* src, QelInt srcStride, const QelUint8* pred,
                                                       const QelInt16* pred2, QelInt16* dst, QelInt16* sums);
typedef void (*QelVideoDiffWithInt16PitchDst8Function)(const QelUint8* src, QelInt srcStride, const QelUint8* pred,
                                                       const QelInt16* pred2, QelInt16* dst);
typedef void (*QelVideoAverageFunction)(const QelUint8* a, const QelUint8* b, QelInt stride, QelUint8* dst,
                                        QelInt dstStride, QelUint width, QelUint height);
typedef QelUint (*QelVideoAverageThenSadFunction)(const QelUint8* a, QelInt aStride, const QelUint8* b, QelInt bStride,
                                                  const QelUint8* src, QelInt srcStride, QelUint width, QelUint height);
typedef void (*QelVideoAdjustDynamicRangeFunction)(const QelUint8* src, QelInt srcStride, QelUint8* dst,
                                                   QelInt dstStride, QelUint min, QelUint max, QelUint offset,
                                                   QelUint scale);
typedef void (*QelVideoReverseAdjustDynamicRangeFunction)(const QelUint8* src, QelInt srcStride, QelUint8* dst,
                                                          QelInt dstStride, QelUint width, QelUint height, QelUint min,
                                                          QelUint max, QelUint offset, QelUint scale);

// dst = clamp(pred + residual, 0, 255); dst may be pred itself.
#define QEL_VIDEO_DECLARE_ADD_(N)                                                                                    \
  void QelAdd##N##x##N##_C(const QelUint8* pred, QelInt predStride, const QelInt16* residual, QelInt residualStride, \
                           QelUint8* dst, QelInt dstStride);                                                         \
  void QelAdd##N##x##N##Int16_C(const QelInt16* a, QelInt aStride, const QelInt16* b, QelInt bStride, QelInt16* dst, \
                                QelInt dstStride);
QEL_VIDEO_DECLARE_ADD_(4)
QEL_VIDEO_DECLARE_ADD_(8)
QEL_VIDEO_DECLARE_ADD_(16)
QEL_VIDEO_DECLARE_ADD_(32)
QEL_VIDEO_DECLARE_ADD_(64)
void QelAddWxH_(const QelUint8* pred, QelInt predStride, const QelInt16* residual, QelInt residualStride, QelUint8* dst,
                QelInt dstStride, QelUint width, QelUint height);
// dst = clamp(a + b, -255, 255).
void QelAdd4x4Int16Clip_C(const QelInt16* a, QelInt aStride, const QelInt16* b, QelInt bStride, QelInt16* dst,
                          QelInt dstStride);
void QelAdd8x8Int16Clip_C(const QelInt16* a, QelInt aStride, const QelInt16* b, QelInt bStride, QelInt16* dst,
                          QelInt dstStride);
void QelAdd16x16Int16Clip_C(const QelInt16* a, QelInt aStride, const QelInt16* b, QelInt bStride, QelInt16* dst,
                            QelInt dstStride);
// Four consecutive values each.
void QelAdd2x2Int16_(const QelInt16* a, const QelInt16* b, QelInt16* dst);
void QelAdd2x2Int32_(const QelInt* a, const QelInt* b, QelInt* dst);
// The sum of a 4x4 block, wrapped to 16 bits.
QelInt16 QelSum4x4Int16_(const QelInt16* block, QelInt stride);

// dst = src - pred.
void QelDiff4x4_C(const QelUint8* src, QelInt srcStride, const QelUint8* pred, QelInt predStride, QelInt16* dst,
                  QelInt dstStride);
void QelDiff8x8_C(const QelUint8* src, QelInt srcStride, const QelUint8* pred, QelInt predStride, QelInt16* dst,
                  QelInt dstStride);
void QelDiff16x16_C(const QelUint8* src, QelInt srcStride, const QelUint8* pred, QelInt predStride, QelInt16* dst,
                    QelInt dstStride);
void QelDiff32x32_C(const QelUint8* src, QelInt srcStride, const QelUint8* pred, QelInt predStride, QelInt16* dst,
                    QelInt dstStride);
void QelDiffWxH_(const QelUint8* src, QelInt srcStride, const QelUint8* pred, QelInt predStride, QelInt16* dst,
                 QelInt dstStride, QelUint width, QelUint height);
void QelDiff4x4Int16_(const QelInt16* a, QelInt aStride, const QelInt16* b, QelInt bStride, QelInt16* dst,
                      QelInt dstStride);
// dst = src - pred - pred2, wrapping in 16 bits.
void QelDiff4x4Uint8WithUint8Int16_C(const QelUint8* src, QelInt srcStride, const QelUint8* pred, QelInt predStride,
                                     const QelInt16* pred2, QelInt pred2Stride, QelInt16* dst, QelInt dstStride);
void QelDiff8x8Uint8WithUint8Int16_(const QelUint8* src, QelInt srcStride, const QelUint8* pred, QelInt predStride,
                                    const QelInt16* pred2, QelInt pred2Stride, QelInt16* dst, QelInt dstStride);
void QelDiff16x16Uint8WithUint8Int16_(const QelUint8* src, QelInt srcStride, const QelUint8* pred, QelInt predStride,
                                      const QelInt16* pred2, QelInt pred2Stride, QelInt16* dst, QelInt dstStride);
// sums: the 16-bit sum of each 4x4 block's differences, in quadrant order.
void QelDiff8x8PitchDst4_C(const QelUint8* src, QelInt srcStride, const QelUint8* pred, QelInt16* dst, QelInt16* sums);
void QelDiff16x16PitchDst8_C(const QelUint8* src, QelInt srcStride, const QelUint8* pred, QelInt16* dst);
void QelDiff8x8Uint8WithUint8Int16PitchDst4_C(const QelUint8* src, QelInt srcStride, const QelUint8* pred,
                                              const QelInt16* pred2, QelInt16* dst, QelInt16* sums);
void QelDiff16x16Uint8WithUint8Int16PitchDst8_C(const QelUint8* src, QelInt srcStride, const QelUint8* pred,
                                                const QelInt16* pred2, QelInt16* dst);

// dst = (a + b + 1) >> 1, a and b sharing one stride.
void QelAverage_C(const QelUint8* a, const QelUint8* b, QelInt stride, QelUint8* dst, QelInt dstStride, QelUint width,
                  QelUint height);
// The SAD of that average against src, without writing it.
QelUint QelAverageThenSad_C(const QelUint8* a, QelInt aStride, const QelUint8* b, QelInt bStride, const QelUint8* src,
                            QelInt srcStride, QelUint width, QelUint height);

// offset + v * scale / 128, bounded above by max first, then below by min.
void QelAdjustDynamicRange16x16_C(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride, QelUint min,
                                  QelUint max, QelUint offset, QelUint scale);
// (max(v - offset, 0) * 128) / scale, bounded below by min first, then above by max.
void QelReverseAdjustDynamicRange_C(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride,
                                    QelUint width, QelUint height, QelUint min, QelUint max, QelUint offset,
                                    QelUint scale);

// dst[i] = clamp(src[i] + 128, 0, 255) for 64 consecutive values.
void QelLevelShiftStore8x8Int16_(QelUint8* dst, const QelInt16* src);
