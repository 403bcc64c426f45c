// The polyphase scaler: phase counts and sums of its filters, the refused
// ratios, the windowed-sinc table's known entries, and I420 scaling that
// keeps a constant picture constant by each of its three routes.
#include "Support/QelTestAllocators.h"
#include "Video/QelVideoCommon.h"
#include "Video/QelVideoResize.h"
#include "Video/QelVideoScaler.h"
#include "Video/Tests/QelVideoTestPictures.h"

#include <gtest/gtest.h>

namespace {

using qel::test::CountingAllocator;
using qel::video::test::Bytes;

class VideoScaler : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(QelVideoCommonInitialize()); }  // the resample kernels' slots
  void TearDown() override {
    QelVideoCommonUninitialize();
    allocator_.ExpectNoLeaks();
  }
  CountingAllocator allocator_;
};

TEST_F(VideoScaler, PhaseCountsAndSums) {
  struct Case {
    QelUint srcWidth, srcHeight, dstWidth, dstHeight, horizontalPhases, verticalPhases;
  } cases[] = {
      {640, 480, 320, 180, 1, 3}, {640, 480, 640, 360, 0, 3}, {176, 144, 352, 288, 2, 2}, {1280, 720, 960, 540, 3, 3}};
  for (const Case& c : cases) {
    QelVideoScaler scaler;
    ASSERT_NE(nullptr, QelVideoScalerConstruct(&scaler, c.srcWidth, c.srcHeight, c.dstWidth, c.dstHeight, allocator_));
    EXPECT_EQ(c.horizontalPhases, scaler.horizontal.phaseCount) << c.dstWidth;
    EXPECT_EQ(c.verticalPhases, scaler.vertical.phaseCount) << c.dstHeight;
    EXPECT_EQ(4u, scaler.halfTaps);
    for (const QelVideoScalerFilter* filter : {&scaler.horizontal, &scaler.vertical}) {
      for (QelUint p = 0; p < filter->phaseCount; ++p) {
        int sum = 0;
        for (int t = 0; t < 8; ++t) sum += filter->coefficients[8 * p + t];
        EXPECT_EQ(64, sum) << p;
      }
    }
    EXPECT_EQ(c.horizontalPhases == 0 || c.verticalPhases == 0, scaler.intermediate == nullptr);
    QelVideoScalerDestruct(&scaler);
  }
}

TEST_F(VideoScaler, RefusedRatios) {
  QelVideoScaler scaler;
  EXPECT_EQ(nullptr, QelVideoScalerConstruct(&scaler, 4096, 16, 4094, 16, allocator_));  // 2047 phases
  EXPECT_EQ(nullptr, QelVideoScalerConstruct(&scaler, 0, 16, 8, 16, allocator_));
  EXPECT_EQ(0u, allocator_.liveBlocks());
}

TEST_F(VideoScaler, SincTable) {
  const QelInt16* values = QelVideoScalerGetSincTable();
  const QelInt16* differences = QelVideoScalerGetSincDifferences();
  EXPECT_EQ(27197, values[0]);
  EXPECT_EQ(values[1] - values[0], differences[0]);
  EXPECT_EQ(0, differences[16382]);
  EXPECT_EQ(0, differences[16383]);
  // sin(2.607522 x) / (pi x) at x = 1/2, and its first zero near x = 1.2048.
  EXPECT_NEAR(20100, values[512], 200);
  EXPECT_GE(values[1233], 0);
  EXPECT_LE(values[1235], 0);
  EXPECT_EQ(values, QelVideoScalerGetSincTable());
}

TEST_F(VideoScaler, I420ScalingKeepsAConstantPicture) {
  struct Case {
    QelUint srcWidth, srcHeight, dstWidth, dstHeight;
  } cases[] = {{64, 48, 32, 24}, {64, 48, 64, 48}, {64, 48, 40, 30}, {40, 30, 64, 48}, {64, 48, 64, 30}};
  for (const Case& c : cases) {
    const Bytes y(c.srcWidth * c.srcHeight, 81), uv(c.srcWidth * c.srcHeight / 4, 140);
    Bytes outY(c.dstWidth * c.dstHeight), outU(c.dstWidth * c.dstHeight / 4), outV(outU.size());
    ASSERT_TRUE(QelI420Resize_(y.data(), c.srcWidth, uv.data(), c.srcWidth / 2, uv.data(), c.srcWidth / 2, c.srcWidth,
                               c.srcHeight, outY.data(), c.dstWidth, outU.data(), c.dstWidth / 2, outV.data(),
                               c.dstWidth / 2, c.dstWidth, c.dstHeight, allocator_))
        << c.dstWidth << "x" << c.dstHeight;
    EXPECT_EQ(Bytes(outY.size(), 81), outY) << c.dstWidth << "x" << c.dstHeight;
    EXPECT_EQ(Bytes(outU.size(), 140), outU);
    EXPECT_EQ(Bytes(outV.size(), 140), outV);
  }
}

TEST_F(VideoScaler, ExactHalfUsesTheLowPassKernel) {
  const Bytes y = qel::video::test::Noise(32 * 16, 4), uv = qel::video::test::Noise(16 * 8, 5);
  Bytes outY(16 * 8), outU(8 * 4), outV(8 * 4), expected(16 * 8);
  ASSERT_TRUE(QelI420Resize_(y.data(), 32, uv.data(), 16, uv.data(), 16, 32, 16, outY.data(), 16, outU.data(), 8,
                             outV.data(), 8, 16, 8, allocator_));
  QelLpfResizeBlk4To1_C(y.data(), 32, expected.data(), 16, 16, 8, 0, 0);
  EXPECT_EQ(expected, outY);
}

TEST_F(VideoScaler, OddOrZeroSizesAreRefused) {
  const Bytes plane(64 * 48, 0);
  Bytes out(64 * 48);
  for (QelUint width : {0u, 31u}) {
    EXPECT_FALSE(QelI420Resize_(plane.data(), 64, plane.data(), 32, plane.data(), 32, 64, 48, out.data(), 64,
                                out.data(), 32, out.data(), 32, width, 24, allocator_));
  }
}

}  // namespace
