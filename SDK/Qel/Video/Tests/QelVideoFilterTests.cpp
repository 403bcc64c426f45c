// Spatial and temporal filters: constant planes stay constant, borders are
// copied where stated, the weights of the 3x3 edges, sharpening in place, and
// the temporal filter's classification and thresholds.
#include "Video/QelVideoFilter.h"
#include "Video/Tests/QelVideoTestPictures.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using qel::video::test::Bytes;
using qel::video::test::Noise;

TEST(VideoFilter, ConstantPlanesStayConstant) {
  // 20 x 20 with two spare rows and columns on every side, all 90.
  const Bytes memory(24 * 24, 90);
  const QelUint8* plane = memory.data() + 2 * 24 + 2;
  Bytes out(20 * 20, 0), scratch(20 * 20);
  for (QelUint flags : {0u, 1u}) {
    QelLpf3x3_C(plane, 24, 20, 20, out.data(), 20, flags, flags);
    EXPECT_EQ(Bytes(400, 90), out) << "3x3 block";
    QelLpf3x3WholeFrame_C(plane, 24, 20, 20, out.data(), 20, flags, flags);
    EXPECT_EQ(Bytes(400, 90), out) << "3x3 plane";
    for (QelUint strength = 0; strength <= 10; ++strength) {
      QelLpf5x5VariableStrength_C(plane, 24, 20, 20, out.data(), 20, nullptr, flags, flags, flags, flags, strength);
      EXPECT_EQ(Bytes(400, 90), out) << "5x5 strength " << strength;
    }
  }
  QelSharpen_C(plane, 24, 20, 20, scratch.data(), 20, out.data(), 20, 2);
  EXPECT_EQ(Bytes(400, 90), out) << "sharpen";
}

TEST(VideoFilter, BlockLowPassEdgeWeights) {
  // 4 x 3, a single 64 at (1, 1).
  Bytes block(12, 0);
  block[5] = 64;
  Bytes out(12, 0);
  QelLpf3x3_C(block.data(), 4, 4, 3, out.data(), 4, 0, 0);
  // First row: (4 C + left + right + 2 below + 4) >> 3; corners (2 C + side + below + 2) >> 2.
  // Middle row: (8 C + 8 neighbours + 8) >> 4; first column (3 C + 5 neighbours + 4) >> 3.
  EXPECT_EQ((Bytes{0, 16, 0, 0, 8, 32, 4, 0, 0, 16, 0, 0}), out);
  Bytes single{5, 6, 7};
  Bytes copied(3, 0);
  QelLpf3x3_C(single.data(), 3, 3, 1, copied.data(), 3, 0, 0);
  EXPECT_EQ(single, copied);
}

TEST(VideoFilter, WholeFrameCopiesTheBorder) {
  const Bytes plane = Noise(9 * 7, 5);
  Bytes out(plane.size(), 0);
  QelLpf3x3WholeFrame_C(plane.data(), 9, 9, 7, out.data(), 9, 0, 0);
  for (QelUint y = 0; y < 7; ++y) {
    for (QelUint x = 0; x < 9; ++x) {
      if (y == 0 || y == 6 || x == 0 || x == 8) {
        EXPECT_EQ(plane[y * 9 + x], out[y * 9 + x]) << y << " " << x;
      }
    }
  }
}

TEST(VideoFilter, SharpenInPlaceChangesOnlyTheInside) {
  Bytes plane = Noise(10 * 6, 9);
  const Bytes before = plane;
  Bytes scratch(plane.size()), separate(plane.size(), 0);
  QelSharpen_C(before.data(), 10, 10, 6, scratch.data(), 10, separate.data(), 10, 3);
  QelSharpen_C(plane.data(), 10, 10, 6, scratch.data(), 10, plane.data(), 10, 3);
  EXPECT_EQ(separate, plane);  // in place gives what a separate destination gets
  bool insideChanged = false;
  for (QelUint y = 0; y < 6; ++y) {
    for (QelUint x = 0; x < 10; ++x) {
      const bool border = y == 0 || y == 5 || x == 0 || x == 9;
      if (border) {
        EXPECT_EQ(before[y * 10 + x], plane[y * 10 + x]) << y << " " << x;
      }
      insideChanged = insideChanged || (!border && before[y * 10 + x] != plane[y * 10 + x]);
    }
  }
  EXPECT_TRUE(insideChanged);
}

