// The codec-common kernels on random inputs. The first byte chooses the
// kernel family; the rest fills its blocks and parameters. Oracle: every
// x86 variant gives its plain variant's result bit for bit (the
// differential target of the kernel table), and the loop filter driver,
// with random quantisers, offsets, strengths and macroblock types, stays
// inside its two-macroblock picture (the sanitizers watch).
#include "H264Common/Private/QelH264KernelVariants.h"
#include "H264Common/QelH264CodecCommon.h"
#include "H264Common/QelH264Deblock.h"
#include "QelFuzzBytes.h"
#include "QelFuzzHeap.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

template <typename T>
bool KernelsFuzzSame(const T* a, const T* b, std::size_t count) {
  return std::memcmp(a, b, count * sizeof(T)) == 0;
}

void KernelsFuzzTransforms(QelFuzzBytes& in) {
  QelInt16 source[64], a[64], b[64];
  in.Fill(source, 64);
  const QelInt qp = in.Next() % 52;
#if QEL_H264_COMMON_HAS_X86_VARIANTS
  QelInvTrans4x4_C(source, 4, a, 4);
  QelInvTrans4x4_SSE2i(source, 4, b, 4);
  Check(KernelsFuzzSame(a, b, 16));
  QelInvTrans8x8_C(source, 8, a, 8);
  QelInvTrans8x8_SSE2(source, 8, b, 8);
  Check(KernelsFuzzSame(a, b, 64));
  QelInvTrans8x8_SSE2i(source, 8, b, 8);
  Check(KernelsFuzzSame(a, b, 64));
  QelDequant4x4_C(source, 4, a, 4, qp);
  QelDequant4x4_SSE2(source, 4, b, 4, qp);
  Check(KernelsFuzzSame(a, b, 16));
  QelDequant4x4_SSE2i(source, 4, b, 4, qp);
  Check(KernelsFuzzSame(a, b, 16));
  QelDequant8x8_C(source, 8, a, 8, qp);
  QelDequant8x8_SSE2(source, 8, b, 8, qp);
  Check(KernelsFuzzSame(a, b, 64));
  QelDequant8x8_SSE2i(source, 8, b, 8, qp);
  Check(KernelsFuzzSame(a, b, 64));
  QelDequantInvTrans4x4_C(source, 4, a, 4, qp);
  QelDequantInvTrans4x4_SSE2i(source, 4, b, 4, qp);
  Check(KernelsFuzzSame(a, b, 16));
  QelInt16 up[2][256];
  QelResampleBlockResiduesLuma8x8_C(source, 8, up[0], 16);
  QelResampleBlockResiduesLuma8x8_SSE2(source, 8, up[1], 16);
  Check(KernelsFuzzSame(up[0], up[1], 256));
  QelResampleBlockResiduesLuma8x8_SSE2i(source, 8, up[1], 16);
  Check(KernelsFuzzSame(up[0], up[1], 256));
  QelResampleBlockResiduesLuma4x4_C(source, 8, up[0], 16);
  QelResampleBlockResiduesLuma4x4_SSE2(source, 8, up[1], 16);
  Check(KernelsFuzzSame(up[0], up[1], 16 * 8));
  QelResampleBlockResiduesLuma4x4_SSE2i(source, 8, up[1], 16);
  Check(KernelsFuzzSame(up[0], up[1], 16 * 8));
  QelDequantInvTrans4x4NoDcDequant_C(source, 4, a, 4, qp, source[5]);
  QelDequantInvTrans4x4NoDcDequant_SSE2i(source, 4, b, 4, qp, source[5]);
  Check(KernelsFuzzSame(a, b, 16));
#endif
  QelInt weights[64];
  for (QelInt& w : weights) w = in.Next();
  QelDequantS4x4_(source, 4, a, 4, weights, qp);
  QelDequantS8x8_(source, 8, a, 8, weights, qp);
}

