#include "H264Decoder/QelH264DecReconstruct.h"

#include "H264Common/QelH264CodecCommonOptimizedFunctions.h"
#include "H264Common/QelH264IntraPrediction.h"
#include "H264Common/QelH264NonZeroBlocks.h"
#include "H264Decoder/QelH264DecInterLayer.h"
#include "H264Decoder/QelH264DecLevels.h"
#include "H264Decoder/QelH264DecMotion.h"
#include "Video/QelVideoCommonOptimizedFunctions.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr QelUint8 kH264DecRecLevelScaleDc[6] = {10, 11, 13, 14, 16, 18};
constexpr QelUint8 kH264DecRecChromaQp[22] = {29, 30, 31, 32, 32, 33, 34, 34, 35, 35, 36,
                                              36, 37, 37, 37, 38, 38, 38, 39, 39, 39, 39};
alignas(16) constexpr QelInt16 kH264DecRecZero[256] = {};
// "Unsupported macroblock mode".
constexpr QelInt kH264DecRecUnsupportedMb = 32;

struct H264DecRecPlanes {
  QelUint8* y;
  QelUint8* u;
  QelUint8* v;
  QelInt lumaStride;
  QelInt chromaStride;
};

// Availability bits of the intra predictors' mode word.
QelUint H264DecRecModeBits(bool left, bool up, bool upRight) {
  return (left ? QEL_H264_INTRA_LeftAvailable : 0u) | (up ? QEL_H264_INTRA_UpperAvailable : 0u) |
         (upRight ? QEL_H264_INTRA_UpperRightAvailable : 0u);
}

// The neighbours that intra prediction may read: with constrained intra
// prediction, inter macroblocks count as missing.
QelUint H264DecRecIntraNeighbours(const QelH264DecLayer* layer, QelUint mbIndex, QelUint neighbours) {
  if (layer->pps->constrained_intra_pred_flag == 0) return neighbours;
  const QelUint w = layer->widthMbs;
  const QelH264Macroblock* mbs = layer->mbs;
  QelUint flags = neighbours;
  if ((flags & QEL_H264NEIGHBOUR_A) && !QelH264MacroblockIsIntra(&mbs[mbIndex - 1])) flags &= ~QEL_H264NEIGHBOUR_A;
  if ((flags & QEL_H264NEIGHBOUR_B) && !QelH264MacroblockIsIntra(&mbs[mbIndex - w])) flags &= ~QEL_H264NEIGHBOUR_B;
  if ((flags & QEL_H264NEIGHBOUR_C) && !QelH264MacroblockIsIntra(&mbs[mbIndex - w + 1])) flags &= ~QEL_H264NEIGHBOUR_C;
  if ((flags & QEL_H264NEIGHBOUR_D) && !QelH264MacroblockIsIntra(&mbs[mbIndex - w - 1])) flags &= ~QEL_H264NEIGHBOUR_D;
  return flags;
}

// The scaling lists of a macroblock; null pointers for flat scaling.
struct H264DecRecScale {
  const QelInt* luma;
  const QelInt* chroma[2];
  const QelInt* luma8x8;
};

// Dequantisation and inverse transform of one 4x4 block into out (rows of
// outStride values), the DC replaced when dc is given.
void H264DecRecBlock4x4(const QelInt16* coefficients, QelInt qp, const QelInt16* dc, const QelInt* weights,
                        QelInt16* out, QelInt outStride) {
  const QelH264CodecCommonOptimizedFunctionsTable& k = QelH264CodecCommonOptimizedFunctions;
  if (weights == nullptr) {
    if (dc != nullptr)
      k.QelDequantInvTrans4x4NoDcDequant_(coefficients, 8, out, outStride, qp, *dc);
    else
      k.QelDequantInvTrans4x4_(coefficients, 8, out, outStride, qp);
    return;
  }
  QelDequantS4x4_(coefficients, 8, out, outStride, weights, qp);
  if (dc != nullptr) out[0] = *dc;
  k.QelInvTrans4x4_(out, outStride, out, outStride);
}

