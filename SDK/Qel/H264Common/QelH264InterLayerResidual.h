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

// The reference-layer sample location of H.264 Annex G in 1/16 samples,
// for one direction pair: ref16 = (((X - offset) x scale + add) >> (shift -
// 4)) - delta, computed in 64 bits.
struct QelH264ResidualLocation {
  QelInt offsetX, offsetY;
  QelInt64 scaleX, scaleY, addX, addY;
  QelInt shiftX, shiftY, deltaX, deltaY;
};

// A reference layer as the general-ratio residual prediction reads it: its
// residual planes, macroblock records (for the transform size), size in
// macroblocks, and the luma and chroma location parameters.
struct QelH264ResidualChainRecord {
  QelH264LayerPlanes residualPlanes;
  const QelH264Macroblock* mbs;
  QelInt widthMbs, heightMbs;
  QelH264ResidualLocation luma, chroma;
};

// Location of sample (x, y) of the macroblock at (mbX, mbY), luma or
// chroma; shifts outside 4 to 66 are taken as the nearer end.
void QelResidualRefLocation_(bool chroma, QelInt x, QelInt y, QelInt mbX, QelInt mbY, QelInt64* xRef16Out,
                             QelInt64* yRef16Out, const QelH264ResidualChainRecord* chainRecord);
// One plane set of the general ratio (luma 16x16 into the context's
// predicted luma when chroma is false, else both chroma 8x8 blocks): each
// sample bilinear in 1/16 from the reference window clamped to the
// reference plane, never mixing two transform blocks (across a block edge
// the nearer sample is taken).
void QelResidualPredictGeneral_(bool chroma, QelInt mbX, QelInt mbY, const QelH264ResidualChainRecord* chainRecord,
                                QelH264SliceContext* sliceContext);
