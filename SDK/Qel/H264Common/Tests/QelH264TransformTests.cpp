// Dequantisation and the inverse transforms as worked cases of H.264 8.5.9,
// 8.5.12 and 8.5.13: the scale tables, DC-only blocks, single coefficients,
// rounding, in-place use, and the scaling-matrix forms saturating where the
// products leave 16 bits.
#include "H264Common/QelH264Transform.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using Block4 = std::array<QelInt16, 16>;
using Block8 = std::array<QelInt16, 64>;

TEST(H264Transform, ScaleTables) {
  const auto& t = QelH264DequantTables;
  EXPECT_EQ((std::array<QelInt16, 4>{10, 13, 10, 13}), std::to_array(t.table4x4[0][0]));
  EXPECT_EQ((std::array<QelInt16, 4>{13, 16, 13, 16}), std::to_array(t.table4x4[0][1]));
  EXPECT_EQ((std::array<QelInt16, 4>{3584, 4608, 3584, 4608}), std::to_array(t.table4x4[51][0]));
  EXPECT_EQ((std::array<QelInt16, 4>{4608, 5888, 4608, 5888}), std::to_array(t.table4x4[51][1]));
  EXPECT_EQ((std::array<QelInt16, 8>{20, 19, 25, 19, 20, 19, 25, 19}), std::to_array(t.table8x8[0][0]));
  EXPECT_EQ((std::array<QelInt16, 8>{8960, 8448, 11520, 8448, 8960, 8448, 11520, 8448}),
            std::to_array(t.table8x8[51][2]));
  // 8.5.9's positions of v1 (odd, odd) and v5 (row 1, column 2) for qP mod 6 = 1.
  EXPECT_EQ(19, t.normAdjust8x8[1][1 * 8 + 1]);
  EXPECT_EQ(26, t.normAdjust8x8[1][1 * 8 + 2]);
  for (QelInt qp = 0; qp + 6 < 52; ++qp) {
    for (QelInt i = 0; i < 8; ++i) EXPECT_EQ(t.table4x4[qp][i / 4][i % 4] * 2, t.table4x4[qp + 6][i / 4][i % 4]);
    for (QelInt i = 0; i < 32; ++i) EXPECT_EQ(t.table8x8[qp][i / 8][i % 8] * 2, t.table8x8[qp + 6][i / 8][i % 8]);
  }
}

TEST(H264Transform, DcOnlyBlocks) {
  for (QelInt qp : {0, 13, 28, 51}) {
    Block4 levels{};
    levels[0] = 3;
    Block4 scaled{}, residual{};
    QelDequant4x4_C(levels.data(), 4, scaled.data(), 4, qp);
    const QelInt16 dc = static_cast<QelInt16>(3 * QelH264DequantTables.table4x4[qp][0][0]);
    EXPECT_EQ(dc, scaled[0]) << qp;
    for (QelInt i = 1; i < 16; ++i) EXPECT_EQ(0, scaled[i]);
    QelInvTrans4x4_C(scaled.data(), 4, residual.data(), 4);
    for (QelInt16 sample : residual) EXPECT_EQ((dc + 32) >> 6, sample) << qp;
    QelDequantInvTrans4x4_C(levels.data(), 4, residual.data(), 4, qp);
    for (QelInt16 sample : residual) EXPECT_EQ((dc + 32) >> 6, sample) << qp;
  }
  for (auto [dc, expected] : {std::pair{16384, 256}, std::pair{32767, 512}, std::pair{-64, -1}}) {
    Block4 b4{};
    b4[0] = static_cast<QelInt16>(dc);
    QelInvTrans4x4_C(b4.data(), 4, b4.data(), 4);
    for (QelInt16 sample : b4) EXPECT_EQ(expected, sample) << dc;
    Block8 b8{};
    b8[0] = static_cast<QelInt16>(dc);
    QelInvTrans8x8_C(b8.data(), 8, b8.data(), 8);
    for (QelInt16 sample : b8) EXPECT_EQ(expected, sample) << dc;
  }
}

TEST(H264Transform, SingleCoefficients) {
  // (0, 1) = 64: the row gives (64, 32, -32, -64), each column repeats it.
  Block4 b{};
  b[1] = 64;
  QelInvTrans4x4_C(b.data(), 4, b.data(), 4);
  for (QelInt r = 0; r < 4; ++r)
    EXPECT_EQ((std::array<QelInt16, 4>{1, 1, 0, -1}),
              (std::array<QelInt16, 4>{b[r * 4], b[r * 4 + 1], b[r * 4 + 2], b[r * 4 + 3]}))
        << r;
  // 8x8, (0, 1) = 64: e3 = 64, e5 = -64, e7 = 96 give the row
  // (96, 80, 48, 24, -24, -48, -80, -96).
  Block8 b8{};
  b8[1] = 64;
  QelInvTrans8x8_C(b8.data(), 8, b8.data(), 8);
  const QelInt row[8] = {96, 80, 48, 24, -24, -48, -80, -96};
  for (QelInt r = 0; r < 8; ++r)
    for (QelInt c = 0; c < 8; ++c) EXPECT_EQ((row[c] + 32) >> 6, b8[r * 8 + c]) << r << "," << c;
}

