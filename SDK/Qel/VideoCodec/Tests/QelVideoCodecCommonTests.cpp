// Nominal bit rates, the height table, scene-change detection, the sample
// aspect ratios and the smoothing strength, as worked cases.
#include "VideoCodec/QelVideoCodecCommon.h"

#include <gtest/gtest.h>

namespace {

TEST(VideoCodecCommon, NominalBitrate) {
  struct Case {
    QelUint type;
    QelVideoCodecBitrateKind kind;
    QelUint width, height;
    QelUint64 interval;
    QelInt level;
    QelUint percent;
    QelUint kbps;
  } cases[] = {
      {0, QEL_VIDEOCODECBITRATEKIND_Minimum, 640, 480, 33333333, 2, 0, 320},
      {0, QEL_VIDEOCODECBITRATEKIND_Maximum, 1920, 1080, 16666666, 2, 0, 6000},  // 2 x 4000000 - 30 x 66666
      {0, QEL_VIDEOCODECBITRATEKIND_Minimum, 160, 120, 33333333, 1, 0, 50},      // 43500 raised to the floor
      {0, QEL_VIDEOCODECBITRATEKIND_Minimum, 640, 480, 33333333, 3, 0, 368},     // + 15 %
      {0, QEL_VIDEOCODECBITRATEKIND_Maximum, 640, 480, 33333333, 2, 50, 475},    // half of 950000
      {0, QEL_VIDEOCODECBITRATEKIND_Minimum, 640, 480, 66666666, 2, 0, 224},     // 15 fps: 320000 - 96000
      // Between 9000 and 11880: 200000 - (100000 / 2880 = 34) x (11880 - 9900).
      {0, QEL_VIDEOCODECBITRATEKIND_Minimum, 352, 240, 33333333, 2, 0, 132},
      // Above the last point: 1900000 + (432000 - 243000) x (1900000 / 243000 = 7).
      {0, QEL_VIDEOCODECBITRATEKIND_Minimum, 2560, 1440, 33333333, 2, 0, 3223},
      {3, QEL_VIDEOCODECBITRATEKIND_Maximum, 1280, 720, 33333333, 2, 0, 1500},
      {0, QEL_VIDEOCODECBITRATEKIND_Minimum, 640, 480, 0, 2, 0, 320},  // no interval: 30 fps
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.kbps, QelVideoCodecNominalBitrate(c.type, c.kind, c.width, c.height, c.interval, c.level, c.percent))
        << c.width << "x" << c.height << " interval " << c.interval << " level " << c.level;
}

TEST(VideoCodecCommon, BitrateTableByHeightAndFrameRate) {
  QelUint a = 0, b = 0, c = 0, d = 0;
  EXPECT_EQ(1199970u, QelVideoCodecBitrateTable(0, 720, 30, &a, &b, &c, &d));
  // 30 x (v x 33333333 / 10^9), truncated.
  EXPECT_EQ(819990u, a);
  EXPECT_EQ(1679970u, b);
  EXPECT_EQ(a, c);
  EXPECT_EQ(1199970u, d);
  // 60 fps: 2 v - 30 x (v / 60).
  EXPECT_EQ(2 * 120000u - 30 * 1999u, QelVideoCodecBitrateTable(0, 100, 60, &a, nullptr, nullptr, nullptr));
  EXPECT_EQ(2 * 50000u - 30 * 833u, a);
  // 15 fps at 1080: 30 x (v x 66666666 / 10^9).
  EXPECT_EQ(30 * 133333u, QelVideoCodecBitrateTable(0, 1080, 15, nullptr, nullptr, nullptr, nullptr));
}

TEST(VideoCodecCommon, SceneChange) {
  struct Case {
    QelUint background, blocks, sadSum, sadBlocks;
    QelBool relaxed;
    QelUint result;
  } cases[] = {
      {0, 100, 900000, 100, false, 2}, {0, 100, 300000, 100, false, 1},  {70, 100, 0, 100, true, 1},
      {70, 100, 0, 100, false, 0},     {15, 100, 900000, 100, false, 1}, {20, 100, 900000, 100, false, 0},
      {0, 100, 204800, 100, false, 0}, {80, 100, 0, 100, true, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.result, QelVideoCodecSceneChangeDetection(c.background, c.blocks, c.sadSum, c.sadBlocks, c.relaxed))
        << c.background << " " << c.sadSum << " " << c.relaxed;
}

TEST(VideoCodecCommon, SampleAspectRatios) {
  struct Case {
    QelUint idc, width, height;
  } cases[] = {{0, 1, 1}, {1, 1, 1}, {2, 12, 11}, {5, 40, 33}, {13, 160, 99}, {14, 4, 3}, {16, 2, 1}, {17, 1, 1}};
  for (const Case& c : cases) {
    QelUint w = 7, h = 7;
    QelVideoGetSampleAspectRatio(c.idc, &w, &h);
    EXPECT_EQ(c.width, w) << c.idc;
    EXPECT_EQ(c.height, h) << c.idc;
  }
  QelUint w = 7, h = 9;
  QelVideoGetSampleAspectRatio(255, &w, &h);
  EXPECT_EQ(7u, w);
  EXPECT_EQ(9u, h);
}

TEST(VideoCodecCommon, SmoothingStrength) {
  struct Case {
    QelInt value;
    QelUint mode, activity, strength;
  } cases[] = {
      {0, 3, 0, 4},   {0, 2, 0, 2},
      {0, 1, 0, 2},   {0, 0, 0, 0},
      {60, 3, 0, 7},  {60, 3, 8, 7},
      {60, 2, 8, 4},  {60, 1, 8, 3},
      {60, 1, 0, 3},  {0, 1, 8, 1},
      {0, 3, 8, 4},   {60, 0, 0, 0},
      {-5, 2, 9, 2},  {0x10000 + 60, 3, 0, 7},
      {60, 5, 0, 11}, {600, 3, 9, 52},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.strength, QelVideoCodecSmoothingStrength(c.value, c.mode, c.activity))
        << c.value << " mode " << c.mode << " activity " << c.activity;
}

}  // namespace
