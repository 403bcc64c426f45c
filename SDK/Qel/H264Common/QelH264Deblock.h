// The H.264 loop filter (8.7) over a reconstructed picture, as the decoder
// and the encoder run it: per macroblock the boundary strengths of the four
// vertical and four horizontal luma edges, alpha, beta and tC0 from the
// averaged quantisers and the slice's offsets, and the edge kernels of the
// codec-common table, vertical edges first. The slice loops decide which
// macroblock boundaries are filtered, including the second stage of
// disable_deblocking_filter_idc 3 for slice boundaries.
//
// Departures from the standard: between inter macroblocks only P types
// (31, 47, 159) compare motion, with list 0 only; B macroblocks get the
// coefficient rule alone; with interLayerRule, the inter-layer intra type
// (15) follows the coefficient rules below. Macroblock arrays are in raster
// order; a macroblock's left neighbour is the record before it and its upper
// neighbour the record macroblocksPerRow before it. availability holds the
// neighbour flags the slice context computes (8 left, 4 upper available in the
// slice). disable_deblocking_filter_idc 4, 5 and 6 (slices in scalable
// extension) filter as 0, 2 and 3 but luma alone.
#pragma once

#include "H264Common/QelH264Macroblock.h"
#include "VideoCodec/QelVideoCodecPicture.h"

// Table 8-16 and 8-17 of H.264, by indexA (indexB for beta) 0..51; tC0 by
// bS 0..4 (0 for bS 0 and 4).
extern const QelUint8 QelH264DeblockAlpha[52];
extern const QelUint8 QelH264DeblockBeta[52];
extern const QelUint8 QelH264DeblockTc0[52][5];

// One direction of one macroblock: bS[16] (edge 0 the boundary, whose
// neighbour may be null when its four entries are 0); null chroma origins
// filter luma alone.
void QelH264DeblockEdges(QelBool vertical, QelUint8* lumaOrigin, QelInt lumaStride, QelUint8* cbOrigin,
                         QelUint8* crOrigin, QelInt chromaStride, const QelH264Macroblock* macroblock,
                         const QelH264Macroblock* neighbour, const QelUint8* bS, QelInt filterOffsetA,
                         QelInt filterOffsetB);

// One macroblock of an intra picture, with the intra rules.
void QelH264DeblockMacroblockIntra(QelVideoCodecPicture* picture, const QelH264Macroblock* macroblock,
                                   QelBool leftEnabled, QelBool topEnabled, QelUint macroblocksPerRow,
                                   QelInt filterOffsetA, QelInt filterOffsetB, QelBool interLayerRule);
// One macroblock of any picture, with the full rules.
void QelH264DeblockMacroblockInter(QelVideoCodecPicture* picture, const QelH264Macroblock* macroblock,
                                   QelBool leftEnabled, QelBool topEnabled, QelUint macroblocksPerRow,
                                   QelInt filterOffsetA, QelInt filterOffsetB, QelBool interLayerRule);
// Only the enabled left and upper boundaries, with the full rules.
void QelH264DeblockMacroblockBoundaries(QelVideoCodecPicture* picture, const QelH264Macroblock* macroblock,
                                        QelBool leftEnabled, QelBool topEnabled, QelUint macroblocksPerRow,
                                        QelInt filterOffsetA, QelInt filterOffsetB, QelBool interLayerRule);

// The intra macroblocks firstMb..lastMb with the slice's idc and offsets;
// nothing for idc 1.
void QelH264DeblockSliceIntra(QelVideoCodecPicture* picture, const QelH264Macroblock* macroblocks,
                              const QelUint8* availability, QelUint macroblocksPerRow, QelUint firstMb, QelUint lastMb,
                              QelBool interLayerRule, QelUint disableIdc, QelInt filterOffsetA, QelInt filterOffsetB);
// Every macroblock firstMb..lastMb not yet deblocked and not of idc 1, with
// its own idc and offsets; marks each one filtered.
void QelH264DeblockSlice(QelVideoCodecPicture* picture, QelH264Macroblock* macroblocks, const QelUint8* availability,
                         QelUint macroblocksPerRow, QelUint firstMb, QelUint lastMb, QelBool interLayerRule);
// The second stage of idc 3 (and 6): the left and upper boundaries that lie
// on slice boundaries, of every macroblock whose idc is not 1.
void QelH264DeblockSliceBoundaries(QelVideoCodecPicture* picture, const QelH264Macroblock* macroblocks,
                                   const QelUint8* availability, QelUint macroblocksPerRow, QelUint numMacroblocks,
                                   QelBool interLayerRule);
