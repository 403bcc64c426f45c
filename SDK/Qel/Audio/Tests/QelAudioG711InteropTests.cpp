// G.711 mu-law beside ffmpeg's pcm_mulaw: its decoder must give our table for
// every code; its encoder rounds to the nearest level where ours truncates as
// G.711 does, so over every 16-bit sample the two codes must be the same
// level or neighbouring levels.
#include "Audio/QelAudioG711.h"
#include "Rtp/Tests/QelGstPeer.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qel::test::RunQuietly;
using qel::test::ScratchFolder;

std::vector<char> ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteAll(const fs::path& path, const void* data, std::size_t size) {
  std::ofstream out(path, std::ios::binary);
  out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// ffmpeg over raw 8 kHz mono files: `input` in format `from`, written as `to`.
bool Convert(const char* from, const fs::path& input, const char* to, const char* codec, const fs::path& output) {
  return RunQuietly({"ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-f", from, "-ar", "8000", "-ac", "1", "-i",
                     input.string(), "-c:a", codec, "-f", to, output.string()}) == 0;
}

int LevelIndex(QelUint8 code) { return code < 0x80 ? code : 0xFF - code + 0x80; }

class G711Interop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (RunQuietly({"ffmpeg", "-hide_banner", "-loglevel", "error", "-h", "encoder=pcm_mulaw"}) != 0) {
      const char* ci = std::getenv("CI");
      if (ci != nullptr && std::string(ci) == "true") FAIL() << "ffmpeg missing";
      GTEST_SKIP() << "ffmpeg missing";
    }
    QelAudioG711TableConstruct(&table_, allocator_);
  }
  fs::path Path(const char* name) const { return folder_.path() / name; }

  ScratchFolder folder_;
  qel::test::CountingAllocator allocator_;
  QelAudioG711Table table_;
};

TEST_F(G711Interop, FfmpegDecodesEveryCodeToOurTable) {
  std::vector<QelUint8> codes(256);
  for (int code = 0; code < 256; ++code) codes[code] = static_cast<QelUint8>(code);
  WriteAll(Path("codes.ulaw"), codes.data(), codes.size());
  ASSERT_TRUE(Convert("mulaw", Path("codes.ulaw"), "s16le", "pcm_s16le", Path("decoded.raw")));
  const std::vector<char> decoded = ReadAll(Path("decoded.raw"));
  ASSERT_EQ(512u, decoded.size());
  std::vector<QelInt16> theirs(256), ours(256);
  std::memcpy(theirs.data(), decoded.data(), decoded.size());
  ASSERT_EQ(512u, QelAudioG711UlawDecode(&table_, codes.data(), 256, ours.data(), 512));
  EXPECT_EQ(theirs, ours);
}

TEST_F(G711Interop, FfmpegEncodesEverySampleToTheSameOrANeighbouringLevel) {
  std::vector<QelInt16> samples(65536);
  for (int s = -32768; s <= 32767; ++s) samples[s + 32768] = static_cast<QelInt16>(s);
  WriteAll(Path("samples.raw"), samples.data(), samples.size() * 2);
  ASSERT_TRUE(Convert("s16le", Path("samples.raw"), "mulaw", "pcm_mulaw", Path("encoded.ulaw")));
  const std::vector<char> theirs = ReadAll(Path("encoded.ulaw"));
  ASSERT_EQ(samples.size(), theirs.size());
  std::vector<QelUint8> ours(samples.size());
  ASSERT_EQ(65536u, QelAudioG711UlawEncode(samples.data(), 65536, ours.data()));
  std::size_t same = 0;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const int difference = LevelIndex(ours[i]) - LevelIndex(static_cast<QelUint8>(theirs[i]));
    ASSERT_LE(std::abs(difference), 1) << "sample " << samples[i];
    same += difference == 0;
  }
  RecordProperty("sameCode", static_cast<int>(same));
  EXPECT_GE(same * 100, samples.size() * 98);
}

}  // namespace
