// Transform-domain prediction between layers of equal resolution, and the
// small DC transforms. The decoder refines a macroblock's levels by the
// reference layer's levels scaled for the QP difference
// (tcoeff_level_prediction); the encoder removes the reference layer's
// coefficients from a macroblock's forward-transformed ones before
// quantisation. The DC helpers are the Intra_16x16 luma DC and 4:2:0
// chroma DC inverse transforms and scaling of H.264 8.5.10 and 8.5.11.
// Every value is computed wide and saturated to 16 bits, and QPs outside
// 0 to 51 are taken as the nearer end, so that levels and QPs no
// conforming stream carries cannot overflow or shift out of range.
#pragma once

#include "H264Common/QelH264SliceContext.h"

// Refines the 16x16 luma and two 8x8 chroma levels in place by the
// reference levels; isIntra16x16 moves the luma DC levels (with their
// prediction) into the context's lumaDc and leaves 0 in their place; the
// chroma DC predictions are added to the context's chromaDc.
void QelInterLayerLevelPredict_(QelH264SliceContext* sliceContext, QelInt16* lumaLevels, QelInt16* cbLevels,
                                QelInt16* crLevels, QelInt lumaStride, QelInt chromaStride, const QelInt16* baseLuma,
                                const QelInt16* baseCb, const QelInt16* baseCr, QelInt baseLumaStride,
                                QelInt baseChromaStride, QelInt qpY, QelInt qpCb, QelInt qpCr, QelInt baseQpY,
                                QelInt baseQpCb, QelInt baseQpCr, bool isIntra16x16);
// Subtracts the reference macroblock at the context's macroblock address
// (its plane offsets locate it) from the context's coefficients and chroma
// DC levels.
void QelInterLayerCoefPredictEncoder_(const QelH264LayerPlanes* baseCoefficientPlanes, const QelH264Macroblock* baseMbs,
                                      QelH264SliceContext* sliceContext);

// Rows then columns with the rows (1 1 1 1), (1 1 -1 -1), (1 -1 -1 1),
// (1 -1 1 -1); no rounding.
void QelHadamard4x4_(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride);
// (c x DCscale(qp) + 2) >> 2, DCscale = normAdjust4x4(qp % 6, 0, 0) << qp / 6.
void QelIntra16x16DcScale_(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride, QelInt qp);
// ((weight x normAdjust4x4(qp % 6, 0, 0) x c) << qp / 6 + 32) >> 6.
void QelIntra16x16DcScaleWeighted_(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride,
                                   QelInt weight, QelInt qp);
void QelIntra16x16DcInvTransScale_(const QelInt16* dcLevels, QelInt srcStride, QelInt16* dst, QelInt dstStride,
                                   QelInt qp);
void QelIntra16x16DcInvTransScaleWeighted_(const QelInt16* dcLevels, QelInt srcStride, QelInt16* dst, QelInt dstStride,
                                           QelInt weight, QelInt qp);
// One 4:2:0 plane: each level times DCscale(qp), the 2x2 transform, >> 1.
void QelChromaDcInvTransScale_(const QelInt16* src, QelInt16* dst, QelInt qp);