void KernelsFuzzSamples(QelFuzzBytes& in) {
  QelUint8 plane[24 * 24], a[24 * 24], b[24 * 24];
  in.Fill(plane, sizeof plane);
  const QelUint dx = in.Next(), dy = in.Next();
  const QelUint width = 1 + in.Next() % 16, height = 1 + in.Next() % 16;
  std::memcpy(a, plane, sizeof a);
  std::memcpy(b, plane, sizeof b);
  const QelUint logWD = in.Next() % 10;
  const QelInt weight = static_cast<std::int8_t>(in.Next()), offset = static_cast<std::int8_t>(in.Next());
#if QEL_H264_COMMON_HAS_X86_VARIANTS
  // Luma reads two samples before and three after the block, and the
  // vector variant up to a vector's width more.
  const QelUint lumaWidth = 4u << (width % 3), lumaHeight = std::min(height, 8u);
  QelInterpolateLuma_C(plane + 2 * 24 + 2, 24, a, 24, dx % 4, dy % 4, lumaWidth, lumaHeight);
  QelInterpolateLuma_SSE2(plane + 2 * 24 + 2, 24, b, 24, dx % 4, dy % 4, lumaWidth, lumaHeight);
  Check(KernelsFuzzSame(a, b, sizeof a));
  // The position table leaves full-sample blocks to the caller.
  if (dx % 4 != 0 || dy % 4 != 0) {
    QelInterpolateLuma_SSE2i(plane + 2 * 24 + 2, 24, b, 24, dx % 4, dy % 4, lumaWidth, lumaHeight);
    Check(KernelsFuzzSame(a, b, sizeof a));
  }
  QelInterpolateChroma_C(plane, 24, a, 24, dx, dy, width, height);
  QelInterpolateChroma_SSE2(plane, 24, b, 24, dx, dy, width, height);
  Check(KernelsFuzzSame(a, b, sizeof a));
  QelInterpolateChroma_SSE2i(plane, 24, b, 24, dx, dy, width, height);
  Check(KernelsFuzzSame(a, b, sizeof a));
  QelWpGetPred_C(logWD, weight, offset, a, 24, width, height);
  QelWpGetPred_SSE2(logWD, weight, offset, b, 24, width, height);
  Check(KernelsFuzzSame(a, b, sizeof a));
  QelIntraLuma16x16Compensate_Mode3PLANE_C(plane + 25, 24, a, 24);
  QelIntraLuma16x16Compensate_Mode3PLANE_SSE2i(plane + 25, 24, b, 24);
  Check(KernelsFuzzSame(a, b, sizeof a));
  QelIntraChroma8x8Compensate_Mode3PLANE_C(plane + 25, 24, a, 24);
  QelIntraChroma8x8Compensate_Mode3PLANE_SSE2i(plane + 25, 24, b, 24);
  Check(KernelsFuzzSame(a, b, sizeof a));
  QelInt16 values[16 * 16];
  in.Fill(values, 256);
  for (QelInt16& v : values)
    if (in.Next() % 8 != 0) v = 0;
  QelUint8 fa[16], fb[16];
  const QelBool merge = in.Next() & 1;
  QelCheckZeroBlksInAnMbInt16_C(values, 16, fa, merge);
  QelCheckZeroBlksInAnMbInt16_SSE2(values, 16, fb, merge);
  Check(KernelsFuzzSame(fa, fb, 16));
  QelCheckZeroBlksInAnMbInt16_SSE2i(values, 16, fb, merge);
  Check(KernelsFuzzSame(fa, fb, 16));
  QelUint8 alpha[2], beta[2], tC0[16], bS[16];
  in.Fill(alpha, 2);
  in.Fill(beta, 2);
  in.Fill(tC0, 16);
  in.Fill(bS, 16);
  for (QelUint8& s : bS) s %= 5;
  using Edge = void (*)(QelUint8*, QelInt, const QelUint8*, const QelUint8*, const QelUint8*, const QelUint8*);
  const Edge plain[4] = {QelDeblockFilterLumaVerticalEdge_C, QelDeblockFilterLumaHorizontalEdge_C,
                         QelDeblockFilterChromaVerticalEdge_C, QelDeblockFilterChromaHorizontalEdge_C};
  const Edge vector[4] = {QelDeblockFilterLumaVerticalEdge_SSE2i, QelDeblockFilterLumaHorizontalEdge_SSE2i,
                          QelDeblockFilterChromaVerticalEdge_SSE2i, QelDeblockFilterChromaHorizontalEdge_SSE2i};
  const QelUint which = in.Next() % 4;
  std::memcpy(a, plane, sizeof a);
  std::memcpy(b, plane, sizeof b);
  plain[which](a + 4 * 24 + 4, 24, alpha, beta, tC0, bS);
  vector[which](b + 4 * 24 + 4, 24, alpha, beta, tC0, bS);
  Check(KernelsFuzzSame(a, b, sizeof a));
  // The SSE2 forms take the driver's rule: edge 0 all 4 or all below,
  // internal edges below 4.
  const Edge whole[4] = {QelDeblockFilterLumaVerticalEdge_SSE2, QelDeblockFilterLumaHorizontalEdge_SSE2,
                         QelDeblockFilterChromaVerticalEdge_SSE2, QelDeblockFilterChromaHorizontalEdge_SSE2};
  const bool strongEdge = bS[0] == 4;
  for (QelInt k = 0; k < 16; ++k) bS[k] = k < 4 && strongEdge ? 4 : bS[k] % 4;
  std::memcpy(a, plane, sizeof a);
  std::memcpy(b, plane, sizeof b);
  plain[which](a + 4 * 24 + 4, 24, alpha, beta, tC0, bS);
  whole[which](b + 4 * 24 + 4, 24, alpha, beta, tC0, bS);
  Check(KernelsFuzzSame(a, b, sizeof a));
#endif
}

