// Inter-layer macroblock information: worked records at the three ratios,
// the 3:2 split, merge and fill rules, and the refusal of layer geometries
// whose base addresses would leave the base picture.
#include "H264Common/QelH264InterLayerMotion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

QelH264Macroblock MotionMb(QelUint8 type, QelUint8 partition = 0) {
  QelH264Macroblock mb;
  std::memset(&mb, 0, sizeof mb);
  mb.type = type;
  mb.partitionMode = partition;
  return mb;
}

// Base 4x4 block (x, y) in quadrant order.
QelH264Mv& MotionBlock(QelH264Macroblock& mb, QelInt x, QelInt y) {
  return mb.mv[4 * ((y / 2) * 2 + x / 2) + (y % 2) * 2 + x % 2];
}

bool operator==(QelH264Mv a, QelH264Mv b) { return QelMvEqual_(a, b); }

struct SameRatioCase {
  QelUint8 baseType, basePartition, baseCbp;
  bool inherit;
  QelUint8 type, partition, hasResidual;
  bool subModesCopied;
};

TEST(H264InterLayerMotion, SameResolutionRecords) {
  const SameRatioCase cases[] = {
      {QEL_H264MB_SkipP, 2, 0, false, QEL_H264MB_InterPFromBase, 0, 0, false},
      {QEL_H264MB_SkipB, 0, 0, false, QEL_H264MB_InterBFromBase, 3, 0, false},
      {QEL_H264MB_InterP, 3, 5, false, QEL_H264MB_InterPFromBase, 3, 1, true},
      {QEL_H264MB_InterPFromBase, 1, 0, false, QEL_H264MB_InterPFromBase, 1, 0, true},
      {QEL_H264MB_InterB, 2, 1, false, QEL_H264MB_InterBFromBase, 2, 1, true},
      {QEL_H264MB_Intra16x16, 0, 0, true, QEL_H264MB_Intra16x16 | QEL_H264MB_FromBase, 0, 0, false},
      {QEL_H264MB_Intra4x4, 0, 2, false, QEL_H264MB_IntraBase, 0, 1, false},
  };
  for (const SameRatioCase& c : cases) {
    QelH264Macroblock base = MotionMb(c.baseType, c.basePartition), target = MotionMb(0);
    base.cbp = c.baseCbp;
    base.refIdx[2] = 3;
    base.mv[9] = {-7, 12};
    base.subPartitionModes[1] = 2;
    base.intraPredModes[4] = 6;
    base.intraChromaMode = 3;
    QelInterLayerMbInfoFromBl1To1_(&base, &target, c.inherit);
    SCOPED_TRACE(static_cast<int>(c.baseType));
    EXPECT_EQ(c.type, target.type);
    EXPECT_EQ(c.partition, target.partitionMode);
    EXPECT_EQ(c.hasResidual, target.hasResidual);
    EXPECT_EQ(3, target.refIdx[2]);
    EXPECT_TRUE(target.mv[9] == (QelH264Mv{-7, 12}));
    EXPECT_EQ(c.subModesCopied ? 2 : 0, target.subPartitionModes[1]);
    EXPECT_EQ(c.inherit ? 6 : 0, target.intraPredModes[4]);
    EXPECT_EQ(c.inherit ? 3 : 0, target.intraChromaMode);
  }
}

struct DyadicCase {
  QelUint8 baseType, basePartition, baseSubMode;
  QelInt result;
  QelUint8 type, partition;
};

TEST(H264InterLayerMotion, DyadicRecordFromQuadrant) {
  const DyadicCase cases[] = {
      {QEL_H264MB_InterP, 0, 0, 1, QEL_H264MB_InterPFromBase, 0},
      {QEL_H264MB_InterP, 3, 1, 1, QEL_H264MB_InterPFromBase, 1},
      {QEL_H264MB_SkipP, 4, 2, 1, QEL_H264MB_InterPFromBase, 2},
      {QEL_H264MB_InterP, 3, 3, 1, QEL_H264MB_InterPFromBase, 3},
      {QEL_H264MB_InterP, 3, 4, 0, 0, 0},
      {QEL_H264MB_InterB, 3, 4, 1, 0, 0},  // B kinds keep the target's type
  };
  for (const DyadicCase& c : cases) {
    QelH264Macroblock base = MotionMb(c.baseType, c.basePartition), target = MotionMb(0, 2);
    target.subPartitionModes[0] = 1;
    base.subPartitionModes[2] = c.baseSubMode;
    base.refIdx[2] = 4;
    for (QelInt i = 0; i < 4; ++i) base.mv[8 + i] = {static_cast<QelInt16>(i), -3};
    SCOPED_TRACE(testing::Message() << int{c.baseType} << " " << int{c.baseSubMode});
    ASSERT_EQ(c.result, QelInterLayerMbInfoFromBl1To2_(&base, &target, 2, 0));
    if (c.result == 0) continue;
    EXPECT_EQ(c.type, target.type);
    EXPECT_EQ(c.partition, target.partitionMode);
    if (c.type != QEL_H264MB_InterPFromBase) continue;
    EXPECT_EQ(4, target.refIdx[0]);
    EXPECT_EQ(4, target.refIdx[3]);
    EXPECT_TRUE(target.mv[13] == (QelH264Mv{6, -6}));
    EXPECT_EQ(c.baseSubMode == 3 ? 0 : 1, target.subPartitionModes[0]);
  }
}

