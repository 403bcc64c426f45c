// Speex against independent peers: what speexenc writes (narrow, wide and
// ultra-wide band, one and two frames a packet) decodes through our decoder
// plug-in to the tone it was given; what our encoder plug-in sends decodes
// with speexdec and with ffmpeg's own Speex decoder, which shares no code
// with libspeex.
#include "AudioCodecs/QelSpeexDecoderPlugIn.h"
#include "AudioCodecs/QelSpeexEncoderPlugIn.h"
#include "AudioCodecs/Tests/QelAudioCodecPeers.h"
#include "AudioCodecs/Tests/QelAudioCodecTestSupport.h"
#include "AudioCodecs/Tests/QelOggPackets.h"
#include "CodecPlugIn/Tests/QelTestPlugIns.h"
#include "Support/QelFakeCodecHost.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qel::test::CountingAllocator;
using qel::test::QelFakeCodecHost;
using qel::test::RunQuietly;
using qel::test::ScratchFolder;
using qel::test::TestCodec;

struct SpeexBand {
  QelUint rate;
  const char* option;
  std::uint32_t mode;
};
constexpr SpeexBand kSpeexBands[] = {{8000, "-n", 0}, {16000, "-w", 1}, {32000, "-u", 2}};

// Speex codes speech, not tones: a tone comes back recognisably, not exactly.
constexpr double kSpeexInteropCorrelation = 0.8;

std::vector<std::int16_t> SpeexInteropDecode(const fs::path& file, QelUint rate, QelUint framesPerPacket) {
  const std::vector<std::vector<std::uint8_t>> packets = qel::test::OggPackets(file);
  EXPECT_GT(packets.size(), 2u);
  CountingAllocator allocator;
  QelFakeCodecHost host;
  std::vector<std::int16_t> decoded;
  TestCodec codec(QEL_MEDIATYPE_Audio, "SPEEX", rate, allocator.get());
  QelCodecPlugInInstance* decoder =
      QelSpeexDecoderPlugInGetFunctions()->construct(nullptr, codec.get(), host.receiver(), nullptr, allocator);
  EXPECT_NE(nullptr, decoder);
  if (decoder == nullptr) return decoded;
  QelUint timestamp = 0;
  for (std::size_t i = 2; i < packets.size(); ++i) {
    EXPECT_TRUE(qel::test::ReceivePacket(decoder, static_cast<QelUint16>(i), timestamp, false, packets[i], allocator));
    timestamp += framesPerPacket * rate / 50;
  }
  for (const QelSharedPtr_QelMediaFrame& frame : host.deliveredFrames()) {
    EXPECT_FALSE(qel::test::FrameDiscontinuous(&frame));
    const std::vector<std::int16_t> samples = qel::test::FrameIn16(&frame);
    decoded.insert(decoded.end(), samples.begin(), samples.end());
  }
  EXPECT_EQ(0u, host.lostPackets());
  QelDecoderPlugInRelease(decoder);
  return decoded;
}

TEST(SpeexInteropTest, DecodesWhatSpeexencWrites) {
  QEL_REQUIRE_PEER("/usr/bin/speexenc");
  ScratchFolder folder;
  for (const SpeexBand& band : kSpeexBands) {
    for (QelUint frames : {1u, 2u}) {
      SCOPED_TRACE(testing::Message() << band.rate << " Hz, " << frames << " frames a packet");
      const std::vector<std::int16_t> input = qel::test::ToneIn16(band.rate, 1, band.rate);
      const fs::path raw = folder.path() / "in.raw";
      const fs::path encoded = folder.path() / "out.spx";
      qel::test::WriteFile(raw, input.data(), input.size() * 2);
      ASSERT_EQ(0, RunQuietly({"speexenc", band.option, "--rate", std::to_string(band.rate), "--le", "--nframes",
                               std::to_string(frames), raw.string(), encoded.string()}));
      const std::vector<std::int16_t> decoded = SpeexInteropDecode(encoded, band.rate, frames);
      EXPECT_GE(decoded.size(), input.size() - band.rate / 25);
      EXPECT_GT(qel::test::BestCorrelation(input, decoded, band.rate / 20), kSpeexInteropCorrelation);
    }
  }
}

void SpeexInteropPut32(std::vector<std::uint8_t>* bytes, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) (*bytes)[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// What our encoder sends for the input, in 10 ms frames, as an Ogg Speex file.
void SpeexInteropEncode(const std::vector<std::int16_t>& input, const SpeexBand& band, const fs::path& file) {
  CountingAllocator allocator;
  TestCodec codec(QEL_MEDIATYPE_Audio, "SPEEX", band.rate, allocator.get());
  const std::vector<qel::test::FakeSentPacket> sent =
      qel::test::EncodeInFrames(QelSpeexEncoderPlugInGetFunctions(), codec.get(), input, band.rate, 1, 10);
  std::vector<std::uint8_t> head(80, 0);
  std::memcpy(head.data(), "Speex   1.2.1", 13);
  for (auto [at, value] : std::vector<std::pair<std::size_t, std::uint32_t>>{{28, 1},
                                                                             {32, 80},
                                                                             {36, band.rate},
                                                                             {40, band.mode},
                                                                             {44, 4},
                                                                             {48, 1},
                                                                             {52, 0xFFFFFFFFu},
                                                                             {56, band.rate / 50},
                                                                             {64, 2}})
    SpeexInteropPut32(&head, at, value);
  const std::vector<std::uint8_t> tags = {4, 0, 0, 0, 't', 'e', 's', 't', 0, 0, 0, 0};
  qel::test::WriteSentAsOgg(file, head, tags, sent,
                            [&band](const std::vector<std::uint8_t>&) { return std::uint64_t{2} * band.rate / 50; });
}

TEST(SpeexInteropTest, SpeexdecAndFfmpegDecodeWhatWeSend) {
  QEL_REQUIRE_PEER("/usr/bin/speexdec");
  QEL_REQUIRE_PEER("/usr/bin/ffmpeg");
  ScratchFolder folder;
  for (const SpeexBand& band : kSpeexBands) {
    SCOPED_TRACE(testing::Message() << band.rate << " Hz");
    const std::vector<std::int16_t> input = qel::test::ToneIn16(band.rate, 1, band.rate);
    const fs::path encoded = folder.path() / "ours.spx";
    SpeexInteropEncode(input, band, encoded);
    const fs::path bySpeexdec = folder.path() / "speexdec.raw";
    ASSERT_EQ(0, RunQuietly({"speexdec", "--no-enh", encoded.string(), bySpeexdec.string()}));
    const fs::path byFfmpeg = folder.path() / "ffmpeg.raw";
    ASSERT_EQ(0,
              RunQuietly({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-c:a", "speex", "-i", encoded.string(),
                          "-f", "s16le", "-ar", std::to_string(band.rate), "-ac", "1", byFfmpeg.string()}));
    qel::test::ExpectPeerOutputsHoldTone({bySpeexdec, byFfmpeg}, input, input.size() - band.rate / 25, band.rate / 20,
                                         kSpeexInteropCorrelation);
  }
}

}  // namespace
