// AES with the processor's AES instructions. Blocks are loaded and stored
// without alignment requirements, so callers may pass any address.
#include "Crypto/Private/QelAesRoutines.h"
#include "Crypto/QelCryptoBytes.h"

#include <immintrin.h>

#include <cstring>

using namespace qel::crypto;

#define QEL_TARGET_AES __attribute__((target("aes,sse2")))
#define QEL_TARGET_AES_SSSE3 __attribute__((target("aes,ssse3")))

namespace {

QEL_TARGET_AES inline __m128i LoadBlock(const QelUint8* bytes) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
}

QEL_TARGET_AES inline void StoreBlock(QelUint8* bytes, __m128i block) {
  _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes), block);
}

// The SubWord of the key expansion, with RotWord applied when `rotate` is set.
QEL_TARGET_AES inline QelUint SubstituteWord(QelUint word, bool rotate) {
  // Word 1 of the result is RotWord(SubWord(input word 1)) with a zero round
  // constant; word 0 is SubWord(input word 1).
  const __m128i assist = _mm_aeskeygenassist_si128(_mm_set1_epi32(static_cast<int>(word)), 0);
  return static_cast<QelUint>(_mm_cvtsi128_si32(rotate ? _mm_srli_si128(assist, 4) : assist));
}

template <int Rounds>
QEL_TARGET_AES inline __m128i EncryptWith(const __m128i* keys, __m128i block) {
  block = _mm_xor_si128(block, keys[0]);
  for (int round = 1; round < Rounds; ++round) block = _mm_aesenc_si128(block, keys[round]);
  return _mm_aesenclast_si128(block, keys[Rounds]);
}

template <int Rounds>
QEL_TARGET_AES inline __m128i DecryptWith(const __m128i* keys, __m128i block) {
  block = _mm_xor_si128(block, keys[0]);
  for (int round = 1; round < Rounds; ++round) block = _mm_aesdec_si128(block, keys[round]);
  return _mm_aesdeclast_si128(block, keys[Rounds]);
}

// Bytes 8 to 15 reversed, so that lane 1 holds them as a native 64-bit
// integer: adding to that lane counts modulo 2^64 without touching byte 7.
QEL_TARGET_AES_SSSE3 inline __m128i SwapLowHalf(__m128i block) {
  return _mm_shuffle_epi8(block, _mm_set_epi8(8, 9, 10, 11, 12, 13, 14, 15, 7, 6, 5, 4, 3, 2, 1, 0));
}

// Encrypts the counter blocks next .. next + Blocks - 1 (next in swapped form)
// and advances next by Blocks. The blocks go through each round together:
// one round instruction takes several cycles to give its result but a new one
// can start every cycle, so independent blocks fill the wait.
template <int Rounds, int Blocks>
QEL_TARGET_AES_SSSE3 inline void KeyStreamBlocks(const __m128i* keys, __m128i& next, __m128i* stream) {
  for (int j = 0; j < Blocks; ++j)
    stream[j] = _mm_xor_si128(SwapLowHalf(_mm_add_epi64(next, _mm_set_epi64x(j, 0))), keys[0]);
  next = _mm_add_epi64(next, _mm_set_epi64x(Blocks, 0));
  for (int round = 1; round < Rounds; ++round)
    for (int j = 0; j < Blocks; ++j) stream[j] = _mm_aesenc_si128(stream[j], keys[round]);
  for (int j = 0; j < Blocks; ++j) stream[j] = _mm_aesenclast_si128(stream[j], keys[Rounds]);
}

// XORs whole blocks of `stream` over byteCount bytes (at most Blocks * 16),
// the last block partially.
template <int Blocks>
QEL_TARGET_AES_SSSE3 inline void XorStream(const __m128i* stream, const QelUint8* in, QelUint8* out,
                                           QelSizeT byteCount) {
  int j = 0;
  for (; byteCount >= QEL_AES_BLOCK_SIZE; ++j, in += 16, out += 16, byteCount -= 16)
    StoreBlock(out, _mm_xor_si128(LoadBlock(in), stream[j]));
  if (byteCount == 0) return;
  alignas(16) QelUint8 partial[QEL_AES_BLOCK_SIZE] = {};
  std::memcpy(partial, in, byteCount);
  _mm_store_si128(reinterpret_cast<__m128i*>(partial),
                  _mm_xor_si128(_mm_load_si128(reinterpret_cast<const __m128i*>(partial)), stream[j]));
  std::memcpy(out, partial, byteCount);
  // The bytes beyond the message are key stream.
  Wipe(partial, sizeof partial);
}

template <int Rounds, int Blocks>
QEL_TARGET_AES_SSSE3 inline void LastBlocks(const __m128i* keys, __m128i& next, const QelUint8* in, QelUint8* out,
                                            QelSizeT byteCount) {
  __m128i stream[Blocks];
  KeyStreamBlocks<Rounds, Blocks>(keys, next, stream);
  XorStream<Blocks>(stream, in, out, byteCount);
}

constexpr int kBlocksPerStep = 8;

