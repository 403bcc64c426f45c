#include "Video/QelVideoPackedYuv.h"

#include "Os/QelRandom.h"
#include "Video/Private/QelVideoBlockWalk.h"
#include "Video/Private/QelVideoPlanes.h"
#include "Video/QelVideoDitherNoise.h"

#include <cstring>

namespace {

using qel::video::Row;

// Byte positions of a 4-byte group of two pixels.
struct Layout {
  int y0, u, y1, v;
};
constexpr Layout kYuy2{0, 1, 2, 3};
constexpr Layout kUyvy{1, 0, 3, 2};

// How a format's samples become limited-range I420 samples: luma directly,
// chroma through a per-row value whose row-pair average is offset by kBias.
struct Limited {
  static QelUint8 Luma(QelUint8 y) { return y; }
  static QelInt Chroma(QelUint8 c) { return c; }
  static constexpr QelInt kBias = 0;
};
struct FullRange {
  static QelUint8 Luma(QelUint8 y) { return static_cast<QelUint8>(((220 * y) >> 8) + 16); }
  static QelInt Chroma(QelUint8 c) { return (113 * static_cast<QelInt8>(c)) >> 7; }
  static constexpr QelInt kBias = 128;
};

QelInt Average(QelInt a, QelInt b) { return (a + b + 1) >> 1; }

using Planes = qel::video::I420Planes;
using qel::video::Rotate;
using qel::video::Rotated;

// One source row's luma, and the chroma of one or two rows, without rotation.
template <Layout L, class Samples, bool Pair>
void UnpackRows(const QelUint8* upper, const QelUint8* lower, QelUint8* yUpper, QelUint8* yLower, QelUint8* u,
                QelUint8* v, QelUint groups) {
  for (QelUint g = 0; g < groups; ++g) {
    const QelUint8* a = upper + 4 * g;
    yUpper[2 * g] = Samples::Luma(a[L.y0]);
    yUpper[2 * g + 1] = Samples::Luma(a[L.y1]);
    QelInt cu = Samples::Chroma(a[L.u]), cv = Samples::Chroma(a[L.v]);
    if constexpr (Pair) {
      const QelUint8* b = lower + 4 * g;
      yLower[2 * g] = Samples::Luma(b[L.y0]);
      yLower[2 * g + 1] = Samples::Luma(b[L.y1]);
      cu = Average(cu, Samples::Chroma(b[L.u]));
      cv = Average(cv, Samples::Chroma(b[L.v]));
    }
    u[g] = static_cast<QelUint8>(cu + Samples::kBias);
    v[g] = static_cast<QelUint8>(cv + Samples::kBias);
  }
}

template <Layout L, class Samples>
void PackedToI420(const Planes& dst, const QelUint8* src, QelInt srcStride, QelUint width, QelUint height, bool flip,
                  QelInt rotation) {
  const auto sourceRow = [&](QelUint row) { return Row(src, srcStride, flip ? height - 1 - row : row); };
  if (rotation == 0) {
    for (QelUint pair = 0; pair < (height + 1) / 2; ++pair) {
      const QelUint top = 2 * pair;
      const bool single = top + 1 == height;
      QelUint8* u = Row(dst.u, dst.uStride, pair);
      QelUint8* v = Row(dst.v, dst.vStride, pair);
      if (single) {
        UnpackRows<L, Samples, false>(sourceRow(top), nullptr, Row(dst.y, dst.yStride, top), nullptr, u, v, width / 2);
      } else {
        UnpackRows<L, Samples, true>(sourceRow(top), sourceRow(top + 1), Row(dst.y, dst.yStride, top),
                                     Row(dst.y, dst.yStride, top + 1), u, v, width / 2);
      }
    }
    return;
  }
  if (rotation != 90 && rotation != 180) rotation = 270;
  const QelUint chromaWidth = (width + 1) / 2, chromaHeight = (height + 1) / 2;
  for (QelUint pair = 0; pair < chromaHeight; ++pair) {
    const QelUint top = 2 * pair;
    const bool single = top + 1 == height;
    const QelUint8* upperRow = sourceRow(top);
    const QelUint8* lowerRow = single ? upperRow : sourceRow(top + 1);
    for (QelUint g = 0; g < width / 2; ++g) {
      for (QelUint i = 0; i < (single ? 1u : 2u); ++i) {
        const QelUint8* group = (i == 0 ? upperRow : lowerRow) + 4 * g;
        const Rotated first = Rotate(2 * g, top + i, width, height, rotation);
        const Rotated second = Rotate(2 * g + 1, top + i, width, height, rotation);
        Row(dst.y, dst.yStride, first.row)[first.column] = Samples::Luma(group[L.y0]);
        Row(dst.y, dst.yStride, second.row)[second.column] = Samples::Luma(group[L.y1]);
      }
      const QelUint8* upper = upperRow + 4 * g;
      const QelUint8* lower = lowerRow + 4 * g;
      const QelInt u = Average(Samples::Chroma(upper[L.u]), Samples::Chroma(lower[L.u]));
      const QelInt v = Average(Samples::Chroma(upper[L.v]), Samples::Chroma(lower[L.v]));
      const Rotated at = Rotate(g, pair, chromaWidth, chromaHeight, rotation);
      Row(dst.u, dst.uStride, at.row)[at.column] = static_cast<QelUint8>(u + Samples::kBias);
      Row(dst.v, dst.vStride, at.row)[at.column] = static_cast<QelUint8>(v + Samples::kBias);
    }
  }
}

QelUint RoundUp8(QelUint value) { return (value + 7) / 8 * 8; }

void I420ToPacked(const QelUint8* srcY, QelInt srcYStride, const QelUint8* srcU, QelInt srcUStride,
                  const QelUint8* srcV, QelInt srcVStride, QelUint8* dst, QelInt dstStride, QelUint width,
                  QelUint height, QelInt dither, const Layout& layout) {
  const QelVideoDitherLevel level = QelVideoDitherLevelMake(dither);
  QelUint start[3] = {};
  if (dither != 0) {
    // Any start is valid: the result of the draw does not matter.
    QelRandomGetBytes(start, sizeof start);
    for (QelUint& s : start) s &= 0x3FF8;
  }
  const QelUint lumaRow = RoundUp8(width), chromaRow = RoundUp8(width / 2);
  for (QelUint r = 0; r < height / 2 * 2; ++r) {
    const QelUint8* y = Row(srcY, srcYStride, r);
    const QelUint8* u = Row(srcU, srcUStride, r / 2);
    const QelUint8* v = Row(srcV, srcVStride, r / 2);
    QelUint8* out = Row(dst, dstStride, r);
    for (QelUint g = 0; g < width / 2; ++g) {
      QelUint8 y0 = y[2 * g], y1 = y[2 * g + 1], cu = u[g], cv = v[g];
      if (dither != 0) {
        y0 = QelVideoDitherLuma(&level, y0, start[0] + r * lumaRow + 2 * g);
        y1 = QelVideoDitherLuma(&level, y1, start[0] + r * lumaRow + 2 * g + 1);
        cu = QelVideoDitherChroma(&level, cu, start[1] + r / 2 * chromaRow + g);
        cv = QelVideoDitherChroma(&level, cv, start[2] + r / 2 * chromaRow + g);
      }
      QelUint8* group = out + 4 * g;
      group[layout.y0] = y0;
      group[layout.u] = cu;
      group[layout.y1] = y1;
      group[layout.v] = cv;
    }
  }
}

}  // namespace

