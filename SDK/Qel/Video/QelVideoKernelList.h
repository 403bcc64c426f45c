// The one list of the video kernels, from which the kernel table, its
// selection and its report are all built. Each slot kernel has one row
// (name, function type, the variant groups that exist for it across
// processor families, shown in the report); its plain variant is `<name>C`.
// Direct kernels have no slot and are listed for the report only. Optimised
// variants are rows of QEL_VIDEO_KERNEL_VARIANTS (kernel, kind, function):
// adding one is all it takes for the selection and the report to know it.
#pragma once

#include "Video/QelJpegDecoder.h"
#include "Video/QelVideoBlockArithmetic.h"
#include "Video/QelVideoBlockCopy.h"
#include "Video/QelVideoBlockDistortion.h"
#include "Video/QelVideoColor.h"
#include "Video/QelVideoFilter.h"
#include "Video/QelVideoFrameAverage.h"
#include "Video/QelVideoPackedYuv.h"
#include "Video/QelVideoPlanar.h"
#include "Video/QelVideoResize.h"

#define QEL_VIDEO_SLOT_KERNELS(X)                                                                                  \
  X(Qel24BGToI420_, QelVideoRgbToYuvFunction, "C SSE2i")                                                           \
  X(QelABGRToI420_, QelVideoRgbToYuvFunction, "C SSSE3i")                                                          \
  X(QelARGBToI420_, QelVideoRgbToYuvFunction, "C SSSE3i")                                                          \
  X(QelAdd16x16Int16Clip_, QelVideoAddInt16Function, "C Neoni SSE2i")                                              \
  X(QelAdd16x16Int16_, QelVideoAddInt16Function, "C Neoni,Neon SSE2i,SSE2")                                        \
  X(QelAdd16x16_, QelVideoAddFunction, "C Neoni,Neon SSE2i,SSE2")                                                  \
  X(QelAdd32x32Int16_, QelVideoAddInt16Function, "C SSE2i,SSE2")                                                   \
  X(QelAdd32x32_, QelVideoAddFunction, "C Neoni SSE2i,SSE2")                                                       \
  X(QelAdd4x4Int16Clip_, QelVideoAddInt16Function, "C Neoni SSE2i")                                                \
  X(QelAdd4x4Int16_, QelVideoAddInt16Function, "C Neoni,Neon SSE2i SSE")                                           \
  X(QelAdd4x4_, QelVideoAddFunction, "C Neoni,Neon SSE2i SSE")                                                     \
  X(QelAdd64x64Int16_, QelVideoAddInt16Function, "C SSE2i,SSE2")                                                   \
  X(QelAdd64x64_, QelVideoAddFunction, "C Neoni SSE2i,SSE2")                                                       \
  X(QelAdd8x8Int16Clip_, QelVideoAddInt16Function, "C Neoni SSE2i")                                                \
  X(QelAdd8x8Int16_, QelVideoAddInt16Function, "C Neoni,Neon SSE2i,SSE2")                                          \
  X(QelAdd8x8_, QelVideoAddFunction, "C Neoni,Neon SSE2i,SSE2")                                                    \
  X(QelAdjustDynamicRange16x16_, QelVideoAdjustDynamicRangeFunction, "C Neon SSE2i,SSE2")                          \
  X(QelAverageThenSad_, QelVideoAverageThenSadFunction, "C Neoni SSE2i")                                           \
  X(QelAverage_, QelVideoAverageFunction, "C Neoni SSE2i")                                                         \
  X(QelBGRAToI420UsingBT709_, QelVideoRgbToYuvFunction, "C SSE2i,SSE2")                                            \
  X(QelBGRAToI420_, QelVideoRgbToYuvFunction, "C SSSE3i")                                                          \
  X(QelCopy16x16Int16_, QelVideoCopyInt16Function, "C Neoni,Neon SSE2i,SSE2")                                      \
  X(QelCopy16x16_, QelVideoCopyFunction, "C Neoni,Neon SSE2i,SSE2")                                                \
  X(QelCopy16x32Int16_, QelVideoCopyInt16Function, "C SSE2i")                                                      \
  X(QelCopy16x32_, QelVideoCopyFunction, "C SSE2i")                                                                \
  X(QelCopy16x8Int16_, QelVideoCopyInt16Function, "C SSE2i")                                                       \
  X(QelCopy16x8_, QelVideoCopyFunction, "C Neoni,Neon SSE2i,SSE2")                                                 \
  X(QelCopy32x16Int16_, QelVideoCopyInt16Function, "C SSE2i")                                                      \
  X(QelCopy32x16_, QelVideoCopyFunction, "C SSE2i")                                                                \
  X(QelCopy32x32Int16_, QelVideoCopyInt16Function, "C SSE2i")                                                      \
  X(QelCopy32x32_, QelVideoCopyFunction, "C SSE2i")                                                                \
  X(QelCopy32x64Int16_, QelVideoCopyInt16Function, "C SSE2i")                                                      \
  X(QelCopy32x64_, QelVideoCopyFunction, "C SSE2i")                                                                \
  X(QelCopy4x4Int16_, QelVideoCopyInt16Function, "C Neoni,Neon SSE2i SSE")                                         \
  X(QelCopy4x4_, QelVideoCopyFunction, "C Neoni,Neon SSE2i SSE")                                                   \
  X(QelCopy4x8Int16_, QelVideoCopyInt16Function, "C SSE2i")                                                        \
  X(QelCopy4x8_, QelVideoCopyFunction, "C Neoni,Neon SSE2i SSE")                                                   \
  X(QelCopy64x32Int16_, QelVideoCopyInt16Function, "C SSE2i")                                                      \
  X(QelCopy64x32_, QelVideoCopyFunction, "C SSE2i")                                                                \
  X(QelCopy64x64Int16_, QelVideoCopyInt16Function, "C SSE2i")                                                      \
  X(QelCopy64x64_, QelVideoCopyFunction, "C SSE2i")                                                                \
  X(QelCopy8x16Int16_, QelVideoCopyInt16Function, "C SSE2i")                                                       \
  X(QelCopy8x16_, QelVideoCopyFunction, "C Neoni,Neon SSE2i SSE")                                                  \
  X(QelCopy8x4Int16_, QelVideoCopyInt16Function, "C SSE2i")                                                        \
  X(QelCopy8x4_, QelVideoCopyFunction, "C Neoni,Neon SSE2i SSE")                                                   \
  X(QelCopy8x8Int16_, QelVideoCopyInt16Function, "C Neoni,Neon SSE2i,SSE2")                                        \
  X(QelCopy8x8_, QelVideoCopyFunction, "C Neoni,Neon SSE2i SSE")                                                   \
  X(QelDiff16x16PitchDst8_, QelVideoDiffPitchDst8Function, "C Neoni,Neon SSE2i,SSE2")                              \
  X(QelDiff16x16Uint8WithUint8Int16PitchDst8_, QelVideoDiffWithInt16PitchDst8Function, "C Neon SSE2i,SSE2")        \
  X(QelDiff16x16_, QelVideoDiffFunction, "C Neoni SSE2i")                                                          \
  X(QelDiff32x32_, QelVideoDiffFunction, "C Neoni SSE2i")                                                          \
  X(QelDiff4x4Uint8WithUint8Int16_, QelVideoDiffWithInt16Function, "C Neon SSE2i SSE")                             \
  X(QelDiff4x4_, QelVideoDiffFunction, "C Neoni,Neon SSE2i SSE")                                                   \
  X(QelDiff8x8PitchDst4_, QelVideoDiffPitchDst4Function, "C Neoni,Neon SSE2i,SSE2")                                \
  X(QelDiff8x8Uint8WithUint8Int16PitchDst4_, QelVideoDiffWithInt16PitchDst4Function, "C Neon SSE2i,SSE2")          \
  X(QelDiff8x8_, QelVideoDiffFunction, "C Neoni,Neon SSE2i,SSE2")                                                  \
  X(QelHad4x4_, QelVideoDistanceFunction, "C SSE4_1i")                                                             \
  X(QelHad8x8_, QelVideoDistanceFunction, "C Neoni SSE4_1i")                                                       \
  X(QelI420AlphaBlend_, QelVideoAlphaBlendFunction, "C SSE2i")                                                     \
  X(QelI420Dither_, QelVideoI420DitherFunction, "C SSE2i")                                                         \
  X(QelI420FlipVertical_, QelVideoFlipFunction, "C SSE2i,SSE2")                                                    \
  X(QelI420ToABGR_, QelVideoYuvToRgbFunction, "C SSE2i,SSE2")                                                      \
  X(QelI420ToARGB_, QelVideoYuvToRgbFunction, "C SSE2i,SSE2")                                                      \
  X(QelI420ToBGRAUsingBT709_, QelVideoYuvToRgbFunction, "C SSE2i,SSE2")                                            \
  X(QelI420ToBGRA_, QelVideoYuvToRgbFunction, "C SSE2i,SSE2")                                                      \
  X(QelI420ToRGBA_, QelVideoYuvToRgbFunction, "C SSE2i,SSE2")                                                      \
  X(QelI420ToUYVY_, QelVideoI420ToPackedFunction, "C SSE2i")                                                       \
  X(QelI420ToYUY2_, QelVideoI420ToPackedFunction, "C SSE2i")                                                       \
  X(QelImagePadLeftOrRight_, QelVideoPadFunction, "C SSE2i")                                                       \
  X(QelImagePadTopOrBottom_, QelVideoPadFunction, "C SSE2i")                                                       \
  X(QelJpegDequantizeAndInverseTransform_, QelVideoJpegInverseTransformFunction, "C SSE4_1i")                      \
  X(QelLpf3x3WholeFrame_, QelVideoLpf3x3Function, "C Neon SSE2")                                                   \
  X(QelLpf3x3_, QelVideoLpf3x3Function, "C Neon SSE2i")                                                            \
  X(QelLpf5x5VariableStrength_, QelVideoLpf5x5Function, "C Neoni SSE2i")                                           \
  X(QelLpfResizeBlk4To1Phase0_, QelVideoLpfResizeFunction, "C Neoni SSSE3i")                                       \
  X(QelLpfResizeBlk4To1_, QelVideoLpfResizeFunction, "C Neoni,Neon SSE2i,SSE2")                                    \
  X(QelM420ToI420_, QelVideoPackedToI420Function, "C Neon SSSE3i,SSSE3 SSE2i,SSE2")                                \
  X(QelMemSet16x16_, QelVideoMemSetFunction, "C SSE2i")                                                            \
  X(QelMemSet8x8_, QelVideoMemSetFunction, "C SSE2i")                                                              \
  X(QelMemSetWxH_, QelVideoMemSetWxHFunction, "C SSE2i")                                                           \
  X(QelMemZero16x16Int16_, QelVideoMemZeroInt16Function, "C SSE2i")                                                \
  X(QelMemZero16x16_, QelVideoMemZeroBlockFunction, "C SSE2i")                                                     \
  X(QelMemZero16x32Int16_, QelVideoMemZeroInt16Function, "C SSE2i")                                                \
  X(QelMemZero16x32_, QelVideoMemZeroBlockFunction, "C SSE2i")                                                     \
  X(QelMemZero16x8Int16_, QelVideoMemZeroInt16Function, "C SSE2i")                                                 \
  X(QelMemZero16x8_, QelVideoMemZeroBlockFunction, "C SSE2i")                                                      \
  X(QelMemZero32x16Int16_, QelVideoMemZeroInt16Function, "C SSE2i")                                                \
  X(QelMemZero32x16_, QelVideoMemZeroBlockFunction, "C SSE2i")                                                     \
  X(QelMemZero32x32Int16_, QelVideoMemZeroInt16Function, "C SSE2i")                                                \
  X(QelMemZero32x32_, QelVideoMemZeroBlockFunction, "C SSE2i")                                                     \
  X(QelMemZero32x64Int16_, QelVideoMemZeroInt16Function, "C SSE2i")                                                \
  X(QelMemZero32x64_, QelVideoMemZeroBlockFunction, "C SSE2i")                                                     \
  X(QelMemZero4x4Int16_, QelVideoMemZeroInt16Function, "C Neoni SSE2i")                                            \
  X(QelMemZero4x4_, QelVideoMemZeroBlockFunction, "C SSE2i")                                                       \
  X(QelMemZero4x8Int16_, QelVideoMemZeroInt16Function, "C SSE2i")                                                  \
  X(QelMemZero4x8_, QelVideoMemZeroBlockFunction, "C SSE2i")                                                       \
  X(QelMemZero64x32Int16_, QelVideoMemZeroInt16Function, "C SSE2i")                                                \
  X(QelMemZero64x32_, QelVideoMemZeroBlockFunction, "C SSE2i")                                                     \
  X(QelMemZero64x64Int16_, QelVideoMemZeroInt16Function, "C SSE2i")                                                \
  X(QelMemZero64x64_, QelVideoMemZeroBlockFunction, "C SSE2i")                                                     \
  X(QelMemZero8x16Int16_, QelVideoMemZeroInt16Function, "C SSE2i")                                                 \
  X(QelMemZero8x16_, QelVideoMemZeroBlockFunction, "C SSE2i")                                                      \
  X(QelMemZero8x4Int16_, QelVideoMemZeroInt16Function, "C SSE2i")                                                  \
  X(QelMemZero8x4_, QelVideoMemZeroBlockFunction, "C SSE2i")                                                       \
  X(QelMemZero8x8Int16_, QelVideoMemZeroInt16Function, "C SSE2i")                                                  \
  X(QelMemZero8x8_, QelVideoMemZeroBlockFunction, "C SSE2i")                                                       \
  X(QelMemZero_, QelVideoMemZeroFunction, "C SSE2i")                                                               \
  X(QelPlanarRotation_, QelVideoPlaneRotationFunction, "C Neoni,Neon SSE2")                                        \
  X(QelPlanarUV422To420_, QelVideoUV422To420Function, "C Neon SSE2")                                               \
  X(QelPlanarUVDeinterlaceRotation_, QelVideoDeinterlaceRotationFunction, "C Neoni,Neon SSE2")                     \
  X(QelPlanarUVDeinterlace_, QelVideoDeinterlaceFunction, "C Neoni,Neon SSSE3 SSE2")                               \
  X(QelRGBAToI420_, QelVideoRgbToYuvFunction, "C SSSE3i")                                                          \
  X(QelRawToI420_, QelVideoRgbToYuvFunction, "C SSE2i")                                                            \
  X(QelResampleGeneralHorizontal_, QelVideoResampleHorizontalFunction, "C SSSE3i")                                 \
  X(QelResampleGeneralVertical4_, QelVideoResampleVerticalFunction, "C SSSE3i")                                    \
  X(QelResampleGeneralVertical_, QelVideoResampleVerticalFunction, "C SSSE3i")                                     \
  X(QelResizeBlk16To1_, QelVideoResize16To1Function, "C Neon SSE2")                                                \
  X(QelResizeBlk16To9_, QelVideoResizeFunction, "C Neon SSE2")                                                     \
  X(QelResizeBlk4To1_, QelVideoResizeFunction, "C Neoni,Neon SSE2i")                                               \
  X(QelReverseAdjustDynamicRange_, QelVideoReverseAdjustDynamicRangeFunction, "C SSE2i,SSE2")                      \
  X(QelSad16x16Uint8WithUint8Int16_, QelVideoSadWithResidualFunction, "C Neoni,Neon SSE2i,SSE2")                   \
  X(QelSad16x16_, QelVideoDistanceFunction, "C Neoni,Neon Arm SSE2i,SSE2")                                         \
  X(QelSad16x1_x16_, QelVideoBatchedSadFunction, "C Neoni,Neon SSE2i,SSE2")                                        \
  X(QelSad16x32_, QelVideoDistanceFunction, "C Neoni,Neon SSE2i,SSE2")                                             \
  X(QelSad16x8_, QelVideoDistanceFunction, "C Neoni,Neon Arm SSE2i,SSE2")                                          \
  X(QelSad32x16_, QelVideoDistanceFunction, "C Neoni,Neon AVX2i SSE2i,SSE2")                                       \
  X(QelSad32x32_, QelVideoDistanceFunction, "C Neoni,Neon AVX2i SSE2i,SSE2")                                       \
  X(QelSad32x64_, QelVideoDistanceFunction, "C Neoni,Neon AVX2i SSE2i,SSE2")                                       \
  X(QelSad4x4Fast_, QelVideoBatchedSadFunction, "C Neoni,Neon SSE2i,SSE2 SSE")                                     \
  X(QelSad4x4_, QelVideoDistanceFunction, "C Neoni,Neon Arm SSE2i SSE")                                            \
  X(QelSad4x8_, QelVideoDistanceFunction, "C Neoni,Neon Arm SSE2i SSE")                                            \
  X(QelSad64x32_, QelVideoDistanceFunction, "C Neoni,Neon AVX2i SSE2i,SSE2")                                       \
  X(QelSad64x64_, QelVideoDistanceFunction, "C Neoni,Neon AVX2i SSE2i,SSE2")                                       \
  X(QelSad8x16_, QelVideoDistanceFunction, "C Neoni,Neon Arm SSE2i SSE")                                           \
  X(QelSad8x4_, QelVideoDistanceFunction, "C Neoni,Neon Arm SSE2i SSE")                                            \
  X(QelSad8x8_, QelVideoDistanceFunction, "C Neoni,Neon Arm SSE2i SSE")                                            \
  X(QelSharpen_, QelVideoSharpenFunction, "C SSE2")                                                                \
  X(QelSsd16x16_, QelVideoDistanceFunction, "C Neoni SSE2i,SSE2")                                                  \
  X(QelSsd16x32_, QelVideoDistanceFunction, "C Neoni SSE2i")                                                       \
  X(QelSsd16x8_, QelVideoDistanceFunction, "C Neoni SSE2i")                                                        \
  X(QelSsd32x16_, QelVideoDistanceFunction, "C Neoni SSE2i")                                                       \
  X(QelSsd32x32_, QelVideoDistanceFunction, "C Neoni SSE2i")                                                       \
  X(QelSsd32x64_, QelVideoDistanceFunction, "C Neoni SSE2i")                                                       \
  X(QelSsd4x4_, QelVideoDistanceFunction, "C Neoni SSE2i SSE")                                                     \
  X(QelSsd4x8_, QelVideoDistanceFunction, "C Neoni SSE2i")                                                         \
  X(QelSsd64x32_, QelVideoDistanceFunction, "C Neoni SSE2i")                                                       \
  X(QelSsd64x64_, QelVideoDistanceFunction, "C Neoni SSE2i")                                                       \
  X(QelSsd8x16_, QelVideoDistanceFunction, "C Neoni SSE2i")                                                        \
  X(QelSsd8x4_, QelVideoDistanceFunction, "C Neoni SSE2i")                                                         \
  X(QelSsd8x8_, QelVideoDistanceFunction, "C Neoni SSE2i,SSE2")                                                    \
  X(QelSsdWxHInt16_, QelVideoSsdInt16Function, "C Neoni SSE2i")                                                    \
  X(QelTFilterProcessYuv420Blk16x16BkgDetectionOnly_, QelVideoTemporalFilterFunction, "C Neoni,Neon SSE2i,SSE2")   \
  X(QelTFilterProcessYuv420Blk16x16StrongFilter_, QelVideoStrongTemporalFilterFunction, "C Neoni,Neon SSE2i,SSE2") \
  X(QelTFilterProcessYuv420Blk16x16_, QelVideoTemporalFilterFunction, "C Neoni,Neon SSE4_1i SSE2i,SSE2")           \
  X(QelUYVYToI420WithRotation_, QelVideoPackedToI420WithRotationFunction, "C Neon SSE2i,SSE2")                     \
  X(QelUYVYToI420_, QelVideoPackedToI420Function, "C Neon SSSE3i,SSSE3 SSE2i,SSE2")                                \
  X(QelVideoFrameAverageI420Frames_, QelVideoFrameAverageFunction, "C SSE2i")                                      \
  X(QelYUY2ToI420WithRotation_, QelVideoPackedToI420WithRotationFunction, "C Neon SSE2i,SSE2")                     \
  X(QelYUY2ToI420_, QelVideoPackedToI420Function, "C Neon SSSE3i,SSSE3 SSE2i,SSE2")                                \
  X(QelYuv2ToI420_, QelVideoPackedToI420Function, "C SSE2i")

