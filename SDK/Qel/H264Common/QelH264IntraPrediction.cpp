#include "H264Common/QelH264IntraPrediction.h"

#include "H264Common/QelH264CodecCommonOptimizedFunctions.h"
#include "H264Common/QelH264Macroblock.h"
#include "VideoCodec/QelCodecResult.h"

#include <cstring>

namespace {

constexpr QelInt kH264IntraUnsupported = static_cast<QelInt>(QEL_H264_RESULT_UnsupportedPredictionType);

// The reference samples of an N x N block: top[-1] is the corner, top[0 ..
// 2N - 1] the row above, left[0 .. N - 1] the column to the left.
template <QelInt N>
struct H264IntraEdges {
  QelUint8 topStorage[2 * N + 1];
  QelUint8 left[N];
  const QelUint8* Top() const { return topStorage + 1; }
  QelUint8* Top() { return topStorage + 1; }
  // p[x, y] with y = -1 the row above (x from -1) and x = -1 the column.
  QelInt P(QelInt x, QelInt y) const { return y < 0 ? Top()[x] : left[y]; }
};

// Reads only what a mode needs, so that a mode chosen where, say, no row
// lies above never touches memory there; the rest reads 128.
struct H264IntraNeeds {
  bool top, left, corner, upperRight;
};

template <QelInt N>
H264IntraEdges<N> H264IntraReadEdges(const QelUint8* source, QelInt stride, H264IntraNeeds needs) {
  H264IntraEdges<N> e;
  std::memset(e.topStorage, 128, sizeof e.topStorage);
  std::memset(e.left, 128, sizeof e.left);
  if (needs.corner) e.Top()[-1] = source[-stride - 1];
  if (needs.top) {
    std::memcpy(e.Top(), source - stride, N);
    if (needs.upperRight)
      std::memcpy(e.Top() + N, source - stride + N, N);
    else
      std::memset(e.Top() + N, e.Top()[N - 1], N);
  }
  if (needs.left)
    for (QelInt y = 0; y < N; ++y) e.left[y] = source[y * stride - 1];
  return e;
}

inline QelUint8 H264IntraTap3(QelInt a, QelInt b, QelInt c) { return static_cast<QelUint8>((a + 2 * b + c + 2) >> 2); }
inline QelUint8 H264IntraTap2(QelInt a, QelInt b) { return static_cast<QelUint8>((a + b + 1) >> 1); }

// The seven directional modes (3 to 8) of 8.3.1.2.4-9 and 8.3.2.2.5-10,
// which have the same shape for 4x4 and 8x8 blocks.
template <QelInt N>
QelUint8 H264IntraDirectional(const H264IntraEdges<N>& e, QelUint mode, QelInt x, QelInt y) {
  auto p = [&](QelInt px, QelInt py) { return e.P(px, py); };
  switch (mode) {
    case 3:  // diagonal down-left
      if (x == N - 1 && y == N - 1) return static_cast<QelUint8>((p(2 * N - 2, -1) + 3 * p(2 * N - 1, -1) + 2) >> 2);
      return H264IntraTap3(p(x + y, -1), p(x + y + 1, -1), p(x + y + 2, -1));
    case 4:  // diagonal down-right
      if (x > y) return H264IntraTap3(p(x - y - 2, -1), p(x - y - 1, -1), p(x - y, -1));
      if (x < y) return H264IntraTap3(p(-1, y - x - 2), p(-1, y - x - 1), p(-1, y - x));
      return H264IntraTap3(p(0, -1), p(-1, -1), p(-1, 0));
    case 5: {  // vertical-right
      const QelInt z = 2 * x - y, i = x - (y >> 1);
      if (z >= 0 && z % 2 == 0) return H264IntraTap2(p(i - 1, -1), p(i, -1));
      if (z > 0) return H264IntraTap3(p(i - 2, -1), p(i - 1, -1), p(i, -1));
      if (z == -1) return H264IntraTap3(p(-1, 0), p(-1, -1), p(0, -1));
      return H264IntraTap3(p(-1, y - 2 * x - 1), p(-1, y - 2 * x - 2), p(-1, y - 2 * x - 3));
    }
    case 6: {  // horizontal-down
      const QelInt z = 2 * y - x, i = y - (x >> 1);
      if (z >= 0 && z % 2 == 0) return H264IntraTap2(p(-1, i - 1), p(-1, i));
      if (z > 0) return H264IntraTap3(p(-1, i - 2), p(-1, i - 1), p(-1, i));
      if (z == -1) return H264IntraTap3(p(-1, 0), p(-1, -1), p(0, -1));
      return H264IntraTap3(p(x - 2 * y - 1, -1), p(x - 2 * y - 2, -1), p(x - 2 * y - 3, -1));
    }
    case 7: {  // vertical-left
      const QelInt i = x + (y >> 1);
      if (y % 2 == 0) return H264IntraTap2(p(i, -1), p(i + 1, -1));
      return H264IntraTap3(p(i, -1), p(i + 1, -1), p(i + 2, -1));
    }
    default: {  // 8, horizontal-up
      const QelInt z = x + 2 * y, i = y + (x >> 1);
      if (z < 2 * N - 3 && z % 2 == 0) return H264IntraTap2(p(-1, i), p(-1, i + 1));
      if (z < 2 * N - 3) return H264IntraTap3(p(-1, i), p(-1, i + 1), p(-1, i + 2));
      if (z == 2 * N - 3) return static_cast<QelUint8>((p(-1, N - 2) + 3 * p(-1, N - 1) + 2) >> 2);
      return static_cast<QelUint8>(p(-1, N - 1));
    }
  }
}

// Vertical, horizontal and the directional modes of an N x N block.
template <QelInt N>
void H264IntraFill(const H264IntraEdges<N>& e, QelUint mode, QelUint8* dest, QelInt destStride) {
  for (QelInt y = 0; y < N; ++y)
    for (QelInt x = 0; x < N; ++x) {
      QelUint8 value;
      if (mode == 0)
        value = e.Top()[x];
      else if (mode == 1)
        value = e.left[y];
      else
        value = H264IntraDirectional<N>(e, mode, x, y);
      dest[y * destStride + x] = value;
    }
}

QelInt H264IntraSum(const QelUint8* samples, QelInt count, QelInt step) {
  QelInt sum = 0;
  for (QelInt i = 0; i < count; ++i) sum += samples[i * step];
  return sum;
}

// DC of n upper and n left samples (n = 2^log2n) as the mode word allows.
QelUint8 H264IntraDc(const QelUint8* source, QelInt stride, QelInt n, QelInt log2n, QelUint modeWord) {
  const bool up = modeWord & QEL_H264_INTRA_UpperAvailable, left = modeWord & QEL_H264_INTRA_LeftAvailable;
  const QelInt top = up ? H264IntraSum(source - stride, n, 1) : 0;
  const QelInt side = left ? H264IntraSum(source - 1, n, stride) : 0;
  if (up && left) return static_cast<QelUint8>((top + side + n) >> (log2n + 1));
  if (up) return static_cast<QelUint8>((top + n / 2) >> log2n);
  if (left) return static_cast<QelUint8>((side + n / 2) >> log2n);
  return 128;
}

void H264IntraFillDc(QelUint8* dest, QelInt n, QelUint8 value) { std::memset(dest, value, static_cast<size_t>(n * n)); }

QelInt H264Intra16x16Vertical(const QelUint8* source, QelInt stride, QelUint8* dest, QelUint) {
  for (QelInt y = 0; y < 16; ++y) std::memcpy(dest + 16 * y, source - stride, 16);
  return 0;
}

QelInt H264Intra16x16Horizontal(const QelUint8* source, QelInt stride, QelUint8* dest, QelUint) {
  for (QelInt y = 0; y < 16; ++y) std::memset(dest + 16 * y, source[y * stride - 1], 16);
  return 0;
}

QelInt H264Intra16x16Dc(const QelUint8* source, QelInt stride, QelUint8* dest, QelUint modeWord) {
  if ((modeWord & 0x0F) != 2) return kH264IntraUnsupported;
  H264IntraFillDc(dest, 16, H264IntraDc(source, stride, 16, 4, modeWord));
  return 0;
}

QelInt H264Intra16x16Plane(const QelUint8* source, QelInt stride, QelUint8* dest, QelUint) {
  QelH264CodecCommonOptimizedFunctions.QelIntraLuma16x16Compensate_Mode3PLANE_(source, stride, dest, 16);
  return 0;
}

template <QelUint Mode>
QelInt H264Intra4x4(const QelUint8* source, QelInt stride, QelUint8* dest, QelUint modeWord) {
  if ((modeWord & 0x0F) != Mode) return kH264IntraUnsupported;
  if constexpr (Mode == 2) {
    H264IntraFillDc(dest, 4, H264IntraDc(source, stride, 4, 2, modeWord));
  } else {
    // Only diagonal down-left and vertical-left reach the upper-right
    // samples, and only they go without the left column.
    constexpr bool upward = Mode == 3 || Mode == 7, sideways = Mode == 1 || Mode == 8;
    const H264IntraNeeds needs{!sideways, Mode != 0 && !upward, Mode >= 4 && Mode <= 6,
                               upward && (modeWord & QEL_H264_INTRA_UpperRightAvailable) != 0};
    H264IntraFill<4>(H264IntraReadEdges<4>(source, stride, needs), Mode, dest, 4);
  }
  return 0;
}

QelInt H264IntraChromaDc(const QelUint8* source, QelInt stride, QelUint8* dest, QelUint modeWord) {
  if ((modeWord & 0x03) != 0) return kH264IntraUnsupported;
  const bool up = modeWord & QEL_H264_INTRA_UpperAvailable, left = modeWord & QEL_H264_INTRA_LeftAvailable;
  for (QelInt quarter = 0; quarter < 4; ++quarter) {
    const QelInt xO = 4 * (quarter % 2), yO = 4 * (quarter / 2);
    const QelInt top = up ? H264IntraSum(source - stride + xO, 4, 1) : 0;
    const QelInt side = left ? H264IntraSum(source + yO * stride - 1, 4, stride) : 0;
    // The upper-right quarter prefers its upper samples, the lower-left
    // its left ones; the other two use both sides when they can.
    const bool preferUp = xO > 0 && yO == 0, preferLeft = xO == 0 && yO > 0;
    QelInt value = 128;
    if (up && left && !preferUp && !preferLeft)
      value = (top + side + 4) >> 3;
    else if (up && (preferUp || !left))
      value = (top + 2) >> 2;
    else if (left)
      value = (side + 2) >> 2;
    for (QelInt y = 0; y < 4; ++y) std::memset(dest + (yO + y) * 8 + xO, value, 4);
  }
  return 0;
}

QelInt H264IntraChromaHorizontal(const QelUint8* source, QelInt stride, QelUint8* dest, QelUint) {
  for (QelInt y = 0; y < 8; ++y) std::memset(dest + 8 * y, source[y * stride - 1], 8);
  return 0;
}

QelInt H264IntraChromaVertical(const QelUint8* source, QelInt stride, QelUint8* dest, QelUint) {
  for (QelInt y = 0; y < 8; ++y) std::memcpy(dest + 8 * y, source - stride, 8);
  return 0;
}

QelInt H264IntraChromaPlane(const QelUint8* source, QelInt stride, QelUint8* dest, QelUint) {
  QelH264CodecCommonOptimizedFunctions.QelIntraChroma8x8Compensate_Mode3PLANE_(source, stride, dest, 8);
  return 0;
}

// 8.3.2.2.1: the reference samples of an 8x8 block, low-pass filtered.
// Samples the flags do not name are not read.
H264IntraEdges<8> H264IntraFilteredEdges8x8(const QelUint8* source, QelInt stride, QelUint flags) {
  const bool up = flags & QEL_H264NEIGHBOUR_B, left = flags & QEL_H264NEIGHBOUR_A;
  const bool corner = flags & QEL_H264NEIGHBOUR_D, upRight = flags & QEL_H264NEIGHBOUR_C;
  const H264IntraEdges<8> raw = H264IntraReadEdges<8>(source, stride, {up, left, corner, upRight});
  H264IntraEdges<8> out = raw;
  const QelUint8* t = raw.Top();
  if (up) {
    out.Top()[0] = corner ? H264IntraTap3(t[-1], t[0], t[1]) : static_cast<QelUint8>((3 * t[0] + t[1] + 2) >> 2);
    for (QelInt x = 1; x < 15; ++x) out.Top()[x] = H264IntraTap3(t[x - 1], t[x], t[x + 1]);
    out.Top()[15] = static_cast<QelUint8>((t[14] + 3 * t[15] + 2) >> 2);
  }
  if (corner) {
    if (up && left)
      out.Top()[-1] = H264IntraTap3(t[0], t[-1], raw.left[0]);
    else if (up)
      out.Top()[-1] = static_cast<QelUint8>((3 * t[-1] + t[0] + 2) >> 2);
    else if (left)
      out.Top()[-1] = static_cast<QelUint8>((3 * t[-1] + raw.left[0] + 2) >> 2);
  }
  if (left) {
    const QelUint8* l = raw.left;
    out.left[0] = corner ? H264IntraTap3(t[-1], l[0], l[1]) : static_cast<QelUint8>((3 * l[0] + l[1] + 2) >> 2);
    for (QelInt y = 1; y < 7; ++y) out.left[y] = H264IntraTap3(l[y - 1], l[y], l[y + 1]);
    out.left[7] = static_cast<QelUint8>((l[6] + 3 * l[7] + 2) >> 2);
  }
  return out;
}

}  // namespace

