// CAVLC residual blocks (H.264 9.2): coeff_token, the levels with their
// suffix-length adaptation, total_zeros and run_before, and the nC
// derivation from the neighbouring blocks' coefficient counts.
#pragma once

#include "VideoCodec/QelH264BitReader.h"

// coeff_token classes: 0 nC 0-1, 1 nC 2-3, 2 nC 4-7, 3 nC 8 and above
// (6-bit fixed length), 4 chroma DC (nC -1).
constexpr QelUint QEL_H264_CAVLC_CHROMA_DC_TABLE = 4;

// The 4x4 and 8x8 zig-zag scans (frame): raster position of each scan
// position.
extern const QelUint8 QelH264ZigZag4x4[16];
extern const QelUint8 QelH264ZigZag8x8[64];

// Reads one residual block and places its levels at scan positions
// startIdx .. startIdx + maxNumCoeff - 1: at raster[scan[position]] of
// dest (rows of `stride` values), where scan is the 4x4 zig-zag (or the
// 2x2 raster order for chroma DC, maxNumCoeff 4 with table 4). Returns the
// bits consumed, or 0 for an impossible block (no codeword, more
// coefficients than positions, runs beyond the zeros left).
// restrictedCount, when not 0, is the number of coefficients of the
// slice's restricted scan range (1..15): the coeff_token of a luma or
// chroma AC block then names one of the pairs such a range admits.
// Shortened blocks of up to 4 positions take the chroma DC total_zeros
// tables; those of 5 to 8 positions are not read (0).
QelUint QelGetResidualBlockCavlc(QelH264BitReader* reader, QelInt16* dest, QelInt stride, QelUint startIdx,
                                 QelUint maxNumCoeff, QelUint table, QelUint8* totalCoeff, QelUint restrictedCount = 0);
// One of the four interleaved 4x4 parts (k, 0 to 3) of an 8x8 block read
// with the 8x8 transform: level i goes to 8x8 scan position 4i + k of dest
// (8x8, raster).
QelUint QelGetResidualBlockCavlc8x8Part(QelH264BitReader* reader, QelInt16* dest, QelUint k, QelUint table,
                                        QelUint8* totalCoeff, QelUint startIdx = 0, QelUint maxNumCoeff = 16,
                                        QelUint restrictedCount = 0);

// nC of a block from its neighbours' counts (a negative count: not
// available): the coeff_token class for it.
QelUint QelGetCavlcNc(QelInt countA, QelInt countB);
