// Intra-from-base prediction: the 1:1 copy, and at 2:1 the working blocks
// the border construction leaves for the up-sampling kernel, on a 3x3 base
// picture whose samples are a ramp 128 + 4y + x around the centre
// macroblock (worked values below), and the kernel's output over them.
#include "H264Common/QelH264CodecCommon.h"
#include "H264Common/QelH264InterLayerIntra.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr QelInt kIntraMargin = 32, kIntraSize = 48, kIntraStride = kIntraSize + 2 * kIntraMargin;

struct IntraBaseLayer {
  std::vector<QelUint8> luma, cb, cr;
  QelH264Picture picture;
  QelH264Macroblock mbs[9];
  QelH264SliceContext context;
  QelH264IntraResampleParams params;
  QelUint8 dstY[256], dstCb[64], dstCr[64];

  IntraBaseLayer()
      : luma(kIntraStride * kIntraStride), cb(kIntraStride * kIntraStride / 4), cr(kIntraStride * kIntraStride / 4) {
    std::memset(&picture, 0, sizeof picture);
    std::memset(mbs, 0, sizeof mbs);
    std::memset(&context, 0, sizeof context);
    std::memset(&params, 0, sizeof params);
    QelH264SetUpIntraResampleParams(&params, 1);
    picture.planes.lumaStride = kIntraStride;
    picture.planes.chromaStride = kIntraStride / 2;
    picture.planes.y = luma.data() + kIntraMargin * kIntraStride + kIntraMargin;
    picture.planes.u = cb.data() + kIntraMargin / 2 * (kIntraStride / 2) + kIntraMargin / 2;
    picture.planes.v = cr.data() + kIntraMargin / 2 * (kIntraStride / 2) + kIntraMargin / 2;
    for (QelInt y = -kIntraMargin; y < kIntraSize + kIntraMargin; ++y)
      for (QelInt x = -kIntraMargin; x < kIntraSize + kIntraMargin; ++x)
        picture.planes.y[y * kIntraStride + x] = static_cast<QelUint8>(std::clamp(128 + 4 * (y - 16) + x - 16, 0, 255));
    for (QelInt y = -kIntraMargin / 2; y < (kIntraSize + kIntraMargin) / 2; ++y)
      for (QelInt x = -kIntraMargin / 2; x < (kIntraSize + kIntraMargin) / 2; ++x) {
        picture.planes.u[y * kIntraStride / 2 + x] =
            static_cast<QelUint8>(std::clamp(64 + 2 * (y - 8) + x - 8, 0, 255));
        picture.planes.v[y * kIntraStride / 2 + x] = static_cast<QelUint8>(200 - x - y);
      }
    for (QelInt i = 0; i < 9; ++i) {
      mbs[i].type = QEL_H264MB_Intra16x16;
      mbs[i].lumaOffset = 16 * (i / 3) * kIntraStride + 16 * (i % 3);
      mbs[i].chromaOffset = 8 * (i / 3) * (kIntraStride / 2) + 8 * (i % 3);
    }
  }
  bool Predict(QelInt x, QelInt y, bool constrained = false) {
    return QelInterLayerIntraUpsample1To2_(&params, &picture, mbs, 3, 3, x, y, &context, constrained, dstY, dstCb,
                                           dstCr, 16, 8);
  }
  // Working luma sample at base (y, x) relative to the centre macroblock,
  // for the quadrant last predicted at the centre.
  QelInt Working(QelInt qx, QelInt qy, QelInt y, QelInt x) const {
    return context.baseLumaBlock[(y - (qy ? 2 : -2)) * 16 + x - (qx ? 2 : -2)];
  }
  static QelInt Ramp(QelInt y, QelInt x) { return 128 + 4 * y + x; }
};

class H264InterLayerIntra : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(QelH264CodecCommonInitialize()); }
  static void TearDownTestSuite() { QelH264CodecCommonUninitialize(); }
};

