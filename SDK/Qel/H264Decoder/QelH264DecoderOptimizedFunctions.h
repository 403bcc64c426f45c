// The decoder's own kernel table: the clearing of a slice context's
// coefficient scratch before each macroblock, plain or with SSE2
// intrinsics, chosen once at start-up for the processor.
#pragma once

#include "H264Common/QelH264SliceContext.h"
#include "Os/QelProcessor.h"

typedef void (*QelH264SliceResetBufFunction)(QelH264SliceContext* context);

struct QelH264DecoderOptimizedFunctionsTable {
  QelH264SliceResetBufFunction QelSliceResetBuf_;
};

extern QelH264DecoderOptimizedFunctionsTable QelH264DecoderOptimizedFunctions;

// Zeroes the luma and chroma coefficients and the luma and chroma DC levels.
void QelSliceResetBuf_C(QelH264SliceContext* context);
void QelSliceResetBuf_SSE2i(QelH264SliceContext* context);

// The plain variant, then on x86 with SSE2 (within featureMask, a bit per
// QelProcessorX86Feature) the SSE2 one.
void QelH264DecoderSetKernels(const QelProcessorInfo* processorInfo, QelUint featureMask);
// One INFO record per kernel with the variant its slot holds.
void QelH264DecoderOptimizedFunctionsJumpTablesGetInfo(QelInt logCategory);
