// The one list of the H.264 codec-common kernels, from which the kernel
// table, its selection and its listing are built. Each slot kernel has one
// row (name, function type, the variant groups that exist for it across
// processor families, shown in the listing); its plain variant is
// `<name>C`. Direct kernels have no slot and appear in the listing only.
// The x86 variants are listed beside their declarations in the module's
// private kernel-variant header; their kinds are those of the video
// kernels, in the order in which a later kind replaces an earlier one.
#pragma once

#include "H264Common/QelH264DeblockKernels.h"
#include "H264Common/QelH264InterLayerResample.h"
#include "H264Common/QelH264Interpolation.h"
#include "H264Common/QelH264IntraPlane.h"
#include "H264Common/QelH264NonZeroBlocks.h"
#include "H264Common/QelH264SliceContext.h"
#include "H264Common/QelH264Transform.h"
#include "H264Common/QelH264WeightedPrediction.h"

#define QEL_H264_COMMON_SLOT_KERNELS(X)                                                              \
  X(QelCheckZeroBlksInAnMbInt16_, QelH264CheckZeroBlocksFunction, "C Neoni,Neon SSE2i,SSE2")         \
  X(QelDeblockFilterChromaHorizontalEdge_, QelH264DeblockEdgeFunction, "C Neoni,Neon SSE2i,SSE2")    \
  X(QelDeblockFilterChromaVerticalEdge_, QelH264DeblockEdgeFunction, "C Neoni,Neon SSE2i,SSE2")      \
  X(QelDeblockFilterLumaHorizontalEdge_, QelH264DeblockEdgeFunction, "C Neoni,Neon SSE2i,SSE2")      \
  X(QelDeblockFilterLumaVerticalEdge_, QelH264DeblockEdgeFunction, "C Neoni,Neon SSE2i,SSE2")        \
  X(QelDequant4x4_, QelH264DequantFunction, "C Neoni,Neon SSE2i,SSE2")                               \
  X(QelDequant8x8_, QelH264DequantFunction, "C Neoni,Neon SSE2i,SSE2")                               \
  X(QelDequantInvTrans4x4NoDcDequant_, QelH264DequantInvTransNoDcFunction, "C Neoni SSE2i")          \
  X(QelDequantInvTrans4x4_, QelH264DequantFunction, "C Neoni SSE2i")                                 \
  X(QelIntraChroma8x8Compensate_Mode3PLANE_, QelH264IntraPlaneFunction, "C SSE2i")                   \
  X(QelIntraLuma16x16Compensate_Mode3PLANE_, QelH264IntraPlaneFunction, "C SSE2i")                   \
  X(QelGetInternalEdgeBs_, QelH264InternalEdgeBsFunction, "C Neoni,Neon SSSE3i,SSSE3")               \
  X(QelInterMvFromBl1To2_, QelH264InterMvFunction, "C Neoni,Neon SSE2i,SSE2")                        \
  X(QelInterpolateChroma_, QelH264InterpolateFunction, "C Neoni SSE2i,SSE2")                         \
  X(QelInterpolateLuma_, QelH264InterpolateFunction, "C Neoni SSE2i,SSE2")                           \
  X(QelInvTrans4x4_, QelH264InvTransFunction, "C Neoni,Neon SSE2i SSE")                              \
  X(QelInvTrans8x8_, QelH264InvTransFunction, "C Neoni,Neon SSE2i,SSE2")                             \
  X(QelResampleBlockResiduesLuma4x4_, QelH264ResampleResidueFunction, "C Neoni,Neon SSE2i,SSE2")     \
  X(QelResampleBlockResiduesLuma8x8_, QelH264ResampleResidueFunction, "C Neoni,Neon SSE2i,SSE2")     \
  X(QelResampleIntraPixels1To2Interpolate_, QelH264ResampleIntraFunction, "C Neoni,Neon SSE2i,SSE2") \
  X(QelSliceNeighborInit_, QelH264SliceNeighborInitFunction, "C SSE2i")                              \
  X(QelWpGetPred_, QelH264WeightedPredictionFunction, "C Neon SSE2")

#define QEL_H264_COMMON_DIRECT_KERNELS(X) \
  X(QelDequantS4x4_, "C")                 \
  X(QelDequantS8x8_, "C")                 \
  X(QelInterpolateLumaWithSad_, "C")      \
  X(QelWpGetPredBi_, "C")
