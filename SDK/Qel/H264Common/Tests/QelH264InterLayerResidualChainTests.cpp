// The decoder's residual prediction over a chain of reference layers: what
// is rebuilt from coefficients and when, the second level copied or added
// (and clipped from codec version 4 on), and the three ratio kinds. Every
// transform block carries only a DC, so each rebuilt residual is flat and
// every up-sampled one too; residual planes start at 99 to show what was
// read without being rebuilt.
#include "H264Common/QelH264CodecCommon.h"
#include "H264Common/QelH264InterLayerResidual.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// At QP 0 with flat weights a 4x4 DC level c gives (10 c + 32) >> 6 in
// every sample, an 8x8 one (5 c + 32) >> 6; chroma blocks take their
// stored DC d as (d + 32) >> 6.
constexpr QelInt16 kChainDc4x4For200 = 1280, kChainDc4x4For100 = 640, kChainDc8x8For200 = 2560;
constexpr QelInt16 kChainChromaDcFor200 = 12800, kChainChromaDcFor100 = 6400;

const std::vector<QelInt>& ChainFlatWeights() {
  static const std::vector<QelInt> weights(64, 16);
  return weights;
}

struct ChainLayer {
  QelInt widthMbs, heightMbs;
  std::vector<QelInt16> coefficients[3], residual[3];
  std::vector<QelH264Macroblock> mbs;
  QelH264ResidualChainRecord record;

  ChainLayer(QelInt width, QelInt height) : widthMbs(width), heightMbs(height), mbs(width * height) {
    for (QelInt plane = 0; plane < 3; ++plane) {
      const QelInt size = plane == 0 ? 256 : 64;
      coefficients[plane].assign(size * width * height, 0);
      residual[plane].assign(size * width * height, 99);
    }
    std::memset(mbs.data(), 0, sizeof(QelH264Macroblock) * mbs.size());
    for (QelInt i = 0; i < width * height; ++i) {
      mbs[i].type = QEL_H264MB_InterP;
      mbs[i].cbp = 1;
      mbs[i].lumaOffset = 16 * (i / width) * 16 * width + 16 * (i % width);
      mbs[i].chromaOffset = 8 * (i / width) * 8 * width + 8 * (i % width);
    }
    std::memset(&record, 0, sizeof record);
    record.coefficientPlanes = {coefficients[0].data(), coefficients[1].data(), coefficients[2].data(), 16 * width,
                                8 * width};
    record.residualPlanes = {residual[0].data(), residual[1].data(), residual[2].data(), 16 * width, 8 * width};
    record.mbs = mbs.data();
    record.widthMbs = width;
    record.heightMbs = height;
    for (const QelInt*& list : record.interScaling4x4) list = ChainFlatWeights().data();
    record.interScaling8x8 = ChainFlatWeights().data();
  }
  // DC levels for every transform block of a luma or chroma sample area.
  void LumaDc(QelInt x, QelInt y, QelInt width, QelInt height, QelInt step, QelInt16 level) {
    for (QelInt j = y; j < y + height; j += step)
      for (QelInt i = x; i < x + width; i += step) coefficients[0][j * 16 * widthMbs + i] = level;
  }
  void ChromaDc(QelInt x, QelInt y, QelInt width, QelInt height, QelInt16 dc) {
    for (QelInt plane = 1; plane < 3; ++plane)
      for (QelInt j = y; j < y + height; j += 4)
        for (QelInt i = x; i < x + width; i += 4) coefficients[plane][j * 8 * widthMbs + i] = dc;
  }
};

class H264InterLayerResidualChain : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(QelH264CodecCommonInitialize()); }
  static void TearDownTestSuite() { QelH264CodecCommonUninitialize(); }

  void SetUp() override { std::memset(&context_, 0, sizeof context_); }
  void ExpectOutput(QelInt luma, QelInt chroma) {
    for (QelInt i = 0; i < 256; ++i) ASSERT_EQ(luma, context_.predictedLuma[i]) << "luma " << i;
    for (QelInt i = 0; i < 128; ++i) ASSERT_EQ(chroma, context_.predictedChroma[i]) << "chroma " << i;
  }

  QelH264SliceContext context_;
};

struct RebuildCase {
  bool rebuildBase, sliceIsIntra, rebuilt, transform8x8;
  QelInt expected;
};

