// Transform-domain prediction between equal-resolution layers and the DC
// transforms: worked levels for QP differences, the Intra_16x16 DC move,
// the encoder's subtraction at the block positions of the decoding order,
// and DC transforms against H.264 8.5.10 and 8.5.11.
#include "H264Common/QelH264InterLayerCoefficients.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct LevelCase {
  QelInt qp, baseQp;
  QelInt16 level, predicted;
};

TEST(H264InterLayerCoefficients, LevelPredictionScalesByQpDifference) {
  const LevelCase cases[] = {
      {28, 28, 5, 5}, {28, 28, -3, -3}, {34, 28, 6, 3},   {34, 28, 7, 3},      {34, 28, -1, -1},
      {22, 28, 3, 6}, {31, 28, 4, 2},   {40, 28, -9, -3}, {0, 51, 100, 32767},  // far beyond any conforming level:
                                                                                // saturated
  };
  for (const LevelCase& c : cases) {
    QelH264SliceContext context;
    std::memset(&context, 0, sizeof context);
    std::vector<QelInt16> luma(16 * 16, 1), cb(8 * 8, 1), cr(8 * 8, 1);
    const std::vector<QelInt16> baseLuma(16 * 16, c.level), baseChroma(8 * 8, c.level);
    QelInterLayerLevelPredict_(&context, luma.data(), cb.data(), cr.data(), 16, 8, baseLuma.data(), baseChroma.data(),
                               baseChroma.data(), 16, 8, c.qp, c.qp, c.qp, c.baseQp, c.baseQp, c.baseQp, false);
    SCOPED_TRACE(testing::Message() << c.qp << " " << c.baseQp << " " << c.level);
    const QelInt16 sum = c.predicted == 32767 ? 32767 : static_cast<QelInt16>(1 + c.predicted);
    EXPECT_EQ(sum, luma[0]);
    EXPECT_EQ(sum, luma[17 * 5]);
    EXPECT_EQ(1, cb[4]);  // a chroma block's first level keeps its value
    EXPECT_EQ(sum, cb[5]);
    EXPECT_EQ(c.predicted, context.chromaDc[1][3]);
  }
}

TEST(H264InterLayerCoefficients, Intra16x16LevelPredictionMovesDcLevels) {
  QelH264SliceContext context;
  std::memset(&context, 0, sizeof context);
  std::vector<QelInt16> luma(16 * 20, 0), cb(8 * 8, 0), cr(8 * 8, 0), baseLuma(16 * 16, 0), chroma(8 * 8, 0);
  for (QelInt b = 0; b < 16; ++b) {
    luma[(b / 4) * 4 * 20 + (b % 4) * 4] = static_cast<QelInt16>(b);  // stride 20
    baseLuma[(b / 4) * 4 * 16 + (b % 4) * 4] = 2;
  }
  baseLuma[1] = 4;
  QelInterLayerLevelPredict_(&context, luma.data(), cb.data(), cr.data(), 20, 8, baseLuma.data(), chroma.data(),
                             chroma.data(), 16, 8, 30, 30, 30, 30, 30, 30, true);
  for (QelInt b = 0; b < 16; ++b) {
    EXPECT_EQ(b + 2, context.lumaDc[b]) << b;
    EXPECT_EQ(0, luma[(b / 4) * 4 * 20 + (b % 4) * 4]) << b;
  }
  EXPECT_EQ(4, luma[1]);
}

