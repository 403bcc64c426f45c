// Packed YUV kernels: sample placement of each layout, chroma of row pairs
// and of an odd last row, flips, rotations, the full-range "yuv2" mapping
// both ways, M420 groups and the whole-block rule when packing.
#include "Video/QelVideoPackedYuv.h"
#include "Video/Tests/QelVideoTestPictures.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using qel::video::test::Bytes;
using qel::video::test::I420;

// YUY2 rows of groups Y0 U Y1 V; luma 10 * row + column, U 100 + 10 * row +
// group, V 200 + 10 * row + group.
Bytes Yuy2(QelUint width, QelUint height) {
  Bytes src(2 * width * height, 0);
  for (QelUint r = 0; r < height; ++r) {
    for (QelUint g = 0; g < width / 2; ++g) {
      QelUint8* group = &src[2 * width * r + 4 * g];
      group[0] = static_cast<QelUint8>(10 * r + 2 * g);
      group[1] = static_cast<QelUint8>(100 + 10 * r + g);
      group[2] = static_cast<QelUint8>(10 * r + 2 * g + 1);
      group[3] = static_cast<QelUint8>(200 + 10 * r + g);
    }
  }
  return src;
}

void ToI420(QelVideoPackedToI420Function convert, I420& out, const Bytes& src, QelUint width, QelUint height,
            bool flip) {
  convert(out.y.data(), out.width, out.u.data(), out.chromaWidth, out.v.data(), out.chromaWidth, src.data(), 2 * width,
          width, height, flip);
}

TEST(VideoPackedYuv, Yuy2RowPairsAndAnOddLastRow) {
  const Bytes src = Yuy2(4, 3);
  I420 out(4, 3);
  ToI420(QelYUY2ToI420_C, out, src, 4, 3, false);
  EXPECT_EQ((Bytes{0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23}), out.y);
  // Rows 0 and 1: avg(100, 110) = 105; row 2 alone: 120.
  EXPECT_EQ((Bytes{105, 106, 120, 121}), out.u);
  EXPECT_EQ((Bytes{205, 206, 220, 221}), out.v);
}

TEST(VideoPackedYuv, OddWidthLeavesTheLastColumns) {
  const Bytes src = Yuy2(5, 2);
  I420 out(5, 2);
  ToI420(QelYUY2ToI420_C, out, src, 5, 2, false);
  EXPECT_EQ((Bytes{0, 1, 2, 3, 0xEE, 10, 11, 12, 13, 0xEE}), out.y);
  EXPECT_EQ((Bytes{105, 106, 0xEE}), out.u);
}

TEST(VideoPackedYuv, UyvyOrderAndFlip) {
  const Bytes yuy2 = Yuy2(4, 4);
  Bytes uyvy(yuy2.size()), flipped(yuy2.size());
  for (QelSizeT i = 0; i < yuy2.size(); i += 4) {
    uyvy[i] = yuy2[i + 1];
    uyvy[i + 1] = yuy2[i];
    uyvy[i + 2] = yuy2[i + 3];
    uyvy[i + 3] = yuy2[i + 2];
  }
  for (QelUint r = 0; r < 4; ++r)
    std::copy(yuy2.begin() + 8 * r, yuy2.begin() + 8 * r + 8, flipped.begin() + 8 * (3 - r));
  I420 plain(4, 4), fromUyvy(4, 4), fromFlipped(4, 4), rotatedZero(4, 4);
  ToI420(QelYUY2ToI420_C, plain, yuy2, 4, 4, false);
  ToI420(QelUYVYToI420_C, fromUyvy, uyvy, 4, 4, false);
  ToI420(QelYUY2ToI420_C, fromFlipped, flipped, 4, 4, true);
  QelYUY2ToI420WithRotation_C(rotatedZero.y.data(), 4, rotatedZero.u.data(), 2, rotatedZero.v.data(), 2, flipped.data(),
                              8, 4, 4, true, 0);
  for (const I420* other : {&fromUyvy, &fromFlipped, &rotatedZero}) {
    EXPECT_EQ(plain.y, other->y);
    EXPECT_EQ(plain.u, other->u);
    EXPECT_EQ(plain.v, other->v);
  }
}

TEST(VideoPackedYuv, RotationsMoveLumaAndRowPairChroma) {
  const Bytes src = Yuy2(4, 2);  // luma 0 1 2 3 / 10 11 12 13; U 105, 106
  struct Case {
    QelInt rotation;
    QelUint width;  // of the rotated picture
    Bytes y, u;
  } cases[] = {
      {90, 2, {10, 0, 11, 1, 12, 2, 13, 3}, {105, 106}},
      {180, 4, {13, 12, 11, 10, 3, 2, 1, 0}, {106, 105}},
      {270, 2, {3, 13, 2, 12, 1, 11, 0, 10}, {106, 105}},
      {-90, 2, {3, 13, 2, 12, 1, 11, 0, 10}, {106, 105}},  // any other value is 270
  };
  for (const Case& c : cases) {
    I420 out(c.width, 8 / c.width);
    QelYUY2ToI420WithRotation_C(out.y.data(), c.width, out.u.data(), out.chromaWidth, out.v.data(), out.chromaWidth,
                                src.data(), 8, 4, 2, false, c.rotation);
    EXPECT_EQ(c.y, out.y) << c.rotation;
    EXPECT_EQ(c.u, out.u) << c.rotation;
  }
}

