#include "H264Decoder/QelH264DecoderOptimizedFunctions.h"

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>

// Luma and chroma coefficients (384 values), then 16 + 8 DC levels, one
// after another (the plain variant checks that they are): 51 stores.
constexpr int kH264DecSse2ResetStores = 51;
static_assert(sizeof(QelH264SliceContext::lumaCoefficients) + sizeof(QelH264SliceContext::chromaCoefficients) +
                  sizeof(QelH264SliceContext::lumaDc) + sizeof(QelH264SliceContext::chromaDc) ==
              kH264DecSse2ResetStores * sizeof(__m128i));

void QelSliceResetBuf_SSE2i(QelH264SliceContext* context) {
  auto* p = reinterpret_cast<__m128i*>(context->lumaCoefficients);
  const __m128i zero = _mm_setzero_si128();
  for (int i = 0; i < kH264DecSse2ResetStores; ++i) _mm_storeu_si128(p + i, zero);
}
#endif