TEST(H264InterLayerMotion, DyadicIntraBaseDoublesFirstVectorOfQuadrant) {
  QelH264Macroblock base = MotionMb(QEL_H264MB_Intra4x4), target = MotionMb(QEL_H264MB_InterP, 3);
  base.mv[12] = {5, -9};
  base.hasResidual = 1;
  EXPECT_EQ(1, QelInterLayerMbInfoFromBl1To2_(&base, &target, 3, 0));
  EXPECT_EQ(QEL_H264MB_IntraBase, target.type);
  EXPECT_EQ(0, target.partitionMode);
  EXPECT_EQ(1, target.hasResidual);
  EXPECT_TRUE(target.mv[0] == (QelH264Mv{10, -18}));
}

// The ratio-2 context of one current base macroblock used for every
// companion.
QelH264InterLayerBase2To3 MotionContext(const QelH264Macroblock* c, const QelH264Macroblock* r = nullptr,
                                        const QelH264Macroblock* b = nullptr, const QelH264Macroblock* d = nullptr) {
  return {c, r ? r : c, b ? b : c, d ? d : c};
}

TEST(H264InterLayerMotion, ThreeHalvesUniformMotionReducesTo16x16) {
  QelH264Macroblock c = MotionMb(QEL_H264MB_InterP, 3), target = MotionMb(0, 1);
  for (QelH264Mv& v : c.mv) v = {2, -2};
  const QelH264InterLayerBase2To3 context = MotionContext(&c);
  for (QelUint position = 0; position < 9; ++position) {
    QelInterLayerMbInfoFromBl2To3_(&context, &target, position);
    SCOPED_TRACE(position);
    EXPECT_EQ(QEL_H264MB_InterPFromBase, target.type);
    EXPECT_EQ(0, target.partitionMode);
    for (const QelH264Mv& v : target.mv) EXPECT_TRUE(v == (QelH264Mv{3, -3}));
  }
}

TEST(H264InterLayerMotion, ThreeHalvesPositionZeroTakesIndexZeroForItsFirstQuadrant) {
  QelH264Macroblock c = MotionMb(QEL_H264MB_InterP, 3), target = MotionMb(0);
  std::memset(c.refIdx, 2, 4);
  const QelH264InterLayerBase2To3 context = MotionContext(&c);
  QelInterLayerMbInfoFromBl2To3_(&context, &target, 0);
  EXPECT_EQ((std::vector<QelUint8>{0, 2, 2, 2}), std::vector<QelUint8>(target.refIdx, target.refIdx + 4));
}

struct MergeCase {
  QelH264Mv tl, tr, bl, br;  // base vectors of the split-3 quadrant
  QelUint8 subMode;
  QelH264Mv outTl, outTr, outBl, outBr;
};

TEST(H264InterLayerMotion, ThreeHalvesFourBlockMerge) {
  // Position 8, quadrant 0 reads C(1,1), C(2,1), C(1,2), C(2,2); s(1) = 2,
  // s(2) = 3, s(4) = 6, s(-1) = -1.
  const MergeCase cases[] = {
      {{1, 0}, {1, 0}, {1, 0}, {2, 0}, 0, {2, 0}, {2, 0}, {2, 0}, {2, 0}},  // within 1: avg4
      {{0, 0}, {0, 0}, {0, 4}, {0, 4}, 1, {0, 0}, {0, 0}, {0, 6}, {0, 6}},
      {{0, 0}, {0, 4}, {-1, 0}, {0, 4}, 2, {0, 0}, {0, 6}, {0, 0}, {0, 6}},
      {{0, 0}, {4, 0}, {0, 4}, {4, 4}, 3, {0, 0}, {6, 0}, {0, 6}, {6, 6}},
  };
  for (const MergeCase& m : cases) {
    QelH264Macroblock c = MotionMb(QEL_H264MB_InterP, 3), target = MotionMb(0);
    MotionBlock(c, 1, 1) = m.tl;
    MotionBlock(c, 2, 1) = m.tr;
    MotionBlock(c, 1, 2) = m.bl;
    MotionBlock(c, 2, 2) = m.br;
    const QelH264InterLayerBase2To3 context = MotionContext(&c);
    QelInterLayerMbInfoFromBl2To3_(&context, &target, 8);
    SCOPED_TRACE(int{m.subMode});
    EXPECT_EQ(m.subMode, target.subPartitionModes[0]);
    EXPECT_TRUE(target.mv[0] == m.outTl);
    EXPECT_TRUE(target.mv[1] == m.outTr);
    EXPECT_TRUE(target.mv[2] == m.outBl);
    EXPECT_TRUE(target.mv[3] == m.outBr);
  }
}

