#include "H264Common/QelH264Transform.h"

#include <algorithm>

namespace {

constexpr QelInt kH264TransformV4[6][3] = {{10, 16, 13}, {11, 18, 14}, {13, 20, 16},
                                           {14, 23, 18}, {16, 25, 20}, {18, 29, 23}};
constexpr QelInt kH264TransformV8[6][6] = {{20, 18, 32, 19, 25, 24}, {22, 19, 35, 21, 28, 26},
                                           {26, 23, 42, 24, 33, 31}, {28, 25, 45, 26, 35, 33},
                                           {32, 28, 51, 30, 40, 38}, {36, 32, 58, 34, 46, 43}};

constexpr QelInt H264TransformNorm4(QelInt m, QelInt i, QelInt j) {
  if (i % 2 == 0 && j % 2 == 0) return kH264TransformV4[m][0];
  if (i % 2 == 1 && j % 2 == 1) return kH264TransformV4[m][1];
  return kH264TransformV4[m][2];
}

constexpr QelInt H264TransformNorm8(QelInt m, QelInt i, QelInt j) {
  const QelInt* v = kH264TransformV8[m];
  if (i % 4 == 0 && j % 4 == 0) return v[0];
  if (i % 2 == 1 && j % 2 == 1) return v[1];
  if (i % 4 == 2 && j % 4 == 2) return v[2];
  if ((i % 4 == 0 && j % 2 == 1) || (i % 2 == 1 && j % 4 == 0)) return v[3];
  if ((i % 4 == 0 && j % 4 == 2) || (i % 4 == 2 && j % 4 == 0)) return v[4];
  return v[5];
}

constexpr QelH264DequantTableSet H264TransformBuildTables() {
  QelH264DequantTableSet t{};
  for (QelInt qp = 0; qp < 52; ++qp) {
    for (QelInt r = 0; r < 2; ++r)
      for (QelInt j = 0; j < 4; ++j)
        t.table4x4[qp][r][j] = static_cast<QelInt16>(H264TransformNorm4(qp % 6, r, j) << qp / 6);
    for (QelInt r = 0; r < 4; ++r)
      for (QelInt j = 0; j < 8; ++j)
        t.table8x8[qp][r][j] = static_cast<QelInt16>(H264TransformNorm8(qp % 6, r, j) << qp / 6);
  }
  for (QelInt m = 0; m < 6; ++m) {
    for (QelInt k = 0; k < 16; ++k) t.normAdjust4x4[m][k] = H264TransformNorm4(m, k / 4, k % 4);
    for (QelInt k = 0; k < 64; ++k) t.normAdjust8x8[m][k] = H264TransformNorm8(m, k / 8, k % 8);
  }
  return t;
}

// One-dimensional inverse transforms over values `step` apart; the input is
// read completely before anything is written.
inline void H264TransformInverse4(const QelInt (&d)[4], QelInt (&out)[4]) {
  const QelInt e0 = d[0] + d[2], e1 = d[0] - d[2], e2 = (d[1] >> 1) - d[3], e3 = d[1] + (d[3] >> 1);
  out[0] = e0 + e3;
  out[1] = e1 + e2;
  out[2] = e1 - e2;
  out[3] = e0 - e3;
}

inline void H264TransformInverse8(const QelInt (&d)[8], QelInt (&out)[8]) {
  const QelInt e0 = d[0] + d[4];
  const QelInt e1 = -d[3] + d[5] - d[7] - (d[7] >> 1);
  const QelInt e2 = d[0] - d[4];
  const QelInt e3 = d[1] + d[7] - d[3] - (d[3] >> 1);
  const QelInt e4 = (d[2] >> 1) - d[6];
  const QelInt e5 = -d[1] + d[7] + d[5] + (d[5] >> 1);
  const QelInt e6 = d[2] + (d[6] >> 1);
  const QelInt e7 = d[3] + d[5] + d[1] + (d[1] >> 1);
  const QelInt f0 = e0 + e6, f1 = e1 + (e7 >> 2), f2 = e2 + e4, f3 = e3 + (e5 >> 2);
  const QelInt f4 = e2 - e4, f5 = (e3 >> 2) - e5, f6 = e0 - e6, f7 = e7 - (e1 >> 2);
  out[0] = f0 + f7;
  out[1] = f2 + f5;
  out[2] = f4 + f3;
  out[3] = f6 + f1;
  out[4] = f6 - f1;
  out[5] = f4 - f3;
  out[6] = f2 - f5;
  out[7] = f0 - f7;
}

template <QelInt N, void (*Inverse)(const QelInt (&)[N], QelInt (&)[N])>
void H264TransformInverse2D(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride) {
  QelInt d[N], out[N];
  for (QelInt i = 0; i < N; ++i) {
    for (QelInt j = 0; j < N; ++j) d[j] = src[i * srcStride + j];
    Inverse(d, out);
    for (QelInt j = 0; j < N; ++j) dst[i * dstStride + j] = static_cast<QelInt16>(out[j]);
  }
  for (QelInt j = 0; j < N; ++j) {
    for (QelInt i = 0; i < N; ++i) d[i] = dst[i * dstStride + j];
    Inverse(d, out);
    for (QelInt i = 0; i < N; ++i) dst[i * dstStride + j] = static_cast<QelInt16>((out[i] + 32) >> 6);
  }
}

QelInt16 H264TransformSaturate(QelInt64 value) {
  return static_cast<QelInt16>(std::clamp<QelInt64>(value, -32768, 32767));
}

template <QelInt N>
void H264TransformDequantScaled(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride,
                                const QelInt* weights, QelInt qp, const QelInt (&norm)[6][N * N], QelInt shift) {
  const QelInt64 rounding = QelInt64{1} << (shift - 1);
  for (QelInt i = 0; i < N; ++i)
    for (QelInt j = 0; j < N; ++j) {
      const QelInt64 scaled = QelInt64{src[i * srcStride + j]} * weights[i * N + j] * norm[qp % 6][i * N + j];
      // A left shift of a negative value is a multiplication here.
      dst[i * dstStride + j] = H264TransformSaturate((scaled * (QelInt64{1} << (qp / 6)) + rounding) >> shift);
    }
}

}  // namespace

