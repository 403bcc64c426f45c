#include "Crypto/QelSha1Compress.h"

#include <immintrin.h>

namespace {

#define QEL_TARGET_SHA __attribute__((target("sha,ssse3")))

struct Lanes {
  __m128i abcd;
  __m128i savedAbcd;  // ABCD before the previous four rounds, the source of the next E
  __m128i message[4];
};

// Four rounds with round function `Function`; group g covers rounds 4g .. 4g+3.
// Message group g >= 4 is msg2(msg1(M[g-4], M[g-3]) ^ M[g-2], M[g-1]); the
// four latest groups live in a ring indexed by g mod 4.
template <int Function>
QEL_TARGET_SHA inline void FourRounds(Lanes& lanes, int g, __m128i firstE) {
  __m128i* m = lanes.message;
  if (g >= 4) {
    m[g & 3] =
        _mm_sha1msg2_epu32(_mm_xor_si128(_mm_sha1msg1_epu32(m[g & 3], m[(g + 1) & 3]), m[(g + 2) & 3]), m[(g + 3) & 3]);
  }
  const __m128i e = g == 0 ? _mm_add_epi32(firstE, m[0]) : _mm_sha1nexte_epu32(lanes.savedAbcd, m[g & 3]);
  lanes.savedAbcd = lanes.abcd;
  lanes.abcd = _mm_sha1rnds4_epu32(lanes.abcd, e, Function);
}

}  // namespace

QEL_TARGET_SHA void QelSha1CompressShaExtensions_(QelSha1* context, const QelUint8* data, QelSizeT byteCount) {
  const __m128i byteSwap = _mm_set_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(context->state)), 0x1B);
  __m128i e = _mm_set_epi32(static_cast<int>(context->state[4]), 0, 0, 0);

  for (; byteCount >= QEL_SHA1_BLOCK_SIZE; data += QEL_SHA1_BLOCK_SIZE, byteCount -= QEL_SHA1_BLOCK_SIZE) {
    Lanes lanes;
    lanes.abcd = abcd;
    lanes.savedAbcd = abcd;
    for (int g = 0; g < 4; ++g)
      lanes.message[g] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * g)), byteSwap);
    for (int g = 0; g < 5; ++g) FourRounds<0>(lanes, g, e);
    for (int g = 5; g < 10; ++g) FourRounds<1>(lanes, g, e);
    for (int g = 10; g < 15; ++g) FourRounds<2>(lanes, g, e);
    for (int g = 15; g < 20; ++g) FourRounds<3>(lanes, g, e);
    e = _mm_sha1nexte_epu32(lanes.savedAbcd, e);
    abcd = _mm_add_epi32(lanes.abcd, abcd);
  }

  _mm_storeu_si128(reinterpret_cast<__m128i*>(context->state), _mm_shuffle_epi32(abcd, 0x1B));
  context->state[4] = static_cast<QelUint>(_mm_cvtsi128_si32(_mm_srli_si128(e, 12)));
}
