// The reference programs the codec interop tests run. A missing program
// fails the test: these tests never pass by skipping.
#pragma once

#include "Rtp/Tests/QelGstPeer.h"

#include <gtest/gtest.h>
#include <unistd.h>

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

}  // namespace qel::test