// Residual of luma 4x4 block b (decoding order); false, nothing written,
// when it has no coefficient and no DC.
bool H264DecRecLumaBlock(const QelH264SliceContext* ctx, QelUint b, QelInt qp, const QelInt16* dc, bool counted,
                         QelInt16* out, QelInt outStride, const QelInt* weights) {
  const QelInt16* coefficients = ctx->lumaCoefficients[b / 4] + ((b / 2) % 2) * 32 + (b % 2) * 4;
  const QelInt16* blockDc = dc != nullptr ? &dc[QelH264ZScan4x4[b]] : nullptr;
  if (!counted && (blockDc == nullptr || *blockDc == 0)) return false;
  H264DecRecBlock4x4(coefficients, qp, blockDc, weights, out, outStride);
  return true;
}

// The 16x16 luma residual of a macroblock with the 4x4 transform (rows of
// 16); false when it is all zero.
bool H264DecRecLumaResidual(const QelH264SliceContext* ctx, const QelUint8* counts, QelInt qp, const QelInt16* dc,
                            const QelInt* weights, QelInt16* residual) {
  std::memset(residual, 0, 256 * sizeof(QelInt16));
  bool any = false;
  for (QelUint b = 0; b < 16; ++b) {
    const QelUint raster = QelH264ZScan4x4[b];
    any |= H264DecRecLumaBlock(ctx, b, qp, dc, counts[b] != 0, residual + (raster / 4) * 64 + (raster % 4) * 4, 16,
                               weights);
  }
  return any;
}

// The 8x8 residual of one chroma plane; false when it is all zero.
bool H264DecRecChromaResidual(QelH264SliceContext* ctx, const QelUint8* counts, QelUint plane, QelUint8 qp,
                              QelUint chromaPattern, const H264DecRecScale& scale, QelInt16* residual) {
  const QelInt* weights = scale.chroma[plane];
  if (chromaPattern != 0) QelH264ChromaDcDequant(ctx->chromaDc[plane], qp, weights != nullptr ? weights[0] : 16);
  std::memset(residual, 0, 64 * sizeof(QelInt16));
  bool any = false;
  for (QelUint blk = 0; blk < 4; ++blk) {
    const QelInt16 dc = chromaPattern != 0 ? ctx->chromaDc[plane][blk] : QelInt16{0};
    if (counts[16 + 4 * plane + blk] == 0 && dc == 0) continue;
    const QelInt16* coefficients = ctx->chromaCoefficients[plane] + (blk / 2) * 32 + (blk % 2) * 4;
    H264DecRecBlock4x4(coefficients, qp, &dc, weights, residual + (blk / 2) * 32 + (blk % 2) * 4, 8);
    any = true;
  }
  return any;
}

void H264DecRecChroma(QelH264SliceContext* ctx, const QelUint8* counts, const QelUint8* qps, QelUint8* const* dsts,
                      const QelUint8* const* preds, QelInt predStride, QelInt stride, QelUint chromaPattern,
                      const H264DecRecScale& scale) {
  for (QelUint plane = 0; plane < 2; ++plane) {
    alignas(16) QelInt16 residual[64];
    const bool any = H264DecRecChromaResidual(ctx, counts, plane, qps[plane], chromaPattern, scale, residual);
    // A prediction made in place needs nothing more without a residual.
    if (!any && preds[plane] == dsts[plane]) continue;
    QelVideoCommonOptimizedFunctions.QelAdd8x8_(preds[plane], predStride, residual, 8, dsts[plane], stride);
  }
}

// The residual of 8x8 quadrant q with the 8x8 transform; false when it has
// no coefficient.
bool H264DecRec8x8Residual(const QelH264SliceContext* ctx, const QelUint8* counts, QelUint q, QelInt qp,
                           const QelInt* weights, QelInt16* out) {
  if ((counts[4 * q] | counts[4 * q + 1] | counts[4 * q + 2] | counts[4 * q + 3]) == 0) return false;
  const QelH264CodecCommonOptimizedFunctionsTable& k = QelH264CodecCommonOptimizedFunctions;
  if (weights != nullptr)
    QelDequantS8x8_(ctx->lumaCoefficients[q], 8, out, 8, weights, qp);
  else
    k.QelDequant8x8_(ctx->lumaCoefficients[q], 8, out, 8, qp);
  k.QelInvTrans8x8_(out, 8, out, 8);
  return true;
}

