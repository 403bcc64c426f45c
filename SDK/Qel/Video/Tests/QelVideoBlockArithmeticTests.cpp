// Block arithmetic: clamping and wrapping at the edges of each range, the
// packed layouts of the PitchDst kernels, rounding of averages and both
// directions of the dynamic-range mapping.
#include "Video/QelVideoBlockArithmetic.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

template <class T>
std::vector<T> Filled(std::size_t n, int value) {
  return std::vector<T>(n, static_cast<T>(value));
}

TEST(VideoBlockArithmetic, AddClampsToBytes) {
  struct Case {
    int pred, residual, expected;
  } cases[] = {{250, 10, 255}, {3, -10, 0}, {100, 27, 127}, {0, 32767, 255}, {255, -32768, 0}};
  for (const Case& c : cases) {
    auto pred = Filled<QelUint8>(16, c.pred);
    auto residual = Filled<QelInt16>(16, c.residual);
    QelAdd4x4_C(pred.data(), 4, residual.data(), 4, pred.data(), 4);  // in place
    EXPECT_EQ(Filled<QelUint8>(16, c.expected), pred) << c.pred << " + " << c.residual;
  }
}

TEST(VideoBlockArithmetic, SixteenBitAddsWrapOrClip) {
  auto a = Filled<QelInt16>(64, 30000), b = Filled<QelInt16>(64, 10000), dst = Filled<QelInt16>(64, 0);
  QelAdd8x8Int16_C(a.data(), 8, b.data(), 8, dst.data(), 8);
  EXPECT_EQ(Filled<QelInt16>(64, -25536), dst);
  struct Case {
    int a, b, expected;
  } clips[] = {{200, 100, 255}, {-200, -100, -255}, {-100, 20, -80}, {30000, 30000, 255}};
  for (const Case& c : clips) {
    auto x = Filled<QelInt16>(64, c.a), y = Filled<QelInt16>(64, c.b);
    QelAdd8x8Int16Clip_C(x.data(), 8, y.data(), 8, dst.data(), 8);
    EXPECT_EQ(Filled<QelInt16>(64, c.expected), dst) << c.a << " + " << c.b;
  }
  const QelInt16 p[4] = {32767, 1, -5, 0}, q[4] = {1, 1, -5, 0};
  QelInt16 sum[4];
  QelAdd2x2Int16_(p, q, sum);
  EXPECT_EQ(-32768, sum[0]);
  EXPECT_EQ(-10, sum[2]);
  const QelInt r[4] = {2147483647, 1, 2, 3}, s[4] = {1, 1, 1, 1};
  QelInt total[4];
  QelAdd2x2Int32_(r, s, total);
  EXPECT_EQ(-2147483647 - 1, total[0]);
  EXPECT_EQ(4, total[3]);
}

TEST(VideoBlockArithmetic, SumOfSixteenWrapsAtSixteenBits) {
  auto block = Filled<QelInt16>(8 * 4, 4096);
  EXPECT_EQ(0, QelSum4x4Int16_(block.data(), 8));
  block = Filled<QelInt16>(8 * 4, -3);
  EXPECT_EQ(-48, QelSum4x4Int16_(block.data(), 8));
}

TEST(VideoBlockArithmetic, DiffPitchDst4PlacesQuadrantsAndSums) {
  auto src = Filled<QelUint8>(8 * 8, 10), pred = Filled<QelUint8>(64, 3);
  std::vector<QelInt16> dst(64), sums(4);
  QelDiff8x8PitchDst4_C(src.data(), 8, pred.data(), dst.data(), sums.data());
  EXPECT_EQ(Filled<QelInt16>(64, 7), dst);
  EXPECT_EQ(Filled<QelInt16>(4, 112), sums);
  src[5 * 8 + 6] = 20;
  QelDiff8x8PitchDst4_C(src.data(), 8, pred.data(), dst.data(), sums.data());
  EXPECT_EQ(17, dst[32 + 16 + 4 + 2]);
  EXPECT_EQ((std::vector<QelInt16>{112, 112, 112, 122}), sums);
  // A second 16-bit prediction is subtracted as well.
  auto pred2 = Filled<QelInt16>(64, 2);
  QelDiff8x8Uint8WithUint8Int16PitchDst4_C(src.data(), 8, pred.data(), pred2.data(), dst.data(), sums.data());
  EXPECT_EQ(15, dst[54]);
  EXPECT_EQ(5, dst[0]);
  EXPECT_EQ((std::vector<QelInt16>{80, 80, 80, 90}), sums);
}

TEST(VideoBlockArithmetic, DiffPitchDst8PlacesQuadrants) {
  auto src = Filled<QelUint8>(16 * 16, 0), pred = Filled<QelUint8>(256, 0);
  src[9 * 16 + 3] = 200;
  pred[9 * 16 + 3] = 50;
  std::vector<QelInt16> dst(256, 1);
  QelDiff16x16PitchDst8_C(src.data(), 16, pred.data(), dst.data());
  EXPECT_EQ(150, dst[128 + 8 + 3]);
  EXPECT_EQ(0, dst[9 * 16 + 3]);
  auto pred2 = Filled<QelInt16>(256, -1000);
  QelDiff16x16Uint8WithUint8Int16PitchDst8_C(src.data(), 16, pred.data(), pred2.data(), dst.data());
  EXPECT_EQ(1150, dst[139]);
}

