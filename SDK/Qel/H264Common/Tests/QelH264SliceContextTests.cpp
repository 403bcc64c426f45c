// The slice coding context: availability at slice starts, neighbour
// loading into the caches (with the CABAC increments), and motion vector
// prediction as worked cases of H.264 8.4.1.3 and 8.4.1.1.
#include "H264Common/QelH264CodecCommon.h"
#include "H264Common/QelH264SliceContext.h"
#include "Support/QelTestAllocators.h"
#include "VideoCodec/QelVideoCodecBlocks.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

using qel::test::CountingAllocator;
using qel::test::RefusingAllocator;

class H264SliceContext : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(QelH264CodecCommonInitialize()); }
  static void TearDownTestSuite() { QelH264CodecCommonUninitialize(); }
  void SetUp() override { ASSERT_NE(nullptr, QelH264SliceContextConstruct(&context_, allocator_)); }
  void TearDown() override { QelH264SliceContextDestruct(&context_); }
  CountingAllocator allocator_;
  QelH264SliceContext context_;
};

constexpr QelUint kAll = QEL_H264NEIGHBOUR_A | QEL_H264NEIGHBOUR_B | QEL_H264NEIGHBOUR_C | QEL_H264NEIGHBOUR_D;

TEST_F(H264SliceContext, ConstructionAndMacroblockStart) {
  EXPECT_NE(nullptr, context_.bitBuffer);
  RefusingAllocator refusing(1);
  QelH264SliceContext other;
  EXPECT_EQ(nullptr, QelH264SliceContextConstruct(&other, refusing));
  QelH264SliceContextStartMacroblock(&context_, 13, QEL_H264NEIGHBOUR_A, 5);
  EXPECT_EQ(2u, context_.mbRow);
  EXPECT_EQ(3u, context_.mbColumn);
  QelUint8 luma[16], chroma[4];
  QelVideoCodecBuildAvailabilityPair(luma, 4, chroma, 2, QEL_H264NEIGHBOUR_A);
  EXPECT_EQ(0, std::memcmp(luma, context_.blockAvailability, 16));
  EXPECT_EQ(0, std::memcmp(chroma, context_.blockAvailability + 16, 4));
}

TEST_F(H264SliceContext, SliceStartingInTheMiddleOfARow) {
  std::vector<QelUint8> flags(12, kAll), started(12, 0);
  EXPECT_EQ(1u, QelH264UpdateAvailabilityForSlice(flags.data(), started.data(), 5, 4, 12));
  EXPECT_EQ(0, flags[5]);
  EXPECT_EQ(QEL_H264NEIGHBOUR_A, flags[6]);
  EXPECT_EQ(QEL_H264NEIGHBOUR_A, flags[7]);
  EXPECT_EQ(kAll & ~QEL_H264NEIGHBOUR_D, flags[9]);  // below the first: no upper-left
  EXPECT_EQ(kAll, flags[8]);                         // below-left keeps (gains) its upper-right
  EXPECT_EQ(1, started[5]);
  // A second slice starting at 7 stops the first one's row walk there.
  std::vector<QelUint8> f2(12, kAll), s2(12, 0);
  s2[7] = 1;
  QelH264UpdateAvailabilityForSlice(f2.data(), s2.data(), 5, 4, 12);
  EXPECT_EQ(kAll, f2[7]);
  EXPECT_EQ(kAll, f2[9]);  // the row was not reached: the row below is left alone
  EXPECT_EQ(0u, QelH264UpdateAvailabilityForSlice(f2.data(), s2.data(), 12, 4, 12));
}

// Macroblocks 0..5 of a picture 3 wide; the current one is 4 (row 1, column 1).
struct Neighbourhood {
  QelH264Macroblock mbs[6] = {};
  Neighbourhood() {
    for (QelH264Macroblock& mb : mbs) mb.type = QEL_H264MB_InterP;
    for (QelUint8 i = 0; i < 16; ++i) {
      mbs[1].mv[i] = {static_cast<QelInt16>(i), static_cast<QelInt16>(-i)};  // B
      mbs[1].mvd[i] = {static_cast<QelInt16>(2 * i), 0};
      mbs[0].mv[i] = {100, 100};  // D
      mbs[2].mv[i] = {7, 7};      // C
    }
    for (QelUint8 p = 0; p < 4; ++p) mbs[1].refIdx[p] = p;
    mbs[0].refIdx[3] = 64;              // D's vectors are not indexes
    mbs[3].type = QEL_H264MB_Intra4x4;  // A
  }
};

