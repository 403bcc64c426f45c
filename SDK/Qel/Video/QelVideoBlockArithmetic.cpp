#include "Video/QelVideoBlockArithmetic.h"

#include "Video/Private/QelVideoBlockWalk.h"
#include "Video/QelVideoBlockCopy.h"

#include <algorithm>

namespace {

using qel::video::Row;

QelUint8 ClampByte(QelInt value) { return static_cast<QelUint8>(std::clamp(value, 0, 255)); }
QelInt16 Wrap16(QelInt value) { return static_cast<QelInt16>(static_cast<QelUint16>(value)); }

void Add(const QelUint8* pred, QelInt predStride, const QelInt16* residual, QelInt residualStride, QelUint8* dst,
         QelInt dstStride, QelUint width, QelUint height) {
  for (QelUint r = 0; r < height; ++r) {
    const QelUint8* p = Row(pred, predStride, r);
    const QelInt16* e = Row(residual, residualStride, r);
    QelUint8* d = Row(dst, dstStride, r);
    for (QelUint c = 0; c < width; ++c) d[c] = ClampByte(p[c] + e[c]);
  }
}

template <bool Clip>
void AddInt16(const QelInt16* a, QelInt aStride, const QelInt16* b, QelInt bStride, QelInt16* dst, QelInt dstStride,
              QelUint size) {
  for (QelUint r = 0; r < size; ++r) {
    const QelInt16* x = Row(a, aStride, r);
    const QelInt16* y = Row(b, bStride, r);
    QelInt16* d = Row(dst, dstStride, r);
    for (QelUint c = 0; c < size; ++c) {
      const QelInt sum = x[c] + y[c];
      d[c] = Clip ? static_cast<QelInt16>(std::clamp(sum, -255, 255)) : Wrap16(sum);
    }
  }
}

// src - pred - pred2 with pred2 optional; every difference kernel is this one.
void Diff(const QelUint8* src, QelInt srcStride, const QelUint8* pred, QelInt predStride, const QelInt16* pred2,
          QelInt pred2Stride, QelInt16* dst, QelInt dstStride, QelUint width, QelUint height) {
  for (QelUint r = 0; r < height; ++r) {
    const QelUint8* s = Row(src, srcStride, r);
    const QelUint8* p = Row(pred, predStride, r);
    QelInt16* d = Row(dst, dstStride, r);
    for (QelUint c = 0; c < width; ++c) {
      const QelInt second = pred2 == nullptr ? 0 : Row(pred2, pred2Stride, r)[c];
      d[c] = Wrap16(s[c] - p[c] - second);
    }
  }
}

// A 2N x 2N difference of packed predictions into four N x N quadrant blocks;
// sums, when wanted, receive each quadrant's 16-bit sum.
template <QelUint N>
void DiffQuadrants(const QelUint8* src, QelInt srcStride, const QelUint8* pred, const QelInt16* pred2, QelInt16* dst,
                   QelInt16* sums) {
  constexpr QelUint kSide = 2 * N;
  for (QelUint q = 0; q < 4; ++q) {
    const QelUint top = (q / 2) * N;
    const QelUint left = (q % 2) * N;
    QelInt16* block = dst + q * N * N;
    Diff(Row(src, srcStride, top) + left, srcStride, pred + top * kSide + left, kSide,
         pred2 == nullptr ? nullptr : pred2 + top * kSide + left, kSide, block, N, N, N);
    if (sums == nullptr) continue;
    QelInt sum = 0;
    for (QelUint i = 0; i < N * N; ++i) sum += block[i];
    sums[q] = Wrap16(sum);
  }
}

QelUint8 Average(QelUint8 a, QelUint8 b) { return static_cast<QelUint8>((a + b + 1) >> 1); }

}  // namespace

#define QEL_VIDEO_DEFINE_ADD_(N)                                                                                     \
  void QelAdd##N##x##N##_C(const QelUint8* pred, QelInt predStride, const QelInt16* residual, QelInt residualStride, \
                           QelUint8* dst, QelInt dstStride) {                                                        \
    Add(pred, predStride, residual, residualStride, dst, dstStride, N, N);                                           \
  }                                                                                                                  \
  void QelAdd##N##x##N##Int16_C(const QelInt16* a, QelInt aStride, const QelInt16* b, QelInt bStride, QelInt16* dst, \
                                QelInt dstStride) {                                                                  \
    AddInt16<false>(a, aStride, b, bStride, dst, dstStride, N);                                                      \
  }
