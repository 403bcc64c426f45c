// The layer-level work around each slice: reading its header, setting the
// layer up for a new sequence or a new picture (buffers, picture buffer,
// picture order count, reference lists), and completing a picture (loop
// filter, margins for motion compensation, reference marking).
#pragma once

#include "H264Common/QelH264SliceContext.h"
#include "H264Decoder/QelH264DecLayer.h"
#include "VideoCodec/QelCodecResult.h"

// Reads the slice header from reader (an AVC slice, or a slice in scalable
// extension, whose SPS comes from the subset list) and prepares layer and
// context for the slice data; a new sequence of a scalable slice checks
// its size against the layer below (44). A new picture while the previous one is incomplete completes
// the previous one first (its missing macroblocks concealed). Results: 0,
// or the failures of QelGetSliceHeaderAvc, 4 memory, 17 no picture buffer,
// 19 no parameters, 25 an IDR with a P slice, 26 a slice of the picture
// just completed, 27 an invalid first_mb_in_slice or a first slice of a
// layer never sized that is not IDR, 55 an SPS change outside an IDR, DPB
// results.
//
// A concealed key picture waiting for its late slices takes them (with the
// references it was concealed from; 3 when its held reference is gone, 16
// without references). delayed: a late unit decoded in the other bank,
// which brings an IDR picture or refines such a picture; anything else
// gives 17.
QelH264CodecResult QelGetReadyToDecodeSlice(QelH264Sps* spsList, QelH264Pps* ppsList, QelH264DecLayer* layer,
                                            QelH264SliceContext* context, QelH264BitReader* reader, bool scalable,
                                            bool delayed = false);

// Completes the picture in progress: loop filter, margins, marking. With
// deferFilter the filter and margins wait for QelH264DecFinishDeferred, so
// that a quality layer refining the picture in place filters it once. 0 or
// a DPB result.
QelH264CodecResult QelH264DecFinishPicture(QelH264DecLayer* layer, bool deferFilter = false);

// Filters and pads the layer's completed picture when that was put off;
// when quality layers above completed it in place, the topmost one's
// records drive the filter.
void QelH264DecFinishDeferred(QelH264DecLayer* layer);

// Fills the macroblocks that no slice decoded (lost slices) from the most
// recent reference picture, or mid-grey without one, and completes the
// picture. True when any macroblock had to be filled. With awaitLate (a
// key access unit) the picture waits for the missing slices (see
// QelH264DecEndLateWait).
QelBool QelConcealSlice(QelH264DecLayer* layer, QelH264CodecResult* result, bool awaitLate = false);

// Builds the picture of a layer whose slices did not arrive from the
// complete layer below, every macroblock in base mode without a residual
// of its own, with the layer's last window; the picture takes the layer
// below's frame_num, reference marking and order count. 0; 45 without a
// layer below, a decoded sequence or an earlier window; 16 without the
// references it needs; reconstruction results.
QelH264CodecResult QelH264DecConcealLayer(QelH264DecLayer* layer, QelH264SliceContext* context, bool awaitLate = false);

// Completes the open pictures of a bank of layer records (their missing
// macroblocks filled, as a new picture would) before an IDR access unit
// starts.
void QelH264DecLayersClose(QelH264DecLayer* const* bank);

// Drops the picture in progress (its buffer is freed, the references are
// left as they were).
void QelH264DecoderAbandonPicture(QelH264DecLayer* layer);
