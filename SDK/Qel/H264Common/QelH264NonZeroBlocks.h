// The non-zero flags of a macroblock's 16 luma 4x4 blocks, in decoding
// (z-scan) order, from its 16x16 array of 16-bit values: what the loop
// filter's boundary strengths read.
#pragma once

#include "Types/QelTypes.h"

typedef void (*QelH264CheckZeroBlocksFunction)(const QelInt16* values, QelInt stride, QelUint8* flags,
                                               QelBool merge8x8);

// Raster block position -> decoding order (its own inverse).
extern const QelUint8 QelH264ZScan4x4[16];

// flags[zscan(4R + C)] = any value of block (R, C) is non-zero; with
// merge8x8 every 4x4 block of an 8x8 block takes the 8x8 block's flag.
void QelCheckZeroBlksInAnMbInt16_C(const QelInt16* values, QelInt stride, QelUint8* flags, QelBool merge8x8);
