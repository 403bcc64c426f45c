// End to end: opusenc's packets through our Opus decoder plug-in, a playback
// stream and its jitter buffer, the playback device's mix and the ALSA layer
// into a file PCM. Once aligned (the decoder keeps Opus's pre-skip, the
// device starts with a period of silence), the file holds what opusdec makes
// of the same packets. Then the same packets as RTP over loopback UDP through
// the seeded impairment relay (loss, duplicates, reordering): the speaker
// plays one unbroken stretch of sound as long as what was sent.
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
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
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

// The encoded packets of 1.2 s of two tones (one per channel) from opusenc.
std::vector<std::vector<std::uint8_t>> OpusPlaybackEncode(const fs::path& folder) {
  std::vector<std::int16_t> input(2 * 57600);
  for (std::size_t i = 0; i < input.size() / 2; ++i) {
    input[2 * i] = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440.0 * i / 48000));
    input[2 * i + 1] = static_cast<std::int16_t>(6000 * std::sin(2 * M_PI * 660.0 * i / 48000));
  }
  {
    std::ofstream raw(folder / "in.raw", std::ios::binary);
    raw.write(reinterpret_cast<const char*>(input.data()), static_cast<std::streamsize>(input.size() * 2));
  }
  EXPECT_EQ(0, OpusPlaybackRun({"opusenc", "--quiet", "--raw", "--raw-rate", "48000", "--raw-chan", "2", "--framesize",
                                "20", (folder / "in.raw").string(), (folder / "in.opus").string()},
                               folder / "opusenc.log"));
  std::vector<std::vector<std::uint8_t>> packets = qel::test::OggPackets(folder / "in.opus");
  if (packets.size() > 2) packets.erase(packets.begin(), packets.begin() + 2);  // the Ogg Opus headers
  return packets;
}

// A UDP socket on a free loopback port.
int OpusPlaybackSocket(QelUint16* port) {
  const int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ADD_FAILURE() << "no socket";
    return -1;
  }
  *port = ntohs(address.sin_port);
  return fd;
}

