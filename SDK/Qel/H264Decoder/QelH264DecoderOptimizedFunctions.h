// The decoder's own kernel table: the clearing of a slice context's
// coefficient scratch before each macroblock, and of a macroblock's area in
// the residual pictures that enhancement layers accumulate, plain or with
// SSE2, chosen once at start-up for the processor.
#pragma once

#include "H264Common/QelH264SliceContext.h"
#include "Os/QelProcessor.h"

typedef void (*QelH264SliceResetBufFunction)(QelH264SliceContext* context);
typedef void (*QelH264MemSetResYCbCrFunction)(QelInt16* luma, QelInt16* cb, QelInt16* cr, QelInt lumaStride,
                                              QelInt chromaStride);

struct QelH264DecoderOptimizedFunctionsTable {
  QelH264MemSetResYCbCrFunction QelMemSetResYCbCr_;
  QelH264SliceResetBufFunction QelSliceResetBuf_;
};

extern QelH264DecoderOptimizedFunctionsTable QelH264DecoderOptimizedFunctions;

// Zeroes the luma and chroma coefficients and the luma and chroma DC levels.
void QelSliceResetBuf_C(QelH264SliceContext* context);
void QelSliceResetBuf_SSE2i(QelH264SliceContext* context);

// Zeroes a 16x16 luma and two 8x8 chroma residual blocks; strides in
// values. The SSE2 variants need every row on a 16-byte boundary, as the
// residual pictures lay them out.
void QelMemSetResYCbCr_C(QelInt16* luma, QelInt16* cb, QelInt16* cr, QelInt lumaStride, QelInt chromaStride);
void QelMemSetResYCbCr_SSE2i(QelInt16* luma, QelInt16* cb, QelInt16* cr, QelInt lumaStride, QelInt chromaStride);
void QelMemSetResYCbCr_SSE2(QelInt16* luma, QelInt16* cb, QelInt16* cr, QelInt lumaStride, QelInt chromaStride);

// The plain variants, then on x86 with SSE2 (within featureMask, a bit per
// QelProcessorX86Feature) the SSE2 ones.
void QelH264DecoderSetKernels(const QelProcessorInfo* processorInfo, QelUint featureMask);
// One INFO record per kernel with the variant its slot holds.
void QelH264DecoderOptimizedFunctionsJumpTablesGetInfo(QelInt logCategory);
