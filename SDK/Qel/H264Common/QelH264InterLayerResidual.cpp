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

void QelRebuildResidual8x8_(const QelInt16* coefficients, QelInt coefficientStride, QelInt16* dst, QelInt dstStride,
                            const QelInt* scalingList, QelInt qp) {
  QelDequantS8x8_(coefficients, coefficientStride, dst, dstStride, scalingList, qp);
  QelH264CodecCommonOptimizedFunctions.QelInvTrans8x8_(dst, dstStride, dst, dstStride);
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

namespace {

// Up to 18 x 18 window positions per plane.
constexpr QelInt kResidualWindowMax = 18;

struct ResidualWindow {
  QelInt x0, y0, width, height;
  QelInt16 samples[kResidualWindowMax][kResidualWindowMax];
  QelInt blockIds[kResidualWindowMax][kResidualWindowMax];
};

// The transform block a reference sample belongs to; 8x8 and 4x4 blocks
// are told apart by the low bit.
QelInt ResidualTransformBlockId(const QelH264ResidualChainRecord& r, bool chroma, QelInt px, QelInt py) {
  if (chroma) return ((py / 4) * (2 * r.widthMbs) + px / 4) << 1;
  if (r.mbs[(py / 16) * r.widthMbs + px / 16].transform8x8) return (((py / 8) * (2 * r.widthMbs) + px / 8) << 1) | 1;
  return ((py / 4) * (4 * r.widthMbs) + px / 4) << 1;
}

void ResidualGatherWindow(const QelH264ResidualChainRecord& r, bool chroma, const QelInt16* plane, QelInt stride,
                          ResidualWindow* w) {
  const QelInt size = chroma ? 8 : 16;
  const QelInt width = size * r.widthMbs, height = size * r.heightMbs;
  for (QelInt j = 0; j < w->height; ++j)
    for (QelInt i = 0; i < w->width; ++i) {
      const QelInt px = std::clamp(w->x0 + i, 0, width - 1), py = std::clamp(w->y0 + j, 0, height - 1);
      w->samples[j][i] = plane[py * stride + px];
      w->blockIds[j][i] = ResidualTransformBlockId(r, chroma, px, py);
    }
}

void ResidualUpsample(const ResidualWindow& w, const QelInt64* xRef16, const QelInt64* yRef16, QelInt size,
                      QelInt16* dst, QelInt dstStride) {
  for (QelInt y = 0; y < size; ++y)
    for (QelInt x = 0; x < size; ++x) {
      const QelInt px = static_cast<QelInt>(xRef16[x] & 15), py = static_cast<QelInt>(yRef16[y] & 15);
      const QelInt ix = std::clamp<QelInt64>((xRef16[x] >> 4) - w.x0, 0, w.width - 2);
      const QelInt iy = std::clamp<QelInt64>((yRef16[y] >> 4) - w.y0, 0, w.height - 2);
      QelInt h[2];
      for (QelInt k = 0; k < 2; ++k) {
        const QelInt a = w.samples[iy + k][ix], b = w.samples[iy + k][ix + 1];
        h[k] = w.blockIds[iy + k][ix] == w.blockIds[iy + k][ix + 1] ? (16 - px) * a + px * b : 16 * (px > 7 ? b : a);
      }
      const QelInt column = px >= 8 ? ix + 1 : ix;
      const QelInt v = w.blockIds[iy][column] == w.blockIds[iy + 1][column] ? (py * h[1] + (16 - py) * h[0] + 128) >> 8
                                                                            : ((py < 8 ? h[0] : h[1]) + 8) >> 4;
      dst[y * dstStride + x] = static_cast<QelInt16>(std::clamp(v, -32768, 32767));
    }
}

}  // namespace

void QelResidualRefLocation_(bool chroma, QelInt x, QelInt y, QelInt mbX, QelInt mbY, QelInt64* xRef16Out,
                             QelInt64* yRef16Out, const QelH264ResidualChainRecord* chainRecord) {
  const QelH264ResidualLocation& l = chroma ? chainRecord->chroma : chainRecord->luma;
  const QelInt size = chroma ? 8 : 16;
  const auto locate = [](QelInt64 v, QelInt offset, QelInt64 scale, QelInt64 add, QelInt shift, QelInt delta) {
    return (((v - offset) * scale + add) >> (std::clamp(shift, 4, 66) - 4)) - delta;
  };
  *xRef16Out = locate(x + QelInt64{size} * mbX, l.offsetX, l.scaleX, l.addX, l.shiftX, l.deltaX);
  *yRef16Out = locate(y + QelInt64{size} * mbY, l.offsetY, l.scaleY, l.addY, l.shiftY, l.deltaY);
}

void QelResidualPredictGeneral_(bool chroma, QelInt mbX, QelInt mbY, const QelH264ResidualChainRecord* chainRecord,
                                QelH264SliceContext* sliceContext) {
  const QelInt size = chroma ? 8 : 16;
  QelInt64 xRef16[16], yRef16[16];
  for (QelInt i = 0; i < size; ++i) {
    QelInt64 unused;
    QelResidualRefLocation_(chroma, i, 0, mbX, mbY, &xRef16[i], &unused, chainRecord);
    QelResidualRefLocation_(chroma, 0, i, mbX, mbY, &unused, &yRef16[i], chainRecord);
  }
  ResidualWindow window;
  window.x0 = static_cast<QelInt>(xRef16[0] >> 4);
  window.y0 = static_cast<QelInt>(yRef16[0] >> 4);
  // Two positions at least, so that every sample has a right and a lower
  // neighbour; at most the work area.
  window.width =
      static_cast<QelInt>(std::clamp<QelInt64>((xRef16[size - 1] >> 4) - window.x0 + 2, 2, kResidualWindowMax));
  window.height =
      static_cast<QelInt>(std::clamp<QelInt64>((yRef16[size - 1] >> 4) - window.y0 + 2, 2, kResidualWindowMax));
  const QelH264LayerPlanes& planes = chainRecord->residualPlanes;
  if (!chroma) {
    ResidualGatherWindow(*chainRecord, false, planes.luma, planes.lumaStride, &window);
    ResidualUpsample(window, xRef16, yRef16, 16, sliceContext->predictedLuma, 16);
    return;
  }
  const QelInt16* const sources[2] = {planes.cb, planes.cr};
  for (QelInt plane = 0; plane < 2; ++plane) {
    ResidualGatherWindow(*chainRecord, true, sources[plane], planes.chromaStride, &window);
    ResidualUpsample(window, xRef16, yRef16, 8, sliceContext->predictedChroma + 64 * plane, 8);
  }
}
