// The block helpers, non-zero flags and weighted prediction: orders of the
// 4x4 blocks, the 8x8 merge, the DC gather, macroblock copies between
// pictures, the weighted prediction formulas with their clipping and the
// refusal of parameters outside the standard's ranges, and the module's
// start-up.
#include "H264Common/QelH264BlockHelpers.h"
#include "H264Common/QelH264CodecCommon.h"
#include "H264Common/QelH264CodecCommonOptimizedFunctions.h"
#include "H264Common/QelH264NonZeroBlocks.h"
#include "H264Common/QelH264WeightedPrediction.h"
#include "Os/QelLog.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

class H264BlockHelpers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(QelH264CodecCommonInitialize()); }
  static void TearDownTestSuite() { QelH264CodecCommonUninitialize(); }
};

TEST_F(H264BlockHelpers, ModuleStartUpFillsTheTableAndRegistersItsCategory) {
  EXPECT_NE(-1, QelH264CodecCommonLogCategory());
  EXPECT_EQ(QelH264CodecCommonLogCategory(), QelLogCategoryFind("QelH264CodecCommon"));
  EXPECT_LE(0, QelH264CodecCommonOptimizedFunctionsGetVariant("QelInvTrans4x4_"));   // a filled slot
  EXPECT_EQ(-1, QelH264CodecCommonOptimizedFunctionsGetVariant("QelDequantS4x4_"));  // called directly
  EXPECT_NE(nullptr, QelH264CodecCommonOptimizedFunctions.QelWpGetPred_);
}

TEST(H264CodecCommonModule, CategoryStaysValidAcrossRestarts) {
  // The log forgets its categories when its last user stops; the index the
  // module keeps must follow a restart.
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(QelH264CodecCommonInitialize());
    EXPECT_EQ(QelH264CodecCommonLogCategory(), QelLogCategoryFind("QelH264CodecCommon")) << round;
    QelH264CodecCommonUninitialize();
  }
}

TEST_F(H264BlockHelpers, ReorderIsItsOwnInverse) {
  std::array<QelUint8, 16> input{}, once{}, twice{};
  for (QelUint8 i = 0; i < 16; ++i) input[i] = static_cast<QelUint8>(100 + i);
  QelH264ReorderBlocks4x4(once.data(), input.data(), true);
  EXPECT_EQ(104, once[2]);  // raster 2 is decoding block 4
  EXPECT_EQ(102, once[4]);
  QelH264ReorderBlocks4x4(twice.data(), once.data(), true);
  EXPECT_EQ(input, twice);
  std::array<QelUint8, 16> untouched{};
  untouched.fill(7);
  QelH264ReorderBlocks4x4(untouched.data(), input.data(), false);
  for (QelUint8 v : untouched) EXPECT_EQ(7, v);
}

TEST_F(H264BlockHelpers, MergeNonZero8x8) {
  std::array<QelUint8, 16> raster{}, out{};
  raster[6] = 1;
  QelH264MergeNonZero8x8(out.data(), raster.data(), false);
  EXPECT_EQ((std::array<QelUint8, 16>{0, 0, 1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}), out);
  QelH264MergeNonZero8x8(out.data(), raster.data(), true);
  EXPECT_EQ((std::array<QelUint8, 16>{0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}), out);
}

TEST_F(H264BlockHelpers, GatherChromaDc) {
  std::vector<QelInt16> coefficients(8 * 8, 0);
  coefficients[0] = 1, coefficients[4] = 2, coefficients[32] = 3, coefficients[36] = 4;
  QelInt16 dc[4];
  QelH264GatherChromaDc(dc, coefficients.data(), 8);
  EXPECT_EQ((std::array<QelInt16, 4>{1, 2, 3, 4}), std::to_array(dc));
}

