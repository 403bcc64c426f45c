// Inter-layer resampling for dyadic scalability: motion vectors doubled per
// partition, residual blocks upsampled inside themselves (worked samples of
// the 3/4 and 1/4 mixes), intra upsampling of ramps and flat areas, and the
// phase and step tables of the parameter set-up.
#include "H264Common/QelH264InterLayerResample.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

TEST(H264InterLayerResample, MotionVectorsDoubledPerPartition) {
  const QelH264Mv source[4] = {{-3, 5}, {0, 0}, {16383, -16384}, {1, -1}};
  QelH264Mv out[16];
  QelInterMvFromBl1To2_C(out, source);
  for (QelInt i = 0; i < 16; ++i) {
    EXPECT_EQ(static_cast<QelInt16>(2 * source[i / 4].x), out[i].x) << i;
    EXPECT_EQ(static_cast<QelInt16>(2 * source[i / 4].y), out[i].y) << i;
  }
  EXPECT_EQ(-6, out[3].x);
  EXPECT_EQ(10, out[3].y);
}

TEST(H264InterLayerResample, ResidualRowsAndMixes) {
  // A 4x4 block inside a wider array whose other values must not leak in.
  std::vector<QelInt16> source(6 * 6, 999);
  auto at = [&](QelInt r, QelInt c) -> QelInt16& { return source[(1 + r) * 6 + 1 + c]; };
  for (QelInt r = 0; r < 4; ++r)
    for (QelInt c = 0; c < 4; ++c) at(r, c) = 0;
  at(0, 1) = 16;
  std::vector<QelInt16> out(8 * 8);
  QelResampleBlockResiduesLuma4x4_C(&at(0, 0), 6, out.data(), 8);
  EXPECT_EQ((std::array<QelInt16, 8>{0, 4, 12, 12, 4, 0, 0, 0}),
            (std::array<QelInt16, 8>{out[0], out[1], out[2], out[3], out[4], out[5], out[6], out[7]}));
  at(0, 1) = 0;
  at(0, 0) = 16;
  QelResampleBlockResiduesLuma4x4_C(&at(0, 0), 6, out.data(), 8);
  EXPECT_EQ(9, out[1 * 8 + 1]);  // (144 x 16 + 128) >> 8
  EXPECT_EQ(3, out[1 * 8 + 2]);  // 48 x 16: the horizontal neighbour
  EXPECT_EQ(3, out[2 * 8 + 1]);  // the vertical neighbour
  EXPECT_EQ(1, out[2 * 8 + 2]);  // the diagonal one
  EXPECT_EQ(12, out[1 * 8 + 0]);
  EXPECT_EQ(4, out[2 * 8 + 0]);
  EXPECT_EQ(0, out[7 * 8 + 7]);
  for (QelInt16 constant : {QelInt16{-37}, QelInt16{250}}) {
    std::vector<QelInt16> flat(8 * 8, constant), big(16 * 16, 0);
    QelResampleBlockResiduesLuma8x8_C(flat.data(), 8, big.data(), 16);
    for (QelInt16 v : big) ASSERT_EQ(constant, v);
  }
}

QelH264IntraResampleParams RatioTwo(QelInt phaseX, QelInt phaseY, QelInt refPhaseX, QelInt refPhaseY) {
  QelH264IntraResampleParams p{};
  p.phaseX = phaseX, p.phaseY = phaseY, p.refPhaseX = refPhaseX, p.refPhaseY = refPhaseY;
  QelH264SetUpIntraResampleParams(&p, 1);
  return p;
}

