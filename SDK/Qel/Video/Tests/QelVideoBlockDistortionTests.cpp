// Distortion sums: extreme blocks at every size, the batched and residual
// forms, the 16-bit halves of the dual SAD, clamped 16-bit SSD and Hadamard
// SADs of single and uniform differences.
#include "Video/QelVideoBlockDistortion.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct VideoBlockDistortionSized {
  const char* name;
  QelUint area;
  QelVideoDistanceFunction sad;
  QelVideoDistanceFunction ssd;
};

#define QEL_TEST_SIZE_(W, H) {#W "x" #H, W * H, QelSad##W##x##H##_C, QelSsd##W##x##H##_C},
const VideoBlockDistortionSized kVideoBlockDistortionSizes[] = {QEL_VIDEO_BLOCK_SIZES(QEL_TEST_SIZE_)};
#undef QEL_TEST_SIZE_

TEST(VideoBlockDistortion, ExtremeBlocksAtEverySize) {
  const std::vector<QelUint8> white(64 * 64, 255), black(64 * 64, 0);
  for (const VideoBlockDistortionSized& size : kVideoBlockDistortionSizes) {
    SCOPED_TRACE(size.name);
    EXPECT_EQ(size.area * 255, size.sad(white.data(), 64, black.data(), 64));
    EXPECT_EQ(size.area * 255, size.sad(black.data(), 64, white.data(), 64));
    EXPECT_EQ(size.area * 255 * 255, size.ssd(white.data(), 64, black.data(), 64));
    EXPECT_EQ(0u, size.sad(white.data(), 64, white.data(), 64));
  }
  EXPECT_EQ(4080u, QelSad4x4_C(white.data(), 64, black.data(), 64));
  EXPECT_EQ(1044480u, QelSad64x64_C(white.data(), 64, black.data(), 64));
  EXPECT_EQ(7u * 3u * 255u, QelSadWxH_(white.data(), 64, black.data(), 64, 7, 3));
  EXPECT_EQ(7u * 3u * 255u * 255u, QelSsdWxH_(white.data(), 64, black.data(), 64, 7, 3));
}

TEST(VideoBlockDistortion, SixteenByOneIgnoresItsStrides) {
  std::vector<QelUint8> a(32), b(32, 0);
  for (int i = 0; i < 32; ++i) a[i] = static_cast<QelUint8>(i);
  const QelUint expected = 120;  // 0 + 1 + ... + 15
  EXPECT_EQ(expected, QelSad16x1_(a.data(), 0, b.data(), 0));
  EXPECT_EQ(expected, QelSad16x1_(a.data(), 1000, b.data(), -7));
}

TEST(VideoBlockDistortion, BatchedSadsWriteOneSumPerCandidate) {
  alignas(16) QelUint8 src[16];
  alignas(16) QelUint8 candidates[16 * 17];
  for (int k = 0; k < 16; ++k) src[k] = 100;
  for (int i = 0; i < 17; ++i)
    for (int k = 0; k < 16; ++k) candidates[16 * i + k] = static_cast<QelUint8>(100 + i);
  QelUint out[17];
  std::fill(std::begin(out), std::end(out), 0xDEAD);
  EXPECT_EQ(0u, QelSad4x4Fast_C(src, candidates, out));
  for (QelUint i = 0; i < 9; ++i) EXPECT_EQ(16 * i, out[i]);
  EXPECT_EQ(0xDEADu, out[9]);
  EXPECT_EQ(0u, QelSad16x1_x16_C(src, candidates, out));
  for (QelUint i = 0; i < 16; ++i) EXPECT_EQ(16 * i, out[i]);
  EXPECT_EQ(0xDEADu, out[16]);
}

TEST(VideoBlockDistortion, SadWithResidualDoesNotClamp) {
  const std::vector<QelUint8> src(256, 255), pred(256, 250);
  const std::vector<QelInt16> residual(256, 10);
  EXPECT_EQ(1280u, QelSad16x16Uint8WithUint8Int16_C(src.data(), 16, pred.data(), 16, residual.data(), 16));
  EXPECT_EQ(5u * 12u, QelSadWxHUint8WithUint8Int16_(src.data(), 16, pred.data(), 16, residual.data(), 16, 4, 3));
}

TEST(VideoBlockDistortion, DualSadKeepsTwoSixteenBitSums) {
  const std::vector<QelUint8> src(256, 0), pred(256, 255);
  const std::vector<QelInt16> zero(256, 0), large(256, 1000);
  EXPECT_EQ((65280u << 16) | 65280u,
            QelDualSad16x16Uint8WithUint8AndUint8Int16_(src.data(), 16, pred.data(), 16, zero.data(), 16));
  // 256 x 1255 = 321280 wraps to 321280 - 4 x 65536 = 59136 in the high half.
  EXPECT_EQ((59136u << 16) | 65280u,
            QelDualSad16x16Uint8WithUint8AndUint8Int16_(src.data(), 16, pred.data(), 16, large.data(), 16));
}

TEST(VideoBlockDistortion, SixteenBitSsdClampsEachDifference) {
  struct Case {
    int a, b;
    QelUint perElement;
  } cases[] = {{10000, 0, 4095u * 4095u}, {-10000, 0, 4096u * 4096u}, {-3, 4, 49u}, {4095, 0, 4095u * 4095u}};
  for (const Case& c : cases) {
    const std::vector<QelInt16> a(12, static_cast<QelInt16>(c.a)), b(12, static_cast<QelInt16>(c.b));
    EXPECT_EQ(12 * c.perElement, QelSsdWxHInt16_C(a.data(), 4, b.data(), 4, 4, 3)) << c.a;
  }
}

TEST(VideoBlockDistortion, HadamardSads) {
  std::vector<QelUint8> a(64, 50), b(64, 50);
  EXPECT_EQ(0u, QelHad4x4_C(a.data(), 8, b.data(), 8));
  EXPECT_EQ(0u, QelHad8x8_C(a.data(), 8, b.data(), 8));
  a[3 * 8 + 2] = 51;  // a single difference of 1 spreads over every coefficient
  EXPECT_EQ(8u, QelHad4x4_C(a.data(), 8, b.data(), 8));
  EXPECT_EQ(16u, QelHad8x8_C(a.data(), 8, b.data(), 8));
  std::vector<QelUint8> c(64, 51);
  EXPECT_EQ(8u, QelHad4x4_C(c.data(), 8, b.data(), 8));   // all energy in one coefficient: 16
  EXPECT_EQ(16u, QelHad8x8_C(c.data(), 8, b.data(), 8));  // 64
  // A difference pattern that is itself a Hadamard basis row: 16 in one coefficient of 4x4.
  std::vector<QelUint8> d(16);
  for (int i = 0; i < 16; ++i) d[i] = static_cast<QelUint8>(50 + ((i % 4) % 2 == 0 ? 1 : -1));
  EXPECT_EQ(8u, QelHad4x4_C(d.data(), 4, b.data(), 8));
}

}  // namespace
