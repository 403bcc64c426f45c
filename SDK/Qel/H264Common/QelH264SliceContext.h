// The working record through which the decoder and the encoder code a
// slice macroblock by macroblock: neighbour availability of the current
// macroblock's blocks, the caches of the neighbours' motion vectors,
// reference indexes and motion vector differences loaded before each
// macroblock (with the CABAC context increments of 9.3.3.1.1), the CABAC
// contexts, a copy of the reference lists, and the slice header. Also the
// motion vector predictors of 8.4.1.3 and 8.4.1.1 over those caches.
//
// Caches: mvCache and mvdCache are 6 columns by 5 rows (row 0: D, the four
// blocks above, C; rows 1-4: the left block of each row, the macroblock's
// four blocks, a spare); refCache is 4 columns by 3 rows (row 0: D, B over
// partitions 0-1 and 2-3, C; rows 1-2: A of the upper and lower half, the
// two own partitions, an entry that always reads not available). The
// caller writes the macroblock's own vectors and references into the
// caches as it decides them. Reference entries: 0-63 an index, 128
// available but intra, 192 not available.
#pragma once

#include "H264Common/QelH264InterLayerResample.h"
#include "H264Common/QelH264Macroblock.h"
#include "H264Common/QelH264Picture.h"
#include "H264Common/QelH264SliceHeader.h"
#include "Os/QelAllocator.h"
#include "Os/QelBitstream.h"

constexpr QelUint QEL_H264_SLICE_BIT_BUFFER_SIZE = 2000;
constexpr QelUint QEL_H264_CABAC_CONTEXTS = 305;
constexpr QelUint8 QEL_H264_REF_Intra = 128;
constexpr QelUint8 QEL_H264_REF_NotAvailable = 192;

struct QelH264CabacContext {
  QelUint16 state;  // pStateIdx, 0 to 62
  QelUint16 mps;    // valMPS
};

// The context variables a slice keeps, in the codec's slot order (from
// mb_skip_flag to the scalable extension's residual_prediction_flag).
typedef QelH264CabacContext QelH264CabacContexts[QEL_H264_CABAC_CONTEXTS];

struct QelH264SliceContext {
  QelUint8 blockAvailability[20];  // 16 luma 4x4 blocks, then 4 chroma blocks
  QelH264Mv mvCache[30];
  QelUint8 refCache[12];
  QelH264Mv mvdCache[30];
  QelUint8 refGtZeroCache[12];
  QelUint8* bitBuffer;
  QelBitstream bitCursor;
  QelH264CabacContexts contexts;
  // CABAC context increments of the neighbours.
  QelUint8 skipInc;
  QelUint8 mbTypeInc;      // I and EI slices
  QelUint8 cbpLumaA;       // A's cbp bits 1 and 3, inverted
  QelUint8 cbpLumaB;       // B's cbp bits 2 and 3, inverted
  QelUint8 cbpChromaBin0;  // (A != 0) + 2 (B != 0)
  QelUint8 cbpChromaBin1;  // (A == 2) + 2 (B == 2) + 4
  QelUint8 chromaPredInc;
  QelUint8 cbfLumaDcInc;
  QelUint8 cbfCbDcInc;
  QelUint8 cbfCrDcInc;
  QelUint8 cbfLumaCache[25];  // 5 by 5: row 0 B's bottom row, column 0 A's right column
  QelUint8 cbfCbCache[9];     // 3 by 3
  QelUint8 cbfCrCache[9];
  QelUint8 baseModeInc;
  QelH264Picture* refLists[2][17];
  QelUint refListSizes[2];
  QelUint currentMb;
  QelUint mbColumn;
  QelUint mbRow;
  QelUint8 sliceQp;
  QelInt mbsToEnd;  // from first_mb_in_slice to the end of the picture
  QelH264SliceHeader header;
  QelAllocator* allocator;
  // Transform-domain blocks of the current macroblock: luma as four 8x8
  // quadrants (4x4 block b of decoding order in quadrant b / 4 at column
  // b % 2, row (b / 2) % 2), the two chroma 8x8 blocks, the Intra_16x16
  // luma DC levels (raster order of the 4x4 blocks) and the chroma DC
  // levels of each plane (2x2 raster order).
  QelInt16 lumaCoefficients[4][64];
  QelInt16 chromaCoefficients[2][64];
  QelInt16 lumaDc[16];
  QelInt16 chromaDc[2][4];
  // Base samples around an intra-from-base macroblock, before up-sampling:
  // 16x16 luma at stride 16, then the Cb and Cr 8x8 blocks at stride 8
  // (Cr directly behind Cb); and the up-sampling kernels' scratch rows.
  QelUint8 baseLumaBlock[256];
  QelUint8 baseChromaBlock[128];
  QelInt16 resampleScratch[QEL_H264_RESAMPLE_SCRATCH];
  // The residual predicted from the reference layer: 16x16 luma at stride
  // 16, then the Cb and Cr 8x8 blocks at stride 8 (Cr behind Cb).
  QelInt16 predictedLuma[256];
  QelInt16 predictedChroma[128];
  // The codec version in force for the stream; from 4 on, residuals summed
  // across layers are clipped.
  QelInt codecVersion;
};

typedef void (*QelH264SliceNeighborInitFunction)(QelH264SliceContext* context);

// Zeroed, with a 2000-byte bit buffer and its cursor; null when the buffer
// cannot be allocated.
QelH264SliceContext* QelH264SliceContextConstruct(QelH264SliceContext* context, QelAllocator* allocator);
void QelH264SliceContextDestruct(QelH264SliceContext* context);
void QelH264SliceContextStartMacroblock(QelH264SliceContext* context, QelUint mbAddress, QelUint neighbourFlags,
                                        QelUint mbsPerRow);
// For a slice starting at firstMb: takes the neighbours across the slice
// boundary out of the per-macroblock flags and marks the start; returns the
// row of firstMb. Nothing changes for a firstMb outside the picture.
QelUint QelH264UpdateAvailabilityForSlice(QelUint8* flags, QelUint8* sliceStarted, QelUint firstMb, QelUint mbsPerRow,
                                          QelUint numMbs);
// macroblock points at the current record of the raster array.
void QelH264LoadNeighboursCavlc(const QelH264Macroblock* macroblock, QelUint neighbourFlags, QelUint mbsPerRow,
                                QelH264SliceContext* context);
void QelH264LoadNeighboursCabac(const QelH264Macroblock* macroblock, QelUint neighbourFlags, QelUint mbsPerRow,
                                QelH264SliceContext* context);

// mvLXp of a partition whose top-left 4x4 block is `block` (decoding
// order) and which is `width` blocks wide (1, 2 or 4), against refIdx.
void QelH264PredictMv(const QelH264Mv* mvCache, const QelUint8* refCache, QelBool is16x8, QelBool is8x16,
                      QelUint refIdx, QelUint partition, QelUint block, QelUint width, QelH264Mv* mv);
void QelH264PredictMv16x16(const QelH264Mv* mvCache, const QelUint8* refCache, QelUint refIdx, QelH264Mv* mv);
void QelH264PredictSkipMv(const QelH264Mv* mvCache, const QelUint8* refCache, QelUint neighbourFlags, QelH264Mv* mv);
QelInt QelH264Median3(QelInt a, QelInt b, QelInt c);
void QelH264ClearMvCache(QelH264Mv* cache);

// Clears mvCache, refCache, mvdCache and the three coded_block_flag caches.
void QelSliceNeighborInit_C(QelH264SliceContext* context);
