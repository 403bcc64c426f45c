// The reference programs the codec interop tests run.
#pragma once

#include "AudioCodecs/Tests/QelAudioCodecTestSupport.h"
#include "AudioCodecs/Tests/QelOggPackets.h"
#include "Rtp/Tests/QelGstPeer.h"
#include "Support/QelFakeCodecHost.h"
#include "Support/QelRequirePeer.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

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

// What an encoder plug-in sends for interleaved 16-bit input handed to it in
// frames of `milliseconds`; `configure` sees the new instance first.
inline std::vector<FakeSentPacket> EncodeInFrames(
    const QelEncoderPlugInFunctions* functions, const QelMediaCodec* codec, const std::vector<std::int16_t>& input,
    QelUint rate, QelUint channels, QelUint milliseconds,
    const std::function<void(QelCodecPlugInInstance*)>& configure = nullptr) {
  CountingAllocator allocator;
  QelFakeCodecHost host;
  QelCodecPlugInInstance* encoder = functions->construct(nullptr, codec, host.sender(), nullptr, allocator);
  EXPECT_NE(nullptr, encoder);
  if (encoder == nullptr) return {};
  if (configure) configure(encoder);
  const std::size_t step = rate * milliseconds / 1000 * channels;
  for (std::size_t at = 0; at + step <= input.size(); at += step) {
    const std::vector<std::int16_t> slice(input.begin() + static_cast<std::ptrdiff_t>(at),
                                          input.begin() + static_cast<std::ptrdiff_t>(at + step));
    TestAudioFrame frame = TestAudioFrame::In16(slice, rate, channels, allocator);
    EXPECT_TRUE(functions->sendFrame(encoder, frame.get()));
  }
  QelEncoderPlugInRelease(encoder);
  return host.sentPackets();
}

// The raw 16-bit files the peers wrote hold the input's tone: at least
// `minimum` samples, correlated with the input above `correlation` at some
// delay up to `maxOffset` samples.
inline void ExpectPeerOutputsHoldTone(const std::vector<std::filesystem::path>& outputs,
                                      const std::vector<std::int16_t>& input, std::size_t minimum,
                                      std::size_t maxOffset, double correlation) {
  for (const std::filesystem::path& output : outputs) {
    SCOPED_TRACE(output.filename().string());
    const std::vector<std::int16_t> decoded = ReadIn16File(output);
    EXPECT_GE(decoded.size(), minimum);
    EXPECT_GT(BestCorrelation(input, decoded, maxOffset), correlation);
  }
}

// An Ogg file of the two header packets, then every sent packet with the
// running count of samples as its granule position.
inline void WriteSentAsOgg(const std::filesystem::path& file, const std::vector<std::uint8_t>& head,
                           const std::vector<std::uint8_t>& tags, const std::vector<FakeSentPacket>& sent,
                           const std::function<std::uint64_t(const std::vector<std::uint8_t>&)>& samplesOf) {
  std::vector<OggPacket> pages = {{head, 0}, {tags, 0}};
  std::uint64_t granule = 0;
  for (const FakeSentPacket& packet : sent) {
    granule += samplesOf(packet.payload);
    pages.push_back({packet.payload, granule});
  }
  WriteOggStream(file, pages);
}

}  // namespace qel::test
