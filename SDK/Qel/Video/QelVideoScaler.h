// The polyphase scaler of one pair of plane sizes: a horizontal and a
// vertical filter of 8 taps per output sample, each phase summing to 64,
// cut from one windowed-sinc table (a Blackman-Nuttall window of 32
// samples), and the general resample kernels run through the kernel table
// (the video common module must be started). A scaler lives for one
// scaling: built, used for the planes of one picture, destroyed. Ratios that
// need more than 1024 phases in a direction are refused.
#pragma once

#include "Os/QelAlignedAllocator.h"
#include "Types/QelTypes.h"

constexpr QelUint QEL_VIDEO_SCALER_MAX_PHASES = 1024;

struct QelVideoScalerFilter {
  QelAllocator* allocator;
  QelUint phaseCount;
  QelInt8* coefficients;  // phaseCount x 8
};

struct QelVideoScaler {
  QelAllocator* allocator;
  QelAlignedAllocator alignedAllocator;  // 16-byte aligned blocks over allocator
  QelUint srcWidth, srcHeight, dstWidth, dstHeight;
  QelUint halfTaps;        // 4
  QelUint8* intermediate;  // the first pass's output when both directions scale; else null
  QelSizeT intermediateSize;
  QelVideoScalerFilter horizontal;  // empty when the widths are equal
  QelVideoScalerFilter vertical;    // empty when the heights are equal
};

// Null, nothing left, when a size is 0, a filter would need more than 1024
// phases, or memory runs out.
QelVideoScaler* QelVideoScalerConstruct(QelVideoScaler* scaler, QelUint srcWidth, QelUint srcHeight, QelUint dstWidth,
                                        QelUint dstHeight, QelAllocator* allocator);
void QelVideoScalerDestruct(QelVideoScaler* scaler);
// Scales one plane whose sizes have the scaler's ratios (a chroma plane of
// half the sizes uses the same phase tables when all sizes are even).
void QelVideoScalerScalePlane(QelVideoScaler* scaler, const QelUint8* src, QelInt srcPitch, QelUint srcWidth,
                              QelUint srcHeight, QelUint8* dst, QelInt dstPitch, QelUint dstWidth, QelUint dstHeight);

// The scale of one I420 picture into another on raw planes: both sizes
// non-zero and even (false otherwise); exactly half each way uses the 2:1
// low-pass kernel, equal sizes copy, anything else a scaler of the luma
// sizes built with allocator.
QelBool QelI420Resize_(const QelUint8* srcY, QelInt srcYPitch, const QelUint8* srcU, QelInt srcUPitch,
                       const QelUint8* srcV, QelInt srcVPitch, QelUint srcWidth, QelUint srcHeight, QelUint8* dstY,
                       QelInt dstYPitch, QelUint8* dstU, QelInt dstUPitch, QelUint8* dstV, QelInt dstVPitch,
                       QelUint dstWidth, QelUint dstHeight, QelAllocator* allocator);

// The windowed sinc, 16384 values for x = i / 1024 below 16, and their
// forward differences; built once per process, whichever thread asks first.
const QelInt16* QelVideoScalerGetSincTable(void);
const QelInt16* QelVideoScalerGetSincDifferences(void);
