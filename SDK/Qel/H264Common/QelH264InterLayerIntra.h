// Intra-from-base (I_BL) prediction of an enhancement macroblock from the
// reconstructed base layer at equal resolution (a copy) and at the dyadic
// ratio (border construction, then the 2:1 up-sampling kernel). Under
// single-loop decoding only intra base macroblocks are reconstructed, so
// base samples of inter neighbours (and, with constrained intra
// resampling, of neighbours in another slice) are not used: they are
// rebuilt from the usable samples by replication or along diagonals
// before the filter reads them.
#pragma once

#include "H264Common/QelH264InterLayerResample.h"
#include "H264Common/QelH264Picture.h"
#include "H264Common/QelH264SliceContext.h"

// The 16x16 luma and two 8x8 chroma blocks of baseMb, at its plane offsets.
void QelInterLayerIntraCopy1To1_(const QelH264Picture* basePicture, const QelH264Macroblock* baseMb, QelUint8* dstY,
                                 QelUint8* dstCb, QelUint8* dstCr, QelInt lumaStride, QelInt chromaStride);

// The prediction of the enhancement macroblock at column x and row y
// counted from the inter-layer window's corner, through the context's
// working blocks and scratch. The base picture's planes carry the
// decoded-picture margins, so the two luma and one chroma samples read
// beyond a picture-edge macroblock stay inside them. Returns false, with
// nothing written, when (x, y) lies outside the base picture at 2:1.
bool QelInterLayerIntraUpsample1To2_(const QelH264IntraResampleParams* resamplingParams,
                                     const QelH264Picture* basePicture, const QelH264Macroblock* baseMbs,
                                     QelInt baseWidthMbs, QelInt baseHeightMbs, QelInt x, QelInt y,
                                     QelH264SliceContext* sliceContext, bool constrainedIntraResampling, QelUint8* dstY,
                                     QelUint8* dstCb, QelUint8* dstCr, QelInt lumaStride, QelInt chromaStride);

// The prediction at 3:2 for the enhancement macroblock at column x and row
// y from the window's corner: the base regions next to the co-located area
// whose macroblocks are P inter or lie outside the picture are rebuilt in
// the base picture's planes (inside their margins at the edges) from their
// usable neighbours, the window is copied into the context's working
// blocks and filtered with the 16-phase filters of the params. Two
// macroblocks whose windows share a rebuilt region must not be predicted
// at the same time. Returns false, with nothing written, when the
// co-located base macroblock lies outside the base picture.
bool QelInterLayerIntraUpsample2To3_(const QelH264IntraResampleParams* resamplingParams, QelH264Picture* basePicture,
                                     const QelH264Macroblock* baseMbs, QelInt baseWidthMbs, QelInt baseHeightMbs,
                                     QelInt x, QelInt y, QelH264SliceContext* sliceContext, QelUint8* dstY,
                                     QelUint8* dstCb, QelUint8* dstCr, QelInt lumaStride, QelInt chromaStride);