TEST(H264InterLayerMotion, ThreeHalvesFourBlocksTakeTheSmallestIndex) {
  QelH264Macroblock c = MotionMb(QEL_H264MB_InterP, 3), target = MotionMb(0);
  const QelUint8 refs[4] = {1, 0, 1, 1};
  std::memcpy(c.refIdx, refs, 4);
  MotionBlock(c, 1, 1) = {40, 0};
  MotionBlock(c, 2, 1) = {4, 8};  // the only block with index 0
  MotionBlock(c, 1, 2) = {-40, 0};
  MotionBlock(c, 2, 2) = {0, 40};
  const QelH264InterLayerBase2To3 context = MotionContext(&c);
  QelInterLayerMbInfoFromBl2To3_(&context, &target, 8);
  EXPECT_EQ(0, target.refIdx[0]);
  EXPECT_EQ(0, target.subPartitionModes[0]);
  for (QelInt i = 0; i < 4; ++i) EXPECT_TRUE(target.mv[i] == (QelH264Mv{6, 12})) << i;
}

TEST(H264InterLayerMotion, ThreeHalvesPairWithUnequalIndicesTakesTheSmaller) {
  // Position 0, quadrant 2: top C(0,1) with C.ref0, bottom C(0,2) with C.ref2.
  QelH264Macroblock c = MotionMb(QEL_H264MB_InterP, 3), target = MotionMb(0);
  const QelUint8 refs[4] = {3, 0, 1, 0};
  std::memcpy(c.refIdx, refs, 4);
  MotionBlock(c, 0, 1) = {8, 8};
  MotionBlock(c, 0, 2) = {-2, 2};
  const QelH264InterLayerBase2To3 context = MotionContext(&c);
  QelInterLayerMbInfoFromBl2To3_(&context, &target, 0);
  EXPECT_EQ(1, target.refIdx[2]);
  EXPECT_EQ(0, target.subPartitionModes[2]);
  for (QelInt i = 8; i < 12; ++i) EXPECT_TRUE(target.mv[i] == (QelH264Mv{-3, 3})) << i;
}

TEST(H264InterLayerMotion, ThreeHalvesIntraQuadrantsFilledFromInterNeighbours) {
  // Position 1: C (intra) under quadrants 0 and 2, R (inter) under 1 and 3.
  QelH264Macroblock c = MotionMb(QEL_H264MB_Intra16x16), r = MotionMb(QEL_H264MB_InterP, 3), target = MotionMb(0);
  c.refIdx[1] = 5;
  r.refIdx[0] = r.refIdx[2] = 1;
  MotionBlock(r, 0, 0) = {4, -2};                        // s = (6, -3), filled again: (9, -4)
  MotionBlock(r, 0, 1) = MotionBlock(r, 0, 2) = {2, 2};  // s = (3, 3), filled again: (5, 5)
  const QelH264InterLayerBase2To3 context = MotionContext(&c, &r);
  QelInterLayerMbInfoFromBl2To3_(&context, &target, 1);
  EXPECT_EQ(QEL_H264MB_InterPFromBase, target.type);
  EXPECT_EQ((std::vector<QelUint8>{1, 1, 0, 0}), std::vector<QelUint8>(target.overIntraBase, target.overIntraBase + 4));
  EXPECT_EQ((std::vector<QelUint8>{0, 0, 1, 1}), std::vector<QelUint8>(target.refIdx, target.refIdx + 4));
  const QelH264Mv expected[4] = {{9, -4}, {6, -3}, {5, 5}, {3, 3}};
  for (QelInt i = 0; i < 16; ++i) EXPECT_TRUE(target.mv[i] == expected[i / 4]) << i;
  EXPECT_EQ(3, target.partitionMode);
}

