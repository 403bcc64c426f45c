// The plane mode of Intra_16x16 luma and of 4:2:0 chroma prediction (H.264
// 8.3.3.4 and 8.3.4.4): the one intra mode with a multiply-accumulate over
// the neighbours, hence a kernel of the codec-common table. block points at
// the top-left sample inside the reconstructed plane; the row above (from
// the upper-left corner on) and the left column must exist: the kernels do
// not test availability.
#pragma once

#include "Types/QelTypes.h"

typedef void (*QelH264IntraPlaneFunction)(const QelUint8* block, QelInt stride, QelUint8* dst, QelInt dstStride);

void QelIntraLuma16x16Compensate_Mode3PLANE_C(const QelUint8* block, QelInt stride, QelUint8* dst, QelInt dstStride);
void QelIntraChroma8x8Compensate_Mode3PLANE_C(const QelUint8* block, QelInt stride, QelUint8* dst, QelInt dstStride);