TEST(AudioOpusPlayback, ImpairedRtpPlaysAsOneUnbrokenStretch) {
  QEL_REQUIRE_PEER("/usr/bin/opusenc");
  QEL_REQUIRE_PEER("/usr/bin/python3");
  const fs::path folder = qel::test::NullDeviceTestPath("qel_opus_relay");
  fs::create_directories(folder);
  const std::vector<std::vector<std::uint8_t>> packets = OpusPlaybackEncode(folder);
  ASSERT_GE(packets.size(), 60u);
  QelUint16 receiverPort = 0;
  QelUint16 senderPort = 0;
  const int receiver = OpusPlaybackSocket(&receiverPort);
  const int sender = OpusPlaybackSocket(&senderPort);
  ASSERT_GE(receiver, 0);
  ASSERT_GE(sender, 0);
  qel::test::PeerProcess relay({"/usr/bin/python3", QEL_IMPAIRMENT_RELAY, "--listen=127.0.0.1:0",
                                "--target=127.0.0.1:" + std::to_string(receiverPort), "--seed=7", "--drop=0.08",
                                "--duplicate=0.08", "--reorder=0.08", "--hold-ms=15"},
                               folder / "relay.log");
  QelUint16 relayPort = 0;
  ASSERT_TRUE(qel::test::WaitUntil(
      [&] {
        const std::string text = relay.Log();
        const std::size_t ready = text.find("READY ");
        if (ready == std::string::npos || text.find('\n', ready) == std::string::npos) return false;
        relayPort = static_cast<QelUint16>(std::stoi(text.substr(ready + 6)));
        return true;
      },
      std::chrono::seconds(10)));
  // RTP: version 2, payload type 96, sequence 40000 on, timestamps of 960.
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  to.sin_port = htons(relayPort);
  for (std::size_t i = 0; i < packets.size(); ++i) {
    const QelUint16 sequence = static_cast<QelUint16>(40000 + i);
    const QelUint timestamp = static_cast<QelUint>(7000 + 960 * i);
    std::vector<std::uint8_t> datagram = {0x80,
                                          96,
                                          static_cast<std::uint8_t>(sequence >> 8),
                                          static_cast<std::uint8_t>(sequence),
                                          static_cast<std::uint8_t>(timestamp >> 24),
                                          static_cast<std::uint8_t>(timestamp >> 16),
                                          static_cast<std::uint8_t>(timestamp >> 8),
                                          static_cast<std::uint8_t>(timestamp),
                                          0x12,
                                          0x34,
                                          0x56,
                                          0x78};
    datagram.insert(datagram.end(), packets[i].begin(), packets[i].end());
    ASSERT_EQ(static_cast<ssize_t>(datagram.size()),
              sendto(sender, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to)));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // What arrives, in arrival order, until the relay has been quiet a while.
  std::vector<std::vector<std::uint8_t>> arrived;
  pollfd readable = {receiver, POLLIN, 0};
  while (poll(&readable, 1, 500) > 0) {
    std::vector<std::uint8_t> datagram(2000);
    const ssize_t bytes = recv(receiver, datagram.data(), datagram.size(), 0);
    if (bytes < 12) break;
    datagram.resize(static_cast<std::size_t>(bytes));
    arrived.push_back(datagram);
  }
  relay.Stop();
  close(sender);
  close(receiver);
  // The relay's counts of the impaired direction: "up: seen=60 ... dropped=N ...".
  const std::string counts = relay.Log();
  const std::size_t up = counts.find("up: ");
  ASSERT_NE(std::string::npos, up) << counts;
  auto count = [&](const std::string& name) {
    const std::size_t at = counts.find(" " + name + "=", up);
    return at == std::string::npos ? -1 : std::stoi(counts.substr(at + name.size() + 2));
  };
  EXPECT_GT(count("dropped"), 0) << counts;
  EXPECT_GT(count("duplicated"), 0) << counts;
  EXPECT_GT(count("reordered"), 0) << counts;

  qel::test::CountingAllocator allocator;
  qel::test::AudioVirtualClock clock;
  qel::test::QelFakeCodecHost host;
  {
    qel::test::TestCodec codec(QEL_MEDIATYPE_Audio, "OPUS", 48000, allocator);
    codec.get()->object->channels = 2;
    QelCodecPlugInInstance* decoder =
        QelOpusDecoderPlugInGetFunctions()->construct(nullptr, codec.get(), host.receiver(), nullptr, allocator);
    ASSERT_NE(nullptr, decoder);
    for (const std::vector<std::uint8_t>& datagram : arrived) {
      const QelUint16 sequence = static_cast<QelUint16>(datagram[2] << 8 | datagram[3]);
      const QelUint timestamp = static_cast<QelUint>(datagram[4]) << 24 | static_cast<QelUint>(datagram[5]) << 16 |
                                static_cast<QelUint>(datagram[6]) << 8 | datagram[7];
      qel::test::ReceivePacket(decoder, sequence, timestamp, false,
                               std::vector<std::uint8_t>(datagram.begin() + 12, datagram.end()), allocator);
    }
    QelDecoderPlugInRelease(decoder);
  }
  QelAudioNullDeviceConfig config = qel::test::NullDeviceTestConfig("qel-test-relay-speaker", clock.get());
  config.sink = QEL_AUDIONULL_SinkWav;
  const std::string sink = (folder / "played.wav").string();
  std::snprintf(config.sinkPath, sizeof(config.sinkPath), "%s", sink.c_str());
  ASSERT_TRUE(QelAudioNullDeviceRegister(&config));
  QelAudioPlaybackDeviceInitialize();
  QelAudioPlaybackDevice device;
  QelAudioPlaybackStream* stream = qel::test::StartPacedPlayback(&device, "qel-test-relay-speaker", &clock, allocator);
  ASSERT_NE(nullptr, stream);
  QelUint delivered = 0;
  for (const QelSharedPtr_QelMediaFrame& frame : host.deliveredFrames()) {
    QelAudioFrame copy{};
    QelAudioFrameConstructCopy(&copy, &frame);
    ASSERT_TRUE(QelAudioPlaybackStreamPlayAudioFrame(stream, &copy));
    delivered += QelAudioFrameGetNumberOfSamples(&copy);
    QelAudioFrameDestruct(&copy);
  }
  for (QelUint period = 0; period < 70; ++period) ASSERT_TRUE(clock.Step(20000000));
  QelAudioBufferStatistics statistics;
  QelAudioBufferStatisticsConstruct(&statistics, "", allocator);
  ASSERT_TRUE(QelAudioPlaybackStreamGetDebugInfo(stream, &statistics));
  EXPECT_EQ(0, statistics.totalOverrun);
  QelAudioBufferStatisticsDestruct(&statistics);
  QelAudioPlaybackDeviceStop(&device);
  QelAudioPlaybackDeviceDestruct(&device);
  QelAudioPlaybackDeviceUninitialize();
  QelAudioNullDeviceUnregister("qel-test-relay-speaker");

  // Losses are concealed and what was sent twice or late is dropped: as many
  // samples as the packets the last one to arrive ends, and no silent period.
  EXPECT_GE(delivered, 55u * kOpusPlaybackPeriod);
  EXPECT_LE(delivered, packets.size() * kOpusPlaybackPeriod);
  const std::vector<QelFloat32> played = qel::test::ReadWavSink(sink);
  std::size_t first = 0;
  while (first < played.size() && played[first] == 0.0f) ++first;
  std::size_t last = played.size();
  while (last > first && played[last - 1] == 0.0f) --last;
  EXPECT_NEAR(static_cast<double>(delivered), static_cast<double>(last - first), 2.0 * 312 + 8);
  for (std::size_t period = first + 2 * 312; period + kOpusPlaybackPeriod <= last; period += kOpusPlaybackPeriod) {
    double energy = 0;
    for (std::size_t i = period; i < period + kOpusPlaybackPeriod; ++i) energy += played[i] * played[i];
    EXPECT_GT(energy / kOpusPlaybackPeriod, 1e-4) << "silent period at sample " << period;
  }
}

TEST(AudioOpusPlayback, FilePcmHoldsWhatOpusdecDecodes) {
  QEL_REQUIRE_PEER("/usr/bin/opusenc");
  QEL_REQUIRE_PEER("/usr/bin/opusdec");
  ASSERT_TRUE(kOpusPlaybackConfigured);
  const fs::path folder = qel::test::NullDeviceTestPath("qel_opus_playback");
  fs::create_directories(folder);
  ASSERT_GE(OpusPlaybackEncode(folder).size(), 60u);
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
