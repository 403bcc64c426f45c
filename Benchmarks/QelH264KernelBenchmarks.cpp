// Each x86 variant of the H.264 codec-common kernels beside its plain
// variant on the same inputs: 4096 blocks per iteration, made outside the
// timed region from seeded noise (coefficients small, as a decoder sees
// them), each side writing its own outputs. Rows name the kernel and the
// variant; the ratio of a variant is its time over the plain row's.
// libavcodec exposes no like kernels, so there is no peer here; whole
// streams are compared with ffmpeg by the decoder's benchmarks.
#include "H264Common/Private/QelH264KernelVariants.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kBlocks = 4096;

struct KernelInputs {
  std::vector<QelInt16> coefficients = std::vector<QelInt16>(kBlocks * 64);
  std::vector<QelInt16> residuals = std::vector<QelInt16>(kBlocks * 64);
  std::vector<QelUint8> samples = std::vector<QelUint8>(kBlocks * 24 * 24 / 16 + 24 * 24);
  std::vector<QelUint8> predictions = std::vector<QelUint8>(kBlocks * 16 * 16 / 4);
  KernelInputs() {
    QelUint seed = 12345;
    auto next = [&]() { return seed = seed * 1664525u + 1013904223u; };
    for (QelInt16& c : coefficients) c = static_cast<QelInt16>(static_cast<QelInt>(next() >> 24) % 64 - 32);
    for (QelUint8& s : samples) s = static_cast<QelUint8>(next() >> 24);
  }
};

KernelInputs& Inputs() {
  static KernelInputs inputs;
  return inputs;
}

template <typename Kernel>
void TransformBenchmark(benchmark::State& state, Kernel kernel, int n) {
  KernelInputs& in = Inputs();
  for (auto _ : state) {
    for (int b = 0; b < kBlocks; ++b) kernel(in.coefficients.data() + b * 64, n, in.residuals.data() + b * 64, n);
    benchmark::DoNotOptimize(in.residuals.data());
  }
  state.SetItemsProcessed(state.iterations() * kBlocks);
}

// 4x4 residual blocks upsampled to 8x8.
template <typename Kernel>
void ResidueBenchmark(benchmark::State& state, Kernel kernel) {
  KernelInputs& in = Inputs();
  for (auto _ : state) {
    for (int b = 0; b < kBlocks; ++b) kernel(in.coefficients.data() + b * 64, 4, in.residuals.data() + b * 64, 8);
    benchmark::DoNotOptimize(in.residuals.data());
  }
  state.SetItemsProcessed(state.iterations() * kBlocks);
}

template <typename Kernel>
void DequantBenchmark(benchmark::State& state, Kernel kernel, int n) {
  KernelInputs& in = Inputs();
  for (auto _ : state) {
    for (int b = 0; b < kBlocks; ++b)
      kernel(in.coefficients.data() + b * 64, n, in.residuals.data() + b * 64, n, b % 52);
    benchmark::DoNotOptimize(in.residuals.data());
  }
  state.SetItemsProcessed(state.iterations() * kBlocks);
}

template <typename Kernel>
void NoDcBenchmark(benchmark::State& state, Kernel kernel) {
  KernelInputs& in = Inputs();
  for (auto _ : state) {
    for (int b = 0; b < kBlocks; ++b)
      kernel(in.coefficients.data() + b * 64, 4, in.residuals.data() + b * 64, 4, b % 52,
             static_cast<QelInt16>(b % 2000 - 1000));
    benchmark::DoNotOptimize(in.residuals.data());
  }
  state.SetItemsProcessed(state.iterations() * kBlocks);
}

template <typename Kernel>
void PlaneBenchmark(benchmark::State& state, Kernel kernel) {
  KernelInputs& in = Inputs();
  for (auto _ : state) {
    for (int b = 0; b < kBlocks / 16; ++b) kernel(in.samples.data() + 25 + b * 24, 24, in.predictions.data(), 16);
    benchmark::DoNotOptimize(in.predictions.data());
  }
  state.SetItemsProcessed(state.iterations() * kBlocks / 16);
}

