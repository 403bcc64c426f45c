#include "H264Common/QelH264SliceContext.h"

#include "H264Common/QelH264CodecCommonOptimizedFunctions.h"
#include "H264Common/QelH264NonZeroBlocks.h"
#include "VideoCodec/QelVideoCodecBlocks.h"

#include <algorithm>
#include <cstring>

namespace {

// Cache positions.
constexpr QelUint H264SliceMvAt(QelUint row, QelUint column) { return row * 6 + column; }
constexpr QelUint H264SliceRefAt(QelUint row, QelUint column) { return row * 4 + column; }
constexpr QelUint kH264SliceMvRowToRef[5] = {0, 1, 1, 2, 2};
constexpr QelUint kH264SliceMvColumnToRef[6] = {0, 1, 1, 2, 2, 3};

// The blocks and partitions of a neighbour that face this macroblock.
constexpr QelUint8 kH264SliceRightColumn[4] = {5, 7, 13, 15};  // of A, top to bottom
constexpr QelUint8 kH264SliceBottomRow[4] = {10, 11, 14, 15};  // of B, left to right

struct H264SliceNeighbours {
  const QelH264Macroblock* a;
  const QelH264Macroblock* b;
  const QelH264Macroblock* c;
  const QelH264Macroblock* d;
};

H264SliceNeighbours H264SliceFind(const QelH264Macroblock* mb, QelUint flags, QelUint mbsPerRow) {
  const QelH264Macroblock* above = mb - mbsPerRow;
  return {(flags & QEL_H264NEIGHBOUR_A) ? mb - 1 : nullptr, (flags & QEL_H264NEIGHBOUR_B) ? above : nullptr,
          (flags & QEL_H264NEIGHBOUR_C) ? above + 1 : nullptr, (flags & QEL_H264NEIGHBOUR_D) ? above - 1 : nullptr};
}

QelUint8 H264SliceRef(const QelH264Macroblock* n, QelUint partition) {
  if (n == nullptr) return QEL_H264_REF_NotAvailable;
  if (QelH264MacroblockIsIntra(n)) return QEL_H264_REF_Intra;
  return n->refIdx[partition];
}

// Copies a neighbour's block into a cache entry when the neighbour is
// inter and that block's reference is an index.
void H264SliceCopy(QelH264Mv* cache, QelUint at, const QelH264Macroblock* n, QelUint block, bool differences) {
  if (n == nullptr || QelH264MacroblockIsIntra(n) || n->refIdx[block / 4] >= 64) return;
  cache[at] = differences ? n->mvd[block] : n->mv[block];
}

void H264SliceLoadMotion(const H264SliceNeighbours& n, QelH264SliceContext* ctx, bool differences) {
  QelH264Mv* cache = differences ? ctx->mvdCache : ctx->mvCache;
  for (QelUint i = 0; i < 4; ++i) {
    H264SliceCopy(cache, H264SliceMvAt(1 + i, 0), n.a, kH264SliceRightColumn[i], differences);
    H264SliceCopy(cache, H264SliceMvAt(0, 1 + i), n.b, kH264SliceBottomRow[i], differences);
  }
  H264SliceCopy(cache, H264SliceMvAt(0, 5), n.c, 10, differences);
  H264SliceCopy(cache, H264SliceMvAt(0, 0), n.d, 15, differences);
}

void H264SliceLoadCommon(const H264SliceNeighbours& n, QelH264SliceContext* ctx) {
  QelUint8* ref = ctx->refCache;
  std::fill(ref, ref + 12, QEL_H264_REF_NotAvailable);
  ref[H264SliceRefAt(0, 0)] = H264SliceRef(n.d, 3);
  ref[H264SliceRefAt(0, 1)] = H264SliceRef(n.b, 2);
  ref[H264SliceRefAt(0, 2)] = H264SliceRef(n.b, 3);
  ref[H264SliceRefAt(0, 3)] = H264SliceRef(n.c, 2);
  ref[H264SliceRefAt(1, 0)] = H264SliceRef(n.a, 1);
  ref[H264SliceRefAt(2, 0)] = H264SliceRef(n.a, 3);
  H264SliceLoadMotion(n, ctx, false);
}

QelUint8 H264SliceRefGtZero(const QelH264Macroblock* n, QelUint partition) {
  if (n == nullptr || QelH264MacroblockIsIntra(n) || n->baseMode || n->motionPred[partition]) return 0;
  return n->refIdx[partition];
}

bool H264SliceIsPcm(const QelH264Macroblock* n) { return n != nullptr && n->type == QEL_H264MB_IPcm; }

void H264SliceLoadCabacIncrements(const H264SliceNeighbours& n, QelH264SliceContext* ctx) {
  const QelH264Macroblock* sides[2] = {n.a, n.b};
  ctx->skipInc = ctx->mbTypeInc = ctx->chromaPredInc = ctx->baseModeInc = 0;
  ctx->cbpLumaA = ctx->cbpLumaB = 0;
  ctx->cbpChromaBin0 = 0;
  ctx->cbpChromaBin1 = 4;
  ctx->cbfLumaDcInc = ctx->cbfCbDcInc = ctx->cbfCrDcInc = 0;
  for (QelUint k = 0; k < 2; ++k) {
    const QelH264Macroblock* m = sides[k];
    const QelUint8 weight = static_cast<QelUint8>(1u << k);
    if (m == nullptr || m->baseMode == 0) ++ctx->baseModeInc;
    if (m == nullptr) continue;
    if (m->type != QEL_H264MB_SkipP && m->type != QEL_H264MB_SkipB) ++ctx->skipInc;
    if (m->type > QEL_H264MB_Intra8x8) ++ctx->mbTypeInc;
    if (m->type < 4 && m->intraChromaMode != 0) ++ctx->chromaPredInc;
    const bool pcm = H264SliceIsPcm(m);
    const QelUint chroma = pcm ? 2u : m->cbp >> 4;
    if (!pcm) {
      const QelUint8 inverted = static_cast<QelUint8>(~m->cbp);
      if (k == 0)
        ctx->cbpLumaA = inverted & 0x0A;
      else
        ctx->cbpLumaB = inverted & 0x0C;
    }
    if (chroma != 0) ctx->cbpChromaBin0 = static_cast<QelUint8>(ctx->cbpChromaBin0 + weight);
    if (chroma == 2) ctx->cbpChromaBin1 = static_cast<QelUint8>(ctx->cbpChromaBin1 + weight);
    ctx->cbfLumaDcInc = static_cast<QelUint8>(ctx->cbfLumaDcInc + weight * (pcm ? 1 : m->cbfLumaDc != 0));
    ctx->cbfCbDcInc = static_cast<QelUint8>(ctx->cbfCbDcInc + weight * (pcm ? 1 : m->cbfCbDc != 0));
    ctx->cbfCrDcInc = static_cast<QelUint8>(ctx->cbfCrDcInc + weight * (pcm ? 1 : m->cbfCrDc != 0));
  }
  for (QelUint i = 0; i < 4; ++i) {
    if (n.a != nullptr) ctx->cbfLumaCache[(1 + i) * 5] = H264SliceIsPcm(n.a) ? 1 : n.a->cbf[kH264SliceRightColumn[i]];
    if (n.b != nullptr) ctx->cbfLumaCache[1 + i] = H264SliceIsPcm(n.b) ? 1 : n.b->cbf[kH264SliceBottomRow[i]];
  }
  for (QelUint i = 0; i < 2; ++i) {
    if (n.a != nullptr) {
      ctx->cbfCbCache[(1 + i) * 3] = H264SliceIsPcm(n.a) ? 1 : n.a->cbfCb[1 + 2 * i];
      ctx->cbfCrCache[(1 + i) * 3] = H264SliceIsPcm(n.a) ? 1 : n.a->cbfCr[1 + 2 * i];
    }
    if (n.b != nullptr) {
      ctx->cbfCbCache[1 + i] = H264SliceIsPcm(n.b) ? 1 : n.b->cbfCb[2 + i];
      ctx->cbfCrCache[1 + i] = H264SliceIsPcm(n.b) ? 1 : n.b->cbfCr[2 + i];
    }
  }
}

struct H264SliceCandidate {
  QelH264Mv mv;
  QelUint8 ref;
};

// Block (column, row) of the macroblock, as cache coordinates.
QelUint H264SliceBlockColumn(QelUint block) { return QelH264ZScan4x4[block] % 4; }
QelUint H264SliceBlockRow(QelUint block) { return QelH264ZScan4x4[block] / 4; }

H264SliceCandidate H264SliceCandidateAt(const QelH264Mv* mvCache, const QelUint8* refCache, QelUint row,
                                        QelUint column) {
  return {mvCache[H264SliceMvAt(row, column)],
          refCache[H264SliceRefAt(kH264SliceMvRowToRef[row], kH264SliceMvColumnToRef[column])]};
}

}  // namespace

