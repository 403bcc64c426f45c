// The decoder's residual prediction over its chain of reference layers: the
// reference residual is rebuilt from the stored coefficients only where the
// macroblock reads it, and a reference macroblock that itself predicted its
// residual from the layer below gets that layer's residual back before it
// is up-sampled, so that the prediction carries both levels.
#include "H264Common/QelH264CodecCommonOptimizedFunctions.h"
#include "H264Common/QelH264InterLayerResidual.h"
#include "Video/QelVideoBlockArithmetic.h"
#include "Video/QelVideoBlockCopy.h"
#include "Video/QelVideoCommonOptimizedFunctions.h"

#include <algorithm>
#include <cstring>

namespace {

// A part of a macroblock in 4x4 blocks: luma blocks [x, x + count) by
// [y, y + count), chroma blocks likewise in each plane.
struct ResidualChainRegion {
  QelInt lumaX, lumaY, lumaCount;
  QelInt chromaX, chromaY, chromaCount;
};

constexpr ResidualChainRegion kResidualChainWholeMb{0, 0, 4, 0, 0, 2};

ResidualChainRegion ResidualChainQuadrant(QelInt qx, QelInt qy) { return {2 * qx, 2 * qy, 2, qx, qy, 1}; }

// Quantisers come from records a damaged stream may have filled.
QelInt ResidualChainQp(QelUint8 qp) { return std::min<QelInt>(qp, 51); }

const QelH264Macroblock& ResidualChainMb(const QelH264ResidualChainRecord& r, QelInt column, QelInt row) {
  column = std::clamp(column, 0, r.widthMbs - 1);
  row = std::clamp(row, 0, r.heightMbs - 1);
  return r.mbs[row * r.widthMbs + column];
}

// The region's transform blocks of mb, from the record's coefficients into
// its residual planes (an 8x8 transform block whole when the region holds
// part of it).
void ResidualChainRebuild(const QelH264ResidualChainRecord& r, const QelH264Macroblock& mb,
                          const ResidualChainRegion& region) {
  const QelH264LayerPlanes &c = r.coefficientPlanes, &s = r.residualPlanes;
  const QelInt step = mb.transform8x8 ? 2 : 1;
  for (QelInt y = region.lumaY & -step; y < region.lumaY + region.lumaCount; y += step)
    for (QelInt x = region.lumaX & -step; x < region.lumaX + region.lumaCount; x += step) {
      const QelInt16* from = c.luma + mb.lumaOffset + 4 * y * c.lumaStride + 4 * x;
      QelInt16* to = s.luma + mb.lumaOffset + 4 * y * s.lumaStride + 4 * x;
      if (step == 2)
        QelRebuildResidual8x8_(from, c.lumaStride, to, s.lumaStride, r.interScaling8x8, ResidualChainQp(mb.qpY));
      else
        QelRebuildResidual4x4_(from, c.lumaStride, to, s.lumaStride, r.interScaling4x4[0], ResidualChainQp(mb.qpY));
    }
  const QelInt16* const from[2] = {c.cb, c.cr};
  QelInt16* const to[2] = {s.cb, s.cr};
  const QelInt qps[2] = {ResidualChainQp(mb.qpCb), ResidualChainQp(mb.qpCr)};
  for (QelInt plane = 0; plane < 2; ++plane)
    for (QelInt y = region.chromaY; y < region.chromaY + region.chromaCount; ++y)
      for (QelInt x = region.chromaX; x < region.chromaX + region.chromaCount; ++x) {
        const QelInt16* block = from[plane] + mb.chromaOffset + 4 * y * c.chromaStride + 4 * x;
        QelRebuildResidual4x4Dc_(block, c.chromaStride, to[plane] + mb.chromaOffset + 4 * y * s.chromaStride + 4 * x,
                                 s.chromaStride, r.interScaling4x4[1 + plane], qps[plane], block[0]);
      }
}

// The residual of `lower` under the region of the macroblock at (column,
// row) of the layer above it, at that layer's resolution, into the
// context's output blocks at the region's place; false for a ratio without
// such a path (3:2 takes no second level).
bool ResidualChainLower(const QelH264ResidualChainRecord& lower, QelInt column, QelInt row,
                        const ResidualChainRegion& region, QelH264SliceContext* context) {
  const QelH264CodecCommonOptimizedFunctionsTable& kernels = QelH264CodecCommonOptimizedFunctions;
  const QelH264LayerPlanes& s = lower.residualPlanes;
  const QelInt x = column - lower.params.offsetX, y = row - lower.params.offsetY;
  if (lower.ratioKind == 0) {
    const QelH264Macroblock& mb = ResidualChainMb(lower, x, y);
    if (!lower.rebuilt) ResidualChainRebuild(lower, mb, region);
    for (QelInt i = 4 * region.lumaY; i < 4 * (region.lumaY + region.lumaCount); ++i)
      std::memcpy(context->predictedLuma + 16 * i + 4 * region.lumaX,
                  s.luma + mb.lumaOffset + i * s.lumaStride + 4 * region.lumaX,
                  4 * region.lumaCount * sizeof(QelInt16));
    const QelInt16* const planes[2] = {s.cb, s.cr};
    for (QelInt plane = 0; plane < 2; ++plane)
      for (QelInt i = 4 * region.chromaY; i < 4 * (region.chromaY + region.chromaCount); ++i)
        std::memcpy(context->predictedChroma + 64 * plane + 8 * i + 4 * region.chromaX,
                    planes[plane] + mb.chromaOffset + i * s.chromaStride + 4 * region.chromaX,
                    4 * region.chromaCount * sizeof(QelInt16));
    return true;
  }
  if (lower.ratioKind != 1) return false;
  const QelInt cx = std::clamp(x, 0, 2 * lower.widthMbs - 1), cy = std::clamp(y, 0, 2 * lower.heightMbs - 1);
  const QelH264Macroblock& mb = ResidualChainMb(lower, cx / 2, cy / 2);
  const QelInt qx = cx & 1, qy = cy & 1;
  // Every 4x4 block of the region is a 2x2 area below; the macroblock's
  // chroma is one 4x4 block there.
  const ResidualChainRegion below{
      2 * qx + region.lumaX / 2, 2 * qy + region.lumaY / 2, region.lumaCount / 2, qx, qy, 1};
  if (!lower.rebuilt) ResidualChainRebuild(lower, mb, below);
  const QelInt16* luma = s.luma + mb.lumaOffset;
  if (mb.transform8x8 && region.lumaCount == 4) {
    kernels.QelResampleBlockResiduesLuma8x8_(luma + 8 * qy * s.lumaStride + 8 * qx, s.lumaStride,
                                             context->predictedLuma, 16);
  } else {
    for (QelInt by = below.lumaY; by < below.lumaY + below.lumaCount; ++by)
      for (QelInt bx = below.lumaX; bx < below.lumaX + below.lumaCount; ++bx)
        kernels.QelResampleBlockResiduesLuma4x4_(luma + 4 * by * s.lumaStride + 4 * bx, s.lumaStride,
                                                 context->predictedLuma + 8 * (by - 2 * qy) * 16 + 8 * (bx - 2 * qx),
                                                 16);
  }
  const QelInt16* const planes[2] = {s.cb, s.cr};
  for (QelInt plane = 0; plane < 2; ++plane)
    kernels.QelResampleBlockResiduesLuma4x4_(planes[plane] + mb.chromaOffset + 4 * qy * s.chromaStride + 4 * qx,
                                             s.chromaStride, context->predictedChroma + 64 * plane, 8);
  return true;
}

// One tile of the lower residual over the reference residual: copied,
// added, or added with every sum clipped.
struct ResidualChainTileKernels {
  QelVideoCopyInt16Function copy;
  QelVideoAddInt16Function add;
  QelVideoAddInt16Function addClipped;
};

void ResidualChainCombineTile(const ResidualChainTileKernels& kernels, bool copy, bool clip, const QelInt16* low,
                              QelInt lowStride, QelInt16* dst, QelInt stride) {
  if (copy)
    kernels.copy(low, lowStride, dst, stride);
  else
    (clip ? kernels.addClipped : kernels.add)(dst, stride, low, lowStride, dst, stride);
}

// The lower residual in the context's output blocks over the region of
// mb's residual: copied when mb coded no residual of its own, else added.
void ResidualChainCombine(const QelH264ResidualChainRecord& r, const QelH264Macroblock& mb,
                          const ResidualChainRegion& region, const QelH264SliceContext& context) {
  const QelVideoCommonOptimizedFunctionsTable& video = QelVideoCommonOptimizedFunctions;
  const ResidualChainTileKernels luma{video.QelCopy8x8Int16_, video.QelAdd8x8Int16_, QelAdd8x8Int16Clip_C};
  const ResidualChainTileKernels chroma{video.QelCopy4x4Int16_, video.QelAdd4x4Int16_, QelAdd4x4Int16Clip_C};
  const QelH264LayerPlanes& s = r.residualPlanes;
  const bool copy = mb.cbp == 0, clip = context.codecVersion >= 4;
  for (QelInt y = region.lumaY; y < region.lumaY + region.lumaCount; y += 2)
    for (QelInt x = region.lumaX; x < region.lumaX + region.lumaCount; x += 2)
      ResidualChainCombineTile(luma, copy, clip, context.predictedLuma + 4 * y * 16 + 4 * x, 16,
                               s.luma + mb.lumaOffset + 4 * y * s.lumaStride + 4 * x, s.lumaStride);
  QelInt16* const planes[2] = {s.cb, s.cr};
  for (QelInt plane = 0; plane < 2; ++plane)
    for (QelInt y = region.chromaY; y < region.chromaY + region.chromaCount; ++y)
      for (QelInt x = region.chromaX; x < region.chromaX + region.chromaCount; ++x)
        ResidualChainCombineTile(chroma, copy, clip, context.predictedChroma + 64 * plane + 4 * y * 8 + 4 * x, 8,
                                 planes[plane] + mb.chromaOffset + 4 * y * s.chromaStride + 4 * x, s.chromaStride);
}

void ResidualChainRebuildMb(const QelH264ResidualChainRecord& r, QelInt column, QelInt row,
                            const ResidualChainRegion& region, QelH264SliceContext* context) {
  const QelH264Macroblock& mb = ResidualChainMb(r, column, row);
  ResidualChainRebuild(r, mb, region);
  if (r.lower == nullptr || mb.hasResidual == 0) return;
  if (ResidualChainLower(*r.lower, column, row, region, context)) ResidualChainCombine(r, mb, region, *context);
}

// Every reference macroblock that the general-ratio window of the
// context's macroblock reaches, in luma or in chroma, whole.
void ResidualChainRebuildUnderWindow(const QelH264ResidualChainRecord& r, QelH264SliceContext* context) {
  QelInt first[2] = {r.widthMbs - 1, r.heightMbs - 1}, last[2] = {0, 0};
  for (const bool chroma : {false, true}) {
    const QelInt size = chroma ? 8 : 16;
    QelInt64 start[2], end[2];
    const QelInt mbX = static_cast<QelInt>(context->mbColumn), mbY = static_cast<QelInt>(context->mbRow);
    QelResidualRefLocation_(chroma, 0, 0, mbX, mbY, &start[0], &start[1], &r);
    QelResidualRefLocation_(chroma, size - 1, size - 1, mbX, mbY, &end[0], &end[1], &r);
    const QelInt limits[2] = {size * r.widthMbs - 1, size * r.heightMbs - 1};
    for (QelInt d = 0; d < 2; ++d) {
      // The window reaches one position past the last sample's.
      first[d] = std::min<QelInt>(first[d], std::clamp<QelInt64>(start[d] >> 4, 0, limits[d]) / size);
      last[d] = std::max<QelInt>(last[d], std::clamp<QelInt64>((end[d] >> 4) + 1, 0, limits[d]) / size);
    }
  }
  for (QelInt row = first[1]; row <= last[1]; ++row)
    for (QelInt column = first[0]; column <= last[0]; ++column)
      ResidualChainRebuildMb(r, column, row, kResidualChainWholeMb, context);
}

}  // namespace

