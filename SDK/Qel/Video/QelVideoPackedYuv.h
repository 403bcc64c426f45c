// Kernels between the packed 4:2:2 camera formats (YUY2: Y0 U Y1 V; UYVY:
// U Y0 V Y1; "yuv2": Y0 U Y1 V with full-range luma and signed chroma), the
// M420 camera format (per row pair: two luma lines and one interleaved U,V
// line, groups srcStride apart) and planar I420. Plane conventions, flip
// (the source read from its last row up), rotations and dither levels are
// those of Video/QelVideoPlanar.h and Video/QelVideoDitherNoise.h.
//
// Pixels come in pairs: an odd last source column is ignored and the I420
// result's last luma and chroma columns are left as they were. Rows come in
// pairs: an odd last row takes its chroma from itself alone. Writing packed
// pixels covers whole 2x2 blocks only.
//
// Rotations of an odd-sized picture: luma lands exactly at its rotated
// position; the chroma plane is rotated as a plane of ceil(W/2) x ceil(H/2)
// samples, so the rotated chroma of such a picture sits half a sample off
// its luma rather than mixing two source row pairs.
#pragma once

#include "Types/QelTypes.h"

typedef void (*QelVideoPackedToI420Function)(QelUint8* dstY, QelInt dstYStride, QelUint8* dstU, QelInt dstUStride,
                                             QelUint8* dstV, QelInt dstVStride, const QelUint8* src, QelInt srcStride,
                                             QelUint width, QelUint height, QelBool flip);
typedef void (*QelVideoPackedToI420WithRotationFunction)(QelUint8* dstY, QelInt dstYStride, QelUint8* dstU,
                                                         QelInt dstUStride, QelUint8* dstV, QelInt dstVStride,
                                                         const QelUint8* src, QelInt srcStride, QelUint width,
                                                         QelUint height, QelBool flip, QelInt rotation);
typedef void (*QelVideoI420ToPackedFunction)(const QelUint8* srcY, QelInt srcYStride, const QelUint8* srcU,
                                             QelInt srcUStride, const QelUint8* srcV, QelInt srcVStride, QelUint8* dst,
                                             QelInt dstStride, QelUint width, QelUint height, QelInt dither);

void QelYUY2ToI420_C(QelUint8* dstY, QelInt dstYStride, QelUint8* dstU, QelInt dstUStride, QelUint8* dstV,
                     QelInt dstVStride, const QelUint8* src, QelInt srcStride, QelUint width, QelUint height,
                     QelBool flip);
void QelUYVYToI420_C(QelUint8* dstY, QelInt dstYStride, QelUint8* dstU, QelInt dstUStride, QelUint8* dstV,
                     QelInt dstVStride, const QelUint8* src, QelInt srcStride, QelUint width, QelUint height,
                     QelBool flip);
// Luma ((220 Y) >> 8) + 16; chroma c = (113 s) >> 7 per row, avg of the row
// pair + 128.
void QelYuv2ToI420_C(QelUint8* dstY, QelInt dstYStride, QelUint8* dstU, QelInt dstUStride, QelUint8* dstV,
                     QelInt dstVStride, const QelUint8* src, QelInt srcStride, QelUint width, QelUint height,
                     QelBool flip);
// Whole row pairs only, width/2 chroma pairs per group.
void QelM420ToI420_C(QelUint8* dstY, QelInt dstYStride, QelUint8* dstU, QelInt dstUStride, QelUint8* dstV,
                     QelInt dstVStride, const QelUint8* src, QelInt srcStride, QelUint width, QelUint height,
                     QelBool flip);
// Any rotation other than 0, 90 and 180 is taken as 270.
void QelYUY2ToI420WithRotation_C(QelUint8* dstY, QelInt dstYStride, QelUint8* dstU, QelInt dstUStride, QelUint8* dstV,
                                 QelInt dstVStride, const QelUint8* src, QelInt srcStride, QelUint width,
                                 QelUint height, QelBool flip, QelInt rotation);
void QelUYVYToI420WithRotation_C(QelUint8* dstY, QelInt dstYStride, QelUint8* dstU, QelInt dstUStride, QelUint8* dstV,
                                 QelInt dstVStride, const QelUint8* src, QelInt srcStride, QelUint width,
                                 QelUint height, QelBool flip, QelInt rotation);
// Dither levels 1 to 3 add noise before packing; 0 packs the samples as they are.
void QelI420ToYUY2_C(const QelUint8* srcY, QelInt srcYStride, const QelUint8* srcU, QelInt srcUStride,
                     const QelUint8* srcV, QelInt srcVStride, QelUint8* dst, QelInt dstStride, QelUint width,
                     QelUint height, QelInt dither);
void QelI420ToUYVY_C(const QelUint8* srcY, QelInt srcYStride, const QelUint8* srcU, QelInt srcUStride,
                     const QelUint8* srcV, QelInt srcVStride, QelUint8* dst, QelInt dstStride, QelUint width,
                     QelUint height, QelInt dither);
// Luma copied as it is; chroma C stored as the signed byte ((C - 128) 145) >> 7.
void QelI420toYuv2_(const QelUint8* srcY, QelInt srcYStride, const QelUint8* srcU, QelInt srcUStride,
                    const QelUint8* srcV, QelInt srcVStride, QelUint8* dst, QelInt dstStride, QelUint width,
                    QelUint height);