TEST_F(H264BlockHelpers, NonZeroFlagsInDecodingOrder) {
  std::vector<QelInt16> values(16 * 20, 0);
  QelUint8 flags[16];
  values[2 * 20 + 5] = -3;  // row 2, column 5: raster block 1, decoding block 1
  QelCheckZeroBlksInAnMbInt16_C(values.data(), 20, flags, false);
  for (QelInt i = 0; i < 16; ++i) EXPECT_EQ(i == 1, flags[i]) << i;
  QelCheckZeroBlksInAnMbInt16_C(values.data(), 20, flags, true);
  for (QelInt i = 0; i < 16; ++i) EXPECT_EQ(i < 4, flags[i]) << i;
  values[2 * 20 + 5] = 0;
  values[12 * 20 + 8] = 1, values[13 * 20 + 9] = -1;  // cancelling values in raster block 14 (decoding 14)
  QelCheckZeroBlksInAnMbInt16_C(values.data(), 20, flags, false);
  for (QelInt i = 0; i < 16; ++i) EXPECT_EQ(i == 14, flags[i]) << i;
}

TEST_F(H264BlockHelpers, SingleListWeights) {
  struct Case {
    QelUint logWD;
    QelInt weight, offset;
    QelUint8 sample, expected;
  } cases[] = {
      {0, 1, 0, 77, 77},       {5, 32, 0, 77, 77},      {1, 3, 0, 5, 8},       // (15 + 1) >> 1
      {2, 5, -10, 9, 1},       {0, 2, 100, 100, 255},   {0, -3, 0, 10, 0},     // clipped
      {7, 127, 127, 255, 255}, {3, -128, -128, 200, 0}, {8, 1, 0, 77, 77},     // denominator 8: refused
      {40, 1, 0, 77, 77},      {2, 128, 0, 77, 77},     {2, 1, -129, 77, 77},  // out of range: refused
  };
  for (const Case& c : cases) {
    QelUint8 block[2 * 3] = {c.sample, c.sample, 0, c.sample, c.sample, 0};
    QelWpGetPred_C(c.logWD, c.weight, c.offset, block, 3, 2, 2);
    EXPECT_EQ(c.expected, block[0]) << c.logWD << " " << c.weight << " " << c.offset;
    EXPECT_EQ(c.expected, block[4]);
    EXPECT_EQ(0, block[2]);  // outside the block
  }
  QelUint8 untouched = 9;
  QelWpGetPred_C(2, 50, 3, &untouched, 1, 0, 1);
  EXPECT_EQ(9, untouched);
}

TEST_F(H264BlockHelpers, TwoListWeights) {
  const QelUint8 p0[2] = {100, 10}, p1[2] = {50, 20};
  QelUint8 out[2];
  QelWpGetPredBi_(0, 1, 2, 1, 3, p0, 2, p1, 2, out, 2, 2, 1);
  EXPECT_EQ(((100 + 50 + 1) >> 1) + 3, out[0]);
  // (-2000 + 3000 + 4) >> 3 = 125, then (-5 + 0 + 1) >> 1 = -2.
  QelWpGetPredBi_(2, -20, -5, 60, 0, p0, 2, p1, 2, out, 2, 2, 1);
  EXPECT_EQ(123, out[0]);
  EXPECT_EQ(123, out[1]);
  QelWpGetPredBi_(0, -128, -128, 0, -128, p0, 2, p1, 2, out, 2, 2, 1);
  EXPECT_EQ(0, out[0]);
  out[0] = 42;
  QelWpGetPredBi_(8, 1, 0, 1, 0, p0, 2, p1, 2, out, 2, 1, 1);  // refused
  EXPECT_EQ(42, out[0]);
}

