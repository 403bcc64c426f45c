#include "Crypto/QelSha1Compress.h"

#include <immintrin.h>

#include <bit>

namespace {

#define QEL_TARGET_SSSE3 __attribute__((target("ssse3")))

constexpr QelUint kSha1CompressSsse3RoundConstants[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};

template <int Group>
inline QelUint Sha1CompressSsse3Round(QelUint b, QelUint c, QelUint d) {
  if constexpr (Group == 0) return d ^ (b & (c ^ d));
  if constexpr (Group == 2) return (b & c) | (d & (b | c));
  return b ^ c ^ d;
}

QEL_TARGET_SSSE3 inline __m128i RotateLeft1(__m128i x) {
  return _mm_or_si128(_mm_slli_epi32(x, 1), _mm_srli_epi32(x, 31));
}

// Words t .. t+3 of the schedule from the four groups before them:
// W[t] = rotl1(W[t-3] ^ W[t-8] ^ W[t-14] ^ W[t-16]). The lane for W[t+3] needs
// W[t] of the same group, so it is computed with 0 in its place and patched.
QEL_TARGET_SSSE3 inline __m128i NextWords(__m128i minus16, __m128i minus12, __m128i minus8, __m128i minus4) {
  const __m128i minus3 = _mm_srli_si128(minus4, 4);
  const __m128i minus14 = _mm_alignr_epi8(minus12, minus16, 8);
  __m128i words = RotateLeft1(_mm_xor_si128(_mm_xor_si128(minus3, minus8), _mm_xor_si128(minus14, minus16)));
  return _mm_xor_si128(words, RotateLeft1(_mm_slli_si128(words, 12)));
}

template <int Group>
inline void FourRounds(const QelUint* wk, QelUint& a, QelUint& b, QelUint& c, QelUint& d, QelUint& e) {
#pragma GCC unroll 4
  for (int t = 0; t < 4; ++t) {
    const QelUint next = std::rotl(a, 5) + Sha1CompressSsse3Round<Group>(b, c, d) + e + wk[t];
    e = d;
    d = c;
    c = std::rotl(b, 30);
    b = a;
    a = next;
  }
}

}  // namespace

QEL_TARGET_SSSE3 void QelSha1CompressSsse3_(QelSha1* context, const QelUint8* data, QelSizeT byteCount) {
  const __m128i byteSwap = _mm_set_epi8(12, 13, 14, 15, 8, 9, 10, 11, 4, 5, 6, 7, 0, 1, 2, 3);
  for (; byteCount >= QEL_SHA1_BLOCK_SIZE; data += QEL_SHA1_BLOCK_SIZE, byteCount -= QEL_SHA1_BLOCK_SIZE) {
    // The last four schedule groups, and the next eight groups of schedule
    // words with their round constants added, ready for the scalar rounds:
    // each group is computed four groups ahead of the rounds that use it.
    __m128i w[4];
    alignas(16) QelUint wk[32];
    for (int g = 0; g < 4; ++g) {
      w[g] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * g)), byteSwap);
      _mm_store_si128(reinterpret_cast<__m128i*>(wk + 4 * g),
                      _mm_add_epi32(w[g], _mm_set1_epi32(static_cast<int>(kSha1CompressSsse3RoundConstants[0]))));
    }
    QelUint a = context->state[0], b = context->state[1], c = context->state[2], d = context->state[3],
            e = context->state[4];
#pragma GCC unroll 20
    for (int g = 0; g < 20; ++g) {
      if (g + 4 < 20) {
        w[g & 3] = NextWords(w[g & 3], w[(g + 1) & 3], w[(g + 2) & 3], w[(g + 3) & 3]);
        _mm_store_si128(
            reinterpret_cast<__m128i*>(wk + 4 * ((g + 4) & 7)),
            _mm_add_epi32(w[g & 3], _mm_set1_epi32(static_cast<int>(kSha1CompressSsse3RoundConstants[(g + 4) / 5]))));
      }
      const QelUint* groupWords = wk + 4 * (g & 7);
      switch (g / 5) {
        case 0: FourRounds<0>(groupWords, a, b, c, d, e); break;
        case 1: FourRounds<1>(groupWords, a, b, c, d, e); break;
        case 2: FourRounds<2>(groupWords, a, b, c, d, e); break;
        default: FourRounds<3>(groupWords, a, b, c, d, e); break;
      }
    }
    context->state[0] += a;
    context->state[1] += b;
    context->state[2] += c;
    context->state[3] += d;
    context->state[4] += e;
  }
}
