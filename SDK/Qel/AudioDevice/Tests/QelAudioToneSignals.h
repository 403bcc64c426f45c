// Tone measurements for the device layer's tests: the Goertzel power of one
// frequency in a block of float samples.
#pragma once

#include "Types/QelTypes.h"

#include <cmath>
#include <vector>

namespace qel::test {

// The amplitude of the sine at `frequency` in `samples` (mono).
inline double GoertzelAmplitude(const std::vector<QelFloat32>& samples, double frequency, double rate) {
  const double omega = 2.0 * M_PI * frequency / rate;
  const double coefficient = 2.0 * std::cos(omega);
  double s1 = 0.0;
  double s2 = 0.0;
  for (QelFloat32 x : samples) {
    const double s0 = x + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
  return 2.0 * std::sqrt(power) / static_cast<double>(samples.size());
}

}  // namespace qel::test
