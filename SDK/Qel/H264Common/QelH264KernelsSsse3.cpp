// The SSSE3 variants of the codec-common kernels: the internal-edge
// boundary strengths gather the 16 coded-block flags in edge order with one
// byte shuffle driven by the block table.
#include "H264Common/Private/QelH264KernelVariants.h"

#if QEL_H264_COMMON_HAS_X86_VARIANTS

#include <tmmintrin.h>

#include <cstdlib>

void QelGetInternalEdgeBs_SSSE3(const QelH264Macroblock* mb, const QelUint8* blocks, const QelUint8* partitions,
                                const QelUint8* subBlocks, QelUint, QelBool interLayerRule, QelUint8* output) {
  const QelUint8 type = mb->type;
  const bool inter = type == QEL_H264MB_InterP || type == QEL_H264MB_InterPFromBase;
  if (type != QEL_H264MB_SkipP && !inter && type >= QEL_H264MB_InterP) return;
  const __m128i zero = _mm_setzero_si128();
  const __m128i flags = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mb->nonZero));
  const __m128i ordered = _mm_shuffle_epi8(flags, _mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks)));
  // Entry i: the p block i and the q block i + 4 of the edge order.
  const __m128i coded =
      _mm_andnot_si128(_mm_cmpeq_epi8(_mm_or_si128(ordered, _mm_srli_si128(ordered, 4)), zero), _mm_set1_epi8(1));
  __m128i result;
  if (type < QEL_H264MB_IntraBase || (type == QEL_H264MB_IntraBase && !interLayerRule))
    result = _mm_set1_epi8(3);
  else if (type == QEL_H264MB_IntraBase)
    result = coded;
  else if (type == QEL_H264MB_SkipP)
    result = zero;
  else
    result = _mm_add_epi8(coded, coded);
  alignas(16) QelUint8 bytes[16];
  _mm_store_si128(reinterpret_cast<__m128i*>(bytes), result);
  if (inter && mb->partitionMode != 0) {
    for (QelInt i = 0; i < 12; ++i) {
      if (bytes[i] != 0) continue;
      const QelH264Mv& a = mb->mv[4 * partitions[i] + subBlocks[i]];
      const QelH264Mv& b = mb->mv[4 * partitions[i + 4] + subBlocks[i + 4]];
      bytes[i] = std::abs(a.x - b.x) >= 4 || std::abs(a.y - b.y) >= 4 ||
                 mb->refPicture[partitions[i]] != mb->refPicture[partitions[i + 4]];
    }
  }
  for (QelInt i = 0; i < 12; ++i) output[i] = bytes[i];
}

#endif
