// WAV fixtures written byte by byte, so a test can bend any one field, and
// the scratch paths of this test program.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qel::test {

struct WavFields {
  std::uint16_t tag = 1;
  std::uint16_t channels = 1;
  std::uint32_t rate = 48000;
  std::uint16_t bits = 16;
  std::uint32_t fmtSize = 16;
  std::int64_t byteRate = -1;    // -1: consistent with the others
  std::int64_t blockAlign = -1;  // -1: consistent with the others
  bool listBeforeData = false;   // a LIST chunk holding an odd-sized chunk and its pad
  std::int64_t dataSize = -1;    // -1: the payload's size
};

inline void WavPut16(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(std::uint8_t(value));
  out.push_back(std::uint8_t(value >> 8));
}

inline void WavPut32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  WavPut16(out, value & 0xFFFF);
  WavPut16(out, value >> 16);
}

inline void WavPutId(std::vector<std::uint8_t>& out, const char* id) { out.insert(out.end(), id, id + 4); }

inline std::vector<std::uint8_t> WavBytes(const WavFields& f, const std::vector<std::uint8_t>& payload) {
  const std::uint32_t align = f.blockAlign >= 0 ? std::uint32_t(f.blockAlign) : f.channels * (f.bits / 8u);
  std::vector<std::uint8_t> body;
  WavPutId(body, "WAVE");
  WavPutId(body, "fmt ");
  WavPut32(body, f.fmtSize);
  WavPut16(body, f.tag);
  WavPut16(body, f.channels);
  WavPut32(body, f.rate);
  WavPut32(body, f.byteRate >= 0 ? std::uint32_t(f.byteRate) : f.rate * align);
  WavPut16(body, align);
  WavPut16(body, f.bits);
  for (std::uint32_t i = 16; i < f.fmtSize && i < 64; ++i) body.push_back(0);
  if (f.listBeforeData) {
    WavPutId(body, "LIST");
    WavPut32(body, 18);
    WavPutId(body, "INFO");
    WavPutId(body, "ISFT");
    WavPut32(body, 5);
    body.insert(body.end(), {'a', 'b', 'c', 'd', 'e', 0});  // five bytes and the pad
  }
  WavPutId(body, "data");
  WavPut32(body, f.dataSize >= 0 ? std::uint32_t(f.dataSize) : std::uint32_t(payload.size()));
  body.insert(body.end(), payload.begin(), payload.end());
  if (payload.size() % 2 != 0) body.push_back(0);
  std::vector<std::uint8_t> file;
  WavPutId(file, "RIFF");
  WavPut32(file, std::uint32_t(body.size()));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

// A path of this process in the test scratch folder.
inline std::string WavScratchPath(const std::string& name) {
  return (std::filesystem::path(::testing::TempDir()) / (std::to_string(getpid()) + "_" + name)).string();
}

inline std::string WriteWavScratch(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const std::string path = WavScratchPath(name);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

inline std::vector<std::uint8_t> In16Payload(const std::vector<std::int16_t>& samples) {
  std::vector<std::uint8_t> bytes(samples.size() * 2);
  std::memcpy(bytes.data(), samples.data(), bytes.size());
  return bytes;
}

}  // namespace qel::test
