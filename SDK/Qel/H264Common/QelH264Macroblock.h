// The macroblock record that the decoder and the encoder keep per macroblock
// (one array per layer, raster order), with the fields the shared
// machinery reads: type, quantisers, coded-block flags, prediction modes,
// motion, offsets into the picture planes and the loop filter's state.
#pragma once

#include "Types/QelTypes.h"

// Type codes. Every value below QEL_H264MB_InterP is intra; adding
// QEL_H264MB_FromBase to an intra code marks a macroblock taken over from
// the reference layer at equal resolution (the two low bits give the kind).
enum : QelUint8 {
  QEL_H264MB_Intra4x4 = 0,
  QEL_H264MB_Intra8x8 = 1,
  QEL_H264MB_Intra16x16 = 2,
  QEL_H264MB_IPcm = 3,
  QEL_H264MB_FromBase = 4,
  QEL_H264MB_IntraBase = 15,  // I_BL
  QEL_H264MB_InterP = 31,
  QEL_H264MB_InterPFromBase = 159,
  QEL_H264MB_SkipP = 47,
  QEL_H264MB_InterB = 63,
  QEL_H264MB_InterBFromBase = 191,
  QEL_H264MB_SkipB = 79,
};

// Neighbour flags of a macroblock (also of a block, for intra 8x8).
enum : QelUint8 {
  QEL_H264NEIGHBOUR_D = 1,  // upper-left
  QEL_H264NEIGHBOUR_C = 2,  // upper-right
  QEL_H264NEIGHBOUR_B = 4,  // upper
  QEL_H264NEIGHBOUR_A = 8,  // left
};

struct QelH264Mv {
  QelInt16 x;  // quarter samples
  QelInt16 y;
};

struct QelH264Macroblock {
  QelUint8 type;
  QelUint8 qpY;
  QelUint8 qpCb;
  QelUint8 qpCr;
  QelUint8 nonZero[16];  // per 4x4 luma block, z-scan order
  QelUint8 intraPredModes[16];
  QelUint8 deblockSource;
  QelUint8 deblocked;  // non-zero once filtered
  QelUint8 disableDeblockingFilterIdc;
  QelInt8 filterOffsetA;
  QelInt8 filterOffsetB;
  QelUint8 partitionMode;  // 0 16x16, 1 16x8, 2 8x16, 3 8x8
  QelUint8 transform8x8;
  QelUint8 intraChromaMode;
  QelUint8 subPartitionModes[4];  // 0 8x8, 1 8x4, 2 4x8, 3 4x4
  QelH264Mv mv[16];               // L0, z-scan order
  QelUint8 refIdx[4];             // per 8x8 partition, below 64
  QelH264Mv mvd[16];
  QelInt lumaOffset;  // of the first sample in the planes
  QelInt chromaOffset;
  QelUint8 refPicture[4];  // buffer id of each partition's reference
  QelUint8 cbp;
  QelUint8 cbf[16];
  QelUint8 cbfCb[4];
  QelUint8 cbfCr[4];
  QelUint8 cbfLumaDc;
  QelUint8 cbfCbDc;
  QelUint8 cbfCrDc;
  QelUint8 sliceNumber;
  QelUint8 baseMode;
  QelUint8 hasResidual;
  QelUint8 motionPred[4];
  QelUint8 overIntraBase[4];
};

inline bool QelH264MacroblockIsIntra(const QelH264Macroblock* mb) { return mb->type < QEL_H264MB_InterP; }