QelH264SliceContext* QelH264SliceContextConstruct(QelH264SliceContext* context, QelAllocator* allocator) {
  std::memset(context, 0, sizeof(*context));
  context->allocator = allocator;
  if (QEL_H264_SLICE_BIT_BUFFER_SIZE > allocator->maxSingleAllocation) return nullptr;
  context->bitBuffer = static_cast<QelUint8*>(QelAllocatorAllocate(allocator, QEL_H264_SLICE_BIT_BUFFER_SIZE));
  if (context->bitBuffer == nullptr) return nullptr;
  QelBitstreamConstruct(&context->bitCursor, context->bitBuffer, QEL_H264_SLICE_BIT_BUFFER_SIZE, 0);
  return context;
}

void QelH264SliceContextDestruct(QelH264SliceContext* context) {
  if (context->bitBuffer != nullptr)
    QelAllocatorDeallocate(context->allocator, context->bitBuffer, QEL_H264_SLICE_BIT_BUFFER_SIZE);
  context->bitBuffer = nullptr;
}

void QelH264SliceContextStartMacroblock(QelH264SliceContext* context, QelUint mbAddress, QelUint neighbourFlags,
                                        QelUint mbsPerRow) {
  context->currentMb = mbAddress;
  context->mbRow = mbsPerRow == 0 ? 0 : mbAddress / mbsPerRow;
  context->mbColumn = mbsPerRow == 0 ? 0 : mbAddress % mbsPerRow;
  QelVideoCodecBuildAvailabilityPair(context->blockAvailability, 4, context->blockAvailability + 16, 2, neighbourFlags);
}

