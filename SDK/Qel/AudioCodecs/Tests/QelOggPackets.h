// The packets of an Ogg file (one logical stream), as opusenc, speexenc and
// ffmpeg write them: pages are checked for their capture pattern only, and
// packets are joined across pages by their lacing values.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace qel::test {

inline std::vector<std::vector<std::uint8_t>> OggPackets(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::vector<std::uint8_t>> packets;
  std::vector<std::uint8_t> pending;
  std::size_t at = 0;
  while (at + 27 <= file.size() && file[at] == 'O' && file[at + 1] == 'g' && file[at + 2] == 'g' &&
         file[at + 3] == 'S') {
    const std::size_t segments = file[at + 26];
    std::size_t data = at + 27 + segments;
    if (data > file.size()) break;
    for (std::size_t i = 0; i < segments; ++i) {
      const std::size_t lacing = file[at + 27 + i];
      if (data + lacing > file.size()) return packets;
      pending.insert(pending.end(), file.begin() + static_cast<std::ptrdiff_t>(data),
                     file.begin() + static_cast<std::ptrdiff_t>(data + lacing));
      data += lacing;
      if (lacing < 255) {
        packets.push_back(pending);
        pending.clear();
      }
    }
    at = data;
  }
  return packets;
}

}  // namespace qel::test
