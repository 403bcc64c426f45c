#include "Video/QelVideoPlanar.h"

#include "Os/QelRandom.h"
#include "Video/Private/QelVideoBlockWalk.h"
#include "Video/Private/QelVideoPlanes.h"
#include "Video/QelVideoBlockCopy.h"
#include "Video/QelVideoDitherNoise.h"

#include <cstring>
#include <utility>

namespace {

using qel::video::Row;

QelUint8 Average(QelUint8 a, QelUint8 b) { return static_cast<QelUint8>((a + b + 1) >> 1); }

using qel::video::Rotate;
using qel::video::Rotated;

void SwapRows(QelUint8* plane, QelInt stride, QelUint width, QelUint height) {
  for (QelUint i = 0; i < height / 2; ++i) {
    QelUint8* top = Row(plane, stride, i);
    QelUint8* bottom = Row(plane, stride, height - 1 - i);
    for (QelUint c = 0; c < width; ++c) std::swap(top[c], bottom[c]);
  }
}

}  // namespace

void QelPlanarUV422To420_C(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride, QelUint width,
                           QelUint rows) {
  for (QelUint r = 0; r < rows; ++r) {
    const QelUint8* upper = Row(src, srcStride, 2 * r);
    const QelUint8* lower = Row(src, srcStride, 2 * r + 1);
    QelUint8* out = Row(dst, dstStride, r);
    for (QelUint j = 0; j < width; ++j) out[j] = Average(upper[j], lower[j]);
  }
}

void QelPlanarUVDeinterlace_C(const QelUint8* src, QelInt srcStride, QelUint8* first, QelInt firstStride,
                              QelUint8* second, QelInt secondStride, QelUint width, QelUint height) {
  QelPlanarUVDeinterlaceRotation_C(src, srcStride, first, firstStride, second, secondStride, width, height, 0);
}

void QelPlanarUVDeinterlaceMirror_(const QelUint8* src, QelInt srcStride, QelUint8* first, QelInt firstStride,
                                   QelUint8* second, QelInt secondStride, QelUint width, QelUint height) {
  for (QelUint r = 0; r < height; ++r) {
    const QelUint8* in = Row(src, srcStride, r);
    for (QelUint j = 0; j < width; ++j) {
      Row(first, firstStride, r)[width - 1 - j] = in[2 * j];
      Row(second, secondStride, r)[width - 1 - j] = in[2 * j + 1];
    }
  }
}

void QelPlanarUVDeinterlaceRotation_C(const QelUint8* src, QelInt srcStride, QelUint8* first, QelInt firstStride,
                                      QelUint8* second, QelInt secondStride, QelUint width, QelUint height,
                                      QelInt rotation) {
  if (rotation != 0 && rotation != 90 && rotation != 180) rotation = 270;
  for (QelUint r = 0; r < height; ++r) {
    const QelUint8* in = Row(src, srcStride, r);
    for (QelUint j = 0; j < width; ++j) {
      const Rotated at = Rotate(j, r, width, height, rotation);
      Row(first, firstStride, at.row)[at.column] = in[2 * j];
      Row(second, secondStride, at.row)[at.column] = in[2 * j + 1];
    }
  }
}

void QelPlanarMirror_(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride, QelUint width,
                      QelUint height) {
  for (QelUint r = 0; r < height; ++r)
    for (QelUint i = 0; i < width; ++i) Row(dst, dstStride, r)[width - 1 - i] = Row(src, srcStride, r)[i];
}

void QelPlanarRotation_C(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride, QelUint width,
                         QelUint height, QelInt rotation) {
  if (rotation == 0) {
    if (src != dst) QelCopyWxH_(src, srcStride, dst, dstStride, width, height);
    return;
  }
  if (rotation != 90 && rotation != 180 && rotation != 270) return;
  for (QelUint y = 0; y < height; ++y) {
    for (QelUint x = 0; x < width; ++x) {
      const Rotated at = Rotate(x, y, width, height, rotation);
      Row(dst, dstStride, at.row)[at.column] = Row(src, srcStride, y)[x];
    }
  }
}