constinit const QelH264DequantTableSet QelH264DequantTables = H264TransformBuildTables();

void QelDequant4x4_C(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride, QelInt qp) {
  const auto& table = QelH264DequantTables.table4x4[qp];
  for (QelInt i = 0; i < 4; ++i)
    for (QelInt j = 0; j < 4; ++j)
      dst[i * dstStride + j] = static_cast<QelInt16>(src[i * srcStride + j] * table[i & 1][j]);
}

void QelDequant8x8_C(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride, QelInt qp) {
  const auto& table = QelH264DequantTables.table8x8[qp];
  for (QelInt i = 0; i < 8; ++i)
    for (QelInt j = 0; j < 8; ++j)
      dst[i * dstStride + j] = static_cast<QelInt16>((src[i * srcStride + j] * table[i & 3][j] + 2) >> 2);
}

void QelInvTrans4x4_C(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride) {
  H264TransformInverse2D<4, H264TransformInverse4>(src, srcStride, dst, dstStride);
}

void QelInvTrans8x8_C(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride) {
  H264TransformInverse2D<8, H264TransformInverse8>(src, srcStride, dst, dstStride);
}

void QelDequantInvTrans4x4_C(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride, QelInt qp) {
  QelInt16 scaled[16];
  QelDequant4x4_C(src, srcStride, scaled, 4, qp);
  QelInvTrans4x4_C(scaled, 4, dst, dstStride);
}

void QelDequantInvTrans4x4NoDcDequant_C(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride,
                                        QelInt qp, QelInt16 dc) {
  QelDequant4x4_C(src, srcStride, dst, dstStride, qp);
  dst[0] = dc;
  QelInvTrans4x4_C(dst, dstStride, dst, dstStride);
}

void QelDequantS4x4_(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride, const QelInt* weights,
                     QelInt qp) {
  H264TransformDequantScaled<4>(src, srcStride, dst, dstStride, weights, qp, QelH264DequantTables.normAdjust4x4, 4);
}

void QelDequantS8x8_(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride, const QelInt* weights,
                     QelInt qp) {
  H264TransformDequantScaled<8>(src, srcStride, dst, dstStride, weights, qp, QelH264DequantTables.normAdjust8x8, 6);
}