void KernelsFuzzDeblock(QelFuzzBytes& in) {
  QelVideoCodecPicture picture;
  if (QelVideoCodecPictureConstruct(&picture, 32, 16, 0, 0, 0, false, 0, QelFuzzHeap()) == nullptr) return;
  for (QelInt r = 0; r < 16; ++r) in.Fill(picture.y + r * picture.lumaStride, 32);
  for (QelInt r = 0; r < 8; ++r) {
    in.Fill(picture.u + r * picture.chromaStride, 16);
    in.Fill(picture.v + r * picture.chromaStride, 16);
  }
  QelH264Macroblock mbs[2] = {};
  const QelUint8 types[] = {0, 1, 2, 3, 15, 31, 47, 63, 79, 159, 191};
  for (QelInt i = 0; i < 2; ++i) {
    QelH264Macroblock& mb = mbs[i];
    mb.type = types[in.Next() % sizeof types];
    mb.qpY = in.Next(), mb.qpCb = in.Next(), mb.qpCr = in.Next();  // beyond 51 too
    in.Fill(mb.nonZero, 16);
    mb.partitionMode = in.Next() % 4;
    mb.transform8x8 = in.Next() & 1;
    mb.disableDeblockingFilterIdc = in.Next() % 4;
    mb.filterOffsetA = static_cast<QelInt8>(in.Next());
    mb.filterOffsetB = static_cast<QelInt8>(in.Next());
    for (QelH264Mv& v : mb.mv) v = {in.Next16(), in.Next16()};
    in.Fill(mb.refPicture, 4);
    mb.lumaOffset = 16 * i;
    mb.chromaOffset = 8 * i;
    mb.deblockSource = 1;
  }
  const QelUint8 availability[2] = {0, static_cast<QelUint8>(in.Next() & QEL_H264NEIGHBOUR_A)};
  const QelBool rule = in.Next() & 1;
  QelH264DeblockSlice(&picture, mbs, availability, 2, 0, 1, rule);
  QelH264DeblockSliceIntra(&picture, mbs, availability, 2, 0, 1, rule, in.Next() % 4, static_cast<QelInt8>(in.Next()),
                           static_cast<QelInt8>(in.Next()));
  QelH264DeblockSliceBoundaries(&picture, mbs, availability, 2, 2, rule);
  QelVideoCodecPictureDestruct(&picture);
}

}  // namespace

