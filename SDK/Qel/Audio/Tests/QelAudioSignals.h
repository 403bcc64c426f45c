// Test signals and their measures for the sample-rate converters.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

namespace qel::test {

inline std::vector<float> Sine(double frequency, double rate, std::size_t count, double amplitude = 0.5) {
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    samples[i] = static_cast<float>(amplitude * std::sin(2 * M_PI * frequency * static_cast<double>(i) / rate));
  }
  return samples;
}

// Root mean square of samples [from, to).
template <class T>
double Rms(const std::vector<T>& samples, std::size_t from, std::size_t to) {
  double sum = 0;
  for (std::size_t i = from; i < to; ++i) sum += static_cast<double>(samples[i]) * static_cast<double>(samples[i]);
  return std::sqrt(sum / static_cast<double>(to - from));
}

inline double Decibels(double ratio) { return 20 * std::log10(ratio); }

}  // namespace qel::test