TEST(H264InterLayerMotion, ThreeHalvesAllIntraOrMissingCompanionStaysIntraBase) {
  QelH264Macroblock c = MotionMb(QEL_H264MB_Intra4x4), target = MotionMb(QEL_H264MB_InterP, 2);
  const QelH264InterLayerBase2To3 intra = MotionContext(&c);
  QelInterLayerMbInfoFromBl2To3_(&intra, &target, 4);
  EXPECT_EQ(QEL_H264MB_IntraBase, target.type);
  EXPECT_EQ(0, target.partitionMode);
  c.type = QEL_H264MB_InterP;
  const QelH264InterLayerBase2To3 edge = {&c, nullptr, &c, nullptr};
  target = MotionMb(QEL_H264MB_InterP, 2);
  QelInterLayerMbInfoFromBl2To3_(&edge, &target, 1);
  EXPECT_EQ(QEL_H264MB_IntraBase, target.type);
  EXPECT_EQ(0, target.partitionMode);
}

// A picture scan over the arrays of both layers, with sentinels.
struct MotionLayers {
  std::vector<QelH264Macroblock> base, enh;
  QelInt baseW, baseH, enhW, enhH;
  MotionLayers(QelInt bw, QelInt bh, QelInt ew, QelInt eh)
      : base(bw * bh, MotionMb(QEL_H264MB_InterP)),
        enh(ew * eh, MotionMb(99)),
        baseW(bw),
        baseH(bh),
        enhW(ew),
        enhH(eh) {}
  QelH264CodecResult Scan(QelUint ratio, QelH264InterLayerWindow w, bool intraSlice = false) {
    return QelInterLayerMbInfoFromBl_(intraSlice, &w, ratio, false, enh.data(), base.data(), enhW, enhH, baseW, baseH,
                                      0, enhW * enhH, true);
  }
  QelInt Untouched() const {
    QelInt n = 0;
    for (const QelH264Macroblock& mb : enh) n += mb.type == 99;
    return n;
  }
};

struct GeometryCase {
  QelUint ratio;
  QelInt baseW, baseH, enhW, enhH;
  QelH264InterLayerWindow window;
  QelH264CodecResult result;
  QelInt untouched;
};

TEST(H264InterLayerMotion, LayerGeometriesBoundedByTheBasePicture) {
  constexpr QelH264CodecResult ok = QEL_H264_RESULT_Ok, bad = QEL_H264_RESULT_InvalidBitstream;
  const GeometryCase cases[] = {
      {0, 4, 2, 4, 2, {0, 0, 0, 0}, ok, 0},
      {0, 4, 2, 4, 2, {0, 0, 1, 0}, ok, 2},    // right offset: last column untouched
      {0, 4, 2, 4, 2, {-1, 0, 0, 0}, bad, 8},  // column 3 would read base column 4
      {0, 4, 2, 8, 2, {0, 0, 0, 0}, bad, 16},  // enhancement wider than the base
      {0, 4, 2, 4, 2, {0, 0, 4, 0}, bad, 8},   // empty window
      {1, 4, 2, 8, 4, {0, 0, 0, 0}, ok, 0},
      {1, 4, 2, 7, 3, {0, 0, 0, 0}, ok, 0},     // odd enhancement size
      {1, 4, 2, 8, 4, {-2, 0, 2, 0}, ok, 8},    // shifted: still inside
      {1, 4, 2, 8, 4, {-3, 0, 0, 0}, bad, 32},  // column 7 would read base column 5
      {1, 2, 2, 32, 32, {0, 0, 0, 0}, bad, 1024},
      {2, 4, 2, 6, 3, {0, 0, 0, 0}, ok, 0},
      {2, 4, 2, 6, 3, {0, 0, 0, -1}, ok, 0},    // row 2 maps to base row 1
      {2, 4, 2, 6, 3, {0, -2, 0, 0}, bad, 18},  // row 2 would read base row 2
      {2, 4, 2, 9, 3, {0, 0, 0, 0}, bad, 27},
      {3, 4, 2, 4, 2, {0, 0, 0, 0}, QEL_H264_RESULT_UnsupportedSpatialScalability, 8},
  };
  for (const GeometryCase& g : cases) {
    MotionLayers layers(g.baseW, g.baseH, g.enhW, g.enhH);
    SCOPED_TRACE(testing::Message() << g.ratio << " " << g.enhW << "x" << g.enhH << " left " << g.window.left);
    EXPECT_EQ(g.result, layers.Scan(g.ratio, g.window));
    EXPECT_EQ(g.untouched, layers.Untouched());
  }
}