const QelH264IntraPredictor QelH264IntraPredictors[17] = {
    H264Intra16x16Vertical,  H264Intra16x16Horizontal, H264Intra16x16Dc, H264Intra16x16Plane, H264Intra4x4<0>,
    H264Intra4x4<1>,         H264Intra4x4<2>,          H264Intra4x4<3>,  H264Intra4x4<4>,     H264Intra4x4<5>,
    H264Intra4x4<6>,         H264Intra4x4<7>,          H264Intra4x4<8>,  H264IntraChromaDc,   H264IntraChromaHorizontal,
    H264IntraChromaVertical, H264IntraChromaPlane,
};

QelInt QelH264IntraPredict16x16(const QelUint8* source, QelInt stride, QelUint8* dest, QelUint modeWord) {
  const QelUint mode = modeWord & 0x0F;
  if (mode > 3) return kH264IntraUnsupported;
  return QelH264IntraPredictors[mode](source, stride, dest, modeWord);
}

QelInt QelH264IntraPredict4x4(const QelUint8* source, QelInt stride, QelUint8* dest, QelUint modeWord) {
  const QelUint mode = modeWord & 0x0F;
  if (mode > 8) return kH264IntraUnsupported;
  return QelH264IntraPredictors[4 + mode](source, stride, dest, modeWord);
}