QEL_VIDEO_DEFINE_ADD_(4)
QEL_VIDEO_DEFINE_ADD_(8)
QEL_VIDEO_DEFINE_ADD_(16)
QEL_VIDEO_DEFINE_ADD_(32)
QEL_VIDEO_DEFINE_ADD_(64)

void QelAddWxH_(const QelUint8* pred, QelInt predStride, const QelInt16* residual, QelInt residualStride, QelUint8* dst,
                QelInt dstStride, QelUint width, QelUint height) {
  Add(pred, predStride, residual, residualStride, dst, dstStride, width, height);
}

void QelAdd4x4Int16Clip_C(const QelInt16* a, QelInt aStride, const QelInt16* b, QelInt bStride, QelInt16* dst,
                          QelInt dstStride) {
  AddInt16<true>(a, aStride, b, bStride, dst, dstStride, 4);
}

void QelAdd8x8Int16Clip_C(const QelInt16* a, QelInt aStride, const QelInt16* b, QelInt bStride, QelInt16* dst,
                          QelInt dstStride) {
  AddInt16<true>(a, aStride, b, bStride, dst, dstStride, 8);
}

void QelAdd16x16Int16Clip_C(const QelInt16* a, QelInt aStride, const QelInt16* b, QelInt bStride, QelInt16* dst,
                            QelInt dstStride) {
  AddInt16<true>(a, aStride, b, bStride, dst, dstStride, 16);
}

void QelAdd2x2Int16_(const QelInt16* a, const QelInt16* b, QelInt16* dst) {
  for (int i = 0; i < 4; ++i) dst[i] = Wrap16(a[i] + b[i]);
}

void QelAdd2x2Int32_(const QelInt* a, const QelInt* b, QelInt* dst) {
  // Wraps as the 16-bit form does, without signed overflow.
  for (int i = 0; i < 4; ++i) dst[i] = static_cast<QelInt>(static_cast<QelUint>(a[i]) + static_cast<QelUint>(b[i]));
}

QelInt16 QelSum4x4Int16_(const QelInt16* block, QelInt stride) {
  QelInt sum = 0;
  for (QelUint r = 0; r < 4; ++r)
    for (QelUint c = 0; c < 4; ++c) sum += Row(block, stride, r)[c];
  return Wrap16(sum);
}

void QelDiff4x4_C(const QelUint8* src, QelInt srcStride, const QelUint8* pred, QelInt predStride, QelInt16* dst,
                  QelInt dstStride) {
  Diff(src, srcStride, pred, predStride, nullptr, 0, dst, dstStride, 4, 4);
}

void QelDiff8x8_C(const QelUint8* src, QelInt srcStride, const QelUint8* pred, QelInt predStride, QelInt16* dst,
                  QelInt dstStride) {
  Diff(src, srcStride, pred, predStride, nullptr, 0, dst, dstStride, 8, 8);
}

void QelDiff16x16_C(const QelUint8* src, QelInt srcStride, const QelUint8* pred, QelInt predStride, QelInt16* dst,
                    QelInt dstStride) {
  Diff(src, srcStride, pred, predStride, nullptr, 0, dst, dstStride, 16, 16);
}

void QelDiff32x32_C(const QelUint8* src, QelInt srcStride, const QelUint8* pred, QelInt predStride, QelInt16* dst,
                    QelInt dstStride) {
  Diff(src, srcStride, pred, predStride, nullptr, 0, dst, dstStride, 32, 32);
}

void QelDiffWxH_(const QelUint8* src, QelInt srcStride, const QelUint8* pred, QelInt predStride, QelInt16* dst,
                 QelInt dstStride, QelUint width, QelUint height) {
  Diff(src, srcStride, pred, predStride, nullptr, 0, dst, dstStride, width, height);
}

void QelDiff4x4Int16_(const QelInt16* a, QelInt aStride, const QelInt16* b, QelInt bStride, QelInt16* dst,
                      QelInt dstStride) {
  for (QelUint r = 0; r < 4; ++r)
    for (QelUint c = 0; c < 4; ++c) Row(dst, dstStride, r)[c] = Wrap16(Row(a, aStride, r)[c] - Row(b, bStride, r)[c]);
}

void QelDiff4x4Uint8WithUint8Int16_C(const QelUint8* src, QelInt srcStride, const QelUint8* pred, QelInt predStride,
                                     const QelInt16* pred2, QelInt pred2Stride, QelInt16* dst, QelInt dstStride) {
  Diff(src, srcStride, pred, predStride, pred2, pred2Stride, dst, dstStride, 4, 4);
}