template <int Rounds>
QEL_TARGET_AES_SSSE3 void CounterModeBlocks(const QelUint8* roundKeys, const QelUint8* counter, const QelUint8* in,
                                            QelUint8* out, QelSizeT byteCount) {
  __m128i keys[Rounds + 1];
  for (int i = 0; i <= Rounds; ++i) keys[i] = _mm_load_si128(reinterpret_cast<const __m128i*>(roundKeys) + i);
  __m128i next = SwapLowHalf(LoadBlock(counter));
  constexpr QelSizeT kStepBytes = kBlocksPerStep * QEL_AES_BLOCK_SIZE;
  for (; byteCount >= kStepBytes; in += kStepBytes, out += kStepBytes, byteCount -= kStepBytes) {
    __m128i stream[kBlocksPerStep];
    KeyStreamBlocks<Rounds, kBlocksPerStep>(keys, next, stream);
    for (int j = 0; j < kBlocksPerStep; ++j) StoreBlock(out + 16 * j, _mm_xor_si128(LoadBlock(in + 16 * j), stream[j]));
  }
  // The tail takes the narrowest step that covers it, so that short packets
  // encrypt few unused blocks.
  if (byteCount > 4 * QEL_AES_BLOCK_SIZE)
    LastBlocks<Rounds, 8>(keys, next, in, out, byteCount);
  else if (byteCount > 2 * QEL_AES_BLOCK_SIZE)
    LastBlocks<Rounds, 4>(keys, next, in, out, byteCount);
  else if (byteCount > QEL_AES_BLOCK_SIZE)
    LastBlocks<Rounds, 2>(keys, next, in, out, byteCount);
  else if (byteCount > 0)
    LastBlocks<Rounds, 1>(keys, next, in, out, byteCount);
}

}  // namespace

QEL_TARGET_AES void QelAesNiSetEncryptKey_(QelUint8* roundKeys, const QelUint8* key, int keyWords) {
  // The word-by-word expansion of the cipher, with the substitution done by
  // the key-generation-assist instruction.
  const int totalWords = 4 * (keyWords + 7);
  QelUint words[4 * QEL_AES_MAX_ROUND_KEYS];
  QelUint8 roundConstant = 0x01;
  for (int i = 0; i < keyWords; ++i) words[i] = LoadLittleEndian32(key + 4 * i);
  for (int i = keyWords; i < totalWords; ++i) {
    QelUint temp = words[i - 1];
    if (i % keyWords == 0) {
      temp = SubstituteWord(temp, true) ^ roundConstant;
      roundConstant = static_cast<QelUint8>((roundConstant << 1) ^ ((roundConstant & 0x80) ? 0x1B : 0));
    } else if (keyWords > 6 && i % keyWords == 4) {
      temp = SubstituteWord(temp, false);
    }
    words[i] = words[i - keyWords] ^ temp;
  }
  for (int i = 0; i < totalWords; ++i) StoreLittleEndian32(roundKeys + 4 * i, words[i]);
  Wipe(words, sizeof words);
}

QEL_TARGET_AES void QelAesNiSetDecryptKey_(QelUint8* decryptionKeys, const QelUint8* encryptionKeys,
                                           int roundKeyCount) {
  const int rounds = roundKeyCount - 1;
  StoreBlock(decryptionKeys, LoadBlock(encryptionKeys + 16 * rounds));
  for (int i = 1; i < rounds; ++i)
    StoreBlock(decryptionKeys + 16 * i, _mm_aesimc_si128(LoadBlock(encryptionKeys + 16 * (rounds - i))));
  StoreBlock(decryptionKeys + 16 * rounds, LoadBlock(encryptionKeys));
}

QEL_TARGET_AES void QelAesNiEncryptBlock_(const QelUint8* roundKeys, int roundKeyCount, const QelUint8* in,
                                          QelUint8* out) {
  const auto* keys = reinterpret_cast<const __m128i*>(roundKeys);
  const __m128i block = LoadBlock(in);
  switch (roundKeyCount) {
    case 11: StoreBlock(out, EncryptWith<10>(keys, block)); break;
    case 13: StoreBlock(out, EncryptWith<12>(keys, block)); break;
    default: StoreBlock(out, EncryptWith<14>(keys, block)); break;
  }
}

QEL_TARGET_AES void QelAesNiDecryptBlock_(const QelUint8* roundKeys, int roundKeyCount, const QelUint8* in,
                                          QelUint8* out) {
  const auto* keys = reinterpret_cast<const __m128i*>(roundKeys);
  const __m128i block = LoadBlock(in);
  switch (roundKeyCount) {
    case 11: StoreBlock(out, DecryptWith<10>(keys, block)); break;
    case 13: StoreBlock(out, DecryptWith<12>(keys, block)); break;
    default: StoreBlock(out, DecryptWith<14>(keys, block)); break;
  }
}

void QelAesNiCounterModeXor_(const QelUint8* roundKeys, int roundKeyCount, const QelUint8* counter, const QelUint8* in,
                             QelUint8* out, QelSizeT byteCount) {
  switch (roundKeyCount) {
    case 11: CounterModeBlocks<10>(roundKeys, counter, in, out, byteCount); break;
    case 13: CounterModeBlocks<12>(roundKeys, counter, in, out, byteCount); break;
    default: CounterModeBlocks<14>(roundKeys, counter, in, out, byteCount); break;
  }
}
