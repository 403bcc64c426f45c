// Intra prediction as worked cases of H.264 8.3: every directional 4x4 mode
// at chosen positions of one neighbourhood, the DC rules with missing
// sides, the upper-right substitution, 8x8 reference filtering, chroma DC
// per quarter, the plane kernels, and that a mode reads only its samples.
#include "H264Common/QelH264CodecCommon.h"
#include "H264Common/QelH264IntraPlane.h"
#include "H264Common/QelH264IntraPrediction.h"
#include "H264Common/QelH264Macroblock.h"
#include "VideoCodec/QelCodecResult.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace {

// A plane with the block at (8, 8) and room around it.
struct IntraPlane {
  static constexpr QelInt kStride = 48;
  std::vector<QelUint8> bytes = std::vector<QelUint8>(kStride * 40, 0);
  QelUint8* block = bytes.data() + 8 * kStride + 8;
  void Top(std::initializer_list<QelInt> values, QelInt corner) {
    QelInt x = 0;
    for (QelInt v : values) block[-kStride + x++] = static_cast<QelUint8>(v);
    block[-kStride - 1] = static_cast<QelUint8>(corner);
  }
  void Left(std::initializer_list<QelInt> values) {
    QelInt y = 0;
    for (QelInt v : values) block[y++ * kStride - 1] = static_cast<QelUint8>(v);
  }
};

class H264IntraPrediction : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(QelH264CodecCommonInitialize()); }
  static void TearDownTestSuite() { QelH264CodecCommonUninitialize(); }
};

TEST_F(H264IntraPrediction, Directional4x4Modes) {
  IntraPlane plane;
  plane.Top({10, 20, 30, 40, 50, 60, 70, 80}, 5);
  plane.Left({15, 25, 35, 45});
  struct Case {
    QelUint mode;
    QelInt x, y, expected;
  } cases[] = {
      {0, 2, 3, 30}, {1, 2, 3, 45},                                // vertical, horizontal
      {3, 0, 0, 20}, {3, 1, 2, 50}, {3, 3, 3, 78},                 // diagonal down-left
      {4, 0, 0, 9},  {4, 1, 0, 11}, {4, 0, 2, 25},                 // diagonal down-right
      {5, 0, 0, 8},  {5, 0, 1, 9},  {5, 0, 3, 25}, {5, 1, 1, 11},  // vertical-right
      {6, 0, 0, 10}, {6, 2, 0, 11}, {6, 0, 3, 40},                 // horizontal-down
      {7, 0, 0, 15}, {7, 3, 3, 60},                                // vertical-left
      {8, 0, 0, 20}, {8, 1, 0, 25}, {8, 3, 1, 43}, {8, 3, 3, 45},  // horizontal-up
  };
  for (const Case& c : cases) {
    std::array<QelUint8, 16> out{};
    const QelUint word =
        c.mode | QEL_H264_INTRA_LeftAvailable | QEL_H264_INTRA_UpperAvailable | QEL_H264_INTRA_UpperRightAvailable;
    ASSERT_EQ(0, QelH264IntraPredict4x4(plane.block, IntraPlane::kStride, out.data(), word)) << c.mode;
    EXPECT_EQ(c.expected, out[c.y * 4 + c.x]) << "mode " << c.mode << " at " << c.x << "," << c.y;
  }
  std::array<QelUint8, 16> out{};
  EXPECT_EQ(static_cast<QelInt>(QEL_H264_RESULT_UnsupportedPredictionType),
            QelH264IntraPredict4x4(plane.block, IntraPlane::kStride, out.data(), 9));
}

TEST_F(H264IntraPrediction, UpperRightSubstitution) {
  IntraPlane with, without;
  with.Top({10, 20, 30, 40, 40, 40, 40, 40}, 5);
  without.Top({10, 20, 30, 40, 99, 98, 97, 96}, 5);
  for (QelUint mode : {3u, 7u}) {
    std::array<QelUint8, 16> a{}, b{};
    QelH264IntraPredict4x4(with.block, IntraPlane::kStride, a.data(), mode | QEL_H264_INTRA_UpperRightAvailable);
    QelH264IntraPredict4x4(without.block, IntraPlane::kStride, b.data(), mode);
    EXPECT_EQ(a, b) << mode;
  }
}

