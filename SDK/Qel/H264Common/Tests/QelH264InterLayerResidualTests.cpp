// Inter-layer residual prediction at 2:1: the encoder's gate, the luma
// kernel chosen by the base transform size, chroma through the plain
// kernel or the phase-shifted two-pass filter, and the rebuild of a
// residual block from its coefficients.
#include "H264Common/QelH264CodecCommon.h"
#include "H264Common/QelH264InterLayerResidual.h"
#include "H264Common/QelH264Transform.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// One base macroblock at (1, 1) of a 3x3 residual picture; around its
// quadrant areas the planes hold 99, so that leaks show.
struct ResidualLayer {
  std::vector<QelInt16> luma, cb, cr;
  QelH264LayerPlanes planes;
  QelH264Macroblock mbs[9];
  QelH264IntraResampleParams params;
  QelH264SliceContext context;

  ResidualLayer() : luma(48 * 48, 99), cb(24 * 24, 99), cr(24 * 24, 99) {
    planes = {luma.data(), cb.data(), cr.data(), 48, 24};
    std::memset(mbs, 0, sizeof mbs);
    std::memset(&params, 0, sizeof params);
    std::memset(&context, 0, sizeof context);
    for (QelInt i = 0; i < 9; ++i) {
      mbs[i].type = QEL_H264MB_InterP;
      mbs[i].cbp = 1;
      mbs[i].lumaOffset = 16 * (i / 3) * 48 + 16 * (i % 3);
      mbs[i].chromaOffset = 8 * (i / 3) * 24 + 8 * (i % 3);
    }
    std::memset(context.predictedLuma, 0x55, sizeof context.predictedLuma);
  }
  QelInt16* LumaArea() { return luma.data() + mbs[4].lumaOffset; }
  QelInt16* CbArea() { return cb.data() + mbs[4].chromaOffset; }
};

class H264InterLayerResidual : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(QelH264CodecCommonInitialize()); }
  static void TearDownTestSuite() { QelH264CodecCommonUninitialize(); }
};

struct GateCase {
  QelUint8 type, cbp, hasResidual;
  QelUint mbColumn, mbRow;
  bool predicted;
};

TEST_F(H264InterLayerResidual, EncoderGate) {
  const GateCase cases[] = {
      {QEL_H264MB_InterP, 1, 0, 2, 3, true},  {QEL_H264MB_InterP, 0, 1, 3, 2, true},
      {QEL_H264MB_SkipP, 1, 1, 2, 2, false},  {QEL_H264MB_SkipB, 1, 1, 2, 2, false},
      {QEL_H264MB_InterP, 0, 0, 2, 2, false}, {QEL_H264MB_InterP, 1, 0, 6, 2, false},  // beyond the base
  };
  for (const GateCase& c : cases) {
    ResidualLayer layer;
    layer.mbs[4].type = c.type;
    layer.mbs[4].cbp = c.cbp;
    layer.mbs[4].hasResidual = c.hasResidual;
    layer.context.mbColumn = c.mbColumn;
    layer.context.mbRow = c.mbRow;
    SCOPED_TRACE(testing::Message() << int{c.type} << " " << c.mbColumn);
    EXPECT_EQ(c.predicted,
              QelInterLayerResidualPredictEncoder_(&layer.params, &layer.planes, layer.mbs, 3, 3, &layer.context));
    EXPECT_EQ(c.predicted, layer.context.predictedLuma[0] != 0x5555);
  }
}

TEST_F(H264InterLayerResidual, LumaKernelFollowsTheBaseTransformSize) {
  for (const bool transform8x8 : {false, true}) {
    ResidualLayer layer;
    layer.mbs[4].transform8x8 = transform8x8;
    // Quadrant 3's four 4x4 blocks hold 0, 16, 32 and 48.
    QelInt16* area = layer.LumaArea() + 8 * 48 + 8;
    for (QelInt r = 0; r < 8; ++r)
      for (QelInt c = 0; c < 8; ++c) area[r * 48 + c] = static_cast<QelInt16>(16 * (2 * (r / 4) + c / 4));
    QelInterLayerResidualPredict1To2_(&layer.params, &layer.planes, &layer.mbs[4], 1, 1, &layer.context);
    QelInt16 expected[256];
    if (transform8x8)
      QelResampleBlockResiduesLuma8x8_C(area, 48, expected, 16);
    else
      for (QelInt b = 0; b < 4; ++b)
        QelResampleBlockResiduesLuma4x4_C(area + 4 * (b / 2) * 48 + 4 * (b % 2), 48,
                                          expected + 8 * (b / 2) * 16 + 8 * (b % 2), 16);
    EXPECT_EQ(0, std::memcmp(expected, layer.context.predictedLuma, sizeof expected)) << transform8x8;
    // Inside one transform block the 4x4 form never mixes in its neighbour.
    EXPECT_EQ(transform8x8 ? 4 : 0, layer.context.predictedLuma[7]);
  }
}