TEST(H264InterLayerMotion, ScanRefusesAnAddressRangeBeyondThePicture) {
  MotionLayers layers(2, 2, 2, 2);
  const QelH264InterLayerWindow w = {0, 0, 0, 0};
  EXPECT_EQ(QEL_H264_RESULT_InvalidBitstream, QelInterLayerMbInfoFromBl_(false, &w, 0, false, layers.enh.data(),
                                                                         layers.base.data(), 2, 2, 2, 2, 0, 5, false));
  EXPECT_EQ(4, layers.Untouched());
}

TEST(H264InterLayerMotion, DyadicScanInIntraSliceAndCorruptSubPartition) {
  MotionLayers layers(2, 1, 4, 2);
  layers.base[0].mv[0] = {3, 1};
  EXPECT_EQ(QEL_H264_RESULT_Ok, layers.Scan(1, {0, 0, 0, 0}, true));
  EXPECT_EQ(QEL_H264MB_IntraBase, layers.enh[0].type);
  EXPECT_EQ(0, layers.enh[0].partitionMode);
  EXPECT_TRUE(layers.enh[0].mv[3] == (QelH264Mv{6, 2}));
  // Base column 1 carries a sub-partition mode the syntax cannot give.
  layers.base[1].partitionMode = 3;
  layers.base[1].subPartitionModes[0] = 7;
  layers.enh.assign(8, MotionMb(99));
  EXPECT_EQ(QEL_H264_RESULT_InvalidBitstream, layers.Scan(1, {0, 0, 0, 0}));
  EXPECT_EQ(QEL_H264MB_InterPFromBase, layers.enh[1].type);  // written before the failure
  EXPECT_EQ(5, layers.Untouched());                          // the failing record was cleared first
}

TEST(H264InterLayerMotion, ResetKeepsPositionWords) {
  MotionLayers layers(1, 1, 1, 1);
  layers.enh[0].lumaOffset = 1234;
  layers.enh[0].chromaOffset = 567;
  layers.enh[0].sliceNumber = 3;
  layers.enh[0].cbf[4] = 9;
  EXPECT_EQ(QEL_H264_RESULT_Ok, layers.Scan(0, {0, 0, 0, 0}));
  EXPECT_EQ(1234, layers.enh[0].lumaOffset);
  EXPECT_EQ(567, layers.enh[0].chromaOffset);
  EXPECT_EQ(3, layers.enh[0].sliceNumber);
  EXPECT_EQ(0, layers.enh[0].cbf[4]);
}

struct RangeCase {
  bool oddSize;
  QelInt baseW, baseH, first, end;
  QelH264CodecResult result;
  QelInt untouched;
};

TEST(H264InterLayerMotion, DyadicRangeCoversTheEnhancementRows) {
  constexpr QelH264CodecResult ok = QEL_H264_RESULT_Ok;
  const RangeCase cases[] = {
      {false, 3, 2, 0, 6, ok, 0},  // even size: the last base row fills both enhancement rows
      {true, 3, 2, 0, 6, ok, 0},   // 5x3: the last column and row fill only what exists
      {false, 3, 2, 3, 6, ok, 12},
      {true, 3, 2, 4, 5, ok, 13},  // last row, middle column: its top pair only
      {false, 3, 2, 0, 7, QEL_H264_RESULT_InvalidBitstream, 24},
  };
  for (const RangeCase& r : cases) {
    const QelInt ew = 2 * r.baseW - r.oddSize, eh = 2 * r.baseH - r.oddSize;
    MotionLayers layers(r.baseW, r.baseH, ew, eh);
    SCOPED_TRACE(testing::Message() << r.oddSize << " " << r.first << ".." << r.end);
    EXPECT_EQ(r.result, QelInterLayerMbInfoFromBlRange_(1, false, layers.base.data(), layers.enh.data(), r.baseW,
                                                        r.first, r.end, r.oddSize, r.baseW * (r.baseH - 1)));
    EXPECT_EQ(r.untouched, layers.Untouched());
  }
  MotionLayers layers(2, 2, 2, 2);
  EXPECT_EQ(QEL_H264_RESULT_UnsupportedSpatialScalability,
            QelInterLayerMbInfoFromBlRange_(2, false, layers.base.data(), layers.enh.data(), 2, 0, 4, false, 2));
}

TEST(H264InterLayerMotion, VectorHelpers) {
  EXPECT_EQ(7, QelMvDistance_({3, -2}, {-1, 1}));
  EXPECT_TRUE(QelMvScale3Over2_({-3, 5}) == (QelH264Mv{-4, 8}));
  EXPECT_TRUE(QelMvScale3Over2_({-1, 1}) == (QelH264Mv{-1, 2}));
}

}  // namespace
