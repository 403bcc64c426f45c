// End to end: opusenc's packets through our Opus decoder plug-in, a playback
// stream and its jitter buffer, the playback device's mix and the ALSA layer
// into a file PCM. Once aligned (the decoder keeps Opus's pre-skip, the
// device starts with a period of silence), the file holds what opusdec makes
// of the same packets.
#include "AudioCodecs/QelOpusDecoderPlugIn.h"
#include "AudioCodecs/Tests/QelAudioCodecTestSupport.h"
#include "AudioCodecs/Tests/QelOggPackets.h"
#include "AudioDevice/QelAudioPlaybackDevice.h"
#include "AudioDevice/QelAudioPlaybackDeviceCoreAudio.h"
#include "AudioDevice/Tests/QelAudioNullDeviceTestSupport.h"
#include "CodecPlugIn/Tests/QelTestPlugIns.h"
#include "Support/QelAudioVirtualClock.h"
#include "Support/QelFakeCodecHost.h"
#include "Support/QelRequirePeer.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const bool kOpusPlaybackConfigured = setenv("ALSA_CONFIG_PATH", QEL_ALSA_TEST_CONFIG_PATH, 0) == 0;
constexpr QelUint kOpusPlaybackPeriod = 1920;  // 20 ms of 48 kHz stereo

std::vector<float> OpusPlaybackReadFloats(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<float> samples(bytes.size() / 4);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
  return samples;
}

int OpusPlaybackRun(const std::vector<std::string>& arguments, const fs::path& log) {
  qel::test::PeerProcess process(arguments, log);
  return process.Wait(std::chrono::seconds(60));
}

// Decoded frames of the Ogg file's audio packets, sent as one RTP stream.
std::vector<QelAudioFrame> OpusPlaybackDecode(const fs::path& file, qel::test::QelFakeCodecHost* host,
                                              QelAllocator* allocator) {
  const std::vector<std::vector<std::uint8_t>> packets = qel::test::OggPackets(file);
  std::vector<QelAudioFrame> frames;
  qel::test::TestCodec codec(QEL_MEDIATYPE_Audio, "OPUS", 48000, allocator);
  codec.get()->object->channels = 2;
  QelCodecPlugInInstance* decoder =
      QelOpusDecoderPlugInGetFunctions()->construct(nullptr, codec.get(), host->receiver(), nullptr, allocator);
  EXPECT_NE(nullptr, decoder);
  if (decoder == nullptr) return frames;
  QelUint timestamp = 5000;
  for (std::size_t i = 2; i < packets.size(); ++i) {
    EXPECT_TRUE(qel::test::ReceivePacket(decoder, static_cast<QelUint16>(i), timestamp, false, packets[i], allocator));
    timestamp += 960;
  }
  QelDecoderPlugInRelease(decoder);
  for (const QelSharedPtr_QelMediaFrame& frame : host->deliveredFrames()) {
    QelAudioFrame copy{};
    QelAudioFrameConstructCopy(&copy, &frame);
    frames.push_back(copy);
  }
  return frames;
}

TEST(AudioOpusPlayback, FilePcmHoldsWhatOpusdecDecodes) {
  QEL_REQUIRE_PEER("/usr/bin/opusenc");
  QEL_REQUIRE_PEER("/usr/bin/opusdec");
  ASSERT_TRUE(kOpusPlaybackConfigured);
  const fs::path folder = fs::path(::testing::TempDir()) / "qel_opus_playback";
  fs::create_directories(folder);
  // 1.2 s of two tones, one per channel.
  std::vector<std::int16_t> input(2 * 57600);
  for (std::size_t i = 0; i < input.size() / 2; ++i) {
    input[2 * i] = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440.0 * i / 48000));
    input[2 * i + 1] = static_cast<std::int16_t>(6000 * std::sin(2 * M_PI * 660.0 * i / 48000));
  }
  {
    std::ofstream raw(folder / "in.raw", std::ios::binary);
    raw.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size() * 2));
  }
  ASSERT_EQ(0, OpusPlaybackRun({"opusenc", "--quiet", "--raw", "--raw-rate", "48000", "--raw-chan", "2", "--framesize",
                                "20", (folder / "in.raw").string(), (folder / "in.opus").string()},
                               folder / "opusenc.log"));
  ASSERT_EQ(0, OpusPlaybackRun({"opusdec", "--quiet", "--float", "--rate", "48000", (folder / "in.opus").string(),
                                (folder / "reference.raw").string()},
                               folder / "opusdec.log"));
  const std::vector<float> reference = OpusPlaybackReadFloats(folder / "reference.raw");
  ASSERT_GT(reference.size(), 100000u);

  qel::test::CountingAllocator allocator;
  qel::test::AudioVirtualClock clock;
  qel::test::QelFakeCodecHost host;
  std::vector<QelAudioFrame> frames = OpusPlaybackDecode(folder / "in.opus", &host, allocator);
  ASSERT_GE(frames.size(), 60u);
  QelAudioPlaybackDeviceInitialize();
  QelAudioPlaybackDevice device;
  QelAudioPlaybackStream* stream = qel::test::StartPacedPlayback(&device, "qelplayopus", &clock, allocator);
  ASSERT_NE(nullptr, stream);
  QelUint samples = 0;
  for (QelAudioFrame& frame : frames) {
    ASSERT_TRUE(QelAudioPlaybackStreamPlayAudioFrame(stream, &frame));
    samples += QelAudioFrameGetNumberOfSamples(&frame);
    QelAudioFrameDestruct(&frame);
  }
  for (QelUint period = 0; period <= samples / kOpusPlaybackPeriod; ++period) ASSERT_TRUE(clock.Step(20000000));
  QelAudioPlaybackDeviceStop(&device);
  QelAudioPlaybackDeviceDestruct(&device);
  QelAudioPlaybackDeviceUninitialize();

  const std::vector<float> played = OpusPlaybackReadFloats(std::string(QEL_ALSA_TEST_DIR) + "/qel_alsa_opus_out.raw");
  ASSERT_GT(played.size(), reference.size());
  // Alignment: the offset (whole frames) where the played samples best match.
  const std::size_t compare = 48000;
  std::size_t bestOffset = 0;
  double bestError = 1e300;
  for (std::size_t offset = 0; offset + compare <= played.size() && offset <= 4 * kOpusPlaybackPeriod; offset += 2) {
    double error = 0;
    for (std::size_t i = 0; i < compare; i += 7) error += std::fabs(played[offset + i] - reference[i]);
    if (error < bestError) {
      bestError = error;
      bestOffset = offset;
    }
  }
  EXPECT_EQ(kOpusPlaybackPeriod + 2 * 312u, bestOffset);  // a silent period and Opus's pre-skip
  double worst = 0;
  const std::size_t length = std::min(reference.size(), played.size() - bestOffset);
  for (std::size_t i = 0; i < length; ++i)
    worst = std::max(worst, std::fabs(double(played[bestOffset + i]) - reference[i]));
  EXPECT_LT(worst, 1e-4);
  EXPECT_GE(length, 2 * 57000u);
}

}  // namespace