TEST_F(H264BlockHelpers, MacroblockWeightsPerPartition) {
  QelH264WeightTable table{};
  table.lumaLog2WeightDenom = 1;
  table.chromaLog2WeightDenom = 0;
  for (QelInt i = 0; i < 16; ++i)
    table.entries[i] = {static_cast<QelInt16>(2 + i), 0, 1, static_cast<QelInt16>(i), 1, -1};
  std::vector<QelUint8> luma(16 * 16, 10), cb(8 * 8, 50), cr(8 * 8, 50);
  const QelUint8 refIdx[4] = {0, 1, 2, 3};
  ASSERT_TRUE(QelH264WeightMacroblockPrediction(&table, refIdx, luma.data(), 16, cb.data(), cr.data(), 8));
  for (QelInt r = 0; r < 16; ++r)
    for (QelInt c = 0; c < 16; ++c) {
      const QelInt partition = (r / 8) * 2 + c / 8;
      ASSERT_EQ((10 * (2 + partition) + 1) >> 1, luma[r * 16 + c]) << r << "," << c;
    }
  for (QelInt r = 0; r < 8; ++r)
    for (QelInt c = 0; c < 8; ++c) {
      EXPECT_EQ(50 + (r / 4) * 2 + c / 4, cb[r * 8 + c]);
      EXPECT_EQ(49, cr[r * 8 + c]);
    }
  const std::vector<QelUint8> before = luma;
  const QelUint8 tooFar[4] = {0, 16, 0, 0};
  EXPECT_FALSE(QelH264WeightMacroblockPrediction(&table, tooFar, luma.data(), 16, cb.data(), cr.data(), 8));
  table.lumaLog2WeightDenom = 65535;  // a 16-bit ue(v) from a damaged header
  EXPECT_FALSE(QelH264WeightMacroblockPrediction(&table, refIdx, luma.data(), 16, cb.data(), cr.data(), 8));
  EXPECT_EQ(before, luma);
}

TEST_F(H264BlockHelpers, IntraMacroblocksCopiedBetweenPictures) {
  qel::test::CountingAllocator allocator;
  QelVideoCodecPicture source, destination, narrow;
  ASSERT_NE(nullptr, QelVideoCodecPictureConstruct(&source, 32, 16, 0, 0, 0, false, 0, allocator));
  ASSERT_NE(nullptr, QelVideoCodecPictureConstruct(&destination, 32, 16, 0, 0, 0, false, 0, allocator));
  ASSERT_NE(nullptr, QelVideoCodecPictureConstruct(&narrow, 8, 16, 0, 0, 0, false, 0, allocator));
  for (QelInt r = 0; r < 16; ++r)
    for (QelInt c = 0; c < 32; ++c) {
      source.y[r * source.lumaStride + c] = static_cast<QelUint8>(c + 1);
      destination.y[r * destination.lumaStride + c] = 0;
    }
  for (QelInt r = 0; r < 8; ++r)
    for (QelInt c = 0; c < 16; ++c) {
      source.u[r * source.chromaStride + c] = source.v[r * source.chromaStride + c] = 200;
      destination.u[r * destination.chromaStride + c] = destination.v[r * destination.chromaStride + c] = 0;
    }
  QelH264Macroblock mbs[2] = {};
  mbs[0].type = QEL_H264MB_InterP;
  mbs[1].type = QEL_H264MB_Intra16x16;
  mbs[1].lumaOffset = 16;
  mbs[1].chromaOffset = 8;
  EXPECT_EQ(0, QelH264CopyIntraMacroblocks(&source, &destination, mbs, 2));
  for (QelInt c = 0; c < 32; ++c) EXPECT_EQ(c < 16 ? 0 : c + 1, destination.y[15 * destination.lumaStride + c]) << c;
  EXPECT_EQ(0, destination.v[7 * destination.chromaStride + 7]);
  EXPECT_EQ(200, destination.v[7 * destination.chromaStride + 8]);
  EXPECT_EQ(0, QelH264CopyMacroblock(&source, &destination, &mbs[0]));
  EXPECT_EQ(1, destination.y[0]);
  EXPECT_EQ(-1, QelH264CopyIntraMacroblocks(&source, &narrow, mbs, 2));
  for (QelVideoCodecPicture* p : {&source, &destination, &narrow}) QelVideoCodecPictureDestruct(p);
}

}  // namespace
