// The read-only noise that the dithering kernels add to samples: 16384
// integers from -16 to 15 with a bell-shaped distribution (mean about 0,
// standard deviation about 4), followed by a copy of the first 16 so that a
// read of up to 16 consecutive entries from any index below 16384 stays
// inside. Index it modulo 16384 (index & 0x3FFF).
//
// Dither levels 0 to 3: with s = 3 - level, a luma sample gets
// (n + (rc >> 1)) >> s and a chroma sample (n + rc) >> (s + 1), rc = 1 << s.
#pragma once

#include "Types/QelTypes.h"

constexpr QelSizeT QEL_VIDEO_DITHER_NOISE_SIZE = 16384;
constexpr QelUint QEL_VIDEO_DITHER_NOISE_MASK = 0x3FFF;

// QEL_VIDEO_DITHER_NOISE_SIZE + 16 entries.
extern const QelInt16* const QelDitherNoiseTable;

// The noise shifts of one dither level.
struct QelVideoDitherLevel {
  QelInt shift;           // s, for luma; chroma uses s + 1
  QelInt lumaRounding;    // ry
  QelInt chromaRounding;  // rc
};

QelVideoDitherLevel QelVideoDitherLevelMake(QelInt level);
// clamp(sample + ((noise + ry) >> s)) and clamp(sample + ((noise + rc) >> (s + 1))).
QelUint8 QelVideoDitherLuma(const QelVideoDitherLevel* level, QelUint8 sample, QelUint position);
QelUint8 QelVideoDitherChroma(const QelVideoDitherLevel* level, QelUint8 sample, QelUint position);