TEST(VideoFilter, SmoothingCopiesEdgesWithoutNeighbours) {
  const Bytes plane = Noise(8 * 8, 3);
  Bytes out(plane.size(), 0);
  QelLpf5x5VariableStrength_C(plane.data(), 8, 8, 8, out.data(), 8, nullptr, 0, 0, 0, 0, 10);
  for (QelUint y = 0; y < 8; ++y) {
    for (QelUint x = 0; x < 8; ++x) {
      if (y < 2 || y >= 6 || x < 2 || x >= 6) {
        EXPECT_EQ(plane[y * 8 + x], out[y * 8 + x]) << y << " " << x;
      }
    }
  }
  // Strength 0 keeps every sample.
  QelLpf5x5VariableStrength_C(plane.data(), 8, 8, 8, out.data(), 8, nullptr, 0, 0, 0, 0, 0);
  EXPECT_EQ(plane, out);
}

// One macroblock: current and previous I420 blocks, and the outputs.
struct Macroblock {
  Bytes curY = Bytes(256, 100), curU = Bytes(64, 120), curV = Bytes(64, 130);
  Bytes prevY = Bytes(256, 100), prevU = Bytes(64, 120), prevV = Bytes(64, 130);
  Bytes outY = Bytes(256, 0), outU = Bytes(64, 0), outV = Bytes(64, 0), scratch = Bytes(256, 0);
  QelUint dc = 99;

  QelUint Run(QelVideoTemporalFilterFunction filter, const QelVideoTemporalFilterView& config, QelUint slope = 0) {
    return filter(&config, curY.data(), curU.data(), curV.data(), 16, 8, prevY.data(), prevU.data(), prevV.data(), 16,
                  8, outY.data(), outU.data(), outV.data(), 16, 8, &dc, 0, 255, 0, slope, scratch.data());
  }
};

QelVideoTemporalFilterView Config() {
  QelVideoTemporalFilterView config{};
  config.lumaBlockThreshold = 256;
  config.chromaBlockThreshold = 64;
  config.lumaThresholdBackground = 4;
  config.lumaThresholdNonBackground = 1;
  config.chromaThresholdBackground = 3;
  config.chromaThresholdNonBackground = 1;
  config.backgroundDetectionThresholdBackground = 6;
  config.backgroundDetectionThresholdNonBackground = 2;
  config.maxNonBackgroundPixelsAllowedForBackgroundY = 10;
  config.maxNonBackgroundPixelsAllowedForBackgroundCb = 3;
  config.maxNonBackgroundPixelsAllowedForBackgroundCr = 3;
  config.sadAllowedForBackgroundY = 1000;
  return config;
}

TEST(VideoTemporalFilter, AnUnchangedMacroblockIsBackgroundAndKept) {
  Macroblock m;
  EXPECT_EQ(7u, m.Run(QelTFilterProcessYuv420Blk16x16_C, Config()));
  EXPECT_EQ(0u, m.dc);
  EXPECT_EQ(m.curY, m.outY);
  EXPECT_EQ(m.curU, m.outU);
  EXPECT_EQ(7u, m.Run(QelTFilterProcessYuv420Blk16x16BkgDetectionOnly_C, Config()));
  EXPECT_EQ(m.curV, m.outV);
}

