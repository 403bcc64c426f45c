#include "H264Common/QelH264InterLayerCoefficients.h"

#include <algorithm>

namespace {

// normAdjust4x4(m, 0, 0).
constexpr QelInt kCoefficientsDcNorm[6] = {10, 11, 13, 14, 16, 18};
// 8 x 2^(k / 6), rounded.
constexpr QelInt kCoefficientsLevelScale[6] = {8, 9, 10, 11, 13, 14};
// The 4x4 transform's normalisation, by row and column parity.
constexpr QelInt kCoefficientsNorm[2][2] = {{16, 20}, {20, 25}};

QelInt16 CoefficientsSaturate(QelInt64 v) { return static_cast<QelInt16>(std::clamp<QelInt64>(v, -32768, 32767)); }

QelInt CoefficientsQp(QelInt qp) { return std::clamp(qp, 0, 51); }

QelInt64 CoefficientsDcScale(QelInt qp) {
  qp = CoefficientsQp(qp);
  return QelInt64{kCoefficientsDcNorm[qp % 6]} << (qp / 6);
}

// The reference level L scaled by 2^((baseQp - qp) / 6), toward minus
// infinity.
QelInt64 CoefficientsPredict(QelInt16 level, QelInt qp, QelInt baseQp) {
  const QelInt k = CoefficientsQp(baseQp) - CoefficientsQp(qp) + 54;
  return ((kCoefficientsLevelScale[k % 6] * QelInt64{level}) << (k / 6)) >> 12;
}

// Adds the predictions of a block of size x size; at each 4x4 block's first
// position the level is left alone and the prediction handed to firstLevel.
template <typename First>
void CoefficientsPredictPlane(QelInt16* levels, QelInt stride, const QelInt16* base, QelInt baseStride, QelInt size,
                              QelInt qp, QelInt baseQp, bool splitDc, First firstLevel) {
  for (QelInt y = 0; y < size; ++y)
    for (QelInt x = 0; x < size; ++x) {
      const QelInt64 predicted = CoefficientsPredict(base[y * baseStride + x], qp, baseQp);
      QelInt16& level = levels[y * stride + x];
      if (splitDc && x % 4 == 0 && y % 4 == 0)
        firstLevel((y / 4) * (size / 4) + x / 4, level, predicted);
      else
        level = CoefficientsSaturate(level + predicted);
    }
}

// coefficient -= (B x N + 32) >> 6 over one 4x4 block.
void CoefficientsSubtract4x4(QelInt16* block, QelInt stride, const QelInt16* base, QelInt baseStride) {
  for (QelInt j = 0; j < 4; ++j)
    for (QelInt k = 0; k < 4; ++k)
      block[j * stride + k] = CoefficientsSaturate(
          block[j * stride + k] - ((QelInt64{base[j * baseStride + k]} * kCoefficientsNorm[j % 2][k % 2] + 32) >> 6));
}

}  // namespace

void QelInterLayerLevelPredict_(QelH264SliceContext* sliceContext, QelInt16* lumaLevels, QelInt16* cbLevels,
                                QelInt16* crLevels, QelInt lumaStride, QelInt chromaStride, const QelInt16* baseLuma,
                                const QelInt16* baseCb, const QelInt16* baseCr, QelInt baseLumaStride,
                                QelInt baseChromaStride, QelInt qpY, QelInt qpCb, QelInt qpCr, QelInt baseQpY,
                                QelInt baseQpCb, QelInt baseQpCr, bool isIntra16x16) {
  CoefficientsPredictPlane(lumaLevels, lumaStride, baseLuma, baseLumaStride, 16, qpY, baseQpY, isIntra16x16,
                           [&](QelInt block, QelInt16& level, QelInt64 predicted) {
                             sliceContext->lumaDc[block] = CoefficientsSaturate(level + predicted);
                             level = 0;
                           });
  QelInt16* const chroma[2] = {cbLevels, crLevels};
  const QelInt16* const baseChroma[2] = {baseCb, baseCr};
  const QelInt qps[2][2] = {{qpCb, baseQpCb}, {qpCr, baseQpCr}};
  for (QelInt plane = 0; plane < 2; ++plane) {
    QelInt16* dc = sliceContext->chromaDc[plane];
    CoefficientsPredictPlane(
        chroma[plane], chromaStride, baseChroma[plane], baseChromaStride, 8, qps[plane][0], qps[plane][1], true,
        [dc](QelInt block, QelInt16&, QelInt64 predicted) { dc[block] = CoefficientsSaturate(dc[block] + predicted); });
  }
}

