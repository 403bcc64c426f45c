// The JPEG decoder on pictures that ffmpeg encodes at test time (its test
// pattern at 4:2:0, sizes with and without edge MCUs), against ffmpeg's
// own decode: the inverse transforms differ, so the planes are compared by
// PSNR (at least 40 dB), chroma picked as our decoder picks it for "I420".
// The same pictures with their DHT segments removed decode exactly as with
// them (ffmpeg writes the standard's example tables). A missing ffmpeg skips
// locally and fails in CI.
#include "Video/QelJpegDecoder.h"
#include "Video/QelVideoCommon.h"
#include "Video/QelVideoFrameConvert.h"
#include "Video/Tests/QelVideoTestFrames.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using qel::video::test::Bytes;

Bytes Output(const std::string& command, std::size_t limit) {
  Bytes out(limit);
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {};
  const std::size_t read = std::fread(out.data(), 1, out.size(), pipe);
  pclose(pipe);
  out.resize(read);
  return out;
}

bool HaveFfmpeg() { return std::system("ffmpeg -version >/dev/null 2>&1") == 0; }

struct Sampling {
  const char* pixelFormat;
  int chromaColumnStep, chromaRowStep;  // of ffmpeg's chroma plane picked into I420
  int chromaWidthDivisor, chromaHeightDivisor;
};

double Psnr(const Bytes& a, const Bytes& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
  if (sum == 0) return 99;
  return 10 * std::log10(255.0 * 255.0 * a.size() / sum);
}

class JpegInterop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveFfmpeg()) {
      if (std::getenv("CI") != nullptr) FAIL() << "ffmpeg is missing";
      GTEST_SKIP() << "ffmpeg is missing";
    }
    ASSERT_TRUE(QelVideoCommonInitialize());
  }
  void TearDown() override { QelVideoCommonUninitialize(); }
};

TEST_F(JpegInterop, FfmpegPicturesDecodeCloseToFfmpeg) {
  const Sampling samplings[] = {{"yuvj420p", 1, 1, 2, 2}};
  // ffmpeg encodes 4:2:0 pictures of even sizes only; odd sizes are the unit
  // tests' (QelJpegDecoderTests).
  const int sizes[][2] = {{320, 240}, {100, 76}};
  for (const Sampling& s : samplings) {
    for (const auto& size : sizes) {
      const int width = size[0], height = size[1];
      const std::string name = std::string(s.pixelFormat) + " " + std::to_string(width) + "x" + std::to_string(height);
      char path[] = "/tmp/qeljpegXXXXXX";
      const int fd = mkstemp(path);
      ASSERT_GE(fd, 0);
      close(fd);
      const Bytes jpeg =
          Output("ffmpeg -v error -f lavfi -i testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height) +
                     " -frames:v 1 -pix_fmt " + s.pixelFormat + " -huffman default -q:v 2 -f mjpeg -",
                 1 << 20);
      ASSERT_FALSE(jpeg.empty()) << name;
      FILE* file = std::fopen(path, "wb");
      std::fwrite(jpeg.data(), 1, jpeg.size(), file);
      std::fclose(file);
      const int cw = (width + s.chromaWidthDivisor - 1) / s.chromaWidthDivisor;
      const int ch = (height + s.chromaHeightDivisor - 1) / s.chromaHeightDivisor;
      const Bytes reference =
          Output(std::string("ffmpeg -v error -i ") + path + " -f rawvideo -pix_fmt " + s.pixelFormat + " -",
                 static_cast<std::size_t>(width * height + 2 * cw * ch));
      std::remove(path);
      ASSERT_EQ(static_cast<std::size_t>(width * height + 2 * cw * ch), reference.size()) << name;
      // Ours, with the decoding margins a frame would have.
      const int pitch = (width + 15) / 16 * 16, chromaPitch = pitch / 2, rows = (height + 15) / 16 * 16;
      Bytes y(pitch * rows), u(chromaPitch * rows / 2), v(u.size());
      ASSERT_TRUE(QelJpegToI420_(jpeg.data(), jpeg.size(), y.data(), pitch, u.data(), chromaPitch, v.data(),
                                 chromaPitch, width, height))
          << name;
      Bytes oursY, theirsY, oursU, theirsU;
      for (int r = 0; r < height; ++r) {
        oursY.insert(oursY.end(), &y[r * pitch], &y[r * pitch + width]);
        theirsY.insert(theirsY.end(), &reference[r * width], &reference[r * width + width]);
      }
      for (int r = 0; r < (height + 1) / 2; ++r) {
        for (int c = 0; c < (width + 1) / 2; ++c) {
          oursU.push_back(u[r * chromaPitch + c]);
          theirsU.push_back(reference[width * height + (r * s.chromaRowStep) * cw + c * s.chromaColumnStep]);
        }
      }
      const double lumaPsnr = Psnr(oursY, theirsY), chromaPsnr = Psnr(oursU, theirsU);
      std::printf("%-22s luma %.1f dB, chroma %.1f dB\n", name.c_str(), lumaPsnr, chromaPsnr);
      EXPECT_GE(lumaPsnr, 40) << name;
      EXPECT_GE(chromaPsnr, 40) << name;
      // Without its DHT segments the picture decodes with the example tables.
      Bytes stripped;
      for (std::size_t i = 0; i < jpeg.size();) {
        if (i + 3 < jpeg.size() && jpeg[i] == 0xFF && jpeg[i + 1] == 0xC4) {
          i += 2 + (jpeg[i + 2] << 8 | jpeg[i + 3]);
          continue;
        }
        stripped.push_back(jpeg[i++]);
      }
      ASSERT_LT(stripped.size(), jpeg.size()) << name;
      Bytes y2(y.size()), u2(u.size()), v2(v.size());
      ASSERT_TRUE(QelJpegToI420_(stripped.data(), stripped.size(), y2.data(), pitch, u2.data(), chromaPitch, v2.data(),
                                 chromaPitch, width, height));
      EXPECT_EQ(y, y2) << name;
      EXPECT_EQ(u, u2) << name;
    }
  }
}

