// Coefficient-level prediction between layers of the same size: a layer
// keeps the transform levels of each macroblock for the layer above, which
// refines them (scaled for the QP difference) instead of adding residual
// samples.
#pragma once

#include "H264Common/QelH264SliceContext.h"
#include "H264Decoder/QelH264DecLayer.h"

// Whether macroblock mbIndex of the layer takes the levels of the layer
// below: the layer predicts levels, and the macroblock is intra taken over
// from an intra macroblock below, or inter with residual prediction over
// an inter macroblock below.
QelBool QelH264DecLevelsPredicted(const QelH264DecLayer* layer, const QelH264Macroblock* mb, QelUint mbIndex);
// Adds the co-located levels of the layer below to the context's levels
// (before dequantisation, at the macroblock's QPs), merges the coded block
// pattern of the base macroblock into mb's and writes the coefficient
// counts of the refined levels to counts (QEL_H264_DEC_COUNTS_PER_MB).
void QelH264DecPredictLevels(const QelH264DecLayer* layer, QelH264SliceContext* context, QelH264Macroblock* mb,
                             QelUint mbIndex, QelUint8* counts);
// Keeps the context's levels (not yet dequantised) as macroblock mbIndex's
// for the layer above; none for I_PCM and skipped macroblocks.
void QelH264DecStoreLevels(QelH264DecLayer* layer, const QelH264SliceContext* context, const QelH264Macroblock* mb,
                           QelUint mbIndex);
// Before the loop filter of a layer that predicts levels: each macroblock
// after the first without coded residual (Intra_16x16 excepted) filters
// with the QPs of the macroblock before it.
void QelH264DecLevelsCarryQps(QelH264DecLayer* layer);
