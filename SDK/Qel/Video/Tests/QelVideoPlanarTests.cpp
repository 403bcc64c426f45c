// Planar kernels: rotations and mirrors by where each sample lands, the
// in-place flip of odd sizes, padding, dither coverage and determinism, and
// blending at its exact ends.
#include "Video/QelVideoDitherNoise.h"
#include "Video/QelVideoPlanar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

std::vector<QelUint8> Counting(QelSizeT n, int first = 0) {
  std::vector<QelUint8> v(n);
  for (QelSizeT i = 0; i < n; ++i) v[i] = static_cast<QelUint8>(first + i);
  return v;
}

TEST(VideoPlanar, RotationsPlaceEverySample) {
  // A 3 x 2 plane: 0 1 2 / 3 4 5.
  const std::vector<QelUint8> src = Counting(6);
  struct Case {
    QelInt rotation;
    QelUint dstWidth;
    std::vector<QelUint8> expected;
  } cases[] = {
      {0, 3, {0, 1, 2, 3, 4, 5}},   {90, 2, {3, 0, 4, 1, 5, 2}}, {180, 3, {5, 4, 3, 2, 1, 0}},
      {270, 2, {2, 5, 1, 4, 0, 3}}, {45, 3, {9, 9, 9, 9, 9, 9}},  // not a rotation: nothing written
  };
  for (const Case& c : cases) {
    std::vector<QelUint8> dst(6, 9);
    QelPlanarRotation_C(src.data(), 3, dst.data(), static_cast<QelInt>(c.dstWidth), 3, 2, c.rotation);
    EXPECT_EQ(c.expected, dst) << c.rotation;
  }
  std::vector<QelUint8> same = Counting(6);
  QelPlanarRotation_C(same.data(), 3, same.data(), 3, 3, 2, 0);
  EXPECT_EQ(Counting(6), same);
}

TEST(VideoPlanar, InterleavedChromaSplits) {
  // Two rows of three pairs: U = 0, 2, 4 / 6, 8, 10 and V one above each.
  const std::vector<QelUint8> src = Counting(12);
  std::vector<QelUint8> u(6), v(6);
  QelPlanarUVDeinterlace_C(src.data(), 6, u.data(), 3, v.data(), 3, 3, 2);
  EXPECT_EQ((std::vector<QelUint8>{0, 2, 4, 6, 8, 10}), u);
  EXPECT_EQ((std::vector<QelUint8>{1, 3, 5, 7, 9, 11}), v);
  QelPlanarUVDeinterlaceMirror_(src.data(), 6, u.data(), 3, v.data(), 3, 3, 2);
  EXPECT_EQ((std::vector<QelUint8>{4, 2, 0, 10, 8, 6}), u);
  QelPlanarUVDeinterlaceRotation_C(src.data(), 6, u.data(), 2, v.data(), 2, 3, 2, 90);
  EXPECT_EQ((std::vector<QelUint8>{6, 0, 8, 2, 10, 4}), u);
  QelPlanarUVDeinterlaceRotation_C(src.data(), 6, u.data(), 2, v.data(), 2, 3, 2, 45);  // taken as 270
  EXPECT_EQ((std::vector<QelUint8>{4, 10, 2, 8, 0, 6}), u);
  EXPECT_EQ((std::vector<QelUint8>{5, 11, 3, 9, 1, 7}), v);
  std::vector<QelUint8> untouched(6, 9);
  QelPlanarUVDeinterlaceRotation_C(src.data(), 6, untouched.data(), 2, untouched.data(), 2, 0, 2, 90);
  EXPECT_EQ(std::vector<QelUint8>(6, 9), untouched);
}

