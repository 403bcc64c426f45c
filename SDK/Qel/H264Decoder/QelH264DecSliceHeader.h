// The AVC slice header reader (NAL unit types 1 and 5): fills the slice
// context's header and QP and the layer's picture-level fields, and makes
// the slice's SPS and PPS the layer's current ones.
//
// Results: 0; 18 when the slice uses another SPS than the layer's current
// one (the header is read whole); 25 for B, SP and SI slices; 27 for a
// PPS or SPS slot never filled; 35 when nothing follows the header or it
// runs past the RBSP; 37 for a slice QP outside 0..51. Besides the
// syntax's own limits, an overriding num_ref_idx_l0_active_minus1 above 15
// and more than 16 list-modification or marking operations are refused
// with 27.
#pragma once

#include "H264Common/QelH264SliceContext.h"
#include "H264Decoder/QelH264DecLayer.h"
#include "VideoCodec/QelCodecResult.h"

// I or EI, and P or EP (the slice types the readers accept).
inline bool QelH264DecSliceIsIntra(const QelH264SliceHeader& header) {
  return header.slice_type == 2 || header.slice_type == 12;
}
inline bool QelH264DecSliceIsPredicted(const QelH264SliceHeader& header) {
  return header.slice_type == 0 || header.slice_type == 10;
}

// The prefix NAL unit's payload (after its three extension bytes) into the
// layer: 0, 52 for the additional extension flag, 35 when it runs past the
// RBSP or lists more than 16 operations. A non-reference prefix may be
// empty.
QelH264CodecResult QelGetPrefixNalUnitRbsp(QelH264BitReader* reader, QelH264DecLayer* layer);

QelH264CodecResult QelGetSliceHeaderAvc(QelH264Sps* spsList, QelH264Pps* ppsList, QelH264DecLayer* layer,
                                        QelH264SliceContext* context, QelH264BitReader* reader, QelUint* bits);

// The header of a slice in scalable extension (NAL unit type 20), its SPS
// from the subset list: as the AVC reader, with slice types EP (10) and EI
// (12) only; 30 for a level above 51; 34 when the reference layer's scaled
// window does not start on a macroblock; 27 besides for a reference layer
// that is not lower than the slice's own, weights to be copied from a base
// layer the layer does not have. An empty scan range (end before start)
// is kept: its macroblocks carry no residual.
QelH264CodecResult QelGetSliceHeaderSvc(QelH264Sps* subsetSpsList, QelH264Pps* ppsList, QelH264DecLayer* layer,
                                        QelH264SliceContext* context, QelH264BitReader* reader, QelUint* bits);
