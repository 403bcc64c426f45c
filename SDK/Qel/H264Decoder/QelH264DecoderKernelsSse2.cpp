#include "H264Decoder/QelH264DecoderOptimizedFunctions.h"

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>

#include <utility>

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

void QelMemSetResYCbCr_SSE2i(QelInt16* luma, QelInt16* cb, QelInt16* cr, QelInt lumaStride, QelInt chromaStride) {
  const __m128i zero = _mm_setzero_si128();
  for (int row = 0; row < 16; ++row) {
    auto* p = reinterpret_cast<__m128i*>(luma + row * lumaStride);
    _mm_store_si128(p, zero);
    _mm_store_si128(p + 1, zero);
  }
  for (int row = 0; row < 8; ++row) {
    _mm_store_si128(reinterpret_cast<__m128i*>(cb + row * chromaStride), zero);
    _mm_store_si128(reinterpret_cast<__m128i*>(cr + row * chromaStride), zero);
  }
}

namespace {

// Row r of a block: two stores for a 16-value luma row, one for an 8-value
// chroma row, every one written out.
template <int... Rows>
inline void H264DecSse2ClearRows(QelInt16* block, QelInt stride, int valuesPerRow,
                                 std::integer_sequence<int, Rows...> /*rows*/) {
  const __m128i zero = _mm_setzero_si128();
  ((_mm_store_si128(reinterpret_cast<__m128i*>(block + Rows * stride), zero),
    valuesPerRow == 16 ? _mm_store_si128(reinterpret_cast<__m128i*>(block + Rows * stride) + 1, zero) : void()),
   ...);
}

}  // namespace

void QelMemSetResYCbCr_SSE2(QelInt16* luma, QelInt16* cb, QelInt16* cr, QelInt lumaStride, QelInt chromaStride) {
  H264DecSse2ClearRows(luma, lumaStride, 16, std::make_integer_sequence<int, 16>{});
  H264DecSse2ClearRows(cb, chromaStride, 8, std::make_integer_sequence<int, 8>{});
  H264DecSse2ClearRows(cr, chromaStride, 8, std::make_integer_sequence<int, 8>{});
}
#endif
