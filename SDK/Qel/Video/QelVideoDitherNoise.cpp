#include "Video/QelVideoDitherNoise.h"

#include <algorithm>
#include <array>

namespace {

using Table = std::array<QelInt16, QEL_VIDEO_DITHER_NOISE_SIZE + 16>;

// A fixed table built at compile time: each entry is the sum of twelve
// uniform draws of a linear congruential generator, which is close to
// normal, scaled to a standard deviation of 4 and clamped to -16..15. Its
// first entries are the ones this table has always begun with.
constexpr Table Build() {
  constexpr QelInt16 kStart[16] = {-2, -1, 1, -2, -6, -4, 0, 2, 2, 2, -5, -5, 1, 3, -1, 0};
  Table table{};
  QelUint state = 0x2545F491u;
  for (QelSizeT i = 0; i < QEL_VIDEO_DITHER_NOISE_SIZE; ++i) {
    QelInt sum = 0;
    for (int k = 0; k < 12; ++k) {
      state = state * 1664525u + 1013904223u;
      sum += static_cast<QelInt>(state >> 22);  // 0..1023
    }
    // The sum has mean 6138 and standard deviation 1024: 4 per 1024, rounded.
    const QelInt scaled = (sum - 6138) * 4;
    const QelInt noise = scaled >= 0 ? (scaled + 512) / 1024 : -((-scaled + 512) / 1024);
    table[i] = static_cast<QelInt16>(std::clamp(noise, -16, 15));
  }
  for (QelSizeT i = 0; i < 16; ++i) table[i] = kStart[i];
  for (QelSizeT i = 0; i < 16; ++i) table[QEL_VIDEO_DITHER_NOISE_SIZE + i] = table[i];
  return table;
}

constexpr Table kNoise = Build();

QelUint8 Clamp(QelInt value) { return static_cast<QelUint8>(std::clamp(value, 0, 255)); }

}  // namespace

const QelInt16* const QelDitherNoiseTable = kNoise.data();

QelVideoDitherLevel QelVideoDitherLevelMake(QelInt level) {
  // Levels outside 0..3 would shift by a negative count.
  const QelInt shift = 3 - std::clamp(level, 0, 3);
  const QelInt chroma = shift + 1 > 0 ? 1 << shift : 0;
  return QelVideoDitherLevel{shift, chroma >> 1, chroma};
}

QelUint8 QelVideoDitherLuma(const QelVideoDitherLevel* level, QelUint8 sample, QelUint position) {
  const QelInt noise = kNoise[position & QEL_VIDEO_DITHER_NOISE_MASK];
  return Clamp(sample + ((noise + level->lumaRounding) >> level->shift));
}

QelUint8 QelVideoDitherChroma(const QelVideoDitherLevel* level, QelUint8 sample, QelUint position) {
  const QelInt noise = kNoise[position & QEL_VIDEO_DITHER_NOISE_MASK];
  return Clamp(sample + ((noise + level->chromaRounding) >> (level->shift + 1)));
}
