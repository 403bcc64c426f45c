#include "H264Decoder/QelH264DecCavlc.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

const QelUint8 QelH264ZigZag4x4[16] = {0, 1, 4, 8, 5, 2, 3, 6, 9, 12, 13, 10, 7, 11, 14, 15};
const QelUint8 QelH264ZigZag8x8[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                       12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                       35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                       58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

namespace {

struct H264DecCavlcToken {
  QelUint8 totalCoeff;
  QelUint8 trailingOnes;
  const char* codes[4];
};

// Codewords by (TotalCoeff, TrailingOnes) in the classes nC 0-1, 2-3, 4-7 and
// the chroma DC class; "" where the pair has no codeword.
constexpr H264DecCavlcToken kH264DecCavlcTokens[] = {
    {0, 0, {"1", "11", "1111", "01"}},
    {1, 0, {"000101", "001011", "001111", "000111"}},
    {1, 1, {"01", "10", "1110", "1"}},
    {2, 0, {"00000111", "000111", "001011", "000100"}},
    {2, 1, {"000100", "00111", "01111", "000110"}},
    {2, 2, {"001", "011", "1101", "001"}},
    {3, 0, {"000000111", "0000111", "001000", "000011"}},
    {3, 1, {"00000110", "001010", "01100", "0000011"}},
    {3, 2, {"0000101", "001001", "01110", "0000010"}},
    {3, 3, {"00011", "0101", "1100", "000101"}},
    {4, 0, {"0000000111", "00000111", "0001111", "000010"}},
    {4, 1, {"000000110", "000110", "01010", "00000011"}},
    {4, 2, {"00000101", "000101", "01011", "00000010"}},
    {4, 3, {"000011", "0100", "1011", "0000000"}},
    {5, 0, {"00000000111", "00000100", "0001011", ""}},
    {5, 1, {"0000000110", "0000110", "01000", ""}},
    {5, 2, {"000000101", "0000101", "01001", ""}},
    {5, 3, {"0000100", "00110", "1010", ""}},
    {6, 0, {"0000000001111", "000000111", "0001001", ""}},
    {6, 1, {"00000000110", "00000110", "001110", ""}},
    {6, 2, {"0000000101", "00000101", "001101", ""}},
    {6, 3, {"00000100", "001000", "1001", ""}},
    {7, 0, {"0000000001011", "00000001111", "0001000", ""}},
    {7, 1, {"0000000001110", "000000110", "001010", ""}},
    {7, 2, {"00000000101", "000000101", "001001", ""}},
    {7, 3, {"000000100", "000100", "1000", ""}},
    {8, 0, {"0000000001000", "00000001011", "00001111", ""}},
    {8, 1, {"0000000001010", "00000001110", "0001110", ""}},
    {8, 2, {"0000000001101", "00000001101", "0001101", ""}},
    {8, 3, {"0000000100", "0000100", "01101", ""}},
    {9, 0, {"00000000001111", "000000001111", "00001011", ""}},
    {9, 1, {"00000000001110", "00000001010", "00001110", ""}},
    {9, 2, {"0000000001001", "00000001001", "0001010", ""}},
    {9, 3, {"00000000100", "000000100", "001100", ""}},
    {10, 0, {"00000000001011", "000000001011", "000001111", ""}},
    {10, 1, {"00000000001010", "000000001110", "00001010", ""}},
    {10, 2, {"00000000001101", "000000001101", "00001101", ""}},
    {10, 3, {"0000000001100", "00000001100", "0001100", ""}},
    {11, 0, {"000000000001111", "000000001000", "000001011", ""}},
    {11, 1, {"000000000001110", "000000001010", "000001110", ""}},
    {11, 2, {"00000000001001", "000000001001", "00001001", ""}},
    {11, 3, {"00000000001100", "00000001000", "00001100", ""}},
    {12, 0, {"000000000001011", "0000000001111", "000001000", ""}},
    {12, 1, {"000000000001010", "0000000001110", "000001010", ""}},
    {12, 2, {"000000000001101", "0000000001101", "000001101", ""}},
    {12, 3, {"00000000001000", "000000001100", "00001000", ""}},
    {13, 0, {"0000000000001111", "0000000001011", "0000001101", ""}},
    {13, 1, {"000000000000001", "0000000001010", "000000111", ""}},
    {13, 2, {"000000000001001", "0000000001001", "000001001", ""}},
    {13, 3, {"000000000001100", "0000000001100", "000001100", ""}},
    {14, 0, {"0000000000001011", "0000000000111", "0000001001", ""}},
    {14, 1, {"0000000000001110", "00000000001011", "0000001100", ""}},
    {14, 2, {"0000000000001101", "0000000000110", "0000001011", ""}},
    {14, 3, {"000000000001000", "0000000001000", "0000001010", ""}},
    {15, 0, {"0000000000000111", "00000000001001", "0000000101", ""}},
    {15, 1, {"0000000000001010", "00000000001000", "0000001000", ""}},
    {15, 2, {"0000000000001001", "00000000001010", "0000000111", ""}},
    {15, 3, {"0000000000001100", "0000000000001", "0000000110", ""}},
    {16, 0, {"0000000000000100", "00000000000111", "0000000001", ""}},
    {16, 1, {"0000000000000110", "00000000000110", "0000000100", ""}},
    {16, 2, {"0000000000000101", "00000000000101", "0000000011", ""}},
    {16, 3, {"0000000000001000", "00000000000100", "0000000010", ""}},
};
// total_zeros codewords of 4x4 blocks by TotalCoeff 1..15 (value = position).
constexpr const char* kH264DecCavlcTotalZeros[15][16] = {
    {"1", "011", "010", "0011", "0010", "00011", "00010", "000011", "000010", "0000011", "0000010", "00000011",
     "00000010", "000000011", "000000010", "000000001"},
    {"111", "110", "101", "100", "011", "0101", "0100", "0011", "0010", "00011", "00010", "000011", "000010", "000001",
     "000000"},
    {"0101", "111", "110", "101", "0100", "0011", "100", "011", "0010", "00011", "00010", "000001", "00001", "000000"},
    {"00011", "111", "0101", "0100", "110", "101", "100", "0011", "011", "0010", "00010", "00001", "00000"},
    {"0101", "0100", "0011", "111", "110", "101", "100", "011", "0010", "00001", "0001", "00000"},
    {"000001", "00001", "111", "110", "101", "100", "011", "010", "0001", "001", "000000"},
    {"000001", "00001", "101", "100", "011", "11", "010", "0001", "001", "000000"},
    {"000001", "0001", "00001", "011", "11", "10", "010", "001", "000000"},
    {"000001", "000000", "0001", "11", "10", "001", "01", "00001"},
    {"00001", "00000", "001", "11", "10", "01", "0001"},
    {"0000", "0001", "001", "010", "1", "011"},
    {"0000", "0001", "01", "1", "001"},
    {"000", "001", "1", "01"},
    {"00", "01", "1"},
    {"0", "1"},
};
// total_zeros of chroma DC by TotalCoeff 1..3.
constexpr const char* kH264DecCavlcChromaDcTotalZeros[3][4] = {
    {"1", "01", "001", "000"}, {"1", "01", "00", ""}, {"1", "0", "", ""}};
// run_before by zerosLeft 1..6 and above 6.
constexpr const char* kH264DecCavlcRunBefore[7][15] = {
    {"1", "0"},
    {"1", "01", "00"},
    {"11", "10", "01", "00"},
    {"11", "10", "01", "001", "000"},
    {"11", "10", "011", "010", "001", "000"},
    {"11", "000", "001", "011", "010", "101", "100"},
    {"111", "110", "101", "100", "011", "010", "001", "0001", "00001", "000001", "0000001", "00000001", "000000001",
     "0000000001", "00000000001"},
};

// The next 32 bits. The decoder keeps 500 bytes after every RBSP, so the
// window is loaded whole; near the buffer's end the reader's own peek
// reads what is there.
QelUint H264DecCavlcPeek(const QelH264BitReader* reader) {
  const QelUint at = reader->bytePosition;
  if (QelUint64{at} + 8 > reader->capacity) return QelH264BitReaderPeekBits(reader, 32);
  QelUint64 bytes = 0;
  for (QelUint i = 0; i < 8; ++i) bytes = bytes << 8 | reader->buffer[at + i];
  return static_cast<QelUint>(bytes >> (32 - reader->bitOffset));
}

void H264DecCavlcSkip(QelH264BitReader* reader, QelUint n) {
  const QelUint position = reader->bitPosition + n;
  reader->bitPosition = position;
  reader->bytePosition = position >> 3;
  reader->bitOffset = position & 7;
}

// n bits (0 to 28).
QelUint H264DecCavlcBits(QelH264BitReader* reader, QelUint n) {
  if (n == 0) return 0;
  const QelUint value = H264DecCavlcPeek(reader) >> (32 - n);
  H264DecCavlcSkip(reader, n);
  return value;
}

// A decoding table over `bits` peeked bits: entry = length << 8 | value,
// 0 where no codeword starts.
// Codewords of up to 8 bits are also found in a first table of 256
// entries, which stays in the cache; longer ones (rare) in the full one.
template <QelUint Bits>
struct H264DecCavlcLookup {
  static constexpr QelUint kShort = Bits < 8 ? Bits : 8;
  QelUint16 entries[1u << Bits] = {};
  QelUint16 shortEntries[1u << kShort] = {};
  void Add(const char* code, QelUint value) {
    const QelUint length = static_cast<QelUint>(std::strlen(code));
    if (length == 0) return;
    QelUint prefix = 0;
    for (QelUint i = 0; i < length; ++i) prefix = (prefix << 1) | static_cast<QelUint>(code[i] - '0');
    const QelUint16 entry = static_cast<QelUint16>(length << 8 | value);
    for (QelUint i = 0; i < (1u << (Bits - length)); ++i) entries[(prefix << (Bits - length)) + i] = entry;
    if (length > kShort) return;
    for (QelUint i = 0; i < (1u << (kShort - length)); ++i) shortEntries[(prefix << (kShort - length)) + i] = entry;
  }
  // The value, advancing past the codeword; -1 when none matches.
  QelInt Read(QelH264BitReader* reader) const {
    const QelUint window = H264DecCavlcPeek(reader);
    QelUint16 e = shortEntries[window >> (32 - kShort)];
    if (e == 0) e = entries[window >> (32 - Bits)];
    if (e == 0) return -1;
    H264DecCavlcSkip(reader, e >> 8);
    return e & 0xFF;
  }
};

struct H264DecCavlcTables {
  H264DecCavlcLookup<16> token0;
  H264DecCavlcLookup<14> token1;
  H264DecCavlcLookup<10> token2;
  H264DecCavlcLookup<8> tokenDc;
  H264DecCavlcLookup<9> totalZeros[15];
  H264DecCavlcLookup<3> chromaDcTotalZeros[3];
  H264DecCavlcLookup<11> runBefore[7];
  // For a restricted scan range of n = 1..15 coefficients: the pair that
  // the codeword in position k (codeword order of the class) stands for,
  // counting only the pairs such a range admits; 0xFF past the last one.
  QelUint8 restricted[3][15][64];
  H264DecCavlcTables() {
    for (const H264DecCavlcToken& t : kH264DecCavlcTokens) {
      const QelUint value = static_cast<QelUint>(t.totalCoeff) << 2 | t.trailingOnes;
      token0.Add(t.codes[0], value);
      token1.Add(t.codes[1], value);
      token2.Add(t.codes[2], value);
      tokenDc.Add(t.codes[3], value);
    }
    for (QelUint tc = 0; tc < 15; ++tc)
      for (QelUint z = 0; z < 16; ++z)
        if (kH264DecCavlcTotalZeros[tc][z] != nullptr) totalZeros[tc].Add(kH264DecCavlcTotalZeros[tc][z], z);
    for (QelUint tc = 0; tc < 3; ++tc)
      for (QelUint z = 0; z < 4; ++z) chromaDcTotalZeros[tc].Add(kH264DecCavlcChromaDcTotalZeros[tc][z], z);
    for (QelUint zl = 0; zl < 7; ++zl)
      for (QelUint r = 0; r < 15; ++r)
        if (kH264DecCavlcRunBefore[zl][r] != nullptr) runBefore[zl].Add(kH264DecCavlcRunBefore[zl][r], r);
    BuildRestricted();
  }
  // Codewords compared as binary fractions, the largest first.
  static bool CodewordBefore(const char* a, const char* b) { return std::strcmp(a, b) > 0; }
  void BuildRestricted() {
    std::memset(restricted, 0xFF, sizeof restricted);
    for (QelUint c = 0; c < 3; ++c) {
      std::vector<const H264DecCavlcToken*> order;
      for (const H264DecCavlcToken& t : kH264DecCavlcTokens)
        if (t.codes[c][0] != '\0') order.push_back(&t);
      std::stable_sort(order.begin(), order.end(), [c](const H264DecCavlcToken* a, const H264DecCavlcToken* b) {
        return CodewordBefore(a->codes[c], b->codes[c]);
      });
      for (QelUint n = 1; n <= 15; ++n) {
        QelUint admitted = 0;
        for (const H264DecCavlcToken* t : order)
          if (t->totalCoeff <= n && t->trailingOnes <= (n < 3 ? n : 3))
            restricted[c][n - 1][admitted++] = static_cast<QelUint8>(t->totalCoeff << 2 | t->trailingOnes);
      }
      // Position of each pair in the codeword order.
      for (QelUint k = 0; k < order.size(); ++k)
        position[c][order[k]->totalCoeff << 2 | order[k]->trailingOnes] = static_cast<QelUint8>(k);
    }
  }
  QelUint8 position[3][68] = {};
};

const H264DecCavlcTables& H264DecCavlcGetTables() {
  static const H264DecCavlcTables tables;
  return tables;
}

QelInt H264DecCavlcReadToken(const H264DecCavlcTables& t, QelH264BitReader* reader, QelUint table) {
  switch (table) {
    case 0: return t.token0.Read(reader);
    case 1: return t.token1.Read(reader);
    case 2: return t.token2.Read(reader);
    case 3: {
      const QelUint code = H264DecCavlcBits(reader, 6);
      if (code == 3) return 0;
      const QelUint totalCoeff = (code >> 2) + 1, trailingOnes = code & 3;
      return trailingOnes > totalCoeff ? -1 : static_cast<QelInt>(totalCoeff << 2 | trailingOnes);
    }
    default: return t.tokenDc.Read(reader);
  }
}

// Leading zero bits and the one that ends them; above 31 zeros the stream
// is broken, -1.
QelInt H264DecCavlcLevelPrefix(QelH264BitReader* reader) {
  const QelUint window = H264DecCavlcPeek(reader);
  if (window == 0) return -1;
  const QelInt zeros = std::countl_zero(window);
  H264DecCavlcSkip(reader, static_cast<QelUint>(zeros) + 1);
  return zeros;
}

bool H264DecCavlcLevels(QelH264BitReader* reader, QelUint totalCoeff, QelUint trailingOnes, QelInt* levels) {
  QelUint suffixLength = totalCoeff > 10 && trailingOnes < 3 ? 1 : 0;
  const QelUint signs = H264DecCavlcBits(reader, trailingOnes);
  for (QelUint i = 0; i < totalCoeff; ++i) {
    if (i < trailingOnes) {
      levels[i] = 1 - 2 * static_cast<QelInt>((signs >> (trailingOnes - 1 - i)) & 1);
      continue;
    }
    const QelInt prefix = H264DecCavlcLevelPrefix(reader);
    if (prefix < 0) return false;
    QelInt levelCode = (prefix < 15 ? prefix : 15) << suffixLength;
    QelUint suffixSize = suffixLength;
    if (prefix == 14 && suffixLength == 0) suffixSize = 4;
    if (prefix >= 15) suffixSize = static_cast<QelUint>(prefix) - 3;
    if (suffixSize > 0) levelCode += static_cast<QelInt>(H264DecCavlcBits(reader, suffixSize));
    if (prefix >= 15 && suffixLength == 0) levelCode += 15;
    if (prefix >= 16) levelCode += (1 << (prefix - 3)) - 4096;
    if (i == trailingOnes && trailingOnes < 3) levelCode += 2;
    levels[i] = (levelCode & 1) == 0 ? (levelCode + 2) >> 1 : (-levelCode - 1) >> 1;
    if (suffixLength == 0) suffixLength = 1;
    const QelInt magnitude = levels[i] < 0 ? -levels[i] : levels[i];
    if (magnitude > (3 << (suffixLength - 1)) && suffixLength < 6) ++suffixLength;
  }
  return true;
}

}  // namespace

QelUint QelGetResidualBlockCavlc(QelH264BitReader* reader, QelInt16* dest, QelInt stride, QelUint startIdx,
                                 QelUint maxNumCoeff, QelUint table, QelUint8* totalCoeffOut, QelUint restrictedCount) {
  const H264DecCavlcTables& t = H264DecCavlcGetTables();
  const QelUint start = reader->bitPosition;
  *totalCoeffOut = 0;
  QelInt token = H264DecCavlcReadToken(t, reader, table);
  if (token < 0) return 0;
  if (restrictedCount != 0 && token != 0 && table != QEL_H264_CAVLC_CHROMA_DC_TABLE) {
    // A range of few coefficients admits fewer pairs: the codewords stand
    // for the admissible ones, in codeword order.
    const QelUint c = table < 2 ? table : 2;
    const QelUint8 pair = t.restricted[c][restrictedCount - 1][t.position[c][token]];
    if (pair == 0xFF) return 0;
    token = pair;
  }
  const QelUint totalCoeff = static_cast<QelUint>(token) >> 2, trailingOnes = static_cast<QelUint>(token) & 3;
  if (totalCoeff > maxNumCoeff) return 0;
  *totalCoeffOut = static_cast<QelUint8>(totalCoeff);
  if (totalCoeff == 0) return reader->bitPosition - start;
  QelInt levels[16];
  if (!H264DecCavlcLevels(reader, totalCoeff, trailingOnes, levels)) return 0;
  QelInt zerosLeft = 0;
  if (totalCoeff < maxNumCoeff) {
    if (table == QEL_H264_CAVLC_CHROMA_DC_TABLE)
      zerosLeft = t.chromaDcTotalZeros[totalCoeff - 1].Read(reader);
    else if (maxNumCoeff >= 15)
      zerosLeft = t.totalZeros[totalCoeff - 1].Read(reader);
    else if (maxNumCoeff > 8)
      // Shortened scans use the 4x4 tables as if the missing positions
      // held coefficients.
      zerosLeft = t.totalZeros[totalCoeff + 16 - maxNumCoeff - 1].Read(reader);
    else if (maxNumCoeff <= 4)
      zerosLeft = t.chromaDcTotalZeros[totalCoeff - 1].Read(reader);
    else
      return 0;
    if (zerosLeft < 0 || zerosLeft > static_cast<QelInt>(maxNumCoeff - totalCoeff)) return 0;
  }
  const bool chromaDc = table == QEL_H264_CAVLC_CHROMA_DC_TABLE;
  QelInt position = static_cast<QelInt>(totalCoeff) + zerosLeft - 1;
  for (QelUint i = 0; i < totalCoeff; ++i) {
    QelInt run = 0;
    if (i + 1 < totalCoeff && zerosLeft > 0) {
      run = t.runBefore[zerosLeft > 6 ? 6 : zerosLeft - 1].Read(reader);
      if (run < 0 || run > zerosLeft) return 0;
    } else if (i + 1 == totalCoeff) {
      run = zerosLeft;
    }
    const QelUint scan = startIdx + static_cast<QelUint>(position);
    const QelUint width = chromaDc ? 2 : 4, raster = chromaDc ? scan & 3 : QelH264ZigZag4x4[scan & 15];
    dest[(raster / width) * static_cast<QelUint>(stride) + raster % width] = static_cast<QelInt16>(levels[i]);
    zerosLeft -= run;
    position -= run + 1;
  }
  return reader->bitPosition - start;
}

QelUint QelGetCavlcNc(QelInt countA, QelInt countB) {
  QelInt nC = 0;
  if (countA >= 0 && countB >= 0)
    nC = (countA + countB + 1) >> 1;
  else if (countA >= 0)
    nC = countA;
  else if (countB >= 0)
    nC = countB;
  return nC < 2 ? 0 : nC < 4 ? 1 : nC < 8 ? 2 : 3;
}

QelUint QelGetResidualBlockCavlc8x8Part(QelH264BitReader* reader, QelInt16* dest, QelUint k, QelUint table,
                                        QelUint8* totalCoeff, QelUint startIdx, QelUint maxNumCoeff,
                                        QelUint restrictedCount) {
  QelInt16 block[16] = {};
  const QelUint bits =
      QelGetResidualBlockCavlc(reader, block, 4, startIdx, maxNumCoeff, table, totalCoeff, restrictedCount);
  if (bits == 0) return 0;
  for (QelUint position = 0; position < 16; ++position)
    dest[QelH264ZigZag8x8[4 * position + k]] = block[QelH264ZigZag4x4[position]];
  return bits;
}
