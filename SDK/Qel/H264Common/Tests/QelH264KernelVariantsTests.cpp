// Every x86 variant of the codec-common kernels against its plain variant
// on random inputs (bit for bit, over the whole input range where the
// variant widens, and over each kernel's contract otherwise), and the
// selection of variants by processor features.
#include "H264Common/Private/QelH264KernelVariants.h"
#include "H264Common/QelH264CodecCommon.h"
#include "H264Common/QelH264CodecCommonOptimizedFunctions.h"
#include "Os/QelMallocAllocator.h"
#include "Os/QelProcessor.h"
#include "Video/Tests/QelVideoTestLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

#if QEL_H264_COMMON_HAS_X86_VARIANTS

class H264KernelVariants : public ::testing::Test {
 protected:
  std::mt19937 random_{20260101};
  QelInt Uniform(QelInt low, QelInt high) { return std::uniform_int_distribution<QelInt>(low, high)(random_); }
  std::vector<QelInt16> Coefficients(QelSizeT count, QelInt low, QelInt high) {
    std::vector<QelInt16> v(count);
    for (QelInt16& x : v) x = static_cast<QelInt16>(Uniform(low, high));
    return v;
  }
  std::vector<QelUint8> Bytes(QelSizeT count) {
    std::vector<QelUint8> v(count);
    for (QelUint8& x : v) x = static_cast<QelUint8>(Uniform(0, 255));
    return v;
  }
};

TEST_F(H264KernelVariants, InverseTransformsOverTheWholeRange) {
  for (QelInt round = 0; round < 2000; ++round) {
    const QelInt limit = round % 3 == 0 ? 32767 : round % 3 == 1 ? 2000 : 64;
    for (QelInt n : {4, 8}) {
      const QelInt stride = n + 3;
      const std::vector<QelInt16> source = Coefficients(static_cast<QelSizeT>(n * stride), -limit - 1, limit);
      std::vector<QelInt16> plain(source);
      (n == 4 ? QelInvTrans4x4_C : QelInvTrans8x8_C)(source.data(), stride, plain.data(), stride);
      const std::vector<QelH264InvTransFunction> variants =
          n == 4 ? std::vector<QelH264InvTransFunction>{QelInvTrans4x4_SSE2i}
                 : std::vector<QelH264InvTransFunction>{QelInvTrans8x8_SSE2, QelInvTrans8x8_SSE2i};
      for (const QelH264InvTransFunction variant : variants) {
        std::vector<QelInt16> vector(source), inPlace(source);
        variant(source.data(), stride, vector.data(), stride);
        ASSERT_EQ(plain, vector) << "size " << n << " round " << round;
        variant(inPlace.data(), stride, inPlace.data(), stride);
        ASSERT_EQ(plain, inPlace) << "in place, size " << n;
      }
    }
  }
}

TEST_F(H264KernelVariants, DequantisationAtEveryQp) {
  for (QelInt qp = 0; qp < 52; ++qp)
    for (QelInt round = 0; round < 40; ++round) {
      const std::vector<QelInt16> l4 = Coefficients(4 * 6, -32768, 32767);
      std::vector<QelInt16> a(4 * 5, 1);
      QelDequant4x4_C(l4.data(), 6, a.data(), 5, qp);
      for (const QelH264DequantFunction variant : {QelDequant4x4_SSE2, QelDequant4x4_SSE2i}) {
        std::vector<QelInt16> b(4 * 5, 1);
        variant(l4.data(), 6, b.data(), 5, qp);
        ASSERT_EQ(a, b) << qp;
      }
      const std::vector<QelInt16> l8 = Coefficients(8 * 9, round % 2 ? -40 : -32768, round % 2 ? 40 : 32767);
      std::vector<QelInt16> c(8 * 8);
      QelDequant8x8_C(l8.data(), 9, c.data(), 8, qp);
      for (const QelH264DequantFunction variant : {QelDequant8x8_SSE2, QelDequant8x8_SSE2i}) {
        std::vector<QelInt16> d(8 * 8);
        variant(l8.data(), 9, d.data(), 8, qp);
        ASSERT_EQ(c, d) << qp;
      }
      const std::vector<QelInt16> small = Coefficients(16, -30, 30);
      std::vector<QelInt16> e(16), f(16);
      QelDequantInvTrans4x4_C(small.data(), 4, e.data(), 4, qp);
      QelDequantInvTrans4x4_SSE2i(small.data(), 4, f.data(), 4, qp);
      ASSERT_EQ(e, f) << qp;
      const QelInt16 dc = static_cast<QelInt16>(Uniform(-4000, 4000));
      QelDequantInvTrans4x4NoDcDequant_C(small.data(), 4, e.data(), 4, qp, dc);
      QelDequantInvTrans4x4NoDcDequant_SSE2i(small.data(), 4, f.data(), 4, qp, dc);
      ASSERT_EQ(e, f) << qp;
    }
}

