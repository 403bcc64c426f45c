#include "Video/QelVideoBlockDistortion.h"

#include "Video/Private/QelVideoBlockWalk.h"

#include <cstdlib>

namespace {

using qel::video::Row;

QelUint Sad(const QelUint8* src, QelInt srcStride, const QelUint8* ref, QelInt refStride, QelUint width,
            QelUint height) {
  QelUint sum = 0;
  for (QelUint r = 0; r < height; ++r) {
    const QelUint8* s = Row(src, srcStride, r);
    const QelUint8* f = Row(ref, refStride, r);
    for (QelUint c = 0; c < width; ++c) sum += static_cast<QelUint>(std::abs(s[c] - f[c]));
  }
  return sum;
}

QelUint Batched(const QelUint8* src, const QelUint8* candidates, QelUint* out, QelUint count) {
  for (QelUint i = 0; i < count; ++i) out[i] = Sad(src, 0, candidates + 16 * i, 0, 16, 1);
  return 0;
}

// Two's-complement accumulation into a wrapping 32-bit sum.
QelUint Square(QelInt d) { return static_cast<QelUint>(d) * static_cast<QelUint>(d); }

// The n-point Hadamard transform of n values spaced `step` apart, in place,
// by butterflies of sums and differences (the rows' order does not matter:
// only absolute values are summed).
void Hadamard(QelInt* v, QelUint n, QelUint step) {
  for (QelUint half = 1; half < n; half *= 2) {
    for (QelUint i = 0; i < n; i += 2 * half) {
      for (QelUint j = i; j < i + half; ++j) {
        const QelInt x = v[j * step], y = v[(j + half) * step];
        v[j * step] = x + y;
        v[(j + half) * step] = x - y;
      }
    }
  }
}

template <QelUint N>
QelUint HadamardSum(const QelUint8* a, QelInt aStride, const QelUint8* b, QelInt bStride) {
  QelInt d[N * N];
  for (QelUint r = 0; r < N; ++r)
    for (QelUint c = 0; c < N; ++c) d[r * N + c] = Row(a, aStride, r)[c] - Row(b, bStride, r)[c];
  for (QelUint r = 0; r < N; ++r) Hadamard(d + r * N, N, 1);
  for (QelUint c = 0; c < N; ++c) Hadamard(d + c, N, N);
  QelUint sum = 0;
  for (QelInt t : d) sum += static_cast<QelUint>(std::abs(t));
  return sum;
}

}  // namespace

#define QEL_VIDEO_DEFINE_DISTORTION_(W, H)                                                                    \
  QelUint QelSad##W##x##H##_C(const QelUint8* src, QelInt srcStride, const QelUint8* ref, QelInt refStride) { \
    return Sad(src, srcStride, ref, refStride, W, H);                                                         \
  }                                                                                                           \
  QelUint QelSsd##W##x##H##_C(const QelUint8* a, QelInt aStride, const QelUint8* b, QelInt bStride) {         \
    return QelSsdWxH_(a, aStride, b, bStride, W, H);                                                          \
  }
QEL_VIDEO_BLOCK_SIZES(QEL_VIDEO_DEFINE_DISTORTION_)

QelUint QelSadWxH_(const QelUint8* src, QelInt srcStride, const QelUint8* ref, QelInt refStride, QelUint width,
                   QelUint height) {
  return Sad(src, srcStride, ref, refStride, width, height);
}

QelUint QelSad16x1_(const QelUint8* src, QelInt, const QelUint8* ref, QelInt) { return Sad(src, 0, ref, 0, 16, 1); }

QelUint QelSad4x4Fast_C(const QelUint8* src, const QelUint8* candidates, QelUint* out) {
  return Batched(src, candidates, out, 9);
}

QelUint QelSad16x1_x16_C(const QelUint8* src, const QelUint8* candidates, QelUint* out) {
  return Batched(src, candidates, out, 16);
}

QelUint QelSadWxHUint8WithUint8Int16_(const QelUint8* src, QelInt srcStride, const QelUint8* pred, QelInt predStride,
                                      const QelInt16* residual, QelInt residualStride, QelUint width, QelUint height) {
  QelUint sum = 0;
  for (QelUint r = 0; r < height; ++r) {
    const QelUint8* s = Row(src, srcStride, r);
    const QelUint8* p = Row(pred, predStride, r);
    const QelInt16* e = Row(residual, residualStride, r);
    for (QelUint c = 0; c < width; ++c) sum += static_cast<QelUint>(std::abs(p[c] + e[c] - s[c]));
  }
  return sum;
}

QelUint QelSad16x16Uint8WithUint8Int16_C(const QelUint8* src, QelInt srcStride, const QelUint8* pred, QelInt predStride,
                                         const QelInt16* residual, QelInt residualStride) {
  return QelSadWxHUint8WithUint8Int16_(src, srcStride, pred, predStride, residual, residualStride, 16, 16);
}

QelUint QelDualSadWxHUint8WithUint8AndUint8Int16_(const QelUint8* src, QelInt srcStride, const QelUint8* pred,
                                                  QelInt predStride, const QelInt16* residual, QelInt residualStride,
                                                  QelUint width, QelUint height) {
  const QelUint plain = Sad(src, srcStride, pred, predStride, width, height);
  const QelUint withResidual =
      QelSadWxHUint8WithUint8Int16_(src, srcStride, pred, predStride, residual, residualStride, width, height);
  return (plain & 0xFFFF) | (withResidual << 16);
}

QelUint QelDualSad16x16Uint8WithUint8AndUint8Int16_(const QelUint8* src, QelInt srcStride, const QelUint8* pred,
                                                    QelInt predStride, const QelInt16* residual,
                                                    QelInt residualStride) {
  return QelDualSadWxHUint8WithUint8AndUint8Int16_(src, srcStride, pred, predStride, residual, residualStride, 16, 16);
}

QelUint QelSsdWxH_(const QelUint8* a, QelInt aStride, const QelUint8* b, QelInt bStride, QelUint width,
                   QelUint height) {
  QelUint sum = 0;
  for (QelUint r = 0; r < height; ++r)
    for (QelUint c = 0; c < width; ++c) sum += Square(Row(a, aStride, r)[c] - Row(b, bStride, r)[c]);
  return sum;
}

QelUint QelSsdWxHInt16_C(const QelInt16* a, QelInt aStride, const QelInt16* b, QelInt bStride, QelUint width,
                         QelUint height) {
  QelUint sum = 0;
  for (QelUint r = 0; r < height; ++r) {
    for (QelUint c = 0; c < width; ++c) {
      const QelInt d = Row(a, aStride, r)[c] - Row(b, bStride, r)[c];
      sum += Square(d < -4096 ? -4096 : (d > 4095 ? 4095 : d));
    }
  }
  return sum;
}

QelUint QelHad4x4_C(const QelUint8* a, QelInt aStride, const QelUint8* b, QelInt bStride) {
  return (HadamardSum<4>(a, aStride, b, bStride) + 1) >> 1;
}

QelUint QelHad8x8_C(const QelUint8* a, QelInt aStride, const QelUint8* b, QelInt bStride) {
  return (HadamardSum<8>(a, aStride, b, bStride) + 2) >> 2;
}