void QelDiff8x8Uint8WithUint8Int16_(const QelUint8* src, QelInt srcStride, const QelUint8* pred, QelInt predStride,
                                    const QelInt16* pred2, QelInt pred2Stride, QelInt16* dst, QelInt dstStride) {
  Diff(src, srcStride, pred, predStride, pred2, pred2Stride, dst, dstStride, 8, 8);
}

void QelDiff16x16Uint8WithUint8Int16_(const QelUint8* src, QelInt srcStride, const QelUint8* pred, QelInt predStride,
                                      const QelInt16* pred2, QelInt pred2Stride, QelInt16* dst, QelInt dstStride) {
  Diff(src, srcStride, pred, predStride, pred2, pred2Stride, dst, dstStride, 16, 16);
}

void QelDiff8x8PitchDst4_C(const QelUint8* src, QelInt srcStride, const QelUint8* pred, QelInt16* dst, QelInt16* sums) {
  DiffQuadrants<4>(src, srcStride, pred, nullptr, dst, sums);
}

void QelDiff16x16PitchDst8_C(const QelUint8* src, QelInt srcStride, const QelUint8* pred, QelInt16* dst) {
  DiffQuadrants<8>(src, srcStride, pred, nullptr, dst, nullptr);
}

void QelDiff8x8Uint8WithUint8Int16PitchDst4_C(const QelUint8* src, QelInt srcStride, const QelUint8* pred,
                                              const QelInt16* pred2, QelInt16* dst, QelInt16* sums) {
  DiffQuadrants<4>(src, srcStride, pred, pred2, dst, sums);
}

void QelDiff16x16Uint8WithUint8Int16PitchDst8_C(const QelUint8* src, QelInt srcStride, const QelUint8* pred,
                                                const QelInt16* pred2, QelInt16* dst) {
  DiffQuadrants<8>(src, srcStride, pred, pred2, dst, nullptr);
}

void QelAverage_C(const QelUint8* a, const QelUint8* b, QelInt stride, QelUint8* dst, QelInt dstStride, QelUint width,
                  QelUint height) {
  for (QelUint r = 0; r < height; ++r)
    for (QelUint c = 0; c < width; ++c) Row(dst, dstStride, r)[c] = Average(Row(a, stride, r)[c], Row(b, stride, r)[c]);
}

QelUint QelAverageThenSad_C(const QelUint8* a, QelInt aStride, const QelUint8* b, QelInt bStride, const QelUint8* src,
                            QelInt srcStride, QelUint width, QelUint height) {
  QelUint sum = 0;
  for (QelUint r = 0; r < height; ++r) {
    for (QelUint c = 0; c < width; ++c) {
      const QelInt average = Average(Row(a, aStride, r)[c], Row(b, bStride, r)[c]);
      const QelInt d = average - Row(src, srcStride, r)[c];
      sum += static_cast<QelUint>(d < 0 ? -d : d);
    }
  }
  return sum;
}

void QelAdjustDynamicRange16x16_C(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride, QelUint min,
                                  QelUint max, QelUint offset, QelUint scale) {
  const QelUint low = min & 0xFF, high = max & 0xFF, shift = offset & 0xFF, slope = scale & 0xFF;
  if (slope == 0) {
    QelCopy16x16_C(src, srcStride, dst, dstStride);
    return;
  }
  for (QelUint r = 0; r < 16; ++r) {
    for (QelUint c = 0; c < 16; ++c) {
      QelUint t = shift + ((Row(src, srcStride, r)[c] * slope) >> 7);
      t = std::min(t, high);
      Row(dst, dstStride, r)[c] = static_cast<QelUint8>(std::max(t, low));
    }
  }
}

void QelReverseAdjustDynamicRange_C(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride,
                                    QelUint width, QelUint height, QelUint min, QelUint max, QelUint offset,
                                    QelUint scale) {
  const QelInt low = min & 0xFF, high = max & 0xFF, shift = offset & 0xFF, slope = scale & 0xFF;
  if (slope == 0) {
    QelCopyWxH_(src, srcStride, dst, dstStride, width, height);
    return;
  }
  for (QelUint r = 0; r < height; ++r) {
    for (QelUint c = 0; c < width; ++c) {
      const QelInt u = std::max(Row(src, srcStride, r)[c] - shift, 0);
      QelInt t = std::max(u * 128 / slope, low);
      Row(dst, dstStride, r)[c] = static_cast<QelUint8>(std::min(t, high));
    }
  }
}

void QelLevelShiftStore8x8Int16_(QelUint8* dst, const QelInt16* src) {
  for (int i = 0; i < 64; ++i) dst[i] = ClampByte(src[i] + 128);
}