TEST_F(H264InterLayerIntra, SameResolutionCopiesTheMacroblock) {
  IntraBaseLayer layer;
  QelInterLayerIntraCopy1To1_(&layer.picture, &layer.mbs[4], layer.dstY, layer.dstCb, layer.dstCr, 16, 8);
  EXPECT_EQ(IntraBaseLayer::Ramp(0, 0), layer.dstY[0]);
  EXPECT_EQ(IntraBaseLayer::Ramp(15, 15), layer.dstY[255]);
  EXPECT_EQ(64 + 2 * 7 + 7, layer.dstCb[63]);
  EXPECT_EQ(200 - 8 - 8, layer.dstCr[0]);
}

TEST_F(H264InterLayerIntra, AllNeighboursUsableUpsamplesThePlainWindow) {
  IntraBaseLayer layer;
  for (QelInt q = 0; q < 4; ++q) {
    const QelInt qx = q % 2, qy = q / 2;
    ASSERT_TRUE(layer.Predict(2 + qx, 2 + qy));
    QelUint8 luma[256], chroma[2][64], y[256], cb[64], cr[64];
    for (QelInt r = 0; r < 16; ++r)
      std::memcpy(luma + 16 * r,
                  layer.picture.planes.y + layer.mbs[4].lumaOffset + (r - 2 + 8 * qy) * kIntraStride - 2 + 8 * qx, 16);
    const QelInt cs = kIntraStride / 2;
    for (QelInt r = 0; r < 8; ++r) {
      std::memcpy(chroma[0] + 8 * r,
                  layer.picture.planes.u + layer.mbs[4].chromaOffset + (r - 1 + 4 * qy) * cs - 1 + 4 * qx, 8);
      std::memcpy(chroma[1] + 8 * r,
                  layer.picture.planes.v + layer.mbs[4].chromaOffset + (r - 1 + 4 * qy) * cs - 1 + 4 * qx, 8);
    }
    QelInt16 scratch[QEL_H264_RESAMPLE_SCRATCH];
    QelResampleIntraPixels1To2Interpolate_C(&layer.params, scratch, luma, chroma[0], chroma[1], y, cb, cr, 16, 8);
    EXPECT_EQ(0, std::memcmp(y, layer.dstY, 256)) << q;
    EXPECT_EQ(0, std::memcmp(cb, layer.dstCb, 64)) << q;
    EXPECT_EQ(0, std::memcmp(cr, layer.dstCr, 64)) << q;
  }
}

TEST_F(H264InterLayerIntra, PictureCornerReplicatesRowAndColumnZero) {
  IntraBaseLayer layer;
  ASSERT_TRUE(layer.Predict(0, 0));
  // Top-left base macroblock: its samples are Ramp(y - 16, x - 16) here.
  const auto ramp = [](QelInt y, QelInt x) { return IntraBaseLayer::Ramp(y - 16, x - 16); };
  const auto working = [&](QelInt y, QelInt x) { return layer.context.baseLumaBlock[(y + 2) * 16 + x + 2]; };
  for (QelInt i = -2; i < 10; ++i) {
    EXPECT_EQ(ramp(0, i < 0 ? 0 : i), working(-1, i)) << i;
    EXPECT_EQ(ramp(i < 0 ? 0 : i, 0), working(i, -2)) << i;
  }
  EXPECT_EQ(ramp(0, 0), working(-2, -2));
}

struct LeftMarginCase {
  bool belowLeftInter, constrainedOtherSlice, constrained;
  QelInt y, x, value;
};