#define QEL_VIDEO_DIRECT_KERNELS(X)                   \
  X(QelARGBToI420General_, "C")                       \
  X(QelAdd2x2Int16_, "C")                             \
  X(QelAdd2x2Int32_, "C")                             \
  X(QelAddWxH_, "C")                                  \
  X(QelBGRAToI444UsingBT709_, "C")                    \
  X(QelBGRAToI444_, "C")                              \
  X(QelCopyWxHInt16_, "C")                            \
  X(QelCopyWxH_, "C")                                 \
  X(QelDiff16x16Uint8WithUint8Int16_, "C")            \
  X(QelDiff4x4Int16_, "C")                            \
  X(QelDiff8x8Uint8WithUint8Int16_, "C")              \
  X(QelDiffWxH_, "C")                                 \
  X(QelDualSad16x16Uint8WithUint8AndUint8Int16_, "C") \
  X(QelI420ToBGRAGeneral_, "C")                       \
  X(QelI420toYuv2_, "C")                              \
  X(QelI444ToBGRAUsingBT709_, "C")                    \
  X(QelI444ToBGRA_, "C")                              \
  X(QelJpegDownsampleChroma8x8To4x4_, "C")            \
  X(QelJpegDownsampleChroma8x8To8x4_, "C")            \
  X(QelMemSet16x32_, "C")                             \
  X(QelMemSet16x8_, "C")                              \
  X(QelMemSet2x2_, "C")                               \
  X(QelMemSet32x16_, "C")                             \
  X(QelMemSet32x32_, "C")                             \
  X(QelMemSet32x64_, "C")                             \
  X(QelMemSet4x4_, "C")                               \
  X(QelMemSet4x8_, "C")                               \
  X(QelMemSet64x32_, "C")                             \
  X(QelMemSet64x64_, "C")                             \
  X(QelMemSet8x16_, "C")                              \
  X(QelMemSet8x4_, "C")                               \
  X(QelMemZero2x2_, "C")                              \
  X(QelMemZeroDual_, "C")                             \
  X(QelMemZeroWxHInt16Dual_, "C")                     \
  X(QelMemZeroWxHInt16_, "C")                         \
  X(QelMemZeroWxH_, "C")                              \
  X(QelPlanarMirror_, "C Neon")                       \
  X(QelPlanarUVDeinterlaceMirror_, "C Neon")          \
  X(QelResampleGeneralHorizontal4_, "C")              \
  X(QelResizeBlk9To4_, "C")                           \
  X(QelSad16x1_, "C Neoni,Neon")                      \
  X(QelSadWxH_, "C Neoni,Neon")                       \
  X(QelSsdWxH_, "C")                                  \
  X(QelSum4x4Int16_, "C")

// This build carries the plain variants only.
#define QEL_VIDEO_KERNEL_VARIANTS(X)
