// Block fills of the codecs, reaching the video kernels chosen at start-up
// for the sizes that have one (2, 4, 8, 16, 32, 64 square, and 4x8, 8x4,
// 8x16, 16x8, 16x32, 32x16, 32x64, 64x32) and the general kernel for any
// other size; and the neighbour availability of the sub-blocks of a
// macroblock for intra prediction. Strides of 16-bit blocks count elements.
#pragma once

#include "Types/QelTypes.h"

void QelVideoCodecFillBlock(QelUint8* block, QelInt stride, QelUint width, QelUint height, QelUint8 value);
void QelVideoCodecZeroBlock(QelUint8* block, QelInt stride, QelUint width, QelUint height);
void QelVideoCodecZeroBlockInt16(QelInt16* block, QelInt stride, QelUint width, QelUint height);
void QelVideoCodecZeroBlockPairInt16(QelInt16* first, QelInt16* second, QelInt stride, QelUint width, QelUint height);

// Availability bits of a sub-block (and of the macroblock's neighbours in
// the flags argument).
constexpr QelUint8 QEL_VIDEOCODEC_AVAILABLE_TopLeft = 1;
constexpr QelUint8 QEL_VIDEOCODEC_AVAILABLE_TopRight = 2;
constexpr QelUint8 QEL_VIDEOCODEC_AVAILABLE_Top = 4;
constexpr QelUint8 QEL_VIDEOCODEC_AVAILABLE_Left = 8;

// Fills n x n bytes, one per sub-block in z-order (the offset of column x,
// row y interleaves the bits of x at 1, 4, 16, 64 and of y at 2, 8, 32,
// 128), with the neighbours that sub-block may predict from, given which
// neighbouring macroblocks exist. n is 2 (8x8 blocks) or 4 (4x4 blocks):
// the decoding-order rule below is that of these grids only, so other sizes
// leave the mask untouched and answer false.
QelBool QelVideoCodecBuildAvailability(QelUint8* mask, QelUint n, QelUint flags);
// Both grids from the same macroblock flags (luma and chroma, say).
QelBool QelVideoCodecBuildAvailabilityPair(QelUint8* mask, QelUint n, QelUint8* secondMask, QelUint m, QelUint flags);