TEST(VideoPackedYuv, Rotation270OfAnOddHeightPutsTheLastRowRightmost) {
  const Bytes src = Yuy2(2, 3);  // luma 0 1 / 10 11 / 20 21; U 105 then 120 alone
  I420 yuy2(3, 2);
  QelYUY2ToI420WithRotation_C(yuy2.y.data(), 3, yuy2.u.data(), 2, yuy2.v.data(), 2, src.data(), 4, 2, 3, false, 270);
  EXPECT_EQ((Bytes{1, 11, 21, 0, 10, 20}), yuy2.y);
  EXPECT_EQ((Bytes{105, 120}), yuy2.u);
}

TEST(VideoPackedYuv, FullRangeYuv2ToLimitedI420) {
  // Luma 0 and 255, chroma 127 and -128 on row 0, 0 and 0 on row 1.
  const Bytes src{0, 127, 255, 0x80, 0, 0, 255, 0, 128, 127, 0, 0x80};
  I420 out(2, 3);
  QelYuv2ToI420_C(out.y.data(), 2, out.u.data(), 1, out.v.data(), 1, src.data(), 4, 2, 3, false);
  EXPECT_EQ((Bytes{16, 235, 16, 235, 126, 16}), out.y);
  // (113 x 127) >> 7 = 112 and 0: avg 56, + 128; V: -113 and 0 give -56.
  EXPECT_EQ((Bytes{184, 240}), out.u);
  EXPECT_EQ((Bytes{72, 15}), out.v);
}

TEST(VideoPackedYuv, I420ToYuv2WrapsOutOfRangeChroma) {
  const Bytes y{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, u{16, 0}, v{240, 255};
  Bytes dst(2 * 5 * 2 + 0, 0xEE);
  QelI420toYuv2_(y.data(), 5, u.data(), 2, v.data(), 2, dst.data(), 10, 5, 2);
  EXPECT_EQ((Bytes{1, 0x81, 2, 126, 3, 111, 4, static_cast<QelUint8>(-113), 0xEE, 0xEE,
                   6, 0x81, 7, 126, 8, 111, 9, static_cast<QelUint8>(-113), 0xEE, 0xEE}),
            dst);
}

TEST(VideoPackedYuv, PackingCoversWholeBlocks) {
  const Bytes y{1, 2, 3, 4, 5, 6, 7, 8, 9}, u{50, 51}, v{60, 61};
  Bytes yuy2(6 * 3, 0xEE), uyvy(6 * 3, 0xEE);
  QelI420ToYUY2_C(y.data(), 3, u.data(), 2, v.data(), 2, yuy2.data(), 6, 3, 3, 0);
  QelI420ToUYVY_C(y.data(), 3, u.data(), 2, v.data(), 2, uyvy.data(), 6, 3, 3, 0);
  EXPECT_EQ((Bytes{1, 50, 2, 60, 0xEE, 0xEE, 4, 50, 5, 60, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}), yuy2);
  EXPECT_EQ((Bytes{50, 1, 60, 2, 0xEE, 0xEE, 50, 4, 60, 5, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}), uyvy);
  Bytes single(4, 0xEE);
  QelI420ToYUY2_C(y.data(), 3, u.data(), 2, v.data(), 2, single.data(), 4, 2, 1, 0);
  EXPECT_EQ(Bytes(4, 0xEE), single);
}

TEST(VideoPackedYuv, DitheredPackingStaysNearTheSamples) {
  const Bytes y(16 * 4, 128), u(8 * 2, 128), v(8 * 2, 128);
  Bytes dst(32 * 4);
  QelI420ToYUY2_C(y.data(), 16, u.data(), 8, v.data(), 8, dst.data(), 32, 16, 4, 3);
  bool changed = false;
  for (QelSizeT i = 0; i < dst.size(); ++i) {
    const bool chroma = i % 2 == 1;
    EXPECT_NEAR(128, dst[i], chroma ? 8 : 16) << i;
    changed = changed || dst[i] != 128;
  }
  EXPECT_TRUE(changed);
}

TEST(VideoPackedYuv, M420GroupsAndFlip) {
  // Two groups of width 4: luma rows, then U V U V.
  const Bytes src{0,  1,  2,  3,  10, 11, 12, 13, 100, 200, 101, 201,  // group 0
                  20, 21, 22, 23, 30, 31, 32, 33, 110, 210, 111, 211};
  I420 out(4, 5), flipped(4, 5);
  QelM420ToI420_C(out.y.data(), 4, out.u.data(), 2, out.v.data(), 2, src.data(), 12, 4, 5, false);
  EXPECT_EQ((Bytes{0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23, 30, 31, 32, 33, 0xEE, 0xEE, 0xEE, 0xEE}), out.y);
  EXPECT_EQ((Bytes{100, 101, 110, 111, 0xEE, 0xEE}), out.u);
  EXPECT_EQ((Bytes{200, 201, 210, 211, 0xEE, 0xEE}), out.v);
  QelM420ToI420_C(flipped.y.data(), 4, flipped.u.data(), 2, flipped.v.data(), 2, src.data(), 12, 4, 5, true);
  EXPECT_EQ((Bytes{20, 21, 22, 23, 30, 31, 32, 33, 0, 1, 2, 3, 10, 11, 12, 13, 0xEE, 0xEE, 0xEE, 0xEE}), flipped.y);
  EXPECT_EQ((Bytes{110, 111, 100, 101, 0xEE, 0xEE}), flipped.u);
}

}  // namespace
