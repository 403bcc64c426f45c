#include "Audio/QelAudioLevels.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// round(10^(k/10)) for k = 0 ... 92: the mean squares at whole decibels.
constexpr QelInt kDecibelTable[93] = {
    1,          1,          2,         2,         3,         3,         4,         5,         6,         8,
    10,         13,         16,        20,        25,        32,        40,        50,        63,        79,
    100,        126,        158,       200,       251,       316,       398,       501,       631,       794,
    1000,       1259,       1585,      1995,      2512,      3162,      3981,      5012,      6310,      7943,
    10000,      12589,      15849,     19953,     25119,     31623,     39811,     50119,     63096,     79433,
    100000,     125893,     158489,    199526,    251189,    316228,    398107,    501187,    630957,    794328,
    1000000,    1258925,    1584893,   1995262,   2511886,   3162278,   3981072,   5011872,   6309573,   7943282,
    10000000,   12589254,   15848932,  19952623,  25118864,  31622777,  39810717,  50118723,  63095734,  79432823,
    100000000,  125892541,  158489319, 199526231, 251188643, 316227766, 398107171, 501187234, 630957344, 794328235,
    1000000000, 1258925412, 1584893192};

QelInt16 Saturate(QelInt64 value) { return static_cast<QelInt16>(std::clamp<QelInt64>(value, INT16_MIN, INT16_MAX)); }

// The largest mean square over the channels of interleaved samples, summed
// and divided in Sum; a block of fewer samples than channels is silence
// rather than a division by zero.
template <class Sum, class Sample>
Sum LoudestMeanSquare(const Sample* samples, QelUint count, QelUint channels) {
  const QelUint perChannel = channels == 0 ? 0 : count / channels;
  Sum loudest = 0;
  for (QelUint channel = 0; perChannel != 0 && channel < channels; ++channel) {
    Sum sum = 0;
    for (QelUint k = 0; k < perChannel; ++k) {
      const Sum sample = samples[static_cast<QelSizeT>(k) * channels + channel];
      sum += sample * sample;
    }
    loudest = std::max(loudest, sum / static_cast<Sum>(perChannel));
  }
  return loudest;
}

}  // namespace

QelInt QelAudioLinearToDecibel(QelInt meanSquare) {
  if (meanSquare <= 0) return QEL_AUDIO_SILENCE_DB;
  QelInt lo = 0, hi = 92, mid = 46;
  do {
    if (meanSquare >= kDecibelTable[mid]) {
      lo = mid;
    } else {
      hi = mid;
    }
    mid = lo + (hi - lo) / 2;
  } while (hi - lo > 1);
  return mid + QEL_AUDIO_SILENCE_DB;
}

QelInt QelAudioGetEnergyFl32(const QelFloat32* samples, QelUint count, QelUint channels, QelBool inDecibels) {
  const double loudest = LoudestMeanSquare<double>(samples, count, channels);
  if (!inDecibels) return static_cast<QelInt>(std::min(loudest * 2147483648.0, static_cast<double>(INT_MAX)));
  return loudest == 0 ? QEL_AUDIO_SILENCE_DB : static_cast<QelInt>(10 * std::log10(loudest));
}

QelInt QelAudioGetEnergyIn16(const QelInt16* samples, QelUint count, QelUint channels, QelBool inDecibels) {
  // At most 32768^2, which an int holds.
  const auto meanSquare = static_cast<QelInt>(LoudestMeanSquare<QelInt64>(samples, count, channels));
  return inDecibels ? QelAudioLinearToDecibel(meanSquare) : meanSquare;
}

void QelAudioApplyGainIn16(QelInt16* samples, QelInt gainPercent, QelUint count) {
  for (QelUint i = 0; i < count; ++i) samples[i] = Saturate(static_cast<QelInt64>(gainPercent) * samples[i] / 100);
}

QelBool QelAudioScaleFl32(QelFloat32 scale, QelFloat32* samples, QelUint count) {
  for (QelUint i = 0; i < count; ++i) samples[i] *= scale;
  return true;
}

QelBool QelAudioIn16ToFl32(const QelInt16* samples, QelFloat32* output, QelUint count) {
  for (QelUint i = 0; i < count; ++i) output[i] = samples[i];
  return true;
}

QelUint QelAudioBlockAverageIn16(const QelInt16* input, QelInt16* output, QelUint count, QelUint blockLength,
                                 QelUint step) {
  if (blockLength == 0 || step == 0) return 0;
  const QelUint blocks = count / blockLength;
  const QelUint averaged = std::min<QelUint>(step, 2);
  for (QelUint block = 0; block < blocks; ++block) {
    const QelInt16* first = input + static_cast<QelSizeT>(block) * blockLength * step;
    for (QelUint channel = 0; channel < averaged; ++channel) {
      QelInt64 sum = 0;
      for (QelUint k = 0; k < blockLength; ++k) sum += first[static_cast<QelSizeT>(k) * step + channel];
      output[static_cast<QelSizeT>(block) * step + channel] = static_cast<QelInt16>(sum / blockLength);
    }
  }
  return step * blocks;
}
