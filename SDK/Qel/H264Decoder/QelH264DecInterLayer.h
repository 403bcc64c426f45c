// Prediction of an enhancement layer from the layer below it: the records
// each macroblock may take over (kind, partitioning, motion), the samples
// of intra-from-base macroblocks and the residual of the layer below, at
// the same size or at twice the size. The layer below is complete and its
// records, picture and residual stay unchanged while the layer above is
// decoded.
#pragma once

#include "H264Common/QelH264SliceContext.h"
#include "H264Decoder/QelH264DecLayer.h"
#include "VideoCodec/QelCodecResult.h"

// Before a slice that predicts from the layer below: the window and
// up-sampling set-up of the slice, and every macroblock's record from the
// layer below. 0; 20 without a picture below; 32 for coefficient-level
// prediction (not decoded); the derivation's 35 and 44.
QelH264CodecResult QelH264DecPrepareInterLayer(QelH264DecLayer* layer, const QelH264SliceContext* context);

// A base-mode macroblock takes the kind, partitioning, reference indexes
// and vectors of its record from the layer below; false (nothing taken)
// for a kind not decoded (intra-from-base, intra kinds taken over with
// their modes for level prediction other than I_PCM, and inherited P are).
QelBool QelH264DecTakeBaseMode(QelH264Macroblock* mb, const QelH264Macroblock* preset);

// The macroblock of the layer below under macroblock mbIndex, the window
// taken off and clamped into that layer.
const QelH264Macroblock* QelH264DecBaseMb(const QelH264DecLayer* layer, QelUint mbIndex);

// The intra-from-base prediction of macroblock mbIndex written into the
// layer's picture at the macroblock; false when the macroblock lies
// outside the layer below.
QelBool QelH264DecPredictIntraBase(QelH264DecLayer* layer, QelH264SliceContext* context, QelUint mbIndex);

// The residual of the layer below under macroblock mbIndex into the slice
// context's predicted blocks.
void QelH264DecPredictResidual(const QelH264DecLayer* layer, QelH264SliceContext* context, QelUint mbIndex);

// Once the layer is complete: its chroma residual gets a border of one
// sample, its edge samples repeated, for the layer above's filter.
void QelH264DecPadResidualChroma(QelH264DecLayer* layer);

// Keeps a macroblock's final residual (null: none) for the layer above.
void QelH264DecStoreResidual(QelH264DecLayer* layer, const QelH264Macroblock* mb, const QelInt16* luma,
                             const QelInt16 (*chroma)[64]);
