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
void QelRebuildResidual8x8_(const QelInt16* coefficients, QelInt coefficientStride, QelInt16* dst, QelInt dstStride,
                            const QelInt* scalingList, QelInt qp);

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

// A reference layer of the decoder's residual chain, nearest first through
// `lower` (null at the end). The general-ratio prediction reads its
// residual planes, macroblock records (for the transform size), size in
// macroblocks and the luma and chroma location parameters; the rebuild
// reads the rest.
struct QelH264ResidualChainRecord {
  QelH264LayerPlanes residualPlanes;
  const QelH264Macroblock* mbs;
  QelInt widthMbs, heightMbs;
  QelH264ResidualLocation luma, chroma;
  // The dequantisation input at each transform block's position; at the
  // first position of each chroma 4x4 block, that block's DC already
  // inverse transformed and scaled.
  QelH264LayerPlanes coefficientPlanes;
  // Set when the residual planes already hold the layer's whole residual
  // (its own and what it predicted from below): nothing of it is rebuilt.
  bool rebuilt;
  // The window of the layer above over this one (offsets in macroblocks)
  // with its chroma phases, set up for ratioKind, the ratio of the layer
  // above against this one (0 1:1, 1 2:1, 2 3:2).
  QelH264IntraResampleParams params;
  QelUint ratioKind;
  // Inter scaling weights in raster order: 4x4 luma, Cb and Cr, and 8x8
  // luma.
  const QelInt* interScaling4x4[3];
  const QelInt* interScaling8x8;
  const QelH264ResidualChainRecord* lower;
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

// The decoder's residual prediction for the macroblock the context is at,
// from the first record of the chain (ratioKind: of this layer against
// it). With rebuildBase, outside intra slices, the reference residual
// under the macroblock is first rebuilt from its coefficients into the
// record's residual planes, and when the reference macroblock predicted
// its own residual from the next record, that layer's residual (rebuilt
// likewise) is copied over it (reference coded block pattern 0) or added
// (sums clipped to -255..255 from codec version 4 on). Positions are
// clamped into the reference picture. Returns true.
bool QelInterLayerResidualPredict_(const QelH264ResidualChainRecord* chain, QelH264SliceContext* sliceContext,
                                   bool rebuildBase, bool sliceIsIntra, QelUint ratioKind);
