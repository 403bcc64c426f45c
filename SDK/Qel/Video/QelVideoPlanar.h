// Kernels on single 8-bit planes and on the three planes of an I420 picture
// that keep the colour space: 4:2:2 chroma halved to 4:2:0, interleaved U,V
// planes split (mirrored or rotated on the way), mirroring, rotation, an
// in-place vertical flip, edge padding, dither and alpha blending. Plane
// conventions and the `_C` / `_` naming are those of Video/QelVideoBlockCopy.h
// (QelCopyWxH_ is declared there).
//
// Rotations are clockwise degrees: source sample (x, y) of a W x H plane lands
// at (H - 1 - y, x) for 90, (W - 1 - x, H - 1 - y) for 180 and (y, W - 1 - x)
// for 270, in a destination the caller sizes for the rotated plane.
#pragma once

#include "Types/QelTypes.h"

typedef void (*QelVideoUV422To420Function)(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride,
                                           QelUint width, QelUint rows);
typedef void (*QelVideoDeinterlaceFunction)(const QelUint8* src, QelInt srcStride, QelUint8* first, QelInt firstStride,
                                            QelUint8* second, QelInt secondStride, QelUint width, QelUint height);
typedef void (*QelVideoDeinterlaceRotationFunction)(const QelUint8* src, QelInt srcStride, QelUint8* first,
                                                    QelInt firstStride, QelUint8* second, QelInt secondStride,
                                                    QelUint width, QelUint height, QelInt rotation);
typedef void (*QelVideoPlaneRotationFunction)(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride,
                                              QelUint width, QelUint height, QelInt rotation);
typedef void (*QelVideoFlipFunction)(QelUint8* y, QelInt yStride, QelUint8* u, QelInt uStride, QelUint8* v,
                                     QelInt vStride, QelUint width, QelUint height);
typedef void (*QelVideoPadFunction)(const QelUint8* edge, QelUint8* dst, QelInt stride, QelUint width, QelUint rows);
typedef void (*QelVideoI420DitherFunction)(const QelUint8* srcY, QelInt srcYStride, const QelUint8* srcU,
                                           QelInt srcUStride, const QelUint8* srcV, QelInt srcVStride, QelUint8* dstY,
                                           QelInt dstYStride, QelUint8* dstU, QelInt dstUStride, QelUint8* dstV,
                                           QelInt dstVStride, QelUint width, QelUint height, QelInt level,
                                           QelBool random);
typedef void (*QelVideoAlphaBlendFunction)(QelUint8* dstY, QelInt dstYStride, QelUint8* dstU, QelInt dstUStride,
                                           QelUint8* dstV, QelInt dstVStride, const QelUint8* overlayY,
                                           QelInt overlayYStride, const QelUint8* overlayU, QelInt overlayUStride,
                                           const QelUint8* overlayV, QelInt overlayVStride, QelUint width,
                                           QelUint height, QelUint x, QelUint y, QelUint8 weight);

// Output row r = avg(source rows 2r and 2r + 1).
void QelPlanarUV422To420_C(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride, QelUint width,
                           QelUint rows);
// Even bytes to the first plane, odd bytes to the second; width counts pairs.
void QelPlanarUVDeinterlace_C(const QelUint8* src, QelInt srcStride, QelUint8* first, QelInt firstStride,
                              QelUint8* second, QelInt secondStride, QelUint width, QelUint height);
void QelPlanarUVDeinterlaceMirror_(const QelUint8* src, QelInt srcStride, QelUint8* first, QelInt firstStride,
                                   QelUint8* second, QelInt secondStride, QelUint width, QelUint height);
// Any rotation other than 0, 90 and 180 is taken as 270.
void QelPlanarUVDeinterlaceRotation_C(const QelUint8* src, QelInt srcStride, QelUint8* first, QelInt firstStride,
                                      QelUint8* second, QelInt secondStride, QelUint width, QelUint height,
                                      QelInt rotation);
void QelPlanarMirror_(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride, QelUint width,
                      QelUint height);
// Rotation 0 copies (nothing when source and destination are the same
// plane); a rotation other than 0, 90, 180 and 270 writes nothing.
void QelPlanarRotation_C(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride, QelUint width,
                         QelUint height, QelInt rotation);
// In place: luma rows swapped top to bottom, each chroma plane taken as
// height/2 rows of width/2 samples likewise.
void QelI420FlipVertical_C(QelUint8* y, QelInt yStride, QelUint8* u, QelInt uStride, QelUint8* v, QelInt vStride,
                           QelUint width, QelUint height);
// Each row's band of width bytes takes the value of that row's edge sample;
// edge and band advance together by the stride.
void QelImagePadLeftOrRight_C(const QelUint8* edge, QelUint8* dst, QelInt stride, QelUint width, QelUint rows);
// The edge row copied into each of the rows.
void QelImagePadTopOrBottom_C(const QelUint8* edge, QelUint8* dst, QelInt stride, QelUint width, QelUint rows);
// Noise added to the whole 2x2 blocks (the destination may be the source).
// Without random the noise positions are fixed, so equal inputs give equal
// outputs; chroma rows advance by the full picture width in the noise.
void QelI420Dither_C(const QelUint8* srcY, QelInt srcYStride, const QelUint8* srcU, QelInt srcUStride,
                     const QelUint8* srcV, QelInt srcVStride, QelUint8* dstY, QelInt dstYStride, QelUint8* dstU,
                     QelInt dstUStride, QelUint8* dstV, QelInt dstVStride, QelUint width, QelUint height, QelInt level,
                     QelBool random);
// The overlay blended at (x, y) with weight / 255 (chroma at (x/2, y/2) over
// the rounded-up half size).
void QelI420AlphaBlend_C(QelUint8* dstY, QelInt dstYStride, QelUint8* dstU, QelInt dstUStride, QelUint8* dstV,
                         QelInt dstVStride, const QelUint8* overlayY, QelInt overlayYStride, const QelUint8* overlayU,
                         QelInt overlayUStride, const QelUint8* overlayV, QelInt overlayVStride, QelUint width,
                         QelUint height, QelUint x, QelUint y, QelUint8 weight);
// D = (t + (t >> 8) + 1) >> 8 with t = overlayWeight * S + dstWeight * D:
// with weights summing to 255, weight 255 copies and 0 keeps exactly.
void QelPlaneBlend_(QelUint8* dst, QelInt dstStride, const QelUint8* overlay, QelInt overlayStride, QelUint width,
                    QelUint height, QelUint8 overlayWeight, QelUint8 dstWeight);