template <typename Kernel>
void ChromaBenchmark(benchmark::State& state, Kernel kernel) {
  KernelInputs& in = Inputs();
  for (auto _ : state) {
    for (int b = 0; b < kBlocks / 16; ++b)
      kernel(in.samples.data() + 2 * 24 + 2 + b * 24, 24, in.predictions.data(), 16, static_cast<QelUint>(1 + b % 7),
             static_cast<QelUint>((b / 8) % 8), 8, 8);
    benchmark::DoNotOptimize(in.predictions.data());
  }
  state.SetItemsProcessed(state.iterations() * kBlocks / 16);
}

template <typename Kernel>
void WeightBenchmark(benchmark::State& state, Kernel kernel) {
  KernelInputs& in = Inputs();
  for (auto _ : state) {
    for (int b = 0; b < kBlocks / 16; ++b) kernel(5, 40, -3, in.samples.data() + b * 24, 24, 16, 16);
    benchmark::DoNotOptimize(in.samples.data());
  }
  state.SetItemsProcessed(state.iterations() * kBlocks / 16);
}

template <typename Kernel>
void MotionBenchmark(benchmark::State& state, Kernel kernel) {
  KernelInputs& in = Inputs();
  const QelH264Mv* source = reinterpret_cast<const QelH264Mv*>(in.coefficients.data());
  QelH264Mv* destination = reinterpret_cast<QelH264Mv*>(in.residuals.data());
  for (auto _ : state) {
    for (int b = 0; b < kBlocks; ++b) kernel(destination + 16 * b, source + 4 * b);
    benchmark::DoNotOptimize(destination);
  }
  state.SetItemsProcessed(state.iterations() * kBlocks);
}

template <typename Kernel>
void NeighbourResetBenchmark(benchmark::State& state, Kernel kernel) {
  std::vector<QelH264SliceContext> contexts(16);
  for (auto _ : state) {
    for (int b = 0; b < kBlocks / 16; ++b) kernel(&contexts[static_cast<std::size_t>(b % 16)]);
    benchmark::DoNotOptimize(contexts.data());
  }
  state.SetItemsProcessed(state.iterations() * kBlocks / 16);
}

template <typename Kernel>
void NonZeroBenchmark(benchmark::State& state, Kernel kernel) {
  KernelInputs& in = Inputs();
  QelUint8 flags[16];
  for (auto _ : state) {
    for (int b = 0; b < kBlocks / 4; ++b) kernel(in.coefficients.data() + b * 64, 16, flags, b & 1);
    benchmark::DoNotOptimize(flags);
  }
  state.SetItemsProcessed(state.iterations() * kBlocks / 4);
}

// Smooth samples, so that most edges are filtered.
template <typename Kernel>
void DeblockBenchmark(benchmark::State& state, Kernel kernel) {
  std::vector<QelUint8> area(kBlocks / 16 * 24 * 24);
  for (std::size_t i = 0; i < area.size(); ++i) area[i] = static_cast<QelUint8>(100 + (i * 7) % 9);
  const QelUint8 alpha[2] = {40, 30}, beta[2] = {8, 8};
  const QelUint8 tC0[16] = {1, 1, 1, 1, 2, 2, 2, 2, 1, 1, 1, 1, 2, 2, 2, 2};
  const QelUint8 bS[16] = {4, 4, 4, 4, 2, 2, 1, 1, 2, 2, 2, 2, 1, 1, 0, 0};
  for (auto _ : state) {
    for (int b = 0; b < kBlocks / 16; ++b) kernel(area.data() + b * 576 + 4 * 24 + 4, 24, alpha, beta, tC0, bS);
    benchmark::DoNotOptimize(area.data());
  }
  state.SetItemsProcessed(state.iterations() * kBlocks / 16);
}