TEST_F(H264InterLayerIntra, LeftMarginOfQuadrantZero) {
  // Centre macroblock, quadrant 0; the left neighbour (index 3) is inter
  // or, in the constraint cases, intra of another slice.
  const auto r = IntraBaseLayer::Ramp;
  const LeftMarginCase cases[] = {
      {false, false, false, 0, -1, (r(-1, -1) + 2 * r(-1, 0) + r(0, 0) + 2) >> 2},  // 125: along row -1
      {false, false, false, 0, -2, (r(-1, -2) + 2 * r(-1, -1) + r(-1, 0) + 2) >> 2},
      {false, false, false, 3, -1, (r(1, 0) + 2 * r(2, 0) + r(3, 0) + 2) >> 2},
      {false, false, false, 9, -2, (r(10, 0) + 2 * r(11, 0) + r(12, 0) + 2) >> 2},  // downward diagonal
      {true, false, false, 9, -2, r(9, 0)},                                         // replicated
      {false, true, true, 0, -1, 125},
      {false, true, false, 0, -1, r(0, -1)},  // the same neighbour, unconstrained: as copied
  };
  for (const LeftMarginCase& c : cases) {
    IntraBaseLayer layer;
    if (c.constrainedOtherSlice)
      layer.mbs[3].sliceNumber = 1;
    else
      layer.mbs[3].type = QEL_H264MB_InterP;
    if (c.belowLeftInter) layer.mbs[6].type = QEL_H264MB_SkipP;
    ASSERT_TRUE(layer.Predict(2, 2, c.constrained));
    EXPECT_EQ(c.value, layer.Working(0, 0, c.y, c.x)) << c.y << " " << c.x;
  }
}

TEST_F(H264InterLayerIntra, BottomRightQuadrantRightMarginFromAboveRightDiagonal) {
  IntraBaseLayer layer;
  layer.mbs[5].type = QEL_H264MB_InterP;  // right neighbour
  ASSERT_TRUE(layer.Predict(3, 3));
  const auto r = IntraBaseLayer::Ramp;
  EXPECT_EQ((r(5, 15) + 2 * r(6, 15) + r(7, 15) + 2) >> 2, layer.Working(1, 1, 7, 16));
  // Its upper end follows the path from the below-right corner up column 15.
  EXPECT_EQ((r(11, 15) + 2 * r(10, 15) + r(9, 15) + 2) >> 2, layer.Working(1, 1, 9, 16));
  layer.mbs[2].type = QEL_H264MB_InterP;  // above-right and below-right inter: replicated
  layer.mbs[8].type = QEL_H264MB_InterP;
  ASSERT_TRUE(layer.Predict(3, 3));
  EXPECT_EQ(r(7, 15), layer.Working(1, 1, 7, 16));
  EXPECT_EQ(r(9, 15), layer.Working(1, 1, 9, 16));
}

TEST_F(H264InterLayerIntra, RefusesMacroblocksOutsideTheBasePicture) {
  IntraBaseLayer layer;
  EXPECT_FALSE(layer.Predict(6, 0));
  EXPECT_FALSE(layer.Predict(0, -1));
  EXPECT_TRUE(layer.Predict(5, 5));
}

TEST_F(H264InterLayerIntra, ThreeHalvesKeepsFlatPicturesFlat) {
  IntraBaseLayer layer;
  QelH264SetUpIntraResampleParams(&layer.params, 2);
  std::fill(layer.luma.begin(), layer.luma.end(), 100);
  std::fill(layer.cb.begin(), layer.cb.end(), 60);
  std::fill(layer.cr.begin(), layer.cr.end(), 30);
  for (QelInt y = 0; y < 5; ++y)
    for (QelInt x = 0; x < 5; ++x) {
      ASSERT_TRUE(QelInterLayerIntraUpsample2To3_(&layer.params, &layer.picture, layer.mbs, 3, 3, x, y, &layer.context,
                                                  layer.dstY, layer.dstCb, layer.dstCr, 16, 8));
      for (QelUint8 v : layer.dstY) ASSERT_EQ(100, v) << x << " " << y;
      for (QelUint8 v : layer.dstCb) ASSERT_EQ(60, v) << x << " " << y;
      for (QelUint8 v : layer.dstCr) ASSERT_EQ(30, v) << x << " " << y;
    }
  EXPECT_FALSE(QelInterLayerIntraUpsample2To3_(&layer.params, &layer.picture, layer.mbs, 3, 3, 5, 0, &layer.context,
                                               layer.dstY, layer.dstCb, layer.dstCr, 16, 8));
}

