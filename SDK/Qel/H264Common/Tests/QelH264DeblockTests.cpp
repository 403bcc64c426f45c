// The loop filter as worked cases of H.264 8.7: the sample filters for bS
// below 4 and equal to 4 on one line, chroma's edges and strengths, the
// internal boundary strengths of each macroblock type, and the driver's
// decisions on two macroblocks side by side.
#include "H264Common/QelH264CodecCommon.h"
#include "H264Common/QelH264Deblock.h"
#include "H264Common/QelH264DeblockKernels.h"
#include "Support/QelTestAllocators.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

class H264Deblock : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(QelH264CodecCommonInitialize()); }
  static void TearDownTestSuite() { QelH264CodecCommonUninitialize(); }
};

// A 16-row area whose column 4 is the first q0 of edge 0 of a vertical-edge
// call; every row holds p3..q3 = the given samples around that edge.
struct EdgeArea {
  static constexpr QelInt kStride = 24;
  std::vector<QelUint8> bytes = std::vector<QelUint8>(kStride * 16, 0);
  QelUint8* block = bytes.data() + 4;
  explicit EdgeArea(std::array<QelInt, 8> line) {
    for (QelInt r = 0; r < 16; ++r) {
      for (QelInt c = 0; c < 8; ++c) bytes[r * kStride + c] = static_cast<QelUint8>(line[c]);
      // Flat beyond q3, so the internal edges have nothing to do.
      for (QelInt c = 8; c < kStride; ++c) bytes[r * kStride + c] = static_cast<QelUint8>(line[7]);
    }
  }
  std::array<QelInt, 8> Line(QelInt r) const {
    std::array<QelInt, 8> out;
    for (QelInt c = 0; c < 8; ++c) out[c] = bytes[r * kStride + c];
    return out;
  }
};

using Line = std::array<QelInt, 8>;  // p3 p2 p1 p0 q0 q1 q2 q3
const Line kEdgeLine = {58, 60, 62, 64, 72, 74, 76, 78};

TEST_F(H264Deblock, LumaLineFilters) {
  struct Case {
    QelUint8 bS, alpha, beta, tc0;
    Line expected;
  } cases[] = {
      {2, 20, 6, 2, {58, 60, 64, 67, 69, 72, 76, 78}},  // delta 3 (tC 4), p1 + 2, q1 - 2
      {4, 40, 6, 0, {58, 62, 65, 66, 70, 72, 74, 78}},  // strong: |p0 - q0| < 40 / 4 + 2
      {4, 12, 6, 0, {58, 60, 62, 66, 71, 74, 76, 78}},  // not strong: p0 and q0 only
      {0, 40, 6, 2, kEdgeLine},                         // bS 0
      {2, 8, 6, 2, kEdgeLine},                          // |p0 - q0| = 8 not below alpha
      {2, 20, 2, 2, kEdgeLine},                         // |p1 - p0| = 2 not below beta
  };
  for (const Case& c : cases) {
    EdgeArea area(kEdgeLine);
    const QelUint8 alpha[2] = {c.alpha, 0}, beta[2] = {c.beta, 0};
    QelUint8 tC0[16] = {}, bS[16] = {};
    for (QelInt s = 0; s < 4; ++s) tC0[s] = c.tc0, bS[s] = c.bS;
    QelDeblockFilterLumaVerticalEdge_C(area.block, EdgeArea::kStride, alpha, beta, tC0, bS);
    for (QelInt r = 0; r < 16; ++r) ASSERT_EQ(c.expected, area.Line(r)) << "bS " << int{c.bS} << " row " << r;
  }
}

TEST_F(H264Deblock, SegmentsTakeTheirOwnStrength) {
  EdgeArea area(kEdgeLine);
  const QelUint8 alpha[2] = {20, 0}, beta[2] = {6, 0};
  QelUint8 tC0[16] = {2, 2, 2, 2}, bS[16] = {2, 0, 0, 0};
  QelDeblockFilterLumaVerticalEdge_C(area.block, EdgeArea::kStride, alpha, beta, tC0, bS);
  const Line filtered = {58, 60, 64, 67, 69, 72, 76, 78};
  for (QelInt r = 0; r < 16; ++r) EXPECT_EQ(r < 4 ? filtered : kEdgeLine, area.Line(r));
  // The same line across a horizontal edge (the area transposed).
  std::vector<QelUint8> column(8 * 16);
  for (QelInt r = 0; r < 8; ++r)
    for (QelInt c = 0; c < 16; ++c) column[r * 16 + c] = static_cast<QelUint8>(kEdgeLine[r]);
  QelDeblockFilterLumaHorizontalEdge_C(column.data() + 4 * 16, 16, alpha, beta, tC0, bS);
  EXPECT_EQ(67, column[3 * 16 + 0]);
  EXPECT_EQ(64, column[3 * 16 + 4]);
}