// A 2x2 reference layer under a 4x4 one: enhancement macroblock (1, 1) is
// quadrant 3 of reference macroblock 0.
TEST_F(H264InterLayerResidualChain, RebuildsTheQuadrantOnlyWhenAsked) {
  const RebuildCase cases[] = {
      {true, false, false, false, 200}, {true, false, false, true, 200}, {false, false, false, false, 99},
      {true, true, false, false, 99},   {true, false, true, false, 99},
  };
  for (const RebuildCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rebuildBase << c.sliceIsIntra << c.rebuilt << c.transform8x8);
    ChainLayer base(2, 2);
    base.record.rebuilt = c.rebuilt;
    base.mbs[0].transform8x8 = c.transform8x8;
    if (c.transform8x8)
      base.LumaDc(8, 8, 8, 8, 8, kChainDc8x8For200);
    else
      base.LumaDc(8, 8, 8, 8, 4, kChainDc4x4For200);
    base.ChromaDc(4, 4, 4, 4, kChainChromaDcFor200);
    context_.mbColumn = context_.mbRow = 1;
    ASSERT_TRUE(QelInterLayerResidualPredict_(&base.record, &context_, c.rebuildBase, c.sliceIsIntra, 1));
    ExpectOutput(c.expected, c.expected);
    // The other quadrants are not rebuilt.
    EXPECT_EQ(99, base.residual[0][0]);
    EXPECT_EQ(99, base.residual[1][0]);
  }
}

struct TwoLevelCase {
  QelUint8 hasResidual, cbp;
  QelInt codecVersion;
  bool lowerRebuilt;
  QelInt expected;
};

// A 1x1 layer under the 2x2 reference layer: reference macroblock 0 lies
// over its quadrant 0, so the reference quadrant 3 stands over its luma
// block at (4, 4) and the reference chroma over its chroma block 0.
TEST_F(H264InterLayerResidualChain, SecondLevelIsCopiedOrAddedAndClippedFromVersionFour) {
  const TwoLevelCase cases[] = {
      {1, 1, 3, false, 300}, {1, 1, 4, false, 255}, {1, 0, 4, false, 100}, {0, 1, 4, false, 200}, {1, 1, 4, true, 250},
  };
  for (const TwoLevelCase& c : cases) {
    SCOPED_TRACE(testing::Message() << int{c.hasResidual} << int{c.cbp} << c.codecVersion << c.lowerRebuilt);
    ChainLayer base(2, 2), lower(1, 1);
    base.mbs[0].hasResidual = c.hasResidual;
    base.mbs[0].cbp = c.cbp;
    base.LumaDc(8, 8, 8, 8, 4, kChainDc4x4For200);
    base.ChromaDc(4, 4, 4, 4, kChainChromaDcFor200);
    lower.LumaDc(4, 4, 4, 4, 4, kChainDc4x4For100);
    lower.ChromaDc(0, 0, 4, 4, kChainChromaDcFor100);
    lower.record.ratioKind = 1;
    lower.record.rebuilt = c.lowerRebuilt;
    if (c.lowerRebuilt)
      for (std::vector<QelInt16>& plane : lower.residual) plane.assign(plane.size(), 50);
    base.record.lower = &lower.record;
    context_.mbColumn = context_.mbRow = 1;
    context_.codecVersion = c.codecVersion;
    ASSERT_TRUE(QelInterLayerResidualPredict_(&base.record, &context_, true, false, 1));
    ExpectOutput(c.expected, c.expected);
  }
}

TEST_F(H264InterLayerResidualChain, EqualResolutionRebuildsAndCopiesTheWholeMacroblock) {
  ChainLayer base(1, 1);
  base.LumaDc(0, 0, 16, 16, 4, kChainDc4x4For200);
  base.ChromaDc(0, 0, 8, 8, kChainChromaDcFor100);
  // Outside the window to the right and below: clamped onto the macroblock.
  context_.mbColumn = context_.mbRow = 3;
  ASSERT_TRUE(QelInterLayerResidualPredict_(&base.record, &context_, true, false, 0));
  ExpectOutput(200, 100);
}

TEST_F(H264InterLayerResidualChain, GeneralRatioRebuildsTheMacroblocksItsWindowReaches) {
  ChainLayer base(3, 1);
  base.LumaDc(0, 0, 48, 16, 4, kChainDc4x4For200);
  base.ChromaDc(0, 0, 24, 8, kChainChromaDcFor200);
  base.record.luma = {0, 0, 1 << 16, 1 << 16, 0, 0, 16, 16, 0, 0};
  base.record.chroma = base.record.luma;
  context_.mbColumn = 1;
  ASSERT_TRUE(QelInterLayerResidualPredict_(&base.record, &context_, true, false, 2));
  ExpectOutput(200, 200);
  // Macroblock 1 and the one its window reaches past its right edge.
  EXPECT_EQ(99, base.residual[0][0]);
  EXPECT_EQ(200, base.residual[0][47]);
}

}  // namespace
