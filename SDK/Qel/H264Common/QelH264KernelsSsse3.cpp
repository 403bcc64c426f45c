// The SSSE3 variants of the codec-common kernels: the internal-edge
// boundary strengths gather the 16 coded-block flags in edge order with one
// byte shuffle driven by the block table, and the blocks' motion vectors
// and reference pictures likewise.
#include "H264Common/Private/QelH264KernelVariants.h"

#if QEL_H264_COMMON_HAS_X86_VARIANTS

#include <tmmintrin.h>

#include <cstdlib>
#include <cstring>

namespace {

bool H264Ssse3Inter(const QelH264Macroblock* mb) {
  return mb->type == QEL_H264MB_InterP || mb->type == QEL_H264MB_InterPFromBase;
}

// The motion vectors of the 16 blocks in edge order (entry k: vector 4
// partitions[k] + subBlocks[k]), four per register, gathered from the
// four registers of the macroblock's vectors by byte shuffles.
void H264Ssse3GatherVectors(const QelH264Macroblock* mb, __m128i index, __m128i (&gathered)[4]) {
  __m128i vectors[4];
  for (QelInt r = 0; r < 4; ++r) vectors[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mb->mv + 4 * r));
  const __m128i byteInLane = _mm_set1_epi32(0x03020100);
  for (QelInt g = 0; g < 4; ++g) {
    // Each of the four entries' index in all four bytes of its lane.
    const __m128i spread = _mm_shuffle_epi8(index, _mm_set_epi32(0x01010101 * (4 * g + 3), 0x01010101 * (4 * g + 2),
                                                                 0x01010101 * (4 * g + 1), 0x01010101 * (4 * g)));
    const __m128i control = _mm_add_epi8(_mm_slli_epi16(_mm_and_si128(spread, _mm_set1_epi8(3)), 2), byteInLane);
    const __m128i source = _mm_and_si128(spread, _mm_set1_epi8(12));
    __m128i out = _mm_setzero_si128();
    for (QelInt r = 0; r < 4; ++r)
      out = _mm_or_si128(out, _mm_and_si128(_mm_cmpeq_epi8(source, _mm_set1_epi8(static_cast<char>(4 * r))),
                                            _mm_shuffle_epi8(vectors[r], control)));
    gathered[g] = out;
  }
}

// Per internal-edge entry i (bytes 0-11), 1 where the blocks i and i + 4 of
// the edge order differ by four quarter samples or more in either
// component or by reference picture, else 0.
__m128i H264Ssse3MotionDiffers(const QelH264Macroblock* mb, const QelUint8* partitions, const QelUint8* subBlocks) {
  const __m128i parts = _mm_loadu_si128(reinterpret_cast<const __m128i*>(partitions));
  const __m128i subs = _mm_loadu_si128(reinterpret_cast<const __m128i*>(subBlocks));
  __m128i gathered[4];
  H264Ssse3GatherVectors(mb, _mm_add_epi8(_mm_slli_epi16(parts, 2), subs), gathered);
  const __m128i three = _mm_set1_epi16(3), minusThree = _mm_set1_epi16(-3);
  __m128i far[3];
  for (QelInt g = 0; g < 3; ++g) {
    // Saturating: a difference beyond 16 bits keeps its sign and size.
    const __m128i d = _mm_subs_epi16(gathered[g], gathered[g + 1]);
    const __m128i component = _mm_or_si128(_mm_cmpgt_epi16(d, three), _mm_cmplt_epi16(d, minusThree));
    far[g] = _mm_xor_si128(_mm_cmpeq_epi32(component, _mm_setzero_si128()), _mm_set1_epi32(-1));
  }
  const __m128i motion = _mm_packs_epi16(_mm_packs_epi32(far[0], far[1]), _mm_packs_epi32(far[2], _mm_setzero_si128()));
  QelUint refs;
  std::memcpy(&refs, mb->refPicture, sizeof refs);
  const __m128i pictures = _mm_shuffle_epi8(_mm_cvtsi32_si128(static_cast<int>(refs)), parts);
  const __m128i otherPicture = _mm_xor_si128(_mm_cmpeq_epi8(pictures, _mm_srli_si128(pictures, 4)), _mm_set1_epi8(-1));
  return _mm_and_si128(_mm_or_si128(motion, otherPicture), _mm_set_epi32(0, 0x01010101, 0x01010101, 0x01010101));
}

}  // namespace

