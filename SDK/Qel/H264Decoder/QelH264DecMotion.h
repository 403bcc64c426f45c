// Motion-compensated prediction of an inter macroblock from reference
// list 0 (H.264 8.4.2): each partition's luma and chroma samples are
// interpolated from its reference picture straight into the picture being
// decoded; explicit weighted prediction follows when the PPS asks for it.
// Vectors reaching beyond the reference's margins read the nearest edge
// samples, as the standard's clamped sample coordinates do.
#pragma once

#include "H264Common/QelH264SliceContext.h"
#include "H264Decoder/QelH264DecLayer.h"

// 0, or 15 ("Missing a reference frame") when a partition's reference
// index has no picture in the list.
QelInt QelH264PredictInterMb(QelH264DecLayer* layer, QelH264SliceContext* context, QelH264Macroblock* mb,
                             QelUint mbColumn, QelUint mbRow);