TEST_F(H264IntraPrediction, DcWithMissingSides) {
  IntraPlane plane;
  plane.Top({8, 8, 8, 8, 0, 0, 0, 0, 40, 40, 40, 40, 40, 40, 40, 40}, 0);
  plane.Left({16, 16, 16, 16, 16, 16, 16, 16, 24, 24, 24, 24, 24, 24, 24, 24});
  std::array<QelUint8, 16> b4{};
  QelH264IntraPredict4x4(plane.block, IntraPlane::kStride, b4.data(), 2);
  EXPECT_EQ(128, b4[5]);
  QelH264IntraPredict4x4(plane.block, IntraPlane::kStride, b4.data(), 2 | QEL_H264_INTRA_UpperAvailable);
  EXPECT_EQ(8, b4[0]);
  QelH264IntraPredict4x4(plane.block, IntraPlane::kStride, b4.data(),
                         2 | QEL_H264_INTRA_UpperAvailable | QEL_H264_INTRA_LeftAvailable);
  EXPECT_EQ(12, b4[15]);
  std::array<QelUint8, 256> a{}, b{};
  const QelUint both = 2 | QEL_H264_INTRA_UpperAvailable | QEL_H264_INTRA_LeftAvailable;
  QelH264IntraPredict16x16(plane.block, IntraPlane::kStride, a.data(), both);
  QelH264IntraPredict16x16(plane.block, IntraPlane::kStride, b.data(), both | QEL_H264_INTRA_UpperRightAvailable);
  EXPECT_EQ(a, b);
  EXPECT_EQ((32 + 320 + 128 + 192 + 16) >> 5, a[100]);
  QelH264IntraPredict16x16(plane.block, IntraPlane::kStride, a.data(), 2 | QEL_H264_INTRA_LeftAvailable);
  EXPECT_EQ((128 + 192 + 8) >> 4, a[0]);
  EXPECT_EQ(static_cast<QelInt>(QEL_H264_RESULT_UnsupportedPredictionType),
            QelH264IntraPredict16x16(plane.block, IntraPlane::kStride, a.data(), 4));
}

TEST_F(H264IntraPrediction, ChromaDcPerQuarter) {
  IntraPlane plane;
  plane.Top({4, 4, 4, 4, 40, 40, 40, 40}, 0);
  plane.Left({8, 8, 8, 8, 80, 80, 80, 80});
  struct Case {
    QelUint availability;
    QelInt quarters[4];  // upper-left, upper-right, lower-left, lower-right
  } cases[] = {
      {QEL_H264_INTRA_LeftAvailable, {8, 8, 80, 80}},
      {QEL_H264_INTRA_UpperAvailable, {4, 40, 4, 40}},
      {QEL_H264_INTRA_LeftAvailable | QEL_H264_INTRA_UpperAvailable, {6, 40, 80, 60}},
      {0, {128, 128, 128, 128}},
  };
  for (const Case& c : cases) {
    std::array<QelUint8, 64> out{};
    ASSERT_EQ(0, QelH264IntraPredictChroma(plane.block, IntraPlane::kStride, out.data(), c.availability));
    for (QelInt q = 0; q < 4; ++q)
      for (QelInt i = 0; i < 16; ++i)
        EXPECT_EQ(c.quarters[q], out[(4 * (q / 2) + i / 4) * 8 + 4 * (q % 2) + i % 4]) << c.availability << " " << q;
  }
}

