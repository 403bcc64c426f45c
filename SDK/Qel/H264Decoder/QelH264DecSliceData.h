// The CAVLC slice data loop (H.264 7.3.4): runs of P_Skip macroblocks and
// coded macroblocks, each parsed, reconstructed and entered in the layer's
// decoded-macroblock bitmap. The loop stops at the end of the RBSP data,
// never by a macroblock count alone.
#pragma once

#include "H264Common/QelH264SliceContext.h"
#include "H264Decoder/QelH264DecLayer.h"
#include "VideoCodec/QelCodecResult.h"

// 0; 26 when a macroblock of the slice was decoded already (nothing of it
// is touched); 35 for a broken slice; 32 for a value outside the syntax's
// range; reconstruction results. *decodedMbs counts the macroblocks this
// slice added to the picture.
QelH264CodecResult QelH264DecodeSliceDataCavlc(QelH264DecLayer* layer, QelH264SliceContext* context,
                                               QelH264BitReader* reader, QelUint* decodedMbs);
