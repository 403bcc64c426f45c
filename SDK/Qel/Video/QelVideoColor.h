// Colour conversion between packed RGB pixels and planar YUV (I420, I444),
// in integer fixed point on the limited-range BT.601 and BT.709 matrices.
// Pixel layouts are named by their byte order in memory (ARGB reads A, R, G,
// B); alpha is ignored on input and written as 255. Plane conventions and the
// `_C` / `_` naming are those of Video/QelVideoBlockCopy.h.
//
// RGB to I420 writes width x height luma and ceil(width/2) x ceil(height/2)
// chroma samples: 4-byte forms average each 2x2 block's colour (vertical
// pairs first) and convert once; 3-byte forms convert every pixel and average
// the chroma. With flip the source is bottom-up. I420 to RGB writes whole
// 2x2 blocks only (a height of 1 writes nothing), with optional dither
// (levels 1 to 3; 0 for none).
#pragma once

#include "Types/QelTypes.h"

// A 3x3 matrix of coefficients with 8 fractional bits, row by row; the
// converters that take one say what its rows and columns mean.
struct QelColorCoefficients {
  QelInt k[9];
};

typedef void (*QelVideoRgbToYuvFunction)(QelUint8* dstY, QelInt dstYStride, QelUint8* dstU, QelInt dstUStride,
                                         QelUint8* dstV, QelInt dstVStride, const QelUint8* src, QelInt srcStride,
                                         QelUint width, QelUint height, QelBool flip);
typedef void (*QelVideoYuvToRgbFunction)(const QelUint8* srcY, QelInt srcYStride, const QelUint8* srcU,
                                         QelInt srcUStride, const QelUint8* srcV, QelInt srcVStride, QelUint8* dst,
                                         QelInt dstStride, QelUint width, QelUint height, QelInt dither);

#define QEL_VIDEO_DECLARE_RGB_TO_YUV_(name)                                                                          \
  void name(QelUint8* dstY, QelInt dstYStride, QelUint8* dstU, QelInt dstUStride, QelUint8* dstV, QelInt dstVStride, \
            const QelUint8* src, QelInt srcStride, QelUint width, QelUint height, QelBool flip);
#define QEL_VIDEO_DECLARE_YUV_TO_RGB_(name)                                                                         \
  void name(const QelUint8* srcY, QelInt srcYStride, const QelUint8* srcU, QelInt srcUStride, const QelUint8* srcV, \
            QelInt srcVStride, QelUint8* dst, QelInt dstStride, QelUint width, QelUint height, QelInt dither);

// BT.601 with 7 fractional bits, by averaging.
QEL_VIDEO_DECLARE_RGB_TO_YUV_(QelARGBToI420_C)
QEL_VIDEO_DECLARE_RGB_TO_YUV_(QelABGRToI420_C)
QEL_VIDEO_DECLARE_RGB_TO_YUV_(QelBGRAToI420_C)
QEL_VIDEO_DECLARE_RGB_TO_YUV_(QelRGBAToI420_C)
// Any 4-byte order, given by the byte offsets of R, G and B.
void QelARGBToI420General_(QelUint8* dstY, QelInt dstYStride, QelUint8* dstU, QelInt dstUStride, QelUint8* dstV,
                           QelInt dstVStride, const QelUint8* src, QelInt srcStride, QelUint width, QelUint height,
                           QelBool flip, QelUint redOffset, QelUint greenOffset, QelUint blueOffset);
// BT.709 with 8 fractional bits, by averaging.
QEL_VIDEO_DECLARE_RGB_TO_YUV_(QelBGRAToI420UsingBT709_C)
// The caller's matrix: rows Y, U, V; columns R, G, B.
void QelBGRAToI420WithCoefficients_(QelUint8* dstY, QelInt dstYStride, QelUint8* dstU, QelInt dstUStride,
                                    QelUint8* dstV, QelInt dstVStride, const QelUint8* src, QelInt srcStride,
                                    QelUint width, QelUint height, QelBool flip,
                                    const QelColorCoefficients* coefficients);
// BT.601 with 8 fractional bits per pixel, 3-byte pixels ("raw " R G B,
// "24BG" B G R). With both sides odd, the bottom-right pixel takes the luma
// above it and the average of the chroma to its left and above it (its own
// colour when the picture is one pixel wide or high).
QEL_VIDEO_DECLARE_RGB_TO_YUV_(QelRawToI420_C)
QEL_VIDEO_DECLARE_RGB_TO_YUV_(Qel24BGToI420_C)
// Every pixel its own Y, U and V.
QEL_VIDEO_DECLARE_RGB_TO_YUV_(QelBGRAToI444_)
QEL_VIDEO_DECLARE_RGB_TO_YUV_(QelBGRAToI444UsingBT709_)
void QelARGBToI444General_(QelUint8* dstY, QelInt dstYStride, QelUint8* dstU, QelInt dstUStride, QelUint8* dstV,
                           QelInt dstVStride, const QelUint8* src, QelInt srcStride, QelUint width, QelUint height,
                           QelBool flip, QelUint redOffset, QelUint greenOffset, QelUint blueOffset);

QEL_VIDEO_DECLARE_YUV_TO_RGB_(QelI420ToARGB_C)
QEL_VIDEO_DECLARE_YUV_TO_RGB_(QelI420ToABGR_C)
QEL_VIDEO_DECLARE_YUV_TO_RGB_(QelI420ToBGRA_C)
QEL_VIDEO_DECLARE_YUV_TO_RGB_(QelI420ToRGBA_C)
QEL_VIDEO_DECLARE_YUV_TO_RGB_(QelI420ToBGRAUsingBT709_C)
QEL_VIDEO_DECLARE_YUV_TO_RGB_(QelI444ToBGRA_)
QEL_VIDEO_DECLARE_YUV_TO_RGB_(QelI444ToBGRAUsingBT709_)
// The caller's matrix: rows R, G, B; columns Y, U, V.
void QelI420ToBGRAGeneral_(const QelUint8* srcY, QelInt srcYStride, const QelUint8* srcU, QelInt srcUStride,
                           const QelUint8* srcV, QelInt srcVStride, QelUint8* dst, QelInt dstStride, QelUint width,
                           QelUint height, const QelColorCoefficients* coefficients, QelInt dither);

#undef QEL_VIDEO_DECLARE_RGB_TO_YUV_
#undef QEL_VIDEO_DECLARE_YUV_TO_RGB_