TEST(VideoBlockArithmetic, DifferencesWrapInSixteenBits) {
  auto src = Filled<QelUint8>(16, 0), pred = Filled<QelUint8>(16, 255);
  auto pred2 = Filled<QelInt16>(16, 32767);
  std::vector<QelInt16> dst(16);
  QelDiff4x4Uint8WithUint8Int16_C(src.data(), 4, pred.data(), 4, pred2.data(), 4, dst.data(), 4);
  EXPECT_EQ(Filled<QelInt16>(16, static_cast<QelInt16>(-255 - 32767 + 65536)), dst);
  QelDiff4x4_C(src.data(), 4, pred.data(), 4, dst.data(), 4);
  EXPECT_EQ(Filled<QelInt16>(16, -255), dst);
}

TEST(VideoBlockArithmetic, AveragesRoundUp) {
  struct Case {
    int a, b, expected;
  } cases[] = {{1, 2, 2}, {0, 255, 128}, {255, 255, 255}, {4, 4, 4}};
  for (const Case& c : cases) {
    auto a = Filled<QelUint8>(16, c.a), b = Filled<QelUint8>(16, c.b), dst = Filled<QelUint8>(16, 0);
    QelAverage_C(a.data(), b.data(), 4, dst.data(), 4, 4, 4);
    EXPECT_EQ(Filled<QelUint8>(16, c.expected), dst);
  }
  auto a = Filled<QelUint8>(16, 1), b = Filled<QelUint8>(16, 2), src = Filled<QelUint8>(16, 0);
  EXPECT_EQ(32u, QelAverageThenSad_C(a.data(), 4, b.data(), 4, src.data(), 4, 4, 4));
}

TEST(VideoBlockArithmetic, DynamicRangeForward) {
  struct Case {
    int v, min, max, offset, scale, expected;
  } cases[] = {
      {0, 16, 235, 16, 110, 16},
      {255, 16, 235, 16, 110, 235},
      {128, 16, 235, 16, 110, 126},
      {255, 0, 255, 255, 255, 255},
      {100, 200, 50, 0, 128, 200},           // min above max: every byte is min
      {77, 0x110, 0x1FF, 0x100, 0x180, 77},  // only the low 8 bits count
  };
  for (const Case& c : cases) {
    auto src = Filled<QelUint8>(256, c.v), dst = Filled<QelUint8>(256, 0);
    QelAdjustDynamicRange16x16_C(src.data(), 16, dst.data(), 16, c.min, c.max, c.offset, c.scale);
    EXPECT_EQ(Filled<QelUint8>(256, c.expected), dst) << c.v << " scale " << c.scale;
  }
  std::vector<QelUint8> src(256), dst(256);
  for (int i = 0; i < 256; ++i) src[i] = static_cast<QelUint8>(i);
  QelAdjustDynamicRange16x16_C(src.data(), 16, dst.data(), 16, 16, 235, 16, 0);
  EXPECT_EQ(src, dst);
}

TEST(VideoBlockArithmetic, DynamicRangeReverse) {
  struct Case {
    int v, min, max, expected;
  } cases[] = {{235, 0, 255, 254},  {16, 0, 255, 0},   {10, 0, 255, 0},
               {235, 16, 235, 235}, {10, 16, 235, 16}, {100, 200, 50, 50}};  // min above max: every byte is max
  for (const Case& c : cases) {
    auto src = Filled<QelUint8>(6 * 3, c.v), dst = Filled<QelUint8>(6 * 3, 1);
    QelReverseAdjustDynamicRange_C(src.data(), 6, dst.data(), 6, 5, 3, c.min, c.max, 16, 110);
    for (int i = 0; i < 18; ++i) EXPECT_EQ(i % 6 < 5 ? c.expected : 1, dst[i]) << c.v << " at " << i;
  }
  std::vector<QelUint8> src(16), dst(16, 0);
  for (int i = 0; i < 16; ++i) src[i] = static_cast<QelUint8>(i * 9);
  QelReverseAdjustDynamicRange_C(src.data(), 4, dst.data(), 4, 4, 4, 16, 235, 16, 0);
  EXPECT_EQ(src, dst);
}

TEST(VideoBlockArithmetic, LevelShiftStoreClamps) {
  std::vector<QelInt16> src(64, 0);
  src[0] = -200;
  src[1] = 200;
  src[2] = -128;
  src[3] = 127;
  std::vector<QelUint8> dst(64);
  QelLevelShiftStore8x8Int16_(dst.data(), src.data());
  EXPECT_EQ(0, dst[0]);
  EXPECT_EQ(255, dst[1]);
  EXPECT_EQ(0, dst[2]);
  EXPECT_EQ(255, dst[3]);
  EXPECT_EQ(128, dst[63]);
}

}  // namespace