QelInt H264DecRecIntra8x8(const QelH264SliceContext* ctx, const QelH264Macroblock* mb, const QelUint8* counts,
                          QelInt qp, QelUint flags, const H264DecRecPlanes& p, const QelInt* weights) {
  const QelUint a = flags & QEL_H264NEIGHBOUR_A, b = flags & QEL_H264NEIGHBOUR_B;
  const QelUint c = flags & QEL_H264NEIGHBOUR_C, d = flags & QEL_H264NEIGHBOUR_D;
  // Neighbours of each quadrant: the macroblock's own quadrants decoded
  // before it, or the neighbouring macroblocks.
  constexpr QelUint kA = QEL_H264NEIGHBOUR_A, kB = QEL_H264NEIGHBOUR_B, kC = QEL_H264NEIGHBOUR_C,
                    kD = QEL_H264NEIGHBOUR_D;
  const QelUint quadrantFlags[4] = {(a ? kA : 0u) | (b ? kB | kC : 0u) | (d ? kD : 0u),
                                    kA | (b ? kB | kD : 0u) | (c ? kC : 0u), kB | kC | (a ? kA | kD : 0u),
                                    kA | kB | kD};
  for (QelUint q = 0; q < 4; ++q) {
    QelUint8* dst = p.y + (q / 2) * 8 * p.lumaStride + (q % 2) * 8;
    alignas(16) QelUint8 pred[64];
    const QelInt r = QelH264IntraPredict8x8(dst, p.lumaStride, pred, 8, quadrantFlags[q], mb->intraPredModes[4 * q]);
    if (r != 0) return r;
    alignas(16) QelInt16 residual[64];
    const bool coded = H264DecRec8x8Residual(ctx, counts, q, qp, weights, residual);
    QelVideoCommonOptimizedFunctions.QelAdd8x8_(pred, 8, coded ? residual : kH264DecRecZero, 8, dst, p.lumaStride);
  }
  return 0;
}

QelInt H264DecRecIntra4x4(QelH264SliceContext* ctx, const QelH264Macroblock* mb, const QelUint8* counts, QelInt qp,
                          QelUint flags, const H264DecRecPlanes& p, const QelInt* weights) {
  const bool a = flags & QEL_H264NEIGHBOUR_A, bAvail = flags & QEL_H264NEIGHBOUR_B, c = flags & QEL_H264NEIGHBOUR_C;
  for (QelUint b = 0; b < 16; ++b) {
    const QelUint raster = QelH264ZScan4x4[b], x = raster % 4, y = raster / 4;
    bool upRight;
    if (y == 0)
      upRight = x < 3 ? bAvail : c;
    else
      upRight = x < 3 && QelH264ZScan4x4[(y - 1) * 4 + x + 1] < b;
    const QelUint word = mb->intraPredModes[b] | H264DecRecModeBits(x > 0 || a, y > 0 || bAvail, upRight);
    QelUint8* dst = p.y + y * 4 * p.lumaStride + x * 4;
    QelUint8 pred[16];
    const QelInt r = QelH264IntraPredict4x4(dst, p.lumaStride, pred, word);
    if (r != 0) return r;
    QelInt16 residual[16];
    const bool coded = H264DecRecLumaBlock(ctx, b, qp, nullptr, counts[b] != 0, residual, 4, weights);
    QelVideoCommonOptimizedFunctions.QelAdd4x4_(pred, 4, coded ? residual : kH264DecRecZero, 4, dst, p.lumaStride);
  }
  return 0;
}

