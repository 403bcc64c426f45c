// The JPEG decoder on pictures that real encoders make at test time, against
// the peers' own decodes: the inverse transforms differ, so pictures are
// compared by PSNR (at least 40 dB), chroma picked as our decoder picks it for
// "I420". ffmpeg: its test pattern at 4:2:0, sizes with and without edge MCUs;
// the same pictures with their DHT segments removed decode exactly as with
// them (ffmpeg writes the standard's example tables). cjpeg (libjpeg-turbo):
// 4:2:0, 4:2:2 and 4:4:4 with restart intervals, optimised tables and odd
// sizes, against djpeg; what the decoder does not take (1 x 2 luma, grey,
// progressive, arithmetic-coded and 4 x 1 luma files) is refused. Missing
// peers skip locally and fail in CI.
#include "Video/QelJpegDecoder.h"
#include "Video/QelVideoCommon.h"
#include "Video/QelVideoFrameConvert.h"
#include "Video/Tests/QelVideoTestFrames.h"
#include "Video/Tests/QelVideoTestPeers.h"

#include "Support/QelRequirePeer.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

using qel::video::test::Bytes;
using qel::video::test::CommandOutput;
using qel::video::test::kFfmpeg;
using qel::video::test::PnmSamples;
using qel::video::test::TempFile;
using qel::video::test::TestPatternPpm;

constexpr const char* kCjpeg = "/usr/bin/cjpeg";
constexpr const char* kDjpeg = "/usr/bin/djpeg";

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
    QEL_REQUIRE_PEER(kFfmpeg);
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
      const Bytes jpeg = CommandOutput("ffmpeg -v error -f lavfi -i testsrc2=size=" + std::to_string(width) + "x" +
                                           std::to_string(height) + " -frames:v 1 -pix_fmt " + s.pixelFormat +
                                           " -huffman default -q:v 2 -f mjpeg -",
                                       1 << 20);
      ASSERT_FALSE(jpeg.empty()) << name;
      const TempFile file(jpeg);
      ASSERT_TRUE(file.ok()) << name;
      const int cw = (width + s.chromaWidthDivisor - 1) / s.chromaWidthDivisor;
      const int ch = (height + s.chromaHeightDivisor - 1) / s.chromaHeightDivisor;
      const Bytes reference =
          CommandOutput("ffmpeg -v error -i " + file.path() + " -f rawvideo -pix_fmt " + s.pixelFormat + " -",
                        static_cast<std::size_t>(width * height + 2 * cw * ch));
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
  const Bytes jpeg = CommandOutput(
      "ffmpeg -v error -f lavfi -i testsrc2=size=64x48 -frames:v 1 -pix_fmt yuvj422p -f mjpeg -", 1 << 20);
  ASSERT_FALSE(jpeg.empty());
  QelJpegDecoder decoder;
  QelJpegDecoderConstruct(&decoder, jpeg.data(), jpeg.size());
  EXPECT_EQ(QEL_JPEGSTATUS_UnsupportedChromaSampling, QelJpegDecoderReadHeaders(&decoder));
}

// One pixel of full-range YCbCr in RGB, as JFIF defines it.
void JfifToRgb(int y, int cb, int cr, QelUint8* rgb) {
  const auto clip = [](double v) { return static_cast<QelUint8>(std::clamp(std::lround(v), 0L, 255L)); };
  rgb[0] = clip(y + 1.402 * (cr - 128));
  rgb[1] = clip(y - 0.344136 * (cb - 128) - 0.714136 * (cr - 128));
  rgb[2] = clip(y + 1.772 * (cb - 128));
}

struct CjpegCase {
  const char* options;
  int width, height;
};

