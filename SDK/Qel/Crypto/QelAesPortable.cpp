// Table-driven AES: the state is four big-endian column words, and each round
// combines SubBytes (or InvSubBytes) with MixColumns (or InvMixColumns) through
// four 256-entry tables per direction. The tables are computed at compile time.
#include "Crypto/Private/QelAesRoutines.h"
#include "Crypto/QelCryptoBytes.h"

#include <array>
#include <bit>

using namespace qel::crypto;

namespace {

constexpr QelUint8 Times2(QelUint8 x) { return static_cast<QelUint8>((x << 1) ^ ((x & 0x80) ? 0x1B : 0)); }

constexpr QelUint8 Multiply(QelUint8 a, QelUint8 b) {
  QelUint8 product = 0;
  for (; b != 0; b >>= 1, a = Times2(a))
    if (b & 1) product ^= a;
  return product;
}

constexpr QelUint8 Rotl8(QelUint8 x, int shift) { return static_cast<QelUint8>((x << shift) | (x >> (8 - shift))); }

// Walks the multiplicative group with generator 3 and its inverse together,
// so that each element meets its inverse, then applies the affine map.
constexpr std::array<QelUint8, 256> MakeSbox() {
  std::array<QelUint8, 256> sbox{};
  QelUint8 p = 1, q = 1;
  do {
    p = static_cast<QelUint8>(p ^ Times2(p));
    q = static_cast<QelUint8>(q ^ (q << 1));
    q = static_cast<QelUint8>(q ^ (q << 2));
    q = static_cast<QelUint8>(q ^ (q << 4));
    if (q & 0x80) q ^= 0x09;
    sbox[p] = static_cast<QelUint8>(q ^ Rotl8(q, 1) ^ Rotl8(q, 2) ^ Rotl8(q, 3) ^ Rotl8(q, 4) ^ 0x63);
  } while (p != 1);
  sbox[0] = 0x63;
  return sbox;
}

constexpr std::array<QelUint8, 256> Invert(const std::array<QelUint8, 256>& box) {
  std::array<QelUint8, 256> inverse{};
  for (int i = 0; i < 256; ++i) inverse[box[i]] = static_cast<QelUint8>(i);
  return inverse;
}

constexpr QelUint Word(QelUint8 b0, QelUint8 b1, QelUint8 b2, QelUint8 b3) {
  return (QelUint{b0} << 24) | (QelUint{b1} << 16) | (QelUint{b2} << 8) | b3;
}

using Table = std::array<QelUint, 256>;

// Column coefficients (c0, c1, c2, c3) of MixColumns or InvMixColumns applied
// to one substituted byte; table k is table 0 rotated right by 8k bits.
constexpr std::array<Table, 4> MakeRoundTables(const std::array<QelUint8, 256>& box, QelUint8 c0, QelUint8 c1,
                                               QelUint8 c2, QelUint8 c3) {
  std::array<Table, 4> tables{};
  for (int i = 0; i < 256; ++i) {
    const QelUint8 s = box[i];
    const QelUint word = Word(Multiply(s, c0), Multiply(s, c1), Multiply(s, c2), Multiply(s, c3));
    for (int k = 0; k < 4; ++k) tables[k][i] = std::rotr(word, 8 * k);
  }
  return tables;
}

constexpr std::array<QelUint8, 256> kSbox = MakeSbox();
constexpr std::array<QelUint8, 256> kInverseSbox = Invert(kSbox);
constexpr std::array<Table, 4> kEncryptTables = MakeRoundTables(kSbox, 2, 1, 1, 3);
constexpr std::array<Table, 4> kDecryptTables = MakeRoundTables(kInverseSbox, 14, 9, 13, 11);

static_assert(kSbox[0x00] == 0x63 && kSbox[0x53] == 0xED && kSbox[0xFF] == 0x16);

constexpr QelUint SubWord(QelUint w) {
  return Word(kSbox[w >> 24], kSbox[(w >> 16) & 0xFF], kSbox[(w >> 8) & 0xFF], kSbox[w & 0xFF]);
}

inline QelUint8 Byte(QelUint w, int index) { return static_cast<QelUint8>(w >> (24 - 8 * index)); }

// InvMixColumns of one round-key word: substituting first cancels the inverse
// S-box folded into the decryption tables.
inline QelUint InverseMixColumn(QelUint w) {
  const auto& t = kDecryptTables;
  return t[0][kSbox[Byte(w, 0)]] ^ t[1][kSbox[Byte(w, 1)]] ^ t[2][kSbox[Byte(w, 2)]] ^ t[3][kSbox[Byte(w, 3)]];
}

inline QelUint RoundKey(const QelUint8* roundKeys, int word) { return LoadBigEndian32(roundKeys + 4 * word); }

}  // namespace

