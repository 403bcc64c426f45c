// The x86 variants of the codec-common kernels and the list through which
// the kernel table offers them (kernel, kind, function). Each variant gives
// its plain variant's results for every input of the kernel's contract;
// variants of one extension live in one source file built for it.
#pragma once

#include "H264Common/QelH264CodecCommonKernelList.h"
#include "Video/QelVideoKernelSelection.h"

#if defined(__x86_64__) || defined(__i386__)
#define QEL_H264_COMMON_HAS_X86_VARIANTS 1

void QelCheckZeroBlksInAnMbInt16_SSE2(const QelInt16* values, QelInt stride, QelUint8* flags, QelBool merge8x8);
void QelCheckZeroBlksInAnMbInt16_SSE2i(const QelInt16* values, QelInt stride, QelUint8* flags, QelBool merge8x8);
void QelDequant4x4_SSE2i(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride, QelInt qp);
void QelDequant8x8_SSE2i(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride, QelInt qp);
void QelDequant4x4_SSE2(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride, QelInt qp);
void QelDequant8x8_SSE2(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride, QelInt qp);
void QelInvTrans4x4_SSE2i(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride);
void QelInvTrans8x8_SSE2(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride);
void QelInvTrans8x8_SSE2i(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride);
void QelDequantInvTrans4x4_SSE2i(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride, QelInt qp);
void QelDequantInvTrans4x4NoDcDequant_SSE2i(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride,
                                            QelInt qp, QelInt16 dc);
void QelIntraLuma16x16Compensate_Mode3PLANE_SSE2i(const QelUint8* block, QelInt stride, QelUint8* dst,
                                                  QelInt dstStride);
void QelIntraChroma8x8Compensate_Mode3PLANE_SSE2i(const QelUint8* block, QelInt stride, QelUint8* dst,
                                                  QelInt dstStride);
void QelInterpolateChroma_SSE2(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride, QelUint dx,
                               QelUint dy, QelUint width, QelUint height);
void QelInterpolateLuma_SSE2(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride, QelUint dx,
                             QelUint dy, QelUint width, QelUint height);
void QelInterpolateChroma_SSE2i(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride, QelUint dx,
                                QelUint dy, QelUint width, QelUint height);
void QelInterpolateLuma_SSE2i(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride, QelUint dx,
                              QelUint dy, QelUint width, QelUint height);
// The position kernels of the SSE2i luma variant: blocks 4 columns wide in
// entries 0-15, 8 wide in 16-31, entry 4 dy + dx of each half for the
// fractions (dx, dy); entry 0 of each half does nothing, as full-sample
// blocks are copied by the caller.
typedef void (*QelH264LumaPositionFunction)(const QelUint8* src, QelInt srcStride, QelUint8* dst, QelInt dstStride,
                                            QelUint height);
extern const QelH264LumaPositionFunction QelInterpolateLumaQuarterSampleTable[32];
void QelResampleBlockResiduesLuma4x4_SSE2(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride);
void QelResampleBlockResiduesLuma8x8_SSE2(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride);
void QelResampleBlockResiduesLuma4x4_SSE2i(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride);
void QelResampleBlockResiduesLuma8x8_SSE2i(const QelInt16* src, QelInt srcStride, QelInt16* dst, QelInt dstStride);
void QelResampleIntraPixels1To2Interpolate_SSE2(const QelH264IntraResampleParams* params, QelInt16* scratch,
                                                const QelUint8* luma, const QelUint8* cb, const QelUint8* cr,
                                                QelUint8* lumaDst, QelUint8* cbDst, QelUint8* crDst, QelInt lumaStride,
                                                QelInt chromaStride);
void QelResampleIntraPixels1To2Interpolate_SSE2i(const QelH264IntraResampleParams* params, QelInt16* scratch,
                                                 const QelUint8* luma, const QelUint8* cb, const QelUint8* cr,
                                                 QelUint8* lumaDst, QelUint8* cbDst, QelUint8* crDst, QelInt lumaStride,
                                                 QelInt chromaStride);
void QelWpGetPred_SSE2(QelUint logWD, QelInt weight, QelInt offset, QelUint8* samples, QelInt stride, QelUint width,
                       QelUint height);
void QelSliceNeighborInit_SSE2i(QelH264SliceContext* context);
// The loop filter edge kernels, all of the one signature.
typedef void QelH264DeblockEdgeKernel(QelUint8* pixels, QelInt stride, const QelUint8* alpha, const QelUint8* beta,
                                      const QelUint8* tC0, const QelUint8* bS);
QelH264DeblockEdgeKernel QelDeblockFilterLumaHorizontalEdge_SSE2, QelDeblockFilterLumaHorizontalEdge_SSE2i,
    QelDeblockFilterLumaVerticalEdge_SSE2, QelDeblockFilterLumaVerticalEdge_SSE2i,
    QelDeblockFilterChromaHorizontalEdge_SSE2, QelDeblockFilterChromaHorizontalEdge_SSE2i,
    QelDeblockFilterChromaVerticalEdge_SSE2, QelDeblockFilterChromaVerticalEdge_SSE2i;
