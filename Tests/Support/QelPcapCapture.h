// What interop tests hand to tshark: a capture file of raw IPv4 datagrams
// (link type 101) between loopback ports, UDP checksums left 0, and the text a
// command prints.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace qel::test {

class PcapCapture {
 public:
  explicit PcapCapture(const std::string& path) : out_(path, std::ios::binary) {
    const std::uint32_t header[6] = {0xA1B2C3D4, 0x00040002, 0, 0, 65535, 101};
    out_.write(reinterpret_cast<const char*>(header), sizeof header);
  }
  void Add(int sourcePort, int targetPort, const std::vector<std::uint8_t>& payload) {
    const auto udpLength = static_cast<std::uint16_t>(8 + payload.size());
    const auto ipLength = static_cast<std::uint16_t>(20 + udpLength);
    std::vector<std::uint8_t> packet = {
        0x45, 0, Hi(ipLength), Lo(ipLength), 0, 0, 0x40, 0, 64, 17, 0, 0, 127, 0, 0, 1, 127, 0, 0, 1};
    std::uint32_t sum = 0;
    for (int i = 0; i < 20; i += 2) sum += static_cast<std::uint32_t>(packet[i] << 8 | packet[i + 1]);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    packet[10] = Hi(static_cast<std::uint16_t>(~sum));
    packet[11] = Lo(static_cast<std::uint16_t>(~sum));
    const std::vector<std::uint8_t> udp = {
        Hi(sourcePort), Lo(sourcePort), Hi(targetPort), Lo(targetPort), Hi(udpLength), Lo(udpLength), 0, 0};
    packet.insert(packet.end(), udp.begin(), udp.end());
    packet.insert(packet.end(), payload.begin(), payload.end());
    const std::uint32_t record[4] = {static_cast<std::uint32_t>(++seconds_), 0,
                                     static_cast<std::uint32_t>(packet.size()),
                                     static_cast<std::uint32_t>(packet.size())};
    out_.write(reinterpret_cast<const char*>(record), sizeof record);
    out_.write(reinterpret_cast<const char*>(packet.data()), static_cast<std::streamsize>(packet.size()));
  }
  void Close() { out_.close(); }

 private:
  static std::uint8_t Hi(int value) { return static_cast<std::uint8_t>(value >> 8); }
  static std::uint8_t Lo(int value) { return static_cast<std::uint8_t>(value); }
  std::ofstream out_;
  int seconds_ = 1700000000;
};

// What a shell command prints on its standard output.
inline std::string CommandOutput(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char chunk[4096];
  for (std::size_t n; (n = fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, n);
  pclose(pipe);
  return output;
}

}  // namespace qel::test