void QelYUY2ToI420_C(QelUint8* dstY, QelInt dstYStride, QelUint8* dstU, QelInt dstUStride, QelUint8* dstV,
                     QelInt dstVStride, const QelUint8* src, QelInt srcStride, QelUint width, QelUint height,
                     QelBool flip) {
  PackedToI420<kYuy2, Limited>({dstY, dstYStride, dstU, dstUStride, dstV, dstVStride}, src, srcStride, width, height,
                               flip, 0);
}

void QelUYVYToI420_C(QelUint8* dstY, QelInt dstYStride, QelUint8* dstU, QelInt dstUStride, QelUint8* dstV,
                     QelInt dstVStride, const QelUint8* src, QelInt srcStride, QelUint width, QelUint height,
                     QelBool flip) {
  PackedToI420<kUyvy, Limited>({dstY, dstYStride, dstU, dstUStride, dstV, dstVStride}, src, srcStride, width, height,
                               flip, 0);
}

void QelYuv2ToI420_C(QelUint8* dstY, QelInt dstYStride, QelUint8* dstU, QelInt dstUStride, QelUint8* dstV,
                     QelInt dstVStride, const QelUint8* src, QelInt srcStride, QelUint width, QelUint height,
                     QelBool flip) {
  PackedToI420<kYuy2, FullRange>({dstY, dstYStride, dstU, dstUStride, dstV, dstVStride}, src, srcStride, width, height,
                                 flip, 0);
}