TEST_F(H264InterLayerResidual, ChromaPlainAndPhaseShifted) {
  ResidualLayer layer;
  for (QelInt r = 0; r < 4; ++r)
    for (QelInt c = 0; c < 4; ++c) layer.CbArea()[r * 24 + c] = 10;
  QelInterLayerResidualPredict1To2_(&layer.params, &layer.planes, &layer.mbs[4], 0, 0, &layer.context);
  for (QelInt i = 0; i < 64; ++i) EXPECT_EQ(10, layer.context.predictedChroma[i]) << i;
  // Chroma half a sample to the left in the enhancement layer: the last
  // column falls half-way to the next block and takes its sample.
  layer.params.phaseX = -1;
  layer.params.refPhaseX = 1;
  QelH264SetUpIntraResampleParams(&layer.params, 1);
  QelInterLayerResidualPredict1To2_(&layer.params, &layer.planes, &layer.mbs[4], 0, 0, &layer.context);
  for (QelInt r = 0; r < 8; ++r)
    for (QelInt c = 0; c < 8; ++c) EXPECT_EQ(c == 7 ? 99 : 10, layer.context.predictedChroma[r * 8 + c]) << r << c;
}

TEST_F(H264InterLayerResidual, RebuildDequantisesAndTransforms) {
  QelInt flat[16];
  for (QelInt& w : flat) w = 16;
  QelInt16 levels[16] = {4}, dst[16], expected[16];
  QelRebuildResidual4x4_(levels, 4, dst, 4, flat, 28);
  QelDequant4x4_C(levels, 4, expected, 4, 28);
  QelInvTrans4x4_C(expected, 4, expected, 4);
  EXPECT_EQ(0, std::memcmp(expected, dst, sizeof dst));
  EXPECT_EQ((4 * 16 * 16 + 32) >> 6, dst[5]);  // a DC alone gives a flat block
  QelRebuildResidual4x4Dc_(levels, 4, dst, 4, flat, 28, 640);
  for (QelInt16 v : dst) EXPECT_EQ(10, v);
}

// A reference layer of widthMbs x 1 macroblocks whose luma residual is
// constant inside each 4x4 block (10 x the block's raster index), mapped
// with a horizontal and vertical scale of scale / 65536.
struct GeneralLayer {
  std::vector<QelInt16> luma, cb, cr;
  std::vector<QelH264Macroblock> mbs;
  QelH264ResidualChainRecord record;
  QelH264SliceContext context;

  GeneralLayer(QelInt widthMbs, QelInt64 scale)
      : luma(16 * widthMbs * 16), cb(8 * widthMbs * 8), cr(8 * widthMbs * 8), mbs(widthMbs) {
    std::memset(mbs.data(), 0, sizeof(QelH264Macroblock) * mbs.size());
    std::memset(&record, 0, sizeof record);
    std::memset(&context, 0, sizeof context);
    const QelInt stride = 16 * widthMbs;
    for (QelInt y = 0; y < 16; ++y)
      for (QelInt x = 0; x < stride; ++x)
        luma[y * stride + x] = static_cast<QelInt16>(10 * ((y / 4) * (stride / 4) + x / 4));
    for (QelInt y = 0; y < 8; ++y)
      for (QelInt x = 0; x < stride / 2; ++x)
        cb[y * stride / 2 + x] = static_cast<QelInt16>(x), cr[y * stride / 2 + x] = 7;
    record.residualPlanes = {luma.data(), cb.data(), cr.data(), stride, stride / 2};
    record.mbs = mbs.data();
    record.widthMbs = widthMbs;
    record.heightMbs = 1;
    record.luma = {0, 0, scale, scale, 0, 0, 16, 16, 0, 0};
    record.chroma = record.luma;
  }
};

TEST(H264InterLayerResidualGeneral, UnitScaleReproducesTheReference) {
  GeneralLayer layer(2, 1 << 16);
  QelResidualPredictGeneral_(false, 1, 0, &layer.record, &layer.context);
  for (QelInt y = 0; y < 16; ++y)
    for (QelInt x = 0; x < 16; ++x) EXPECT_EQ(layer.luma[y * 32 + 16 + x], layer.context.predictedLuma[y * 16 + x]);
  QelResidualPredictGeneral_(true, 1, 0, &layer.record, &layer.context);
  EXPECT_EQ(8 + 5, layer.context.predictedChroma[3 * 8 + 5]);
  EXPECT_EQ(7, layer.context.predictedChroma[64 + 9]);
}

TEST(H264InterLayerResidualGeneral, ThreeHalvesNeverMixesTransformBlocks) {
  GeneralLayer layer(2, 43691);  // 2/3: a 3:2 enhancement layer
  QelInt64 x, y;
  QelResidualRefLocation_(false, 3, 0, 0, 0, &x, &y, &layer.record);
  EXPECT_EQ(32, x);  // sample 3 sits on reference sample 2
  for (QelInt mb = 0; mb < 3; ++mb) {
    QelResidualPredictGeneral_(false, mb, 0, &layer.record, &layer.context);
    for (QelInt16 v : layer.context.predictedLuma) EXPECT_EQ(0, v % 10) << v;
  }
  // The third enhancement macroblock reaches past the reference plane's
  // right edge: its last columns repeat the last reference column.
  EXPECT_EQ(layer.luma[31], layer.context.predictedLuma[15]);
  // Chroma ramps (value = column): column 3 sits on reference column 2,
  // column 4 at 2 + 10/16 (mixed inside the block), column 5 at 3 + 5/16
  // (across a block edge: the nearer, 3), column 6 on 4.
  QelResidualPredictGeneral_(true, 0, 0, &layer.record, &layer.context);
  EXPECT_EQ((std::vector<QelInt16>{2, 3, 3, 4}),
            std::vector<QelInt16>(layer.context.predictedChroma + 3, layer.context.predictedChroma + 7));
}

}  // namespace