TEST_F(H264KernelVariants, NonZeroFlags) {
  for (QelInt round = 0; round < 500; ++round) {
    std::vector<QelInt16> values(16 * 20, 0);
    const QelInt count = Uniform(0, 6);
    for (QelInt k = 0; k < count; ++k)
      values[static_cast<QelSizeT>(Uniform(0, 15) * 20 + Uniform(0, 15))] = static_cast<QelInt16>(Uniform(-300, 300));
    for (QelBool merge : {false, true}) {
      QelUint8 a[16];
      QelCheckZeroBlksInAnMbInt16_C(values.data(), 20, a, merge);
      for (const QelH264CheckZeroBlocksFunction variant :
           {QelCheckZeroBlksInAnMbInt16_SSE2, QelCheckZeroBlksInAnMbInt16_SSE2i}) {
        QelUint8 b[16];
        variant(values.data(), 20, b, merge);
        ASSERT_EQ(0, std::memcmp(a, b, 16)) << round;
      }
    }
  }
}

TEST_F(H264KernelVariants, PlanePrediction) {
  for (QelInt round = 0; round < 500; ++round) {
    std::vector<QelUint8> plane = Bytes(20 * 20);
    if (round % 4 == 0)  // extremes: a step from 0 to 255
      for (QelInt x = 0; x < 20; ++x) plane[x] = x < 9 ? 0 : 255;
    QelUint8 a[16 * 16], b[16 * 16];
    QelIntraLuma16x16Compensate_Mode3PLANE_C(plane.data() + 21, 20, a, 16);
    QelIntraLuma16x16Compensate_Mode3PLANE_SSE2i(plane.data() + 21, 20, b, 16);
    ASSERT_EQ(0, std::memcmp(a, b, sizeof a)) << round;
    QelIntraChroma8x8Compensate_Mode3PLANE_C(plane.data() + 21, 20, a, 8);
    QelIntraChroma8x8Compensate_Mode3PLANE_SSE2i(plane.data() + 21, 20, b, 8);
    ASSERT_EQ(0, std::memcmp(a, b, 64)) << round;
  }
}

TEST_F(H264KernelVariants, ChromaInterpolation) {
  const std::vector<QelUint8> plane = Bytes(24 * 24);
  for (QelUint width : {2u, 4u, 8u, 3u, 16u})
    for (QelUint height : {2u, 4u, 8u})
      for (QelUint d = 0; d < 64; ++d) {
        std::vector<QelUint8> a(16 * 9, 0x5A);
        QelInterpolateChroma_C(plane.data() + 25, 24, a.data(), 16, d % 8, d / 8, width, height);
        for (const QelH264InterpolateFunction variant : {QelInterpolateChroma_SSE2, QelInterpolateChroma_SSE2i}) {
          std::vector<QelUint8> b(16 * 9, 0x5A);
          variant(plane.data() + 25, 24, b.data(), 16, d % 8, d / 8, width, height);
          ASSERT_EQ(a, b) << width << "x" << height << " " << d;
        }
      }
}

