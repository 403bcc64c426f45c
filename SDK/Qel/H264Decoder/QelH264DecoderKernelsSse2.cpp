#include "H264Decoder/QelH264DecoderOptimizedFunctions.h"

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>

void QelSliceResetBuf_SSE2i(QelH264SliceContext* context) {
  // Luma and chroma coefficients (384 values), then 16 + 8 DC levels.
  auto* p = reinterpret_cast<__m128i*>(context->lumaCoefficients);
  const __m128i zero = _mm_setzero_si128();
  for (int i = 0; i < 51; ++i) _mm_storeu_si128(p + i, zero);
}
#endif
