#include "H264Common/QelH264InterLayerResidual.h"

#include "H264Common/QelH264CodecCommonOptimizedFunctions.h"
#include "H264Common/QelH264Transform.h"

#include <algorithm>

namespace {

// Rows above 5 are never needed: the area spans rows and columns -1 to 4.
constexpr QelInt kResidualRows = 6;

// Two-pass 1/16 bilinear up-sampling of a 4x4 chroma residual area to 8x8
// that never mixes samples across the area's edges (the nearer one is
// taken there). Only the rows the vertical pass uses are read.
void ResidualChromaTwoPass(const QelH264IntraResampleParams& p, const QelInt16* area, QelInt stride, QelInt16* dst) {
  const QelInt rows = kResidualRows - std::min<QelInt>(p.columnReduction, kResidualRows - 1);
  bool needed[kResidualRows] = {};
  const auto clampRow = [rows](QelInt g) { return std::clamp<QelInt>(g, 0, rows - 1); };
  for (QelInt r = 0, g = p.chromaRowOffset; r < 8; g += p.chromaStepY[r & 1], ++r) {
    const bool edge = g == 0 || g > 3;
    if (!edge || p.chromaPhaseY[r & 1] > 7) needed[clampRow(g + 1)] = true;
    if (!edge || p.chromaPhaseY[r & 1] <= 7) needed[clampRow(g)] = true;
  }
  QelInt t[kResidualRows][8] = {};
  for (QelInt i = 0; i < rows; ++i) {
    if (!needed[i]) continue;
    const QelInt16* s = area + (i - 1) * stride - 1;  // s[0] is column -1
    for (QelInt k = 0, g = p.chromaStartColumn; k < 8; g += p.chromaStepX[k & 1], ++k) {
      const QelInt phase = p.chromaPhaseX[k & 1];
      if (g == 0 || g > 3)
        t[i][k] = 16 * s[phase > 7 ? g + 1 : g];
      else
        t[i][k] = phase * s[g + 1] + (16 - phase) * s[g];
    }
  }
  for (QelInt c = 0; c < 8; ++c)
    for (QelInt r = 0, g = p.chromaRowOffset; r < 8; g += p.chromaStepY[r & 1], ++r) {
      const QelInt phase = p.chromaPhaseY[r & 1];
      const QelInt t0 = t[clampRow(g)][c], t1 = t[clampRow(g + 1)][c];
      const QelInt v =
          (g == 0 || g > 3) ? ((phase > 7 ? t1 : t0) + 8) >> 4 : (phase * t1 + (16 - phase) * t0 + 128) >> 8;
      dst[r * 8 + c] = static_cast<QelInt16>(v);
    }
}

}  // namespace

void QelRebuildResidual4x4_(const QelInt16* coefficients, QelInt coefficientStride, QelInt16* dst, QelInt dstStride,
                            const QelInt* scalingList, QelInt qp) {
  QelDequantS4x4_(coefficients, coefficientStride, dst, dstStride, scalingList, qp);
  QelH264CodecCommonOptimizedFunctions.QelInvTrans4x4_(dst, dstStride, dst, dstStride);
}

void QelRebuildResidual4x4Dc_(const QelInt16* coefficients, QelInt coefficientStride, QelInt16* dst, QelInt dstStride,
                              const QelInt* scalingList, QelInt qp, QelInt16 dc) {
  QelDequantS4x4_(coefficients, coefficientStride, dst, dstStride, scalingList, qp);
  dst[0] = dc;
  QelH264CodecCommonOptimizedFunctions.QelInvTrans4x4_(dst, dstStride, dst, dstStride);
}

void QelInterLayerResidualPredict1To2_(const QelH264IntraResampleParams* params,
                                       const QelH264LayerPlanes* baseResidualPlanes, const QelH264Macroblock* baseMb,
                                       QelInt x, QelInt y, QelH264SliceContext* sliceContext) {
  const QelH264CodecCommonOptimizedFunctionsTable& kernels = QelH264CodecCommonOptimizedFunctions;
  const QelH264LayerPlanes& planes = *baseResidualPlanes;
  const QelInt qx = x & 1, qy = y & 1;
  const QelInt16* luma = planes.luma + baseMb->lumaOffset + 8 * qx + 8 * qy * planes.lumaStride;
  QelInt16* out = sliceContext->predictedLuma;
  if (baseMb->transform8x8) {
    kernels.QelResampleBlockResiduesLuma8x8_(luma, planes.lumaStride, out, 16);
  } else {
    for (QelInt b = 0; b < 4; ++b)
      kernels.QelResampleBlockResiduesLuma4x4_(luma + 4 * (b / 2) * planes.lumaStride + 4 * (b % 2), planes.lumaStride,
                                               out + 8 * (b / 2) * 16 + 8 * (b % 2), 16);
  }
  const bool plain = params->phaseX == 0 && params->phaseY == 0 && params->refPhaseX == 0 && params->refPhaseY == 0;
  const QelInt16* const chroma[2] = {planes.cb, planes.cr};
  for (QelInt plane = 0; plane < 2; ++plane) {
    const QelInt16* area = chroma[plane] + baseMb->chromaOffset + 4 * qx + 4 * qy * planes.chromaStride;
    QelInt16* dst = sliceContext->predictedChroma + 64 * plane;
    if (plain)
      kernels.QelResampleBlockResiduesLuma4x4_(area, planes.chromaStride, dst, 8);
    else
      ResidualChromaTwoPass(*params, area, planes.chromaStride, dst);
  }
}

bool QelInterLayerResidualPredictEncoder_(const QelH264IntraResampleParams* params,
                                          const QelH264LayerPlanes* baseResidualPlanes,
                                          const QelH264Macroblock* baseMbs, QelInt baseWidthMbs, QelInt baseHeightMbs,
                                          QelH264SliceContext* sliceContext) {
  const QelInt64 x = QelInt64{sliceContext->mbColumn} - params->offsetX,
                 y = QelInt64{sliceContext->mbRow} - params->offsetY;
  if (x < 0 || y < 0 || x / 2 >= baseWidthMbs || y / 2 >= baseHeightMbs) return false;
  const QelH264Macroblock* base = baseMbs + (y / 2) * baseWidthMbs + x / 2;
  if (base->type == QEL_H264MB_SkipP || base->type == QEL_H264MB_SkipB || (base->cbp == 0 && base->hasResidual == 0))
    return false;
  QelInterLayerResidualPredict1To2_(params, baseResidualPlanes, base, static_cast<QelInt>(x), static_cast<QelInt>(y),
                                    sliceContext);
  return true;
}
