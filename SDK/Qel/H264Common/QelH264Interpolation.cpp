#include "H264Common/QelH264Interpolation.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The plain luma variant works on tiles of at most this size, so that its
// intermediate sums fit a fixed stack array whatever block it is given.
constexpr QelInt kH264InterpolationTile = 16;
constexpr QelInt kH264InterpolationSpan = kH264InterpolationTile + 5;

inline QelInt H264InterpolationTaps(QelInt e, QelInt f, QelInt g, QelInt h, QelInt i, QelInt j) {
  return e - 5 * f + 20 * g + 20 * h - 5 * i + j;
}

// The raw 6-tap sum around the half position after p[0] in steps of step.
template <typename T>
inline QelInt H264InterpolationSum(const T* p, QelInt step) {
  return H264InterpolationTaps(p[-2 * step], p[-step], p[0], p[step], p[2 * step], p[3 * step]);
}

inline QelInt H264InterpolationClip(QelInt value) { return std::clamp(value, 0, 255); }
inline QelInt H264InterpolationHalf(QelInt raw) { return H264InterpolationClip((raw + 16) >> 5); }
inline QelInt H264InterpolationCentre(QelInt raw6) { return H264InterpolationClip((raw6 + 512) >> 10); }
inline QelUint8 H264InterpolationAverage(QelInt a, QelInt b) { return static_cast<QelUint8>((a + b + 1) >> 1); }

void H264InterpolationLumaTile(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride, QelInt dx,
                               QelInt dy, QelInt width, QelInt height) {
  auto at = [&](QelInt x, QelInt y) { return src + y * srcStride + x; };
  auto out = [&](QelInt x, QelInt y) -> QelUint8& { return dst[y * dstStride + x]; };
  if (dx == 0 && dy == 0) {
    for (QelInt y = 0; y < height; ++y) std::memcpy(&out(0, y), at(0, y), static_cast<size_t>(width));
  } else if (dy == 0) {  // a, b, c
    for (QelInt y = 0; y < height; ++y)
      for (QelInt x = 0; x < width; ++x) {
        const QelInt b = H264InterpolationHalf(H264InterpolationSum(at(x, y), 1));
        out(x, y) = dx % 2 != 0 ? H264InterpolationAverage(b, *at(x + (dx >> 1), y)) : static_cast<QelUint8>(b);
      }
  } else if (dx == 0) {  // d, h, n
    for (QelInt y = 0; y < height; ++y)
      for (QelInt x = 0; x < width; ++x) {
        const QelInt h = H264InterpolationHalf(H264InterpolationSum(at(x, y), srcStride));
        out(x, y) = dy % 2 != 0 ? H264InterpolationAverage(h, *at(x, y + (dy >> 1))) : static_cast<QelUint8>(h);
      }
  } else if (dy == 2) {  // i, j, k: raw vertical sums of columns -2 .. width + 2
    QelInt raw[kH264InterpolationSpan];
    for (QelInt y = 0; y < height; ++y) {
      for (QelInt c = 0; c < width + 5; ++c) raw[c] = H264InterpolationSum(at(c - 2, y), srcStride);
      for (QelInt x = 0; x < width; ++x) {
        const QelInt j = H264InterpolationCentre(H264InterpolationSum(raw + x + 2, 1));
        out(x, y) = dx % 2 != 0 ? H264InterpolationAverage(j, H264InterpolationHalf(raw[x + 2 + (dx >> 1)]))
                                : static_cast<QelUint8>(j);
      }
    }
  } else if (dx == 2) {  // f, q: raw horizontal sums of rows -2 .. height + 2
    QelInt raw[kH264InterpolationSpan][kH264InterpolationTile];
    for (QelInt r = 0; r < height + 5; ++r)
      for (QelInt x = 0; x < width; ++x) raw[r][x] = H264InterpolationSum(at(x, r - 2), 1);
    for (QelInt y = 0; y < height; ++y)
      for (QelInt x = 0; x < width; ++x) {
        const QelInt j = H264InterpolationCentre(H264InterpolationTaps(raw[y][x], raw[y + 1][x], raw[y + 2][x],
                                                                       raw[y + 3][x], raw[y + 4][x], raw[y + 5][x]));
        out(x, y) = H264InterpolationAverage(j, H264InterpolationHalf(raw[y + 2 + (dy >> 1)][x]));
      }
  } else {  // e, g, p, r
    for (QelInt y = 0; y < height; ++y)
      for (QelInt x = 0; x < width; ++x) {
        const QelInt b = H264InterpolationHalf(H264InterpolationSum(at(x, y + (dy >> 1)), 1));
        const QelInt v = H264InterpolationHalf(H264InterpolationSum(at(x + (dx >> 1), y), srcStride));
        out(x, y) = H264InterpolationAverage(b, v);
      }
  }
}

}  // namespace

void QelInterpolateLuma_C(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride, QelUint dx,
                          QelUint dy, QelUint width, QelUint height) {
  for (QelUint y = 0; y < height; y += kH264InterpolationTile)
    for (QelUint x = 0; x < width; x += kH264InterpolationTile)
      H264InterpolationLumaTile(src + static_cast<QelInt>(y) * srcStride + x, srcStride,
                                dst + static_cast<QelInt>(y) * dstStride + x, dstStride, static_cast<QelInt>(dx & 3),
                                static_cast<QelInt>(dy & 3),
                                static_cast<QelInt>(std::min<QelUint>(kH264InterpolationTile, width - x)),
                                static_cast<QelInt>(std::min<QelUint>(kH264InterpolationTile, height - y)));
}

void QelInterpolateChroma_C(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride, QelUint dx,
                            QelUint dy, QelUint width, QelUint height) {
  const QelInt fx = static_cast<QelInt>(dx & 7), fy = static_cast<QelInt>(dy & 7);
  for (QelUint y = 0; y < height; ++y) {
    const QelUint8* a = src + static_cast<QelInt>(y) * srcStride;
    const QelUint8* c = a + srcStride;
    QelUint8* out = dst + static_cast<QelInt>(y) * dstStride;
    for (QelUint x = 0; x < width; ++x) {
      const QelInt A = a[x], B = a[x + 1], C = c[x], D = c[x + 1];
      out[x] = static_cast<QelUint8>(
          H264InterpolationClip((64 * A + 8 * fx * (B - A) + 8 * fy * (C - A) + fx * fy * (A - B - C + D) + 32) >> 6));
    }
  }
}

QelUint QelInterpolateLumaWithSad_(const QelUint8* src, QelInt srcStride, const QelUint8* block, QelInt blockStride,
                                   QelUint dx, QelUint dy, QelUint width, QelUint height) {
  if (width > 16 || height > 16) return 0xFFFFFFFFu;
  QelUint8 scratch[16 * 16];
  QelInterpolateLuma_C(src, srcStride, scratch, 16, dx, dy, width, height);
  QelUint sad = 0;
  for (QelUint y = 0; y < height; ++y)
    for (QelUint x = 0; x < width; ++x)
      sad += static_cast<QelUint>(std::abs(block[static_cast<QelInt>(y) * blockStride + x] - scratch[y * 16 + x]));
  return sad;
}