TEST(H264InterLayerCoefficients, EncoderSubtractsAtDecodingOrderPositions) {
  QelH264SliceContext context;
  std::memset(&context, 0, sizeof context);
  context.currentMb = 1;
  QelH264Macroblock mbs[2];
  std::memset(mbs, 0, sizeof mbs);
  mbs[1].lumaOffset = 16;  // second macroblock of a 32-wide plane
  mbs[1].chromaOffset = 8;
  std::vector<QelInt16> luma(32 * 16, 64), cb(16 * 8, 0), cr(16 * 8, 0);
  luma[16 + 12] = 128;  // row 0, column 12: luma4x4BlkIdx 5
  cb[8 + 4 * 16] = 5;   // chroma block 2
  cr[8 + 4 * 16 + 4] = -5;
  context.chromaDc[0][2] = 10;
  const QelH264LayerPlanes planes = {luma.data(), cb.data(), cr.data(), 32, 16};
  QelInterLayerCoefPredictEncoder_(&planes, mbs, &context);
  // Block 5 sits in quadrant 1, column 1, row 0 of the quadrant layout.
  EXPECT_EQ(-32, context.lumaCoefficients[1][4]);
  EXPECT_EQ(-20, context.lumaCoefficients[1][5]);
  EXPECT_EQ(-25, context.lumaCoefficients[3][9]);
  EXPECT_EQ(-16, context.lumaCoefficients[0][0]);
  EXPECT_EQ(-1, context.chromaCoefficients[0][32]);  // (5 x 16 + 32) >> 6
  EXPECT_EQ(7, context.chromaDc[0][2]);
  EXPECT_EQ(2, context.chromaDc[1][3]);  // -((-5 + 1) >> 1)
}

TEST(H264InterLayerCoefficients, HadamardOfImpulseAndFlatBlocks) {
  QelInt16 impulse[16] = {1}, flat[16], out[16];
  for (QelInt16& v : flat) v = 1;
  QelHadamard4x4_(impulse, 4, out, 4);
  for (QelInt16 v : out) EXPECT_EQ(1, v);
  QelHadamard4x4_(flat, 4, out, 4);
  EXPECT_EQ(16, out[0]);
  for (QelInt i = 1; i < 16; ++i) EXPECT_EQ(0, out[i]) << i;
  for (QelInt16& v : flat) v = 32767;
  QelHadamard4x4_(flat, 4, out, 4);
  EXPECT_EQ(32767, out[0]);
}

// H.264 8.5.10 with the flat weight and with a weight matrix's (0, 0) entry.
QelInt64 ReferenceLumaDc(QelInt64 f, QelInt weight, QelInt qp) {
  const QelInt v[6] = {10, 11, 13, 14, 16, 18};
  const QelInt64 levelScale = weight * v[qp % 6];
  if (qp >= 36) return (f * levelScale) << (qp / 6 - 6);
  return (f * levelScale + (1 << (5 - qp / 6))) >> (6 - qp / 6);
}

TEST(H264InterLayerCoefficients, Intra16x16DcMatchesTheStandard) {
  const QelInt16 levels[16] = {3, -1, 0, 2, 0, 0, 1, 0, -2, 0, 0, 0, 0, 1, 0, 0};
  for (const QelInt qp : {0, 5, 17, 28, 35, 36, 40, 51}) {
    for (const QelInt weight : {16, 24}) {
      QelInt16 transformed[16], out[16];
      QelHadamard4x4_(levels, 4, transformed, 4);
      if (weight == 16)
        QelIntra16x16DcInvTransScale_(levels, 4, out, 4, qp);
      else
        QelIntra16x16DcInvTransScaleWeighted_(levels, 4, out, 4, weight, qp);
      for (QelInt i = 0; i < 16; ++i)
        EXPECT_EQ(ReferenceLumaDc(transformed[i], weight, qp), out[i]) << qp << " " << weight << " " << i;
    }
  }
  QelInt16 one[16] = {1}, out[16];
  QelIntra16x16DcInvTransScale_(one, 4, out, 4, 28);
  EXPECT_EQ(64, out[15]);
}

struct ChromaDcCase {
  QelInt16 in[4];
  QelInt qp;
  QelInt16 out[4];
};

TEST(H264InterLayerCoefficients, ChromaDcTransform) {
  const ChromaDcCase cases[] = {
      {{1, 0, 0, 0}, 0, {5, 5, 5, 5}},
      {{1, 2, 3, 4}, 6, {100, -20, -40, 0}},
      {{-1, 0, 0, 0}, 12, {-20, -20, -20, -20}},
      {{32767, 32767, 32767, 32767}, 51, {32767, 0, 0, 0}},
  };
  for (const ChromaDcCase& c : cases) {
    QelInt16 out[4];
    QelChromaDcInvTransScale_(c.in, out, c.qp);
    for (QelInt i = 0; i < 4; ++i) EXPECT_EQ(c.out[i], out[i]) << c.qp << " " << i;
  }
}

}  // namespace
