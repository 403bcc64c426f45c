#include "CodecConfig/QelH264EncoderPictureEdge.h"

#include "CodecConfig/QelVideoSad.h"

#include <cstring>

namespace {

void EdgeRight(QelUint8* start, QelInt stride, QelUint columns, QelUint rows) {
  for (QelUint y = 0; y < rows; ++y, start += stride) std::memset(start, start[-1], columns);
}

void EdgeBottom(QelUint8* start, QelInt stride, QelUint rows, QelUint rowWidth) {
  for (QelUint y = 0; y < rows; ++y, start += stride) std::memcpy(start, start - stride, rowWidth);
}

QelInt EdgeStride(const QelVideoPlane& plane) { return static_cast<QelInt>(plane.pitch); }

// Whether each plane holds its area (luma width by height, chroma half of
// each) with the samples the area repeats: the column to its left (right
// extension) or the row above it (bottom extension).
bool EdgeAreasFit(const QelVideoPlane planes[3], QelUint8* const starts[3], QelUint width, QelUint height, bool right) {
  for (int i = 0; i < 3; ++i) {
    const QelUint w = i == 0 ? width : width / 2;
    const QelUint h = i == 0 ? height : height / 2;
    if (w == 0 || h == 0) continue;
    const QelInt stride = EdgeStride(planes[i]);
    if (starts[i] == nullptr) return false;
    const bool fits = right ? QelVideoPlaneHoldsBlock(&planes[i], starts[i] - 1, stride, w + 1, h)
                            : QelVideoPlaneHoldsBlock(&planes[i], starts[i] - stride, stride, w, h + 1);
    if (!fits) return false;
  }
  return true;
}

}  // namespace

void QelH264EncoderExtendPictureRight(QelUint8* luma, QelUint8* cb, QelUint8* cr, QelInt lumaStride, QelInt cbStride,
                                      QelInt crStride, QelUint columns, QelUint rows) {
  EdgeRight(luma, lumaStride, columns, rows);
  EdgeRight(cb, cbStride, columns / 2, rows / 2);
  EdgeRight(cr, crStride, columns / 2, rows / 2);
}

void QelH264EncoderExtendPictureBottom(QelUint8* luma, QelUint8* cb, QelUint8* cr, QelInt lumaStride, QelInt cbStride,
                                       QelInt crStride, QelUint rows, QelUint rowWidth) {
  EdgeBottom(luma, lumaStride, rows, rowWidth);
  EdgeBottom(cb, cbStride, rows / 2, rowWidth / 2);
  EdgeBottom(cr, crStride, rows / 2, rowWidth / 2);
}

QelBool QelH264EncoderExtendPictureRightInPlanes(const QelVideoPlane planes[3], QelUint8* luma, QelUint8* cb,
                                                 QelUint8* cr, QelUint columns, QelUint rows) {
  QelUint8* const starts[3] = {luma, cb, cr};
  if (!EdgeAreasFit(planes, starts, columns, rows, true)) return false;
  QelH264EncoderExtendPictureRight(luma, cb, cr, EdgeStride(planes[0]), EdgeStride(planes[1]), EdgeStride(planes[2]),
                                   columns, rows);
  return true;
}

QelBool QelH264EncoderExtendPictureBottomInPlanes(const QelVideoPlane planes[3], QelUint8* luma, QelUint8* cb,
                                                  QelUint8* cr, QelUint rows, QelUint rowWidth) {
  QelUint8* const starts[3] = {luma, cb, cr};
  if (!EdgeAreasFit(planes, starts, rowWidth, rows, false)) return false;
  QelH264EncoderExtendPictureBottom(luma, cb, cr, EdgeStride(planes[0]), EdgeStride(planes[1]), EdgeStride(planes[2]),
                                    rows, rowWidth);
  return true;
}
