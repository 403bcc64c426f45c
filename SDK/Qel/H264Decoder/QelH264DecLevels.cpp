#include "H264Decoder/QelH264DecLevels.h"

#include "H264Common/QelH264InterLayerCoefficients.h"
#include "H264Common/QelH264NonZeroBlocks.h"
#include "H264Decoder/QelH264DecInterLayer.h"

#include <algorithm>
#include <cstring>

namespace {

// The context keeps luma levels as four 8x8 quadrants; the level planes
// are 16x16 raster.
QelInt16& H264DecLevelsLuma(QelH264SliceContext* context, QelUint x, QelUint y) {
  return context->lumaCoefficients[(y / 8) * 2 + x / 8][(y % 8) * 8 + x % 8];
}

// Coefficient counts of a 4x4 block of a level plane.
QelUint8 H264DecLevelsCount(const QelInt16* block, QelUint stride) {
  QelUint8 n = 0;
  for (QelUint y = 0; y < 4; ++y)
    for (QelUint x = 0; x < 4; ++x) n = static_cast<QelUint8>(n + (block[y * stride + x] != 0 ? 1 : 0));
  return n;
}

}  // namespace

QelBool QelH264DecLevelsPredicted(const QelH264DecLayer* layer, const QelH264Macroblock* mb, QelUint mbIndex) {
  const QelH264DecLayer* base = layer->baseLayer;
  if (layer->tcoeff_level_prediction_flag == 0 || base == nullptr || base->levels == nullptr ||
      layer->spatialRatio != 0)
    return false;
  if (QelH264MacroblockIsIntra(mb)) return mb->baseMode != 0;
  // Inter levels refine only the levels of an inter macroblock below.
  return layer->residualPredicted != nullptr && layer->residualPredicted[mbIndex] != 0 &&
         !QelH264MacroblockIsIntra(QelH264DecBaseMb(layer, mbIndex));
}

void QelH264DecPredictLevels(const QelH264DecLayer* layer, QelH264SliceContext* context, QelH264Macroblock* mb,
                             QelUint mbIndex, QelUint8* counts) {
  const QelH264DecLayer* base = layer->baseLayer;
  const QelH264Macroblock* baseMb = QelH264DecBaseMb(layer, mbIndex);
  const QelInt16* baseLevels = base->levels + static_cast<QelSizeT>(baseMb - base->mbs) * QEL_H264_DEC_LEVELS_PER_MB;
  alignas(16) QelInt16 luma[256];
  for (QelUint y = 0; y < 16; ++y)
    for (QelUint x = 0; x < 16; ++x) luma[y * 16 + x] = H264DecLevelsLuma(context, x, y);
  // A macroblock coded without chroma DC starts its refinement from none.
  if ((mb->cbp >> 4) == 0) std::memset(context->chromaDc, 0, sizeof context->chromaDc);
  const bool intra16x16 = mb->type == QEL_H264MB_Intra16x16;
  QelInterLayerLevelPredict_(context, luma, context->chromaCoefficients[0], context->chromaCoefficients[1], 16, 8,
                             baseLevels, baseLevels + 256, baseLevels + 320, 16, 8, mb->qpY, mb->qpCb, mb->qpCr,
                             baseMb->qpY, baseMb->qpCb, baseMb->qpCr, intra16x16);
  for (QelUint y = 0; y < 16; ++y)
    for (QelUint x = 0; x < 16; ++x) H264DecLevelsLuma(context, x, y) = luma[y * 16 + x];
  QelUint lumaPattern = 0;
  for (QelUint b = 0; b < 16; ++b) {
    const QelUint raster = QelH264ZScan4x4[b];
    counts[b] = H264DecLevelsCount(luma + (raster / 4) * 64 + (raster % 4) * 4, 16);
    if (counts[b] != 0 || (intra16x16 && context->lumaDc[raster] != 0)) lumaPattern |= 1u << (b / 4);
  }
  QelUint chromaPattern = 0;
  for (QelUint plane = 0; plane < 2; ++plane)
    for (QelUint blk = 0; blk < 4; ++blk) {
      QelInt16* block = context->chromaCoefficients[plane] + (blk / 2) * 32 + (blk % 2) * 4;
      // The first position belongs to the DC array.
      block[0] = 0;
      counts[16 + 4 * plane + blk] = H264DecLevelsCount(block, 8);
      if (counts[16 + 4 * plane + blk] != 0) chromaPattern = 2;
      if (chromaPattern == 0 && context->chromaDc[plane][blk] != 0) chromaPattern = 1;
    }
  mb->cbp =
      static_cast<QelUint8>(std::max<QelUint>(mb->cbp >> 4, std::max<QelUint>(baseMb->cbp >> 4, chromaPattern)) << 4 |
                            ((mb->cbp | baseMb->cbp | lumaPattern) & 15));
}

void QelH264DecStoreLevels(QelH264DecLayer* layer, const QelH264SliceContext* context, const QelH264Macroblock* mb,
                           QelUint mbIndex) {
  QelInt16* out = layer->levels + QelSizeT{mbIndex} * QEL_H264_DEC_LEVELS_PER_MB;
  if (mb->type == QEL_H264MB_IPcm || mb->type == QEL_H264MB_SkipP || mb->type == QEL_H264MB_SkipB) {
    std::memset(out, 0, QEL_H264_DEC_LEVELS_PER_MB * sizeof(QelInt16));
    return;
  }
  for (QelUint y = 0; y < 16; ++y)
    for (QelUint x = 0; x < 16; ++x)
      out[y * 16 + x] = context->lumaCoefficients[(y / 8) * 2 + x / 8][(y % 8) * 8 + x % 8];
  if (mb->type == QEL_H264MB_Intra16x16)
    for (QelUint block = 0; block < 16; ++block) out[(block / 4) * 64 + (block % 4) * 4] = context->lumaDc[block];
  const bool chromaDc = (mb->cbp >> 4) != 0;
  for (QelUint plane = 0; plane < 2; ++plane) {
    QelInt16* chroma = out + 256 + 64 * plane;
    std::memcpy(chroma, context->chromaCoefficients[plane], 64 * sizeof(QelInt16));
    for (QelUint blk = 0; blk < 4; ++blk)
      chroma[(blk / 2) * 32 + (blk % 2) * 4] = chromaDc ? context->chromaDc[plane][blk] : QelInt16{0};
  }
}

void QelH264DecLevelsCarryQps(QelH264DecLayer* layer) {
  for (QelUint n = 1; n < layer->mbCount; ++n) {
    QelH264Macroblock& mb = layer->mbs[n];
    if ((mb.type & 3) == QEL_H264MB_Intra16x16 || mb.hasResidual != 0) continue;
    const QelH264Macroblock& previous = layer->mbs[n - 1];
    mb.qpY = previous.qpY;
    mb.qpCb = previous.qpCb;
    mb.qpCr = previous.qpCr;
  }
}
