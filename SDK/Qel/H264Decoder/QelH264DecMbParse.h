// Parsing of one coded macroblock of a CAVLC slice (H.264 7.3.5):
// mb_type, the intra modes or the partitions with their reference indexes
// and motion vectors, coded_block_pattern, mb_qp_delta and the residual
// blocks. The macroblock's record and coefficient counts are filled; the
// coefficients go to the slice context's scratch blocks (cleared by the
// caller), I_PCM samples to its sample scratch; the slice QP is updated.
//
// The caller has started the macroblock in the slice context and loaded
// its neighbour caches; `neighbours` are its A/B/C/D flags within the
// slice.
#pragma once

#include "H264Common/QelH264SliceContext.h"
#include "H264Decoder/QelH264DecLayer.h"

enum : QelInt {
  QEL_H264_MBPARSE_Invalid = -1,      // the bits cannot be a macroblock
  QEL_H264_MBPARSE_Unsupported = -2,  // a value outside the syntax's range (result 32)
};

// Bits consumed (above 0), or one of the failures above.
QelInt QelGetMbDataCavlc(QelH264DecLayer* layer, QelH264SliceContext* context, QelH264BitReader* reader,
                         QelUint mbIndex, QelUint neighbours);

// Whether a macroblock of an enhancement slice lies inside the reference
// layer's window (only there can it be predicted from that layer).
QelBool QelH264DecMbInCropWindow(const QelH264DecLayer* layer, const QelH264SliceContext* context, QelUint mbIndex);

// Coefficient count of luma block b (decoding order) or chroma block
// 16 + 4 * plane + k of a macroblock, for nC; -1 when not available.
QelInt QelH264DecNeighbourCount(const QelH264DecLayer* layer, QelUint mbIndex, QelUint neighbours, QelUint block,
                                bool left);