// djpeg -nosmooth repeats each chroma sample over the pixels it covers, so at
// every even row and column its RGB comes from the very chroma sample our
// decoder picks for "I420" there; luma is compared whole (djpeg -grayscale
// writes the Y component as decoded).
TEST_F(JpegInterop, CjpegPicturesDecodeCloseToDjpeg) {
  QEL_REQUIRE_PEER(kCjpeg);
  QEL_REQUIRE_PEER(kDjpeg);
  const CjpegCase cases[] = {
      {"-sample 2x2", 320, 240},
      {"-sample 2x2 -restart 1B", 97, 61},
      {"-sample 2x2 -restart 1 -optimize", 33, 17},
      {"-sample 2x1", 320, 240},
      {"-sample 2x1 -restart 3B", 97, 61},
      {"-sample 2x1 -optimize", 9, 7},
      {"-sample 1x1", 320, 240},
      {"-sample 1x1 -restart 2B -optimize", 97, 61},
      {"-sample 1x1 -restart 1", 15, 33},
  };
  for (const CjpegCase& c : cases) {
    const std::string name = std::string(c.options) + " " + std::to_string(c.width) + "x" + std::to_string(c.height);
    const TempFile source(TestPatternPpm(c.width, c.height));
    ASSERT_TRUE(source.ok()) << name;
    const Bytes jpeg = CommandOutput(std::string(kCjpeg) + " -quality 90 " + c.options + " " + source.path(), 1 << 20);
    ASSERT_FALSE(jpeg.empty()) << name;
    const TempFile file(jpeg);
    ASSERT_TRUE(file.ok()) << name;
    const Bytes theirsY = PnmSamples(CommandOutput(std::string(kDjpeg) + " -grayscale " + file.path(), 1 << 22),
                                     c.width, c.height, 1),
                theirsRgb = PnmSamples(CommandOutput(std::string(kDjpeg) + " -nosmooth -ppm " + file.path(), 1 << 22),
                                       c.width, c.height, 3);
    ASSERT_FALSE(theirsY.empty()) << name;
    ASSERT_FALSE(theirsRgb.empty()) << name;
    const int pitch = (c.width + 15) / 16 * 16, chromaPitch = pitch / 2, rows = (c.height + 15) / 16 * 16;
    Bytes y(pitch * rows), u(chromaPitch * rows / 2), v(u.size());
    ASSERT_TRUE(QelJpegToI420_(jpeg.data(), jpeg.size(), y.data(), pitch, u.data(), chromaPitch, v.data(), chromaPitch,
                               c.width, c.height))
        << name;
    Bytes oursY, oursRgb, pickedRgb;
    for (int r = 0; r < c.height; ++r) oursY.insert(oursY.end(), &y[r * pitch], &y[r * pitch + c.width]);
    for (int r = 0; r < c.height; r += 2) {
      for (int x = 0; x < c.width; x += 2) {
        QelUint8 rgb[3];
        const int chroma = r / 2 * chromaPitch + x / 2;
        JfifToRgb(y[r * pitch + x], u[chroma], v[chroma], rgb);
        oursRgb.insert(oursRgb.end(), rgb, rgb + 3);
        const QelUint8* theirs = &theirsRgb[3 * (r * c.width + x)];
        pickedRgb.insert(pickedRgb.end(), theirs, theirs + 3);
      }
    }
    const double lumaPsnr = Psnr(oursY, theirsY), rgbPsnr = Psnr(oursRgb, pickedRgb);
    std::printf("%-42s luma %.1f dB, RGB at chroma samples %.1f dB\n", name.c_str(), lumaPsnr, rgbPsnr);
    EXPECT_GE(lumaPsnr, 40) << name;
    EXPECT_GE(rgbPsnr, 40) << name;
  }
}

struct RefusedCase {
  const char* options;
  QelInt headerStatus;  // after the headers; Ok where only the I420 decode refuses
};

TEST_F(JpegInterop, CjpegFilesTheDecoderDoesNotTakeAreRefused) {
  QEL_REQUIRE_PEER(kCjpeg);
  const TempFile source(TestPatternPpm(64, 48));
  ASSERT_TRUE(source.ok());
  const RefusedCase cases[] = {
      {"-sample 1x2", QEL_JPEGSTATUS_Ok},  // 1 x 2 luma: no I420 form of it is described
      {"-sample 4x1", QEL_JPEGSTATUS_UnsupportedLumaSampling},
      {"-sample 2x2,2x1,1x1", QEL_JPEGSTATUS_UnsupportedChromaSampling},
      {"-grayscale", QEL_JPEGSTATUS_UnsupportedComponents},
      {"-progressive", QEL_JPEGSTATUS_UnsupportedFrameType},
      {"-arithmetic", QEL_JPEGSTATUS_UnsupportedFrameType},
  };
  for (const RefusedCase& c : cases) {
    const Bytes jpeg = CommandOutput(std::string(kCjpeg) + " " + c.options + " " + source.path(), 1 << 20);
    ASSERT_FALSE(jpeg.empty()) << c.options;
    QelJpegDecoder decoder;
    QelJpegDecoderConstruct(&decoder, jpeg.data(), jpeg.size());
    EXPECT_EQ(c.headerStatus, QelJpegDecoderReadHeaders(&decoder)) << c.options;
    Bytes y(64 * 48), u(32 * 24), v(32 * 24);
    EXPECT_FALSE(QelJpegToI420_(jpeg.data(), jpeg.size(), y.data(), 64, u.data(), 32, v.data(), 32, 64, 48))
        << c.options;
  }
}

class JpegFrames : public qel::video::test::FrameTest {
 protected:
  void SetUp() override {
    QEL_REQUIRE_PEER(kFfmpeg);
    FrameTest::SetUp();
  }
};

TEST_F(JpegFrames, MjpgFramesConvertWithDecodingMargins) {
  const Bytes jpeg = CommandOutput(
      "ffmpeg -v error -f lavfi -i testsrc2=size=100x76 -frames:v 1 -pix_fmt yuvj420p -f mjpeg -", 1 << 20);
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