TEST_F(H264Deblock, ChromaEdgesUseLumaEdgesZeroAndTwo) {
  // Chroma 8x8: the step between columns 3 and 4 (chroma edge 1).
  std::vector<QelUint8> plane(8 * 10, 0);
  QelUint8* block = plane.data() + 2;
  const QelInt values[10] = {60, 62, 62, 62, 62, 64, 72, 74, 74, 74};  // block columns -2 .. 7
  for (QelInt r = 0; r < 8; ++r)
    for (QelInt c = 0; c < 10; ++c) plane[r * 10 + c] = static_cast<QelUint8>(values[c]);
  const QelUint8 alpha[2] = {0, 20}, beta[2] = {0, 6};
  QelUint8 tC0[8] = {0, 0, 0, 0, 1, 1, 1, 1}, bS[16] = {};
  for (QelInt s = 4; s < 8; ++s) bS[s] = 3;  // luma edge 1: not a chroma edge
  const std::vector<QelUint8> before = plane;
  QelDeblockFilterChromaVerticalEdge_C(block, 10, alpha, beta, tC0, bS);
  EXPECT_EQ(before, plane);
  for (QelInt s = 8; s < 12; ++s) bS[s] = 2;
  QelDeblockFilterChromaVerticalEdge_C(block, 10, alpha, beta, tC0, bS);
  // Chroma edge 1 at x = 4: p1 = 62, p0 = 64, q0 = 72, q1 = 74.
  for (QelInt r = 0; r < 8; ++r) {
    EXPECT_EQ(66, block[r * 10 + 3]) << r;  // tC = 2: delta (32 - 12 + 4) >> 3 = 3, clipped to 2
    EXPECT_EQ(70, block[r * 10 + 4]) << r;
    EXPECT_EQ(before[r * 10 + 4], block[r * 10 + 2]);  // p1 unchanged
  }
}

QelH264Macroblock InterMacroblock(QelUint8 partitionMode) {
  QelH264Macroblock mb{};
  mb.type = QEL_H264MB_InterP;
  mb.partitionMode = partitionMode;
  return mb;
}