void QelI420FlipVertical_C(QelUint8* y, QelInt yStride, QelUint8* u, QelInt uStride, QelUint8* v, QelInt vStride,
                           QelUint width, QelUint height) {
  SwapRows(u, uStride, width / 2, height / 2);
  SwapRows(v, vStride, width / 2, height / 2);
  SwapRows(y, yStride, width, height);
}

void QelImagePadLeftOrRight_C(const QelUint8* edge, QelUint8* dst, QelInt stride, QelUint width, QelUint rows) {
  if (width == 0) return;
  for (QelUint r = 0; r < rows; ++r) std::memset(Row(dst, stride, r), *Row(edge, stride, r), width);
}

void QelImagePadTopOrBottom_C(const QelUint8* edge, QelUint8* dst, QelInt stride, QelUint width, QelUint rows) {
  for (QelUint r = 0; r < rows; ++r) std::memmove(Row(dst, stride, r), edge, width);
}

void QelI420Dither_C(const QelUint8* srcY, QelInt srcYStride, const QelUint8* srcU, QelInt srcUStride,
                     const QelUint8* srcV, QelInt srcVStride, QelUint8* dstY, QelInt dstYStride, QelUint8* dstU,
                     QelInt dstUStride, QelUint8* dstV, QelInt dstVStride, QelUint width, QelUint height, QelInt level,
                     QelBool random) {
  const QelVideoDitherLevel shifts = QelVideoDitherLevelMake(level);
  QelUint start[3] = {0, width * height, width * height + (width / 2) * (height / 2)};
  if (random) {
    // Any start is valid: the result of the draw does not matter.
    QelUint16 words[3] = {};
    QelRandomGetBytes(words, sizeof words);
    for (int i = 0; i < 3; ++i) start[i] = words[i];
  }
  for (QelUint r = 0; r < height / 2 * 2; ++r) {
    for (QelUint c = 0; c < width / 2 * 2; ++c) {
      Row(dstY, dstYStride, r)[c] = QelVideoDitherLuma(&shifts, Row(srcY, srcYStride, r)[c], start[0] + r * width + c);
    }
  }
  for (QelUint r = 0; r < height / 2; ++r) {
    for (QelUint c = 0; c < width / 2; ++c) {
      Row(dstU, dstUStride, r)[c] =
          QelVideoDitherChroma(&shifts, Row(srcU, srcUStride, r)[c], start[1] + r * width + c);
      Row(dstV, dstVStride, r)[c] =
          QelVideoDitherChroma(&shifts, Row(srcV, srcVStride, r)[c], start[2] + r * width + c);
    }
  }
}

void QelPlaneBlend_(QelUint8* dst, QelInt dstStride, const QelUint8* overlay, QelInt overlayStride, QelUint width,
                    QelUint height, QelUint8 overlayWeight, QelUint8 dstWeight) {
  for (QelUint r = 0; r < height; ++r) {
    QelUint8* d = Row(dst, dstStride, r);
    const QelUint8* s = Row(overlay, overlayStride, r);
    for (QelUint c = 0; c < width; ++c) {
      const QelUint t = QelUint{overlayWeight} * s[c] + QelUint{dstWeight} * d[c];
      d[c] = static_cast<QelUint8>((t + (t >> 8) + 1) >> 8);
    }
  }
}

void QelI420AlphaBlend_C(QelUint8* dstY, QelInt dstYStride, QelUint8* dstU, QelInt dstUStride, QelUint8* dstV,
                         QelInt dstVStride, const QelUint8* overlayY, QelInt overlayYStride, const QelUint8* overlayU,
                         QelInt overlayUStride, const QelUint8* overlayV, QelInt overlayVStride, QelUint width,
                         QelUint height, QelUint x, QelUint y, QelUint8 weight) {
  const QelUint8 keep = static_cast<QelUint8>(255 - weight);
  QelPlaneBlend_(Row(dstY, dstYStride, y) + x, dstYStride, overlayY, overlayYStride, width, height, weight, keep);
  const QelUint cw = (width + 1) / 2, ch = (height + 1) / 2;
  QelPlaneBlend_(Row(dstU, dstUStride, y / 2) + x / 2, dstUStride, overlayU, overlayUStride, cw, ch, weight, keep);
  QelPlaneBlend_(Row(dstV, dstVStride, y / 2) + x / 2, dstVStride, overlayV, overlayVStride, cw, ch, weight, keep);
}