TEST(H264InterLayerResample, IntraUpsampling) {
  const QelH264IntraResampleParams params = RatioTwo(0, 0, 0, 0);  // X = Y = 0
  std::vector<QelInt16> scratch(QEL_H264_RESAMPLE_SCRATCH);
  std::vector<QelUint8> luma(16 * 12), cb(8 * 8, 200), cr(8 * 8, 200);
  for (QelInt r = 0; r < 12; ++r)
    for (QelInt c = 0; c < 16; ++c) luma[r * 16 + c] = static_cast<QelUint8>(10 * r);
  std::vector<QelUint8> lumaOut(16 * 20, 0), cbOut(8 * 10, 0), crOut(8 * 10, 0);
  QelResampleIntraPixels1To2Interpolate_C(&params, scratch.data(), luma.data(), cb.data(), cr.data(), lumaOut.data(),
                                          cbOut.data(), crOut.data(), 20, 10);
  // Rows straddle source row k + 2 at a quarter sample either side:
  // (32 (320 k + 550) + 512) >> 10 and (32 (320 k + 730) + 512) >> 10.
  for (QelInt k = 0; k < 8; ++k)
    for (QelInt c = 0; c < 16; ++c) {
      ASSERT_EQ(10 * k + 17, lumaOut[(2 * k) * 20 + c]) << k;
      ASSERT_EQ(10 * k + 23, lumaOut[(2 * k + 1) * 20 + c]) << k;
    }
  for (QelInt r = 0; r < 8; ++r)
    for (QelInt c = 0; c < 8; ++c) {
      ASSERT_EQ(200, cbOut[r * 10 + c]);
      ASSERT_EQ(200, crOut[r * 10 + c]);
    }
  std::fill(luma.begin(), luma.end(), 200);
  QelResampleIntraPixels1To2Interpolate_C(&params, scratch.data(), luma.data(), cb.data(), cr.data(), lumaOut.data(),
                                          cbOut.data(), crOut.data(), 20, 10);
  for (QelInt r = 0; r < 16; ++r)
    for (QelInt c = 0; c < 16; ++c) ASSERT_EQ(200, lumaOut[r * 20 + c]);
}

TEST(H264InterLayerResample, ParameterTables) {
  QelH264IntraResampleParams p = RatioTwo(0, 0, -1, 0);  // X = -1
  EXPECT_EQ((std::array<QelUint8, 2>{0, 8}), (std::array<QelUint8, 2>{p.chromaPhaseX[0], p.chromaPhaseX[1]}));
  EXPECT_EQ((std::array<QelUint8, 2>{0, 1}), (std::array<QelUint8, 2>{p.chromaStepX[0], p.chromaStepX[1]}));
  EXPECT_EQ(1, p.chromaStartColumn);
  p = RatioTwo(0, 0, 0, 3);  // Y = 3
  EXPECT_EQ((std::array<QelUint8, 2>{2, 10}), (std::array<QelUint8, 2>{p.chromaPhaseY[0], p.chromaPhaseY[1]}));
  EXPECT_EQ(1, p.chromaRowOffset);
  p = RatioTwo(0, 1, 0, -2);  // Y = -2 + 4: the layout flag
  EXPECT_EQ(1, p.chromaLayoutFlag);
  EXPECT_EQ(8, p.chromaPhaseY[0]);
  p = RatioTwo(0, 2, 0, 0);  // Y = 8: no entry
  EXPECT_EQ(0, p.chromaVerticalSet);
  QelH264IntraResampleParams q{};
  q.phaseY = 1;
  QelH264SetUpIntraResampleParams(&q, 2);  // 3:2, Y = 4
  EXPECT_EQ((std::array<QelUint8, 3>{0, 11, 5}), std::to_array(q.chromaPhaseY));
  EXPECT_EQ((std::array<QelUint8, 3>{13, 8, 3}), std::to_array(q.lumaPhaseX));
  EXPECT_EQ((std::array<QelUint8, 3>{1, 0, 1}), std::to_array(q.chromaStepX));  // X = 0
  QelH264IntraResampleParams untouched{};
  untouched.lumaPhaseX[0] = 77;
  QelH264SetUpIntraResampleParams(&untouched, 3);
  EXPECT_EQ(77, untouched.lumaPhaseX[0]);
}

}  // namespace
