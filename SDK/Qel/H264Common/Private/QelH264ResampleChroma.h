// The chroma part of the intra upsampling, shared by the plain and the
// vector variants (the vector variant speeds up the luma part only).
#pragma once

#include "H264Common/QelH264InterLayerResample.h"

namespace qel::h264 {

// One 8x8 chroma prediction from an 8-wide source block; scratch holds at
// least 48 values.
void ResampleIntraChroma(const QelH264IntraResampleParams* p, QelInt16* scratch, const QelUint8* source, QelUint8* dst,
                         QelInt stride);

}  // namespace qel::h264