namespace {

// The strengths that the macroblock type and the coded-block flags give
// (bytes 0-11; the flags gathered in edge order by one shuffle driven by
// the block table); false for types whose strengths the kernel leaves
// alone.
bool H264Ssse3CodedStrengths(const QelH264Macroblock* mb, const QelUint8* blocks, QelBool interLayerRule,
                             __m128i* result) {
  const QelUint8 type = mb->type;
  if (type != QEL_H264MB_SkipP && !H264Ssse3Inter(mb) && type >= QEL_H264MB_InterP) return false;
  const __m128i zero = _mm_setzero_si128();
  const __m128i flags = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mb->nonZero));
  const __m128i ordered = _mm_shuffle_epi8(flags, _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks)));
  // Entry i: the p block i and the q block i + 4 of the edge order.
  const __m128i coded =
      _mm_andnot_si128(_mm_cmpeq_epi8(_mm_or_si128(ordered, _mm_srli_si128(ordered, 4)), zero), _mm_set1_epi8(1));
  if (type < QEL_H264MB_IntraBase || (type == QEL_H264MB_IntraBase && !interLayerRule))
    *result = _mm_set1_epi8(3);
  else if (type == QEL_H264MB_IntraBase)
    *result = coded;
  else if (type == QEL_H264MB_SkipP)
    *result = zero;
  else
    *result = _mm_add_epi8(coded, coded);
  return true;
}

}  // namespace

void QelGetInternalEdgeBs_SSSE3(const QelH264Macroblock* mb, const QelUint8* blocks, const QelUint8* partitions,
                                const QelUint8* subBlocks, QelUint, QelBool interLayerRule, QelUint8* output) {
  __m128i result;
  if (!H264Ssse3CodedStrengths(mb, blocks, interLayerRule, &result)) return;
  if (H264Ssse3Inter(mb) && mb->partitionMode != 0)
    result = _mm_or_si128(result, _mm_andnot_si128(_mm_cmpgt_epi8(result, _mm_setzero_si128()),
                                                   H264Ssse3MotionDiffers(mb, partitions, subBlocks)));
  alignas(16) QelUint8 bytes[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(bytes), result);
  std::memcpy(output, bytes, 12);
}

// The motion test entry by entry, for the entries without coded blocks.
void QelGetInternalEdgeBs_SSSE3i(const QelH264Macroblock* mb, const QelUint8* blocks, const QelUint8* partitions,
                                 const QelUint8* subBlocks, QelUint, QelBool interLayerRule, QelUint8* output) {
  __m128i result;
  if (!H264Ssse3CodedStrengths(mb, blocks, interLayerRule, &result)) return;
  alignas(16) QelUint8 bytes[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(bytes), result);
  if (H264Ssse3Inter(mb) && mb->partitionMode != 0) {
    for (QelInt i = 0; i < 12; ++i) {
      if (bytes[i] != 0) continue;
      const QelH264Mv& a = mb->mv[4 * partitions[i] + subBlocks[i]];
      const QelH264Mv& b = mb->mv[4 * partitions[i + 4] + subBlocks[i + 4]];
      bytes[i] = std::abs(a.x - b.x) >= 4 || std::abs(a.y - b.y) >= 4 ||
                 mb->refPicture[partitions[i]] != mb->refPicture[partitions[i + 4]];
    }
  }
  std::memcpy(output, bytes, 12);
}

#endif