TEST_F(H264InterLayerIntra, ThreeHalvesScalesARampByTwoThirds) {
  // Luma 40 + column everywhere: enhancement sample X sits at base
  // (X + 0.5) x 2/3 - 0.5, so the prediction is a ramp of slope 2/3 that
  // runs on across the macroblock phases.
  IntraBaseLayer layer;
  QelH264SetUpIntraResampleParams(&layer.params, 2);
  for (QelInt r = 0; r < kIntraStride; ++r)
    for (QelInt c = 0; c < kIntraStride; ++c) layer.luma[r * kIntraStride + c] = static_cast<QelUint8>(40 + c);
  std::vector<QelInt> row;
  for (QelInt x = 0; x < 4; ++x) {
    ASSERT_TRUE(QelInterLayerIntraUpsample2To3_(&layer.params, &layer.picture, layer.mbs, 3, 3, x, 1, &layer.context,
                                                layer.dstY, layer.dstCb, layer.dstCr, 16, 8));
    for (QelInt m = 0; m < 16; ++m) {
      EXPECT_EQ(layer.dstY[m], layer.dstY[5 * 16 + m]);  // rows alike
      row.push_back(layer.dstY[m]);
    }
  }
  for (QelInt X = 0; X < 64; ++X) {
    const double expected = 40 + kIntraMargin + (X + 0.5) * 2 / 3 - 0.5;
    EXPECT_NEAR(expected, row[X], 1.0) << X;
  }
}

TEST_F(H264InterLayerIntra, ThreeHalvesRebuildsOnlyPInterAndOutsideRegions) {
  IntraBaseLayer layer;
  QelH264SetUpIntraResampleParams(&layer.params, 2);
  const std::vector<QelUint8> before = layer.luma;
  const auto predict = [&](QelInt x, QelInt y) {
    return QelInterLayerIntraUpsample2To3_(&layer.params, &layer.picture, layer.mbs, 3, 3, x, y, &layer.context,
                                           layer.dstY, layer.dstCb, layer.dstCr, 16, 8);
  };
  // Position 4 with its four macroblocks intra touches nothing.
  layer.mbs[3].type = QEL_H264MB_InterP;
  ASSERT_TRUE(predict(1, 1));
  EXPECT_EQ(before, layer.luma);
  // Position 1 over C = (0, 2): the region above it (macroblock 3) is
  // rebuilt when P inter, its quadrant 3 along the diagonal from C's row 0
  // and the right neighbour's column 0 (ramp 176 + 4y + x around C).
  QelUint8* aboveC = layer.picture.planes.y + layer.mbs[6].lumaOffset - kIntraStride;
  EXPECT_EQ(187, aboveC[15]);
  layer.mbs[3].type = QEL_H264MB_SkipP;  // usable at this ratio
  ASSERT_TRUE(predict(1, 3));
  EXPECT_EQ(187, aboveC[15]);
  layer.mbs[3].type = QEL_H264MB_InterPFromBase;
  ASSERT_TRUE(predict(1, 3));
  EXPECT_EQ((191 + 2 * 192 + 188 + 2) >> 2, aboveC[15]);
  // Position 0 at the picture's corner: the above-left region's quadrant 3
  // has only C usable next to it and takes C's first sample.
  ASSERT_TRUE(predict(0, 0));
  const QelUint8* first = layer.picture.planes.y + layer.mbs[0].lumaOffset;
  EXPECT_EQ(first[0], first[-kIntraStride - 1]);
  EXPECT_EQ(first[0], first[-8 * kIntraStride - 8]);
}

}  // namespace