QelInt QelH264IntraPredictChroma(const QelUint8* source, QelInt stride, QelUint8* dest, QelUint modeWord) {
  return QelH264IntraPredictors[13 + (modeWord & 0x03)](source, stride, dest, modeWord & ~0x0Cu);
}

QelInt QelH264IntraPredict8x8(const QelUint8* source, QelInt stride, QelUint8* dest, QelInt destStride,
                              QelUint neighbourFlags, QelUint mode) {
  if (mode > 8) return kH264IntraUnsupported;
  const H264IntraEdges<8> e = H264IntraFilteredEdges8x8(source, stride, neighbourFlags);
  if (mode != 2) {
    H264IntraFill<8>(e, mode, dest, destStride);
    return 0;
  }
  const bool up = neighbourFlags & QEL_H264NEIGHBOUR_B, left = neighbourFlags & QEL_H264NEIGHBOUR_A;
  const QelInt top = H264IntraSum(e.Top(), 8, 1), side = H264IntraSum(e.left, 8, 1);
  QelInt value = 128;
  if (up && left)
    value = (top + side + 8) >> 4;
  else if (up)
    value = (top + 4) >> 3;
  else if (left)
    value = (side + 4) >> 3;
  for (QelInt y = 0; y < 8; ++y) std::memset(dest + y * destStride, value, 8);
  return 0;
}

QelUint QelH264IntraAvailabilityFromNeighbours(QelUint neighbourFlags) {
  QelUint bits = 0;
  if (neighbourFlags & QEL_H264NEIGHBOUR_A) bits |= QEL_H264_INTRA_LeftAvailable;
  if (neighbourFlags & QEL_H264NEIGHBOUR_B) bits |= QEL_H264_INTRA_UpperAvailable;
  if (neighbourFlags & QEL_H264NEIGHBOUR_C) bits |= QEL_H264_INTRA_UpperRightAvailable;
  return bits;
}

QelUint8 QelH264IntraFilterCorner(const QelUint8* corner, QelInt stride) {
  return H264IntraTap3(corner[1], corner[0], corner[stride]);
}