// The residual of a macroblock coded like an inter one (luma 16x16 with the
// 4x4 or 8x8 transform, both chroma planes); false when it is all zero.
bool H264DecRecResidual(QelH264SliceContext* ctx, const QelH264Macroblock* mb, const QelUint8* counts, QelInt qp,
                        const QelUint8* chromaQps, const H264DecRecScale& scale, QelInt16* luma,
                        QelInt16 (*chroma)[64]) {
  std::memset(luma, 0, 256 * sizeof(QelInt16));
  std::memset(chroma, 0, 2 * 64 * sizeof(QelInt16));
  if (mb->type == QEL_H264MB_SkipP) return false;
  bool any = false;
  if (mb->transform8x8 != 0) {
    for (QelUint q = 0; q < 4; ++q) {
      alignas(16) QelInt16 residual[64];
      if (!H264DecRec8x8Residual(ctx, counts, q, qp, scale.luma8x8, residual)) continue;
      for (QelUint r = 0; r < 8; ++r)
        std::memcpy(luma + ((q / 2) * 8 + r) * 16 + (q % 2) * 8, residual + 8 * r, 8 * sizeof(QelInt16));
      any = true;
    }
  } else {
    any = H264DecRecLumaResidual(ctx, counts, qp, nullptr, scale.luma, luma);
  }
  for (QelUint plane = 0; plane < 2; ++plane)
    any |= H264DecRecChromaResidual(ctx, counts, plane, chromaQps[plane], mb->cbp >> 4, scale, chroma[plane]);
  return any;
}

}  // namespace

void QelH264ChromaDcDequant(QelInt16* dc, QelInt qp, QelInt weight) {
  const QelInt c0 = dc[0], c1 = dc[1], c2 = dc[2], c3 = dc[3];
  const QelInt f[4] = {c0 + c1 + c2 + c3, c0 - c1 + c2 - c3, c0 + c1 - c2 - c3, c0 - c1 - c2 + c3};
  const QelInt scale = weight * kH264DecRecLevelScaleDc[qp % 6];
  for (QelInt i = 0; i < 4; ++i) dc[i] = static_cast<QelInt16>(((f[i] * scale) << (qp / 6)) >> 5);
}

void QelH264LumaDcDequant(QelInt16* dc, QelInt qp, QelInt weight) {
  QelInt t[16];
  for (QelInt i = 0; i < 4; ++i) {
    const QelInt a = dc[4 * i], b = dc[4 * i + 1], c = dc[4 * i + 2], d = dc[4 * i + 3];
    t[4 * i] = a + b + c + d;
    t[4 * i + 1] = a + b - c - d;
    t[4 * i + 2] = a - b - c + d;
    t[4 * i + 3] = a - b + c - d;
  }
  const QelInt scale = weight * kH264DecRecLevelScaleDc[qp % 6];
  for (QelInt j = 0; j < 4; ++j) {
    const QelInt a = t[j], b = t[4 + j], c = t[8 + j], d = t[12 + j];
    const QelInt f[4] = {a + b + c + d, a + b - c - d, a - b - c + d, a - b + c - d};
    for (QelInt i = 0; i < 4; ++i) {
      const QelInt v = f[i] * scale;
      const QelInt out = qp >= 36 ? v << (qp / 6 - 6) : (v + (1 << (5 - qp / 6))) >> (6 - qp / 6);
      dc[4 * i + j] = static_cast<QelInt16>(out);
    }
  }
}

QelUint8 QelH264ChromaQp(QelInt qp, QelInt offset) {
  const QelInt qpi = std::clamp(qp + offset, 0, 51);
  return static_cast<QelUint8>(qpi < 30 ? qpi : kH264DecRecChromaQp[qpi - 30]);
}