TEST_F(H264IntraPrediction, EightByEightReferenceFiltering) {
  IntraPlane plane;
  plane.Top({0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150}, 5);
  plane.Left({100, 110, 120, 130, 140, 150, 160, 170});
  const QelUint all = QEL_H264NEIGHBOUR_A | QEL_H264NEIGHBOUR_B | QEL_H264NEIGHBOUR_C | QEL_H264NEIGHBOUR_D;
  struct Case {
    QelUint flags, mode;
    QelInt x, y, expected;
  } cases[] = {
      {all, 0, 0, 5, 4},                          // (5 + 0 + 10 + 2) >> 2
      {all, 0, 1, 0, 10},                         // (0 + 20 + 20 + 2) >> 2
      {all, 0, 7, 0, 70},                         // (60 + 140 + 80 + 2) >> 2
      {all & ~QEL_H264NEIGHBOUR_C, 0, 7, 0, 68},  // upper-right replaced by 70
      {all & ~QEL_H264NEIGHBOUR_D, 0, 0, 0, 3},   // (3 x 0 + 10 + 2) >> 2
      {all, 1, 0, 7, 168},                        // (160 + 3 x 170 + 2) >> 2
      {all, 1, 3, 0, 79},                         // (5 + 2 x 100 + 110 + 2) >> 2
      {QEL_H264NEIGHBOUR_B, 2, 3, 3, 35},         // upper only: (sum of filtered 0..7 + 4) >> 3
      {0, 2, 6, 6, 128},
  };
  for (const Case& c : cases) {
    std::array<QelUint8, 8 * 10> out{};
    ASSERT_EQ(0, QelH264IntraPredict8x8(plane.block, IntraPlane::kStride, out.data(), 10, c.flags, c.mode));
    EXPECT_EQ(c.expected, out[c.y * 10 + c.x]) << "flags " << c.flags << " mode " << c.mode;
  }
}

TEST_F(H264IntraPrediction, ModesReadOnlyTheirSamples) {
  // Four rows of five samples, the block at column 1: no row lies above.
  for (QelUint mode : {1u, 8u}) {
    auto rows = std::make_unique<QelUint8[]>(4 * 5);
    for (QelInt y = 0; y < 4; ++y) rows[y * 5] = static_cast<QelUint8>(10 * y);
    std::array<QelUint8, 16> out{};
    ASSERT_EQ(0, QelH264IntraPredict4x4(rows.get() + 1, 5, out.data(), mode));
    EXPECT_EQ(30, out[15]) << mode;
  }
  auto rows = std::make_unique<QelUint8[]>(8 * 9);
  std::array<QelUint8, 64> out{};
  ASSERT_EQ(0, QelH264IntraPredict8x8(rows.get() + 1, 9, out.data(), 8, QEL_H264NEIGHBOUR_A, 2));
  EXPECT_EQ(0, out[63]);
}

TEST_F(H264IntraPrediction, PlaneKernels) {
  IntraPlane flat;
  for (QelInt x = -1; x < 16; ++x) flat.block[-IntraPlane::kStride + x] = 77;
  for (QelInt y = 0; y < 16; ++y) flat.block[y * IntraPlane::kStride - 1] = 77;
  std::array<QelUint8, 256> luma{};
  ASSERT_EQ(0, QelH264IntraPredict16x16(flat.block, IntraPlane::kStride, luma.data(), 3));
  for (QelUint8 v : luma) ASSERT_EQ(77, v);
  std::array<QelUint8, 64> chroma{};
  ASSERT_EQ(0, QelH264IntraPredictChroma(flat.block, IntraPlane::kStride, chroma.data(), 3));
  for (QelUint8 v : chroma) ASSERT_EQ(77, v);
  // Top 0 in columns 0-7 and 255 in 8-15: H = 36 x 255, b = 717.
  IntraPlane step;
  for (QelInt x = 8; x < 16; ++x) step.block[-IntraPlane::kStride + x] = 255;
  QelIntraLuma16x16Compensate_Mode3PLANE_C(step.block, IntraPlane::kStride, luma.data(), 16);
  for (QelInt y = 0; y < 16; ++y) {
    EXPECT_EQ(0, luma[y * 16]);
    EXPECT_EQ(255, luma[y * 16 + 15]);
    // a = 16 x 255, (a + 717 (x - 7) + 16) >> 5 clipped, the same on every row (V = 0).
    for (QelInt x = 0; x < 16; ++x) EXPECT_EQ(std::clamp((4080 + 717 * (x - 7) + 16) >> 5, 0, 255), luma[y * 16 + x]);
  }
}

}  // namespace