TEST(VideoPlanar, MirrorAndHalvedChroma) {
  const std::vector<QelUint8> src = Counting(8);
  std::vector<QelUint8> dst(8);
  QelPlanarMirror_(src.data(), 4, dst.data(), 4, 4, 2);
  EXPECT_EQ((std::vector<QelUint8>{3, 2, 1, 0, 7, 6, 5, 4}), dst);
  // Rows 0 and 1 averaged, rounding up: (0 + 4 + 1) >> 1 = 2, ...
  std::vector<QelUint8> half(4, 0);
  QelPlanarUV422To420_C(src.data(), 4, half.data(), 4, 4, 1);
  EXPECT_EQ((std::vector<QelUint8>{2, 3, 4, 5}), half);
  const std::vector<QelUint8> odd{1, 2};
  QelPlanarUV422To420_C(odd.data(), 1, half.data(), 1, 1, 1);
  EXPECT_EQ(2, half[0]);
}

TEST(VideoPlanar, FlipOfOddSizesKeepsTheMiddleAndTheRest) {
  // 5 x 3 luma, chroma planes of 3 x 2 of which 2 x 1 are flipped (nothing to swap).
  std::vector<QelUint8> y = Counting(15), u = Counting(6, 100), v = Counting(6, 200);
  QelI420FlipVertical_C(y.data(), 5, u.data(), 3, v.data(), 3, 5, 3);
  EXPECT_EQ((std::vector<QelUint8>{10, 11, 12, 13, 14, 5, 6, 7, 8, 9, 0, 1, 2, 3, 4}), y);
  EXPECT_EQ(Counting(6, 100), u);
  // 6 x 4: chroma 3 x 2 taken as 3 x 2, rows swapped.
  std::vector<QelUint8> y4 = Counting(24), u4 = Counting(6, 100), v4 = Counting(6, 200);
  QelI420FlipVertical_C(y4.data(), 6, u4.data(), 3, v4.data(), 3, 6, 4);
  EXPECT_EQ((std::vector<QelUint8>{103, 104, 105, 100, 101, 102}), u4);
  EXPECT_EQ((std::vector<QelUint8>{203, 204, 205, 200, 201, 202}), v4);
  EXPECT_EQ(18, y4[0]);
  std::vector<QelUint8> one = Counting(4);
  QelI420FlipVertical_C(one.data(), 4, u4.data(), 3, v4.data(), 3, 4, 1);
  EXPECT_EQ(Counting(4), one);
}

TEST(VideoPlanar, PaddingReplicatesEdges) {
  // Rows of 6: the edge is column 2, the band columns 3 to 5 (right padding).
  std::vector<QelUint8> plane = Counting(12);
  QelImagePadLeftOrRight_C(plane.data() + 2, plane.data() + 3, 6, 3, 2);
  EXPECT_EQ((std::vector<QelUint8>{0, 1, 2, 2, 2, 2, 6, 7, 8, 8, 8, 8}), plane);
  // Left padding: the edge is right of the band.
  QelImagePadLeftOrRight_C(plane.data() + 2, plane.data(), 6, 2, 2);
  EXPECT_EQ((std::vector<QelUint8>{2, 2, 2, 2, 2, 2, 8, 8, 8, 8, 8, 8}), plane);
  std::vector<QelUint8> rows = Counting(12);
  QelImagePadTopOrBottom_C(rows.data(), rows.data() + 4, 4, 3, 2);
  EXPECT_EQ((std::vector<QelUint8>{0, 1, 2, 3, 0, 1, 2, 7, 0, 1, 2, 11}), rows);
  QelImagePadTopOrBottom_C(rows.data() + 8, rows.data(), 4, 4, 0);
  EXPECT_EQ(0, rows[0]);
  QelImagePadLeftOrRight_C(rows.data(), rows.data() + 1, 4, 0, 3);
  EXPECT_EQ(1, rows[1]);
}