QelInt QelH264ReconstructMb(QelH264DecLayer* layer, QelH264SliceContext* context, QelUint mbIndex, QelUint neighbours) {
  QelH264Macroblock* mb = &layer->mbs[mbIndex];
  QelVideoCodecPicture* pic = &layer->picture->planes;
  const H264DecRecPlanes p{pic->y + mb->lumaOffset, pic->u + mb->chromaOffset, pic->v + mb->chromaOffset,
                           pic->lumaStride, pic->chromaStride};
  const QelUint8* counts = layer->totalCoeff + QelSizeT{mbIndex} * QEL_H264_DEC_COUNTS_PER_MB;
  const QelH264Pps* pps = layer->pps;
  if (mb->type >= QEL_H264MB_FromBase && mb->type < QEL_H264MB_IntraBase) {
    // Taken over with its intra modes: decoded as that kind, with the
    // transform of the macroblock below.
    mb->type &= 3;
    mb->transform8x8 = QelH264DecBaseMb(layer, mbIndex)->transform8x8;
  }
  QelInt qp = context->sliceQp;
  if (mb->type == QEL_H264MB_IPcm) qp = 0;
  mb->qpY = static_cast<QelUint8>(qp);
  mb->qpCb = QelH264ChromaQp(qp, pps->chroma_qp_index_offset);
  mb->qpCr = QelH264ChromaQp(qp, pps->second_chroma_qp_index_offset);
  if (mb->baseMode != 0 && mb->cbp == 0) {
    // Nothing coded: the loop filter sees the quantisers of the layer below.
    const QelH264Macroblock* base = QelH264DecBaseMb(layer, mbIndex);
    mb->qpY = base->qpY;
    mb->qpCb = base->qpCb;
    mb->qpCr = base->qpCr;
  }
  alignas(16) QelUint8 refinedCounts[QEL_H264_DEC_COUNTS_PER_MB];
  const bool levelsPredicted = QelH264DecLevelsPredicted(layer, mb, mbIndex);
  if (levelsPredicted) {
    // Refined levels are dequantised at the QPs they were scaled to.
    qp = mb->qpY;
    QelH264DecPredictLevels(layer, context, mb, mbIndex, refinedCounts);
    counts = refinedCounts;
  }
  if (layer->levels != nullptr) QelH264DecStoreLevels(layer, context, mb, mbIndex);
  // With the 8x8 transform, every 4x4 block of an 8x8 block counts as coded
  // when any of them is.
  for (QelUint b = 0; b < 16; ++b) {
    const QelUint first = mb->transform8x8 != 0 ? b & ~3u : b, last = mb->transform8x8 != 0 ? first + 3 : b;
    mb->nonZero[b] = 0;
    for (QelUint k = first; k <= last; ++k) mb->nonZero[b] |= counts[k];
  }
  mb->deblockSource = 1;
  mb->deblocked = 0;
  const QelUint8 chromaQps[2] = {mb->qpCb, mb->qpCr};
  const QelH264ScalingMatrices& m = layer->scaling;
  const QelUint set = QelH264MacroblockIsIntra(mb) ? 0 : 1;
  const H264DecRecScale scale =
      m.flat
          ? H264DecRecScale{nullptr, {nullptr, nullptr}, nullptr}
          : H264DecRecScale{m.lists4x4[3 * set], {m.lists4x4[3 * set + 1], m.lists4x4[3 * set + 2]}, m.lists8x8[set]};
  QelUint8* chromaDsts[2] = {p.u, p.v};
  if (mb->type == QEL_H264MB_IPcm) {
    for (QelInt r = 0; r < 16; ++r) std::memcpy(p.y + r * p.lumaStride, context->baseLumaBlock + 16 * r, 16);
    for (QelInt r = 0; r < 8; ++r) {
      std::memcpy(p.u + r * p.chromaStride, context->baseChromaBlock + 8 * r, 8);
      std::memcpy(p.v + r * p.chromaStride, context->baseChromaBlock + 64 + 8 * r, 8);
    }
    if (layer->residual.luma != nullptr) QelH264DecStoreResidual(layer, mb, nullptr, nullptr);
    return 0;
  }
  if (!QelH264MacroblockIsIntra(mb) || mb->type == QEL_H264MB_IntraBase) {
    // Nothing reads these samples: the layer above predicts intra only from
    // intra macroblocks, and inter ones only from motion and residual.
    const bool skipSamples = layer->singleLoop && layer->upper != nullptr && mb->type != QEL_H264MB_IntraBase;
    if (mb->type == QEL_H264MB_IntraBase) {
      // Levels are refined, not samples: the layer below's intra samples
      // are no prediction of this layer.
      if (layer->tcoeff_level_prediction_flag != 0) return kH264DecRecUnsupportedMb;
      std::memset(mb->refPicture, 0, sizeof mb->refPicture);
      if (!QelH264DecPredictIntraBase(layer, context, mbIndex)) return QEL_H264_RESULT_InvalidBitstream;
    } else if (!skipSamples) {
      const QelInt r = QelH264PredictInterMb(layer, context, mb, mbIndex % layer->widthMbs, mbIndex / layer->widthMbs);
      if (r != 0) return r;
    }
    alignas(16) QelInt16 luma[256];
    alignas(16) QelInt16 chroma[2][64];
    bool any = H264DecRecResidual(context, mb, counts, qp, chromaQps, scale, luma, chroma);
    if (!levelsPredicted && layer->baseLayer != nullptr && layer->residualPredicted != nullptr &&
        layer->residualPredicted[mbIndex] != 0) {
      QelH264DecPredictResidual(layer, context, mbIndex);
      for (QelUint i = 0; i < 256; ++i) luma[i] = static_cast<QelInt16>(luma[i] + context->predictedLuma[i]);
      for (QelUint i = 0; i < 128; ++i)
        chroma[i / 64][i % 64] = static_cast<QelInt16>(chroma[i / 64][i % 64] + context->predictedChroma[i]);
      any = true;
    }
    if (any && !skipSamples) {
      QelVideoCommonOptimizedFunctions.QelAdd16x16_(p.y, p.lumaStride, luma, 16, p.y, p.lumaStride);
      QelVideoCommonOptimizedFunctions.QelAdd8x8_(p.u, p.chromaStride, chroma[0], 8, p.u, p.chromaStride);
      QelVideoCommonOptimizedFunctions.QelAdd8x8_(p.v, p.chromaStride, chroma[1], 8, p.v, p.chromaStride);
    }
    // The layer above predicts from the residual of inter macroblocks only.
    if (layer->residual.luma != nullptr) {
      const bool keep = any && !QelH264MacroblockIsIntra(mb);
      QelH264DecStoreResidual(layer, mb, keep ? luma : nullptr, keep ? chroma : nullptr);
    }
    return 0;
  }
  if (layer->residual.luma != nullptr) QelH264DecStoreResidual(layer, mb, nullptr, nullptr);
  std::memset(mb->refPicture, 0, sizeof mb->refPicture);
  const QelUint flags = H264DecRecIntraNeighbours(layer, mbIndex, neighbours);
  const bool left = flags & QEL_H264NEIGHBOUR_A, up = flags & QEL_H264NEIGHBOUR_B;
  if (mb->type == QEL_H264MB_Intra16x16) {
    alignas(16) QelUint8 pred[256];
    const QelInt r =
        QelH264IntraPredict16x16(p.y, p.lumaStride, pred, mb->intraPredModes[0] | H264DecRecModeBits(left, up, false));
    if (r != 0) return r;
    QelH264LumaDcDequant(context->lumaDc, qp, scale.luma != nullptr ? scale.luma[0] : 16);
    alignas(16) QelInt16 residual[256];
    H264DecRecLumaResidual(context, counts, qp, context->lumaDc, scale.luma, residual);
    QelVideoCommonOptimizedFunctions.QelAdd16x16_(pred, 16, residual, 16, p.y, p.lumaStride);
  } else if (mb->type == QEL_H264MB_Intra8x8) {
    const QelInt r = H264DecRecIntra8x8(context, mb, counts, qp, flags, p, scale.luma8x8);
    if (r != 0) return r;
  } else {
    const QelInt r = H264DecRecIntra4x4(context, mb, counts, qp, flags, p, scale.luma);
    if (r != 0) return r;
  }
  alignas(16) QelUint8 chromaPred[2][64];
  for (QelUint plane = 0; plane < 2; ++plane) {
    const QelInt r = QelH264IntraPredictChroma(chromaDsts[plane], p.chromaStride, chromaPred[plane],
                                               mb->intraChromaMode | H264DecRecModeBits(left, up, false));
    if (r != 0) return r;
  }
  const QelUint8* preds[2] = {chromaPred[0], chromaPred[1]};
  H264DecRecChroma(context, counts, chromaQps, chromaDsts, preds, 8, p.chromaStride, mb->cbp >> 4, scale);
  return 0;
}
