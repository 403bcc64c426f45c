// The scaling matrices of a picture (H.264 7.4.2.1.1 and 8.5.6): built
// from the SPS's and the PPS's scaling lists, with the standard's default
// lists and fall-back rules, in raster order. Flat (all 16) when neither
// parameter set carries a matrix.
#pragma once

#include "H264Decoder/QelH264DecParameterSets.h"

struct QelH264ScalingMatrices {
  QelBool flat;
  QelInt lists4x4[6][16];  // intra Y, Cb, Cr, inter Y, Cb, Cr
  QelInt lists8x8[2][64];  // intra Y, inter Y
};

void QelH264SetScalingMatrices(QelH264ScalingMatrices* matrices, const QelH264Sps* sps, const QelH264Pps* pps);