TEST_F(H264Deblock, InternalEdgeStrengths) {
  auto run = [](const QelH264Macroblock& mb, QelUint direction, bool rule) {
    std::array<QelUint8, 12> out;
    out.fill(9);
    QelGetInternalEdgeBs_C(&mb, QelH264DeblockEdgeBlocks[direction], QelH264DeblockEdgePartitions[direction],
                           QelH264DeblockEdgeSubBlocks[direction], direction, rule, out.data());
    return out;
  };
  std::array<QelUint8, 12> threes, zeros, nines;
  threes.fill(3), zeros.fill(0), nines.fill(9);
  QelH264Macroblock intra{};
  intra.type = QEL_H264MB_Intra4x4;
  EXPECT_EQ(threes, run(intra, 1, true));
  QelH264Macroblock skip = InterMacroblock(0);
  skip.type = QEL_H264MB_SkipP;
  EXPECT_EQ(zeros, run(skip, 1, false));
  QelH264Macroblock b{};
  b.type = QEL_H264MB_InterB;
  EXPECT_EQ(nines, run(b, 1, false));
  QelH264Macroblock single = InterMacroblock(0);
  EXPECT_EQ(zeros, run(single, 0, false));
  single.nonZero[3] = 1;  // raster block 5: column 1, row 1
  // Vertical: edge 1 (between columns 0 and 1) and edge 2 (1 and 2), row 1.
  EXPECT_EQ((std::array<QelUint8, 12>{0, 2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0}), run(single, 1, false));
  // Horizontal: edges 1 and 2 at column 1.
  EXPECT_EQ((std::array<QelUint8, 12>{0, 2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0}), run(single, 0, false));
  QelH264Macroblock split = InterMacroblock(3);
  for (QelInt i = 0; i < 16; ++i)
    split.mv[i] = {static_cast<QelInt16>(i < 4 ? 0 : 3), static_cast<QelInt16>(i < 4 ? 0 : 3)};
  EXPECT_EQ(zeros, run(split, 1, false));  // 3 quarter samples apart in both components
  split.mv[4].x = 4;                       // partition 1, block 4: the upper-left of the right half
  EXPECT_EQ((std::array<QelUint8, 12>{0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}), run(split, 1, false));
  split.mv[4].x = 3;
  split.refPicture[2] = 7;  // the lower-left partition refers to another picture
  EXPECT_EQ((std::array<QelUint8, 12>{0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0}), run(split, 1, false));
  EXPECT_EQ((std::array<QelUint8, 12>{0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0}), run(split, 0, false));
  QelH264Macroblock base{};
  base.type = QEL_H264MB_IntraBase;
  base.nonZero[0] = 1;
  EXPECT_EQ((std::array<QelUint8, 12>{1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), run(base, 1, true));
  EXPECT_EQ(threes, run(base, 1, false));
}

TEST_F(H264Deblock, Tables) {
  EXPECT_EQ(0, QelH264DeblockAlpha[15]);
  EXPECT_EQ(4, QelH264DeblockAlpha[16]);
  EXPECT_EQ(25, QelH264DeblockAlpha[30]);
  EXPECT_EQ(255, QelH264DeblockAlpha[51]);
  EXPECT_EQ(8, QelH264DeblockBeta[30]);
  EXPECT_EQ(18, QelH264DeblockBeta[51]);
  EXPECT_EQ((std::array<QelUint8, 5>{0, 1, 1, 2, 0}), std::to_array(QelH264DeblockTc0[30]));
  EXPECT_EQ((std::array<QelUint8, 5>{0, 13, 17, 25, 0}), std::to_array(QelH264DeblockTc0[51]));
  for (QelInt i = 1; i < 52; ++i) {
    EXPECT_LE(QelH264DeblockAlpha[i - 1], QelH264DeblockAlpha[i]);
    EXPECT_LE(QelH264DeblockBeta[i - 1], QelH264DeblockBeta[i]);
    for (QelInt bs = 1; bs < 4; ++bs) EXPECT_LE(QelH264DeblockTc0[i - 1][bs], QelH264DeblockTc0[i][bs]);
  }
}

// Two macroblocks side by side, 100 on the left and 104 on the right.
class H264DeblockPicture : public H264Deblock {
 protected:
  void SetUp() override {
    ASSERT_NE(nullptr, QelVideoCodecPictureConstruct(&picture_, 32, 16, 0, 0, 0, false, 0, allocator_));
    for (QelInt r = 0; r < 16; ++r)
      for (QelInt c = 0; c < 32; ++c) picture_.y[r * picture_.lumaStride + c] = c < 16 ? 100 : 104;
    for (QelInt r = 0; r < 8; ++r)
      for (QelInt c = 0; c < 16; ++c)
        picture_.u[r * picture_.chromaStride + c] = picture_.v[r * picture_.chromaStride + c] = 128;
    for (QelInt i = 0; i < 2; ++i) {
      mbs_[i] = InterMacroblock(0);
      mbs_[i].qpY = mbs_[i].qpCb = mbs_[i].qpCr = 30;
      mbs_[i].lumaOffset = 16 * i;
      mbs_[i].chromaOffset = 8 * i;
      mbs_[i].deblockSource = 1;
    }
  }
  void TearDown() override { QelVideoCodecPictureDestruct(&picture_); }
  bool BoundaryFiltered() const { return picture_.y[15] != 100 || picture_.y[16] != 104; }
  qel::test::CountingAllocator allocator_;
  QelVideoCodecPicture picture_{};
  QelH264Macroblock mbs_[2];
  QelUint8 availability_[2] = {0, QEL_H264NEIGHBOUR_A};
};

TEST_F(H264DeblockPicture, MotionThreeApartLeavesTheBoundary) {
  mbs_[1].mv[0] = {3, -3};
  QelH264DeblockSlice(&picture_, mbs_, availability_, 2, 0, 1, false);
  EXPECT_FALSE(BoundaryFiltered());
  EXPECT_EQ(1, mbs_[1].deblocked);
}

TEST_F(H264DeblockPicture, MotionFourApartFiltersWithStrengthOne) {
  mbs_[1].mv[0] = {0, 4};
  QelH264DeblockSlice(&picture_, mbs_, availability_, 2, 0, 1, false);
  // indexA 30: tC0 1, tC = 3 (flat sides), delta (16 + 4) >> 3 = 2.
  EXPECT_EQ(102, picture_.y[15]);
  EXPECT_EQ(102, picture_.y[16]);
  EXPECT_EQ(101, picture_.y[14]);  // p1 moves by Clip3(-1, 1, ...)
}

TEST_F(H264DeblockPicture, IntraPictureLeavesInterNeighbours) {
  mbs_[1].type = QEL_H264MB_Intra16x16;
  QelH264DeblockSliceIntra(&picture_, mbs_, availability_, 2, 0, 1, false, 0, 0, 0);
  EXPECT_FALSE(BoundaryFiltered());
  mbs_[0].type = QEL_H264MB_Intra4x4;
  QelH264DeblockSliceIntra(&picture_, mbs_, availability_, 2, 0, 1, false, 1, 0, 0);  // idc 1
  EXPECT_FALSE(BoundaryFiltered());
  QelH264DeblockSliceIntra(&picture_, mbs_, availability_, 2, 0, 1, false, 0, 0, 0);
  EXPECT_TRUE(BoundaryFiltered());  // bS 4 between intra macroblocks
}

TEST_F(H264DeblockPicture, SliceBoundariesWaitForTheSecondStage) {
  mbs_[1].mv[0] = {0, 8};
  availability_[1] = 0;  // the left neighbour lies in another slice
  for (QelH264Macroblock& mb : mbs_) mb.disableDeblockingFilterIdc = 3;
  QelH264DeblockSlice(&picture_, mbs_, availability_, 2, 0, 1, false);
  EXPECT_FALSE(BoundaryFiltered());
  mbs_[1].disableDeblockingFilterIdc = 1;
  QelH264DeblockSliceBoundaries(&picture_, mbs_, availability_, 2, 2, false);
  EXPECT_FALSE(BoundaryFiltered());  // idc 1 is never filtered
  mbs_[1].disableDeblockingFilterIdc = 3;
  QelH264DeblockSliceBoundaries(&picture_, mbs_, availability_, 2, 2, false);
  EXPECT_TRUE(BoundaryFiltered());
}

// Settings 4 to 6 of slices in scalable extension filter as 0, 2 and 3
// but leave chroma: intra neighbours with a step in both.
TEST_F(H264DeblockPicture, LumaOnlySettingsLeaveChroma) {
  struct Case {
    QelUint8 idc;
    bool sameSlice;
    bool lumaFirstStage, lumaSecondStage, chroma;
  };
  for (const Case c :
       {Case{0, true, true, true, true}, Case{4, true, true, true, false}, Case{5, false, false, false, false},
        Case{6, false, false, true, false}, Case{3, false, false, true, true}}) {
    SCOPED_TRACE(testing::Message() << "idc " << int{c.idc} << ", same slice " << c.sameSlice);
    TearDown();
    SetUp();
    for (QelInt r = 0; r < 8; ++r)
      for (QelInt col = 8; col < 16; ++col) picture_.u[r * picture_.chromaStride + col] = 134;
    availability_[1] = c.sameSlice ? QEL_H264NEIGHBOUR_A : 0;
    for (QelH264Macroblock& mb : mbs_) {
      mb.type = QEL_H264MB_Intra16x16;
      mb.disableDeblockingFilterIdc = c.idc;
    }
    QelH264DeblockSlice(&picture_, mbs_, availability_, 2, 0, 1, false);
    EXPECT_EQ(c.lumaFirstStage, BoundaryFiltered());
    // The second stage belongs to settings 3 and 6.
    if (c.idc == 3 || c.idc == 6) QelH264DeblockSliceBoundaries(&picture_, mbs_, availability_, 2, 2, false);
    EXPECT_EQ(c.lumaSecondStage, BoundaryFiltered());
    EXPECT_EQ(c.chroma, picture_.u[7] != 128 || picture_.u[8] != 134);
    EXPECT_EQ(128, picture_.v[7]);
  }
}

TEST_F(H264DeblockPicture, TransformEightByEightSkipsEdgesOneAndThree) {
  // A step at x = 20 (luma edge 1 of the right macroblock) and at x = 24 (edge 2).
  for (QelInt r = 0; r < 16; ++r)
    for (QelInt c = 16; c < 32; ++c) picture_.y[r * picture_.lumaStride + c] = c < 20 ? 104 : c < 24 ? 108 : 112;
  mbs_[1].nonZero[1] = mbs_[1].nonZero[4] = 1;  // coefficients on both sides of edges 1 and 2
  mbs_[1].transform8x8 = 1;
  QelH264DeblockMacroblockInter(&picture_, &mbs_[1], false, false, 2, 0, 0, false);
  EXPECT_EQ(104, picture_.y[19]);
  EXPECT_EQ(108, picture_.y[20]);
  EXPECT_NE(108, picture_.y[23]);  // edge 2 filtered
}

}  // namespace
