#include "VideoCodec/QelVideoCodecBlocks.h"

#include "Video/QelVideoBlockCopy.h"
#include "Video/QelVideoCommonOptimizedFunctions.h"

#include <initializer_list>

namespace {

// Index of a side among 2, 4, ..., 64, or -1.
int VideoCodecBlocksSide(QelUint side) {
  for (int i = 0; i < 6; ++i)
    if (side == (2u << i)) return i;
  return -1;
}

// The sizes with a kernel of their own, by the sides' indices.
template <typename Function>
struct VideoCodecBlocksKernels {
  Function square[6];
  Function tall[6];  // width x 2 width, by the width's index
  Function wide[6];  // 2 height x height, by the height's index

  Function Find(QelUint width, QelUint height) const {
    const int w = VideoCodecBlocksSide(width), h = VideoCodecBlocksSide(height);
    if (w < 0 || h < 0) return nullptr;
    if (w == h) return square[w];
    if (h == w + 1) return tall[w];
    if (w == h + 1) return wide[h];
    return nullptr;
  }
};

VideoCodecBlocksKernels<QelVideoMemSetFunction> VideoCodecBlocksFills() {
  const QelVideoCommonOptimizedFunctionsTable& t = QelVideoCommonOptimizedFunctions;
  return {{QelMemSet2x2_, QelMemSet4x4_, t.QelMemSet8x8_, t.QelMemSet16x16_, QelMemSet32x32_, QelMemSet64x64_},
          {nullptr, QelMemSet4x8_, QelMemSet8x16_, QelMemSet16x32_, QelMemSet32x64_, nullptr},
          {nullptr, QelMemSet8x4_, QelMemSet16x8_, QelMemSet32x16_, QelMemSet64x32_, nullptr}};
}

VideoCodecBlocksKernels<QelVideoMemZeroBlockFunction> VideoCodecBlocksZeros() {
  const QelVideoCommonOptimizedFunctionsTable& t = QelVideoCommonOptimizedFunctions;
  return {
      {QelMemZero2x2_, t.QelMemZero4x4_, t.QelMemZero8x8_, t.QelMemZero16x16_, t.QelMemZero32x32_, t.QelMemZero64x64_},
      {nullptr, t.QelMemZero4x8_, t.QelMemZero8x16_, t.QelMemZero16x32_, t.QelMemZero32x64_, nullptr},
      {nullptr, t.QelMemZero8x4_, t.QelMemZero16x8_, t.QelMemZero32x16_, t.QelMemZero64x32_, nullptr}};
}

VideoCodecBlocksKernels<QelVideoMemZeroInt16Function> VideoCodecBlocksZerosInt16() {
  const QelVideoCommonOptimizedFunctionsTable& t = QelVideoCommonOptimizedFunctions;
  return {{nullptr, t.QelMemZero4x4Int16_, t.QelMemZero8x8Int16_, t.QelMemZero16x16Int16_, t.QelMemZero32x32Int16_,
           t.QelMemZero64x64Int16_},
          {nullptr, t.QelMemZero4x8Int16_, t.QelMemZero8x16Int16_, t.QelMemZero16x32Int16_, t.QelMemZero32x64Int16_,
           nullptr},
          {nullptr, t.QelMemZero8x4Int16_, t.QelMemZero16x8Int16_, t.QelMemZero32x16Int16_, t.QelMemZero64x32Int16_,
           nullptr}};
}

QelUint VideoCodecBlocksOffset(QelUint x, QelUint y) {
  QelUint offset = 0;
  for (QelUint bit = 0; bit < 2; ++bit) offset |= ((x >> bit) & 1u) << (2 * bit) | ((y >> bit) & 1u) << (2 * bit + 1);
  return offset;
}

// Steps that depend on the neighbouring macroblocks; every change toggles.
void VideoCodecBlocksApplyFlags(QelUint8* mask, QelUint n, QelUint flags) {
  for (QelUint i = 0; i < n * n; ++i) mask[i] = 15;
  if ((flags & QEL_VIDEOCODEC_AVAILABLE_Left) == 0) {
    mask[0] ^= 8;
    for (QelUint y = 1; y < n; ++y) mask[VideoCodecBlocksOffset(0, y)] ^= 9;
  }
  if ((flags & QEL_VIDEOCODEC_AVAILABLE_Top) == 0) {
    mask[0] ^= 6;
    for (QelUint x = 1; x + 1 < n; ++x) mask[VideoCodecBlocksOffset(x, 0)] ^= 7;
    mask[VideoCodecBlocksOffset(n - 1, 0)] ^= 5;
  }
  if ((flags & QEL_VIDEOCODEC_AVAILABLE_TopRight) == 0) mask[VideoCodecBlocksOffset(n - 1, 0)] ^= 2;
  if ((flags & QEL_VIDEOCODEC_AVAILABLE_TopLeft) == 0) mask[0] ^= 1;
}

// The sub-blocks whose top-right neighbour inside the macroblock comes later
// in decoding order.
void VideoCodecBlocksApplyOrder(QelUint8* mask, QelUint n) {
  const QelUint count = n * n;
  mask[3] ^= 2;
  if (count > 4)
    for (QelUint offset : {7u, 11u, 13u, 15u}) mask[offset] ^= 2;
}

bool VideoCodecBlocksGridSize(QelUint n) { return n == 2 || n == 4; }

}  // namespace

void QelVideoCodecFillBlock(QelUint8* block, QelInt stride, QelUint width, QelUint height, QelUint8 value) {
  if (const QelVideoMemSetFunction kernel = VideoCodecBlocksFills().Find(width, height))
    kernel(block, stride, value);
  else
    QelVideoCommonOptimizedFunctions.QelMemSetWxH_(block, stride, width, height, value);
}

void QelVideoCodecZeroBlock(QelUint8* block, QelInt stride, QelUint width, QelUint height) {
  if (const QelVideoMemZeroBlockFunction kernel = VideoCodecBlocksZeros().Find(width, height))
    kernel(block, stride);
  else
    QelMemZeroWxH_(block, stride, width, height);
}

void QelVideoCodecZeroBlockInt16(QelInt16* block, QelInt stride, QelUint width, QelUint height) {
  if (const QelVideoMemZeroInt16Function kernel = VideoCodecBlocksZerosInt16().Find(width, height))
    kernel(block, stride);
  else
    QelMemZeroWxHInt16_(block, stride, width, height);
}

void QelVideoCodecZeroBlockPairInt16(QelInt16* first, QelInt16* second, QelInt stride, QelUint width, QelUint height) {
  QelMemZeroWxHInt16Dual_(first, second, stride, width, height);
}

QelBool QelVideoCodecBuildAvailability(QelUint8* mask, QelUint n, QelUint flags) {
  if (!VideoCodecBlocksGridSize(n)) return false;
  VideoCodecBlocksApplyFlags(mask, n, flags);
  VideoCodecBlocksApplyOrder(mask, n);
  return true;
}

QelBool QelVideoCodecBuildAvailabilityPair(QelUint8* mask, QelUint n, QelUint8* secondMask, QelUint m, QelUint flags) {
  if (!VideoCodecBlocksGridSize(n) || !VideoCodecBlocksGridSize(m)) return false;
  VideoCodecBlocksApplyFlags(mask, n, flags);
  VideoCodecBlocksApplyFlags(secondMask, m, flags);
  VideoCodecBlocksApplyOrder(mask, n);
  VideoCodecBlocksApplyOrder(secondMask, m);
  return true;
}