TEST_F(H264KernelVariants, LumaInterpolation) {
  std::vector<QelUint8> plane = Bytes(48 * 48);
  for (QelInt round = 0; round < 6; ++round) {
    if (round == 1)  // extremes that drive the centre sums to both ends
      for (QelSizeT i = 0; i < plane.size(); ++i) plane[i] = ((i / 48) % 3 == 0) != ((i % 48) % 3 == 0) ? 255 : 0;
    if (round > 1) plane = Bytes(48 * 48);
    for (QelUint width : {4u, 8u, 16u, 12u})
      for (QelUint height : {4u, 8u, 16u})
        for (QelUint d = 1; d < 16; ++d) {
          std::vector<QelUint8> a(16 * 17, 0x5A);
          QelInterpolateLuma_C(plane.data() + 8 * 48 + 8, 48, a.data(), 16, d % 4, d / 4, width, height);
          for (const QelH264InterpolateFunction variant : {QelInterpolateLuma_SSE2, QelInterpolateLuma_SSE2i}) {
            std::vector<QelUint8> b(16 * 17, 0x5A);
            variant(plane.data() + 8 * 48 + 8, 48, b.data(), 16, d % 4, d / 4, width, height);
            ASSERT_EQ(a, b) << width << "x" << height << " (" << d % 4 << "," << d / 4 << ") round " << round;
          }
        }
  }
}

// Full-sample blocks are copied by the callers: the position table's first
// entry of each half leaves the destination alone.
TEST_F(H264KernelVariants, LumaPositionTableLeavesFullSamplesToTheCaller) {
  const std::vector<QelUint8> plane = Bytes(48 * 48);
  for (const QelUint half : {0u, 16u}) {
    std::vector<QelUint8> out(16 * 16, 0x5A);
    QelInterpolateLumaQuarterSampleTable[half](plane.data() + 8 * 48 + 8, 48, out.data(), 16, 8);
    EXPECT_EQ(std::vector<QelUint8>(16 * 16, 0x5A), out) << half;
  }
}

TEST_F(H264KernelVariants, WeightedPrediction) {
  for (QelInt round = 0; round < 3000; ++round) {
    const QelUint width = std::vector<QelUint>{2, 4, 8, 16, 5}[static_cast<QelSizeT>(round % 5)];
    const QelUint height = static_cast<QelUint>(Uniform(1, 16));
    const QelUint logWD = static_cast<QelUint>(round % 50 == 0 ? Uniform(8, 40) : Uniform(0, 7));
    const QelInt weight = Uniform(-128, 127), offset = Uniform(-128, 127);
    std::vector<QelUint8> a = Bytes(20 * 16), b = a;
    QelWpGetPred_C(logWD, weight, offset, a.data(), 20, width, height);
    QelWpGetPred_SSE2(logWD, weight, offset, b.data(), 20, width, height);
    ASSERT_EQ(a, b) << width << " " << logWD << " " << weight << " " << offset;
  }
}

TEST_F(H264KernelVariants, NeighbourCacheReset) {
  QelH264SliceContext a, b;
  std::memset(&a, 0xAB, sizeof a);
  std::memset(&b, 0xAB, sizeof b);
  QelSliceNeighborInit_C(&a);
  QelSliceNeighborInit_SSE2i(&b);
  EXPECT_EQ(0, std::memcmp(&a, &b, sizeof a));
  EXPECT_EQ(0xAB, a.refGtZeroCache[0]);  // not one of the cleared caches
}