TEST(H264Transform, InPlaceEqualsSeparateBlocks) {
  Block8 source{};
  for (QelInt i = 0; i < 64; ++i) source[i] = static_cast<QelInt16>((i * 7919) % 601 - 300);
  Block8 separate{}, inPlace = source;
  QelInvTrans8x8_C(source.data(), 8, separate.data(), 8);
  QelInvTrans8x8_C(inPlace.data(), 8, inPlace.data(), 8);
  EXPECT_EQ(separate, inPlace);
  // A 4x4 block inside a wider array, strides counted in elements.
  std::vector<QelInt16> wide(5 * 4, 0), out(6 * 4, 0);
  for (QelInt r = 0; r < 4; ++r)
    for (QelInt c = 0; c < 4; ++c) wide[r * 5 + c] = source[r * 4 + c];
  QelInvTrans4x4_C(wide.data(), 5, out.data(), 6);
  QelInvTrans4x4_C(wide.data(), 5, wide.data(), 5);
  for (QelInt r = 0; r < 4; ++r)
    for (QelInt c = 0; c < 4; ++c) EXPECT_EQ(out[r * 6 + c], wide[r * 5 + c]);
}

TEST(H264Transform, NoDcDequantTakesTheCallersDc) {
  Block4 levels{};
  levels[0] = 100;
  levels[5] = 2;
  Block4 withDc{}, withoutDc{}, expected{};
  QelDequantInvTrans4x4NoDcDequant_C(levels.data(), 4, withoutDc.data(), 4, 20, 0);
  levels[0] = 0;
  QelDequantInvTrans4x4_C(levels.data(), 4, expected.data(), 4, 20);
  EXPECT_EQ(expected, withoutDc);
  QelDequantInvTrans4x4NoDcDequant_C(levels.data(), 4, withDc.data(), 4, 20, 640);
  levels[0] = 0;
  Block4 scaled{};
  QelDequant4x4_C(levels.data(), 4, scaled.data(), 4, 20);
  scaled[0] = 640;
  QelInvTrans4x4_C(scaled.data(), 4, expected.data(), 4);
  EXPECT_EQ(expected, withDc);
}

TEST(H264Transform, Dequant8x8RoundsHalvesUp) {
  Block8 levels{}, out{};
  levels[9] = 1;  // row 1, column 1: 18 at QP 0
  levels[10] = -1;
  QelDequant8x8_C(levels.data(), 8, out.data(), 8, 0);
  EXPECT_EQ(5, out[9]);
  EXPECT_EQ(-6, out[10]);  // (-24 + 2) >> 2
  levels[9] = -1;
  QelDequant8x8_C(levels.data(), 8, out.data(), 8, 0);
  EXPECT_EQ(-4, out[9]);
  levels[9] = 3;
  QelDequant8x8_C(levels.data(), 8, out.data(), 8, 40);  // qP mod 6 = 4: 28 << 6
  EXPECT_EQ((3 * (28 << 6) + 2) >> 2, out[9]);
}

TEST(H264Transform, ScalingMatrixForms) {
  const std::vector<QelInt> flat(64, 16);
  Block4 levels{}, out{};
  levels[0] = 1;
  QelDequantS4x4_(levels.data(), 4, out.data(), 4, flat.data(), 0);
  EXPECT_EQ(10, out[0]);
  QelDequantS4x4_(levels.data(), 4, out.data(), 4, flat.data(), 24);
  EXPECT_EQ(160, out[0]);
  // With flat weights both forms equal the flat kernels at every QP.
  Block4 l4{};
  Block8 l8{};
  for (QelInt i = 0; i < 16; ++i) l4[i] = static_cast<QelInt16>(i % 7 - 3);  // within 16 bits at QP 51
  for (QelInt i = 0; i < 64; ++i) l8[i] = static_cast<QelInt16>((i % 9) - 4);
  for (QelInt qp = 0; qp < 52; ++qp) {
    Block4 a{}, b{};
    QelDequant4x4_C(l4.data(), 4, a.data(), 4, qp);
    QelDequantS4x4_(l4.data(), 4, b.data(), 4, flat.data(), qp);
    EXPECT_EQ(a, b) << qp;
    Block8 c{}, d{};
    QelDequant8x8_C(l8.data(), 8, c.data(), 8, qp);
    QelDequantS8x8_(l8.data(), 8, d.data(), 8, flat.data(), qp);
    EXPECT_EQ(c, d) << qp;
  }
  // A weighted position: (c x w x normAdjust + 32) >> 6 below qP 36.
  std::vector<QelInt> weights(64, 16);
  weights[9] = 40;
  Block8 one{}, scaled{};
  one[9] = 5;
  QelDequantS8x8_(one.data(), 8, scaled.data(), 8, weights.data(), 7);
  EXPECT_EQ((5 * 40 * 19 * 2 + 32) >> 6, scaled[9]);
}

TEST(H264Transform, ScalingMatrixFormsSaturate) {
  const std::vector<QelInt> heavy(64, 255);
  Block4 l4{}, o4{};
  l4[0] = 32767;
  l4[1] = -32768;
  l4[2] = 3;
  QelDequantS4x4_(l4.data(), 4, o4.data(), 4, heavy.data(), 51);
  EXPECT_EQ(32767, o4[0]);
  EXPECT_EQ(-32768, o4[1]);
  EXPECT_EQ(32767, o4[2]);  // 3 x 255 x 14 << 8 >> 4 leaves 16 bits too
  Block8 l8{}, o8{};
  l8[0] = -2000;
  QelDequantS8x8_(l8.data(), 8, o8.data(), 8, heavy.data(), 51);
  EXPECT_EQ(-32768, o8[0]);
}

}  // namespace
