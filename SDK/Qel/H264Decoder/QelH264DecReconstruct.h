// Reconstruction of one parsed macroblock into the layer's picture:
// quantisers, intra prediction (Intra_4x4, Intra_16x16, chroma, I_PCM) or
// motion compensation, and the residual (luma DC Hadamard of Intra_16x16,
// chroma DC, 4x4 inverse transforms) added with clipping. Also sets the
// record's quantisers and non-zero flags for the loop filter.
#pragma once

#include "H264Common/QelH264SliceContext.h"
#include "H264Decoder/QelH264DecLayer.h"

// Chroma DC (H.264 8.5.11): dc in 2x2 raster order, in place; weight is
// the scaling list's first value (16 for flat scaling).
void QelH264ChromaDcDequant(QelInt16* dc, QelInt qp, QelInt weight);
// Intra_16x16 luma DC (8.5.10): 4x4 raster, in place; weight as above.
void QelH264LumaDcDequant(QelInt16* dc, QelInt qp, QelInt weight);
// QPc of Table 8-15 for a luma QP plus the chroma offset.
QelUint8 QelH264ChromaQp(QelInt qp, QelInt offset);

// 0, or a result: 15 for a missing reference, 33 for an intra mode whose
// neighbours are missing.
QelInt QelH264ReconstructMb(QelH264DecLayer* layer, QelH264SliceContext* context, QelUint mbIndex, QelUint neighbours);