TEST_F(H264KernelVariants, DeblockingEdges) {
  using Edge = void (*)(QelUint8*, QelInt, const QelUint8*, const QelUint8*, const QelUint8*, const QelUint8*);
  // The strengths keep the driver's rule on which the SSE2 forms rely:
  // edge 0 all 4 or all below, internal edges below 4.
  struct Pair {
    Edge plain, vectors[2];
    bool vertical;
    QelInt size;
  } pairs[] = {
      {QelDeblockFilterLumaVerticalEdge_C,
       {QelDeblockFilterLumaVerticalEdge_SSE2i, QelDeblockFilterLumaVerticalEdge_SSE2},
       true,
       16},
      {QelDeblockFilterLumaHorizontalEdge_C,
       {QelDeblockFilterLumaHorizontalEdge_SSE2i, QelDeblockFilterLumaHorizontalEdge_SSE2},
       false,
       16},
      {QelDeblockFilterChromaVerticalEdge_C,
       {QelDeblockFilterChromaVerticalEdge_SSE2i, QelDeblockFilterChromaVerticalEdge_SSE2},
       true,
       8},
      {QelDeblockFilterChromaHorizontalEdge_C,
       {QelDeblockFilterChromaHorizontalEdge_SSE2i, QelDeblockFilterChromaHorizontalEdge_SSE2},
       false,
       8},
  };
  for (QelInt round = 0; round < 4000; ++round) {
    const Pair& pair = pairs[round % 4];
    // Smooth areas with small steps, so that the filters' conditions hold
    // as often as not.
    std::vector<QelUint8> area(24 * 24);
    const QelInt base = Uniform(0, 255), spread = Uniform(1, 40);
    for (QelUint8& v : area) v = static_cast<QelUint8>(std::clamp(base + Uniform(-spread, spread), 0, 255));
    QelUint8 alpha[2], beta[2], tC0[16], bS[16];
    for (QelUint8& a : alpha) a = static_cast<QelUint8>(Uniform(0, 255));
    for (QelUint8& b : beta) b = static_cast<QelUint8>(Uniform(0, 18));
    for (QelUint8& t : tC0) t = static_cast<QelUint8>(Uniform(0, 25));
    for (QelUint8& b : bS) b = static_cast<QelUint8>(Uniform(0, 3));
    if (Uniform(0, 1) == 0) std::fill(bS, bS + 4, 4);
    std::vector<QelUint8> a = area;
    pair.plain(a.data() + 4 * 24 + 4, 24, alpha, beta, tC0, bS);
    for (const Edge vector : pair.vectors) {
      std::vector<QelUint8> b = area;
      vector(b.data() + 4 * 24 + 4, 24, alpha, beta, tC0, bS);
      ASSERT_EQ(a, b) << "kernel " << round % 4 << " round " << round << (vector == pair.vectors[1] ? " SSE2" : "");
    }
  }
}