TEST_F(H264SliceContext, NeighbourLoading) {
  Neighbourhood n;
  QelH264LoadNeighboursCavlc(&n.mbs[4], kAll, 3, &context_);
  // The own partitions read not available until the caller decides them.
  EXPECT_EQ((std::array<QelUint8, 12>{64, 2, 3, 0, 128, 192, 192, 192, 128, 192, 192, 192}),
            std::to_array(context_.refCache));
  EXPECT_EQ(10, context_.mvCache[1].x);  // B's block 10 above column 0
  EXPECT_EQ(15, context_.mvCache[4].x);  // B's block 15 above column 3
  EXPECT_EQ(7, context_.mvCache[5].x);   // C's block 10
  EXPECT_EQ(0, context_.mvCache[0].x);   // D's reference is no index
  EXPECT_EQ(0, context_.mvCache[6].x);   // A is intra
  QelH264LoadNeighboursCavlc(&n.mbs[4], QEL_H264NEIGHBOUR_A, 3, &context_);
  EXPECT_EQ(192, context_.refCache[1]);
  EXPECT_EQ(0, context_.mvCache[1].x);
}

TEST_F(H264SliceContext, CabacIncrements) {
  Neighbourhood n;
  n.mbs[3].type = QEL_H264MB_IPcm;
  n.mbs[3].intraChromaMode = 1;
  n.mbs[1].cbp = 0x12;  // luma bit 1, chroma 1
  n.mbs[1].cbfCbDc = 1;
  n.mbs[1].cbf[14] = 1;
  n.mbs[1].baseMode = 1;
  n.mbs[1].motionPred[3] = 1;
  context_.cbfLumaCache[12] = 9;  // cleared by the load
  QelH264LoadNeighboursCabac(&n.mbs[4], kAll, 3, &context_);
  EXPECT_EQ(2, context_.skipInc);
  EXPECT_EQ(2, context_.mbTypeInc);
  EXPECT_EQ(0, context_.cbpLumaA);     // I_PCM
  EXPECT_EQ(0x0C, context_.cbpLumaB);  // bits 2 and 3 not coded
  EXPECT_EQ(1 + 2, context_.cbpChromaBin0);
  EXPECT_EQ(1 + 4, context_.cbpChromaBin1);
  EXPECT_EQ(1, context_.chromaPredInc);
  EXPECT_EQ(1, context_.cbfLumaDcInc);  // I_PCM counts 1
  EXPECT_EQ(1 + 2, context_.cbfCbDcInc);
  EXPECT_EQ(1, context_.baseModeInc);      // A has base mode 0, B has it set
  EXPECT_EQ(1, context_.cbfLumaCache[3]);  // B's block 14
  EXPECT_EQ(1, context_.cbfLumaCache[5]);  // A is I_PCM
  EXPECT_EQ(0, context_.cbfLumaCache[12]);
  EXPECT_EQ(0, context_.refGtZeroCache[1]);  // B has base mode
  EXPECT_EQ(20, context_.mvdCache[1].x);     // B's block 10
}

TEST_F(H264SliceContext, Median) {
  EXPECT_EQ(4, QelH264Median3(0, 4, 8));
  EXPECT_EQ(-2, QelH264Median3(5, -2, -9));
  EXPECT_EQ(3, QelH264Median3(3, 3, 7));
}

// Caches with the given neighbours of the 16x16 macroblock.
struct Caches {
  QelH264Mv mv[30] = {};
  QelUint8 ref[12];
  Caches() { std::fill(ref, ref + 12, QEL_H264_REF_NotAvailable); }
  void A(QelUint8 r, QelH264Mv v) { ref[4] = ref[8] = r, mv[6] = mv[12] = mv[18] = mv[24] = v; }
  void B(QelUint8 r, QelH264Mv v) { ref[1] = ref[2] = r, mv[1] = mv[2] = mv[3] = mv[4] = v; }
  void C(QelUint8 r, QelH264Mv v) { ref[3] = r, mv[5] = v; }
  void D(QelUint8 r, QelH264Mv v) { ref[0] = r, mv[0] = v; }
};