void QelAesPortableSetEncryptKey_(QelUint8* roundKeys, const QelUint8* key, int keyWords) {
  const int totalWords = 4 * (keyWords + 7);
  QelUint roundConstant = 0x01;
  for (int i = 0; i < keyWords; ++i) StoreBigEndian32(roundKeys + 4 * i, LoadBigEndian32(key + 4 * i));
  for (int i = keyWords; i < totalWords; ++i) {
    QelUint temp = RoundKey(roundKeys, i - 1);
    if (i % keyWords == 0) {
      temp = SubWord(std::rotl(temp, 8)) ^ (roundConstant << 24);
      roundConstant = Times2(static_cast<QelUint8>(roundConstant));
    } else if (keyWords > 6 && i % keyWords == 4) {
      temp = SubWord(temp);
    }
    StoreBigEndian32(roundKeys + 4 * i, RoundKey(roundKeys, i - keyWords) ^ temp);
  }
}

void QelAesPortableSetDecryptKey_(QelUint8* decryptionKeys, const QelUint8* encryptionKeys, int roundKeyCount) {
  const int rounds = roundKeyCount - 1;
  for (int word = 0; word < 4; ++word) {
    StoreBigEndian32(decryptionKeys + 4 * word, RoundKey(encryptionKeys, 4 * rounds + word));
    StoreBigEndian32(decryptionKeys + 16 * rounds + 4 * word, RoundKey(encryptionKeys, word));
  }
  for (int i = 1; i < rounds; ++i)
    for (int word = 0; word < 4; ++word)
      StoreBigEndian32(decryptionKeys + 16 * i + 4 * word,
                       InverseMixColumn(RoundKey(encryptionKeys, 4 * (rounds - i) + word)));
}

void QelAesPortableEncryptBlock_(const QelUint8* roundKeys, int roundKeyCount, const QelUint8* in, QelUint8* out) {
  const auto& t = kEncryptTables;
  QelUint s[4], n[4];
  for (int c = 0; c < 4; ++c) s[c] = LoadBigEndian32(in + 4 * c) ^ RoundKey(roundKeys, c);
  const int rounds = roundKeyCount - 1;
  for (int round = 1; round < rounds; ++round) {
    for (int c = 0; c < 4; ++c)
      n[c] = t[0][Byte(s[c], 0)] ^ t[1][Byte(s[(c + 1) & 3], 1)] ^ t[2][Byte(s[(c + 2) & 3], 2)] ^
             t[3][Byte(s[(c + 3) & 3], 3)] ^ RoundKey(roundKeys, 4 * round + c);
    for (int c = 0; c < 4; ++c) s[c] = n[c];
  }
  for (int c = 0; c < 4; ++c)
    n[c] = Word(kSbox[Byte(s[c], 0)], kSbox[Byte(s[(c + 1) & 3], 1)], kSbox[Byte(s[(c + 2) & 3], 2)],
                kSbox[Byte(s[(c + 3) & 3], 3)]) ^
           RoundKey(roundKeys, 4 * rounds + c);
  for (int c = 0; c < 4; ++c) StoreBigEndian32(out + 4 * c, n[c]);
}

void QelAesPortableDecryptBlock_(const QelUint8* roundKeys, int roundKeyCount, const QelUint8* in, QelUint8* out) {
  const auto& t = kDecryptTables;
  QelUint s[4], n[4];
  for (int c = 0; c < 4; ++c) s[c] = LoadBigEndian32(in + 4 * c) ^ RoundKey(roundKeys, c);
  const int rounds = roundKeyCount - 1;
  for (int round = 1; round < rounds; ++round) {
    for (int c = 0; c < 4; ++c)
      n[c] = t[0][Byte(s[c], 0)] ^ t[1][Byte(s[(c + 3) & 3], 1)] ^ t[2][Byte(s[(c + 2) & 3], 2)] ^
             t[3][Byte(s[(c + 1) & 3], 3)] ^ RoundKey(roundKeys, 4 * round + c);
    for (int c = 0; c < 4; ++c) s[c] = n[c];
  }
  for (int c = 0; c < 4; ++c)
    n[c] = Word(kInverseSbox[Byte(s[c], 0)], kInverseSbox[Byte(s[(c + 3) & 3], 1)],
                kInverseSbox[Byte(s[(c + 2) & 3], 2)], kInverseSbox[Byte(s[(c + 1) & 3], 3)]) ^
           RoundKey(roundKeys, 4 * rounds + c);
  for (int c = 0; c < 4; ++c) StoreBigEndian32(out + 4 * c, n[c]);
}

void QelAesPortableCounterModeXor_(const QelUint8* roundKeys, int roundKeyCount, const QelUint8* counter,
                                   const QelUint8* in, QelUint8* out, QelSizeT byteCount) {
  QelUint8 block[QEL_AES_BLOCK_SIZE];
  QelUint8 keyStream[QEL_AES_BLOCK_SIZE];
  for (QelSizeT i = 0; i < QEL_AES_BLOCK_SIZE; ++i) block[i] = counter[i];
  while (byteCount > 0) {
    QelAesPortableEncryptBlock_(roundKeys, roundKeyCount, block, keyStream);
    const QelSizeT step = byteCount < QEL_AES_BLOCK_SIZE ? byteCount : QEL_AES_BLOCK_SIZE;
    for (QelSizeT i = 0; i < step; ++i) out[i] = in[i] ^ keyStream[i];
    in += step;
    out += step;
    byteCount -= step;
    // The whole 128-bit block counts, carrying from byte 15 towards byte 0.
    IncrementBlock128(block);
  }
  Wipe(keyStream, sizeof keyStream);
}
