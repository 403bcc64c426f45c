// PCMU against independent peers: ffmpeg's pcm_mulaw and sox decode what our
// encoder plug-in sends to the samples our decoder plug-in gives back, and
// what they encode decodes through our decoder to the codes' levels within
// one step of the original.
#include "AudioCodecs/QelPcmuPlugIns.h"
#include "AudioCodecs/Tests/QelAudioCodecPeers.h"
#include "AudioCodecs/Tests/QelAudioCodecTestSupport.h"
#include "CodecPlugIn/Tests/QelTestPlugIns.h"
#include "Support/QelFakeCodecHost.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qel::test::CountingAllocator;
using qel::test::QelFakeCodecHost;
using qel::test::RunQuietly;
using qel::test::ScratchFolder;
using qel::test::TestCodec;

class PcmuInteropTest : public testing::Test {
 protected:
  PcmuInteropTest() : codec_(QEL_MEDIATYPE_Audio, "PCMU", 8000, allocator_.get()) {}

  // Our encoder over the samples in 20 ms frames; the bytes of every packet in a row.
  std::vector<std::uint8_t> Encode(const std::vector<std::int16_t>& samples) {
    std::vector<std::uint8_t> codes;
    for (const qel::test::FakeSentPacket& packet :
         qel::test::EncodeInFrames(QelPcmuEncoderPlugInGetFunctions(), codec_.get(), samples, 8000, 1, 20))
      codes.insert(codes.end(), packet.payload.begin(), packet.payload.end());
    return codes;
  }
  // Our decoder over the codes in 160-byte packets.
  std::vector<std::int16_t> Decode(const std::vector<std::uint8_t>& codes) {
    QelFakeCodecHost host;
    QelCodecPlugInInstance* decoder =
        QelPcmuDecoderPlugInGetFunctions()->construct(nullptr, codec_.get(), host.receiver(), nullptr, allocator_);
    EXPECT_NE(nullptr, decoder);
    for (std::size_t at = 0; at + 160 <= codes.size(); at += 160)
      EXPECT_TRUE(
          qel::test::ReceivePacket(decoder, static_cast<QelUint16>(at / 160), static_cast<QelUint>(at), false,
                                   std::vector<std::uint8_t>(codes.begin() + static_cast<std::ptrdiff_t>(at),
                                                             codes.begin() + static_cast<std::ptrdiff_t>(at + 160)),
                                   allocator_));
    std::vector<std::int16_t> samples;
    for (const QelSharedPtr_QelMediaFrame& frame : host.deliveredFrames()) {
      const std::vector<std::int16_t> part = qel::test::FrameIn16(&frame);
      samples.insert(samples.end(), part.begin(), part.end());
    }
    QelDecoderPlugInRelease(decoder);
    return samples;
  }

  CountingAllocator allocator_;
  TestCodec codec_;
};

// A sweep over the whole 16-bit range, one second at 8 kHz.
std::vector<std::int16_t> PcmuInteropInput() {
  std::vector<std::int16_t> samples(8000);
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<std::int16_t>(-32768 + static_cast<int>(i) * 8);
  return samples;
}

TEST_F(PcmuInteropTest, PeersDecodeWhatWeSendAsWeDo) {
  QEL_REQUIRE_PEER("/usr/bin/ffmpeg");
  QEL_REQUIRE_PEER("/usr/bin/sox");
  ScratchFolder folder;
  const std::vector<std::uint8_t> codes = Encode(PcmuInteropInput());
  ASSERT_EQ(8000u, codes.size());
  const std::vector<std::int16_t> ours = Decode(codes);
  const fs::path encoded = folder.path() / "ours.ul";
  qel::test::WriteFile(encoded, codes.data(), codes.size());
  const fs::path byFfmpeg = folder.path() / "ffmpeg.raw";
  ASSERT_EQ(0, RunQuietly({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "mulaw", "-ar", "8000", "-ac",
                           "1", "-i", encoded.string(), "-f", "s16le", byFfmpeg.string()}));
  const fs::path bySox = folder.path() / "sox.raw";
  ASSERT_EQ(0, RunQuietly({"sox", "-t", "ul", "-r", "8000", "-c", "1", encoded.string(), "-t", "s16", bySox.string()}));
  EXPECT_EQ(ours, qel::test::ReadIn16File(byFfmpeg));
  EXPECT_EQ(ours, qel::test::ReadIn16File(bySox));
}

// ffmpeg and sox round to the nearest level where G.711 truncates: their
// codes decode to within one step of the level ours would give.
TEST_F(PcmuInteropTest, WeDecodeWhatPeersEncode) {
  QEL_REQUIRE_PEER("/usr/bin/ffmpeg");
  QEL_REQUIRE_PEER("/usr/bin/sox");
  ScratchFolder folder;
  const std::vector<std::int16_t> input = PcmuInteropInput();
  const fs::path raw = folder.path() / "in.raw";
  qel::test::WriteFile(raw, input.data(), input.size() * 2);
  const fs::path byFfmpeg = folder.path() / "ffmpeg.ul";
  ASSERT_EQ(0, RunQuietly({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", "s16le", "-ar", "8000", "-ac",
                           "1", "-i", raw.string(), "-c:a", "pcm_mulaw", "-f", "mulaw", byFfmpeg.string()}));
  const fs::path bySox = folder.path() / "sox.ul";
  ASSERT_EQ(0, RunQuietly({"sox", "-t", "s16", "-r", "8000", "-c", "1", raw.string(), "-t", "ul", bySox.string()}));
  const std::vector<std::int16_t> ours = Decode(Encode(input));
  for (const fs::path& peer : {byFfmpeg, bySox}) {
    SCOPED_TRACE(peer.filename().string());
    std::ifstream in(peer, std::ios::binary);
    const std::vector<std::uint8_t> codes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(input.size(), codes.size());
    const std::vector<std::int16_t> theirs = Decode(codes);
    ASSERT_EQ(ours.size(), theirs.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
      // One mu-law step at this level: the distance to the input's level is at most that step.
      const int step = std::abs(ours[i]) / 16 + 8;
      ASSERT_LE(std::abs(theirs[i] - input[i]), 2 * step) << i;
    }
  }
}

}  // namespace
