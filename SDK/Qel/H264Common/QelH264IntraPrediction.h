// The intra sample predictors of H.264 8.3 for 8-bit 4:2:0 video: Intra_16x16
// (4 modes), Intra_4x4 (9), Intra_8x8 (9, with reference sample filtering)
// and chroma (4). Each reads the reconstructed neighbours straight from the
// plane (source points at the block's top-left sample; neighbours at
// source - stride and source - 1) and writes a contiguous block: 16x16 rows
// of 16 bytes, 4x4 rows of 4, chroma rows of 8; the 8x8 predictor takes a
// destination stride. They keep no state.
//
// Mode word: bits 0-3 the mode, bit 4 left samples available, bit 5 upper
// samples available, bit 6 upper-right samples available. The DC modes use
// bits 4 and 5; Intra_4x4 diagonal down-left and vertical-left use bit 6;
// every other mode relies on the caller choosing it only where its samples
// exist. Results: 0, or QEL_H264_RESULT_UnsupportedPredictionType (33) for a
// mode the predictor does not have.
#pragma once

#include "Types/QelTypes.h"

constexpr QelUint QEL_H264_INTRA_LeftAvailable = 16;
constexpr QelUint QEL_H264_INTRA_UpperAvailable = 32;
constexpr QelUint QEL_H264_INTRA_UpperRightAvailable = 64;

typedef QelInt (*QelH264IntraPredictor)(const QelUint8* source, QelInt stride, QelUint8* dest, QelUint modeWord);

// 16x16 modes 0-3, 4x4 modes 0-8, chroma modes 0 DC, 1 horizontal,
// 2 vertical, 3 plane: 17 entries in that order.
extern const QelH264IntraPredictor QelH264IntraPredictors[17];

QelInt QelH264IntraPredict16x16(const QelUint8* source, QelInt stride, QelUint8* dest, QelUint modeWord);
QelInt QelH264IntraPredict4x4(const QelUint8* source, QelInt stride, QelUint8* dest, QelUint modeWord);
// One chroma plane per call; bits 0-1 give the mode.
QelInt QelH264IntraPredictChroma(const QelUint8* source, QelInt stride, QelUint8* dest, QelUint modeWord);
// neighbourFlags: 8 left, 4 upper, 2 upper-right, 1 upper-left (the
// macroblock's flags applied to the 8x8 block). Only the samples the flags
// name are read.
QelInt QelH264IntraPredict8x8(const QelUint8* source, QelInt stride, QelUint8* dest, QelInt destStride,
                              QelUint neighbourFlags, QelUint mode);
// The mode word's availability bits for neighbour flags (upper-left is not
// carried).
QelUint QelH264IntraAvailabilityFromNeighbours(QelUint neighbourFlags);
// (p[0,-1] + 2 p[-1,-1] + p[-1,0] + 2) >> 2, corner pointing at p[-1,-1].
QelUint8 QelH264IntraFilterCorner(const QelUint8* corner, QelInt stride);
