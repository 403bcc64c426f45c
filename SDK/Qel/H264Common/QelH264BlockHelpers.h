// Block-level helpers that the decoder and the encoder share: the chroma DC
// gather, macroblock copies between pictures (concealment, layers taking
// over pictures, skipped macroblocks), the raster and decoding orders of the
// 16 luma 4x4 blocks, and explicit weighted prediction of a macroblock.
#pragma once

#include "H264Common/QelH264Macroblock.h"
#include "VideoCodec/QelVideoCodecPicture.h"

constexpr QelUint QEL_H264_MAX_WEIGHT_REFS = 16;

// The explicit weighted prediction table of a slice (list 0).
struct QelH264WeightTableEntry {
  QelInt16 lumaWeight;
  QelInt16 lumaOffset;
  QelInt16 cbWeight;
  QelInt16 cbOffset;
  QelInt16 crWeight;
  QelInt16 crOffset;
};

struct QelH264WeightTable {
  QelUint16 lumaLog2WeightDenom;
  QelUint16 chromaLog2WeightDenom;
  QelH264WeightTableEntry entries[QEL_H264_MAX_WEIGHT_REFS];
};

// dc[0..3] = coefficients[0], [4], [4 stride], [4 stride + 4]: the DCs of
// four 4x4 chroma blocks laid out side by side.
void QelH264GatherChromaDc(QelInt16* dc, const QelInt16* coefficients, QelInt blockRowStride);

// Copies the 16x16 luma and both 8x8 chroma blocks of every intra
// macroblock of the array (every one for QelH264CopyMacroblock) at its
// offsets. 0, or -1 (nothing copied) when the pictures' strides differ, so
// that the offsets would not address the same samples in both.
QelInt QelH264CopyIntraMacroblocks(const QelVideoCodecPicture* source, QelVideoCodecPicture* destination,
                                   const QelH264Macroblock* macroblocks, QelUint count);
QelInt QelH264CopyMacroblock(const QelVideoCodecPicture* source, QelVideoCodecPicture* destination,
                             const QelH264Macroblock* macroblock);

// With enable, output[r] = input[z(r)]: decoding order to raster order and
// back (the permutation is its own inverse). Without, nothing is written.
void QelH264ReorderBlocks4x4(QelUint8* output, const QelUint8* input, QelBool enable);
// The input in raster order; each 8x8 quadrant's four outputs take the OR of
// its four inputs, at the quadrant's consecutive entries (decoding order)
// or at its raster positions.
void QelH264MergeNonZero8x8(QelUint8* output, const QelUint8* input, QelBool toDecodingOrder);

// Weighted prediction in place of each 8x8 partition's luma block and 4x4
// chroma blocks with the weights of its reference index. False, nothing
// changed, when a reference index is 16 or more or a denominator, weight or
// offset of the partitions is outside the standard's range.
QelBool QelH264WeightMacroblockPrediction(const QelH264WeightTable* table, const QelUint8* refIdx, QelUint8* luma,
                                          QelInt lumaStride, QelUint8* cb, QelUint8* cr, QelInt chromaStride);
