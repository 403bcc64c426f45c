// Opus against independent peers: what opusenc and ffmpeg's libopus encoder
// write (every packet duration up to 120 ms, correction data and
// discontinuous transmission on) decodes through our decoder plug-in to the
// tone they were given; what our encoder plug-in sends decodes with opusdec
// and with ffmpeg's own Opus decoder, which shares no code with libopus.
#include "AudioCodecs/QelOpusDecoderPlugIn.h"
#include "AudioCodecs/QelOpusEncoderPlugIn.h"
#include "AudioCodecs/Tests/QelAudioCodecPeers.h"
#include "AudioCodecs/Tests/QelAudioCodecTestSupport.h"
#include "AudioCodecs/Tests/QelOggPackets.h"
#include "CodecPlugIn/Tests/QelTestPlugIns.h"
#include "Support/QelFakeCodecHost.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>
#include <opus.h>

#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qel::test::CountingAllocator;
using qel::test::QelFakeCodecHost;
using qel::test::RunQuietly;
using qel::test::ScratchFolder;
using qel::test::TestCodec;

constexpr QelUint kOpusInteropSeconds = 2;

// A second of tone, half a second of silence, then tone again: the silence
// lets encoders with discontinuous transmission withhold packets.
std::vector<std::int16_t> OpusInteropInput(QelUint channels) {
  std::vector<std::int16_t> samples = qel::test::ToneIn16(48000, channels, 48000);
  samples.resize(samples.size() + 24000 * channels, 0);
  const std::vector<std::int16_t> tail = qel::test::ToneIn16(24000, channels, 48000, 440.0, 72000);
  samples.insert(samples.end(), tail.begin(), tail.end());
  static_assert(kOpusInteropSeconds == 2);
  return samples;
}

// Our decoder over the Ogg file's audio packets, sent as one RTP stream.
std::vector<float> OpusInteropDecode(const fs::path& file, QelUint channels, std::size_t* preSkip) {
  const std::vector<std::vector<std::uint8_t>> packets = qel::test::OggPackets(file);
  EXPECT_GT(packets.size(), 2u);
  if (packets.size() <= 2 || packets[0].size() < 12) return {};
  *preSkip = packets[0][10] | packets[0][11] << 8;
  CountingAllocator allocator;
  QelFakeCodecHost host;
  std::vector<float> decoded;
  {
    TestCodec codec(QEL_MEDIATYPE_Audio, "OPUS", 48000, allocator.get());
    codec.get()->object->channels = channels;
    QelCodecPlugInInstance* decoder =
        QelOpusDecoderPlugInGetFunctions()->construct(nullptr, codec.get(), host.receiver(), nullptr, allocator);
    EXPECT_NE(nullptr, decoder);
    if (decoder == nullptr) return {};
    QelUint timestamp = 1234;
    for (std::size_t i = 2; i < packets.size(); ++i) {
      EXPECT_TRUE(qel::test::ReceivePacket(decoder, static_cast<QelUint16>(i), timestamp, false, packets[i], allocator))
          << "packet " << i;
      timestamp += static_cast<QelUint>(
          opus_packet_get_nb_samples(packets[i].data(), static_cast<opus_int32>(packets[i].size()), 48000));
    }
    for (const QelSharedPtr_QelMediaFrame& frame : host.deliveredFrames()) {
      const std::vector<float> samples = qel::test::FrameFloats(&frame);
      decoded.insert(decoded.end(), samples.begin(), samples.end());
    }
    QelDecoderPlugInRelease(decoder);
  }
  EXPECT_EQ(0u, host.lostPackets());
  return decoded;
}

void ExpectOpusInteropTone(const std::vector<std::int16_t>& input, const std::vector<float>& decoded,
                           std::size_t offset) {
  std::vector<float> original;
  for (std::int16_t sample : input) original.push_back(sample / 32768.0f);
  EXPECT_GE(decoded.size(), original.size());
  EXPECT_GT(qel::test::Correlation(original, decoded, offset), 0.9);
}

TEST(OpusInteropTest, DecodesWhatOpusencWrites) {
  QEL_REQUIRE_PEER("/usr/bin/opusenc");
  ScratchFolder folder;
  for (QelUint channels : {1u, 2u}) {
    for (const char* frameSize : {"10", "20", "40", "60"}) {
      SCOPED_TRACE(testing::Message() << channels << " channels, " << frameSize << " ms");
      const std::vector<std::int16_t> input = OpusInteropInput(channels);
      const fs::path raw = folder.path() / "in.raw";
      const fs::path encoded = folder.path() / "out.opus";
      qel::test::WriteFile(raw, input.data(), input.size() * 2);
      ASSERT_EQ(0, RunQuietly({"opusenc", "--quiet", "--raw", "--raw-rate", "48000", "--raw-chan",
                               std::to_string(channels), "--framesize", frameSize, raw.string(), encoded.string()}));
      std::size_t preSkip = 0;
      const std::vector<float> decoded = OpusInteropDecode(encoded, channels, &preSkip);
      ExpectOpusInteropTone(input, decoded, preSkip * channels);
    }
  }
}