TEST_F(H264KernelVariants, DeblockingReadsNothingBeyondAnEdgeWithoutStrength) {
  // A macroblock alone in its buffer: no row above, no column to the left.
  for (bool chroma : {false, true}) {
    const QelInt size = chroma ? 8 : 16;
    std::vector<QelUint8> block(static_cast<QelSizeT>(size * size), 100);
    for (QelInt r = 0; r < size; ++r) block[static_cast<QelSizeT>(r * size + size / 2)] = 104;
    const QelUint8 alpha[2] = {40, 40}, beta[2] = {8, 8}, tC0[16] = {2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    QelUint8 bS[16] = {0, 0, 0, 0, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2};
    std::vector<QelUint8> plain = block, whole = block;
    if (chroma) {
      QelDeblockFilterChromaVerticalEdge_C(plain.data(), size, alpha, beta, tC0, bS);
      QelDeblockFilterChromaVerticalEdge_SSE2i(block.data(), size, alpha, beta, tC0, bS);
      QelDeblockFilterChromaHorizontalEdge_SSE2i(block.data(), size, alpha, beta, tC0, bS);
      QelDeblockFilterChromaVerticalEdge_SSE2(whole.data(), size, alpha, beta, tC0, bS);
      QelDeblockFilterChromaHorizontalEdge_SSE2(whole.data(), size, alpha, beta, tC0, bS);
    } else {
      QelDeblockFilterLumaVerticalEdge_C(plain.data(), size, alpha, beta, tC0, bS);
      QelDeblockFilterLumaVerticalEdge_SSE2i(block.data(), size, alpha, beta, tC0, bS);
      QelDeblockFilterLumaHorizontalEdge_SSE2i(block.data(), size, alpha, beta, tC0, bS);
      QelDeblockFilterLumaVerticalEdge_SSE2(whole.data(), size, alpha, beta, tC0, bS);
      QelDeblockFilterLumaHorizontalEdge_SSE2(whole.data(), size, alpha, beta, tC0, bS);
    }
    EXPECT_EQ(plain, block) << chroma;  // the step is filtered; the flat rows stay flat
    EXPECT_EQ(plain, whole) << chroma;
  }
}

TEST_F(H264KernelVariants, ResidualUpsampling) {
  for (QelInt round = 0; round < 2000; ++round) {
    const QelInt limit = round % 2 ? 32767 : 300;
    for (QelInt n : {4, 8}) {
      const std::vector<QelInt16> source = Coefficients(static_cast<QelSizeT>(n * 10), -limit - 1, limit);
      std::vector<QelInt16> a(16 * 17, 7);
      (n == 4 ? QelResampleBlockResiduesLuma4x4_C : QelResampleBlockResiduesLuma8x8_C)(source.data(), 10, a.data(), 17);
      const QelH264ResampleResidueFunction variants[2][2] = {
          {QelResampleBlockResiduesLuma4x4_SSE2, QelResampleBlockResiduesLuma4x4_SSE2i},
          {QelResampleBlockResiduesLuma8x8_SSE2, QelResampleBlockResiduesLuma8x8_SSE2i}};
      for (const QelH264ResampleResidueFunction variant : variants[n / 8]) {
        std::vector<QelInt16> b(16 * 17, 7);
        variant(source.data(), 10, b.data(), 17);
        ASSERT_EQ(a, b) << n << " round " << round;
      }
    }
  }
}

TEST_F(H264KernelVariants, IntraUpsampling) {
  std::vector<QelInt16> scratchA(QEL_H264_RESAMPLE_SCRATCH), scratchB(QEL_H264_RESAMPLE_SCRATCH);
  for (QelInt round = 0; round < 400; ++round) {
    QelH264IntraResampleParams params{};
    params.refPhaseX = Uniform(-3, 0);
    params.refPhaseY = Uniform(-5, 6);
    QelH264SetUpIntraResampleParams(&params, 1);
    const std::vector<QelUint8> luma = Bytes(16 * 12), cb = Bytes(8 * 8), cr = Bytes(8 * 8);
    std::vector<QelUint8> a(20 * 16 + 2 * 10 * 8, 0x33);
    QelResampleIntraPixels1To2Interpolate_C(&params, scratchA.data(), luma.data(), cb.data(), cr.data(), a.data(),
                                            a.data() + 320, a.data() + 400, 20, 10);
    for (const QelH264ResampleIntraFunction variant :
         {QelResampleIntraPixels1To2Interpolate_SSE2, QelResampleIntraPixels1To2Interpolate_SSE2i}) {
      std::vector<QelUint8> b(a.size(), 0x33);
      variant(&params, scratchB.data(), luma.data(), cb.data(), cr.data(), b.data(), b.data() + 320, b.data() + 400, 20,
              10);
      ASSERT_EQ(a, b) << round;
    }
  }
}

TEST_F(H264KernelVariants, InterLayerMotionVectors) {
  for (QelInt round = 0; round < 200; ++round) {
    QelH264Mv source[4], a[16], b[16];
    for (QelH264Mv& v : source)
      v = {static_cast<QelInt16>(Uniform(-32768, 32767)), static_cast<QelInt16>(Uniform(-32768, 32767))};
    QelInterMvFromBl1To2_C(a, source);
    for (const QelH264InterMvFunction variant : {QelInterMvFromBl1To2_SSE2, QelInterMvFromBl1To2_SSE2i}) {
      variant(b, source);
      ASSERT_EQ(0, std::memcmp(a, b, sizeof a));
    }
  }
}

TEST_F(H264KernelVariants, InternalEdgeStrengths) {
  if (!__builtin_cpu_supports("ssse3")) GTEST_SKIP() << "no SSSE3 here";
  const QelUint8 types[] = {0, 2, 14, 15, 31, 47, 63, 79, 159, 191};
  for (QelInt round = 0; round < 3000; ++round) {
    QelH264Macroblock mb{};
    mb.type = types[round % 10];
    mb.partitionMode = static_cast<QelUint8>(Uniform(0, 3));
    for (QelUint8& z : mb.nonZero) z = static_cast<QelUint8>(Uniform(0, 4) == 0);
    // Near vectors mostly; every fifth round any, so that differences leave
    // 16 bits.
    const QelInt reach = round % 5 == 0 ? 32767 : 6;
    for (QelH264Mv& v : mb.mv)
      v = {static_cast<QelInt16>(Uniform(-reach - 1, reach)), static_cast<QelInt16>(Uniform(-reach - 1, reach))};
    for (QelUint8& r : mb.refPicture) r = static_cast<QelUint8>(Uniform(0, 1));
    for (QelUint direction : {0u, 1u}) {
      QelUint8 a[12];
      std::memset(a, 9, 12);
      const QelBool rule = round % 3 == 0;
      QelGetInternalEdgeBs_C(&mb, QelH264DeblockEdgeBlocks[direction], QelH264DeblockEdgePartitions[direction],
                             QelH264DeblockEdgeSubBlocks[direction], direction, rule, a);
      for (const QelH264InternalEdgeBsFunction variant : {QelGetInternalEdgeBs_SSSE3, QelGetInternalEdgeBs_SSSE3i}) {
        QelUint8 b[12];
        std::memset(b, 9, 12);
        variant(&mb, QelH264DeblockEdgeBlocks[direction], QelH264DeblockEdgePartitions[direction],
                QelH264DeblockEdgeSubBlocks[direction], direction, rule, b);
        ASSERT_EQ(0, std::memcmp(a, b, 12)) << "type " << int{mb.type} << " direction " << direction;
      }
    }
  }
}

#endif

// A processor description with the given architecture and x86 features.
class H264Processor {
 public:
  H264Processor(QelProcessorArchitecture architecture, std::initializer_list<QelProcessorX86Feature> features) {
    QelProcessorInfoConstructDefault(&info_, QelAllocatorGetDefault());
    QelProcessorInfoSetArchitecture(&info_, architecture);
    for (QelProcessorX86Feature feature : features) QelProcessorInfoSetX86Feature(&info_, feature, true);
  }
  ~H264Processor() { QelProcessorInfoDestruct(&info_); }
  const QelProcessorInfo* get() const { return &info_; }

 private:
  QelProcessorInfo info_;
};

QelInt H264VariantOf(const char* name) { return QelH264CodecCommonOptimizedFunctionsGetVariant(name); }

TEST(H264KernelSelection, VariantsFollowTheProcessorsFlags) {
  H264Processor sseOnly(QEL_PROCESSORARCHITECTURE_X86_64, {QEL_PROCESSORX86FEATURE_Sse});
  QelH264CodecCommonOptimizedFunctionsJumpTablesInit(sseOnly.get());
  EXPECT_EQ(QEL_VIDEOKERNELVARIANTKIND_C, H264VariantOf("QelInvTrans4x4_"));  // no SSE form is built
  EXPECT_EQ(QEL_VIDEOKERNELVARIANTKIND_C, H264VariantOf("QelDequant4x4_"));
  H264Processor sse2(QEL_PROCESSORARCHITECTURE_X86_64, {QEL_PROCESSORX86FEATURE_Sse, QEL_PROCESSORX86FEATURE_Sse2});
  QelH264CodecCommonOptimizedFunctionsJumpTablesInit(sse2.get());
#if QEL_H264_COMMON_HAS_X86_VARIANTS
  EXPECT_EQ(QEL_VIDEOKERNELVARIANTKIND_Sse2, H264VariantOf("QelDequant4x4_"));
  EXPECT_EQ(QEL_VIDEOKERNELVARIANTKIND_Sse2, H264VariantOf("QelDeblockFilterLumaVerticalEdge_"));
  EXPECT_EQ(QEL_VIDEOKERNELVARIANTKIND_Sse2i, H264VariantOf("QelInvTrans4x4_"));
  EXPECT_EQ(QEL_VIDEOKERNELVARIANTKIND_Sse2i, H264VariantOf("QelDequantInvTrans4x4_"));
  EXPECT_EQ(QEL_VIDEOKERNELVARIANTKIND_C, H264VariantOf("QelGetInternalEdgeBs_"));
  H264Processor ssse3(QEL_PROCESSORARCHITECTURE_X86_64, {QEL_PROCESSORX86FEATURE_Ssse3});
  QelH264CodecCommonOptimizedFunctionsJumpTablesInit(ssse3.get());
  EXPECT_EQ(QEL_VIDEOKERNELVARIANTKIND_Ssse3, H264VariantOf("QelGetInternalEdgeBs_"));
  EXPECT_EQ(QEL_VIDEOKERNELVARIANTKIND_C, H264VariantOf("QelDequant4x4_"));  // each flag on its own
  QelH264CodecCommonOptimizedFunctionsJumpTablesInitMasked(ssse3.get(), 0);
  EXPECT_EQ(QEL_VIDEOKERNELVARIANTKIND_C, H264VariantOf("QelGetInternalEdgeBs_"));
#endif
  H264Processor arm(QEL_PROCESSORARCHITECTURE_Arm, {QEL_PROCESSORX86FEATURE_Sse2, QEL_PROCESSORX86FEATURE_Ssse3});
  QelH264CodecCommonOptimizedFunctionsJumpTablesInit(arm.get());
  EXPECT_EQ(QEL_VIDEOKERNELVARIANTKIND_C, H264VariantOf("QelDequant8x8_"));
  EXPECT_EQ(QEL_VIDEOKERNELVARIANTKIND_C, H264VariantOf("QelGetInternalEdgeBs_"));
  EXPECT_EQ(-1, H264VariantOf("QelWpGetPredBi_"));  // called directly
  QelH264CodecCommonOptimizedFunctionsJumpTablesInit(QelProcessorGetInfo());
}

TEST(H264KernelSelection, ListingNamesEachKernelOnceInNameOrder) {
  ASSERT_TRUE(QelH264CodecCommonInitialize());  // registers the category the capture listens to
  qel::video::test::LogCapture log({"QelH264CodecCommon"});
  const QelInt category = QelLogCategoryFind("QelH264CodecCommon");
  H264Processor sse2(QEL_PROCESSORARCHITECTURE_X86_64, {QEL_PROCESSORX86FEATURE_Sse2});
  QelH264CodecCommonOptimizedFunctionsJumpTablesInit(sse2.get());
  QelH264CodecCommonOptimizedFunctionsJumpTablesGetInfo(category);
  ASSERT_FALSE(log.records.empty());
  EXPECT_EQ("*** QelH264CodecCommonOptimizedFunctions:", log.records[0].message);
  EXPECT_EQ("QelH264CodecCommonOptimizedFunctionsAuto_", log.records[0].file);
  EXPECT_EQ("QelH264CodecCommonOptimizedFunctionsJumpTablesGetInfo", log.records[0].function);
  std::vector<std::string> names;
  for (QelSizeT i = 1; i < log.records.size(); ++i) {
    EXPECT_EQ(QEL_LOGLEVEL_Info, log.records[i].level);
    names.push_back(log.records[i].message.substr(0, log.records[i].message.find(':')));
  }
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  const auto find = [&](const std::string& prefix) {
    for (const auto& r : log.records)
      if (r.message.rfind(prefix, 0) == 0) return r.message;
    return std::string();
  };
#if QEL_H264_COMMON_HAS_X86_VARIANTS
  EXPECT_EQ("QelDequant4x4_: SSE2 (function pointer)  [C Neoni,Neon SSE2i,SSE2]", find("QelDequant4x4_:"));
  EXPECT_EQ("QelGetInternalEdgeBs_: C (function pointer)  [C Neoni,Neon SSSE3i,SSSE3]", find("QelGetInternalEdgeBs_:"));
#endif
  EXPECT_EQ("QelDequantS4x4_: C (direct call) [C]", find("QelDequantS4x4_:"));
  // A table never filled lists the heading and the direct calls only.
  const QelH264CodecCommonOptimizedFunctionsTable saved = QelH264CodecCommonOptimizedFunctions;
  std::memset(&QelH264CodecCommonOptimizedFunctions, 0, sizeof QelH264CodecCommonOptimizedFunctions);
  log.records.clear();
  QelH264CodecCommonOptimizedFunctionsJumpTablesGetInfo(category);
  QelH264CodecCommonOptimizedFunctions = saved;
  for (QelSizeT i = 1; i < log.records.size(); ++i)
    EXPECT_NE(std::string::npos, log.records[i].message.find("(direct call)")) << log.records[i].message;
  EXPECT_EQ(5u, log.records.size());
  QelH264CodecCommonOptimizedFunctionsJumpTablesInit(QelProcessorGetInfo());
  QelH264CodecCommonUninitialize();
}

}  // namespace
