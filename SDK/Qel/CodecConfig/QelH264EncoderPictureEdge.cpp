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

// The area filled includes the sample column to its left, which it repeats.
QelBool QelH264EncoderExtendPictureRightInPlanes(const QelVideoPlane planes[3], QelUint8* luma, QelUint8* cb,
                                                 QelUint8* cr, QelUint columns, QelUint rows) {
  QelUint8* starts[3] = {luma, cb, cr};
  for (int i = 0; i < 3; ++i) {
    const QelUint width = i == 0 ? columns : columns / 2;
    const QelUint height = i == 0 ? rows : rows / 2;
    if (width == 0 || height == 0) continue;
    if (starts[i] == nullptr ||
        !QelVideoPlaneHoldsBlock(&planes[i], starts[i] - 1, EdgeStride(planes[i]), width + 1, height)) {
      return false;
    }
  }
  QelH264EncoderExtendPictureRight(luma, cb, cr, EdgeStride(planes[0]), EdgeStride(planes[1]), EdgeStride(planes[2]),
                                   columns, rows);
  return true;
}

// The area filled includes the row above it, which it repeats.
QelBool QelH264EncoderExtendPictureBottomInPlanes(const QelVideoPlane planes[3], QelUint8* luma, QelUint8* cb,
                                                  QelUint8* cr, QelUint rows, QelUint rowWidth) {
  QelUint8* starts[3] = {luma, cb, cr};
  for (int i = 0; i < 3; ++i) {
    const QelUint width = i == 0 ? rowWidth : rowWidth / 2;
    const QelUint height = i == 0 ? rows : rows / 2;
    if (width == 0 || height == 0) continue;
    const QelInt stride = EdgeStride(planes[i]);
    if (starts[i] == nullptr || !QelVideoPlaneHoldsBlock(&planes[i], starts[i] - stride, stride, width, height + 1)) {
      return false;
    }
  }
  QelH264EncoderExtendPictureBottom(luma, cb, cr, EdgeStride(planes[0]), EdgeStride(planes[1]), EdgeStride(planes[2]),
                                    rows, rowWidth);
  return true;
}