TEST(VideoTemporalFilter, ThresholdsBlendStillSamplesOnly) {
  Macroblock m;
  m.curY[0] = 104;  // changed by exactly the background threshold: blended
  m.curY[1] = 105;  // one more: passes through
  m.curU[0] = 123;
  m.curU[1] = 124;
  const QelUint flags = m.Run(QelTFilterProcessYuv420Blk16x16_C, Config());
  EXPECT_EQ((9 * 100 + 7 * 104 + 8) >> 4, m.outY[0]);
  EXPECT_EQ(105, m.outY[1]);
  EXPECT_EQ((9 * 120 + 7 * 123 + 8) >> 4, m.outU[0]);
  EXPECT_EQ(124, m.outU[1]);
  EXPECT_EQ(9u, m.dc);
  EXPECT_EQ(7u, flags);
}

TEST(VideoTemporalFilter, ChangedBlocksUseTheirOwnThresholds) {
  Macroblock m;
  // Luma DC difference exactly the block threshold: still background thresholds.
  for (QelUint i = 0; i < 256; ++i) m.curY[i] = 101;
  m.curY[0] = 100;
  m.curY[1] = 103;  // changed by 3: blended under the background threshold 4
  QelVideoTemporalFilterView config = Config();
  config.lumaBlockThreshold = 257;  // the sum of differences is 255 + 3 - 1 = 257
  m.Run(QelTFilterProcessYuv420Blk16x16_C, config);
  EXPECT_EQ(257u, m.dc);
  EXPECT_EQ((9 * 100 + 7 * 103 + 8) >> 4, m.outY[1]);
  // One below: the block has changed, the non-background threshold 1 lets 3 through.
  config.lumaBlockThreshold = 256;
  m.Run(QelTFilterProcessYuv420Blk16x16_C, config);
  EXPECT_EQ(103, m.outY[1]);
  // Cb changes a lot: its count of changed samples is over its limit; Cr is still background.
  for (QelUint i = 0; i < 64; ++i) m.curU[i] = 140;
  EXPECT_EQ(QEL_VIDEO_BACKGROUND_CR, m.Run(QelTFilterProcessYuv420Blk16x16_C, config) & 6);
}

TEST(VideoTemporalFilter, RangeAdjustmentFeedsTheLuma) {
  Macroblock m;
  for (QelUint i = 0; i < 256; ++i) m.curY[i] = static_cast<QelUint8>(i);
  m.Run(QelTFilterProcessYuv420Blk16x16BkgDetectionOnly_C, Config(), 128);
  EXPECT_EQ(m.curY, m.scratch);  // slope 128, offset 0, the full range: unchanged, through scratch
  EXPECT_EQ(m.curY, m.outY);
  m.Run(QelTFilterProcessYuv420Blk16x16BkgDetectionOnly_C, Config(), 64);
  EXPECT_EQ(127, m.outY[255]);  // halved
}

TEST(VideoTemporalFilter, StrongFilterTouchesTheSelectedPlanes) {
  for (QelUint planes : {1u, 6u}) {
    Macroblock m;
    m.curY[3] = 103;
    m.curY[4] = 120;
    m.curU[3] = 122;
    m.curV[3] = 160;
    EXPECT_EQ(0u, QelTFilterProcessYuv420Blk16x16StrongFilter_C(
                      5, m.curY.data(), m.curU.data(), m.curV.data(), 16, 8, m.prevY.data(), m.prevU.data(),
                      m.prevV.data(), 16, 8, m.outY.data(), m.outU.data(), m.outV.data(), 16, 8, planes));
    if (planes == 1) {
      EXPECT_EQ(100, m.outY[3]);
      EXPECT_EQ(120, m.outY[4]);
      EXPECT_EQ(Bytes(64, 0), m.outU);
    } else {
      EXPECT_EQ(Bytes(256, 0), m.outY);
      EXPECT_EQ(120, m.outU[3]);
      EXPECT_EQ(160, m.outV[3]);
    }
  }
}

}  // namespace
