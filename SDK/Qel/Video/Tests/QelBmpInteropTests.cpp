// BMP files that ffmpeg and ImageMagick write from ffmpeg's test pattern:
// the 24-bit ones (with the 40-byte and the 124-byte information header) read
// top row first with every pixel as written; the 32-bit ones are refused.
// Neither program writes top-down files; their refusal is a unit test's
// (QelVideoFrameSourcesTests). Missing peers skip locally and fail in CI.
#include "Video/QelVideoFrameSources.h"
#include "Video/Tests/QelVideoTestFrames.h"
#include "Video/Tests/QelVideoTestPeers.h"

#include "Support/QelRequirePeer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using qel::video::test::Bytes;
using qel::video::test::CommandOutput;
using qel::video::test::kFfmpeg;
using qel::video::test::PnmSamples;
using qel::video::test::TempFile;
using qel::video::test::TestPatternPpm;

constexpr const char* kImageMagick = "/usr/bin/convert";

struct BmpCase {
  const char* name;
  std::string command;  // then the PPM file's path and the options that write the BMP
  const char* options;
  bool read;
};

class BmpInterop : public qel::video::test::FrameTest {
 protected:
  void SetUp() override {
    QEL_REQUIRE_PEER(kFfmpeg);
    QEL_REQUIRE_PEER(kImageMagick);
    FrameTest::SetUp();
  }
};

TEST_F(BmpInterop, PeerFilesReadAsWritten) {
  const std::string ffmpeg = std::string(kFfmpeg) + " -v error -i ", imageMagick = std::string(kImageMagick) + " ppm:";
  const BmpCase cases[] = {
      {"ffmpeg 24-bit", ffmpeg, " -c:v bmp -pix_fmt bgr24 -f image2pipe -", true},
      {"ffmpeg 32-bit", ffmpeg, " -c:v bmp -pix_fmt bgra -f image2pipe -", false},
      {"ImageMagick 24-bit, 40-byte header", imageMagick, " BMP3:-", true},
      {"ImageMagick 24-bit, 124-byte header", imageMagick, " BMP:-", true},
      {"ImageMagick 32-bit", imageMagick, " -alpha set BMP:-", false},
  };
  const int sizes[][2] = {{97, 61}, {4, 2}, {1, 1}};  // rows padded by 1, 0 and 1 bytes
  for (const auto& size : sizes) {
    const int width = size[0], height = size[1];
    const Bytes ppm = TestPatternPpm(width, height);
    const Bytes rgb = PnmSamples(ppm, width, height, 3);
    ASSERT_FALSE(rgb.empty());
    const TempFile source(ppm);
    ASSERT_TRUE(source.ok());
    for (const BmpCase& c : cases) {
      const std::string name = std::string(c.name) + " " + std::to_string(width) + "x" + std::to_string(height);
      const Bytes bmp = CommandOutput(c.command + source.path() + c.options, 1 << 22);
      ASSERT_FALSE(bmp.empty()) << name;
      const TempFile file(bmp);
      ASSERT_TRUE(file.ok()) << name;
      QelVideoFrame frame;
      const bool read = QelVideoFrameConstructFromBmpFile(&frame, file.path().c_str(), allocator_) != nullptr;
      ASSERT_EQ(c.read, read) << name;
      if (!read) continue;
      QelVideoFrame* kept = Keep(frame);
      ASSERT_EQ(QelVideoFourCc("24BG"), QelVideoFrameGetFormat(kept)->code) << name;
      ASSERT_EQ(static_cast<QelUint>(width), QelVideoFrameGetWidth(kept)) << name;
      const QelUint8* pixels = QelVideoFrameGetPlaneData(kept, 0);
      const QelSizeT pitch = QelVideoFrameGetPlane(kept, 0)->pitch;
      int wrong = 0;
      for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
          for (int k = 0; k < 3; ++k) wrong += pixels[y * pitch + 3 * x + k] != rgb[3 * (y * width + x) + 2 - k];
      EXPECT_EQ(0, wrong) << name;
    }
  }
}

}  // namespace
