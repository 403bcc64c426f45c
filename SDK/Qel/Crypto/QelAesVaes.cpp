// AES counter mode with the 256-bit forms of the AES instructions: each
// register holds two counter blocks, and every round instruction advances
// both. The counter arithmetic is that of the 128-bit instruction form: bytes
// 8 to 15 count modulo 2^64 and never carry into byte 7.
#include "Crypto/Private/QelAesRoutines.h"
#include "Crypto/QelCryptoBytes.h"

#include <immintrin.h>

#include <cstring>

using namespace qel::crypto;

#define QEL_TARGET_VAES __attribute__((target("avx2,aes,vaes")))

namespace {

constexpr QelSizeT kPairBytes = 2 * QEL_AES_BLOCK_SIZE;

QEL_TARGET_VAES inline __m256i LoadPair(const QelUint8* bytes) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
}

QEL_TARGET_VAES inline void StorePair(QelUint8* bytes, __m256i pair) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(bytes), pair);
}

// Bytes 8 to 15 of each block reversed, so that the upper 64-bit lane of each
// half holds them as a native integer (see the 128-bit form).
QEL_TARGET_VAES inline __m256i SwapLowHalves(__m256i pair) {
  const __m256i order = _mm256_set_epi8(8, 9, 10, 11, 12, 13, 14, 15, 7, 6, 5, 4, 3, 2, 1, 0, 8, 9, 10, 11, 12, 13, 14,
                                        15, 7, 6, 5, 4, 3, 2, 1, 0);
  return _mm256_shuffle_epi8(pair, order);
}

// Adds `count` to the counter of both blocks of a swapped pair.
QEL_TARGET_VAES inline __m256i AddToPair(__m256i pair, long long count) {
  return _mm256_add_epi64(pair, _mm256_set_epi64x(count, 0, count, 0));
}

// Encrypts Pairs pairs of counter blocks, starting with the swapped pair
// `next` (blocks n and n + 1), and advances next by 2 * Pairs blocks. As in
// the 128-bit form, independent registers fill the latency of each round.
template <int Rounds, int Pairs>
QEL_TARGET_VAES inline void KeyStreamPairs(const __m256i* keys, __m256i& next, __m256i* stream) {
  for (int j = 0; j < Pairs; ++j) stream[j] = _mm256_xor_si256(SwapLowHalves(AddToPair(next, 2 * j)), keys[0]);
  next = AddToPair(next, 2 * Pairs);
  for (int round = 1; round < Rounds; ++round)
    for (int j = 0; j < Pairs; ++j) stream[j] = _mm256_aesenc_epi128(stream[j], keys[round]);
  for (int j = 0; j < Pairs; ++j) stream[j] = _mm256_aesenclast_epi128(stream[j], keys[Rounds]);
}

// XORs whole pairs of `stream` over byteCount bytes (at most Pairs * 32), the
// last pair partially.
template <int Pairs>
QEL_TARGET_VAES inline void XorStream(const __m256i* stream, const QelUint8* in, QelUint8* out, QelSizeT byteCount) {
  int j = 0;
  for (; byteCount >= kPairBytes; ++j, in += kPairBytes, out += kPairBytes, byteCount -= kPairBytes)
    StorePair(out, _mm256_xor_si256(LoadPair(in), stream[j]));
  if (byteCount == 0) return;
  alignas(32) QelUint8 partial[kPairBytes] = {};
  std::memcpy(partial, in, byteCount);
  _mm256_store_si256(reinterpret_cast<__m256i*>(partial),
                     _mm256_xor_si256(_mm256_load_si256(reinterpret_cast<const __m256i*>(partial)), stream[j]));
  std::memcpy(out, partial, byteCount);
  // The bytes beyond the message are key stream.
  Wipe(partial, sizeof partial);
}

template <int Rounds, int Pairs>
QEL_TARGET_VAES inline void LastPairs(const __m256i* keys, __m256i& next, const QelUint8* in, QelUint8* out,
                                      QelSizeT byteCount) {
  __m256i stream[Pairs];
  KeyStreamPairs<Rounds, Pairs>(keys, next, stream);
  XorStream<Pairs>(stream, in, out, byteCount);
}

constexpr int kPairsPerStep = 8;

template <int Rounds>
QEL_TARGET_VAES void CounterModePairs(const QelUint8* roundKeys, const QelUint8* counter, const QelUint8* in,
                                      QelUint8* out, QelSizeT byteCount) {
  __m256i keys[Rounds + 1];
  for (int i = 0; i <= Rounds; ++i)
    keys[i] = _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(roundKeys) + i));
  const __m128i first = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(counter)),
                                         _mm_set_epi8(8, 9, 10, 11, 12, 13, 14, 15, 7, 6, 5, 4, 3, 2, 1, 0));
  // Block 0 in the lower half, block 1 in the upper.
  __m256i next = _mm256_add_epi64(_mm256_broadcastsi128_si256(first), _mm256_set_epi64x(1, 0, 0, 0));
  constexpr QelSizeT kStepBytes = kPairsPerStep * kPairBytes;
  for (; byteCount >= kStepBytes; in += kStepBytes, out += kStepBytes, byteCount -= kStepBytes) {
    __m256i stream[kPairsPerStep];
    KeyStreamPairs<Rounds, kPairsPerStep>(keys, next, stream);
    for (int j = 0; j < kPairsPerStep; ++j)
      StorePair(out + kPairBytes * j, _mm256_xor_si256(LoadPair(in + kPairBytes * j), stream[j]));
  }
  // The tail takes the narrowest step that covers it.
  if (byteCount > 4 * kPairBytes)
    LastPairs<Rounds, 8>(keys, next, in, out, byteCount);
  else if (byteCount > 2 * kPairBytes)
    LastPairs<Rounds, 4>(keys, next, in, out, byteCount);
  else if (byteCount > kPairBytes)
    LastPairs<Rounds, 2>(keys, next, in, out, byteCount);
  else if (byteCount > 0)
    LastPairs<Rounds, 1>(keys, next, in, out, byteCount);
}

}  // namespace

void QelAesVaesCounterModeXor_(const QelUint8* roundKeys, int roundKeyCount, const QelUint8* counter,
                               const QelUint8* in, QelUint8* out, QelSizeT byteCount) {
  switch (roundKeyCount) {
    case 11: CounterModePairs<10>(roundKeys, counter, in, out, byteCount); break;
    case 13: CounterModePairs<12>(roundKeys, counter, in, out, byteCount); break;
    default: CounterModePairs<14>(roundKeys, counter, in, out, byteCount); break;
  }
}