void QelInterMvFromBl1To2_SSE2(QelH264Mv* destination, const QelH264Mv* source);
void QelInterMvFromBl1To2_SSE2i(QelH264Mv* destination, const QelH264Mv* source);
void QelGetInternalEdgeBs_SSSE3(const QelH264Macroblock* mb, const QelUint8* blocks, const QelUint8* partitions,
                                const QelUint8* subBlocks, QelUint direction, QelBool interLayerRule, QelUint8* output);
void QelGetInternalEdgeBs_SSSE3i(const QelH264Macroblock* mb, const QelUint8* blocks, const QelUint8* partitions,
                                 const QelUint8* subBlocks, QelUint direction, QelBool interLayerRule,
                                 QelUint8* output);

// Kernels with both SSE2 forms: the intrinsics one first, as the other
// replaces it.
#define QEL_H264_COMMON_SSE2_PAIR_(X, name)              \
  X(name, QEL_VIDEOKERNELVARIANTKIND_Sse2i, name##SSE2i) \
  X(name, QEL_VIDEOKERNELVARIANTKIND_Sse2, name##SSE2)

#define QEL_H264_COMMON_KERNEL_VARIANTS(X)                                                                       \
  QEL_H264_COMMON_SSE2_PAIR_(X, QelCheckZeroBlksInAnMbInt16_)                                                    \
  QEL_H264_COMMON_SSE2_PAIR_(X, QelDeblockFilterChromaHorizontalEdge_)                                           \
  QEL_H264_COMMON_SSE2_PAIR_(X, QelDeblockFilterChromaVerticalEdge_)                                             \
  QEL_H264_COMMON_SSE2_PAIR_(X, QelDeblockFilterLumaHorizontalEdge_)                                             \
  QEL_H264_COMMON_SSE2_PAIR_(X, QelDeblockFilterLumaVerticalEdge_)                                               \
  QEL_H264_COMMON_SSE2_PAIR_(X, QelDequant4x4_)                                                                  \
  QEL_H264_COMMON_SSE2_PAIR_(X, QelDequant8x8_)                                                                  \
  X(QelDequantInvTrans4x4NoDcDequant_, QEL_VIDEOKERNELVARIANTKIND_Sse2i, QelDequantInvTrans4x4NoDcDequant_SSE2i) \
  X(QelDequantInvTrans4x4_, QEL_VIDEOKERNELVARIANTKIND_Sse2i, QelDequantInvTrans4x4_SSE2i)                       \
  X(QelGetInternalEdgeBs_, QEL_VIDEOKERNELVARIANTKIND_Ssse3i, QelGetInternalEdgeBs_SSSE3i)                       \
  X(QelGetInternalEdgeBs_, QEL_VIDEOKERNELVARIANTKIND_Ssse3, QelGetInternalEdgeBs_SSSE3)                         \
  X(QelIntraChroma8x8Compensate_Mode3PLANE_, QEL_VIDEOKERNELVARIANTKIND_Sse2i,                                   \
    QelIntraChroma8x8Compensate_Mode3PLANE_SSE2i)                                                                \
  X(QelIntraLuma16x16Compensate_Mode3PLANE_, QEL_VIDEOKERNELVARIANTKIND_Sse2i,                                   \
    QelIntraLuma16x16Compensate_Mode3PLANE_SSE2i)                                                                \
  QEL_H264_COMMON_SSE2_PAIR_(X, QelInterMvFromBl1To2_)                                                           \
  QEL_H264_COMMON_SSE2_PAIR_(X, QelInterpolateChroma_)                                                           \
  QEL_H264_COMMON_SSE2_PAIR_(X, QelInterpolateLuma_)                                                             \
  X(QelInvTrans4x4_, QEL_VIDEOKERNELVARIANTKIND_Sse2i, QelInvTrans4x4_SSE2i)                                     \
  QEL_H264_COMMON_SSE2_PAIR_(X, QelInvTrans8x8_)                                                                 \
  QEL_H264_COMMON_SSE2_PAIR_(X, QelResampleBlockResiduesLuma4x4_)                                                \
  QEL_H264_COMMON_SSE2_PAIR_(X, QelResampleBlockResiduesLuma8x8_)                                                \
  QEL_H264_COMMON_SSE2_PAIR_(X, QelResampleIntraPixels1To2Interpolate_)                                          \
  X(QelSliceNeighborInit_, QEL_VIDEOKERNELVARIANTKIND_Sse2i, QelSliceNeighborInit_SSE2i)                         \
  X(QelWpGetPred_, QEL_VIDEOKERNELVARIANTKIND_Sse2, QelWpGetPred_SSE2)
#else
#define QEL_H264_COMMON_KERNEL_VARIANTS(X)
#endif