void QelInterLayerCoefPredictEncoder_(const QelH264LayerPlanes* baseCoefficientPlanes, const QelH264Macroblock* baseMbs,
                                      QelH264SliceContext* sliceContext) {
  const QelH264LayerPlanes& planes = *baseCoefficientPlanes;
  const QelH264Macroblock& base = baseMbs[sliceContext->currentMb];
  for (QelInt b = 0; b < 16; ++b) {
    // luma4x4BlkIdx: 8x8 block b / 4, then 4x4 block b % 4 inside it.
    const QelInt x = 8 * ((b / 4) % 2) + 4 * (b % 2), y = 8 * (b / 8) + 4 * ((b % 4) / 2);
    CoefficientsSubtract4x4(sliceContext->lumaCoefficients[b / 4] + 4 * ((b / 2) % 2) * 8 + 4 * (b % 2), 8,
                            planes.luma + base.lumaOffset + y * planes.lumaStride + x, planes.lumaStride);
  }
  const QelInt16* const baseChroma[2] = {planes.cb, planes.cr};
  for (QelInt plane = 0; plane < 2; ++plane)
    for (QelInt i = 0; i < 4; ++i) {
      const QelInt16* b = baseChroma[plane] + base.chromaOffset + 4 * (i / 2) * planes.chromaStride + 4 * (i % 2);
      const QelInt16 first = b[0];
      CoefficientsSubtract4x4(sliceContext->chromaCoefficients[plane] + 4 * (i / 2) * 8 + 4 * (i % 2), 8, b,
                              planes.chromaStride);
      QelInt16& dc = sliceContext->chromaDc[plane][i];
      dc = CoefficientsSaturate(dc - ((QelInt64{first} + 1) >> 1));
    }
}

void QelHadamard4x4_(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride) {
  constexpr QelInt sign[4][4] = {{1, 1, 1, 1}, {1, 1, -1, -1}, {1, -1, -1, 1}, {1, -1, 1, -1}};
  QelInt64 rows[4][4];
  for (QelInt r = 0; r < 4; ++r)
    for (QelInt k = 0; k < 4; ++k) {
      rows[r][k] = 0;
      for (QelInt j = 0; j < 4; ++j) rows[r][k] += sign[k][j] * src[r * srcStride + j];
    }
  for (QelInt i = 0; i < 4; ++i)
    for (QelInt c = 0; c < 4; ++c) {
      QelInt64 sum = 0;
      for (QelInt j = 0; j < 4; ++j) sum += sign[i][j] * rows[j][c];
      dst[i * dstStride + c] = CoefficientsSaturate(sum);
    }
}

void QelIntra16x16DcScale_(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride, QelInt qp) {
  const QelInt64 scale = CoefficientsDcScale(qp);
  for (QelInt i = 0; i < 4; ++i)
    for (QelInt j = 0; j < 4; ++j)
      dst[i * dstStride + j] = CoefficientsSaturate((src[i * srcStride + j] * scale + 2) >> 2);
}

void QelIntra16x16DcScaleWeighted_(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride,
                                   QelInt weight, QelInt qp) {
  qp = CoefficientsQp(qp);
  const QelInt64 scale = QelInt64{weight} * kCoefficientsDcNorm[qp % 6];
  for (QelInt i = 0; i < 4; ++i)
    for (QelInt j = 0; j < 4; ++j)
      dst[i * dstStride + j] =
          CoefficientsSaturate(((scale * src[i * srcStride + j]) * (QelInt64{1} << (qp / 6)) + 32) >> 6);
}

void QelIntra16x16DcInvTransScale_(const QelInt16* dcLevels, QelInt srcStride, QelInt16* dst, QelInt dstStride,
                                   QelInt qp) {
  QelHadamard4x4_(dcLevels, srcStride, dst, dstStride);
  QelIntra16x16DcScale_(dst, dstStride, dst, dstStride, qp);
}

void QelIntra16x16DcInvTransScaleWeighted_(const QelInt16* dcLevels, QelInt srcStride, QelInt16* dst, QelInt dstStride,
                                           QelInt weight, QelInt qp) {
  QelHadamard4x4_(dcLevels, srcStride, dst, dstStride);
  QelIntra16x16DcScaleWeighted_(dst, dstStride, dst, dstStride, weight, qp);
}

void QelChromaDcInvTransScale_(const QelInt16* src, QelInt16* dst, QelInt qp) {
  const QelInt64 scale = CoefficientsDcScale(qp);
  const QelInt64 c00 = src[0] * scale, c01 = src[1] * scale, c10 = src[2] * scale, c11 = src[3] * scale;
  dst[0] = CoefficientsSaturate((c00 + c01 + c10 + c11) >> 1);
  dst[1] = CoefficientsSaturate((c00 - c01 + c10 - c11) >> 1);
  dst[2] = CoefficientsSaturate((c00 + c01 - c10 - c11) >> 1);
  dst[3] = CoefficientsSaturate((c00 - c01 - c10 + c11) >> 1);
}