TEST_F(H264SliceContext, MotionVectorPrediction) {
  QelH264Mv out{};
  Caches onlyA;
  onlyA.A(3, {5, -6});
  QelH264PredictMv16x16(onlyA.mv, onlyA.ref, 0, &out);  // B and C missing: mvA whatever its reference
  EXPECT_EQ(5, out.x);
  EXPECT_EQ(-6, out.y);
  Caches median;
  median.A(QEL_H264_REF_Intra, {0, 0});
  median.B(0, {4, 12});
  median.C(0, {8, -4});
  QelH264PredictMv16x16(median.mv, median.ref, 0, &out);  // intra A contributes (0, 0)
  EXPECT_EQ(4, out.x);
  EXPECT_EQ(0, out.y);
  Caches single = median;
  single.C(1, {8, -4});
  QelH264PredictMv16x16(single.mv, single.ref, 0, &out);  // only B has reference 0
  EXPECT_EQ(4, out.x);
  EXPECT_EQ(12, out.y);
  Caches directional;
  directional.A(1, {1, 1});
  directional.B(2, {2, 2});
  directional.C(3, {3, 3});
  QelH264PredictMv(directional.mv, directional.ref, true, false, 2, 0, 0, 4, &out);  // 16x8 upper: B
  EXPECT_EQ(2, out.x);
  QelH264PredictMv(directional.mv, directional.ref, false, true, 3, 1, 4, 2, &out);  // 8x16 right: C
  EXPECT_EQ(3, out.x);
  // C missing: D takes its place (C outside the picture, then C inside the
  // macroblock but decoded later).
  Caches noC;
  noC.A(0, {1, 1});
  noC.B(1, {2, 2});
  noC.D(0, {9, 9});
  QelH264PredictMv16x16(noC.mv, noC.ref, 0, &out);  // A and D match: median(1, 2, 9)
  EXPECT_EQ(2, out.x);
  noC.C(0, {50, 50});
  QelH264PredictMv16x16(noC.mv, noC.ref, 1, &out);  // only B matches
  EXPECT_EQ(2, out.x);
  Caches inside;
  for (QelUint i = 0; i < 30; ++i) inside.mv[i] = {static_cast<QelInt16>(i), 0};
  std::fill(inside.ref, inside.ref + 12, 0);
  inside.ref[7] = inside.ref[11] = QEL_H264_REF_NotAvailable;
  // Block 3 (raster 1, 1): C would be raster (2, 0), block 4, not yet
  // decoded; D is raster (0, 0) at cache 7. A is cache 14 and B cache 8.
  QelH264PredictMv(inside.mv, inside.ref, false, false, 0, 0, 3, 1, &out);
  EXPECT_EQ(QelH264Median3(14, 8, 7), out.x);
}

TEST_F(H264SliceContext, SkipPrediction) {
  Caches caches;
  caches.A(0, {4, 4});
  caches.B(0, {6, 6});
  caches.C(0, {8, 8});
  QelH264Mv out{};
  QelH264PredictSkipMv(caches.mv, caches.ref, QEL_H264NEIGHBOUR_A, &out);  // upper outside the picture
  EXPECT_EQ(0, out.x);
  QelH264PredictSkipMv(caches.mv, caches.ref, kAll, &out);
  EXPECT_EQ(6, out.x);
  caches.A(0, {0, 0});
  QelH264PredictSkipMv(caches.mv, caches.ref, kAll, &out);  // A still with reference 0
  EXPECT_EQ(0, out.x);
  caches.A(QEL_H264_REF_Intra, {0, 0});
  QelH264PredictSkipMv(caches.mv, caches.ref, kAll, &out);  // intra is no reference 0
  EXPECT_EQ(6, out.x);
}

}  // namespace