// Motion and macroblock kernels: vector doubling, internal-edge strengths
// over random records, the neighbour cache reset and intra up-sampling
// with random reference phases.
void KernelsFuzzMacroblock(QelFuzzBytes& in) {
#if QEL_H264_COMMON_HAS_X86_VARIANTS
  QelH264Mv vectors[4], a[16], b[16];
  in.Fill(reinterpret_cast<QelInt16*>(vectors), 8);
  QelInterMvFromBl1To2_C(a, vectors);
  QelInterMvFromBl1To2_SSE2(b, vectors);
  Check(KernelsFuzzSame(a, b, 16));
  QelInterMvFromBl1To2_SSE2i(b, vectors);
  Check(KernelsFuzzSame(a, b, 16));

  QelH264Macroblock mb{};
  const QelUint8 types[] = {0, 2, 14, 15, 31, 47, 63, 79, 159, 191};
  mb.type = types[in.Next() % 10];
  mb.partitionMode = in.Next() % 4;
  in.Fill(mb.nonZero, 16);
  in.Fill(reinterpret_cast<QelInt16*>(mb.mv), 32);
  in.Fill(mb.refPicture, 4);
  const QelUint direction = in.Next() & 1;
  const QelBool rule = in.Next() & 1;
  if (__builtin_cpu_supports("ssse3")) {
    QelUint8 strengths[3][12] = {};
    QelGetInternalEdgeBs_C(&mb, QelH264DeblockEdgeBlocks[direction], QelH264DeblockEdgePartitions[direction],
                           QelH264DeblockEdgeSubBlocks[direction], direction, rule, strengths[0]);
    QelGetInternalEdgeBs_SSSE3(&mb, QelH264DeblockEdgeBlocks[direction], QelH264DeblockEdgePartitions[direction],
                               QelH264DeblockEdgeSubBlocks[direction], direction, rule, strengths[1]);
    QelGetInternalEdgeBs_SSSE3i(&mb, QelH264DeblockEdgeBlocks[direction], QelH264DeblockEdgePartitions[direction],
                                QelH264DeblockEdgeSubBlocks[direction], direction, rule, strengths[2]);
    Check(KernelsFuzzSame(strengths[0], strengths[1], 12) && KernelsFuzzSame(strengths[0], strengths[2], 12));
  }

  QelH264SliceContext* contexts = static_cast<QelH264SliceContext*>(std::malloc(2 * sizeof(QelH264SliceContext)));
  if (contexts == nullptr) return;
  in.Fill(reinterpret_cast<QelUint8*>(contexts), sizeof(QelH264SliceContext));
  std::memcpy(contexts + 1, contexts, sizeof(QelH264SliceContext));
  QelSliceNeighborInit_C(&contexts[0]);
  QelSliceNeighborInit_SSE2i(&contexts[1]);
  Check(std::memcmp(&contexts[0], &contexts[1], sizeof(QelH264SliceContext)) == 0);
  std::free(contexts);

  QelH264IntraResampleParams params{};
  params.refPhaseX = in.Next() % 4 - 3;
  params.refPhaseY = in.Next() % 12 - 5;
  QelH264SetUpIntraResampleParams(&params, 1);
  QelUint8 luma[16 * 12], cb[64], cr[64], up[2][20 * 16 + 2 * 10 * 8] = {};
  in.Fill(luma, sizeof luma);
  in.Fill(cb, sizeof cb);
  in.Fill(cr, sizeof cr);
  QelInt16 scratch[QEL_H264_RESAMPLE_SCRATCH];
  QelResampleIntraPixels1To2Interpolate_C(&params, scratch, luma, cb, cr, up[0], up[0] + 320, up[0] + 400, 20, 10);
  QelResampleIntraPixels1To2Interpolate_SSE2(&params, scratch, luma, cb, cr, up[1], up[1] + 320, up[1] + 400, 20, 10);
  Check(KernelsFuzzSame(up[0], up[1], sizeof up[0]));
  QelResampleIntraPixels1To2Interpolate_SSE2i(&params, scratch, luma, cb, cr, up[1], up[1] + 320, up[1] + 400, 20, 10);
  Check(KernelsFuzzSame(up[0], up[1], sizeof up[0]));
#else
  (void)in;
#endif
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool started = QelH264CodecCommonInitialize();
  Check(started);
  QelFuzzBytes in{data, size};
  switch (in.Next() % 4) {
    case 0: KernelsFuzzTransforms(in); break;
    case 1: KernelsFuzzSamples(in); break;
    case 2: KernelsFuzzMacroblock(in); break;
    default: KernelsFuzzDeblock(in); break;
  }
  return 0;
}
