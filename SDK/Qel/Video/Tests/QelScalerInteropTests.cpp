// The polyphase scaler beside ffmpeg's swscale on ffmpeg's test patterns, at
// ratios that take the scaler (2:1 and 1:1 have kernels of their own). Our
// filter is an 8-tap windowed sinc, so swscale runs its Lanczos filter over
// 4 lobes (-sws_flags lanczos, param0 4) with exact rounding; each plane is
// compared by PSNR and by its mean difference. The two do not sample the same
// points: our first output sits on the first input sample, swscale's outputs
// are centred on their inputs (a shift of a quarter input sample at 1:2), so
// the PSNR stays near 30 dB on sharp edges (40 dB at 4:3 down). The bounds
// sit just below what is measured; the mean difference shows a change of
// level. A missing ffmpeg skips locally and fails in CI.
#include "Video/QelVideoScaler.h"
#include "Video/Tests/QelVideoTestFrames.h"
#include "Video/Tests/QelVideoTestPeers.h"

#include "Support/QelRequirePeer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

namespace {

using qel::video::test::Bytes;
using qel::video::test::CommandOutput;
using qel::video::test::kFfmpeg;

struct ScaleCase {
  const char* source;
  int srcWidth, srcHeight, dstWidth, dstHeight;
};

// ffmpeg's I420 picture of `source` at the source size, scaled by swscale to
// width x height.
Bytes SwscaleI420(const ScaleCase& c, int width, int height) {
  return CommandOutput(std::string(kFfmpeg) + " -v error -f lavfi -i " + c.source +
                           "=size=" + std::to_string(c.srcWidth) + "x" + std::to_string(c.srcHeight) +
                           " -frames:v 1 -vf scale=" + std::to_string(width) + ":" + std::to_string(height) +
                           ":flags=lanczos+accurate_rnd+full_chroma_int:param0=4 -f rawvideo -pix_fmt yuv420p -",
                       static_cast<std::size_t>(width * height * 3 / 2));
}

class ScalerInterop : public qel::video::test::FrameTest {
 protected:
  void SetUp() override {
    QEL_REQUIRE_PEER(kFfmpeg);
    FrameTest::SetUp();
  }
};

TEST_F(ScalerInterop, ScalerIsCloseToSwscaleLanczos) {
  const ScaleCase cases[] = {
      {"testsrc2", 640, 360, 480, 270},    // 4:3 down
      {"testsrc2", 640, 480, 352, 288},    // 20:11 by 5:3 down
      {"mandelbrot", 320, 180, 640, 360},  // 1:2 up
      {"testsrc2", 176, 144, 320, 240},    // 11:20 by 3:5 up
  };
  for (const ScaleCase& c : cases) {
    const std::string name = std::string(c.source) + " " + std::to_string(c.srcWidth) + "x" +
                             std::to_string(c.srcHeight) + " to " + std::to_string(c.dstWidth) + "x" +
                             std::to_string(c.dstHeight);
    const Bytes src = SwscaleI420(c, c.srcWidth, c.srcHeight), theirs = SwscaleI420(c, c.dstWidth, c.dstHeight);
    ASSERT_EQ(static_cast<std::size_t>(c.srcWidth * c.srcHeight * 3 / 2), src.size()) << name;
    ASSERT_EQ(static_cast<std::size_t>(c.dstWidth * c.dstHeight * 3 / 2), theirs.size()) << name;
    Bytes ours(theirs.size());
    const int srcLuma = c.srcWidth * c.srcHeight, dstLuma = c.dstWidth * c.dstHeight;
    ASSERT_TRUE(QelI420Resize_(src.data(), c.srcWidth, src.data() + srcLuma, c.srcWidth / 2,
                               src.data() + srcLuma * 5 / 4, c.srcWidth / 2, c.srcWidth, c.srcHeight, ours.data(),
                               c.dstWidth, ours.data() + dstLuma, c.dstWidth / 2, ours.data() + dstLuma * 5 / 4,
                               c.dstWidth / 2, c.dstWidth, c.dstHeight, allocator_))
        << name;
    const std::size_t planes[4] = {0, static_cast<std::size_t>(dstLuma), static_cast<std::size_t>(dstLuma * 5 / 4),
                                   theirs.size()};
    for (int p = 0; p < 3; ++p) {
      double squares = 0, sum = 0;
      for (std::size_t i = planes[p]; i < planes[p + 1]; ++i) {
        const int difference = ours[i] - theirs[i];
        squares += difference * difference;
        sum += difference;
      }
      const double count = static_cast<double>(planes[p + 1] - planes[p]);
      const double psnr = squares == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * count / squares);
      std::printf("%-36s plane %d: %.1f dB, mean difference %+.2f\n", name.c_str(), p, psnr, sum / count);
      EXPECT_GE(psnr, p == 0 ? 30 : 25) << name << " plane " << p;
      EXPECT_LT(std::fabs(sum / count), 1) << name << " plane " << p;
    }
  }
}

}  // namespace
