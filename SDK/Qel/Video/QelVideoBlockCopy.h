// Block copy, fill and zero kernels of the video path. A W x H block has W
// columns and H rows; 8-bit blocks are given by their first byte and a row
// stride in bytes, 16-bit blocks by their first element and a stride in
// elements. Strides may be negative (the block is walked upwards); a width or
// height of 0 touches nothing; source and destination never overlap. Fill
// keeps the low 8 bits of its value. No kernel allocates or fails.
//
// Kernels named `<Name>_C` are the plain variants of slots of the kernel table
// (QelVideoCommonOptimizedFunctions): callers go through the slot. Kernels
// named `<Name>_` have no slot and are called directly.
#pragma once

#include "Types/QelTypes.h"

// The 13 block sizes that have fixed-size kernels.
#define QEL_VIDEO_BLOCK_SIZES(X) \
  X(4, 4)                        \
  X(4, 8)                        \
  X(8, 4)                        \
  X(8, 8)                        \
  X(8, 16)                       \
  X(16, 8)                       \
  X(16, 16)                      \
  X(16, 32)                      \
  X(32, 16)                      \
  X(32, 32)                      \
  X(32, 64)                      \
  X(64, 32)                      \
  X(64, 64)

typedef void (*QelVideoCopyFunction)(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride);
typedef void (*QelVideoCopyInt16Function)(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride);
typedef void (*QelVideoMemSetFunction)(QelUint8* dst, QelInt stride, QelUint value);
typedef void (*QelVideoMemSetWxHFunction)(QelUint8* dst, QelInt stride, QelUint width, QelUint height, QelUint value);
typedef void (*QelVideoMemZeroFunction)(QelUint8* dst, QelUint size);
typedef void (*QelVideoMemZeroBlockFunction)(QelUint8* dst, QelInt stride);
typedef void (*QelVideoMemZeroInt16Function)(QelInt16* dst, QelInt stride);

#define QEL_VIDEO_DECLARE_BLOCK_COPY_(W, H)                                                               \
  void QelCopy##W##x##H##_C(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride);      \
  void QelCopy##W##x##H##Int16_C(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride); \
  void QelMemZero##W##x##H##_C(QelUint8* dst, QelInt stride);                                             \
  void QelMemZero##W##x##H##Int16_C(QelInt16* dst, QelInt stride);
QEL_VIDEO_BLOCK_SIZES(QEL_VIDEO_DECLARE_BLOCK_COPY_)

void QelCopyWxH_(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride, QelUint width, QelUint height);
void QelCopyWxHInt16_(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride, QelUint width,
                      QelUint height);

// Fill: the two sizes with a slot, then those called directly.
void QelMemSet8x8_C(QelUint8* dst, QelInt stride, QelUint value);
void QelMemSet16x16_C(QelUint8* dst, QelInt stride, QelUint value);
void QelMemSetWxH_C(QelUint8* dst, QelInt stride, QelUint width, QelUint height, QelUint value);
void QelMemSet2x2_(QelUint8* dst, QelInt stride, QelUint value);
void QelMemSet4x4_(QelUint8* dst, QelInt stride, QelUint value);
void QelMemSet4x8_(QelUint8* dst, QelInt stride, QelUint value);
void QelMemSet8x4_(QelUint8* dst, QelInt stride, QelUint value);
void QelMemSet8x16_(QelUint8* dst, QelInt stride, QelUint value);
void QelMemSet16x8_(QelUint8* dst, QelInt stride, QelUint value);
void QelMemSet16x32_(QelUint8* dst, QelInt stride, QelUint value);
void QelMemSet32x16_(QelUint8* dst, QelInt stride, QelUint value);
void QelMemSet32x32_(QelUint8* dst, QelInt stride, QelUint value);
void QelMemSet32x64_(QelUint8* dst, QelInt stride, QelUint value);
void QelMemSet64x32_(QelUint8* dst, QelInt stride, QelUint value);
void QelMemSet64x64_(QelUint8* dst, QelInt stride, QelUint value);

// Zero: size consecutive bytes; dst1's bytes, then dst2's.
void QelMemZero_C(QelUint8* dst, QelUint size);
void QelMemZeroDual_(QelUint8* dst1, QelUint8* dst2, QelUint size);
void QelMemZero2x2_(QelUint8* dst, QelInt stride);
void QelMemZeroWxH_(QelUint8* dst, QelInt stride, QelUint width, QelUint height);
void QelMemZeroWxHInt16_(QelInt16* dst, QelInt stride, QelUint width, QelUint height);
// All rows of dst1, then all rows of dst2, which share one geometry.
void QelMemZeroWxHInt16Dual_(QelInt16* dst1, QelInt16* dst2, QelInt stride, QelUint width, QelUint height);
