// Inter-layer residual prediction at the dyadic ratio: the residual of the
// reference-layer area under an enhancement macroblock, up-sampled inside
// its transform blocks into the slice context's predicted residual blocks,
// which the decoder adds to and the encoder subtracts from the
// macroblock's own residual. Also the rebuild of a reference layer's
// residual block from its stored coefficients.
#pragma once

#include "H264Common/QelH264InterLayerResample.h"
#include "H264Common/QelH264SliceContext.h"

// Scaling with the weights (16 in raster order), then the 4x4 inverse
// transform, into dst; the Dc form puts dc in place of the scaled DC
// coefficient before the transform.
void QelRebuildResidual4x4_(const QelInt16* coefficients, QelInt coefficientStride, QelInt16* dst, QelInt dstStride,
                            const QelInt* scalingList, QelInt qp);
void QelRebuildResidual4x4Dc_(const QelInt16* coefficients, QelInt coefficientStride, QelInt16* dst, QelInt dstStride,
                              const QelInt* scalingList, QelInt qp, QelInt16 dc);

// The residual under quadrant 2 (y % 2) + x % 2 of baseMb into the
// context's predicted blocks; x and y are the enhancement macroblock's
// column and row relative to the window. Luma goes through the 8x8 kernel
// when baseMb uses the 8x8 transform, else the 4x4 kernel per block;
// chroma through the 4x4 kernel when every chroma phase of the params is
// 0, else through the two-pass 1/16 bilinear filter with the params'
// chroma phases, steps, start column, start row and row reduction.
void QelInterLayerResidualPredict1To2_(const QelH264IntraResampleParams* params,
                                       const QelH264LayerPlanes* baseResidualPlanes, const QelH264Macroblock* baseMb,
                                       QelInt x, QelInt y, QelH264SliceContext* sliceContext);

// The encoder's gate: the base macroblock under the context's macroblock
// (window offsets of the params, in macroblocks); false, with nothing
// written, when it is skipped, carries no residual, or lies outside the
// base picture of baseWidthMbs x baseHeightMbs; otherwise the prediction
// above and true.
bool QelInterLayerResidualPredictEncoder_(const QelH264IntraResampleParams* params,
                                          const QelH264LayerPlanes* baseResidualPlanes,
                                          const QelH264Macroblock* baseMbs, QelInt baseWidthMbs, QelInt baseHeightMbs,
                                          QelH264SliceContext* sliceContext);
