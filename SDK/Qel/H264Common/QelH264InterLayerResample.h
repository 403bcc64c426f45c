// Inter-layer prediction of the scalable extension for dyadic spatial
// scalability (an enhancement layer twice the width and height of its
// reference layer): reference-layer motion vectors scaled for the
// enhancement macroblock, intra samples upsampled into an I_BL prediction
// with the 4-tap luma and the bilinear chroma filters, and residual blocks
// upsampled inside their transform blocks.
#pragma once

#include "H264Common/QelH264Macroblock.h"

// Luma entries: three phases and the source steps after each output, per
// direction; the ratio-2 kernel uses the first two. Chroma likewise, with
// the start column and row inside the source blocks and a column
// reduction. The caller sets the window offsets and the four chroma phase
// values; QelH264SetUpIntraResampleParams fills the rest.
struct QelH264IntraResampleParams {
  QelInt offsetX;
  QelInt offsetY;
  QelInt phaseX;  // chroma_phase_x_plus1_flag - 1 of the layer
  QelInt phaseY;
  QelInt refPhaseX;  // and of the reference layer
  QelInt refPhaseY;
  QelUint8 lumaPhaseX[3];
  QelUint8 lumaPhaseY[3];
  QelUint8 lumaStepX[3];
  QelUint8 lumaStepY[3];
  QelUint8 lumaSecondTable[3];
  QelUint8 chromaPhaseX[3];
  QelUint8 chromaPhaseY[3];
  QelUint8 chromaStepX[3];
  QelUint8 chromaStepY[3];
  QelUint8 columnReduction;
  QelUint8 chromaStartColumn;
  QelUint8 chromaRowOffset;
  QelUint8 chromaLayoutFlag;
  QelUint8 chromaVerticalSet;  // 0 when the vertical phase combination has no entry
};

// A layer's 16-bit planes (luma, Cb, Cr), addressed with each macroblock's
// plane offsets: its coefficients stored at each 4x4 block's position, or
// its residual samples.
struct QelH264LayerPlanes {
  QelInt16* luma;
  QelInt16* cb;
  QelInt16* cr;
  QelInt lumaStride;
  QelInt chromaStride;
};

constexpr QelUint QEL_H264_RESAMPLE_SCRATCH = 1888;
constexpr QelInt QEL_H264_RESAMPLE_LUMA_SOURCE_STRIDE = 16;
constexpr QelInt QEL_H264_RESAMPLE_CHROMA_SOURCE_STRIDE = 8;

typedef void (*QelH264InterMvFunction)(QelH264Mv* destination, const QelH264Mv* source);
typedef void (*QelH264ResampleIntraFunction)(const QelH264IntraResampleParams* params, QelInt16* scratch,
                                             const QelUint8* luma, const QelUint8* cb, const QelUint8* cr,
                                             QelUint8* lumaDst, QelUint8* cbDst, QelUint8* crDst, QelInt lumaStride,
                                             QelInt chromaStride);
typedef void (*QelH264ResampleResidueFunction)(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride);

// destination[4i .. 4i + 3] = 2 x source[i].
void QelInterMvFromBl1To2_C(QelH264Mv* destination, const QelH264Mv* source);
// The luma source is 16 samples wide (12 rows and 12 columns read), each
// chroma source 8 wide.
void QelResampleIntraPixels1To2Interpolate_C(const QelH264IntraResampleParams* params, QelInt16* scratch,
                                             const QelUint8* luma, const QelUint8* cb, const QelUint8* cr,
                                             QelUint8* lumaDst, QelUint8* cbDst, QelUint8* crDst, QelInt lumaStride,
                                             QelInt chromaStride);
// n x n residual block to 2n x 2n (n = 4 or 8), never reading outside it.
void QelH264ResampleResidueBlock(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride, QelInt n);
void QelResampleBlockResiduesLuma4x4_C(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride);
void QelResampleBlockResiduesLuma8x8_C(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride);
// Ratio kind 1 (2:1) or 2 (3:2); other kinds leave the record as it is.
void QelH264SetUpIntraResampleParams(QelH264IntraResampleParams* params, QelUint ratioKind);