// 8x8 residual blocks upsampled to 16x16.
template <typename Kernel>
void Residue8x8Benchmark(benchmark::State& state, Kernel kernel) {
  KernelInputs& in = Inputs();
  std::vector<QelInt16> out(256);
  for (auto _ : state) {
    for (int b = 0; b < kBlocks; ++b) kernel(in.coefficients.data() + b * 64, 8, out.data(), 16);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kBlocks);
}

// Intra upsampling of one macroblock at ratio 2.
template <typename Kernel>
void IntraUpsampleBenchmark(benchmark::State& state, Kernel kernel) {
  KernelInputs& in = Inputs();
  QelH264IntraResampleParams params{};
  QelH264SetUpIntraResampleParams(&params, 1);
  std::vector<QelInt16> scratch(QEL_H264_RESAMPLE_SCRATCH);
  std::vector<QelUint8> out(16 * 16 + 2 * 64);
  for (auto _ : state) {
    for (int b = 0; b < kBlocks / 16; ++b) {
      const QelUint8* source = in.samples.data() + b * 24;
      kernel(&params, scratch.data(), source, source + 200, source + 300, out.data(), out.data() + 256,
             out.data() + 320, 16, 8);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kBlocks / 16);
}

// Internal-edge strengths of partitioned P macroblocks.
template <typename Kernel>
void EdgeStrengthBenchmark(benchmark::State& state, Kernel kernel) {
  std::vector<QelH264Macroblock> mbs(256);
  for (std::size_t i = 0; i < mbs.size(); ++i) {
    mbs[i].type = i % 4 == 0 ? QEL_H264MB_Intra4x4 : QEL_H264MB_InterP;
    mbs[i].partitionMode = static_cast<QelUint8>(i % 4);
    for (int k = 0; k < 16; ++k) {
      mbs[i].nonZero[k] = static_cast<QelUint8>((i + k) % 5 == 0);
      mbs[i].mv[k] = {static_cast<QelInt16>((i * k) % 9), static_cast<QelInt16>(k % 3)};
    }
  }
  QelUint8 out[12];
  for (auto _ : state) {
    for (const QelH264Macroblock& mb : mbs)
      for (QelUint direction : {0u, 1u})
        kernel(&mb, QelH264DeblockEdgeBlocks[direction], QelH264DeblockEdgePartitions[direction],
               QelH264DeblockEdgeSubBlocks[direction], direction, false, out);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * 512);
}

#if QEL_H264_COMMON_HAS_X86_VARIANTS
BENCHMARK_CAPTURE(Residue8x8Benchmark, ResampleResidues8x8 / C, QelResampleBlockResiduesLuma8x8_C);
BENCHMARK_CAPTURE(Residue8x8Benchmark, ResampleResidues8x8 / SSE2, QelResampleBlockResiduesLuma8x8_SSE2);
BENCHMARK_CAPTURE(Residue8x8Benchmark, ResampleResidues8x8 / SSE2i, QelResampleBlockResiduesLuma8x8_SSE2i);
BENCHMARK_CAPTURE(IntraUpsampleBenchmark, ResampleIntraPixels1To2 / C, QelResampleIntraPixels1To2Interpolate_C);
BENCHMARK_CAPTURE(IntraUpsampleBenchmark, ResampleIntraPixels1To2 / SSE2, QelResampleIntraPixels1To2Interpolate_SSE2);
BENCHMARK_CAPTURE(IntraUpsampleBenchmark, ResampleIntraPixels1To2 / SSE2i, QelResampleIntraPixels1To2Interpolate_SSE2i);
BENCHMARK_CAPTURE(EdgeStrengthBenchmark, GetInternalEdgeBs / C, QelGetInternalEdgeBs_C);
BENCHMARK_CAPTURE(EdgeStrengthBenchmark, GetInternalEdgeBs / SSSE3, QelGetInternalEdgeBs_SSSE3);
BENCHMARK_CAPTURE(EdgeStrengthBenchmark, GetInternalEdgeBs / SSSE3i, QelGetInternalEdgeBs_SSSE3i);
BENCHMARK_CAPTURE(DeblockBenchmark, DeblockChromaVertical / C, QelDeblockFilterChromaVerticalEdge_C);
BENCHMARK_CAPTURE(DeblockBenchmark, DeblockChromaVertical / SSE2i, QelDeblockFilterChromaVerticalEdge_SSE2i);
BENCHMARK_CAPTURE(DeblockBenchmark, DeblockChromaVertical / SSE2, QelDeblockFilterChromaVerticalEdge_SSE2);
BENCHMARK_CAPTURE(DeblockBenchmark, DeblockChromaHorizontal / C, QelDeblockFilterChromaHorizontalEdge_C);
BENCHMARK_CAPTURE(DeblockBenchmark, DeblockChromaHorizontal / SSE2i, QelDeblockFilterChromaHorizontalEdge_SSE2i);
BENCHMARK_CAPTURE(DeblockBenchmark, DeblockChromaHorizontal / SSE2, QelDeblockFilterChromaHorizontalEdge_SSE2);
BENCHMARK_CAPTURE(DeblockBenchmark, DeblockLumaVertical / C, QelDeblockFilterLumaVerticalEdge_C);
BENCHMARK_CAPTURE(DeblockBenchmark, DeblockLumaVertical / SSE2i, QelDeblockFilterLumaVerticalEdge_SSE2i);
BENCHMARK_CAPTURE(DeblockBenchmark, DeblockLumaVertical / SSE2, QelDeblockFilterLumaVerticalEdge_SSE2);
BENCHMARK_CAPTURE(DeblockBenchmark, DeblockLumaHorizontal / C, QelDeblockFilterLumaHorizontalEdge_C);
BENCHMARK_CAPTURE(DeblockBenchmark, DeblockLumaHorizontal / SSE2i, QelDeblockFilterLumaHorizontalEdge_SSE2i);
BENCHMARK_CAPTURE(DeblockBenchmark, DeblockLumaHorizontal / SSE2, QelDeblockFilterLumaHorizontalEdge_SSE2);
BENCHMARK_CAPTURE(TransformBenchmark, InvTrans4x4 / C, QelInvTrans4x4_C, 4);
BENCHMARK_CAPTURE(TransformBenchmark, InvTrans4x4 / SSE2i, QelInvTrans4x4_SSE2i, 4);
BENCHMARK_CAPTURE(TransformBenchmark, InvTrans8x8 / C, QelInvTrans8x8_C, 8);
BENCHMARK_CAPTURE(TransformBenchmark, InvTrans8x8 / SSE2, QelInvTrans8x8_SSE2, 8);
BENCHMARK_CAPTURE(TransformBenchmark, InvTrans8x8 / SSE2i, QelInvTrans8x8_SSE2i, 8);
BENCHMARK_CAPTURE(ResidueBenchmark, ResampleResidues4x4 / C, QelResampleBlockResiduesLuma4x4_C);
BENCHMARK_CAPTURE(ResidueBenchmark, ResampleResidues4x4 / SSE2, QelResampleBlockResiduesLuma4x4_SSE2);
BENCHMARK_CAPTURE(ResidueBenchmark, ResampleResidues4x4 / SSE2i, QelResampleBlockResiduesLuma4x4_SSE2i);
BENCHMARK_CAPTURE(DequantBenchmark, Dequant4x4 / C, QelDequant4x4_C, 4);
BENCHMARK_CAPTURE(DequantBenchmark, Dequant4x4 / SSE2, QelDequant4x4_SSE2, 4);
BENCHMARK_CAPTURE(DequantBenchmark, Dequant4x4 / SSE2i, QelDequant4x4_SSE2i, 4);
BENCHMARK_CAPTURE(DequantBenchmark, Dequant8x8 / C, QelDequant8x8_C, 8);
BENCHMARK_CAPTURE(DequantBenchmark, Dequant8x8 / SSE2, QelDequant8x8_SSE2, 8);
BENCHMARK_CAPTURE(DequantBenchmark, Dequant8x8 / SSE2i, QelDequant8x8_SSE2i, 8);
BENCHMARK_CAPTURE(DequantBenchmark, DequantInvTrans4x4 / C, QelDequantInvTrans4x4_C, 4);
BENCHMARK_CAPTURE(DequantBenchmark, DequantInvTrans4x4 / SSE2i, QelDequantInvTrans4x4_SSE2i, 4);
BENCHMARK_CAPTURE(NoDcBenchmark, DequantInvTrans4x4NoDc / C, QelDequantInvTrans4x4NoDcDequant_C);
BENCHMARK_CAPTURE(NoDcBenchmark, DequantInvTrans4x4NoDc / SSE2i, QelDequantInvTrans4x4NoDcDequant_SSE2i);
BENCHMARK_CAPTURE(PlaneBenchmark, IntraLuma16x16Plane / C, QelIntraLuma16x16Compensate_Mode3PLANE_C);
BENCHMARK_CAPTURE(PlaneBenchmark, IntraLuma16x16Plane / SSE2i, QelIntraLuma16x16Compensate_Mode3PLANE_SSE2i);
BENCHMARK_CAPTURE(PlaneBenchmark, IntraChroma8x8Plane / C, QelIntraChroma8x8Compensate_Mode3PLANE_C);
BENCHMARK_CAPTURE(PlaneBenchmark, IntraChroma8x8Plane / SSE2i, QelIntraChroma8x8Compensate_Mode3PLANE_SSE2i);
BENCHMARK_CAPTURE(ChromaBenchmark, InterpolateLuma8x8 / C, QelInterpolateLuma_C);
BENCHMARK_CAPTURE(ChromaBenchmark, InterpolateLuma8x8 / SSE2, QelInterpolateLuma_SSE2);
BENCHMARK_CAPTURE(ChromaBenchmark, InterpolateLuma8x8 / SSE2i, QelInterpolateLuma_SSE2i);
BENCHMARK_CAPTURE(ChromaBenchmark, InterpolateChroma8x8 / C, QelInterpolateChroma_C);
BENCHMARK_CAPTURE(ChromaBenchmark, InterpolateChroma8x8 / SSE2, QelInterpolateChroma_SSE2);
BENCHMARK_CAPTURE(ChromaBenchmark, InterpolateChroma8x8 / SSE2i, QelInterpolateChroma_SSE2i);
BENCHMARK_CAPTURE(WeightBenchmark, WpGetPred16x16 / C, QelWpGetPred_C);
BENCHMARK_CAPTURE(WeightBenchmark, WpGetPred16x16 / SSE2, QelWpGetPred_SSE2);
BENCHMARK_CAPTURE(MotionBenchmark, InterMvFromBl1To2 / C, QelInterMvFromBl1To2_C);
BENCHMARK_CAPTURE(MotionBenchmark, InterMvFromBl1To2 / SSE2, QelInterMvFromBl1To2_SSE2);
BENCHMARK_CAPTURE(MotionBenchmark, InterMvFromBl1To2 / SSE2i, QelInterMvFromBl1To2_SSE2i);
BENCHMARK_CAPTURE(NeighbourResetBenchmark, SliceNeighborInit / C, QelSliceNeighborInit_C);
BENCHMARK_CAPTURE(NeighbourResetBenchmark, SliceNeighborInit / SSE2i, QelSliceNeighborInit_SSE2i);
BENCHMARK_CAPTURE(NonZeroBenchmark, CheckZeroBlks / C, QelCheckZeroBlksInAnMbInt16_C);
BENCHMARK_CAPTURE(NonZeroBenchmark, CheckZeroBlks / SSE2, QelCheckZeroBlksInAnMbInt16_SSE2);
BENCHMARK_CAPTURE(NonZeroBenchmark, CheckZeroBlks / SSE2i, QelCheckZeroBlksInAnMbInt16_SSE2i);
#endif

}  // namespace