void QelYUY2ToI420WithRotation_C(QelUint8* dstY, QelInt dstYStride, QelUint8* dstU, QelInt dstUStride, QelUint8* dstV,
                                 QelInt dstVStride, const QelUint8* src, QelInt srcStride, QelUint width,
                                 QelUint height, QelBool flip, QelInt rotation) {
  PackedToI420<kYuy2, Limited>({dstY, dstYStride, dstU, dstUStride, dstV, dstVStride}, src, srcStride, width, height,
                               flip, rotation);
}

void QelUYVYToI420WithRotation_C(QelUint8* dstY, QelInt dstYStride, QelUint8* dstU, QelInt dstUStride, QelUint8* dstV,
                                 QelInt dstVStride, const QelUint8* src, QelInt srcStride, QelUint width,
                                 QelUint height, QelBool flip, QelInt rotation) {
  PackedToI420<kUyvy, Limited>({dstY, dstYStride, dstU, dstUStride, dstV, dstVStride}, src, srcStride, width, height,
                               flip, rotation);
}

void QelM420ToI420_C(QelUint8* dstY, QelInt dstYStride, QelUint8* dstU, QelInt dstUStride, QelUint8* dstV,
                     QelInt dstVStride, const QelUint8* src, QelInt srcStride, QelUint width, QelUint height,
                     QelBool flip) {
  const QelUint groups = height / 2;
  for (QelUint p = 0; p < groups; ++p) {
    const QelUint8* group = Row(src, srcStride, flip ? groups - 1 - p : p);
    std::memcpy(Row(dstY, dstYStride, 2 * p), group, width);
    std::memcpy(Row(dstY, dstYStride, 2 * p + 1), group + width, width);
    const QelUint8* chroma = group + 2 * QelSizeT{width};
    for (QelUint j = 0; j < width / 2; ++j) {
      Row(dstU, dstUStride, p)[j] = chroma[2 * j];
      Row(dstV, dstVStride, p)[j] = chroma[2 * j + 1];
    }
  }
}

void QelI420ToYUY2_C(const QelUint8* srcY, QelInt srcYStride, const QelUint8* srcU, QelInt srcUStride,
                     const QelUint8* srcV, QelInt srcVStride, QelUint8* dst, QelInt dstStride, QelUint width,
                     QelUint height, QelInt dither) {
  I420ToPacked(srcY, srcYStride, srcU, srcUStride, srcV, srcVStride, dst, dstStride, width, height, dither, kYuy2);
}

void QelI420ToUYVY_C(const QelUint8* srcY, QelInt srcYStride, const QelUint8* srcU, QelInt srcUStride,
                     const QelUint8* srcV, QelInt srcVStride, QelUint8* dst, QelInt dstStride, QelUint width,
                     QelUint height, QelInt dither) {
  I420ToPacked(srcY, srcYStride, srcU, srcUStride, srcV, srcVStride, dst, dstStride, width, height, dither, kUyvy);
}

void QelI420toYuv2_(const QelUint8* srcY, QelInt srcYStride, const QelUint8* srcU, QelInt srcUStride,
                    const QelUint8* srcV, QelInt srcVStride, QelUint8* dst, QelInt dstStride, QelUint width,
                    QelUint height) {
  const auto toSigned = [](QelUint8 c) { return static_cast<QelUint8>(((c - 128) * 145) >> 7); };
  for (QelUint r = 0; r < height / 2 * 2; ++r) {
    const QelUint8* y = Row(srcY, srcYStride, r);
    const QelUint8* u = Row(srcU, srcUStride, r / 2);
    const QelUint8* v = Row(srcV, srcVStride, r / 2);
    QelUint8* out = Row(dst, dstStride, r);
    for (QelUint g = 0; g < width / 2; ++g) {
      out[4 * g + kYuy2.y0] = y[2 * g];
      out[4 * g + kYuy2.u] = toSigned(u[g]);
      out[4 * g + kYuy2.y1] = y[2 * g + 1];
      out[4 * g + kYuy2.v] = toSigned(v[g]);
    }
  }
}