QelUint QelH264UpdateAvailabilityForSlice(QelUint8* flags, QelUint8* sliceStarted, QelUint firstMb, QelUint mbsPerRow,
                                          QelUint numMbs) {
  if (mbsPerRow == 0 || firstMb >= numMbs) return 0;
  constexpr QelUint8 upper = QEL_H264NEIGHBOUR_B | QEL_H264NEIGHBOUR_C | QEL_H264NEIGHBOUR_D;
  flags[firstMb] = static_cast<QelUint8>(flags[firstMb] & ~(upper | QEL_H264NEIGHBOUR_A));
  sliceStarted[firstMb] = 1;
  const QelUint row = firstMb / mbsPerRow, rowEnd = std::min((row + 1) * mbsPerRow, numMbs);
  QelUint mb = firstMb + 1;
  for (; mb < rowEnd && !sliceStarted[mb]; ++mb) flags[mb] = static_cast<QelUint8>(flags[mb] & ~upper);
  const QelUint below = firstMb + mbsPerRow;
  if (mb == rowEnd && below < numMbs) {
    if (firstMb % mbsPerRow != 0) flags[below - 1] |= QEL_H264NEIGHBOUR_C;
    if (!sliceStarted[below]) flags[below] = static_cast<QelUint8>(flags[below] & ~QEL_H264NEIGHBOUR_D);
  }
  return row;
}

void QelH264LoadNeighboursCavlc(const QelH264Macroblock* macroblock, QelUint neighbourFlags, QelUint mbsPerRow,
                                QelH264SliceContext* context) {
  QelH264ClearMvCache(context->mvCache);
  H264SliceLoadCommon(H264SliceFind(macroblock, neighbourFlags, mbsPerRow), context);
}

void QelH264LoadNeighboursCabac(const QelH264Macroblock* macroblock, QelUint neighbourFlags, QelUint mbsPerRow,
                                QelH264SliceContext* context) {
  QelH264CodecCommonOptimizedFunctions.QelSliceNeighborInit_(context);
  const H264SliceNeighbours n = H264SliceFind(macroblock, neighbourFlags, mbsPerRow);
  H264SliceLoadCommon(n, context);
  H264SliceLoadMotion(n, context, true);
  std::memset(context->refGtZeroCache, 0, sizeof context->refGtZeroCache);
  context->refGtZeroCache[H264SliceRefAt(1, 0)] = H264SliceRefGtZero(n.a, 1);
  context->refGtZeroCache[H264SliceRefAt(2, 0)] = H264SliceRefGtZero(n.a, 3);
  context->refGtZeroCache[H264SliceRefAt(0, 1)] = H264SliceRefGtZero(n.b, 2);
  context->refGtZeroCache[H264SliceRefAt(0, 2)] = H264SliceRefGtZero(n.b, 3);
  H264SliceLoadCabacIncrements(n, context);
}

QelInt QelH264Median3(QelInt a, QelInt b, QelInt c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }

