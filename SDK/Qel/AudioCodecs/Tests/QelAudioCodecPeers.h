// The reference programs the codec interop tests run. A missing program
// fails the test: these tests never pass by skipping.
#pragma once

#include "Rtp/Tests/QelGstPeer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#define QEL_AUDIOCODEC_REQUIRE_PEER(program)                                                        \
  do {                                                                                              \
    if (access("/usr/bin/" program, X_OK) != 0) FAIL() << "/usr/bin/" program " missing (apt-get)"; \
  } while (false)

namespace qel::test {

inline void WriteFile(const std::filesystem::path& path, const void* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

inline std::vector<std::int16_t> ReadIn16File(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// The normalised correlation of `decoded` from `offset` on with `original`,
// over the samples both have; 1 for a perfect copy.
template <class A, class B>
double Correlation(const std::vector<A>& original, const std::vector<B>& decoded, std::size_t offset) {
  double both = 0, first = 0, second = 0;
  for (std::size_t i = 0; i < original.size() && i + offset < decoded.size(); ++i) {
    const double a = original[i];
    const double b = decoded[i + offset];
    both += a * b;
    first += a * a;
    second += b * b;
  }
  return first == 0 || second == 0 ? 0.0 : both / std::sqrt(first * second);
}

// The best correlation over offsets 0 to `maxOffset`, for peers whose delay
// is not stated.
template <class A, class B>
double BestCorrelation(const std::vector<A>& original, const std::vector<B>& decoded, std::size_t maxOffset) {
  double best = -1;
  for (std::size_t offset = 0; offset <= maxOffset; ++offset) {
    const double value = Correlation(original, decoded, offset);
    if (value > best) best = value;
  }
  return best;
}

}  // namespace qel::test