bool QelInterLayerResidualPredict_(const QelH264ResidualChainRecord* chain, QelH264SliceContext* sliceContext,
                                   bool rebuildBase, bool sliceIsIntra, QelUint ratioKind) {
  const QelH264ResidualChainRecord& base = *chain;
  if (base.widthMbs <= 0 || base.heightMbs <= 0) {
    std::memset(sliceContext->predictedLuma, 0, sizeof sliceContext->predictedLuma);
    std::memset(sliceContext->predictedChroma, 0, sizeof sliceContext->predictedChroma);
    return true;
  }
  const bool rebuild = rebuildBase && !sliceIsIntra && !base.rebuilt;
  if (ratioKind == 2) {
    if (rebuild) ResidualChainRebuildUnderWindow(base, sliceContext);
    const QelInt mbX = static_cast<QelInt>(sliceContext->mbColumn), mbY = static_cast<QelInt>(sliceContext->mbRow);
    QelResidualPredictGeneral_(false, mbX, mbY, chain, sliceContext);
    QelResidualPredictGeneral_(true, mbX, mbY, chain, sliceContext);
    return true;
  }
  const QelInt scale = ratioKind == 1 ? 2 : 1;
  const QelInt x =
      std::clamp(static_cast<QelInt>(sliceContext->mbColumn) - base.params.offsetX, 0, scale * base.widthMbs - 1);
  const QelInt y =
      std::clamp(static_cast<QelInt>(sliceContext->mbRow) - base.params.offsetY, 0, scale * base.heightMbs - 1);
  const QelInt column = x / scale, row = y / scale;
  const ResidualChainRegion region = scale == 2 ? ResidualChainQuadrant(x & 1, y & 1) : kResidualChainWholeMb;
  if (rebuild) ResidualChainRebuildMb(base, column, row, region, sliceContext);
  const QelH264Macroblock& mb = ResidualChainMb(base, column, row);
  if (scale == 2) {
    QelInterLayerResidualPredict1To2_(&base.params, &base.residualPlanes, &mb, x, y, sliceContext);
    return true;
  }
  // Equal resolution: the reference macroblock's residual as it stands.
  const QelH264LayerPlanes& s = base.residualPlanes;
  for (QelInt i = 0; i < 16; ++i)
    std::memcpy(sliceContext->predictedLuma + 16 * i, s.luma + mb.lumaOffset + i * s.lumaStride, 16 * sizeof(QelInt16));
  const QelInt16* const planes[2] = {s.cb, s.cr};
  for (QelInt plane = 0; plane < 2; ++plane)
    for (QelInt i = 0; i < 8; ++i)
      std::memcpy(sliceContext->predictedChroma + 64 * plane + 8 * i,
                  planes[plane] + mb.chromaOffset + i * s.chromaStride, 8 * sizeof(QelInt16));
  return true;
}