void QelH264ClearMvCache(QelH264Mv* cache) { std::memset(cache, 0, sizeof(QelH264Mv) * 30); }

void QelH264PredictMv(const QelH264Mv* mvCache, const QelUint8* refCache, QelBool is16x8, QelBool is8x16,
                      QelUint refIdx, QelUint partition, QelUint block, QelUint width, QelH264Mv* mv) {
  const QelUint row = 1 + H264SliceBlockRow(block & 15), column = 1 + H264SliceBlockColumn(block & 15);
  const QelUint w = std::clamp<QelUint>(width, 1, 4);
  const H264SliceCandidate a = H264SliceCandidateAt(mvCache, refCache, row, column - 1);
  const H264SliceCandidate b = H264SliceCandidateAt(mvCache, refCache, row - 1, column);
  H264SliceCandidate c{};
  // C lies right of the partition's upper row: outside the cache's
  // macroblock columns it is C or not available; inside it, it exists only
  // when decoded before this block.
  const QelUint cColumn = std::min<QelUint>(column + w, 5);
  bool cMissing = column + w > 5;
  if (!cMissing) {
    c = H264SliceCandidateAt(mvCache, refCache, row - 1, cColumn);
    if (row - 1 >= 1 && cColumn <= 4) {
      const QelUint here = QelH264ZScan4x4[(row - 1) * 4 + (column - 1)];
      const QelUint there = QelH264ZScan4x4[(row - 2) * 4 + (cColumn - 1)];
      cMissing = there > here;
    }
    cMissing = cMissing || c.ref == QEL_H264_REF_NotAvailable;
  }
  if (cMissing) c = H264SliceCandidateAt(mvCache, refCache, row - 1, column - 1);
  const QelUint8 ref = static_cast<QelUint8>(refIdx);
  if (is16x8 && partition == 0 && b.ref == ref) return void(*mv = b.mv);
  if (is16x8 && partition == 1 && a.ref == ref) return void(*mv = a.mv);
  if (is8x16 && partition == 0 && a.ref == ref) return void(*mv = a.mv);
  if (is8x16 && partition == 1 && c.ref == ref) return void(*mv = c.mv);
  const bool bMissing = b.ref == QEL_H264_REF_NotAvailable, cGone = c.ref == QEL_H264_REF_NotAvailable;
  if (bMissing && cGone && a.ref != QEL_H264_REF_NotAvailable) return void(*mv = a.mv);
  const QelInt matches = (a.ref == ref) + (b.ref == ref) + (c.ref == ref);
  if (matches == 1) {
    *mv = a.ref == ref ? a.mv : b.ref == ref ? b.mv : c.mv;
    return;
  }
  mv->x = static_cast<QelInt16>(QelH264Median3(a.mv.x, b.mv.x, c.mv.x));
  mv->y = static_cast<QelInt16>(QelH264Median3(a.mv.y, b.mv.y, c.mv.y));
}

void QelH264PredictMv16x16(const QelH264Mv* mvCache, const QelUint8* refCache, QelUint refIdx, QelH264Mv* mv) {
  QelH264PredictMv(mvCache, refCache, false, false, refIdx, 0, 0, 4, mv);
}

void QelH264PredictSkipMv(const QelH264Mv* mvCache, const QelUint8* refCache, QelUint neighbourFlags, QelH264Mv* mv) {
  const H264SliceCandidate a = H264SliceCandidateAt(mvCache, refCache, 1, 0);
  const H264SliceCandidate b = H264SliceCandidateAt(mvCache, refCache, 0, 1);
  auto still = [](const H264SliceCandidate& n) { return n.ref == 0 && n.mv.x == 0 && n.mv.y == 0; };
  if ((neighbourFlags & QEL_H264NEIGHBOUR_A) == 0 || (neighbourFlags & QEL_H264NEIGHBOUR_B) == 0 || still(a) ||
      still(b)) {
    *mv = {0, 0};
    return;
  }
  QelH264PredictMv16x16(mvCache, refCache, 0, mv);
}

void QelSliceNeighborInit_C(QelH264SliceContext* context) {
  std::memset(context->mvCache, 0, sizeof context->mvCache);
  std::memset(context->refCache, 0, sizeof context->refCache);
  std::memset(context->mvdCache, 0, sizeof context->mvdCache);
  std::memset(context->cbfLumaCache, 0, sizeof context->cbfLumaCache);
  std::memset(context->cbfCbCache, 0, sizeof context->cbfCbCache);
  std::memset(context->cbfCrCache, 0, sizeof context->cbfCrCache);
}
