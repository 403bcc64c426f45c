// Ogg files of one logical stream, as opusenc, speexenc and ffmpeg write and
// read them. Reading checks each page's capture pattern only and joins
// packets across pages by their lacing values; writing puts one packet on a
// page, with its granule position and checksum.
#pragma once

#include <array>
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

struct OggPacket {
  std::vector<std::uint8_t> bytes;
  std::uint64_t granulePosition;
};

inline std::uint32_t OggChecksum(const std::vector<std::uint8_t>& page) {
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> entries{};
    for (std::uint32_t i = 0; i < 256; ++i) {
      std::uint32_t value = i << 24;
      for (int bit = 0; bit < 8; ++bit) value = value & 0x80000000u ? value << 1 ^ 0x04C11DB7u : value << 1;
      entries[i] = value;
    }
    return entries;
  }();
  std::uint32_t crc = 0;
  for (std::uint8_t byte : page) crc = crc << 8 ^ table[(crc >> 24 ^ byte) & 0xFF];
  return crc;
}

inline void WriteOggStream(const std::filesystem::path& path, const std::vector<OggPacket>& packets) {
  std::ofstream out(path, std::ios::binary);
  for (std::size_t index = 0; index < packets.size(); ++index) {
    const OggPacket& packet = packets[index];
    std::vector<std::uint8_t> page = {'O', 'g', 'g', 'S', 0};
    page.push_back(index == 0 ? 0x02 : index + 1 == packets.size() ? 0x04 : 0x00);
    for (int i = 0; i < 8; ++i) page.push_back(static_cast<std::uint8_t>(packet.granulePosition >> (8 * i)));
    for (std::uint32_t value : {0x5145u, static_cast<std::uint32_t>(index), 0u})
      for (int i = 0; i < 4; ++i) page.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    std::vector<std::uint8_t> lacing(packet.bytes.size() / 255, 255);
    lacing.push_back(static_cast<std::uint8_t>(packet.bytes.size() % 255));
    page.push_back(static_cast<std::uint8_t>(lacing.size()));
    page.insert(page.end(), lacing.begin(), lacing.end());
    page.insert(page.end(), packet.bytes.begin(), packet.bytes.end());
    const std::uint32_t crc = OggChecksum(page);
    for (int i = 0; i < 4; ++i) page[22 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    out.write(reinterpret_cast<const char*>(page.data()), static_cast<std::streamsize>(page.size()));
  }
}

}  // namespace qel::test
