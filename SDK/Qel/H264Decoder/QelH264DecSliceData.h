// The CAVLC slice data loop (H.264 7.3.4): runs of P_Skip macroblocks and
// coded macroblocks, each parsed, reconstructed and entered in the layer's
// decoded-macroblock bitmap. The loop stops at the end of the RBSP data,
// never by a macroblock count alone. A skipped slice (slice_skip_flag)
// rebuilds its macroblocks from the layer below.
#pragma once

#include "H264Common/QelH264SliceContext.h"
#include "H264Decoder/QelH264DecLayer.h"
#include "VideoCodec/QelCodecResult.h"

// One macroblock in base mode without a residual of its own, rebuilt from
// the layer below (skipped slices, layers built for concealment): its
// record taken over, its coefficients cleared, reconstructed. 0; 35 for a
// macroblock that cannot take over the record below it; reconstruction
// results.
QelH264CodecResult QelH264DecRebuildFromBelow(QelH264DecLayer* layer, QelH264SliceContext* context, QelUint mbIndex);

// 0; 26 when a macroblock of the slice was decoded already (nothing of it
// is touched); 35 for a broken slice; 32 for a value outside the syntax's
// range; reconstruction results. *decodedMbs counts the macroblocks this
// slice added to the picture.
QelH264CodecResult QelH264DecodeSliceDataCavlc(QelH264DecLayer* layer, QelH264SliceContext* context,
                                               QelH264BitReader* reader, QelUint* decodedMbs);
