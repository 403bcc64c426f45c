// Spatial filters of one 8-bit plane (3x3 low-pass of a block or of a whole
// plane, 5x5 smoothing of variable strength, unsharp masking) and the
// temporal filter of the encoder's pre-processing, which blends the still
// samples of a 16x16 macroblock and its two 8x8 chroma blocks towards the
// previous picture and says which blocks are background. Plane conventions
// and the `_C` / `_` naming are those of Video/QelVideoBlockCopy.h; flags
// count their low byte only.
#pragma once

#include "Types/QelTypes.h"

// The thresholds the temporal filter reads. The codec configuration fills
// this view from its own temporal-filter record, so that this module does not
// depend on the configuration.
struct QelVideoTemporalFilterView {
  QelUint16 lumaBlockThreshold;    // a luma block whose DC difference exceeds it has changed
  QelUint16 chromaBlockThreshold;  // the same for each 8x8 chroma block
  QelUint16 lumaThresholdBackground;
  QelUint16 lumaThresholdNonBackground;
  QelUint16 chromaThresholdBackground;
  QelUint16 chromaThresholdNonBackground;
  QelUint16 backgroundDetectionThresholdBackground;
  QelUint16 backgroundDetectionThresholdNonBackground;
  QelUint16 maxNonBackgroundPixelsAllowedForBackgroundY;
  QelUint16 maxNonBackgroundPixelsAllowedForBackgroundCb;
  QelUint16 maxNonBackgroundPixelsAllowedForBackgroundCr;
  QelUint16 sadAllowedForBackgroundY;
};

// Background flags of the classifying temporal filters.
constexpr QelUint QEL_VIDEO_BACKGROUND_Y = 1;
constexpr QelUint QEL_VIDEO_BACKGROUND_CB = 2;
constexpr QelUint QEL_VIDEO_BACKGROUND_CR = 4;

typedef void (*QelVideoLpf3x3Function)(const QelUint8* src, QelInt srcStride, QelUint width, QelUint height,
                                       QelUint8* dst, QelInt dstStride, QelUint rowAboveReadable,
                                       QelUint rowBelowReadable);
typedef void (*QelVideoLpf5x5Function)(const QelUint8* src, QelInt srcStride, QelUint width, QelUint height,
                                       QelUint8* dst, QelInt dstStride, QelUint8* work, QelUint leftReadable,
                                       QelUint rightReadable, QelUint topReadable, QelUint bottomReadable,
                                       QelUint strength);
typedef void (*QelVideoSharpenFunction)(const QelUint8* src, QelInt srcStride, QelUint width, QelUint height,
                                        QelUint8* scratch, QelInt scratchStride, QelUint8* dst, QelInt dstStride,
                                        QelUint shift);
typedef QelUint (*QelVideoTemporalFilterFunction)(const QelVideoTemporalFilterView* config, const QelUint8* curY,
                                                  const QelUint8* curU, const QelUint8* curV, QelInt curYStride,
                                                  QelInt curChromaStride, const QelUint8* prevY, const QelUint8* prevU,
                                                  const QelUint8* prevV, QelInt prevYStride, QelInt prevChromaStride,
                                                  QelUint8* outY, QelUint8* outU, QelUint8* outV, QelInt outYStride,
                                                  QelInt outChromaStride, QelUint* lumaDcDifference, QelUint minY,
                                                  QelUint maxY, QelUint offsetY, QelUint slopeY, QelUint8* scratch);
typedef QelUint (*QelVideoStrongTemporalFilterFunction)(QelUint threshold, const QelUint8* curY, const QelUint8* curU,
                                                        const QelUint8* curV, QelInt curYStride, QelInt curChromaStride,
                                                        const QelUint8* prevY, const QelUint8* prevU,
                                                        const QelUint8* prevV, QelInt prevYStride,
                                                        QelInt prevChromaStride, QelUint8* outY, QelUint8* outU,
                                                        QelUint8* outV, QelInt outYStride, QelInt outChromaStride,
                                                        QelUint planes);