// ffmpeg writes 4:2:2 as luma 2 x 2 with chroma 1 x 2, which a decoder of
// 1 x 1 chroma refuses, naming the chroma sampling.
TEST_F(JpegInterop, FfmpegFourTwoTwoIsRefusedByItsChromaSampling) {
  const Bytes jpeg =
      Output("ffmpeg -v error -f lavfi -i testsrc2=size=64x48 -frames:v 1 -pix_fmt yuvj422p -f mjpeg -", 1 << 20);
  ASSERT_FALSE(jpeg.empty());
  QelJpegDecoder decoder;
  QelJpegDecoderConstruct(&decoder, jpeg.data(), jpeg.size());
  EXPECT_EQ(QEL_JPEGSTATUS_UnsupportedChromaSampling, QelJpegDecoderReadHeaders(&decoder));
}

class JpegFrames : public qel::video::test::FrameTest {
 protected:
  void SetUp() override {
    if (!HaveFfmpeg()) {
      if (std::getenv("CI") != nullptr) FAIL() << "ffmpeg is missing";
      GTEST_SKIP() << "ffmpeg is missing";
    }
    FrameTest::SetUp();
  }
};

TEST_F(JpegFrames, MjpgFramesConvertWithDecodingMargins) {
  const Bytes jpeg =
      Output("ffmpeg -v error -f lavfi -i testsrc2=size=100x76 -frames:v 1 -pix_fmt yuvj420p -f mjpeg -", 1 << 20);
  ASSERT_FALSE(jpeg.empty());
  QelVideoFrame* mjpg = Make("MJPG", 100, 76, jpeg);
  QelVideoFrame out;
  const QelMediaFormat i420 = qel::video::test::Format("I420");
  ASSERT_NE(nullptr, QelVideoFrameConvert(&out, &i420, mjpg, allocator_));
  QelVideoFrame* frame = Keep(out);
  EXPECT_EQ(100u, QelVideoFrameGetWidth(frame));
  // Whole 16 x 16 MCUs fit: 12 columns to the right, 4 rows below.
  EXPECT_TRUE(QelVideoFrameHasLayout_(frame, 100, 76, 0, 12, 0, 4));
  // The picture is not flat: the decoder wrote it.
  const QelUint8* first = QelVideoFrameGetPlaneData(frame, 0);
  EXPECT_NE(first[0], first[QelVideoFrameGetPlane(frame, 0)->pitch * 40 + 50]);
}

}  // namespace