TEST(VideoPlanar, DitherCoversWholeBlocksDeterministically) {
  const QelUint width = 9, height = 5;
  const std::vector<QelUint8> y(width * height, 128), u(5 * 3, 128), v(5 * 3, 128);
  std::vector<QelUint8> a(y.size(), 7), b(y.size(), 7), au(u.size(), 7), av(v.size(), 7), bu(u.size(), 7),
      bv(v.size(), 7);
  QelI420Dither_C(y.data(), width, u.data(), 5, v.data(), 5, a.data(), width, au.data(), 5, av.data(), 5, width, height,
                  3, false);
  QelI420Dither_C(y.data(), width, u.data(), 5, v.data(), 5, b.data(), width, bu.data(), 5, bv.data(), 5, width, height,
                  3, false);
  EXPECT_EQ(a, b);
  EXPECT_EQ(au, bu);
  for (QelUint r = 0; r < height; ++r) {
    for (QelUint c = 0; c < width; ++c) {
      const QelUint8 value = a[r * width + c];
      if (r >= 4 || c >= 8) {
        EXPECT_EQ(7, value) << r << " " << c;  // outside the whole 2x2 blocks
      } else {
        // Level 3 adds the full noise to luma.
        EXPECT_EQ(128 + QelDitherNoiseTable[r * width + c], value) << r << " " << c;
      }
    }
  }
  // Chroma noise starts after the luma plane, rows advancing by the picture width.
  EXPECT_EQ(128 + ((QelDitherNoiseTable[width * height + width + 1] + 1) >> 1), au[1 * 5 + 1]);
  EXPECT_EQ(7, au[4]);      // chroma column 4 is beyond width / 2
  EXPECT_EQ(7, au[2 * 5]);  // chroma row 2 is beyond height / 2
}

TEST(VideoPlanar, NoiseTableShape) {
  double sum = 0, squares = 0;
  for (QelSizeT i = 0; i < QEL_VIDEO_DITHER_NOISE_SIZE; ++i) {
    const int n = QelDitherNoiseTable[i];
    ASSERT_LE(-16, n);
    ASSERT_GE(15, n);
    sum += n;
    squares += n * n;
  }
  const double mean = sum / QEL_VIDEO_DITHER_NOISE_SIZE;
  EXPECT_NEAR(0.0, mean, 0.2);
  EXPECT_NEAR(4.0, std::sqrt(squares / QEL_VIDEO_DITHER_NOISE_SIZE - mean * mean), 0.3);
  const QelInt16 start[] = {-2, -1, 1, -2, -6, -4, 0, 2, 2, 2, -5, -5, 1, 3, -1, 0};
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(start[i], QelDitherNoiseTable[i]);
    EXPECT_EQ(start[i], QelDitherNoiseTable[QEL_VIDEO_DITHER_NOISE_SIZE + i]);
  }
}

TEST(VideoPlanar, BlendIsExactAtBothEnds) {
  std::vector<QelUint8> y(6 * 4, 10), u(3 * 2, 20), v(3 * 2, 30);
  const std::vector<QelUint8> oy(3 * 3, 200), ou(2 * 2, 210), ov(2 * 2, 220);
  QelI420AlphaBlend_C(y.data(), 6, u.data(), 3, v.data(), 3, oy.data(), 3, ou.data(), 2, ov.data(), 2, 3, 3, 1, 1, 255);
  for (QelUint r = 0; r < 4; ++r)
    for (QelUint c = 0; c < 6; ++c) EXPECT_EQ(r >= 1 && c >= 1 && c < 4 ? 200 : 10, y[r * 6 + c]) << r << c;
  // Chroma at (0, 0), 2 x 2.
  EXPECT_EQ((std::vector<QelUint8>{210, 210, 20, 210, 210, 20}), u);
  std::vector<QelUint8> before = y;
  QelI420AlphaBlend_C(y.data(), 6, u.data(), 3, v.data(), 3, oy.data(), 3, ou.data(), 2, ov.data(), 2, 3, 3, 0, 0, 0);
  EXPECT_EQ(before, y);
  std::vector<QelUint8> d{0, 255, 100};
  const std::vector<QelUint8> s{255, 0, 200};
  QelPlaneBlend_(d.data(), 3, s.data(), 3, 3, 1, 128, 127);
  EXPECT_EQ((std::vector<QelUint8>{128, 127, 150}), d);
}

}  // namespace