// 3x3 low-pass of a block, using the rows just above and below it when their
// flags say they exist, and narrower weights at the block's edges otherwise.
// A block of 0 or 1 rows is copied. width >= 2.
void QelLpf3x3_C(const QelUint8* src, QelInt srcStride, QelUint width, QelUint height, QelUint8* dst, QelInt dstStride,
                 QelUint rowAboveReadable, QelUint rowBelowReadable);
// 3x3 low-pass of a plane's inside: the first and last columns, and the
// first and last rows unless their outer neighbours exist, are copied.
void QelLpf3x3WholeFrame_C(const QelUint8* src, QelInt srcStride, QelUint width, QelUint height, QelUint8* dst,
                           QelInt dstStride, QelUint rowAboveReadable, QelUint rowBelowReadable);
// D = (C (256 - 24 s) + s W + 128) >> 8 over the 5x5 window (W the other 24
// samples); two rows or columns at an edge whose neighbours do not exist are
// copied. work is not used. Strengths above 10 give no meaningful samples.
void QelLpf5x5VariableStrength_C(const QelUint8* src, QelInt srcStride, QelUint width, QelUint height, QelUint8* dst,
                                 QelInt dstStride, QelUint8* work, QelUint leftReadable, QelUint rightReadable,
                                 QelUint topReadable, QelUint bottomReadable, QelUint strength);
// D = S + ((8 L - the 8 neighbours of L) >> shift), L the 3x3 low-pass kept
// in scratch; border samples are copied; dst may be src. height >= 2.
void QelSharpen_C(const QelUint8* src, QelInt srcStride, QelUint width, QelUint height, QelUint8* scratch,
                  QelInt scratchStride, QelUint8* dst, QelInt dstStride, QelUint shift);
// Classifies the macroblock against the previous picture (background flags)
// and blends each sample that changed by at most its threshold 9/16 of the
// way to the previous one. With a slope (low byte) the luma is first mapped
// through the dynamic-range adjustment into scratch (256 bytes).
QelUint QelTFilterProcessYuv420Blk16x16_C(const QelVideoTemporalFilterView* config, const QelUint8* curY,
                                          const QelUint8* curU, const QelUint8* curV, QelInt curYStride,
                                          QelInt curChromaStride, const QelUint8* prevY, const QelUint8* prevU,
                                          const QelUint8* prevV, QelInt prevYStride, QelInt prevChromaStride,
                                          QelUint8* outY, QelUint8* outU, QelUint8* outV, QelInt outYStride,
                                          QelInt outChromaStride, QelUint* lumaDcDifference, QelUint minY, QelUint maxY,
                                          QelUint offsetY, QelUint slopeY, QelUint8* scratch);
// The same classification; out receives the (adjusted) current block.
QelUint QelTFilterProcessYuv420Blk16x16BkgDetectionOnly_C(
    const QelVideoTemporalFilterView* config, const QelUint8* curY, const QelUint8* curU, const QelUint8* curV,
    QelInt curYStride, QelInt curChromaStride, const QelUint8* prevY, const QelUint8* prevU, const QelUint8* prevV,
    QelInt prevYStride, QelInt prevChromaStride, QelUint8* outY, QelUint8* outU, QelUint8* outV, QelInt outYStride,
    QelInt outChromaStride, QelUint* lumaDcDifference, QelUint minY, QelUint maxY, QelUint offsetY, QelUint slopeY,
    QelUint8* scratch);
// out = prev where a sample changed by at most threshold, else cur, for the
// planes selected (bit 0 luma, bit 1 Cb, bit 2 Cr); the result is always 0.
QelUint QelTFilterProcessYuv420Blk16x16StrongFilter_C(QelUint threshold, const QelUint8* curY, const QelUint8* curU,
                                                      const QelUint8* curV, QelInt curYStride, QelInt curChromaStride,
                                                      const QelUint8* prevY, const QelUint8* prevU,
                                                      const QelUint8* prevV, QelInt prevYStride,
                                                      QelInt prevChromaStride, QelUint8* outY, QelUint8* outU,
                                                      QelUint8* outV, QelInt outYStride, QelInt outChromaStride,
                                                      QelUint planes);