TEST(OpusInteropTest, DecodesWhatFfmpegsLibopusWritesWithCorrectionAndDtx) {
  QEL_REQUIRE_PEER("/usr/bin/ffmpeg");
  ScratchFolder folder;
  for (const char* duration : {"20", "40", "60", "120"}) {
    SCOPED_TRACE(testing::Message() << duration << " ms");
    const std::vector<std::int16_t> input = OpusInteropInput(1);
    const fs::path raw = folder.path() / "in.raw";
    const fs::path encoded = folder.path() / "out.ogg";
    qel::test::WriteFile(raw, input.data(), input.size() * 2);
    ASSERT_EQ(0, RunQuietly({"ffmpeg",     "-hide_banner",  "-loglevel", "error",        "-y",   "-f",
                             "s16le",      "-ar",           "48000",     "-ac",          "1",    "-i",
                             raw.string(), "-c:a",          "libopus",   "-application", "voip", "-frame_duration",
                             duration,     "-fec",          "1",         "-packet_loss", "10",   "-dtx",
                             "1",          encoded.string()}));
    std::size_t preSkip = 0;
    const std::vector<float> decoded = OpusInteropDecode(encoded, 1, &preSkip);
    ExpectOpusInteropTone(input, decoded, preSkip);
  }
}

// What our encoder sends for the input, in 10 ms frames, as an Ogg Opus file.
void OpusInteropEncode(const std::vector<std::int16_t>& input, QelUint channels, QelUint interval,
                       const fs::path& file) {
  CountingAllocator allocator;
  TestCodec codec(QEL_MEDIATYPE_Audio, "OPUS", 48000, allocator.get());
  codec.get()->object->channels = 2;
  const std::vector<qel::test::FakeSentPacket> sent =
      qel::test::EncodeInFrames(QelOpusEncoderPlugInGetFunctions(), codec.get(), input, 48000, channels, 10,
                                [interval](QelCodecPlugInInstance* encoder) {
                                  EXPECT_TRUE(QelOpusEncoderPlugInSetPacketInterval(encoder, interval));
                                  // A steady tone may pass for background noise: every packet is to go out.
                                  EXPECT_TRUE(QelOpusEncoderPlugInSetDiscontinuousTransmission(encoder, false));
                                });
  constexpr std::uint16_t kPreSkip = 312;
  std::vector<std::uint8_t> head = {
      'O',           'p',  'u',  's', 'H', 'e', 'a', 'd', 1, static_cast<std::uint8_t>(channels), kPreSkip & 0xFF,
      kPreSkip >> 8, 0x80, 0xBB, 0,   0,   0,   0,   0};
  std::vector<std::uint8_t> tags = {'O', 'p', 'u', 's', 'T', 'a', 'g', 's', 4, 0, 0, 0, 't', 'e', 's', 't', 0, 0, 0, 0};
  qel::test::WriteSentAsOgg(file, head, tags, sent, [](const std::vector<std::uint8_t>& payload) {
    return static_cast<std::uint64_t>(
        opus_packet_get_nb_samples(payload.data(), static_cast<opus_int32>(payload.size()), 48000));
  });
}

TEST(OpusInteropTest, OpusdecAndFfmpegDecodeWhatWeSend) {
  QEL_REQUIRE_PEER("/usr/bin/opusdec");
  QEL_REQUIRE_PEER("/usr/bin/ffmpeg");
  ScratchFolder folder;
  for (QelUint channels : {1u, 2u}) {
    for (QelUint interval : {10u, 20u, 40u, 60u}) {
      SCOPED_TRACE(testing::Message() << channels << " channels, " << interval << " ms");
      // A whole number of packets of every interval.
      const std::vector<std::int16_t> input = qel::test::ToneIn16(48000 * 3 / 5, channels, 48000);
      const fs::path encoded = folder.path() / "ours.opus";
      OpusInteropEncode(input, channels, interval, encoded);
      const fs::path byOpusdec = folder.path() / "opusdec.raw";
      ASSERT_EQ(0, RunQuietly({"opusdec", "--quiet", "--rate", "48000", encoded.string(), byOpusdec.string()}));
      const fs::path byFfmpeg = folder.path() / "ffmpeg.raw";
      ASSERT_EQ(
          0, RunQuietly({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-c:a", "opus", "-i", encoded.string(),
                         "-f", "s16le", "-ar", "48000", "-ac", std::to_string(channels), byFfmpeg.string()}));
      qel::test::ExpectPeerOutputsHoldTone({byOpusdec, byFfmpeg}, input, input.size() - 480 * channels, 480 * channels,
                                           0.9);
    }
  }
}

}  // namespace
